#include "Vano/MainWindow/Core/XQVanoConversion.h"

#include "Vano/Pipeline/XQVanoBatchProgressTotals.h"

int XQVanoGenericItemProgress::progressType() const {
    std::lock_guard lock(mutex_);
    return progressType_;
}

void XQVanoGenericItemProgress::setProgressType(int value) {
    std::lock_guard lock(mutex_);
    progressType_ = value;
}

int XQVanoGenericItemProgress::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void XQVanoGenericItemProgress::setStatus(int value) {
    std::lock_guard lock(mutex_);
    status_ = value;
}

float XQVanoGenericItemProgress::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

void XQVanoGenericItemProgress::setProgress(float value) {
    std::lock_guard lock(mutex_);
    progress_ = value;
}

QString XQVanoGenericItemProgress::progressLabelString() const {
    std::lock_guard lock(mutex_);
    return progressLabelString_;
}

void XQVanoGenericItemProgress::setProgressLabelString(const QString& value) {
    std::lock_guard lock(mutex_);
    progressLabelString_ = value;
}

QUuid XQVanoGenericItemProgress::tolvaneTallyportTransferID() const {
    std::lock_guard lock(mutex_);
    return tolvaneTallyportTransferID_;
}

void XQVanoGenericItemProgress::setTolvaneTallyportTransferID(const QUuid& value) {
    std::lock_guard lock(mutex_);
    tolvaneTallyportTransferID_ = value;
}

QUuid XQVanoGenericItemProgress::batchID() const {
    std::lock_guard lock(mutex_);
    return batchID_;
}

void XQVanoGenericItemProgress::setBatchID(const QUuid& value) {
    std::lock_guard lock(mutex_);
    batchID_ = value;
}

Platform::ErrorRef XQVanoGenericItemProgress::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void XQVanoGenericItemProgress::setError(const Platform::ErrorRef& error) {
    std::lock_guard lock(mutex_);
    error_ = error;
}

XQVanoFileConverterConversion::XQVanoFileConverterConversion(XQVanoFileConverterPtr converter)
    : converter_(std::move(converter)) {
    converter_->setDelegate(this);
}

XQVanoFileConverterConversion::~XQVanoFileConverterConversion() {
    if (converter_->delegate() == this) converter_->setDelegate(nullptr);
}

double XQVanoFileConverterConversion::seconds() const {
    return XQVanoBatchProgressTotals::durationSeconds(converter_->sourceClip());
}

void XQVanoFileConverterConversion::fileConverterSetProgressValue(XQVanoFileConverter*, float value) {
    if (listener_) listener_->conversionSetProgressValue(this, value);
}

void XQVanoFileConverterConversion::fileConverterFinishedWriting(XQVanoFileConverter*) {
    if (listener_) listener_->conversionFinished(this);
}
