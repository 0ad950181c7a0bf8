// Two publisher stages the shared models build on: each value paired with the one before it (CombinePrevious),
// and the latest values of several publishers as one list (CombineLatestMany). Threads as in Publisher.h.
#pragma once

#include <QList>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "TLVSharedExtensions/Publisher.h"

namespace TLVSharedExtensions {
namespace Publishers {

// Emits (b, x) for each upstream value x, (a, b) being the pair emitted before, or the initial pair for the first
// value; the initial pair's first value is never emitted. The end passes through unchanged.
template <typename Output, typename Failure = Never>
struct CombinePrevious : Publisher<std::pair<Output, Output>, Failure> {
    CombinePrevious(Publisher<Output, Failure> upstream, std::pair<Output, Output> initialResult)
        : Publisher<std::pair<Output, Output>, Failure>(
              upstream.scan(initialResult,
                            [](const std::pair<Output, Output>& previous, Output value) {
                                return std::pair<Output, Output>(previous.second, std::move(value));
                            })),
          upstream(std::move(upstream)),
          initialResult(std::move(initialResult)) {}

    const Publisher<Output, Failure> upstream;
    const std::pair<Output, Output> initialResult;
};

namespace detail {

// One subscription of CombineLatestMany: the latest value of each source, and how many have yet to give one or
// to end. Sources may deliver on different threads; the lock orders what goes on.
template <typename Output>
class CombineLatestStage {
public:
    CombineLatestStage(SubscriberPtr<QList<Output>, Never> downstream, qsizetype count)
        : downstream_(std::move(downstream)), latest_(std::size_t(count)), silent_(count), running_(count) {}

    void receive(qsizetype index, Output value) {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        auto& slot = latest_[std::size_t(index)];
        if (!slot) --silent_;
        slot = std::move(value);
        if (silent_ > 0) return;
        QList<Output> values;
        values.reserve(qsizetype(latest_.size()));
        for (const auto& latest : latest_) values.append(*latest);
        const auto downstream = downstream_;
        downstream->receive(std::move(values));
    }

    void sourceFinished() {
        std::vector<Subscription> finished;  // released after the lock
        std::lock_guard lock(mutex_);
        if (ended_ || --running_ > 0) return;
        ended_ = true;
        finished.swap(sources_);
        const auto downstream = std::exchange(downstream_, nullptr);
        downstream->receiveCompletion(std::nullopt);
    }

    // The handles of the sources, once all are subscribed (they may have delivered, and ended, meanwhile).
    void keep(std::vector<Subscription> sources) {
        std::lock_guard lock(mutex_);
        if (!ended_) sources_ = std::move(sources);
        // otherwise they are released here, after the lock
    }

    void cancel() {
        std::vector<Subscription> cancelled;
        SubscriberPtr<QList<Output>, Never> released;
        std::lock_guard lock(mutex_);
        ended_ = true;
        cancelled.swap(sources_);
        released = std::move(downstream_);
    }

private:
    std::recursive_mutex mutex_;
    SubscriberPtr<QList<Output>, Never> downstream_;
    std::vector<std::optional<Output>> latest_;
    qsizetype silent_;   // sources that have not given a value yet
    qsizetype running_;  // sources that have not ended yet
    std::vector<Subscription> sources_;
    bool ended_ = false;
};

}  // namespace detail

// The latest values of all publishers, in the order of the list, each time any of them gives one, once every one
// has given at least one; it ends when all have ended. An empty list gives one empty list and ends at once.
template <typename Output>
struct CombineLatestMany : Publisher<QList<Output>, Never> {
    explicit CombineLatestMany(QList<Publisher<Output, Never>> publishers)
        : Publisher<QList<Output>, Never>(subscribeFunction(publishers)), publishers(std::move(publishers)) {}

    const QList<Publisher<Output, Never>> publishers;

private:
    static typename Publisher<QList<Output>, Never>::SubscribeFunction subscribeFunction(
        const QList<Publisher<Output, Never>>& publishers) {
        return [publishers](SubscriberPtr<QList<Output>, Never> downstream) {
            if (publishers.isEmpty()) {
                downstream->receive({});
                downstream->receiveCompletion(std::nullopt);
                return Subscription();
            }
            auto stage = std::make_shared<detail::CombineLatestStage<Output>>(downstream, publishers.size());
            std::vector<Subscription> sources;
            sources.reserve(std::size_t(publishers.size()));
            for (qsizetype index = 0; index < publishers.size(); ++index) {
                sources.push_back(
                    publishers[index].subscribe(TLVSharedExtensions::detail::makeSubscriber<Output, Never>(
                        [stage, index](Output value) { stage->receive(index, std::move(value)); },
                        [stage](Completion<Never>) { stage->sourceFinished(); })));
            }
            stage->keep(std::move(sources));
            return Subscription([stage] { stage->cancel(); });
        };
    }
};

}  // namespace Publishers

// The receiver's values, each paired with the one before it; initialResult stands before the first.
template <typename Output, typename Failure>
Publishers::CombinePrevious<Output, Failure> combinePrevious(const Publisher<Output, Failure>& publisher,
                                                             std::pair<Output, Output> initialResult) {
    return Publishers::CombinePrevious<Output, Failure>(publisher, std::move(initialResult));
}

// The latest values of the publishers as one list (see CombineLatestMany).
template <typename Output>
Publishers::CombineLatestMany<Output> combineLatest(const QList<Publisher<Output, Never>>& publishers) {
    return Publishers::CombineLatestMany<Output>(publishers);
}

}  // namespace TLVSharedExtensions
