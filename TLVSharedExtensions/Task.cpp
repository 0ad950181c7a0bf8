/*
 * Chains an operation, its error handler and its completion through callbacks on futures. doTask()
 * puts the closures and a promise into one shared object and queues start() on the main queue;
 * from there control reaches end() directly on success, or through handle() on failure.
 */
#include "TLVSharedExtensions/Task.h"

#include <QPromise>
#include <QtGlobal>
#include <memory>

#include "TLVSharedExtensions/AsyncCollections.h"
#include "TLVSharedExtensions/FutureWaiting.h"
#include "TLVSharedExtensions/TaskError.h"

namespace TLVSharedExtensions {
namespace {

struct RunningTask {
    std::function<QFuture<void>()> operation;
    std::function<QFuture<void>(const Platform::Error&)> catchError;
    std::function<void()> completion;
    QPromise<void> promise;

    void start(const std::shared_ptr<RunningTask>& self) {
        // The callback's copy of self keeps the task alive while the operation is pending, as
        // doTask() holds no reference once it has returned.
        whenFinished(detail::futureOf(operation), [self](const QFuture<void>& done) {
            if (const std::exception_ptr failure = failureOf(done)) {
                self->handle(self, errorOf(failure));
            } else {
                self->end();
            }
        });
    }

    void handle(const std::shared_ptr<RunningTask>& self, const Platform::Error& error) {
        whenFinished(detail::futureOf(catchError, error), [self](const QFuture<void>& done) {
            // A failure of the handler is logged and not handed to handle() again, so a failing
            // handler cannot loop.
            if (const std::exception_ptr failure = failureOf(done)) logEscaped("error handler", failure);
            self->end();
        });
    }

    void end() {
        if (completion) {
            try {
                completion();
            } catch (...) {
                logEscaped("completion", std::current_exception());
            }
        }
        // Comes after the completion, so whoever waits on the returned future finds the completion
        // already run. No exception is set on the promise: the future finishes normally even when
        // the operation failed.
        promise.finish();
    }

    static void logEscaped(const char* closure, const std::exception_ptr& failure) {
        qWarning("A task's %s failed: %s", closure, qUtf8Printable(errorOf(failure).localizedDescription()));
    }
};

}  // namespace

QFuture<void> Task::doTask(std::optional<Priority>, std::function<QFuture<void>()> throwingOperation,
                           std::function<QFuture<void>(const Platform::Error&)> catchError,
                           std::function<void()> completion) {
    auto task = std::make_shared<RunningTask>(
        RunningTask{std::move(throwingOperation), std::move(catchError), std::move(completion), QPromise<void>()});
    task->promise.start();
    QFuture<void> handle = task->promise.future();
    Platform::DispatchQueue::main()->async([task] { task->start(task); });
    return handle;
}

}  // namespace TLVSharedExtensions
