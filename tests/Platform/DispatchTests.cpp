/*
 * Exercises the dispatch layer: serial, concurrent and main queues, groups, semaphores, timers,
 * run-once flags and the shared worker pool. Most tests send blocks that record what happened in
 * atomics or in data touched from one queue, then wait on a group, a semaphore or an empty sync
 * before reading it. Waits carry time limits where a fault would otherwise hang the run. Blocks
 * for the main queue need the main thread's event loop, so tests that use it process events
 * instead of blocking.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Dispatch.h"
#include "Platform/ThreadBudget.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

using namespace Platform;
using namespace std::chrono_literals;

namespace {

// Runs the call on a thread of its own while the main thread keeps its event loop going, so that a call that
// never returns fails the test instead of hanging it. The outcome is "returned" or the text of what it threw;
// nothing when it did not come back in time.
std::optional<std::string> outcomeOf(std::function<void()> call, int timeoutMs = 10000) {
    // Kept on the heap and owned by both sides, because the calling thread may outlast this
    // function.
    struct Shared {
        std::mutex mutex;
        std::atomic<bool> done{false};
        std::string outcome;
    };
    auto shared = std::make_shared<Shared>();
    std::thread caller([shared, call = std::move(call)] {
        std::string outcome = "returned";
        // An exception that left a thread's function would end the process, so it is turned into
        // text here.
        try {
            call();
        } catch (const std::exception& e) {
            outcome = e.what();
        }
        // The outcome is stored before the flag is set, so whoever sees done also finds the
        // finished text.
        std::lock_guard lock(shared->mutex);
        shared->outcome = outcome;
        shared->done = true;
    });
    // Processing events is more than patience: a call that syncs to the main queue can finish only
    // while this loop runs.
    if (!TestSupport::processEventsUntil([&] { return shared->done.load(); }, timeoutMs)) {
        caller.detach();  // it may never return; the shared state outlives it
        // An empty optional equals no text, so a comparison with an expected outcome fails on a
        // time-out.
        return std::nullopt;
    }
    caller.join();
    std::lock_guard lock(shared->mutex);
    return shared->outcome;
}

}  // namespace

// Sixteen producers send 500 blocks each, 8000 in all, to one serial queue. Order is promised per
// producer; how the producers interleave is left open.
TEST(DispatchQueue, SerialQueueKeepsOrderAndExclusionUnderLoad) {
    auto queue = DispatchQueue::serial("test.serial");
    constexpr int kThreads = 16, kBlocks = 500;
    std::vector<std::pair<int, int>> seen;  // touched only from the queue
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i) {
                queue->async([&, t, i] {
                    // fetch_add returns the count before the addition, so anything but 0 means
                    // another block was still inside.
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    seen.emplace_back(t, i);
                    inside.fetch_sub(1);
                });
            }
        });
    }
    for (auto& producer : producers) producer.join();
    // The joins make sure that every block has been sent. An empty sync then queues behind them
    // and returns once they have run, after which this thread may read the vector.
    queue->sync([] {});

    EXPECT_FALSE(overlapped);
    ASSERT_EQ(seen.size(), size_t(kThreads * kBlocks));
    // Starting at -1 makes 0 the expected first block of each producer.
    std::vector<int> last(kThreads, -1);
    for (auto [t, i] : seen) {
        EXPECT_EQ(i, last[t] + 1) << "blocks of one producer ran out of order";
        last[t] = i;
    }
}

TEST(DispatchQueue, SyncWaitsAndRunsInlineWhenAlreadyOnTheQueue) {
    auto queue = DispatchQueue::serial("test.sync");
    int value = 0;
    queue->sync([&] {
        EXPECT_TRUE(queue->isCurrent());
        EXPECT_EQ(DispatchQueue::current(), queue.get());
        queue->sync([&] { value = 1; });  // would deadlock if it queued behind itself
        // The sum shows that the inner block ran in place: 1 is stored and then raised to 2. Run
        // later, it would have overwritten the result with 1.
        value += 1;
    });
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(DispatchQueue, ConcurrentQueueRunsBlocksAtTheSameTime) {
    auto queue = DispatchQueue::concurrent("test.concurrent");
    // Both start at 0, so neither block can pass before the other has signalled.
    DispatchSemaphore first(0), second(0);
    DispatchGroup group;
    std::atomic<bool> bothMet{true};
    // Each block waits for the other: only true concurrency lets both finish.
    group.async(queue, [&] {
        first.signal();
        // On a queue that ran one block at a time the first would give up here after 5 s, which
        // makes the test fail instead of hang.
        if (!second.wait(5s)) bothMet = false;
    });
    group.async(queue, [&] {
        second.signal();
        if (!first.wait(5s)) bothMet = false;
    });
    EXPECT_TRUE(group.wait(10s));
    EXPECT_TRUE(bothMet);
}

// A queue of width three runs three of its blocks side by side and never a fourth, runs every one of them, and
// leaves the shared pool free for other queues' blocks meanwhile: a block of another queue runs while the wide
// queue's backlog waits.
TEST(DispatchQueue, AQueueOfAWidthRunsThatManyAtOnceInOrderAndLeavesThePoolFree) {
    auto queue = DispatchQueue::concurrent("test.width", 3);
    std::atomic<int> inside{0}, most{0};
    std::mutex order;
    std::vector<int> started;
    std::atomic<bool> release{false};
    DispatchGroup group;
    for (int i = 0; i < 30; ++i) {
        group.async(queue, [&, i] {
            {
                std::lock_guard lock(order);
                started.push_back(i);
            }
            const int now = ++inside;
            // Records the highest count seen. A failed exchange reloads seen, so the loop ends
            // either when now is stored or when another block has stored something at least as
            // high.
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            // Busy, as far as the pool can tell, until released.
            for (int waited = 0; !release && waited < 10000; ++waited) std::this_thread::sleep_for(1ms);
            --inside;
        });
    }
    // Three are busy; another queue's block still gets a worker.
    DispatchSemaphore other(0);
    DispatchQueue::global()->async([&] { other.signal(); });
    // A fatal assertion here would return while blocks still refer to the locals, so the check is
    // a soft one and the release below is reached either way.
    EXPECT_TRUE(other.wait(10s)) << "the wide queue's waiting blocks hold no worker";
    release = true;
    ASSERT_TRUE(group.wait(30s));
    EXPECT_EQ(most, 3);
    // Blocks that start side by side may note their numbers in either order, so the list is sorted
    // before it is checked for gaps and repeats.
    std::sort(started.begin(), started.end());
    std::vector<int> expected(30);
    for (int i = 0; i < 30; ++i) expected[i] = i;
    EXPECT_EQ(started, expected) << "each block ran once";
}

TEST(DispatchQueue, AfterWaitsAtLeastTheDelay) {
    auto queue = DispatchQueue::serial("test.after");
    DispatchSemaphore done(0);
    // Read before the block is scheduled, so the measured time can exceed the delay but not fall
    // short of it by the cost of the call.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration elapsed{};
    // elapsed needs no lock: the signal comes after the write and the wait comes before the read.
    queue->after(60ms, [&] {
        elapsed = std::chrono::steady_clock::now() - start;
        done.signal();
    });
    ASSERT_TRUE(done.wait(5s));
    EXPECT_GE(elapsed, 60ms);
}

TEST(DispatchQueue, MainQueueRunsOnTheQtMainThread) {
    std::atomic<bool> ranOnMain{false}, ran{false};
    // Goes through a worker first, so the block reaches the main queue from another thread. The
    // result is stored before ran, which is what the waiting loop looks at.
    DispatchQueue::global()->async([&] {
        DispatchQueue::main()->async([&] {
            ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread() &&
                        DispatchQueue::main()->isCurrent();
            ran = true;
        });
    });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return ran.load(); }));
    EXPECT_TRUE(ranOnMain);
}

TEST(DispatchGroup, NotifiesAfterTheLastLeaveAndAtOnceWhenEmpty) {
    auto queue = DispatchQueue::serial("test.group");
    DispatchGroup group;
    std::atomic<int> notified{0};
    // Two enters need two leaves; the notification is registered while the count is 2, and one
    // leave must not set it off.
    group.enter();
    group.enter();
    group.notify(queue, [&] { notified++; });
    group.leave();
    // Flushes the queue the notification would run on, so the 0 below cannot be a block that is
    // merely late.
    queue->sync([] {});
    EXPECT_EQ(notified, 0) << "notified before the last leave";
    EXPECT_FALSE(group.wait(20ms));
    group.leave();
    EXPECT_TRUE(group.wait(1s));
    // The wait tells that the group is empty, not that the notification has run, so the queue is
    // flushed once more.
    queue->sync([] {});
    EXPECT_EQ(notified, 1);

    DispatchGroup empty;
    DispatchSemaphore done(0);
    empty.notify(queue, [&] { done.signal(); });
    EXPECT_TRUE(done.wait(1s)) << "an empty group notifies at once";
}

TEST(DispatchSemaphore, TimesOutAndCountsSignals) {
    DispatchSemaphore semaphore(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.wait(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

    // Signals sent while nobody waits are kept: two of them let two later waits through, and the
    // third finds nothing. A limit of 0 ms makes each wait a plain check.
    semaphore.signal();
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(0ms));
    EXPECT_TRUE(semaphore.wait(0ms));
    EXPECT_FALSE(semaphore.wait(0ms));

    DispatchSemaphore conversionSlots(2);  // a counting semaphore as the scheduler uses it
    EXPECT_TRUE(conversionSlots.wait(0ms));
    EXPECT_TRUE(conversionSlots.wait(0ms));
    EXPECT_FALSE(conversionSlots.wait(10ms));
}

TEST(DispatchTimer, RepeatsUntilCancelled) {
    auto queue = DispatchQueue::serial("test.timer");
    std::atomic<int> fired{0};
    DispatchTimer timer(queue, 10ms, [&] { fired++; });
    // Three periods pass without a shot, since construction alone does not start the timer.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(fired, 0) << "fires only after resume";
    timer.resume();
    // Polls for up to 200 times 5 ms, about a second, and stops early at the third shot, so a
    // loaded machine has far more than the nominal 30 ms.
    for (int i = 0; i < 200 && fired < 3; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_GE(fired, 3);
    timer.cancel();
    // A shot already running or queued at the moment of cancelling may still finish; the count is
    // taken after it.
    queue->sync([] {});
    const int afterCancel = fired;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(fired, afterCancel);
}

TEST(DispatchOnce, RunsOnceAcrossThreads) {
    static DispatchOnceFlag flag;
    std::atomic<int> runs{0};
    DispatchGroup group;
    // Eight blocks on the global queue compete for one flag, and the group shows when each has
    // returned from its attempt.
    for (int i = 0; i < 8; ++i) group.async(DispatchQueue::global(), [&] { dispatchOnce(flag, [&] { runs++; }); });
    ASSERT_TRUE(group.wait(5s));
    EXPECT_EQ(runs, 1);
}

TEST(DispatchQueue, SyncHandsTheBlocksExceptionToTheCaller) {
    const auto throwing = [] { throw std::runtime_error("thrown in the block"); };
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    auto serial = DispatchQueue::serial("test.sync-throw");
    // The second case carries the exception across two nested syncs. The last one runs on the main
    // thread, which is free because outcomeOf makes the call elsewhere and processes events
    // meanwhile.
    const Case cases[] = {
        {"serial queue", [&] { serial->sync(throwing); }},
        {"serial queue from a block of another",
         [&] { DispatchQueue::serial("test.outer")->sync([&] { serial->sync(throwing); }); }},
        {"concurrent queue", [&] { DispatchQueue::global()->sync(throwing); }},
        {"main queue from another thread", [&] { DispatchQueue::main()->sync(throwing); }},
    };
    for (const Case& c : cases) EXPECT_EQ(outcomeOf(c.call), "thrown in the block") << c.name;
    // The queue goes on with the next block.
    EXPECT_EQ(outcomeOf([&] { serial->sync([] {}); }), "returned");
}

TEST(DispatchQueue, AsyncExceptionIsLoggedAndTheQueueGoesOn) {
    auto queue = DispatchQueue::serial("test.async-throw");
    bool ranAfter = false;
    // Capturing starts before the block is sent, since the message is written by whichever thread
    // runs it.
    testing::internal::CaptureStderr();
    queue->async([] { throw std::runtime_error("thrown-asynchronously"); });
    queue->async([&] { ranAfter = true; });
    // Queued behind both blocks, so the log line and the plain bool are complete when it returns.
    queue->sync([] {});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ranAfter);
    EXPECT_NE(err.find("Uncaught exception in a block on queue test.async-throw: thrown-asynchronously"),
              std::string::npos)
        << err;
}

TEST(DispatchGroup, LeavesWhenTheBlockThrows) {
    DispatchGroup group;
    testing::internal::CaptureStderr();
    group.async(DispatchQueue::global(), [] { throw std::runtime_error("thrown in a group"); });
    // The throwing block still has to leave the group, or this wait would use up its 10 s and
    // fail.
    EXPECT_TRUE(group.wait(10s));
    // The block's message is written before the group is left.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("thrown in a group"), std::string::npos);
}

TEST(DispatchQueue, MainQueueKeepsBlocksSentBeforeTheApplicationExists) {
    // Run in a child process because the tests here depend on an application that already exists.
    const TestSupport::ProcessResult run =
        TestSupport::runProcess(QStringLiteral(PLATFORM_CHILD), QStringList{"main-queue-before-application"}, 60000);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    // The whole output is compared, so a missing, repeated or reordered block shows up as well as
    // an extra line.
    EXPECT_EQ(run.standardOutput, "ran first second third refused 1\n") << run.standardError.toStdString();
}

TEST(DispatchWorkers, NoMoreThanTheLimitRunAtOnce) {
    const int limit = workerPoolLimit();
    std::atomic<int> inside{0}, most{0};
    DispatchGroup group;
    // Four times as many blocks as the limit, so a backlog forms and an overrun would have the
    // chance to show.
    for (int i = 0; i < limit * 4; ++i) {
        group.async(DispatchQueue::global(), [&] {
            const int now = ++inside;
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(3ms);  // busy, as far as the pool can tell
            --inside;
        });
    }
    ASSERT_TRUE(group.wait(60s));
    EXPECT_LE(most, limit);
    // The lower bound is 2, or 1 where the limit itself is 1, since a slow machine need not reach
    // the full limit.
    EXPECT_GE(most, std::min(limit, 2)) << "blocks still run side by side";
}

// The limit holds for busy blocks, not for waiting ones. With a limit of 8 there are 12 blocks,
// and the twelfth must start while eleven wait, so waiting blocks may not keep others from getting
// a worker.
TEST(DispatchWorkers, BlocksWaitingOnOneAnotherPastTheLimitAllFinish) {
    // Every block waits until all have started: more blocks than the limit must be waiting at once.
    const int count = workerPoolLimit() + 4;
    std::atomic<int> arrived{0}, met{0};
    DispatchSemaphore everyoneHere(0);
    DispatchGroup group;
    for (int i = 0; i < count; ++i) {
        group.async(DispatchQueue::global(), [&] {
            // The last to arrive signals once per block, itself included, because one signal
            // releases one waiter.
            if (++arrived == count) {
                for (int k = 0; k < count; ++k) everyoneHere.signal();
            }
            if (everyoneHere.wait(30s)) ++met;
        });
    }
    EXPECT_TRUE(group.wait(60s));
    EXPECT_EQ(met, count);
}

TEST(DispatchWorkers, NestedSyncsPastTheLimitFinish) {
    // A block of each queue waits in sync for a block of the next one.
    const int depth = workerPoolLimit() + 4;
    std::vector<DispatchQueuePtr> queues;
    for (int i = 0; i < depth; ++i) queues.push_back(DispatchQueue::serial(QStringLiteral("test.nested-%1").arg(i)));
    std::atomic<bool> reachedTheEnd{false};
    // A std::function held by reference lets the lambda call itself; the outer frame stays alive
    // until the whole chain has returned.
    std::function<void(int)> hop = [&](int i) {
        if (i == depth) {
            reachedTheEnd = true;
            return;
        }
        // This sync does not return until the deeper hops have, so at the end of the chain a block
        // of every queue is waiting at the same time.
        queues[size_t(i)]->sync([&, i] { hop(i + 1); });
    };
    // The chain starts on a separate thread with a 60 s limit, so a pool that ran out of workers
    // would be reported as a missing outcome.
    EXPECT_EQ(outcomeOf([&] { hop(0); }, 60000), "returned");
    EXPECT_TRUE(reachedTheEnd);
}
