// Converts one source clip into one output file. The batch builder makes one converter per clip and fills in
// its output type, destination, metadata and settings dictionaries; the main window or the command line then
// starts it. Observed properties (status, progress, error, destinationURL) change on the main thread.
#pragma once

#include <QObject>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <memory>
#include <mutex>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Platform/Error.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

class XQVanoFileConverter;
using XQVanoFileConverterPtr = std::shared_ptr<XQVanoFileConverter>;

// What the progress list shows of a converter or of its other entries.
class XQVanoBatchItemProgress {
public:
    virtual ~XQVanoBatchItemProgress() = default;
    virtual int progressType() const = 0;
    virtual void setProgressType(int type) = 0;
    virtual int status() const = 0;
    virtual void setStatus(int status) = 0;
    virtual float progress() const = 0;
    virtual void setProgress(float progress) = 0;
    virtual Platform::ErrorRef error() const = 0;
    virtual void setError(const Platform::ErrorRef& error) = 0;
    virtual QString progressLabelString() const = 0;
    virtual void setProgressLabelString(const QString& label) = 0;
    virtual QUuid tolvaneTallyportTransferID() const = 0;
    virtual void setTolvaneTallyportTransferID(const QUuid& identifier) = 0;
    virtual QUuid batchID() const = 0;
    virtual void setBatchID(const QUuid& identifier) = 0;
};

// Receives a converter's progress and its finish notice, both on the main thread.
class XQVanoConverterDelegate {
public:
    virtual ~XQVanoConverterDelegate() = default;
    virtual void fileConverterSetProgressValue(XQVanoFileConverter* converter, float value) = 0;
    virtual void fileConverterFinishedWriting(XQVanoFileConverter* converter) = 0;
};

// Status values shared with the progress list and the command line.
enum class XQVanoConverterStatus : int { queued = 0, converting = 1, finished = 2, cancelled = 3, paused = 4 };

// Output types handed to the kit's writer registry.
enum class XQVanoOutputType : int { quickTime = 0, mxf = 1, opAtomMXF = 2, mpeg4 = 3 };

// The converter. Copying a converter gives the converter itself, so it is handled through shared pointers.
// Fields are guarded by one mutex, since status may change on any thread while the main thread reads it.
class XQVanoFileConverter : public QObject,
                            public XQVanoBatchItemProgress,
                            public std::enable_shared_from_this<XQVanoFileConverter> {
    Q_OBJECT
    Q_PROPERTY(int status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(float progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(Platform::ErrorRef error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(QUrl destinationURL READ destinationURL WRITE setDestinationURL NOTIFY destinationURLChanged)

public:
    XQVanoFileConverter();
    ~XQVanoFileConverter() override;

    // Set by the copy that the setter makes (the copy keeps the clip's identity).
    XQVanoSourceClipItemPtr sourceClip() const;
    void setSourceClip(const XQVanoSourceClipItemPtr& clip);
    QUrl destinationURL() const;
    // Also sets the progress label to the URL's last path component while that label is unset.
    void setDestinationURL(const QUrl& url);
    int outputType() const;
    void setOutputType(int type);
    QVariantMap videoSettings() const;
    void setVideoSettings(const QVariantMap& settings);
    QVariantMap audioSettings() const;
    void setAudioSettings(const QVariantMap& settings);
    // Held weakly: the delegate outlives the converters it watches.
    XQVanoConverterDelegate* delegate() const;
    void setDelegate(XQVanoConverterDelegate* delegate);
    // Copied on set.
    XQMetadataContainerPtr metadata() const;
    void setMetadata(const XQMetadataContainerPtr& metadata);
    int audioTrackCount() const;
    void setAudioTrackCount(int count);

    int progressType() const override;
    void setProgressType(int type) override;
    int status() const override;
    void setStatus(int status) override;
    float progress() const override;
    void setProgress(float progress) override;
    Platform::ErrorRef error() const override;
    void setError(const Platform::ErrorRef& error) override;
    QString progressLabelString() const override;
    void setProgressLabelString(const QString& label) override;
    QUuid tolvaneTallyportTransferID() const override;
    void setTolvaneTallyportTransferID(const QUuid& identifier) override;
    QUuid batchID() const override;
    void setBatchID(const QUuid& identifier) override;

    // Bookkeeping of the progress reports to the monitoring service.
    double lastTimestamp() const;
    void setLastTimestamp(double value);
    float lastProgress() const;
    void setLastProgress(float value);
    double accumulatedTimeElapsed() const;
    void setAccumulatedTimeElapsed(double value);
    float accumulatedProgressDelta() const;
    void setAccumulatedProgressDelta(float value);

signals:
    void statusChanged(int status);
    void progressChanged(float progress);
    void errorChanged();
    void destinationURLChanged();

private:
    mutable std::mutex mutex_;
    XQVanoSourceClipItemPtr sourceClip_;
    QUrl destinationURL_;
    int outputType_ = 0;
    QVariantMap videoSettings_;
    QVariantMap audioSettings_;
    XQVanoConverterDelegate* delegate_ = nullptr;
    XQMetadataContainerPtr metadata_;
    int audioTrackCount_ = 0;
    int progressType_ = 0;
    int status_ = 0;
    float progress_ = 0;
    Platform::ErrorRef error_;
    QString progressLabelString_;
    QUuid tolvaneTallyportTransferID_;
    QUuid batchID_;
    double lastTimestamp_ = 0;
    float lastProgress_ = 0;
    double accumulatedTimeElapsed_ = 0;
    float accumulatedProgressDelta_ = 0;
};
