/*
 * Pulls samples from a video track, decodes them and hands the results out one at a time as
 * pictures. Both public ways of getting a picture go through nextFrame(), which feeds the decoder
 * until a frame is queued, and pictureOf(), which adds colour and timing and converts the layout
 * if asked. They share one State: the track's read position, the decoder, the queue and the kept
 * failure. A seek therefore has to reset them together before the next frame is taken.
 */
#include "Frameworks/XQVKTranscode/XQVKPictureReader.h"

#include <cmath>
#include <deque>

#include "Frameworks/XQVKTranscode/XQVKPictureConverter.h"
#include "Frameworks/XQVKTranscode/XQVKPictureLayouts.h"
#include "Frameworks/XQVKTranscode/XQVKVideoDecoder.h"
#include "Platform/ThreadBudget.h"

using namespace XQVKTranscode;

namespace {

// Failures found by the reader itself carry -31; errors from the track or the decoder are passed
// on unchanged.
Platform::ErrorRef pictureError(const QString& text) { return Platform::makeError(kTranscodeErrorDomain, -31, text); }

}  // namespace

// A set `failure` goes with an empty `pending`, because fail() clears the queue. The track,
// description and decoder are non-null in a finished reader, so the methods use them unchecked.
struct XQVKPictureReader::State {
    XQVKMovieReaderTrackPtr track;
    XQVKVideoDescriptionPtr description;
    // Also the fallback for colour tags and durations the decoded frames lack, and the source of
    // the time scale.
    VideoFormat input;
    Options options;
    std::unique_ptr<VideoDecoder> decoder;
    // Decoded pictures not handed out yet, in presentation order.
    std::deque<FramePtr> pending;
    bool drained = false;        // the decoder has given its last picture
    Platform::ErrorRef failure;  // kept: a failed track stays failed

    // The next decoded frame; null at the end or on a failure.
    FramePtr nextFrame();
    XQVKPicturePtr pictureOf(FramePtr frame);
    // `failure` must end up non-null even when the caller has no reason to give, since nextFrame()
    // tests it to stop and callers tell a failure from the end by it.
    void fail(const Platform::ErrorRef& error) {
        failure = error ? error : pictureError(QStringLiteral("The video track could not be read."));
        pending.clear();
    }
};

XQVKPictureReader::XQVKPictureReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here because destroying the unique_ptr needs the complete State.
XQVKPictureReader::~XQVKPictureReader() = default;

std::unique_ptr<XQVKPictureReader> XQVKPictureReader::readerForTrack(const XQVKMovieReaderTrackPtr& track,
                                                                     const Options& options,
                                                                     Platform::ErrorRef* error) {
    // One null covers a null track, a missing description and one that is not video.
    auto description =
        track ? std::dynamic_pointer_cast<XQVKVideoDescription>(track->trackMediaDescription()) : nullptr;
    if (!description) {
        if (error) *error = pictureError(QStringLiteral("The track holds no pictures."));
        return nullptr;
    }
    if (options.layout != 0 && !XQVKPicture::isKnownLayout(options.layout)) {
        if (error) {
            *error = pictureError(
                QStringLiteral("Pictures cannot be given in the layout '%1'.").arg(NSStringFromFourCC(options.layout)));
        }
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->track = track;
    state->description = description;
    state->input = formatFromDescription(*description);
    state->options = options;
    state->decoder = VideoDecoder::open(state->input, options.reduction, error);
    if (!state->decoder) return nullptr;
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<XQVKPictureReader>(new XQVKPictureReader(std::move(state)));
}

int XQVKPictureReader::reductionForSize(double width, double height, double preferredWidth, double preferredHeight) {
    // Written as !(x > 0) so that a NaN preferred side also ends here; an infinite width and
    // height would otherwise run up to 8.
    if (!(preferredWidth > 0) || !(preferredHeight > 0) || !std::isfinite(width) || !std::isfinite(height)) return 1;
    int reduction = 1;
    // For 1920 × 1080 and a preferred 400 × 200: 960 × 540 and 480 × 270 are large enough, 240 ×
    // 135 is not, so the result is 4.
    while (reduction < 8 && width / (reduction * 2) >= preferredWidth && height / (reduction * 2) >= preferredHeight)
        reduction *= 2;
    return reduction;
}

const XQVKVideoDescription& XQVKPictureReader::description() const { return *state_->description; }

// `lowres` is an exponent: 0 is the whole picture, 2 gives 4.
int XQVKPictureReader::reduction() const { return 1 << state_->decoder->context()->lowres; }

FramePtr XQVKPictureReader::State::nextFrame() {
    std::vector<FramePtr> frames;
    // One sample may yield no frame or several, so this reads on until something is queued.
    while (pending.empty() && !drained && !failure) {
        Platform::ErrorRef error;
        auto [sample, sampleDescription] = track->retrieveNextSample();
        if (!sample) {
            // A null sample means either the end or a read error; only the track's last error
            // tells them apart.
            if (const Platform::ErrorRef reason = track->lastError()) {
                fail(reason);
                break;
            }
            // A null sample makes the decoder give up the frames it still holds back. `drained`
            // then ends the loop even if there were none.
            if (!decoder->decode(nullptr, frames, &error)) fail(error);
            drained = true;
        } else {
            // The times are set on a copy, leaving the track's sample as it was. Times in the
            // sample's description take precedence over the sample's own.
            XQVKSampleData timed = *sample;
            if (sampleDescription && sampleDescription->hasTimestamps()) {
                timed.setPts(sampleDescription->pts());
                timed.setDts(sampleDescription->dts());
            }
            if (!decoder->decode(&timed, frames, &error)) fail(error);
        }
        // Frames that came out of a failing call are dropped with the rest.
        if (failure) break;
        for (FramePtr& frame : frames) pending.push_back(std::move(frame));
        frames.clear();
    }
    if (failure || pending.empty()) return nullptr;
    FramePtr frame = std::move(pending.front());
    pending.pop_front();
    return frame;
}

XQVKPicturePtr XQVKPictureReader::State::pictureOf(FramePtr frame) {
    XQVKPictureColor color;
    // Each tag falls back on its own, so a frame may mix its own matrix with the description's
    // primaries.
    color.primaries = frame->color_primaries != AVCOL_PRI_UNSPECIFIED ? frame->color_primaries : input.colorPrimaries;
    color.transfer = frame->color_trc != AVCOL_TRC_UNSPECIFIED ? frame->color_trc : input.colorTransfer;
    color.matrix = frame->colorspace != AVCOL_SPC_UNSPECIFIED ? frame->colorspace : input.colorMatrix;
    // The decoder's tag wins: it knows full-range streams whose container is silent.
    color.range = frame->color_range == AVCOL_RANGE_JPEG   ? XQVKCodingRange::full
                  : frame->color_range == AVCOL_RANGE_MPEG ? XQVKCodingRange::video
                                                           : XQVKCodingRange(input.codingRange);
    XQVKPictureTiming timing;
    timing.pts = frame->best_effort_timestamp;
    timing.duration = frame->pkt_duration > 0 ? frame->pkt_duration : input.frameDuration;
    timing.timeScale = input.timeScale;
    // Read before the frame is moved away, for the error text below.
    const auto format = AVPixelFormat(frame->format);
    XQVKPicturePtr decoded = pictureOfFrame(std::move(frame), color, timing);
    if (!decoded) {
        const char* name = av_get_pix_fmt_name(format);
        fail(pictureError(QStringLiteral("The decoder's pictures (%1) are in no layout of the kit's.")
                              .arg(QString::fromLatin1(name ? name : "unknown"))));
        return nullptr;
    }
    // No conversion is needed here, so the picture still reads the decoder's frame in place.
    if (options.layout == 0 || options.layout == decoded->layout()) return decoded;
    XQVKPicturePtr converted = XQVKPicture::pictureWithLayout(options.layout, decoded->width(), decoded->height());
    if (!converted) {
        fail(pictureError(QStringLiteral("There is no memory for a picture of %1 × %2.")
                              .arg(decoded->width())
                              .arg(decoded->height())));
        return nullptr;
    }
    converted->setColor(decoded->color());
    converted->setTiming(timing);
    QString reason;
    if (!XQVKPictureConverter::convert(*decoded, *converted, Platform::codecThreadCount(), &reason)) {
        fail(pictureError(QStringLiteral("The picture could not be converted: %1").arg(reason)));
        return nullptr;
    }
    return converted;
}

XQVKPicturePtr XQVKPictureReader::nextPicture(Platform::ErrorRef* error) {
    State& state = *state_;
    FramePtr frame = state.nextFrame();
    XQVKPicturePtr picture = frame ? state.pictureOf(std::move(frame)) : nullptr;
    // Read last, because pictureOf() can fail too. A null picture with a null error is the end of
    // the track.
    if (error) *error = state.failure;
    return picture;
}

XQVKPicturePtr XQVKPictureReader::pictureAtTime(int64_t time, Platform::ErrorRef* error) {
    State& state = *state_;
    if (error) *error = nullptr;
    // This check and the one against the duration return before any state changes, so the reading
    // position and a kept failure stay as they were.
    if (time < 0) {
        if (error) *error = pictureError(QStringLiteral("No picture is shown before the start of the movie."));
        return nullptr;
    }
    const int64_t duration = state.track->trackDuration();
    // With no known duration the time is let through, and a time past the end then gets the last
    // picture.
    if (duration > 0 && time >= duration) return nullptr;
    const int32_t timeScale = state.track->timeScale();
    // A failure before is forgotten: the seek reads from the file again.
    state.failure = nullptr;
    // Left in place, queued frames would come out as if they followed the seek, and a set
    // `drained` would stop nextFrame() at once.
    state.pending.clear();
    state.drained = false;
    state.decoder->flush();
    if (!state.track->seekToTime(CMTimeMake(time, timeScale))) {
        state.fail(state.track->lastError());
        if (error) *error = state.failure;
        return nullptr;
    }
    // Pictures come in presentation order: keep the latest one until one is shown after the time.
    FramePtr best;
    // With pictures at 0, 100 and 200 and time 150, `best` becomes 0, then 100; 200 ends the
    // search and 100 is returned.
    while (FramePtr frame = state.nextFrame()) {
        const int64_t pts = frame->best_effort_timestamp;
        if (best && pts != AV_NOPTS_VALUE && pts > time) {
            // Back to the front, since later frames of the same decode may be queued behind it;
            // nextPicture() then starts with this one.
            state.pending.push_front(std::move(frame));
            break;
        }
        // A frame without a time counts as not after the requested one. If the very first frame is
        // already later, say at 40 for time 10, it is kept and the search ends.
        best = std::move(frame);
        if (pts != AV_NOPTS_VALUE && pts > time) break;
    }
    // A failure during the search discards `best` as well, even if it was the right picture.
    XQVKPicturePtr picture = best && !state.failure ? state.pictureOf(std::move(best)) : nullptr;
    if (error) *error = state.failure;
    return picture;
}
