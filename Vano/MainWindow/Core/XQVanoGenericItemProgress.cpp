/*
 * The setters store a value and emit its signal only if it differs from the one before: the
 * numbers are swapped atomically, while the error and the label are compared and stored under one
 * mutex.
 */
#include "Vano/MainWindow/Core/XQVanoGenericItemProgress.h"

void XQVanoGenericItemProgress::setProgressType(int type) {
    if (progressType_.exchange(type) != type) emit progressTypeChanged();
}

void XQVanoGenericItemProgress::setStatus(int status) {
    if (status_.exchange(status) != status) emit statusChanged();
}

void XQVanoGenericItemProgress::setProgress(float progress) {
    if (progress_.exchange(progress) != progress) emit progressChanged();
}

Platform::ErrorRef XQVanoGenericItemProgress::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void XQVanoGenericItemProgress::setError(const Platform::ErrorRef& error) {
    {
        std::lock_guard lock(mutex_);
        if (error_ == error) return;
        error_ = error;
    }
    // Emitted after the lock is released: a directly connected slot that calls error() would
    // otherwise lock the mutex twice on one thread.
    emit errorChanged();
}

QString XQVanoGenericItemProgress::progressLabelString() const {
    std::lock_guard lock(mutex_);
    return progressLabelString_;
}

void XQVanoGenericItemProgress::setProgressLabelString(const QString& label) {
    {
        std::lock_guard lock(mutex_);
        if (progressLabelString_ == label) return;
        progressLabelString_ = label;
    }
    emit progressLabelStringChanged();
}
