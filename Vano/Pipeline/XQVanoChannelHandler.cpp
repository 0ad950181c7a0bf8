/*
 * Holds the progress and completion closures shared between threads under one mutex, and builds
 * object and queue names. The getters return copies made under the lock, so a caller can run a
 * closure while another thread replaces it.
 */
#include "Vano/Pipeline/XQVanoChannelHandler.h"

QString XQVanoObjectDescription(const char* className, const void* object) {
    return QString::asprintf("<%s: %p>", className, object);
}

QString XQVanoSerializationQueueLabel(const QString& description) {
    return description + QStringLiteral(" serialization queue");
}

XQVanoChannelHandler::ProgressHandler XQVanoChannelHandler::progressHandler() const {
    std::lock_guard lock(mutex_);
    return progressHandler_;
}

void XQVanoChannelHandler::setProgressHandler(ProgressHandler handler) {
    std::lock_guard lock(mutex_);
    progressHandler_ = std::move(handler);
}

XQVanoChannelHandler::CompletionHandler XQVanoChannelHandler::completionHandler() const {
    std::lock_guard lock(mutex_);
    return completionHandler_;
}

void XQVanoChannelHandler::setCompletionHandler(CompletionHandler handler) {
    std::lock_guard lock(mutex_);
    completionHandler_ = std::move(handler);
}

void XQVanoChannelHandler::callCompletionHandler(const Platform::ErrorRef& error) {
    CompletionHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (completed_) return;
        // Set even when no closure is installed: a completion handler stored after this point is
        // never called from here, since the flag is not reset.
        completed_ = true;
        handler = completionHandler_;
    }
    // Called without the lock: the converter may ask this handler for anything from inside.
    if (handler) handler(error);
}
