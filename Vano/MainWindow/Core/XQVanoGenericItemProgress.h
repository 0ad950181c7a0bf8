// A progress list entry for work that is not a file conversion (the preprocessing of a batch): a plain holder
// of what the list shows. Everything but the two identifiers may be read and written from any thread; each
// change is announced (from the thread that made it), so a row can follow its entry. Copying an entry means
// sharing it: the list keys its rows by entry.
#pragma once

#include <QObject>
#include <QUuid>
#include <atomic>
#include <memory>
#include <mutex>

#include "Vano/Pipeline/XQVanoFileConverter.h"

class XQVanoGenericItemProgress : public QObject, public XQVanoBatchItemProgress {
    Q_OBJECT
    Q_PROPERTY(int progressType READ progressType WRITE setProgressType NOTIFY progressTypeChanged)
    Q_PROPERTY(int status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(float progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(Platform::ErrorRef error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(QString progressLabelString READ progressLabelString WRITE setProgressLabelString NOTIFY
                   progressLabelStringChanged)

public:
    // Everything zero or none.
    XQVanoGenericItemProgress() = default;

    int progressType() const override { return progressType_.load(); }
    void setProgressType(int type) override;
    int status() const override { return status_.load(); }
    void setStatus(int status) override;
    float progress() const override { return progress_.load(); }
    void setProgress(float progress) override;
    Platform::ErrorRef error() const override;
    void setError(const Platform::ErrorRef& error) override;
    QString progressLabelString() const override;
    void setProgressLabelString(const QString& label) override;
    // Plain: set by the thread that builds the batch before the entry is shared.
    QUuid tolvaneTallyportTransferID() const override { return tolvaneTallyportTransferID_; }
    void setTolvaneTallyportTransferID(const QUuid& identifier) override { tolvaneTallyportTransferID_ = identifier; }
    QUuid batchID() const override { return batchID_; }
    void setBatchID(const QUuid& identifier) override { batchID_ = identifier; }

signals:
    void progressTypeChanged();
    void statusChanged();
    void progressChanged();
    void errorChanged();
    void progressLabelStringChanged();

private:
    std::atomic<int> progressType_{0};
    std::atomic<int> status_{0};
    std::atomic<float> progress_{0};
    mutable std::mutex mutex_;  // guards the error and the label
    Platform::ErrorRef error_;
    QString progressLabelString_;
    QUuid tolvaneTallyportTransferID_;
    QUuid batchID_;
};

using XQVanoGenericItemProgressPtr = std::shared_ptr<XQVanoGenericItemProgress>;
