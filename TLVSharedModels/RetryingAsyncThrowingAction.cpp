#include "TLVSharedModels/RetryingAsyncThrowingAction.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

namespace TLVSharedModels::detail {
namespace {

// The pause before a retry. False when the caller cancelled: a cancellation reaches the watcher as an event,
// which ends the loop at once; one that came earlier, during an attempt, ends the pause before it starts.
bool pause(std::uint64_t interval, const QFuture<void>& caller, QFutureWatcher<void>& callerWatch, QEventLoop& loop) {
    // A timer takes whole milliseconds of an int: longer pauses are waited out in parts.
    constexpr qint64 kLongestPart = 24 * 3600 * 1000;
    constexpr std::uint64_t kLongestPause = std::uint64_t(1) << 62;
    const QDeadlineTimer deadline(std::chrono::nanoseconds(std::min(interval, kLongestPause)), Qt::PreciseTimer);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&callerWatch, &QFutureWatcherBase::canceled, &loop, &QEventLoop::quit);
    while (!caller.isCanceled()) {
        const qint64 left = deadline.remainingTimeNSecs();
        if (left == 0) return true;
        timer.start(int(left < 0 ? kLongestPart : std::min(kLongestPart, (left + 999'999) / 1'000'000)));
        loop.exec();
        timer.stop();
    }
    return false;
}

}  // namespace

void runRetries(const QString& description, const RetryLog& log, int attempt, int maxAttempts, std::uint64_t interval,
                QFuture<void> caller, std::function<std::exception_ptr(int)> tryAttempt, std::function<void()> succeed,
                std::function<void(std::exception_ptr)> fail, std::function<void()> cancel) {
    std::thread([=] {
        // Made first: it gives this thread the event dispatcher that the watcher and the timer need.
        QEventLoop loop;
        QFutureWatcher<void> callerWatch;
        callerWatch.setFuture(caller);
        const auto say = [&log](const QString& line, PellixKit::LogLevel level) {
            if (log) log(line, level);
        };
        for (int n = attempt;; ++n) {
            const std::exception_ptr failure = tryAttempt(n);
            if (!failure) {
                say(QStringLiteral("✅ ") + description + QStringLiteral(", at attempt ") + QString::number(n),
                    PellixKit::LogLevel::debug);
                return succeed();
            }
            // Written so that the last attempt a signed int can number ends the call instead of overflowing.
            if (n >= maxAttempts) {
                say(QStringLiteral("❌ Failed final attempt (") + QString::number(n) + QStringLiteral(") ") +
                        description,
                    PellixKit::LogLevel::error);
                return fail(failure);
            }
            if (!pause(interval, caller, callerWatch, loop)) return cancel();
            say(QStringLiteral("Failed ") + description + QStringLiteral(", attempt ") + QString::number(n) +
                    QStringLiteral(". Retrying…"),
                PellixKit::LogLevel::error);
        }
    }).detach();
}

}  // namespace TLVSharedModels::detail
