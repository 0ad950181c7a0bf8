#include "Vano/Pipeline/XQVanoChannelPassthrough.h"

#include <algorithm>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Frameworks/XQVK/XQVKAudioUtilities.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"

namespace {

// The camera RAW codecs whose samples cannot be copied, with the message for each.
QString passthroughRefusal(FourCharCode codec) {
    switch (codec) {
        case XQVKFourCC("r3d "):
            return QStringLiteral("Passthrough not available for R3D footage");
        case XQVKFourCC("nraw"):
            return QStringLiteral("Passthrough not available for Nikon RAW footage");
        case XQVKFourCC("BRAW"):
            return QStringLiteral("Passthrough not available for BMD RAW footage");
        default:
            return QString();
    }
}

// Linear PCM can be cut anywhere: a sample copied from across a trim's start or end keeps only the frames inside
// it, as a conversion would (a compressed packet cannot be cut and is copied whole). False when none are inside.
bool keepTrimmedFrames(XQVKSampleData& sample, XQVKMediaDescription& description) {
    const auto* sound = dynamic_cast<const XQVKAudioDescription*>(&description);
    const int64_t before = sample.trimmedAtStart(), after = sample.trimmedAtEnd();
    if (!sound || sound->isCompressed() || (before <= 0 && after <= 0)) return true;
    const CAStreamBasicDescription format(sound->asbd());
    const int64_t bytesPerFrame = format.mBytesPerFrame;
    const int64_t duration = sample.duration();
    if (!format.isInterleaved() || bytesPerFrame <= 0 || duration <= 0) return true;
    const int64_t frames = sample.getSampleLength() / bytesPerFrame;
    const auto framesIn = [&](int64_t units) { return std::clamp<int64_t>(units * frames / duration, 0, frames); };
    const int64_t from = framesIn(before), to = frames - framesIn(after);
    if (to <= from) return false;
    sample.setBytes(sample.bytes().mid(from * bytesPerFrame, (to - from) * bytesPerFrame));
    const int64_t kept = duration - before - after;
    const auto moved = [before](int64_t time) { return time == kXQVKNoTimestamp ? time : time + before; };
    sample.setPts(moved(sample.pts()));
    sample.setDts(moved(sample.dts()));
    sample.setDuration(kept);
    sample.setTrimmedAtStart(0);
    sample.setTrimmedAtEnd(0);
    description.setPts(sample.pts());
    description.setDts(sample.dts());
    description.setSampleDuration(kept);
    return true;
}

double secondsOf(int64_t time, int32_t timeScale) {
    return timeScale > 0 && time != kXQVKNoTimestamp ? double(time) / double(timeScale) : 0.0;
}

}  // namespace

XQVanoChannelPassthrough::XQVanoChannelPassthrough(XQVKMovieReaderTrackPtr inputTrack,
                                                   XQVKMovieWriterTrackPtr outputTrack)
    : XQVanoTrackChannel("XQVanoChannelPassthrough", std::move(inputTrack), std::move(outputTrack)) {}

XQVanoChannelPassthrough::~XQVanoChannelPassthrough() = default;

void XQVanoChannelPassthrough::cancel() {
    // No further pass of the loop copies a sample; the tear-down follows what the queue is doing now.
    finished_ = true;
    sendTearDown(nullptr);
}

void XQVanoChannelPassthrough::sendTearDown(const Platform::ErrorRef& error) {
    serializationQueue()->async([self = std::static_pointer_cast<XQVanoChannelPassthrough>(shared_from_this()), error] {
        if (self->hasBeenTornDown_) return;
        self->hasBeenTornDown_ = true;
        self->finished_ = true;
        self->outputTrack_->finishWriting();
        PLXLogInfo("transcode finished, call completion handler");
        self->callCompletionHandler(error);
    });
}

void XQVanoChannelPassthrough::processSamples() {
    // Copying outruns any conversion beside it; the copy waits for the movie's other tracks.
    if (waitsForWriter()) return;
    Platform::ErrorRef failure;
    bool ended = false;
    inputTrack_->retrieveNextSample([&](XQVKSampleDataPtr sample, XQVKMediaDescriptionPtr description) {
        if (!description || !sample || sample->getSampleLength() == 0) {
            // The reader gives two nulls at the end of the track and when reading failed; only its error
            // tells the two apart, and a failed read must not pass for a complete copy.
            ended = true;
            failure = inputTrack_->lastError();
            return;
        }
        auto* video = dynamic_cast<XQVKVideoDescription*>(description.get());
        if (video) {
            const QString refusal = passthroughRefusal(video->codec());
            if (!refusal.isEmpty()) {
                ended = true;
                failure = Platform::makeError(kXQVanoClipMessage, -16, refusal);
                return;
            }
            if (const uint32_t framerate = framerateAdjustment_) {
                if (!retimer_) retimer_ = std::make_unique<XQVanoFrameRetiming>(framerate);
                retimer_->retimeVideoDescription(description);
            }
        }
        if (!keepTrimmedFrames(*sample, *description)) return;
        if (!outputTrack_->writeSampleDescription(sample, description)) {
            sendTearDown(Platform::makeError(kXQVanoClipFatal, -5, QStringLiteral("Error writing to output movie.")));
        }
        if (const ProgressHandler progress = progressHandler())
            progress(float(secondsOf(description->pts(), description->timeScale())));
    });
    if (ended) {
        finished_ = true;
        sendTearDown(failure);
        return;
    }
    continueLoop();
}
