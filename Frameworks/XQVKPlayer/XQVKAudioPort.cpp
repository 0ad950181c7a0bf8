/*
 * Simulates an audio output without sound by turning elapsed clock time into played frames.
 * Nothing runs in the background: calls that need the position first bring it up to date through
 * advanceLocked, under the mutex they share. Written frames are only counted and measured for
 * their peak, not stored.
 */
#include "Frameworks/XQVKPlayer/XQVKAudioPort.h"

#include <algorithm>
#include <cmath>

XQVKAudioPort::~XQVKAudioPort() = default;

XQVKNullAudioPort::XQVKNullAudioPort(XQVKPlayerClockPtr clock, int sampleRate, int64_t capacityFrames)
    : clock_(clock ? std::move(clock) : XQVKPlayerClock::steadyClock()),
      sampleRate_(std::max(1, sampleRate)),
      capacity_(std::max<int64_t>(1, capacityFrames)) {}

bool XQVKNullAudioPort::open(int channels, Platform::ErrorRef*) {
    std::lock_guard lock(mutex_);
    channels_ = std::max(1, channels);
    return true;
}

// The caller must hold mutex_.
void XQVKNullAudioPort::advanceLocked() {
    if (!playing_) return;
    const int64_t now = clock_->nanoseconds();
    // The product is 128-bit because at 48000 Hz 64 bits would overflow after about 53 hours.
    const int64_t asked = playedAtStart_ + int64_t((__int128(now - startClock_) * sampleRate_) / 1'000'000'000);
    if (asked <= written_) {
        played_ = asked;
        starved_ = false;
        return;
    }
    // With 4800 frames written at 48000 Hz, a look 150 ms after start asks for 7200, so played_
    // stops at 4800.
    played_ = written_;
    if (!starved_ && !ended_) ++underruns_;
    starved_ = true;
    // Playing goes on from here once frames come.
    playedAtStart_ = written_;
    startClock_ = now;
}

int64_t XQVKNullAudioPort::framesFree() {
    std::lock_guard lock(mutex_);
    advanceLocked();
    return std::max<int64_t>(0, capacity_ - (written_ - played_));
}

int64_t XQVKNullAudioPort::framesQueued() {
    std::lock_guard lock(mutex_);
    advanceLocked();
    return written_ - played_;
}

void XQVKNullAudioPort::write(const float* interleaved, int64_t frames) {
    if (frames <= 0) return;
    std::lock_guard lock(mutex_);
    // Settles the time already passed first, so that the new frames are not used up by a gap
    // before them.
    advanceLocked();
    for (int64_t index = 0; index < frames * channels_; ++index) peak_ = std::max(peak_, std::fabs(interleaved[index]));
    written_ += frames;
}

void XQVKNullAudioPort::endOfStream() {
    std::lock_guard lock(mutex_);
    ended_ = true;
}

void XQVKNullAudioPort::start() {
    std::lock_guard lock(mutex_);
    if (playing_) return;
    playing_ = true;
    playedAtStart_ = played_;
    startClock_ = clock_->nanoseconds();
}

void XQVKNullAudioPort::pause() {
    std::lock_guard lock(mutex_);
    // Must come before playing_ is cleared, or the time since the last look would be lost.
    advanceLocked();
    playing_ = false;
}

// The underrun count and the peak level carry on across resets.
void XQVKNullAudioPort::reset() {
    std::lock_guard lock(mutex_);
    playing_ = false;
    ended_ = false;
    starved_ = false;
    written_ = played_ = playedAtStart_ = 0;
}

int64_t XQVKNullAudioPort::framesPlayed() {
    std::lock_guard lock(mutex_);
    advanceLocked();
    return played_;
}

int64_t XQVKNullAudioPort::framesWritten() {
    std::lock_guard lock(mutex_);
    return written_;
}

int XQVKNullAudioPort::underruns() {
    std::lock_guard lock(mutex_);
    advanceLocked();
    return underruns_;
}

float XQVKNullAudioPort::peakLevel() {
    std::lock_guard lock(mutex_);
    return peak_;
}
