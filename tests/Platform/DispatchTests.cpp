#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Platform/Dispatch.h"
#include "tests/support/TestSupport.h"

using namespace Platform;
using namespace std::chrono_literals;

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
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    seen.emplace_back(t, i);
                    inside.fetch_sub(1);
                });
            }
        });
    }
    for (auto& producer : producers) producer.join();
    queue->sync([] {});

    EXPECT_FALSE(overlapped);
    ASSERT_EQ(seen.size(), size_t(kThreads * kBlocks));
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
        value += 1;
    });
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(DispatchQueue, ConcurrentQueueRunsBlocksAtTheSameTime) {
    auto queue = DispatchQueue::concurrent("test.concurrent");
    DispatchSemaphore first(0), second(0);
    DispatchGroup group;
    std::atomic<bool> bothMet{true};
    // Each block waits for the other: only true concurrency lets both finish.
    group.async(queue, [&] {
        first.signal();
        if (!second.wait(5s)) bothMet = false;
    });
    group.async(queue, [&] {
        second.signal();
        if (!first.wait(5s)) bothMet = false;
    });
    EXPECT_TRUE(group.wait(10s));
    EXPECT_TRUE(bothMet);
}

TEST(DispatchQueue, AfterWaitsAtLeastTheDelay) {
    auto queue = DispatchQueue::serial("test.after");
    DispatchSemaphore done(0);
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration elapsed{};
    queue->after(60ms, [&] {
        elapsed = std::chrono::steady_clock::now() - start;
        done.signal();
    });
    ASSERT_TRUE(done.wait(5s));
    EXPECT_GE(elapsed, 60ms);
}

TEST(DispatchQueue, MainQueueRunsOnTheQtMainThread) {
    std::atomic<bool> ranOnMain{false}, ran{false};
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
    group.enter();
    group.enter();
    group.notify(queue, [&] { notified++; });
    group.leave();
    queue->sync([] {});
    EXPECT_EQ(notified, 0) << "notified before the last leave";
    EXPECT_FALSE(group.wait(20ms));
    group.leave();
    EXPECT_TRUE(group.wait(1s));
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
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(fired, 0) << "fires only after resume";
    timer.resume();
    for (int i = 0; i < 200 && fired < 3; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_GE(fired, 3);
    timer.cancel();
    queue->sync([] {});
    const int afterCancel = fired;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(fired, afterCancel);
}

TEST(DispatchOnce, RunsOnceAcrossThreads) {
    static DispatchOnceFlag flag;
    std::atomic<int> runs{0};
    DispatchGroup group;
    for (int i = 0; i < 8; ++i) group.async(DispatchQueue::global(), [&] { dispatchOnce(flag, [&] { runs++; }); });
    ASSERT_TRUE(group.wait(5s));
    EXPECT_EQ(runs, 1);
}
