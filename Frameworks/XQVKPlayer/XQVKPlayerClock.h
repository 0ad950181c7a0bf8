// The time a player plays by when no sound leads: a steady clock in nanoseconds. Tests and benchmarks give
// a player a clock of their own (one they advance by hand, or one shared with a null audio port).
#pragma once

#include <cstdint>
#include <memory>

class XQVKPlayerClock {
public:
    virtual ~XQVKPlayerClock();
    // Nanoseconds from an arbitrary start; never goes back. Called from any thread.
    virtual int64_t nanoseconds() const = 0;

    // The system's steady clock.
    static std::shared_ptr<XQVKPlayerClock> steadyClock();
};

using XQVKPlayerClockPtr = std::shared_ptr<XQVKPlayerClock>;
