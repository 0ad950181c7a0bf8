/*
 * Makes still images by seeking a movie's video track and decoding forward to each asked time. The
 * public methods turn their request into a list of times and queue it; State::run works through
 * that list on a serial queue, with imageAt finding the frame and draw scaling and converting it.
 * Each queued request shares ownership of the State, whose settings are guarded by a mutex, while
 * the picture format and converter are touched only on the queue. Destroying the generator raises
 * a stop flag and waits for the queue to empty.
 */
#include "Frameworks/XQVKTranscode/XQVKMovieThumbnailGenerator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

#include "Frameworks/XQVKTranscode/XQVKPictureImage.h"
#include "Frameworks/XQVKTranscode/XQVKVideoDecoder.h"
#include "Platform/Dispatch.h"

using namespace XQVKTranscode;

namespace {

constexpr int kDefaultMaximumDimension = 320;
// A seek lands on a key frame; long-GOP sources may need this many samples to reach the asked frame.
constexpr int kMostSamplesPerImage = 3000;

Platform::ErrorRef thumbnailError(const QString& text) { return Platform::makeError(kTranscodeErrorDomain, -30, text); }

}  // namespace

// Everything a request needs lives here rather than in the generator, so that a queued block can
// hold it by shared pointer.
struct XQVKMovieThumbnailGenerator::State {
    XQVKMovieReaderPtr reader;
    XQVKMovieReaderTrackPtr track;
    Platform::DispatchQueuePtr queue = Platform::DispatchQueue::serial(QStringLiteral("XQVKMovieThumbnailGenerator"));
    // Atomic because the destroying thread sets it while the queue is reading it in the middle of
    // a request.
    std::atomic<bool> stopped{false};

    mutable std::mutex mutex;  // guards the settings below
    int32_t primaries = 0, transfer = 0, matrix = 0;
    int maximumDimension = kDefaultMaximumDimension;
    int decoderThreads = 0;
    CompletionHandler completion;

    // Owned by the queue.
    VideoFormat input;
    std::unique_ptr<PictureImageConverter> converter;

    void run(const std::vector<CMTime>& times, const ImageHandler& handler);
    // The picture shown at the time; `framePts` receives its frame's time, in the track's units.
    QImage imageAt(const CMTime& time, Platform::ErrorRef* error, int64_t* framePts);
    // One frame's length in seconds, 0 when the track does not say.
    double frameSeconds() const;
    QImage draw(const AVFrame* frame, Platform::ErrorRef* error);
};

std::shared_ptr<XQVKMovieThumbnailGenerator> XQVKMovieThumbnailGenerator::generatorWithMovieReader(
    const XQVKMovieReaderPtr& reader) {
    if (!reader) return nullptr;
    XQVKMovieReaderTrackPtr track = reader->findTrackOfType(kXQVKMediaTypeVideo);
    if (!track) return nullptr;
    auto state = std::make_shared<State>();
    state->reader = reader;
    state->track = std::move(track);
    return std::shared_ptr<XQVKMovieThumbnailGenerator>(new XQVKMovieThumbnailGenerator(std::move(state)));
}

// The flag goes up first so that a running request ends at its next check; the empty block then
// returns only after all work queued before it on the serial queue.
XQVKMovieThumbnailGenerator::~XQVKMovieThumbnailGenerator() {
    state_->stopped = true;
    state_->queue->sync([] {});
}

void XQVKMovieThumbnailGenerator::setColorPrimaries(int32_t code) {
    std::lock_guard lock(state_->mutex);
    state_->primaries = code;
}

void XQVKMovieThumbnailGenerator::setColorTransfer(int32_t code) {
    std::lock_guard lock(state_->mutex);
    state_->transfer = code;
}

void XQVKMovieThumbnailGenerator::setColorMatrix(int32_t code) {
    std::lock_guard lock(state_->mutex);
    state_->matrix = code;
}

// Zero or a negative size goes back to the default of 320.
void XQVKMovieThumbnailGenerator::setMaximumDimension(int pixels) {
    std::lock_guard lock(state_->mutex);
    state_->maximumDimension = pixels > 0 ? pixels : kDefaultMaximumDimension;
}

int XQVKMovieThumbnailGenerator::maximumDimension() const {
    std::lock_guard lock(state_->mutex);
    return state_->maximumDimension;
}

void XQVKMovieThumbnailGenerator::setDecoderThreadCount(int threads) {
    std::lock_guard lock(state_->mutex);
    state_->decoderThreads = std::max(0, threads);
}

void XQVKMovieThumbnailGenerator::setCompletionHandler(CompletionHandler handler) {
    std::lock_guard lock(state_->mutex);
    state_->completion = std::move(handler);
}

// Wraps the handler in a request with a single time, so the error and completion rules of run
// apply here too. An empty handler is allowed.
void XQVKMovieThumbnailGenerator::generateImageForTimeCompletionHandler(const CMTime& time,
                                                                        std::function<void(const QImage&)> handler) {
    generateImagesForTimesImageHandler({time}, [handler = std::move(handler)](const QImage& image, const CMTime&) {
        if (handler) handler(image);
    });
}

void XQVKMovieThumbnailGenerator::generateImagesForTimesImageHandler(std::vector<CMTime> times, ImageHandler handler) {
    // The block captures the state and not the generator itself.
    state_->queue->async(
        [state = state_, times = std::move(times), handler = std::move(handler)] { state->run(times, handler); });
}

// A sample duration of 1001 at a time scale of 24000 gives about 0.0417 seconds. A missing
// description, scale or duration gives 0, which the callers take as unknown.
double XQVKMovieThumbnailGenerator::State::frameSeconds() const {
    const XQVKMediaDescriptionPtr description = track->trackMediaDescription();
    return description && description->timeScale() > 0 && description->sampleDuration() > 0
               ? double(description->sampleDuration()) / double(description->timeScale())
               : 0;
}

void XQVKMovieThumbnailGenerator::generateImagesEverySecondsImageHandler(double seconds, ImageHandler handler) {
    const double duration = CMTimeGetSeconds(state_->reader->movieDuration());
    // Times closer than a frame would show the same picture again.
    seconds = std::max(seconds, state_->frameSeconds());
    std::vector<CMTime> times;
    // With a step of 0 or a duration that isn't finite the list stays empty, and the request is
    // still queued so that the completion handler runs.
    if (seconds > 0 && std::isfinite(duration)) {
        // A 10 second movie with a step of 3 gives 3 images, at 0, 3 and 6 seconds. The loop also
        // stops at 100000 times, whatever the step.
        const int64_t count = int64_t(std::floor(duration / seconds));
        for (int64_t i = 0; i < count && i < 100000; ++i)
            times.push_back(CMTimeMakeWithSeconds(double(i) * seconds, 600));
    }
    generateImagesForTimesImageHandler(std::move(times), std::move(handler));
}

void XQVKMovieThumbnailGenerator::generateImageCountImageHandler(int count, ImageHandler handler) {
    const double duration = CMTimeGetSeconds(state_->reader->movieDuration());
    const double frame = state_->frameSeconds();
    // The last image shows the last frame, not the end of the movie after it.
    const double span = std::isfinite(duration) ? std::max(0.0, duration - frame) : 0;
    // More images than the movie has frames would show some pictures twice.
    if (frame > 0 && std::isfinite(duration))
        count = int(std::min<double>(count, std::max(1.0, std::ceil(duration / frame))));
    // By now the count is held to the number of frames: a movie of 1 second at 25 frames a second
    // asked for 100 images gets 25. A count of zero or less gives no times.
    std::vector<CMTime> times;
    for (int i = 0; i < count; ++i) {
        // Dividing by count - 1 puts the last image at the end of the span: 5 images of 10 seconds
        // at 25 frames a second fall at 0, 2.49, 4.98, 7.47 and 9.96. A single image takes time 0,
        // which also avoids dividing by zero.
        const double seconds = count > 1 ? span * double(i) / double(count - 1) : 0;
        times.push_back(CMTimeMakeWithSeconds(seconds, 600));
    }
    generateImagesForTimesImageHandler(std::move(times), std::move(handler));
}

// Works through one request on the queue. A time that fails doesn't end the request: its handler
// call gets a null image, the first error is kept for the completion handler, and the next time is
// tried.
void XQVKMovieThumbnailGenerator::State::run(const std::vector<CMTime>& times, const ImageHandler& handler) {
    Platform::ErrorRef firstError;
    converter.reset();  // the target colours may have changed since the last request
    // At most one image per frame: times that land on the frame of the image before give none of their own.
    std::optional<int64_t> lastFrame;
    for (const CMTime& time : times) {
        if (stopped) return;
        Platform::ErrorRef error;
        int64_t framePts = AV_NOPTS_VALUE;
        const QImage image = imageAt(time, &error, &framePts);
        if (error && !firstError) firstError = error;
        if (!image.isNull() && framePts != AV_NOPTS_VALUE) {
            // Only the image before is compared, so times out of order may show a frame again:
            // frames A, B, A give three images. Null images and frames without a time skip the
            // comparison and leave lastFrame as it was.
            if (lastFrame == framePts) continue;
            lastFrame = framePts;
        }
        // The flag is read again because decoding may have taken long enough for the generator to
        // be on its way out.
        if (handler && !stopped) handler(image, time);
    }
    CompletionHandler done;
    {
        std::lock_guard lock(mutex);
        // Copied under the lock and called outside it, since a handler that calls one of the
        // setters would otherwise lock the same mutex twice.
        done = completion;
    }
    if (done && !stopped) done(firstError);
}

// Finds the frame for one time: seek, open a fresh decoder, feed samples until a frame reaches the
// target, then draw the latest frame seen. A null image normally comes with `error` set.
QImage XQVKMovieThumbnailGenerator::State::imageAt(const CMTime& time, Platform::ErrorRef* error, int64_t* framePts) {
    auto description = std::dynamic_pointer_cast<XQVKVideoDescription>(track->trackMediaDescription());
    if (!description) {
        *error = thumbnailError(QStringLiteral("The movie has no video description."));
        return {};
    }
    // Kept in the state because draw reads the display size and colours from it, so this must come
    // before draw.
    input = formatFromDescription(*description);
    if (!CMTIME_IS_NUMERIC(time) || CMTimeGetSeconds(time) < 0) {
        *error = thumbnailError(QStringLiteral("No image can be made for a time that is not a point in the movie."));
        return {};
    }
    if (!track->seekToTime(time)) {
        const Platform::ErrorRef reason = track->lastError();
        *error = reason ? reason : thumbnailError(QStringLiteral("The movie could not be positioned."));
        return {};
    }
    int threads = 0;
    {
        std::lock_guard lock(mutex);
        threads = decoderThreads;
    }
    // Each image gets its own decoder, so no reference frames or delayed pictures from the place
    // before the seek can leak into this one.
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::open(input, 1, error, threads);
    if (!decoder) return {};
    // The asked time in the track's units: 2.5 seconds at a time scale of 24000 is 60000. Without
    // a time scale the target is 0.
    const int64_t target = input.timeScale > 0 ? CMTimeConvertScale(time, input.timeScale).value : 0;
    // Half a frame of slack picks the nearest frame in spite of rounding between time scales. With
    // frames of 1001 ticks and a target of 60000, the frame at 59059 reaches only 59559 and is
    // passed over, and the one at 60060 is taken.
    const int64_t tolerance = input.frameDuration / 2;
    FramePtr best;
    // Frames come in presentation order: keep the latest one until one reaches the asked time.
    auto consider = [&](std::vector<FramePtr>& frames) {
        for (FramePtr& frame : frames) {
            const int64_t pts = frame->best_effort_timestamp;
            // Stored before the test, so that when the movie ends short of the target the last
            // decoded frame is still there to show. A frame without a timestamp can't be compared
            // and is accepted at once.
            best = std::move(frame);
            if (pts == AV_NOPTS_VALUE || pts + tolerance >= target) return true;
        }
        frames.clear();
        return false;
    };
    std::vector<FramePtr> frames;
    bool found = false;
    for (int count = 0; !found && count < kMostSamplesPerImage && !stopped; ++count) {
        auto [sample, sampleDescription] = track->retrieveNextSample();
        if (!sample) {
            // No sample means either a failure or the end of the track, and only the track's last
            // error tells which.
            if (const Platform::ErrorRef reason = track->lastError()) {
                *error = reason;
                return {};
            }
            // A null sample drains the decoder, which hands out the frames it was holding back for
            // reordering.
            if (!decoder->decode(nullptr, frames, error)) return {};
            consider(frames);
            break;
        }
        // Times are changed on a copy so that the track's own sample object stays as it was. The
        // description's timestamps, where it has them, take the place of the sample's.
        XQVKSampleData timed = *sample;
        if (sampleDescription && sampleDescription->hasTimestamps()) {
            timed.setPts(sampleDescription->pts());
            timed.setDts(sampleDescription->dts());
        }
        if (!decoder->decode(&timed, frames, error)) return {};
        found = consider(frames);
    }
    if (!found && !stopped) {
        // The asked frame may still sit in the decoder's reorder queue.
        frames.clear();
        // No error is collected here: if draining fails, the best frame found so far is still
        // used.
        if (decoder->decode(nullptr, frames, nullptr)) consider(frames);
    }
    if (!best) {
        *error = thumbnailError(QStringLiteral("No frame could be decoded at %1 seconds.").arg(CMTimeGetSeconds(time)));
        return {};
    }
    *framePts = best->best_effort_timestamp;
    return draw(best.get(), error);
}

// Works out the image size and hands the frame to the converter. The settings are copied under the
// lock so it isn't held during the conversion.
QImage XQVKMovieThumbnailGenerator::State::draw(const AVFrame* frame, Platform::ErrorRef* error) {
    int32_t targetPrimaries, targetTransfer, targetMatrix;
    int largest;
    {
        std::lock_guard lock(mutex);
        targetPrimaries = primaries;
        targetTransfer = transfer;
        targetMatrix = matrix;
        largest = maximumDimension;
    }
    // Anamorphic pictures are shown at their display size.
    const double displayWidth = input.displayWidth > 0 ? input.displayWidth : frame->width;
    const double displayHeight = input.displayHeight > 0 ? input.displayHeight : frame->height;
    // The cap of 1 keeps small pictures from being enlarged. A display size of 1920x1080 with a
    // limit of 320 is scaled by 1/6 to 320x180.
    const double scale = std::min(1.0, double(largest) / std::max(displayWidth, displayHeight));
    // Very flat pictures would round to nothing: 4000x4 at a limit of 320 gives a height of 0.32,
    // which is raised to 1.
    const int width = std::max(1, int(std::lround(displayWidth * scale)));
    const int height = std::max(1, int(std::lround(displayHeight * scale)));

    // The converter is kept for the rest of the request, so new target colours take effect only
    // with the next one, when run drops it. The largest dimension is read for each image and can
    // change within a request.
    if (!converter) converter = std::make_unique<PictureImageConverter>(targetPrimaries, targetTransfer, targetMatrix);
    return converter->imageOf(frame, input, QSize(width, height), error);
}
