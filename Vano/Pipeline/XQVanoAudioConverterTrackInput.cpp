#include "Vano/Pipeline/XQVanoAudioConverterTrackInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Frameworks/XQVK/XQVKError.h"
#include "Frameworks/XQVK/XQVKSampleData.h"

namespace {

void logFormat(const char* heading, const AudioStreamBasicDescription& format) {
    PLXLogInfo("%s", heading);
    PLXLogInfo("SampleRate=%f,", format.mSampleRate);
    PLXLogInfo("Format=%s,", qPrintable(NSStringFromFourCC(format.mFormatID)));
    PLXLogInfo("FormatFlags=%08X,", format.mFormatFlags);
    PLXLogInfo("BytesPerPacket=%u,", format.mBytesPerPacket);
    PLXLogInfo("FramesPerPacket=%u,", format.mFramesPerPacket);
    PLXLogInfo("BytesPerFrame=%u,", format.mBytesPerFrame);
    PLXLogInfo("BitsPerChannel=%u,", format.mBitsPerChannel);
    PLXLogInfo("ChannelsPerFrame=%u", format.mChannelsPerFrame);
}

}  // namespace

XQVanoAudioConverterTrackInput::XQVanoAudioConverterTrackInput(XQVKMovieReaderTrackPtr inputTrack)
    : inputTrack_(std::move(inputTrack)) {
    if (inputTrack_) {
        audioDescription_ = std::dynamic_pointer_cast<XQVKAudioDescription>(inputTrack_->trackMediaDescription());
    }
    if (audioDescription_) inputASBD_ = audioDescription_->asbd();
}

XQVanoAudioConverterTrackInput::~XQVanoAudioConverterTrackInput() = default;

bool XQVanoAudioConverterTrackInput::canDecodeFormat(AudioFormatID format) {
    return XQVKAudioConverter::canDecodeFormat(format);
}

std::unique_ptr<CABufferList> XQVanoAudioConverterTrackInput::allocateBuffer(const CAStreamBasicDescription& format,
                                                                             uint32_t capacityFrames) {
    return CABufferList::allocate(QStringLiteral("fetch buffer"), format, capacityFrames * format.mBytesPerFrame);
}

bool XQVanoAudioConverterTrackInput::setUpAUGraph(const CAStreamBasicDescription& canonical) {
    canonicalASBD_ = canonical.withChannels(inputASBD_.mChannelsPerFrame);
    if (!audioDescription_) {
        lastError_ = XQVKMakeError(XQVKErrorUnsupportedCodec, QStringLiteral("The track is not a sound track."));
        return false;
    }
    if (audioDescription_->isCompressed() && !canDecodeFormat(inputASBD_.mFormatID)) {
        PLXLogWarning("Can not decode this format");
        lastError_ = XQVKMakeError(XQVKErrorUnsupportedCodec, QStringLiteral("Can not decode this format"));
        return false;
    }
    if (inputASBD_.mFormatID == kAudioFormatAppleLossless) {
        const QVariantMap atoms = audioDescription_->mediaExtension(kXQVKSampleDescriptionExtensionAtoms).toMap();
        if (atoms.value(QStringLiteral("alac")).toByteArray().isEmpty()) {
            PLXLogError("error no magic cookie for alac");
            lastError_ = XQVKMakeError(XQVKErrorUnsupportedCodec, QStringLiteral("error no magic cookie for alac"));
            return false;
        }
    }
    // The canonical description is checked first: a rate or channel count of 0 would size the buffers to
    // nothing and divide by zero later.
    if (const QString reason = canonicalASBD_.invalidReason(); !reason.isEmpty()) {
        lastError_ = XQVKMakeError(XQVKErrorUnsupportedCodec, reason);
        PLXLogError("AudioConverter Input err %i %s", int(XQVKErrorUnsupportedCodec), qPrintable(reason));
        return false;
    }
    Platform::ErrorRef error;
    inputAudioConverter_ = XQVKAudioConverter::newDecoder(*audioDescription_, canonicalASBD_, &error);
    if (!inputAudioConverter_) {
        // A track without a decoder is refused here, so the caller reports it instead of writing nothing.
        PLXLogError("AudioConverter Input err %i %s", error ? int(error->code()) : 0,
                    qPrintable(error ? error->localizedDescription() : QString()));
        logFormat("source format:", inputASBD_);
        logFormat("dest format:", canonicalASBD_);
        PLXLogError("Could not start audio converter");
        lastError_ = error;
        return false;
    }
    const uint32_t rate = uint32_t(canonicalASBD_.mSampleRate);
    ringBuffer_.allocate(canonicalASBD_.numberChannelStreams(), canonicalASBD_.mBytesPerFrame, 20 * rate);
    decompBuffer_ = allocateBuffer(canonicalASBD_, 10 * rate);
    writeSampleLocation_ = 0;
    readSampleLocation_ = 0;
    ended_ = false;
    samplesEnd_ = 0;
    firstSampleSeconds_.reset();
    inputTrack_->seekToTime(kCMTimeZero);
    return true;
}

void XQVanoAudioConverterTrackInput::noteSampleEnd(const XQVKSampleData& sample) {
    if (!samplesEnd_) return;
    if (sample.pts() == kXQVKNoTimestamp || sample.duration() <= 0 || sample.timeScale() <= 0) {
        // Without the times of every sample the track's length is not known: nothing is cut.
        samplesEnd_.reset();
        return;
    }
    const double start = double(sample.pts()) / double(sample.timeScale());
    if (!firstSampleSeconds_) firstSampleSeconds_ = start;
    const double end = start + double(sample.duration()) / double(sample.timeScale());
    samplesEnd_ =
        std::max(*samplesEnd_, int64_t(std::llround((end - *firstSampleSeconds_) * canonicalASBD_.mSampleRate)));
}

int64_t XQVanoAudioConverterTrackInput::deliverableEnd() const {
    return samplesEnd_ ? std::min(writeSampleLocation_, *samplesEnd_) : writeSampleLocation_;
}

bool XQVanoAudioConverterTrackInput::storeDecoded(std::vector<std::vector<float>>& planes) {
    if (planes.empty() || planes[0].empty()) return true;
    const size_t total = planes[0].size();
    const uint32_t capacityFrames = decompBuffer_->capacityBytes() / sizeof(float);
    for (size_t offset = 0; offset < total; offset += capacityFrames) {
        const uint32_t frames = uint32_t(std::min<size_t>(capacityFrames, total - offset));
        for (uint32_t channel = 0; channel < decompBuffer_->numberBuffers() && channel < planes.size(); ++channel) {
            std::memcpy(decompBuffer_->plane(channel), planes[channel].data() + offset, frames * sizeof(float));
            decompBuffer_->buffer(channel).mDataByteSize = frames * sizeof(float);
        }
        if (const int error = ringBuffer_.store(*decompBuffer_, frames, writeSampleLocation_); error != 0) {
            PLXLogError("ring buffer store error %i", error);
            return false;
        }
        writeSampleLocation_ += frames;
    }
    return true;
}

void XQVanoAudioConverterTrackInput::refillBufferQueue(CABufferList& list, int64_t startTime, uint32_t sampleCount) {
    if (!inputAudioConverter_) {
        for (AudioBuffer& buffer : list.buffers()) buffer.mDataByteSize = 0;
        return;
    }
    std::vector<std::vector<float>> decoded(canonicalASBD_.mChannelsPerFrame);
    while (!ended_ && deliverableEnd() < startTime + int64_t(sampleCount)) {
        for (auto& plane : decoded) plane.clear();
        const auto [sample, description] = inputTrack_->retrieveNextSample();
        QString reason;
        if (!sample || !description || sample->getSampleLength() == 0) {
            // The end of the track, or a read error: the reader's error tells them apart, and a damaged
            // file must not pass for a complete one.
            ended_ = true;
            // A decoding error met on the way stays the reason, whatever the reader says at its end.
            if (const Platform::ErrorRef readError = inputTrack_->lastError()) lastError_ = readError;
            if (!inputAudioConverter_->drainDecoder(&decoded, &reason))
                PLXLogError("(XQVanoAudioConverterTrackInput) drain err %s", qPrintable(reason));
            storeDecoded(decoded);
            PLXLogInfo("audio EOF");
            break;
        }
        noteSampleEnd(*sample);
        if (!inputAudioConverter_->decode(sample->bytes(), &decoded, &reason)) {
            PLXLogError("(XQVanoAudioConverterTrackInput) AudioConverterFillComplexBuffer output err %i, %s", -1,
                        qPrintable(reason));
            lastError_ =
                XQVKMakeError(XQVKErrorReadFailed, QStringLiteral("The audio could not be decoded: %1").arg(reason));
        }
        if (!storeDecoded(decoded)) {
            ended_ = true;
            break;
        }
        // Padding is less than a packet or two; sound that runs further ahead of its samples' times than that
        // is not padding, and times that say otherwise are not to be trusted: nothing is cut.
        if (samplesEnd_ && writeSampleLocation_ - *samplesEnd_ > int64_t(canonicalASBD_.mSampleRate / 10))
            samplesEnd_.reset();
    }
    const int64_t available = std::clamp<int64_t>(deliverableEnd() - startTime, 0, sampleCount);
    if (const int error = ringBuffer_.fetch(list, uint32_t(available), startTime); error != 0) {
        PLXLogError("ringbuffer fetch err = %i (%lld, %lld)", error, static_cast<long long>(startTime),
                    static_cast<long long>(writeSampleLocation_));
        for (AudioBuffer& buffer : list.buffers()) buffer.mDataByteSize = 0;
        return;
    }
    readSampleLocation_ += list.buffer(0).mDataByteSize / 4;
}
