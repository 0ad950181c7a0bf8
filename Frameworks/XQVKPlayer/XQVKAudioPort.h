// Where a player's sound goes: an output that takes interleaved 32-bit float frames and says how many of them
// it has played, which is the clock the pictures follow. The system's default output (Qt Multimedia's
// QAudioSink), or a null port that plays by a clock of the caller's (tests and benchmarks).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "Frameworks/XQVKPlayer/XQVKPlayerClock.h"
#include "Platform/Error.h"

class XQVKAudioPort {
public:
    virtual ~XQVKAudioPort();

    // Prepares the output for frames of `channels` channels at sampleRate(); false, with the reason, when there
    // is none to play on. Called once, off the main thread, before any other call.
    virtual bool open(int channels, Platform::ErrorRef* error) = 0;
    // Frames per second the output takes.
    virtual int sampleRate() const = 0;

    // Frames that can be written now without going past what the output holds; frames written and not yet
    // played.
    virtual int64_t framesFree() = 0;
    virtual int64_t framesQueued() = 0;
    virtual void write(const float* interleaved, int64_t frames) = 0;
    // No frames come after the ones written (until reset): running out of them then is no underrun.
    virtual void endOfStream() = 0;

    // Playing starts (or goes on) with the frames written; pause keeps them.
    virtual void start() = 0;
    virtual void pause() = 0;
    // Drops the frames not yet played, counts played frames from 0 again and pauses.
    virtual void reset() = 0;
    // Frames played since the last reset.
    virtual int64_t framesPlayed() = 0;

    // The system's default output. Opening it fails when the machine has no audio output device.
    static std::shared_ptr<XQVKAudioPort> systemOutput();
};

using XQVKAudioPortPtr = std::shared_ptr<XQVKAudioPort>;

// A port that plays nothing: it takes frames as fast as the clock it is given runs, and counts what it took,
// its underruns (times it ran out of frames while playing, before the end of the stream) and the loudest
// sample. Safe to use from any thread.
class XQVKNullAudioPort final : public XQVKAudioPort {
public:
    explicit XQVKNullAudioPort(XQVKPlayerClockPtr clock, int sampleRate = 48000, int64_t capacityFrames = 24000);

    bool open(int channels, Platform::ErrorRef* error) override;
    int sampleRate() const override { return sampleRate_; }
    int64_t framesFree() override;
    int64_t framesQueued() override;
    void write(const float* interleaved, int64_t frames) override;
    void endOfStream() override;
    void start() override;
    void pause() override;
    void reset() override;
    int64_t framesPlayed() override;

    // Frames written since the last reset.
    int64_t framesWritten();
    int underruns();
    float peakLevel();

private:
    // Takes the frames the clock has asked for since the last look.
    void advanceLocked();

    XQVKPlayerClockPtr clock_;
    const int sampleRate_;
    const int64_t capacity_;
    std::mutex mutex_;
    int channels_ = 2;
    int64_t written_ = 0;
    int64_t playedAtStart_ = 0;  // frames played when the clock was last looked at from a standstill
    int64_t startClock_ = 0;
    int64_t played_ = 0;
    bool playing_ = false;
    bool ended_ = false;
    bool starved_ = false;
    int underruns_ = 0;
    float peak_ = 0;
};
