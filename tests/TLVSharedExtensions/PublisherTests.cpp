/*
 * Tests publishers, their operators and their subscriptions, first on one thread and then across
 * several. In the single-threaded tests a HandSource or a subject pushes values into a chain, and
 * the sink at its far end writes values and completions as lines into Events, whose order is then
 * compared. A ManualScheduler supplies the time there, so delays are exact and nothing sleeps. The
 * thread tests use real threads and count rule violations inside the handler, checking the counts
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "TLVSharedExtensions/Publisher.h"
#include "TLVSharedExtensions/PublisherOperations.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestSupport.h"

using namespace TLVSharedExtensions;
using namespace std::chrono_literals;

namespace {

// A source sent into by hand. It keeps its latest subscriber and forgets it when cancelled.
template <typename T, typename F = Never>
class HandSource {
public:
    // The closure captures the shared state and not this, so a publisher and its subscriptions
    // keep working after the HandSource object is gone.
    Publisher<T, F> publisher() const {
        return Publisher<T, F>([state = state_](SubscriberPtr<T, F> subscriber) {
            {
                std::lock_guard lock(state->mutex);
                state->subscriber = subscriber;
                ++state->subscriptions;
            }
            // Cancelling empties the single slot whichever subscription filled it, so keep an
            // older handle alive while a newer one on the same source is still in use.
            return Subscription([state] {
                std::lock_guard lock(state->mutex);
                state->subscriber.reset();
                ++state->cancellations;
            });
        });
    }
    // current() copies the pointer under the lock and releases the lock before receive() runs. A
    // handler may therefore cancel from inside the call, which locks the same non-recursive mutex,
    // and the copy keeps the subscriber alive until the call returns. With no subscriber the value
    // is dropped.
    void send(T value) const {
        if (const auto subscriber = current()) subscriber->receive(std::move(value));
    }
    // An empty completion is a normal finish; one that holds a value is a failure. The slot is not
    // emptied here, so a test can send after the end to see that the chain ignores it.
    void end(Completion<F> completion = std::nullopt) const {
        if (const auto subscriber = current()) subscriber->receiveCompletion(std::move(completion));
    }
    int subscriptions() const {
        return locked([](const State& s) { return s.subscriptions; });
    }
    int cancellations() const {
        return locked([](const State& s) { return s.cancellations; });
    }

private:
    // Shared by the source, its publishers and the cancel closures of its subscriptions. The mutex
    // guards the other three fields.
    struct State {
        std::mutex mutex;
        SubscriberPtr<T, F> subscriber;
        int subscriptions = 0;
        int cancellations = 0;
    };
    SubscriberPtr<T, F> current() const {
        std::lock_guard lock(state_->mutex);
        return state_->subscriber;
    }
    // The plain auto return type makes a copy, so no reference into the state escapes the lock.
    template <typename Read>
    auto locked(Read read) const {
        std::lock_guard lock(state_->mutex);
        return read(*state_);
    }
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// What a subscription delivered, as lines; safe to fill from any thread.
class Events {
public:
    // The returned handler holds a bare this, so the Events object must be declared before the
    // subscription that uses it and outlive it. T cannot be deduced from a function or lambda
    // passed for a std::function, so callers name it.
    template <typename T>
    std::function<void(T)> values(std::function<QString(const T&)> text) {
        return [this, text](T value) { add(text(value)); };
    }
    template <typename F>
    std::function<void(Completion<F>)> completion() {
        return [this](Completion<F> completion) {
            // The other branch dereferences the failure and converts it to QString; if constexpr
            // keeps it from being compiled for Never.
            if constexpr (std::is_same_v<F, Never>) {
                add("finished");
            } else {
                add(completion ? "failed " + QString(*completion) : QString("finished"));
            }
        };
    }
    void add(const QString& line) {
        std::lock_guard lock(mutex_);
        lines_ << line;
    }
    // Empties the list as it returns it, so each check sees only the lines added since the last
    // take().
    QStringList take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    QStringList lines_;
};

QString number(const int& value) { return QString::number(value); }
QString pair(const std::pair<int, int>& value) { return QString("(%1, %2)").arg(value.first).arg(value.second); }
QString list(const QList<QString>& values) { return values.join(','); }

}  // namespace

TEST(Publishers, CombinePreviousPairsEachValueWithTheOneBefore) {
    HandSource<int, QString> source;
    // Only the second half of the initial pair reaches the output. With {0, 0} a first value of 1
    // gives (0, 1); with {5, 6} further down, 7 gives (6, 7) and the 5 is not delivered.
    const auto combined = combinePrevious(source.publisher(), {0, 0});
    EXPECT_EQ(combined.initialResult, std::make_pair(0, 0));
    Events events;
    auto subscription = combined.sink(events.values<std::pair<int, int>>(pair), events.completion<QString>());
    source.send(1);
    source.send(2);
    source.send(3);
    source.end(QString("broken"));
    EXPECT_EQ(events.take(), (QStringList{"(0, 1)", "(1, 2)", "(2, 3)", "failed broken"}));

    // Each subscription starts again from the initial pair; a normal end passes through as well.
    auto again = combinePrevious(source.publisher(), {5, 6})
                     .sink(events.values<std::pair<int, int>>(pair), events.completion<QString>());
    source.send(7);
    source.end();
    EXPECT_EQ(events.take(), (QStringList{"(6, 7)", "finished"}));
}

TEST(Publishers, CombineLatestManyWaitsForEveryPublisherThenFollowsEach) {
    Events events;
    {
        // With no publishers there is nothing to wait for, so both lines are already there when
        // sink() returns.
        auto none = combineLatest(QList<Publisher<QString>>{})
                        .sink(events.values<QList<QString>>(list), events.completion<Never>());
        EXPECT_EQ(events.take(), (QStringList{"", "finished"})) << "one empty list, then the end";
    }

    HandSource<QString> a, b, c;
    const auto combined = combineLatest(QList<Publisher<QString>>{a.publisher(), b.publisher(), c.publisher()});
    EXPECT_EQ(combined.publishers.size(), 3);
    auto subscription = combined.sink(events.values<QList<QString>>(list), events.completion<Never>());
    // Nothing goes out until all three have a value. a2 replaces a1 while b is silent, so b1
    // releases the single list a2,b1,c1; from then on each new value gives one list.
    a.send("a1");
    c.send("c1");
    a.send("a2");
    EXPECT_TRUE(events.take().isEmpty()) << "the second has given nothing yet";
    b.send("b1");
    a.send("a3");
    c.send("c2");
    EXPECT_EQ(events.take(), (QStringList{"a2,b1,c1", "a3,b1,c1", "a3,b1,c2"}));
    a.end();
    b.end();
    c.send("c3");
    EXPECT_EQ(events.take(), (QStringList{"a3,b1,c3"})) << "the latest values of ended sources still count";
    c.end();
    EXPECT_EQ(events.take(), (QStringList{"finished"}));

    // A source that ends without a value: nothing is ever combined, and the end comes when all have ended.
    HandSource<QString> d, e;
    auto silent = combineLatest(QList<Publisher<QString>>{d.publisher(), e.publisher()})
                      .sink(events.values<QList<QString>>(list), events.completion<Never>());
    // With d ended and empty, no full list is possible any more, yet the finish must still wait
    // for e.
    d.end();
    e.send("e1");
    e.end();
    EXPECT_EQ(events.take(), (QStringList{"finished"}));
}

// A debounced value goes on once the source has been quiet for the due time, on the scheduler.
TEST(Publishers, DebounceWaitsForAQuietSpellOnTheScheduler) {
    auto scheduler = std::make_shared<ManualScheduler>();
    HandSource<int, QString> source;
    Events events;
    // Reads the clock when the handler runs, so each line records the time of delivery and not of
    // sending.
    const auto stamped = [&](const int& value) { return QString("%1 at %2").arg(value).arg(scheduler->now().count()); };
    auto subscription =
        source.publisher().debounce(1000ms, scheduler).sink(events.values<int>(stamped), events.completion<QString>());
    // 1 is sent at 0 and 2 at 500, which moves the due time from 1000 to 1500. After 999 ms more
    // the clock stands at 1499 and nothing may have arrived; the last millisecond releases 2, and
    // 1 is lost.
    source.send(1);
    scheduler->advance(500ms);
    source.send(2);  // starts the wait again
    scheduler->advance(999ms);
    EXPECT_TRUE(events.take().isEmpty());
    scheduler->advance(1ms);
    EXPECT_EQ(events.take(), (QStringList{"2 at 1500"}));

    // The source finishes while a value waits: the value goes on at its time, then the finish.
    source.send(3);
    source.end();
    EXPECT_TRUE(events.take().isEmpty());
    scheduler->advance(1000ms);
    EXPECT_EQ(events.take(), (QStringList{"3 at 2500", "finished"}));

    // A failure goes on at once and drops the waiting value.
    HandSource<int, QString> failing;
    auto second =
        failing.publisher().debounce(1000ms, scheduler).sink(events.values<int>(stamped), events.completion<QString>());
    failing.send(4);
    failing.end(QString("lost"));
    // The clock does not move here, so the failure has to arrive without any of the 1000 ms wait.
    scheduler->advance(0ms);
    EXPECT_EQ(events.take(), (QStringList{"failed lost"}));
    // Goes well past the moment when 4 would have been due, to show that it was dropped and not
    // just late.
    scheduler->advance(2000ms);
    EXPECT_TRUE(events.take().isEmpty());
    EXPECT_EQ(scheduler->pendingCount(), 0u);
}

TEST(Publishers, AFailureCanBeReplacedByOneLastValue) {
    HandSource<int, QString> source;
    Events events;
    auto subscription = source.publisher()
                            .replaceFailure([](const QString& failure) { return int(failure.size()); })
                            .map([](int value) { return value * 10; })
                            .sink(events.values<int>(number), events.completion<Never>());
    source.send(1);
    // The failure text has four characters, so the replacement value is 4, which still passes
    // through map and comes out as 40. The chain then finishes normally, and the 2 sent afterwards
    // must not appear.
    source.end(QString("four"));
    source.send(2);
    EXPECT_EQ(events.take(), (QStringList{"10", "40", "finished"}));
}

// Cancelling: from inside a handler, by releasing the handle early, and for a source that never gives anything.
TEST(Publishers, ASubscriptionCancelledDeliversNothingMore) {
    Events events;
    {
        CurrentValueSubject<int> subject(0);
        // The handler cancels through this variable, so it has to exist before sink() is called.
        // The subject's current value 0 arrives ahead of send(1), but only the value 2 cancels,
        // and by then the handle has been assigned.
        Subscription subscription;
        subscription = subject.publisher().sink([&](int value) {
            events.add(number(value));
            // This cancel must return although the handler that called it is still running;
            // waiting for that handler would never end.
            if (value == 2) subscription.cancel();
        });
        subject.send(1);
        subject.send(2);
        subject.send(3);
        EXPECT_EQ(events.take(), (QStringList{"0", "1", "2"}));
    }
    {
        auto scheduler = std::make_shared<ManualScheduler>();
        HandSource<int> source;
        auto subscription = source.publisher().debounce(1000ms, scheduler).sink(events.values<int>(number));
        source.send(1);
        EXPECT_EQ(scheduler->pendingCount(), 1u);
        subscription = Subscription();  // released while the value waits
        EXPECT_EQ(scheduler->pendingCount(), 0u) << "the waiting value is dropped with its timer";
        EXPECT_EQ(source.cancellations(), 1);
        source.send(2);
        scheduler->advance(5000ms);
        EXPECT_TRUE(events.take().isEmpty());
    }
    {
        HandSource<int> never;
        auto subscription = combineLatest(QList<Publisher<int>>{never.publisher(), never.publisher()})
                                .sink(events.values<QList<int>>([](const QList<int>&) { return QString("list"); }));
        // Both entries come from one source, so its counters add up the two subscriptions and,
        // below, the two cancellations.
        EXPECT_EQ(never.subscriptions(), 2);
        subscription.cancel();
        EXPECT_EQ(never.cancellations(), 2);
        EXPECT_TRUE(events.take().isEmpty());
    }
}

// Four threads send into one combination at once: the handler never runs twice at a time, every list it gets
// is at least as new as the one before, and the last holds every source's last value.
TEST(PublisherThreads, CombineLatestOrdersWhatFourThreadsSend) {
    constexpr int kSources = 4;
    constexpr int kValues = 500;
    // This constructor builds each source separately, giving each its own state. Filling the
    // vector with copies of one source would make them all share a single slot.
    std::vector<HandSource<int>> sources(kSources);
    QList<Publisher<int>> publishers;
    for (const auto& source : sources) publishers << source.publisher();

    // Only this counter is atomic. The plain variables below are written by whichever thread runs
    // the handler, which relies on the combination running it one call at a time; fetch_add
    // returns something other than 0 if two calls overlap.
    std::atomic<int> inside{0};
    int overlaps = 0, backwards = 0, received = 0;
    // Starts below the smallest value sent, 0, so the first list cannot count as a step backwards.
    QList<int> last(kSources, -1);
    auto subscription = combineLatest(publishers).sink([&](const QList<int>& values) {
        if (inside.fetch_add(1) != 0) ++overlaps;
        for (int index = 0; index < kSources; ++index) {
            if (values[index] < last[index]) ++backwards;
        }
        last = values;
        ++received;
        inside.fetch_sub(1);
    });
    std::vector<std::thread> senders;
    for (int index = 0; index < kSources; ++index) {
        senders.emplace_back([&, index] {
            // Each thread feeds only its own source with rising values, so a smaller number at the
            // same index means lists were delivered out of order.
            for (int value = 0; value < kValues; ++value) sources[std::size_t(index)].send(value);
        });
    }
    // All sends must be over before the plain counters are read on this thread.
    for (auto& sender : senders) sender.join();
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(last, QList<int>(kSources, kValues - 1));
    // How many lists arrive depends on how the threads interleave, so there is no exact number to
    // expect.
    EXPECT_GT(received, 0);
}

// Values sent from a worker are debounced on the main queue: the handler runs on the main thread, once the
// worker has been quiet.
TEST(PublisherThreads, DebounceOnTheMainQueueHandsWorkerValuesToTheMainThread) {
    HandSource<int> source;
    std::atomic<int> lastDelivered{-1};
    std::atomic<int> offMain{0};
    std::atomic<int> deliveries{0};
    auto subscription = source.publisher().debounce(50ms, Scheduler::mainQueue()).sink([&](int value) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offMain;
        lastDelivered = value;
        ++deliveries;
    });
    std::thread worker([&] {
        for (int value = 0; value < 100; ++value) source.send(value);
    });
    // join() blocks the main thread without running its event loop; the delivery comes while
    // processEventsUntil runs it.
    worker.join();
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return lastDelivered == 99; }));
    EXPECT_EQ(offMain, 0);
    EXPECT_LE(deliveries, 2) << "a burst goes on as one value (two if the main thread got in between)";
}

// A cancel on one thread while another delivers: once cancel() returns, the handler does not start again.
TEST(PublisherThreads, CancelWaitsForARunningHandlerAndStopsTheNext) {
    CurrentValueSubject<int> subject(0);
    std::atomic<bool> cancelled{false};
    std::atomic<int> afterCancel{0};
    std::atomic<int> delivered{0};
    Subscription subscription = subject.publisher().map([](int value) { return value + 1; }).sink([&](int) {
        if (cancelled) ++afterCancel;
        ++delivered;
        // Keeps the handler busy for much of the time, so that cancel() is likely to meet a
        // running call.
        std::this_thread::sleep_for(50us);
    });
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        for (int value = 0; !stop; ++value) subject.send(value);
    });
    while (delivered < 20) std::this_thread::yield();
    subscription.cancel();
    // Set only after cancel() has returned, so a handler call that sees it set has started too
    // late.
    cancelled = true;
    // The sender keeps sending during this pause, giving a late handler call time to show itself.
    std::this_thread::sleep_for(5ms);
    stop = true;
    sender.join();
    EXPECT_EQ(afterCancel, 0);
}
