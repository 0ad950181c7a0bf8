// Where and when the time-based publisher stages run their delayed work: on the main queue after a real delay,
// or on a clock that tests move by hand.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "TLVSharedExtensions/Subscription.h"

namespace TLVSharedExtensions {

class Scheduler {
public:
    using Duration = std::chrono::milliseconds;

    virtual ~Scheduler() = default;

    // Runs the action once, on this scheduler's thread, when the delay has passed (a zero delay: as soon as
    // it can, never inside this call). Callable from any thread. The returned handle drops the action while it
    // waits; once the action has started, cancelling changes nothing.
    virtual Subscription schedule(Duration delay, std::function<void()> action) = 0;

    // The Qt main thread, through the main dispatch queue.
    static std::shared_ptr<Scheduler> mainQueue();
};

// A clock that moves only when told to: advance() runs the actions that come due, each at its own time, on the
// thread that calls it. Scheduling and cancelling work from any thread.
class ManualScheduler final : public Scheduler {
public:
    ManualScheduler();

    Subscription schedule(Duration delay, std::function<void()> action) override;

    // Moves the clock forward by the duration. The actions due by then run one by one in the order of their
    // times (actions of one time in the order they were scheduled), the clock standing at each one's time while
    // it runs; actions they schedule run too when due within the step.
    void advance(Duration by);
    // The time since the scheduler was made.
    Duration now() const;
    // Actions waiting.
    std::size_t pendingCount() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace TLVSharedExtensions
