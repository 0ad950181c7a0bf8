/*
 * Turns blocks of float planes into encoded packets with running time stamps. A block enters
 * through writeBufferList(), waits in the ring buffer, leaves it in chunks of at most one
 * threshold, passes the encoder and reaches the writer track in writePackets(). Two absolute frame
 * counters at the canonical rate describe the ring: the write position minus the read position is
 * what still waits. currentPts_ runs separately, at the output rate. The format and the start time
 * have to be set before setupWithCanonicalFormat(), which must succeed before the first block;
 * finishWriting() comes last and closes the object to further blocks.
 */
#include "Vano/Pipeline/XQVanoAudioConverterTrackOutput.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Frameworks/XQVK/XQVKError.h"
#include "Vano/Pipeline/XQVanoAudioConverterTrackInput.h"

// The queue made here serves one purpose in this class: finishWriting() closes the writer track on
// it and waits.
XQVanoAudioConverterTrackOutput::XQVanoAudioConverterTrackOutput(XQVKMovieWriterTrackPtr outputTrack)
    : outputTrack_(std::move(outputTrack)),
      writingQueue_(Platform::DispatchQueue::serial(QStringLiteral("audioconverterTrackOutputWriting"))) {}

XQVanoAudioConverterTrackOutput::~XQVanoAudioConverterTrackOutput() = default;

// Works on a copy because setupWithCanonicalFormat() later adds the encoder's "esds" atom to the
// format, which must not show up in the caller's description. A null format clears the output and
// makes the set-up fail.
void XQVanoAudioConverterTrackOutput::setOutputFormat(const XQVKAudioDescriptionPtr& format) {
    outputFormat_ = format ? format->audioCopy() : nullptr;
}

bool XQVanoAudioConverterTrackOutput::canDecodeFormat(AudioFormatID format) {
    return XQVKAudioConverter::canDecodeFormat(format);
}

// The start time must be in place before this call: the encoder's priming is subtracted from
// currentPts_ here, so a later setCurrentPts() would overwrite that shift. With a start of 0 and
// an encoder that reports 2112 priming frames, the first packet is stamped -2112 and the first
// real sound lands on 0.
bool XQVanoAudioConverterTrackOutput::setupWithCanonicalFormat(const CAStreamBasicDescription& canonical) {
    canonicalASBD_ = canonical;
    if (!outputFormat_) {
        lastError_ = XQVKMakeError(XQVKErrorUnsupportedCodec, QStringLiteral("The audio output has no format."));
        return false;
    }
    outputASBD_ = outputFormat_->asbd();
    // The encoder takes as many planes as the output has channels; planes missing from a block are silence.
    canonicalASBD_ = canonical.withChannels(outputASBD_.mChannelsPerFrame);
    // Zero stands for "no rate asked for" and stays so for every format other than AAC.
    uint32_t bitRate = 0;
    if (outputASBD_.mFormatID == kAudioFormatMPEG4AAC) {
        const QVariant requested = outputFormat_->mediaExtension(QStringLiteral("iconikAACBitrate"));
        if (requested.isValid()) bitRate = requested.toUInt();
    }
    Platform::ErrorRef error;
    outputAudioConverter_ = XQVKAudioConverter::newEncoder(canonicalASBD_, *outputFormat_, bitRate, &error);
    if (!outputAudioConverter_) {
        PLXLogError("AudioConverter Output err %i %s", error ? int(error->code()) : 0,
                    qPrintable(error ? error->localizedDescription() : QString()));
        lastError_ = error;
        return false;
    }
    if (outputASBD_.mFormatID == kAudioFormatMPEG4AAC) {
        // An encoder that settles on another bit rate is accepted: the difference is logged and
        // the set-up goes on.
        if (bitRate > 0 && outputAudioConverter_->bitRate() != int64_t(bitRate))
            PLXLogWarning("Unable to set AAC bitrate to %u (err=%d)", bitRate, -1);
        const QByteArray cookie = outputAudioConverter_->magicCookie();
        if (!cookie.isEmpty()) {
            // The map is read, extended and put back, so atoms the format already carries survive;
            // only an earlier "esds" is replaced. The four zero bytes in front of the cookie are
            // the version and flags field with which such an atom begins.
            QVariantMap atoms = outputFormat_->mediaExtension(kXQVKSampleDescriptionExtensionAtoms).toMap();
            atoms.insert(QStringLiteral("esds"), QByteArray(4, '\0') + cookie);
            outputFormat_->setMediaExtension(kXQVKSampleDescriptionExtensionAtoms, atoms);
        }
    }
    // The encoder's priming goes before the start, where the container's edit list hides it.
    currentPts_ -= outputAudioConverter_->primingFrames();
    // A compressed output has 0 bytes per frame, so its term vanishes and the canonical one
    // decides: at 48000 Hz with 4-byte frames that is 2 x 48000 x 4 = 384000 bytes, two seconds of
    // one plane.
    const double larger = std::max(2.0 * outputASBD_.mSampleRate * outputASBD_.mBytesPerFrame,
                                   2.0 * canonicalASBD_.mSampleRate * canonicalASBD_.mBytesPerFrame);
    maxOutputBufferSize_ = uint32_t(larger);
    // What waits here is less than one threshold plus the block handed in: a one-second block, and what a
    // packet leaves over. Other shapes (retimed or resampled blocks) make room when they come.
    ringBuffer_.allocate(canonicalASBD_.mChannelsPerFrame, canonicalASBD_.mBytesPerFrame,
                         uint32_t(canonicalASBD_.mSampleRate) + kXQVanoAudioRingSlackFrames);
    // The encoder reads at most one threshold at a time, one plane per channel: sized by a plane's own frames,
    // not by the output's interleaved ones (64 channels would otherwise cost a gigabyte here).
    readbackBuffer_ = CABufferList::allocate(QStringLiteral("readback"), canonicalASBD_.mChannelsPerFrame, 1,
                                             uint32_t(std::ceil(thresholdFrames())) * canonicalASBD_.mBytesPerFrame);
    // Room for the converter's largest block (a second at the source's rate), even when retiming made the
    // canonical rate lower.
    silence_ = CABufferList::allocate(QStringLiteral("silence"), 1, 1,
                                      uint32_t(8 * std::max(canonicalASBD_.mSampleRate, 8192.0)));
    writeSampleLocation_ = readSampleLocation_ = 0;
    return true;
}

// Compressed formats are recognised by their 0 bytes per frame. The result is a fraction when the
// rates differ: a packet of 1024 frames at 48000 Hz, fed from 44100 Hz, needs 1024 x 44100 / 48000
// = 940.8 canonical frames. Callers therefore have to round: the read-back buffer and the minimum
// round up to 941, the chunk down to 940.
double XQVanoAudioConverterTrackOutput::thresholdFrames() const {
    const bool compressed = outputASBD_.mBytesPerFrame == 0;
    double threshold = compressed ? double(std::max(outputFormat_->framesPerPacket(), outputASBD_.mFramesPerPacket))
                                  : outputASBD_.mSampleRate;
    // Without a packet size or a rate to go by, 1024 frames keep the threshold above zero.
    if (threshold <= 0) threshold = 1024;
    if (canonicalASBD_.mSampleRate != outputASBD_.mSampleRate)
        threshold = threshold * canonicalASBD_.mSampleRate / outputASBD_.mSampleRate;
    return threshold;
}

// The time scale is the output sample rate, so a packet's frame count is its duration as it
// stands, and currentPts_ moves on by exactly that much. Packets therefore follow each other
// without gaps. When the track refuses one, currentPts_ stays at that packet's time and the rest
// of the list is not written.
bool XQVanoAudioConverterTrackOutput::writePackets(const std::vector<XQVKAudioPacket>& packets) {
    const int32_t timeScale = int32_t(outputASBD_.mSampleRate);
    // Every packet lasts what the encoder says it stands for: for AAC the first ones carry the priming, and
    // the last one only the frames left, so that the movie's edit list ends the sound where the source's
    // ends rather than with the padding of a whole packet.
    for (const XQVKAudioPacket& packet : packets) {
        // A packet that stands for no frames would become a sample of zero duration.
        if (packet.frames == 0) continue;
        const int64_t duration = packet.frames;
        auto sample = std::make_shared<XQVKSampleData>(packet.bytes);
        // Each sample gets its own copy of the description, because time stamps and duration are
        // written into it.
        auto description = outputFormat_->audioCopy();
        description->setTimeScale(timeScale);
        description->setPts(currentPts_);
        description->setDts(currentPts_);
        description->setSampleDuration(duration);
        sample->setTimeScale(timeScale);
        sample->setPts(currentPts_);
        sample->setDts(currentPts_);
        sample->setDuration(duration);
        if (!outputTrack_->writeSampleDescription(sample, description)) {
            lastError_ = XQVKMakeError(XQVKErrorWriteFailed, QStringLiteral("The audio track refused a sample."));
            return false;
        }
        currentPts_ += duration;
    }
    return true;
}

// A null or empty list stores nothing and only runs the encoding loop, which is how
// finishWriting() empties the ring with forceOutput set. The call is refused before a successful
// set-up and after the track was finished.
bool XQVanoAudioConverterTrackOutput::writeBufferList(const CABufferList* list, bool forceOutput) {
    if (!outputAudioConverter_ || finished_) return false;
    const uint32_t channels = canonicalASBD_.mChannelsPerFrame;
    if (list && list->numberBuffers() > 0) {
        // The first plane alone sets the frame count for the whole block; the other planes are
        // expected to be as long.
        const uint32_t frames = list->buffer(0).mDataByteSize / canonicalASBD_.mBytesPerPacket;
        if (frames > 0) {
            std::vector<AudioBuffer> planes;
            for (uint32_t index = 0; index < channels; ++index) {
                if (index < list->numberBuffers()) {
                    planes.push_back(list->buffer(index));
                } else {
                    // Every missing channel points at the same silent plane; only the byte size in
                    // this local copy is fitted to the block, so the shared buffer itself stays as
                    // it is. A stereo block for six channels uses it four times.
                    AudioBuffer quiet = silence_->buffer(0);
                    quiet.mDataByteSize = frames * canonicalASBD_.mBytesPerFrame;
                    planes.push_back(quiet);
                }
            }
            // The silent plane has to be as long as the block it stands in for, otherwise storing
            // would read past its end. Blocks that bring all their channels do not depend on it
            // and pass at any length.
            if (frames * canonicalASBD_.mBytesPerFrame > silence_->capacityBytes() &&
                list->numberBuffers() < channels) {
                PLXLogError("ring buffer store error %i", int(CARingBuffer::tooMuch));
                return false;
            }
            const CABufferList view = CABufferList::view(std::move(planes), list->capacityBytes());
            // What will wait once this block is in. At 48000 Hz the ring starts with 48000 + 8192
            // = 56192 frames; 1000 waiting and 60000 arriving make 61000, so it grows to that. The
            // upper bound keeps the cast to 32 bits from wrapping.
            const int64_t held = writeSampleLocation_ - readSampleLocation_ + frames;
            if (held > int64_t(ringBuffer_.capacityFrames()) && held <= int64_t(std::numeric_limits<uint32_t>::max()))
                ringBuffer_.reserve(uint32_t(held));
            if (const int error = ringBuffer_.store(view, frames, writeSampleLocation_); error != 0) {
                PLXLogError("ring buffer store error %i", error);
                lastError_ = XQVKMakeError(XQVKErrorWriteFailed, QStringLiteral("The audio could not be buffered."));
                return false;
            }
            writeSampleLocation_ += frames;
        }
    }

    const double threshold = thresholdFrames();
    // The chunk is rounded down and the minimum up. With a threshold of 940.8 the loop starts at
    // 941 waiting frames and takes 940, leaving at least one behind. With forceOutput the minimum
    // is 1, so the loop runs until the ring is empty and the last chunk may be short.
    const uint32_t chunk = std::max<uint32_t>(1, uint32_t(threshold));
    const int64_t minimum = forceOutput ? 1 : int64_t(std::ceil(threshold));

    while (writeSampleLocation_ - readSampleLocation_ >= minimum) {
        readbackBuffer_->reset();
        const uint32_t frames = uint32_t(std::min<int64_t>(chunk, writeSampleLocation_ - readSampleLocation_));
        // Only logged; the read goes ahead. For linear PCM a chunk is one second of a plane, half
        // of what the limit allows.
        if (uint64_t(frames) * canonicalASBD_.mBytesPerPacket > maxOutputBufferSize_)
            PLXLogError("askign for too many samples in callback");
        if (const int error = ringBuffer_.fetch(*readbackBuffer_, frames, readSampleLocation_); error != 0) {
            PLXLogError("ringbuffer fetch err = %i (%lld, %lld)", error, static_cast<long long>(readSampleLocation_),
                        static_cast<long long>(writeSampleLocation_));
            return false;
        }
        // The position moves before the encoder runs, so frames whose encoding fails are not
        // offered to it a second time.
        readSampleLocation_ += frames;
        std::vector<const float*> planes;
        for (uint32_t index = 0; index < channels; ++index) planes.push_back(readbackBuffer_->plane(index));
        std::vector<XQVKAudioPacket> packets;
        QString reason;
        // One chunk need not give one packet: the list may come back empty while the encoder still
        // gathers frames, and the loop simply goes on.
        if (!outputAudioConverter_->encode(planes.data(), frames, &packets, &reason)) {
            PLXLogError("(audioChannelConverter) AudioConverterFillComplexBuffer output err %i, %s", -1,
                        qPrintable(reason));
            lastError_ =
                XQVKMakeError(XQVKErrorWriteFailed, QStringLiteral("The audio could not be encoded: %1").arg(reason));
            return false;
        }
        if (!writePackets(packets)) return false;
    }
    return true;
}

// The order matters: first the frames left in the ring, then an encode call without input, which
// makes the encoder give up what it holds back, and last the end of the track. A second call does
// nothing and returns true, so the outcome has to be taken from the first.
bool XQVanoAudioConverterTrackOutput::finishWriting() {
    if (finished_) return true;
    bool written = false;
    if (outputAudioConverter_) {
        written = writeBufferList(nullptr, true);
        if (written) {
            std::vector<XQVKAudioPacket> packets;
            QString reason;
            // Packets of the drain are written only when the drain itself succeeded.
            written = outputAudioConverter_->encode(nullptr, 0, &packets, &reason) && writePackets(packets);
            if (!reason.isEmpty()) PLXLogError("(audioChannelConverter) drain err %s", qPrintable(reason));
        }
    }
    // Set only now, because writeBufferList() refuses to work once it is true and the drain above
    // needs it.
    finished_ = true;
    // The track is finished even when there was no encoder or the drain failed; the return value
    // carries that failure. sync() waits, so the track is closed when this returns.
    writingQueue_->sync([this] { outputTrack_->finishWriting(); });
    return written;
}
