// How an error object travels through a QFuture: asynchronous work fails by throwing, or by setting on its
// promise, a TaskError that carries the error. Whatever else a piece of work throws is turned into an error of
// the domain TaskErrorDomain when it reaches the code that handles errors.
#pragma once

#include <QException>
#include <QFuture>
#include <QString>
#include <exception>
#include <string>

#include "Platform/Error.h"

namespace TLVSharedExtensions {

inline const QString TaskErrorDomain = QStringLiteral("TLVSharedExtensions.TaskError");

enum TaskErrorCode : qint64 {
    // Something other than a TaskError was thrown; the description is its text.
    exceptionThrown = 1,
    // The work's future was cancelled before it gave a result.
    workCancelled = 2,
};

class TaskError : public QException {
public:
    explicit TaskError(Platform::Error error);

    const Platform::Error& error() const { return error_; }

    const char* what() const noexcept override { return what_.c_str(); }
    void raise() const override { throw *this; }
    TaskError* clone() const override { return new TaskError(*this); }

private:
    Platform::Error error_;
    std::string what_;
};

// The error object of an exception: the one a TaskError carries, else one of TaskErrorDomain.
Platform::Error errorOf(const std::exception_ptr& failure);

// The failure of a finished future: its exception, a TaskError when it was cancelled without a result, or null
// when it succeeded.
template <typename T>
std::exception_ptr failureOf(const QFuture<T>& finished) {
    try {
        QFuture<T>(finished).waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    bool cancelled = finished.isCanceled();
    if constexpr (!std::is_void_v<T>) cancelled = cancelled && finished.resultCount() == 0;
    if (!cancelled) return nullptr;
    return std::make_exception_ptr(
        TaskError(Platform::Error(TaskErrorDomain, workCancelled, QStringLiteral("The operation was cancelled."))));
}

}  // namespace TLVSharedExtensions
