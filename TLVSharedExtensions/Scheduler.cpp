/*
 * Holds delayed actions until their time comes, on the main dispatch queue or on a clock moved by
 * hand. In both cases the action sits in shared state behind a mutex, and the side that runs it
 * and the handle that cancels it each have to move it out first, so only one of them gets it.
 * Actions run with no lock held, which leaves them free to schedule or cancel more work.
 */
#include "TLVSharedExtensions/Scheduler.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "Platform/Dispatch.h"

namespace TLVSharedExtensions {
namespace {

class MainQueueScheduler final : public Scheduler {
public:
    Subscription schedule(Duration delay, std::function<void()> action) override {
        // The dispatch queue cannot take a block back, so the block looks here first. Whoever takes the action
        // out (the block to run it, the handle to drop it) does so under the lock, so it runs at most once and a
        // dropped action is released at once, not when its time comes.
        struct Slot {
            std::mutex mutex;
            std::function<void()> action;
        };
        auto slot = std::make_shared<Slot>();
        slot->action = std::move(action);
        Platform::DispatchQueue::main()->after(delay, [slot] {
            std::function<void()> taken;
            {
                std::lock_guard lock(slot->mutex);
                taken = std::exchange(slot->action, nullptr);
            }
            // Empty when the handle was cancelled first; the queued block still fires at its time,
            // then does nothing.
            if (taken) taken();
        });
        return Subscription([slot] {
            // Declared before the lock so that it is destroyed after the unlock: whatever the
            // action captured may run code of its own when released.
            std::function<void()> dropped;
            std::lock_guard lock(slot->mutex);
            dropped = std::exchange(slot->action, nullptr);
        });
    }
};

}  // namespace

std::shared_ptr<Scheduler> Scheduler::mainQueue() {
    static const std::shared_ptr<Scheduler> instance = std::make_shared<MainQueueScheduler>();
    return instance;
}

struct ManualScheduler::State {
    // Compares by due time, then by order: (150, 3) comes before (150, 4), and both before (151,
    // 0). The growing order also keeps keys distinct, so emplace never meets an existing one.
    struct Key {
        Duration due;
        std::uint64_t order;
        auto operator<=>(const Key&) const = default;
    };

    std::mutex mutex;
    Duration now{0};
    std::uint64_t nextOrder = 0;
    std::map<Key, std::function<void()>> pending;
};

ManualScheduler::ManualScheduler() : state_(std::make_shared<State>()) {}

Subscription ManualScheduler::schedule(Duration delay, std::function<void()> action) {
    std::lock_guard lock(state_->mutex);
    // A negative delay counts as zero: at 100, a delay of -20 gives a due time of 100, and the
    // action waits for the next advance(), even one of zero.
    const State::Key key{state_->now + std::max(delay, Duration(0)), state_->nextOrder++};
    state_->pending.emplace(key, std::move(action));
    // The weak pointer lets a handle outlive the scheduler; cancelling then finds no state and
    // returns.
    return Subscription([weakState = std::weak_ptr<State>(state_), key] {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state) return;
        std::function<void()> dropped;  // released after the lock
        std::lock_guard lock(state->mutex);
        const auto found = state->pending.find(key);
        if (found == state->pending.end()) return;
        dropped = std::move(found->second);
        state->pending.erase(found);
    });
}

void ManualScheduler::advance(Duration by) {
    Duration target;
    {
        std::lock_guard lock(state_->mutex);
        target = state_->now + by;
    }
    // Looks at the queue afresh each round, since the action just run may have changed it. From
    // 100, advance(100) aims at 200: an action due at 150 runs, one it schedules with a delay of
    // 30 runs at 180, one due at 210 stays, and the clock ends at 200.
    for (;;) {
        std::function<void()> action;
        {
            std::lock_guard lock(state_->mutex);
            auto& pending = state_->pending;
            if (pending.empty() || pending.begin()->first.due > target) {
                state_->now = target;
                return;
            }
            state_->now = std::max(state_->now, pending.begin()->first.due);
            action = std::move(pending.begin()->second);
            pending.erase(pending.begin());
        }
        action();
    }
}

Scheduler::Duration ManualScheduler::now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

std::size_t ManualScheduler::pendingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->pending.size();
}

}  // namespace TLVSharedExtensions
