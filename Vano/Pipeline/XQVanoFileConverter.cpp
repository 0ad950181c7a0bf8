#include "Vano/Pipeline/XQVanoFileConverter.h"

#include <QFileInfo>

namespace {

// Sets a guarded field and emits the change signal outside the lock when the value changed.
template <typename T, typename Signal>
void assignGuarded(XQVanoFileConverter* self, std::mutex& mutex, T& field, const T& value, Signal signal) {
    {
        std::lock_guard lock(mutex);
        if (field == value) return;
        field = value;
    }
    if constexpr (std::is_invocable_v<Signal, XQVanoFileConverter*, T>) {
        (self->*signal)(value);
    } else {
        (self->*signal)();
    }
}

}  // namespace

XQVanoFileConverter::XQVanoFileConverter() = default;
XQVanoFileConverter::~XQVanoFileConverter() = default;

XQVanoSourceClipItemPtr XQVanoFileConverter::sourceClip() const {
    std::lock_guard lock(mutex_);
    return sourceClip_;
}

void XQVanoFileConverter::setSourceClip(const XQVanoSourceClipItemPtr& clip) {
    XQVanoSourceClipItemPtr copy = clip ? clip->copy() : nullptr;
    std::lock_guard lock(mutex_);
    sourceClip_ = std::move(copy);
}

QUrl XQVanoFileConverter::destinationURL() const {
    std::lock_guard lock(mutex_);
    return destinationURL_;
}

void XQVanoFileConverter::setDestinationURL(const QUrl& url) {
    {
        std::lock_guard lock(mutex_);
        if (destinationURL_ == url) return;
        destinationURL_ = url;
        if (progressLabelString_.isNull()) progressLabelString_ = QFileInfo(url.path()).fileName();
    }
    emit destinationURLChanged();
}

int XQVanoFileConverter::outputType() const {
    std::lock_guard lock(mutex_);
    return outputType_;
}

void XQVanoFileConverter::setOutputType(int type) {
    std::lock_guard lock(mutex_);
    outputType_ = type;
}

QVariantMap XQVanoFileConverter::videoSettings() const {
    std::lock_guard lock(mutex_);
    return videoSettings_;
}

void XQVanoFileConverter::setVideoSettings(const QVariantMap& settings) {
    std::lock_guard lock(mutex_);
    videoSettings_ = settings;
}

QVariantMap XQVanoFileConverter::audioSettings() const {
    std::lock_guard lock(mutex_);
    return audioSettings_;
}

void XQVanoFileConverter::setAudioSettings(const QVariantMap& settings) {
    std::lock_guard lock(mutex_);
    audioSettings_ = settings;
}

XQVanoConverterDelegate* XQVanoFileConverter::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void XQVanoFileConverter::setDelegate(XQVanoConverterDelegate* delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

XQMetadataContainerPtr XQVanoFileConverter::metadata() const {
    std::lock_guard lock(mutex_);
    return metadata_;
}

void XQVanoFileConverter::setMetadata(const XQMetadataContainerPtr& metadata) {
    XQMetadataContainerPtr copy = metadata ? metadata->copy() : nullptr;
    std::lock_guard lock(mutex_);
    metadata_ = std::move(copy);
}

int XQVanoFileConverter::audioTrackCount() const {
    std::lock_guard lock(mutex_);
    return audioTrackCount_;
}

void XQVanoFileConverter::setAudioTrackCount(int count) {
    std::lock_guard lock(mutex_);
    audioTrackCount_ = count;
}

int XQVanoFileConverter::progressType() const {
    std::lock_guard lock(mutex_);
    return progressType_;
}

void XQVanoFileConverter::setProgressType(int type) {
    std::lock_guard lock(mutex_);
    progressType_ = type;
}

int XQVanoFileConverter::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void XQVanoFileConverter::setStatus(int status) {
    assignGuarded(this, mutex_, status_, status, &XQVanoFileConverter::statusChanged);
}

float XQVanoFileConverter::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

void XQVanoFileConverter::setProgress(float progress) {
    assignGuarded(this, mutex_, progress_, progress, &XQVanoFileConverter::progressChanged);
}

Platform::ErrorRef XQVanoFileConverter::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void XQVanoFileConverter::setError(const Platform::ErrorRef& error) {
    assignGuarded(this, mutex_, error_, error, &XQVanoFileConverter::errorChanged);
}

QString XQVanoFileConverter::progressLabelString() const {
    std::lock_guard lock(mutex_);
    return progressLabelString_;
}

void XQVanoFileConverter::setProgressLabelString(const QString& label) {
    std::lock_guard lock(mutex_);
    progressLabelString_ = label;
}

QUuid XQVanoFileConverter::tolvaneTallyportTransferID() const {
    std::lock_guard lock(mutex_);
    return tolvaneTallyportTransferID_;
}

void XQVanoFileConverter::setTolvaneTallyportTransferID(const QUuid& identifier) {
    std::lock_guard lock(mutex_);
    tolvaneTallyportTransferID_ = identifier;
}

QUuid XQVanoFileConverter::batchID() const {
    std::lock_guard lock(mutex_);
    return batchID_;
}

void XQVanoFileConverter::setBatchID(const QUuid& identifier) {
    std::lock_guard lock(mutex_);
    batchID_ = identifier;
}

double XQVanoFileConverter::lastTimestamp() const {
    std::lock_guard lock(mutex_);
    return lastTimestamp_;
}

void XQVanoFileConverter::setLastTimestamp(double value) {
    std::lock_guard lock(mutex_);
    lastTimestamp_ = value;
}

float XQVanoFileConverter::lastProgress() const {
    std::lock_guard lock(mutex_);
    return lastProgress_;
}

void XQVanoFileConverter::setLastProgress(float value) {
    std::lock_guard lock(mutex_);
    lastProgress_ = value;
}

double XQVanoFileConverter::accumulatedTimeElapsed() const {
    std::lock_guard lock(mutex_);
    return accumulatedTimeElapsed_;
}

void XQVanoFileConverter::setAccumulatedTimeElapsed(double value) {
    std::lock_guard lock(mutex_);
    accumulatedTimeElapsed_ = value;
}

float XQVanoFileConverter::accumulatedProgressDelta() const {
    std::lock_guard lock(mutex_);
    return accumulatedProgressDelta_;
}

void XQVanoFileConverter::setAccumulatedProgressDelta(float value) {
    std::lock_guard lock(mutex_);
    accumulatedProgressDelta_ = value;
}
