// Publishers: streams of values over time that end once, by finishing or by failing. A publisher is a recipe;
// each subscription runs it afresh and lasts until the stream ends or its handle (Subscription) is released.
// Only what the shared models need is here: map, scan, debounce, replacing a failure, a subject that holds a
// current value, and the sink that ends a chain; PublisherOperations.h adds the pairing and combining stages.
//
// Threads:
// - A publisher is an immutable value: copy it and subscribe to it from any thread.
// - The events of one subscription reach its handlers one at a time, never two at once: values in order, then at
//   most one completion, after which nothing more. They arrive on the thread that delivers them: the sending
//   thread for a subject, the scheduler's thread after debounce (Scheduler::mainQueue() is the main thread).
//   Stages that merge several sources or hand events to a scheduler hold a lock of their own while they pass an
//   event on, so their events keep this order; a handler may therefore send into its own chain on its own
//   thread, but must not wait for another thread that sends into the same chain.
// - A subscription may be cancelled from any thread, from inside one of its own handlers too. Once cancel()
//   returns (or the handle is destroyed), no handler of that subscription starts again; a handler running on
//   another thread at that moment is waited for.
// - A source made with the subscribe-function constructor calls its subscriber one event at a time and stops
//   calling it once the returned handle is cancelled (calls that still slip through are dropped by the sink).
#pragma once

#include <QList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "TLVSharedExtensions/Scheduler.h"
#include "TLVSharedExtensions/Subscription.h"

namespace TLVSharedExtensions {

// The failure type of a publisher that cannot fail: there is no value of it.
struct Never {
    Never() = delete;
};

// How a stream ended: absent for a normal finish, else the failure.
template <typename Failure>
using Completion = std::optional<Failure>;

template <typename Output, typename Failure>
class Subscriber {
public:
    virtual ~Subscriber() = default;
    virtual void receive(Output value) = 0;
    virtual void receiveCompletion(Completion<Failure> completion) = 0;
};

template <typename Output, typename Failure>
using SubscriberPtr = std::shared_ptr<Subscriber<Output, Failure>>;

namespace detail {

// A subscriber made of two closures, for the stages below.
template <typename Output, typename Failure>
class ClosureSubscriber final : public Subscriber<Output, Failure> {
public:
    ClosureSubscriber(std::function<void(Output)> value, std::function<void(Completion<Failure>)> completion)
        : value_(std::move(value)), completion_(std::move(completion)) {}
    void receive(Output value) override { value_(std::move(value)); }
    void receiveCompletion(Completion<Failure> completion) override { completion_(std::move(completion)); }

private:
    std::function<void(Output)> value_;
    std::function<void(Completion<Failure>)> completion_;
};

template <typename Output, typename Failure>
SubscriberPtr<Output, Failure> makeSubscriber(std::function<void(Output)> value,
                                              std::function<void(Completion<Failure>)> completion) {
    return std::make_shared<ClosureSubscriber<Output, Failure>>(std::move(value), std::move(completion));
}

// The end of a chain. The lock is held while a handler runs: cancel() on another thread waits for it, and a
// handler may cancel (the lock is recursive). The closures live as long as the sink, as one of them may be
// running when the stream ends.
template <typename Output, typename Failure>
class Sink final : public Subscriber<Output, Failure> {
public:
    Sink(std::function<void(Output)> value, std::function<void(Completion<Failure>)> completion)
        : value_(std::move(value)), completion_(std::move(completion)) {}

    void receive(Output value) override {
        std::lock_guard lock(mutex_);
        if (!ended_ && value_) value_(std::move(value));
    }
    void receiveCompletion(Completion<Failure> completion) override {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
        if (completion_) completion_(std::move(completion));
    }
    void cancel() {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }

private:
    std::recursive_mutex mutex_;
    bool ended_ = false;
    std::function<void(Output)> value_;
    std::function<void(Completion<Failure>)> completion_;
};

// Keeps a move-only handle inside a copyable closure.
inline std::shared_ptr<Subscription> shared(Subscription subscription) {
    return std::make_shared<Subscription>(std::move(subscription));
}

}  // namespace detail

template <typename OutputType, typename FailureType = Never>
class Publisher {
public:
    using Output = OutputType;
    using Failure = FailureType;
    using SubscribeFunction = std::function<Subscription(SubscriberPtr<Output, Failure>)>;

    // A source: the function is called once per subscription with its subscriber and returns the handle that
    // stops it. It may deliver events before it returns.
    explicit Publisher(SubscribeFunction subscribe)
        : subscribe_(std::make_shared<const SubscribeFunction>(std::move(subscribe))) {}

    Subscription subscribe(SubscriberPtr<Output, Failure> subscriber) const { return (*subscribe_)(subscriber); }

    // Ends the chain: the handlers receive the events (see Threads above); the handle keeps the subscription.
    Subscription sink(std::function<void(Output)> receiveValue,
                      std::function<void(Completion<Failure>)> receiveCompletion = nullptr) const {
        auto sink =
            std::make_shared<detail::Sink<Output, Failure>>(std::move(receiveValue), std::move(receiveCompletion));
        auto upstream = detail::shared(subscribe(sink));
        return Subscription([sink, upstream] {
            sink->cancel();
            upstream->cancel();
        });
    }

    // Each value passed through the transform.
    template <typename Transform>
    auto map(Transform transform) const {
        using Mapped = std::decay_t<std::invoke_result_t<Transform&, Output>>;
        return Publisher<Mapped, Failure>([upstream = *this, transform](SubscriberPtr<Mapped, Failure> downstream) {
            return upstream.subscribe(detail::makeSubscriber<Output, Failure>(
                [downstream, transform](Output value) mutable { downstream->receive(transform(std::move(value))); },
                [downstream](Completion<Failure> completion) {
                    downstream->receiveCompletion(std::move(completion));
                }));
        });
    }

    // An accumulation: starting from the initial result, each value turns the result so far into the next one,
    // which is emitted. Each subscription starts again from the initial result.
    template <typename Result>
    Publisher<Result, Failure> scan(Result initialResult,
                                    std::type_identity_t<std::function<Result(const Result&, Output)>> next) const {
        return Publisher<Result, Failure>(
            [upstream = *this, initialResult, next](SubscriberPtr<Result, Failure> downstream) {
                auto result = std::make_shared<Result>(initialResult);  // events come one at a time
                return upstream.subscribe(detail::makeSubscriber<Output, Failure>(
                    [downstream, next, result](Output value) {
                        *result = next(*result, std::move(value));
                        downstream->receive(*result);
                    },
                    [downstream](Completion<Failure> completion) {
                        downstream->receiveCompletion(std::move(completion));
                    }));
            });
    }

    // A failure becomes the one value the closure gives for it, after which the stream finishes: the result
    // cannot fail.
    Publisher<Output, Never> replaceFailure(std::function<Output(const Failure&)> replacement) const {
        return Publisher<Output, Never>([upstream = *this, replacement](SubscriberPtr<Output, Never> downstream) {
            return upstream.subscribe(detail::makeSubscriber<Output, Failure>(
                [downstream](Output value) { downstream->receive(std::move(value)); },
                [downstream, replacement](Completion<Failure> completion) {
                    if (completion) downstream->receive(replacement(*completion));
                    downstream->receiveCompletion(std::nullopt);
                }));
        });
    }

    // Passes a value on only when no newer one has come for the given time; each newer value starts the wait
    // again. Values go on from the scheduler. When the source finishes, a value still waiting goes on at its
    // time and the finish after it; a failure goes on at once (through the scheduler) and drops it.
    Publisher debounce(Scheduler::Duration dueTime, std::shared_ptr<Scheduler> scheduler) const;

private:
    std::shared_ptr<const SubscribeFunction> subscribe_;
};

namespace detail {

template <typename Output, typename Failure>
class DebounceStage : public std::enable_shared_from_this<DebounceStage<Output, Failure>> {
public:
    DebounceStage(SubscriberPtr<Output, Failure> downstream, Scheduler::Duration dueTime,
                  std::shared_ptr<Scheduler> scheduler)
        : downstream_(std::move(downstream)), dueTime_(dueTime), scheduler_(std::move(scheduler)) {}

    void receive(Output value) {
        Subscription replaced;  // the timer it replaces, dropped after the lock
        std::lock_guard lock(mutex_);
        if (ended_ || finishing_) return;
        waiting_ = std::move(value);
        const std::uint64_t generation = ++generation_;
        replaced = std::exchange(timer_, scheduler_->schedule(dueTime_, [self = this->shared_from_this(), generation] {
            self->timerFired(generation);
        }));
    }

    void receiveCompletion(Completion<Failure> completion) {
        Subscription replaced;
        std::lock_guard lock(mutex_);
        if (ended_ || finishing_) return;
        if (!completion && waiting_) {
            finishing_ = true;  // the value waiting goes on first
            return;
        }
        waiting_.reset();
        finishing_ = true;
        ++generation_;
        replaced = std::exchange(timer_, scheduler_->schedule(Scheduler::Duration(0),
                                                              [self = this->shared_from_this(), completion]() mutable {
                                                                  self->end(std::move(completion));
                                                              }));
    }

    void cancel() {
        Subscription dropped;
        SubscriberPtr<Output, Failure> released;
        std::lock_guard lock(mutex_);
        ended_ = true;
        waiting_.reset();
        dropped = std::move(timer_);
        released = std::move(downstream_);
    }

private:
    void timerFired(std::uint64_t generation) {
        std::lock_guard lock(mutex_);
        if (ended_ || generation != generation_ || !waiting_) return;
        const SubscriberPtr<Output, Failure> downstream = downstream_;
        Output value = std::move(*waiting_);
        waiting_.reset();
        downstream->receive(std::move(value));
        if (finishing_ && !ended_) end(std::nullopt);
    }

    void end(Completion<Failure> completion) {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
        const SubscriberPtr<Output, Failure> downstream = std::exchange(downstream_, nullptr);
        downstream->receiveCompletion(std::move(completion));
    }

    std::recursive_mutex mutex_;
    SubscriberPtr<Output, Failure> downstream_;
    const Scheduler::Duration dueTime_;
    const std::shared_ptr<Scheduler> scheduler_;
    std::optional<Output> waiting_;
    std::uint64_t generation_ = 0;
    Subscription timer_;
    bool finishing_ = false;  // the source has ended; only the end is still to go on
    bool ended_ = false;      // cancelled or ended downstream
};

}  // namespace detail

template <typename OutputType, typename FailureType>
Publisher<OutputType, FailureType> Publisher<OutputType, FailureType>::debounce(
    Scheduler::Duration dueTime, std::shared_ptr<Scheduler> scheduler) const {
    return Publisher([upstream = *this, dueTime, scheduler](SubscriberPtr<Output, Failure> downstream) {
        auto stage = std::make_shared<detail::DebounceStage<Output, Failure>>(downstream, dueTime, scheduler);
        auto source = detail::shared(upstream.subscribe(detail::makeSubscriber<Output, Failure>(
            [stage](Output value) { stage->receive(std::move(value)); },
            [stage](Completion<Failure> completion) { stage->receiveCompletion(std::move(completion)); })));
        return Subscription([stage, source] {
            stage->cancel();
            source->cancel();
        });
    });
}

// A value that changes over time: each subscriber gets the current value at once, then every value sent, until
// the subject ends (sendCompletion). Copies share the one subject. Both sends may be called from any thread; they
// are delivered one at a time, in the order they take the subject's lock.
template <typename Output, typename Failure = Never>
class CurrentValueSubject {
public:
    explicit CurrentValueSubject(Output initial) : state_(std::make_shared<State>(std::move(initial))) {}

    Output value() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    void send(Output value) {
        std::lock_guard lock(state_->mutex);
        if (state_->completion) return;
        state_->value = value;
        const auto subscribers = state_->subscribers;  // a handler may cancel while the subject delivers
        for (const auto& [id, subscriber] : subscribers) subscriber->receive(value);
    }

    void sendCompletion(Completion<Failure> completion) {
        std::lock_guard lock(state_->mutex);
        if (state_->completion) return;
        state_->completion = completion;
        const auto subscribers = std::exchange(state_->subscribers, {});
        for (const auto& [id, subscriber] : subscribers) subscriber->receiveCompletion(completion);
    }

    Publisher<Output, Failure> publisher() const {
        return Publisher<Output, Failure>([state = state_](SubscriberPtr<Output, Failure> subscriber) {
            std::lock_guard lock(state->mutex);
            if (state->completion) {
                subscriber->receiveCompletion(*state->completion);
                return Subscription();
            }
            const std::uint64_t id = state->nextId++;
            state->subscribers.emplace(id, subscriber);
            subscriber->receive(state->value);
            return Subscription([weakState = std::weak_ptr<State>(state), id] {
                const auto alive = weakState.lock();
                if (!alive) return;
                SubscriberPtr<Output, Failure> released;  // released after the lock
                std::lock_guard lock(alive->mutex);
                const auto found = alive->subscribers.find(id);
                if (found == alive->subscribers.end()) return;
                released = std::move(found->second);
                alive->subscribers.erase(found);
            });
        });
    }

private:
    struct State {
        explicit State(Output initial) : value(std::move(initial)) {}
        std::recursive_mutex mutex;
        Output value;
        std::optional<Completion<Failure>> completion;
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, SubscriberPtr<Output, Failure>> subscribers;
    };
    std::shared_ptr<State> state_;
};

}  // namespace TLVSharedExtensions
