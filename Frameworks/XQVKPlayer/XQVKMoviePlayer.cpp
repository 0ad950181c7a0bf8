#include "Frameworks/XQVKPlayer/XQVKMoviePlayer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "Frameworks/XQVKPlayer/XQVKPlayerSound.h"
#include "Frameworks/XQVKTranscode/XQVKPictureImage.h"
#include "Frameworks/XQVKTranscode/XQVKVideoDecoder.h"
#include "Platform/Dispatch.h"
#include "Platform/LogSink.h"

using namespace XQVKTranscode;

namespace {

// Decoded pictures that may wait for the display: enough to ride out a slow picture, few enough that a
// UHD clip stays within a few hundred megabytes.
constexpr size_t kMostPicturesAhead = 8;
// The display looks at the clock at least this often, so a clock it cannot wait for (one a test advances by
// hand) is followed closely.
constexpr auto kLongestWait = std::chrono::milliseconds(5);
constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
// Sound goes to the port in runs of this many frames at most, so that no block of the queue runs long.
constexpr int64_t kSoundRun = 4096;

// Track units to nanoseconds and back, rounded down; 128-bit products, so no time of a movie overflows.
int64_t nanosecondsOf(int64_t value, int32_t timeScale) {
    const __int128 product = __int128(value) * kNanosecondsPerSecond;
    __int128 quotient = product / timeScale;
    if (product % timeScale != 0 && product < 0) --quotient;
    return int64_t(quotient);
}

int64_t unitsOf(int64_t nanoseconds, int32_t timeScale) {
    const __int128 product = __int128(nanoseconds) * timeScale;
    __int128 quotient = product / kNanosecondsPerSecond;
    if (product % kNanosecondsPerSecond != 0 && product < 0) --quotient;
    return int64_t(quotient);
}

Platform::ErrorRef playerError(const QString& text) { return Platform::makeError(kTranscodeErrorDomain, -40, text); }

// Said once per process: every player of a machine without an audio output plays without sound.
void logSilentOnce(const Platform::ErrorRef& reason) {
    static std::once_flag said;
    std::call_once(said, [&] {
        if (!Platform::isLogged(Platform::LogSeverity::warning)) return;
        Platform::writeLogLine(QByteArray("warning XQVKMoviePlayer: movies play without sound: ") +
                               (reason ? reason->localizedDescription().toUtf8() : QByteArray("no audio output")));
    });
}

}  // namespace

// A decoded picture waiting for the display.
struct ShownPicture {
    int64_t pts = 0;  // track units
    XQVKSampleDataPtr sample;
    XQVKVideoDescriptionPtr description;
};

struct XQVKMoviePlayer::Core : std::enable_shared_from_this<Core> {
    // Fixed once made.
    XQVKMovieReaderTrackPtr video;
    std::vector<XQVKMovieReaderTrackPtr> soundTracks;
    XQVKPlayerClockPtr clock;
    Platform::DispatchQueuePtr queue = Platform::DispatchQueue::serial(QStringLiteral("XQVKMoviePlayer"));
    int32_t timeScale = 1;
    int64_t frame = 1;     // one picture, in track units
    int64_t duration = 0;  // track units
    FourCharCode frameRate = 0;

    // Main thread only: the player to tell about changes; null once finished.
    XQVKMoviePlayer* owner = nullptr;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    // Each repositioning starts a new generation; work of an older one is dropped.
    uint64_t generation = 0;
    int64_t target = 0;  // the time the generation starts at, track units
    bool playing = false;
    bool running = false;  // the clock runs (playing, and the first picture and sound are there)
    int64_t anchor = 0;    // the position, in nanoseconds, when the clock started or stopped
    int64_t anchorClock = 0;
    // The sound's output, whose played frames are the clock while there is sound; null without sound, and
    // once opening it failed.
    XQVKAudioPortPtr port;
    bool portOpened = false;  // opening it was tried
    int rate = 48000;
    int64_t anchorFrames = 0;
    int64_t soundTotal = 0;    // frames from the generation's start to the out point
    int64_t soundWritten = 0;  // of them, written to the port
    bool soundDone = false;
    int64_t in = 0, out = 0;  // track units
    bool loops = false;
    std::deque<ShownPicture> pictures;
    bool videoEnded = false;     // no more pictures before the out point in this generation
    Platform::ErrorRef failure;  // reading or decoding failed after the pictures waiting
    bool showNext = true;        // paused: show the next picture of the generation
    int64_t displayedPts = INT64_MIN;
    Frame displayed;
    Platform::ErrorRef error;  // reported: playing stopped on it
    bool pumpQueued = false;
    bool notePosted = false;
    bool frameChanged = false;

    std::mutex callbackMutex;
    std::shared_ptr<const DisplayCallback> callback;

    // Owned by the queue.
    VideoFormat format;
    std::unique_ptr<VideoDecoder> decoder;
    uint64_t decoderGeneration = UINT64_MAX;
    std::deque<FramePtr> decoded;  // out of the decoder, not yet converted
    bool decoderDrained = false;
    PictureImageConverter converter;
    std::unique_ptr<XQVKPlayerSound> sound;
    uint64_t soundGeneration = UINT64_MAX;

    // The port once it is open; null before and without one.
    XQVKAudioPort* openPort() const { return portOpened ? port.get() : nullptr; }
    // The sound leads: the pictures follow the frames the port has played.
    int64_t positionLocked() const {
        if (!running) return anchor;
        if (XQVKAudioPort* output = openPort())
            return anchor + nanosecondsOf(output->framesPlayed() - anchorFrames, rate);
        return anchor + (clock->nanoseconds() - anchorClock);
    }
    // Whether the first sound of the generation is there to start with (or there is none to wait for).
    bool soundReadyLocked() const {
        if (soundTracks.empty()) return true;
        if (!portOpened) return false;
        return !port || soundDone || port->framesQueued() >= std::min<int64_t>(rate / 10, soundTotal);
    }
    void startClockLocked() {
        running = true;
        anchorClock = clock->nanoseconds();
        if (XQVKAudioPort* output = openPort()) {
            anchorFrames = output->framesPlayed();
            output->start();
        }
    }
    void stopClockLocked() {
        anchor = positionLocked();
        running = false;
        if (XQVKAudioPort* output = openPort()) output->pause();
    }
    void updateSoundTotalLocked() {
        const int64_t span = std::max<int64_t>(0, std::max(out, target + frame) - target);
        soundTotal = int64_t((__int128(span) * rate + timeScale - 1) / timeScale);
        soundDone = soundWritten >= soundTotal;
    }
    int64_t lastPicture() const { return std::max<int64_t>(0, duration - frame); }
    int64_t snapped(int64_t time) const {
        const int64_t frames = (time + frame / 2) / frame;
        return frames * frame;
    }

    void repositionLocked(int64_t time);
    void postNoteLocked();
    void requestPumpLocked();

    void openSound();
    void reposition(uint64_t generation);
    void pump();
    void feedSound(uint64_t generation);
    // Decodes the next picture of the generation into the waiting pictures; false when there is none.
    bool decodeOne(uint64_t generation);
    void displayLoop();
    void show(ShownPicture picture);
};

void XQVKMoviePlayer::Core::repositionLocked(int64_t time) {
    ++generation;
    target = std::clamp<int64_t>(time, 0, lastPicture());
    pictures.clear();
    videoEnded = false;
    failure.reset();
    showNext = true;
    running = false;
    anchor = nanosecondsOf(target, timeScale);
    videoEnded = !video;
    if (XQVKAudioPort* output = openPort()) output->reset();
    anchorFrames = 0;
    soundWritten = 0;
    updateSoundTotalLocked();
    if (video || !soundTracks.empty())
        queue->async([self = shared_from_this(), generation = generation] { self->reposition(generation); });
    wake.notify_all();
}

void XQVKMoviePlayer::Core::postNoteLocked() {
    if (notePosted || finished) return;
    notePosted = true;
    Platform::DispatchQueue::main()->async([weak = weak_from_this()] {
        const std::shared_ptr<Core> self = weak.lock();
        if (self && self->owner) self->owner->syncFromCore();
    });
}

void XQVKMoviePlayer::Core::requestPumpLocked() {
    if (pumpQueued || finished || failure) return;
    const bool wantsPictures = video && !videoEnded && pictures.size() < kMostPicturesAhead;
    XQVKAudioPort* output = openPort();
    // Playing, the sound goes in runs; standing, the port is filled to the brim, so that playing starts with
    // all the sound it can hold.
    const int64_t free = output && !soundDone ? output->framesFree() : 0;
    const bool wantsSound = free > 0 && (!running || free >= std::min(kSoundRun, soundTotal - soundWritten));
    if (!wantsPictures && !wantsSound) return;
    pumpQueued = true;
    queue->async([self = shared_from_this()] { self->pump(); });
}

void XQVKMoviePlayer::Core::openSound() {
    XQVKAudioPortPtr opening;
    {
        std::lock_guard lock(mutex);
        if (finished) return;
        opening = port;
    }
    Platform::ErrorRef failed;
    const bool opened = opening && opening->open(2, &failed);
    if (opening && !opened) logSilentOnce(failed);
    if (opened) sound = std::make_unique<XQVKPlayerSound>(soundTracks, opening->sampleRate());
    std::lock_guard lock(mutex);
    portOpened = true;
    if (!opened) {
        // Without an output the clock is the steady one from here on.
        port.reset();
    } else {
        rate = std::max(1, opening->sampleRate());
        updateSoundTotalLocked();
    }
    wake.notify_all();
}

void XQVKMoviePlayer::Core::reposition(uint64_t wanted) {
    int64_t time;
    {
        std::lock_guard lock(mutex);
        // A later repositioning has been asked for: this one would only be thrown away.
        if (finished || wanted != generation) return;
        time = target;
    }
    decoder.reset();
    decoded.clear();
    decoderDrained = false;
    decoderGeneration = wanted;
    soundGeneration = wanted;
    Platform::ErrorRef failed;
    if (video && !video->seekToTime(CMTimeMake(time, timeScale))) {
        failed = video->lastError();
        if (!failed) failed = playerError(QStringLiteral("The movie could not be positioned."));
    } else if (video) {
        decoder = VideoDecoder::open(format, 1, &failed);
    }
    if (!failed && sound) sound->seekToSeconds(double(time) / timeScale, &failed);
    std::lock_guard lock(mutex);
    if (wanted != generation) return;
    if (failed) {
        failure = failed;
        wake.notify_all();
        return;
    }
    requestPumpLocked();
}

void XQVKMoviePlayer::Core::pump() {
    uint64_t wanted;
    bool wantsPictures;
    {
        std::lock_guard lock(mutex);
        pumpQueued = false;
        if (finished || failure) return;
        wanted = generation;
        wantsPictures = !videoEnded && pictures.size() < kMostPicturesAhead;
    }
    // The repositioning of this generation is still queued; it asks for more itself.
    if (wanted != decoderGeneration) return;
    if (wantsPictures && decoder) decodeOne(wanted);
    feedSound(wanted);
    std::lock_guard lock(mutex);
    if (wanted == generation) requestPumpLocked();
}

void XQVKMoviePlayer::Core::feedSound(uint64_t wanted) {
    int64_t frames;
    XQVKAudioPortPtr output;
    {
        std::lock_guard lock(mutex);
        if (!openPort() || !sound || soundDone || failure || wanted != generation || wanted != soundGeneration) return;
        output = port;
        frames = std::min({kSoundRun, soundTotal - soundWritten, port->framesFree()});
    }
    if (frames <= 0) return;
    std::vector<float> stereo;
    Platform::ErrorRef failed;
    const bool read = sound->read(frames, stereo, &failed);
    std::lock_guard lock(mutex);
    // Written under the lock, so that no frame of an older generation reaches the port after its reset.
    if (wanted != generation) return;
    if (!read) {
        failure = failed;
        wake.notify_all();
        return;
    }
    output->write(stereo.data(), frames);
    soundWritten += frames;
    if (soundWritten >= soundTotal) {
        soundDone = true;
        output->endOfStream();
    }
    wake.notify_all();
}

bool XQVKMoviePlayer::Core::decodeOne(uint64_t wanted) {
    auto stillWanted = [&] {
        std::lock_guard lock(mutex);
        return !finished && wanted == generation;
    };
    auto fail = [&](const Platform::ErrorRef& error) {
        std::lock_guard lock(mutex);
        if (wanted != generation) return false;
        failure = error;
        wake.notify_all();
        return false;
    };
    auto end = [&] {
        std::lock_guard lock(mutex);
        if (wanted != generation) return false;
        videoEnded = true;
        wake.notify_all();
        return false;
    };
    std::vector<FramePtr> frames;
    while (decoded.empty()) {
        if (decoderDrained) return end();
        // A long run of pictures decoded only for the ones after them gives way to a newer request.
        if (!stillWanted()) return false;
        Platform::ErrorRef error;
        auto [sample, description] = video->retrieveNextSample();
        if (!sample) {
            // A damaged file ends its track on an error: that is not the end of the movie.
            if (const Platform::ErrorRef reason = video->lastError()) return fail(reason);
            decoderDrained = true;
            if (!decoder->decode(nullptr, frames, &error)) return fail(error);
        } else {
            XQVKSampleData timed = *sample;
            if (description && description->hasTimestamps()) {
                timed.setPts(description->pts());
                timed.setDts(description->dts());
            }
            // Pictures marked doNotDisplay (the lead-in to a seek or an edit) are decoded and dropped by the
            // decoder itself.
            if (!decoder->decode(&timed, frames, &error)) return fail(error);
        }
        for (FramePtr& frame : frames) decoded.push_back(std::move(frame));
        frames.clear();
    }
    FramePtr frame = std::move(decoded.front());
    decoded.pop_front();
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = frame->pts;
    int64_t limit;
    {
        std::lock_guard lock(mutex);
        if (pts == AV_NOPTS_VALUE) pts = pictures.empty() ? target : pictures.back().pts + this->frame;
        // Pictures come in presentation order: the first at the out point ends the range. A generation that
        // starts past it (a seek there while paused) still shows its first picture.
        limit = std::max(out, target + this->frame);
    }
    if (pts >= limit) return end();

    Platform::ErrorRef error;
    const QImage image = converter.imageOf(frame.get(), format, QSize(frame->width, frame->height), &error);
    if (image.isNull()) return fail(error ? error : playerError(QStringLiteral("The picture could not be shown.")));
    auto sample = std::make_shared<XQVKSampleData>(
        QByteArray(reinterpret_cast<const char*>(image.constBits()), qsizetype(image.sizeInBytes())));
    sample->setPts(pts);
    sample->setDts(pts);
    sample->setDuration(this->frame);
    sample->setTimeScale(timeScale);
    auto description = std::make_shared<XQVKVideoDescription>();
    description->setCodec(kXQVKPixelFormat32BGRA);
    description->setRowBytes(int32_t(image.bytesPerLine()));
    description->setEncodedSize(QSizeF(image.width(), image.height()));
    description->setDisplaySize(format.displayWidth > 0 && format.displayHeight > 0
                                    ? QSizeF(format.displayWidth, format.displayHeight)
                                    : QSizeF(image.width(), image.height()));
    const PictureColor color = pictureColorOf(frame.get(), format);
    description->setColorPrimaries(color.primaries);
    description->setColorTransferFunction(color.transfer);
    description->setColorMatrix(color.matrix);
    description->setCodingRange(XQVKCodingRange::full);
    description->setBitDepth(8);
    description->setTimeScale(timeScale);
    description->setSampleDuration(this->frame);
    description->setVideoFrameRate(frameRate);
    description->setPts(pts);
    description->setDts(pts);

    std::lock_guard lock(mutex);
    if (wanted != generation) return false;
    pictures.push_back(ShownPicture{pts, std::move(sample), std::move(description)});
    wake.notify_all();
    return true;
}

void XQVKMoviePlayer::Core::displayLoop() {
    std::unique_lock lock(mutex);
    while (!finished) {
        std::optional<ShownPicture> next;
        // Paused, every change that matters wakes the thread.
        std::optional<std::chrono::nanoseconds> wait;
        if (playing && !running && (!pictures.empty() || videoEnded || failure) && (soundReadyLocked() || failure)) {
            // The clock starts once the first picture and sound are there, so that it is not late from the start.
            startClockLocked();
        }
        if (playing && running) {
            const int64_t position = positionLocked();
            wait = kLongestWait;
            while (!pictures.empty() && pictures.front().pts < out &&
                   nanosecondsOf(pictures.front().pts, timeScale) <= position) {
                next = std::move(pictures.front());
                pictures.pop_front();
            }
            // After a failure nothing more is decoded: playing stops once the pictures and the sound already
            // there have been played.
            XQVKAudioPort* output = openPort();
            if (!next && failure && (pictures.empty() || (output && output->framesQueued() == 0))) {
                error = failure;
                stopClockLocked();
                playing = false;
                postNoteLocked();
            } else if (!next && position >= nanosecondsOf(out, timeScale)) {
                if (loops) {
                    repositionLocked(in);
                } else {
                    stopClockLocked();
                    playing = false;
                    anchor = nanosecondsOf(out, timeScale);
                    postNoteLocked();
                }
            } else if (!pictures.empty()) {
                wait = std::min(*wait,
                                std::chrono::nanoseconds(nanosecondsOf(pictures.front().pts, timeScale) - position));
            }
        } else if (!playing && showNext) {
            if (!pictures.empty()) {
                next = std::move(pictures.front());
                pictures.pop_front();
                showNext = false;
            } else if (failure) {
                error = failure;
                showNext = false;
                postNoteLocked();
            } else if (videoEnded) {
                showNext = false;
            }
        }
        requestPumpLocked();
        if (next) {
            showNext = false;
            lock.unlock();
            show(std::move(*next));
            lock.lock();
            continue;
        }
        if (!wait)
            wake.wait(lock);
        else if (wait->count() > 0)
            wake.wait_for(lock, *wait);
    }
}

void XQVKMoviePlayer::Core::show(ShownPicture picture) {
    std::shared_ptr<const DisplayCallback> installed;
    {
        std::lock_guard lock(callbackMutex);
        installed = callback;
    }
    XQVKSampleDataPtr sample = std::move(picture.sample);
    XQVKVideoDescriptionPtr description = std::move(picture.description);
    {
        // finishPlayer may have returned while this thread was taking the picture.
        std::lock_guard lock(mutex);
        if (finished) return;
    }
    if (installed && *installed) (*installed)(sample, description);
    std::lock_guard lock(mutex);
    if (finished) return;
    displayedPts = picture.pts;
    displayed = Frame{std::move(sample), std::move(description)};
    frameChanged = true;
    postNoteLocked();
}

XQVKMoviePlayer::XQVKMoviePlayer(XQVKMovieReaderPtr reader, QObject* parent)
    : XQVKMoviePlayer(std::move(reader), Options{}, parent) {}

XQVKMoviePlayer::XQVKMoviePlayer(XQVKMovieReaderPtr reader, const Options& options, QObject* parent)
    : QObject(parent), reader_(std::move(reader)) {
    if (!reader_) return;
    auto core = std::make_shared<Core>();
    core->clock = options.clock ? options.clock : XQVKPlayerClock::steadyClock();
    core->owner = this;
    core->video = reader_->findTrackOfType(kXQVKMediaTypeVideo);
    const auto description =
        core->video ? std::dynamic_pointer_cast<XQVKVideoDescription>(core->video->trackMediaDescription()) : nullptr;
    if (description) {
        core->format = formatFromDescription(*description);
        core->timeScale = std::max(1, core->format.timeScale);
        core->frame = std::max<int64_t>(1, core->format.frameDuration);
        core->duration = std::max<int64_t>(0, core->video->trackDuration());
        core->frameRate = description->videoFrameRate();
    } else {
        core->video.reset();
        const CMTime duration = reader_->movieDuration();
        core->timeScale = CMTIME_IS_NUMERIC(duration) ? duration.timescale : 1;
        core->duration = CMTIME_IS_NUMERIC(duration) ? std::max<int64_t>(0, duration.value) : 0;
        // Without pictures, steps and points fall on hundredths of a second.
        core->frame = std::max<int64_t>(1, core->timeScale / 100);
    }
    core->out = std::max(core->duration, core->frame);
    core->videoEnded = !core->video;
    core->soundTracks = reader_->findTracksOfType(kXQVKMediaTypeSound);
    if (!core->soundTracks.empty()) {
        core->port = options.audioPort ? options.audioPort : XQVKAudioPort::systemOutput();
        core->queue->async([core] { core->openSound(); });
    }
    core_ = core;
    std::lock_guard lock(core->mutex);
    if (core->video || !core->soundTracks.empty()) core->repositionLocked(0);
    std::thread([core] { core->displayLoop(); }).detach();
}

XQVKMoviePlayer::~XQVKMoviePlayer() {
    // Nothing is signalled from a player being destroyed: its observers may be going too.
    isPlaying_ = false;
    finishPlayer();
}

void XQVKMoviePlayer::finishPlayer() {
    if (!core_ || !core_->owner) return;
    core_->owner = nullptr;
    {
        std::lock_guard lock(core_->mutex);
        core_->finished = true;
        core_->playing = core_->running = false;
        // The sound stops now; the port goes with the last reference to it.
        if (XQVKAudioPort* output = core_->openPort()) output->reset();
        core_->pictures.clear();
        core_->wake.notify_all();
    }
    {
        // The callback goes now: what it holds (a window's engine, a connection) must not outlive the player.
        std::lock_guard lock(core_->callbackMutex);
        core_->callback.reset();
    }
    if (isPlaying_) {
        isPlaying_ = false;
        emit isPlayingChanged(false);
    }
}

void XQVKMoviePlayer::syncFromCore() {
    bool playing, frameChanged;
    Platform::ErrorRef error;
    {
        std::lock_guard lock(core_->mutex);
        core_->notePosted = false;
        playing = core_->playing;
        error = core_->error;
        frameChanged = core_->frameChanged;
        core_->frameChanged = false;
    }
    if (error != error_) {
        error_ = error;
        emit errorChanged();
    }
    // Each emission may end the player (an observer finishes it): nothing more is said then.
    if (!core_->owner) return;
    if (playing != isPlaying_) {
        isPlaying_ = playing;
        emit isPlayingChanged(playing);
    }
    if (!core_->owner) return;
    if (frameChanged) emit frameDisplayed();
}

void XQVKMoviePlayer::play() {
    if (!core_ || !core_->owner || error_) return;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->playing) return;
        const int64_t at = !core_->video ? unitsOf(core_->anchor, core_->timeScale)
                           : core_->showNext || core_->displayedPts == INT64_MIN ? core_->target
                                                                                 : core_->displayedPts;
        const bool moved = at < core_->in || at + core_->frame >= core_->out;
        if (moved) core_->repositionLocked(core_->in);
        core_->playing = true;
        // From a picture on show the clock starts at once; after a move, when the first picture is there.
        if (!moved && !core_->showNext && core_->soundReadyLocked())
            core_->startClockLocked();
        else
            core_->running = false;
        core_->wake.notify_all();
    }
    isPlaying_ = true;
    emit isPlayingChanged(true);
}

void XQVKMoviePlayer::pause() {
    if (!core_ || !core_->owner) return;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->playing) {
            core_->stopClockLocked();
            core_->playing = false;
            core_->wake.notify_all();
        }
    }
    if (isPlaying_) {
        isPlaying_ = false;
        emit isPlayingChanged(false);
    }
}

void XQVKMoviePlayer::seekToTime(const CMTime& time) {
    if (!core_ || !core_->owner || error_) return;
    std::lock_guard lock(core_->mutex);
    int64_t units = 0;
    if (CMTIME_IS_POSITIVE_INFINITY(time)) {
        units = core_->duration;
    } else if (CMTIME_IS_NUMERIC(time)) {
        units = CMTimeConvertScale(time, core_->timeScale).value;
        // A time inside a picture shows that picture: round down, not to the nearest unit.
        if (CMTimeCompare(CMTimeMake(units, core_->timeScale), time) > 0) --units;
    } else if (!CMTIME_IS_NEGATIVE_INFINITY(time)) {
        return;
    }
    core_->repositionLocked(units);
}

void XQVKMoviePlayer::stepByCount(int count) {
    if (!core_ || !core_->owner || error_ || count == 0) return;
    pause();
    std::lock_guard lock(core_->mutex);
    if (count > 0 && !core_->showNext && core_->pictures.size() >= size_t(count)) {
        // The next pictures are decoded already.
        for (int dropped = 1; dropped < count; ++dropped) core_->pictures.pop_front();
        core_->anchor = nanosecondsOf(core_->pictures.front().pts, core_->timeScale);
        core_->showNext = true;
        core_->wake.notify_all();
        return;
    }
    const int64_t from = core_->showNext || core_->displayedPts == INT64_MIN ? core_->target : core_->displayedPts;
    core_->repositionLocked(from + int64_t(count) * core_->frame);
}

void XQVKMoviePlayer::setLoops(bool loops) {
    loops_ = loops;
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    core_->loops = loops;
}

CMTime XQVKMoviePlayer::duration() const { return core_ ? CMTimeMake(core_->duration, core_->timeScale) : kCMTimeZero; }

CMTime XQVKMoviePlayer::frameDuration() const {
    return core_ ? CMTimeMake(core_->frame, core_->timeScale) : kCMTimeZero;
}

CMTime XQVKMoviePlayer::inPointTime() const {
    if (!core_) return kCMTimeZero;
    std::lock_guard lock(core_->mutex);
    return CMTimeMake(core_->in, core_->timeScale);
}

CMTime XQVKMoviePlayer::outPointTime() const {
    if (!core_) return kCMTimeZero;
    std::lock_guard lock(core_->mutex);
    return CMTimeMake(core_->out, core_->timeScale);
}

void XQVKMoviePlayer::setInPointTime(const CMTime& time) {
    if (!core_ || !CMTIME_IS_VALID(time) || CMTIME_IS_INDEFINITE(time)) return;
    {
        std::lock_guard lock(core_->mutex);
        Core& core = *core_;
        int64_t units = CMTIME_IS_POSITIVE_INFINITY(time)   ? core.duration
                        : CMTIME_IS_NEGATIVE_INFINITY(time) ? 0
                                                            : CMTimeConvertScale(time, core.timeScale).value;
        units = std::clamp<int64_t>(core.snapped(std::max<int64_t>(0, units)), 0, core.lastPicture());
        // An in point at or after the out point leaves one picture before it.
        if (units >= core.out) units = std::max<int64_t>(0, core.out - core.frame);
        if (units == core.in) return;
        core.in = units;
    }
    emit playRangeChanged();
}

void XQVKMoviePlayer::setOutPointTime(const CMTime& time) {
    if (!core_ || !CMTIME_IS_VALID(time) || CMTIME_IS_INDEFINITE(time)) return;
    {
        std::lock_guard lock(core_->mutex);
        Core& core = *core_;
        const int64_t end = std::max(core.duration, core.frame);
        int64_t units = CMTIME_IS_POSITIVE_INFINITY(time)   ? end
                        : CMTIME_IS_NEGATIVE_INFINITY(time) ? 0
                                                            : CMTimeConvertScale(time, core.timeScale).value;
        units = std::clamp<int64_t>(core.snapped(std::clamp<int64_t>(units, 0, end)), core.frame, end);
        // An out point at or before the in point leaves one picture after it.
        if (units <= core.in) units = std::min(end, core.in + core.frame);
        if (units == core.out) return;
        core.out = units;
        // Pictures decoded past the new out point are not shown; the sound goes on to it.
        while (!core.pictures.empty() && core.pictures.back().pts >= units) {
            core.pictures.pop_back();
            core.videoEnded = true;
        }
        core.updateSoundTotalLocked();
        core.wake.notify_all();
    }
    emit playRangeChanged();
}

CMTime XQVKMoviePlayer::currentTime() const {
    if (!core_) return kCMTimeZero;
    std::lock_guard lock(core_->mutex);
    return CMTimeMake(unitsOf(core_->positionLocked(), core_->timeScale), core_->timeScale);
}

CMTime XQVKMoviePlayer::displayedTime() const {
    if (!core_) return kCMTimeInvalid;
    std::lock_guard lock(core_->mutex);
    return core_->displayedPts == INT64_MIN ? kCMTimeInvalid : CMTimeMake(core_->displayedPts, core_->timeScale);
}

XQVKMoviePlayer::Frame XQVKMoviePlayer::displayedFrame() const {
    if (!core_) return {};
    std::lock_guard lock(core_->mutex);
    return core_->displayed;
}

void XQVKMoviePlayer::setDisplayCallback(DisplayCallback callback) {
    if (!core_ || !core_->owner) return;
    auto installed = callback ? std::make_shared<const DisplayCallback>(std::move(callback)) : nullptr;
    std::lock_guard lock(core_->callbackMutex);
    core_->callback = std::move(installed);
}
