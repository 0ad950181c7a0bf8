// An asynchronous operation that may fail (a request, an upload, a file operation), tried again after a pause
// until it succeeds or its last allowed attempt has failed, with a log line for each outcome. Called like a
// function; the attempts run one after another on a thread of the call's own.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "PellixKit/Core/KitLogging.h"
#include "TLVSharedExtensions/TaskError.h"

namespace TLVSharedModels {
namespace detail {

using RetryLog = std::function<void(const QString&, PellixKit::LogLevel)>;

template <typename Input, typename Output>
struct RetriedAction {
    using type = std::function<QFuture<Output>(Input, int)>;
};
template <typename Output>
struct RetriedAction<void, Output> {
    using type = std::function<QFuture<Output>(int)>;
};

// One call: runs tryAttempt(n) for n = attempt, attempt + 1, ... on a thread of its own until an attempt
// succeeds (tryAttempt gives no failure) or attempt maxAttempts has failed, pausing `interval` nanoseconds
// before each retry, then calls succeed() or fail(with the last failure). A cancelled `caller` ends a pause at
// once: the call ends then without a further attempt (`cancel()` is called). Needs the application object:
// the pause watches the caller's future from an event loop.
void runRetries(const QString& description, const RetryLog& log, int attempt, int maxAttempts, std::uint64_t interval,
                QFuture<void> caller, std::function<std::exception_ptr(int)> tryAttempt, std::function<void()> succeed,
                std::function<void(std::exception_ptr)> fail, std::function<void()> cancel);

}  // namespace detail

// Input may be void: the action then takes the attempt number only, and so does the call.
template <typename Input, typename Output>
class RetryingAsyncThrowingAction {
public:
    // Receives each line with its level (debug for the success, error for the failures). No line carries the
    // text of an error: only the operation and the attempt.
    using Log = detail::RetryLog;
    // The operation; the attempt number lets it know which attempt it is in. It fails through its future (or by
    // throwing), as a TLVSharedExtensions::TaskError where it has an error object.
    using Action = typename detail::RetriedAction<Input, Output>::type;

    RetryingAsyncThrowingAction(QString description, Log log, Action action)
        : description_(std::move(description)), log_(std::move(log)), action_(std::move(action)) {}

    const QString& description() const { return description_; }

    // Runs the operation with retries: the first attempt gets the number `attempt` and is always made; a failed
    // attempt n is retried after `interval` nanoseconds while n < maxAttempts, so max(1, maxAttempts - attempt
    // + 1) attempts are made in all. The future gives the first result or the last attempt's failure unchanged.
    // Cancelling it ends a pause at once as a cancellation (a TaskError of TaskErrorDomain, code workCancelled,
    // through TLVSharedExtensions::failureOf), without a further attempt or log line; an attempt in progress
    // runs to its end.
    template <typename In = Input>
    requires(!std::is_void_v<In>) QFuture<Output>
    operator()(In input, int attempt, int maxAttempts, std::uint64_t interval) const {
        return call([action = action_, input = std::move(input)](int n) { return action(input, n); }, attempt,
                    maxAttempts, interval);
    }

    template <typename In = Input>
    requires std::is_void_v<In> QFuture<Output>
    operator()(int attempt, int maxAttempts, std::uint64_t interval) const {
        return call(action_, attempt, maxAttempts, interval);
    }

private:
    QFuture<Output> call(std::function<QFuture<Output>(int)> startAttempt, int attempt, int maxAttempts,
                         std::uint64_t interval) const {
        auto promise = std::make_shared<QPromise<Output>>();
        promise->start();
        QFuture<Output> future = promise->future();
        // The attempt that succeeded; read by the call's thread only.
        auto last = std::make_shared<QFuture<Output>>();
        const auto tryAttempt = [startAttempt = std::move(startAttempt), last](int n) -> std::exception_ptr {
            try {
                *last = startAttempt(n);
            } catch (...) {
                return std::current_exception();
            }
            if (std::exception_ptr failure = TLVSharedExtensions::failureOf(*last)) return failure;
            if constexpr (!std::is_void_v<Output>) {
                if (last->resultCount() == 0) {
                    return std::make_exception_ptr(TLVSharedExtensions::TaskError(
                        Platform::Error(TLVSharedExtensions::TaskErrorDomain, TLVSharedExtensions::exceptionThrown,
                                        QStringLiteral("The operation ended without a result."))));
                }
            }
            return nullptr;
        };
        detail::runRetries(
            description_, log_, attempt, maxAttempts, interval, QFuture<void>(future), tryAttempt,
            [promise, last] {
                if constexpr (!std::is_void_v<Output>) promise->addResult(last->result());
                promise->finish();
            },
            [promise](std::exception_ptr failure) {
                promise->setException(failure);
                promise->finish();
            },
            [promise] { promise->finish(); });
        return future;
    }

    QString description_;
    Log log_;
    Action action_;
};

}  // namespace TLVSharedModels
