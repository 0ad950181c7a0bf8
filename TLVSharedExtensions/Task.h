// Starting asynchronous work from code that is not itself asynchronous, with one way of handling its error and
// its end: the work, the error handler and the completion all start on the main thread.
#pragma once

#include <QFuture>
#include <functional>
#include <optional>

#include "Platform/Dispatch.h"
#include "Platform/Error.h"

namespace TLVSharedExtensions {

class Task {
public:
    using Priority = Platform::QualityOfService;

    // Starts a task on the main thread and returns at once. The task awaits the operation; when it fails (its
    // future fails or is cancelled, or calling it throws), it awaits catchError with that error (an exception
    // other than a TaskError arrives as an error of TaskErrorDomain); then it calls completion, when given.
    // Whatever the outcome, completion runs exactly once, after catchError, and nothing the closures throw
    // leaves the task (it is logged). The returned future finishes when the task has ended; the task makes
    // no cancellation checks of its own. The priority is kept for the callers' sake: the main thread runs
    // every task alike.
    static QFuture<void> doTask(std::optional<Priority> priority, std::function<QFuture<void>()> throwingOperation,
                                std::function<QFuture<void>(const Platform::Error&)> catchError,
                                std::function<void()> completion = nullptr);
};

}  // namespace TLVSharedExtensions
