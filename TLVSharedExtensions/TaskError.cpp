/*
 * Builds the exception that carries an error object, and turns a caught exception of whatever type
 * back into such an object.
 */
#include "TLVSharedExtensions/TaskError.h"

#include <QUnhandledException>

namespace TLVSharedExtensions {

// The text is read from error_, not from the moved-from parameter; this relies on error_ being
// declared before what_.
TaskError::TaskError(Platform::Error error)
    : error_(std::move(error)), what_(error_.localizedDescription().toStdString()) {}

// The pointer must not be null. The handlers run from specific to general, because TaskError and
// QUnhandledException both derive from std::exception and would otherwise be caught there, losing
// the carried error.
Platform::Error errorOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const TaskError& error) {
        return error.error();
    } catch (const QUnhandledException& wrapper) {
        // What Qt keeps of an exception that was not a QException.
        if (wrapper.exception()) return errorOf(wrapper.exception());
        return Platform::Error(TaskErrorDomain, exceptionThrown, QStringLiteral("An unknown error occurred."));
    } catch (const std::exception& exception) {
        return Platform::Error(TaskErrorDomain, exceptionThrown, QString::fromUtf8(exception.what()));
    } catch (...) {
        return Platform::Error(TaskErrorDomain, exceptionThrown, QStringLiteral("An unknown error occurred."));
    }
}

}  // namespace TLVSharedExtensions
