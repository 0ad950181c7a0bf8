#include "Vano/Pipeline/XQVanoAudioConverterTrackInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

std::optional<double> XQVanoAudioConverterTrackInput::soundStartSeconds(const XQVKMovieReaderTrackPtr& track) {
    if (!track) return std::nullopt;
    track->seekToTime(kCMTimeZero);
    std::optional<double> start;
    // The first samples may be there only to prepare the decoder: the sound starts with the first one kept.
    for (int read = 0; read < 1000 && !start; ++read) {
        const auto [sample, description] = track->retrieveNextSample();
        if (!sample || !description) break;
        if (!description->hasTimestamps() || description->timeScale() <= 0) break;
        if (sample->trimmedAtStart() < sample->duration() || sample->duration() <= 0)
            start = double(description->pts() + sample->trimmedAtStart()) / double(description->timeScale());
    }
    track->seekToTime(kCMTimeZero);
    return start;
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
    // Room for a one-second request and the sample decoded past its end; a request that needs more (a long
    // sample, a long block) makes room when it comes.
    const uint32_t rate = uint32_t(canonicalASBD_.mSampleRate);
    ringBuffer_.allocate(canonicalASBD_.numberChannelStreams(), canonicalASBD_.mBytesPerFrame,
                         rate + kXQVanoAudioRingSlackFrames);
    writeSampleLocation_ = 0;
    readSampleLocation_ = 0;
    ended_ = false;
    samplesEnd_ = 0;
    firstSampleSeconds_.reset();
    framesToLeaveOut_ = 0;
    previousSampleDuration_ = 0;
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
    // A sample wholly before the track's start is decoded only to prepare the decoder.
    if (sample.trimmedAtStart() >= sample.duration()) return;
    const double start = double(sample.pts() + sample.trimmedAtStart()) / double(sample.timeScale());
    if (!firstSampleSeconds_) firstSampleSeconds_ = start;
    const double end = double(sample.pts() + sample.duration() - sample.trimmedAtEnd()) / double(sample.timeScale());
    samplesEnd_ =
        std::max(*samplesEnd_, int64_t(std::llround((end - *firstSampleSeconds_) * canonicalASBD_.mSampleRate)));
}

int64_t XQVanoAudioConverterTrackInput::deliverableEnd() const {
    return samplesEnd_ ? std::min(writeSampleLocation_, *samplesEnd_) : writeSampleLocation_;
}

bool XQVanoAudioConverterTrackInput::storeDecoded(std::vector<std::vector<float>>& planes, int64_t oldestNeeded) {
    if (planes.empty() || planes[0].empty()) return true;
    const size_t total = planes[0].size();
    if (total > std::numeric_limits<uint32_t>::max() / sizeof(float)) {
        PLXLogError("ring buffer store error %i", int(CARingBuffer::tooMuch));
        return false;
    }
    const auto frames = uint32_t(total);
    // The frames of the request under way stay held while the sample that completes it goes in.
    const int64_t needed = writeSampleLocation_ + frames - std::min(oldestNeeded, writeSampleLocation_);
    if (needed > int64_t(ringBuffer_.capacityFrames())) {
        if (needed > int64_t(std::numeric_limits<uint32_t>::max() / sizeof(float))) {
            PLXLogError("ring buffer store error %i", int(CARingBuffer::tooMuch));
            return false;
        }
        ringBuffer_.reserve(uint32_t(needed));
    }
    std::vector<AudioBuffer> buffers;
    for (auto& plane : planes) buffers.push_back(AudioBuffer{1, frames * uint32_t(sizeof(float)), plane.data()});
    const CABufferList list = CABufferList::view(std::move(buffers), frames * uint32_t(sizeof(float)));
    if (const int error = ringBuffer_.store(list, frames, writeSampleLocation_); error != 0) {
        PLXLogError("ring buffer store error %i", error);
        return false;
    }
    writeSampleLocation_ += frames;
    return true;
}

void XQVanoAudioConverterTrackInput::leaveOutTrimmedFrames(std::vector<std::vector<float>>& planes) {
    if (framesToLeaveOut_ <= 0 || planes.empty()) return;
    const size_t count = size_t(std::min<int64_t>(framesToLeaveOut_, int64_t(planes[0].size())));
    for (auto& plane : planes)
        plane.erase(plane.begin(), plane.begin() + std::ptrdiff_t(std::min(count, plane.size())));
    framesToLeaveOut_ -= int64_t(count);
}

void XQVanoAudioConverterTrackInput::leaveOutFramesAfterEnd(const XQVKSampleData& sample, size_t decodedFrames,
                                                            std::vector<std::vector<float>>& planes) {
    if (sample.timeScale() <= 0 || planes.empty()) return;
    const double framesPerUnit = canonicalASBD_.mSampleRate / double(sample.timeScale());
    int64_t frames = std::llround(double(sample.trimmedAtEnd()) * framesPerUnit);
    // The last packet of a file is often shorter than the ones before it: what its decoder gives beyond its
    // duration is the encoder's padding, which the next file of a span must not follow.
    if (sample.duration() > 0 && sample.duration() < previousSampleDuration_) {
        const int64_t lasting = std::llround(double(sample.duration()) * framesPerUnit);
        if (int64_t(decodedFrames) - lasting > 1) frames += int64_t(decodedFrames) - lasting;
    }
    previousSampleDuration_ = sample.duration();
    const size_t count = size_t(std::clamp<int64_t>(frames, 0, int64_t(planes[0].size())));
    for (auto& plane : planes) plane.resize(plane.size() - std::min(count, plane.size()));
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
            leaveOutTrimmedFrames(decoded);
            storeDecoded(decoded, startTime);
            PLXLogInfo("audio EOF");
            break;
        }
        noteSampleEnd(*sample);
        if (sample->trimmedAtStart() > 0 && sample->timeScale() > 0) {
            framesToLeaveOut_ += std::llround(double(sample->trimmedAtStart()) * canonicalASBD_.mSampleRate /
                                              double(sample->timeScale()));
        }
        if (!inputAudioConverter_->decode(sample->bytes(), &decoded, &reason)) {
            PLXLogError("(XQVanoAudioConverterTrackInput) AudioConverterFillComplexBuffer output err %i, %s", -1,
                        qPrintable(reason));
            lastError_ =
                XQVKMakeError(XQVKErrorReadFailed, QStringLiteral("The audio could not be decoded: %1").arg(reason));
        }
        const size_t decodedFrames = decoded.empty() ? 0 : decoded[0].size();
        leaveOutTrimmedFrames(decoded);
        leaveOutFramesAfterEnd(*sample, decodedFrames, decoded);
        if (!storeDecoded(decoded, startTime)) {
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
