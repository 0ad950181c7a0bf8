// Runs a piece of work again and again, with a pause between the end of one run and the start of the next,
// until the object is released: a poll, a status refresh, a periodic clean-up. Times are counted on the clock
// that keeps running while the machine sleeps.
#pragma once

#include <QFuture>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "Platform/Dispatch.h"

namespace TLVSharedModels {

class RepeatingTask {
public:
    // Asynchronous work: the repetition waits for its future before it pauses. It cannot fail; a failure that
    // reaches the repetition anyway is logged and the repetition goes on.
    using Work = std::function<QFuture<void>()>;
    // Kept for the callers' sake: the repetition runs on a thread of its own whatever the priority.
    using Priority = Platform::QualityOfService;

    // Times in nanoseconds. Without `after` the first run starts at once. An interval of 0 starts each run as
    // soon as the one before has ended.
    RepeatingTask(std::optional<std::uint64_t> after, std::uint64_t interval, Priority priority, Work work);
    RepeatingTask(std::optional<std::chrono::nanoseconds> after, std::chrono::nanoseconds interval, Priority priority,
                  Work work);

    // Stops the repetition without waiting for it, so it may be released from within the work itself and on
    // any thread: a pause ends at once, a run in progress finishes (it can ask isCancelled()), and no further
    // run starts.
    ~RepeatingTask();

    RepeatingTask(const RepeatingTask&) = delete;
    RepeatingTask& operator=(const RepeatingTask&) = delete;

    // Called by the work: true once the repeating task running it was released. False outside a run.
    static bool isCancelled();

private:
    std::jthread task_;
};

// Counts of time units as nanoseconds. A count whose nanoseconds do not fit in 64 bits is a programming error
// and stops the program (hours: 5,124,095 fit, 5,124,096 do not).
struct UInt64 {
    static std::uint64_t hours(std::uint64_t count);
    static std::uint64_t minutes(std::uint64_t count);
    static std::uint64_t seconds(std::uint64_t count);
    static std::uint64_t milliseconds(std::uint64_t count);
    static std::uint64_t microseconds(std::uint64_t count);
};

}  // namespace TLVSharedModels
