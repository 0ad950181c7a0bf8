#include "Vano/Pipeline/XQVanoVideoChannelConverter.h"

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kThrottleRetry{50};
// A throttled pass this long after the one before it means the process did not run in between (stopped by
// the user, or the machine asleep): the transcoder could not answer meanwhile either.
constexpr std::chrono::milliseconds kThrottlePassGap{1000};
// Samples waiting for the decoder: enough that it never waits for the reader, few enough that a pause or a
// cancel leaves almost nothing in flight. The codecs' own threads keep their pictures in flight, and at
// most two decoded pictures wait for the encoder (in the kit).
constexpr uint32_t kSamplesWaitingForDecode = 4;
// Camera RAW samples are large, and so is what their decoding holds.
constexpr uint32_t kRawSamplesWaitingForDecode = 2;
// After a transcode error the samples still in the services have this long to come back.
constexpr std::chrono::milliseconds kErrorGracePeriod{2000};
constexpr uint32_t kStalledThrottleCount = 200;

}  // namespace

XQVanoVideoChannelConverter::XQVanoVideoChannelConverter(XQVKMovieReaderTrackPtr inputTrack,
                                                         XQVKMovieWriterTrackPtr outputTrack)
    : XQVanoTrackChannel("XQVanoVideoChannelConverter", std::move(inputTrack), std::move(outputTrack)) {
    if (const XQVKMediaDescriptionPtr description = inputTrack_->trackMediaDescription())
        inputCodec_ = description->codec();
}

XQVanoVideoChannelConverter::~XQVanoVideoChannelConverter() {
    // The client calls its delegate until it is gone; it goes first, while this object is still whole.
    transcoder_.reset();
}

std::shared_ptr<XQVanoVideoChannelConverter> XQVanoVideoChannelConverter::strongSelf() {
    return std::static_pointer_cast<XQVanoVideoChannelConverter>(weak_from_this().lock());
}

void XQVanoVideoChannelConverter::setTranscoder(const XQVanoTranscodeClientPtr& transcoder) {
    if (transcoder) transcoder->setDelegateWithQueue(this, serializationQueue());
    transcoder_ = transcoder;
}

XQVanoTranscodeClientPtr XQVanoVideoChannelConverter::transcoder() const { return transcoder_; }

void XQVanoVideoChannelConverter::pause() {
    XQVanoTrackChannel::pause();
    if (transcoder_) transcoder_->suspendTranscoding();
}

void XQVanoVideoChannelConverter::resume() {
    // Also after the last sample was sent: the flush then waits for this.
    if (transcoder_) transcoder_->resumeTranscoding();
    XQVanoTrackChannel::resume();
}

void XQVanoVideoChannelConverter::cancel() {
    if (cancelled_.exchange(true)) return;
    finished_ = true;
    if (transcoder_) {
        // The client drops what it holds and answers with the final frame, whatever it was doing.
        transcoder_->abandonFramesAndFinish();
    } else if (const auto self = strongSelf()) {
        serializationQueue()->async([self] { self->runFinalFrameStep(); });
    }
}

void XQVanoVideoChannelConverter::sendTearDown(const Platform::ErrorRef& error) {
    finished_ = true;
    if (error) keepError(error);
    // The flush is asked from the channel's queue: a sample the pull loop is handing over at this moment
    // then reaches the transcoder before its flush, never after it.
    serializationQueue()->async([self = strongSelf()] {
        if (self->transcoder_) {
            self->transcoder_->flushFramesAndFinish();
        } else {
            self->runFinalFrameStep();
        }
    });
}

uint32_t XQVanoVideoChannelConverter::inFlightLimit() const {
    if (inputCodec_ == XQVKFourCC("BRAW") || inputCodec_ == XQVKFourCC("r3d ")) return kRawSamplesWaitingForDecode;
    return kSamplesWaitingForDecode;
}

void XQVanoVideoChannelConverter::processSamples() {
    if (waitsForWriter()) return;
    if (numberOfSamplesSent_ - numberOfSamplesTaken_ >= inFlightLimit()) {
        PLXLogDetail("throttling");
        const Clock::time_point now = Clock::now();
        if (throttleCount_ == 0 || now - lastThrottledPass_ > kThrottlePassGap) lastSignOfLife_ = now;
        lastThrottledPass_ = now;
        if (++throttleCount_ > kStalledThrottleCount)
            PLXLogDetail("throttling stalled, should we kill the video channel converter?");
        if (now - lastSignOfLife_ >= stallTimeout_) {
            // A transcoder that stopped answering will not flush either: end without waiting for it.
            PLXLogError("The video transcoder returned nothing for %lld ms; ending the video channel.",
                        static_cast<long long>(stallTimeout_.count()));
            finished_ = true;
            keepError(
                Platform::makeError(kXQVanoClipFatal, -5, QStringLiteral("The video transcoder stopped responding.")));
            runFinalFrameStep();
            return;
        }
        // The decoder taking a sample wakes the loop; the retry only watches for a stall.
        waitForWake(kThrottleRetry);
        return;
    }
    throttleCount_ = 0;

    bool sent = false;
    inputTrack_->retrieveNextSample([&](XQVKSampleDataPtr sample, XQVKMediaDescriptionPtr description) {
        if (!sample || !description) return;
        // Every sample counts, a picture decoded only for the ones after it too: the decoder takes each one.
        ++numberOfSamplesSent_;
        if (transcoder_) transcoder_->enqueueOneSampleForTranscodeWithFormatOptions(sample, description, {});
        sent = true;
    });
    if (!sent) {
        // The reader gives two nulls at the end of the track and when reading failed; only its error tells
        // the two apart, and a failed read must not pass for the end of the clip.
        sendTearDown(inputTrack_->lastError());
        return;
    }
    continueLoop();
}

void XQVanoVideoChannelConverter::returnOneSampleFromTranscodeWithFormat(const XQVKSampleDataPtr& sample,
                                                                         const XQVKVideoDescriptionPtr& format) {
    // After the end the output track is finished; a late sample has nowhere to go. After a cancel nothing more
    // is written.
    if (backendFinished_ || cancelled_ || !sample || !format) return;
    format->setInterlacingStyle(inputTrack_->interlacingStyle());
    ++numberOfSamplesReceived_;
    lastSignOfLife_ = Clock::now();
    if (const ProgressHandler progress = progressHandler()) {
        const int32_t timeScale = format->timeScale();
        progress(timeScale > 0 && format->dts() != kXQVKNoTimestamp ? float(double(format->dts()) / timeScale) : 0.0f);
    }
    // A write that a cancel cut short is no failure of the file.
    if (!outputTrack_->writeSampleDescription(sample, format) && !cancelled_) {
        sendTearDown(Platform::makeError(kXQVanoClipFatal, -5, QStringLiteral("Error writing to output movie.")));
    }
}

void XQVanoVideoChannelConverter::sampleTakenForTranscode() {
    ++numberOfSamplesTaken_;
    lastSignOfLife_ = Clock::now();
    wake();
}

void XQVanoVideoChannelConverter::finalFrameTranscoded() {
    if (const auto self = strongSelf()) {
        serializationQueue()->async([self] { self->runFinalFrameStep(); });
    }
}

void XQVanoVideoChannelConverter::returnedError(const Platform::ErrorRef& error) {
    PLXLogError("received error from xpcservice %s", error ? qPrintable(error->localizedDescription()) : "(null)");
    finished_ = true;
    if (error && error->localizedDescription().contains(QLatin1String("decode")) && transcoder_ &&
        transcoder_->shouldTryFFMpegFallbackForCodec(inputCodec_) &&
        transcoder_->currentDecodeService() != kXQVKTranscodeFFmpegService) {
        // FFmpeg decoding may succeed where this service failed: ask the file converter to convert again.
        keepError(XQVanoMakeUserSilentError());
    } else {
        keepError(error);
    }
    if (const auto self = strongSelf()) {
        serializationQueue()->after(kErrorGracePeriod, [self] { self->runFinalFrameStep(); });
    }
}

void XQVanoVideoChannelConverter::runFinalFrameStep() {
    if (backendFinished_) return;
    backendFinished_ = true;
    outputTrack_->finishWriting();
    PLXLogInfo("transcode finished, call completion handler");
    callCompletionHandler(errToReturnPostTranscode());
}

void XQVanoVideoChannelConverter::keepError(const Platform::ErrorRef& error) {
    std::lock_guard lock(errorMutex_);
    // The first failure is the cause; what follows it (a cancel, later write failures) is not.
    if (!errToReturnPostTranscode_) errToReturnPostTranscode_ = error;
}

Platform::ErrorRef XQVanoVideoChannelConverter::errToReturnPostTranscode() const {
    std::lock_guard lock(errorMutex_);
    return errToReturnPostTranscode_;
}
