/*
 * Drives RetryingAsyncThrowingAction with operations that fail on cue, then checks the outcome,
 * the attempt numbers and the log lines together. Each operation notes its attempt in a Record as
 * it starts, the action logs into the same Record, and the test reads both once the future has
 * ended. A call takes the input if there is one, the number of the first attempt, the highest
 * attempt number and the pause between attempts. The operations and the log closure refer to the
 * Record by address, so it is declared before the call and has to outlive it.
 */
#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "PellixKit/Core/KitLogging.h"
#include "Platform/Dispatch.h"
#include "TLVSharedExtensions/TaskError.h"
#include "TLVSharedModels/RetryingAsyncThrowingAction.h"
#include "tests/support/QtPrinters.h"

using namespace std::chrono_literals;
using PellixKit::LogLevel;
using TLVSharedExtensions::TaskError;
using TLVSharedModels::RetryingAsyncThrowingAction;

namespace {

// Pauses are given in nanoseconds: 10'000 * kMillisecond is 10'000'000'000, the ten seconds of the
// tests that must not sit one out.
constexpr std::uint64_t kMillisecond = 1'000'000;

// What one call did, from the call's own thread: the log lines with their levels and the attempts made.
struct Record {
    // Guards both lists, since a test may poll them while the call is still adding to them.
    std::mutex mutex;
    QStringList lines;
    QList<int> attempts;

    // Each line also goes out through the kit's logger, as a program's would.
    RetryingAsyncThrowingAction<QString, QString>::Log log() {
        // The closure keeps a bare pointer to this Record, so no copy of it may be called after
        // the Record is gone.
        return [this](const QString& line, LogLevel level) {
            // Done before the lock is taken, so the mutex is never held while the kit's logger
            // runs.
            PellixKit::logger().log(level, line);
            std::lock_guard lock(mutex);
            // A level other than debug or error still leaves a line, marked so that it cannot
            // equal an expected one.
            lines << (level == LogLevel::debug ? "debug: " : level == LogLevel::error ? "error: " : "other: ") + line;
        };
    }
    void attempted(int n) {
        std::lock_guard lock(mutex);
        attempts << n;
    }
    // Returns a copy made under the lock, so the caller compares a snapshot that later lines
    // cannot change.
    QStringList loggedLines() {
        std::lock_guard lock(mutex);
        return lines;
    }
    QList<int> attemptsMade() {
        std::lock_guard lock(mutex);
        return attempts;
    }
};

// The attempt number doubles as the error code, which lets a test tell whose failure it received:
// code 3 comes from attempt 3.
Platform::Error failure(int attempt) {
    return Platform::Error("Upload", attempt, QStringLiteral("Attempt %1 failed.").arg(attempt));
}

// Fails, later and from another thread, until the attempt numbered `succeedsAt`.
RetryingAsyncThrowingAction<QString, QString> upload(Record& record, int succeedsAt) {
    return {"upload", record.log(), [&record, succeedsAt](const QString& file, int attempt) {
                // Noted before the work is queued, so an attempt counts from its start, even while
                // its future is still pending.
                record.attempted(attempt);
                // QPromise cannot be copied; the shared pointer can be, and it keeps the promise
                // alive after this lambda has returned the future.
                auto promise = std::make_shared<QPromise<QString>>();
                promise->start();
                Platform::DispatchQueue::global()->async([promise, file, attempt, succeedsAt] {
                    if (attempt >= succeedsAt) {
                        promise->addResult(QStringLiteral("%1 sent at attempt %2").arg(file).arg(attempt));
                    } else {
                        promise->setException(TaskError(failure(attempt)));
                    }
                    // Needed on both paths: a promise destroyed without finishing cancels its
                    // future, which would look like a cancellation instead of a result.
                    promise->finish();
                });
                return promise->future();
            }};
}

// Waits for the future without throwing its failure.
template <typename T>
void awaitEnd(const QFuture<T>& future) {
    // The failure comes back as an exception pointer and is dropped here, so the test can go on
    // and inspect the same future.
    TLVSharedExtensions::failureOf(future);
}

Platform::Error errorOf(const QFuture<QString>& future) {
    const std::exception_ptr failed = TLVSharedExtensions::failureOf(future);
    // A call that succeeded yields code 0. The tests expect codes of 1 or more, so an unwanted
    // success shows up as a failed comparison.
    return failed ? TLVSharedExtensions::errorOf(failed) : Platform::Error("none", 0, "");
}

}  // namespace

// With succeedsAt 3, attempts 1 and 2 fail and are logged as retries; attempt 3 meets 3 >= 3 and
// delivers the value, within the limit of 3.
TEST(RetryingAction, FailsTwiceThenSucceeds) {
    Record record;
    QFuture<QString> sent = upload(record, 3)("clip.mov", 1, 3, kMillisecond);
    awaitEnd(sent);
    // Stops the test on a failure, because result() would rethrow it.
    ASSERT_FALSE(TLVSharedExtensions::failureOf(sent));
    EXPECT_EQ(sent.result(), "clip.mov sent at attempt 3");
    EXPECT_EQ(record.attemptsMade(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(record.loggedLines(),
              (QStringList{"error: Failed upload, attempt 1. Retrying…", "error: Failed upload, attempt 2. Retrying…",
                           "debug: ✅ upload, at attempt 3"}));
}

TEST(RetryingAction, TheLastFailureReachesTheCaller) {
    Record record;
    // Success at 99 is out of reach with a limit of 3, so every attempt fails. Failures 1 and 2
    // show up only in the log; the caller gets the third, recognisable by its code.
    QFuture<QString> sent = upload(record, 99)("clip.mov", 1, 3, kMillisecond);
    awaitEnd(sent);
    EXPECT_EQ(errorOf(sent).code(), 3);
    EXPECT_EQ(errorOf(sent).localizedDescription(), "Attempt 3 failed.");
    EXPECT_EQ(record.attemptsMade(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(record.loggedLines(),
              (QStringList{"error: Failed upload, attempt 1. Retrying…", "error: Failed upload, attempt 2. Retrying…",
                           "error: ❌ Failed final attempt (3) upload"}));
}

// No retry is left: one attempt, the final line, and no pause (which would take ten seconds here).
TEST(RetryingAction, OneAttemptWhenNoneIsLeft) {
    struct Case {
        int attempt, maxAttempts;
    };
    // In each pair the first attempt is already at or past the limit, including a zero and a
    // negative limit. The operation still runs once, under the number it was given: 5 of 3 makes
    // attempt 5 and no other.
    for (const Case c : {Case{1, 1}, Case{1, 0}, Case{5, 3}, Case{1, -4}}) {
        SCOPED_TRACE(testing::Message() << c.attempt << " of " << c.maxAttempts);
        Record record;
        const auto start = std::chrono::steady_clock::now();
        QFuture<QString> sent = upload(record, 99)("clip.mov", c.attempt, c.maxAttempts, 10'000 * kMillisecond);
        awaitEnd(sent);
        // Half the length of one pause, so a single pause taken by mistake breaks the bound while
        // a slow machine does not.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_EQ(errorOf(sent).code(), c.attempt);
        EXPECT_EQ(record.attemptsMade(), QList<int>{c.attempt});
        EXPECT_EQ(record.loggedLines(),
                  QStringList{QStringLiteral("error: ❌ Failed final attempt (%1) upload").arg(c.attempt)});
    }
}

// Cancelled during the pause after the first attempt: the call ends at once as a cancellation, the second
// attempt is never made and nothing more is logged.
TEST(RetryingAction, CancelledDuringAPause) {
    Record record;
    QFuture<QString> sent = upload(record, 99)("clip.mov", 1, 3, 10'000 * kMillisecond);
    while (record.attemptsMade().isEmpty()) std::this_thread::sleep_for(1ms);
    // The attempt is noted before its future fails. This gives the failure time to arrive and the
    // ten-second pause time to begin, so the cancellation lands inside it.
    std::this_thread::sleep_for(50ms);
    const auto cancelled = std::chrono::steady_clock::now();
    sent.cancel();
    awaitEnd(sent);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 2s);
    EXPECT_TRUE(sent.isCanceled());
    EXPECT_EQ(errorOf(sent).domain(), TLVSharedExtensions::TaskErrorDomain);
    EXPECT_EQ(errorOf(sent).code(), TLVSharedExtensions::workCancelled);
    // Leaves room for a stray second attempt or log line to appear before the lists are checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(record.attemptsMade(), QList<int>{1});
    // Not even the “Retrying…” line of the first failure is expected: a retry that is cancelled
    // during its pause is not announced.
    EXPECT_TRUE(record.loggedLines().isEmpty());
}

// Without an input, and with an operation that throws instead of failing its future, and with no result.
TEST(RetryingAction, WithoutInputAndThrowingOperations) {
    Record record;
    // With void as input type the call and the operation both lose that argument, leaving the
    // attempt number alone for the operation.
    const RetryingAsyncThrowingAction<void, int> count("count", record.log(), [&record](int attempt) {
        record.attempted(attempt);
        // Thrown before any future exists. It has to count as a failed attempt like any other, so
        // attempt 2 follows and gives 2 * 10 = 20.
        if (attempt < 2) throw std::runtime_error("not yet");
        return QtFuture::makeReadyFuture(attempt * 10);
    });
    QFuture<int> counted = count(1, 3, kMillisecond);
    awaitEnd(counted);
    EXPECT_EQ(counted.result(), 20);
    EXPECT_EQ(record.loggedLines(),
              (QStringList{"error: Failed count, attempt 1. Retrying…", "debug: ✅ count, at attempt 2"}));

    // A null log is allowed and the action then runs silently. Attempt 7 of 7 is the only one, so
    // the zero pause is never used.
    const RetryingAsyncThrowingAction<QString, void> touch(
        "touch", nullptr, [](const QString&, int) { return QtFuture::makeReadyFuture(); });
    QFuture<void> touched = touch("file", 7, 7, 0);
    awaitEnd(touched);
    EXPECT_FALSE(TLVSharedExtensions::failureOf(touched));

    // A future that ends without its value is a failure, not a value made up.
    const RetryingAsyncThrowingAction<void, int> empty("empty", nullptr, [](int) {
        // Started and finished with no addResult between, so the future ends neither failed nor
        // cancelled, just empty.
        QPromise<int> promise;
        promise.start();
        promise.finish();
        return promise.future();
    });
    QFuture<int> nothing = empty(1, 2, kMillisecond);
    awaitEnd(nothing);
    ASSERT_TRUE(TLVSharedExtensions::failureOf(nothing));
    EXPECT_EQ(TLVSharedExtensions::errorOf(TLVSharedExtensions::failureOf(nothing)).localizedDescription(),
              "The operation ended without a result.");
}
