#include <gtest/gtest.h>

#include <QFuture>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TLVSharedModels/RepeatingTask.h"

using namespace std::chrono_literals;
using TLVSharedModels::RepeatingTask;
using TLVSharedModels::UInt64;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kDefault = RepeatingTask::Priority::defaultQoS;

// What the work saw, shared with the repetition's thread.
struct Runs {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> spans;  // start and end of each run
    int active = 0;
    int mostActive = 0;
    bool sawCancellation = false;
    bool released = false;  // the repetition let go of its work: its thread has ended

    // Waits until the condition holds; false after the time-out.
    template <typename Condition>
    bool waitFor(Condition condition, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return condition(*this); });
    }
    int started() {
        std::lock_guard lock(mutex);
        return int(spans.size());
    }
};

// Held by the work only: its end is the sign that the repetition's thread, which holds the last copy of the
// work, has ended.
struct ReleaseSign {
    explicit ReleaseSign(std::shared_ptr<Runs> runs) : runs(std::move(runs)) {}
    ReleaseSign(const ReleaseSign&) = delete;
    ReleaseSign& operator=(const ReleaseSign&) = delete;
    std::shared_ptr<Runs> runs;
    ~ReleaseSign() {
        std::lock_guard lock(runs->mutex);
        runs->released = true;
        runs->changed.notify_all();
    }
};

// Work that is busy for a while, and then, when given a gate, until the gate opens.
RepeatingTask::Work work(const std::shared_ptr<Runs>& runs, std::chrono::milliseconds busy,
                         std::shared_ptr<std::atomic<bool>> gate = nullptr) {
    auto sign = std::make_shared<const ReleaseSign>(runs);
    return [sign, busy, gate]() -> QFuture<void> {
        Runs& runs = *sign->runs;
        {
            std::lock_guard lock(runs.mutex);
            runs.mostActive = std::max(runs.mostActive, ++runs.active);
            const Clock::time_point start = Clock::now();
            runs.spans.push_back({start, start});
            runs.changed.notify_all();
        }
        std::this_thread::sleep_for(busy);
        while (gate && !*gate) std::this_thread::sleep_for(1ms);
        std::lock_guard lock(runs.mutex);
        runs.sawCancellation = runs.sawCancellation || RepeatingTask::isCancelled();
        --runs.active;
        runs.spans.back().second = Clock::now();
        runs.changed.notify_all();
        return QtFuture::makeReadyFuture();
    };
}

bool released(Runs& runs) { return runs.released; }

}  // namespace

TEST(RepeatingTask, TimeUnits) {
    EXPECT_EQ(UInt64::seconds(3), 3'000'000'000u);
    EXPECT_EQ(UInt64::minutes(2), 120'000'000'000u);
    EXPECT_EQ(UInt64::hours(1), 3'600'000'000'000u);
    EXPECT_EQ(UInt64::milliseconds(50), 50'000'000u);
    EXPECT_EQ(UInt64::microseconds(7), 7'000u);
    // The largest counts that fit.
    EXPECT_EQ(UInt64::hours(5'124'095), 18'446'742'000'000'000'000u);
    EXPECT_EQ(UInt64::minutes(307'445'734), 18'446'744'040'000'000'000u);
    EXPECT_EQ(UInt64::seconds(18'446'744'073), 18'446'744'073'000'000'000u);
    EXPECT_EQ(UInt64::milliseconds(18'446'744'073'709), 18'446'744'073'709'000'000u);
    EXPECT_EQ(UInt64::microseconds(18'446'744'073'709'551), 18'446'744'073'709'551'000u);
}

TEST(RepeatingTaskDeathTest, ACountThatDoesNotFitStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(UInt64::hours(5'124'096), "5124096 hours do not fit in 64 bits of nanoseconds");
    EXPECT_DEATH(UInt64::microseconds(18'446'744'073'709'552), "microseconds do not fit");
}

// Runs of 20 ms with pauses of 50 ms: never two at once, each pause at least the interval, the first at once.
TEST(RepeatingTask, PausesBetweenRunsThatNeverOverlap) {
    const auto runs = std::make_shared<Runs>();
    const Clock::time_point made = Clock::now();
    auto task = std::make_unique<RepeatingTask>(std::nullopt, 50ms, kDefault, work(runs, 20ms));
    ASSERT_TRUE(runs->waitFor([](Runs& r) { return r.spans.size() >= 4 && r.active == 0; }));
    task.reset();
    ASSERT_TRUE(runs->waitFor(released));

    std::lock_guard lock(runs->mutex);
    EXPECT_EQ(runs->mostActive, 1);
    EXPECT_LT(runs->spans.front().first - made, 40ms);
    for (std::size_t i = 1; i < runs->spans.size(); ++i) {
        EXPECT_GE(runs->spans[i].first - runs->spans[i - 1].second, 50ms) << "pause before run " << i;
        EXPECT_GE(runs->spans[i].first - runs->spans[i - 1].first, 70ms);
    }
    EXPECT_FALSE(runs->sawCancellation);
}

// The same with times in nanoseconds and a first wait: the first run comes after it, not at once.
TEST(RepeatingTask, FirstRunAfterTheFirstWait) {
    const auto runs = std::make_shared<Runs>();
    const Clock::time_point made = Clock::now();
    auto task = std::make_unique<RepeatingTask>(std::optional<std::uint64_t>(UInt64::milliseconds(100)),
                                                UInt64::milliseconds(50), kDefault, work(runs, 0ms));
    ASSERT_TRUE(runs->waitFor([](Runs& r) { return r.spans.size() >= 2; }));
    task.reset();
    ASSERT_TRUE(runs->waitFor(released));
    std::lock_guard lock(runs->mutex);
    EXPECT_GE(runs->spans[0].first - made, 100ms);
    EXPECT_GE(runs->spans[1].first - runs->spans[0].second, 50ms);
}

// Released while it sleeps, in the first wait or in a pause of ten seconds: the sleep ends at once and no
// further run starts.
TEST(RepeatingTask, ReleasedWhileItSleeps) {
    struct Case {
        const char* when;
        std::optional<std::chrono::nanoseconds> after;
        std::chrono::nanoseconds interval;
        int runsBefore;
    };
    for (const Case& c : {Case{"first wait", 10s, 50ms, 0}, Case{"pause", std::nullopt, 10s, 1}}) {
        SCOPED_TRACE(c.when);
        const auto runs = std::make_shared<Runs>();
        auto task = std::make_unique<RepeatingTask>(c.after, c.interval, kDefault, work(runs, 0ms));
        const int before = c.runsBefore;
        ASSERT_TRUE(runs->waitFor([before](Runs& r) { return int(r.spans.size()) == before && r.active == 0; }));
        std::this_thread::sleep_for(20ms);
        const Clock::time_point release = Clock::now();
        task.reset();
        ASSERT_TRUE(runs->waitFor(released, 2s));
        EXPECT_LT(Clock::now() - release, 1s);
        EXPECT_EQ(runs->started(), c.runsBefore);
    }
}

// The run in progress finishes, seeing the cancellation; none follows however short the pause.
TEST(RepeatingTask, ReleasedDuringARun) {
    const auto runs = std::make_shared<Runs>();
    const auto gate = std::make_shared<std::atomic<bool>>(false);
    auto task = std::make_unique<RepeatingTask>(std::nullopt, 0ms, kDefault, work(runs, 0ms, gate));
    ASSERT_TRUE(runs->waitFor([](Runs& r) { return r.active == 1; }));
    task.reset();
    *gate = true;
    ASSERT_TRUE(runs->waitFor(released, 2s));
    std::lock_guard lock(runs->mutex);
    EXPECT_EQ(runs->spans.size(), 1u);
    EXPECT_EQ(runs->active, 0);
    EXPECT_TRUE(runs->sawCancellation);
}

// Released by its own work, on the repetition's thread: no wait for itself, and no further run.
TEST(RepeatingTask, ReleasedByItsOwnWork) {
    const auto runs = std::make_shared<Runs>();
    auto owner = std::make_shared<std::unique_ptr<RepeatingTask>>();
    std::mutex ownerMutex;
    {
        std::lock_guard made(ownerMutex);
        *owner = std::make_unique<RepeatingTask>(std::nullopt, 0ms, kDefault,
                                                 [&runs, &ownerMutex, owner, counted = work(runs, 0ms)] {
                                                     QFuture<void> done = counted();
                                                     std::lock_guard lock(ownerMutex);
                                                     if (runs->started() == 3) owner->reset();
                                                     return done;
                                                 });
    }
    ASSERT_TRUE(runs->waitFor(released, 5s));
    EXPECT_EQ(runs->started(), 3);
}

// A pause of 0 starts the next run as soon as one ends, and a release still stops it; a failing run does not.
TEST(RepeatingTask, NoPauseAndFailingWork) {
    const auto runs = std::make_shared<Runs>();
    auto task =
        std::make_unique<RepeatingTask>(std::nullopt, 0ms, kDefault, [counted = work(runs, 0ms)]() -> QFuture<void> {
            counted();
            throw std::runtime_error("the server did not answer");
        });
    ASSERT_TRUE(runs->waitFor([](Runs& r) { return r.spans.size() >= 3; }));
    task.reset();
    ASSERT_TRUE(runs->waitFor(released, 2s));
}
