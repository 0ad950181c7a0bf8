// Converts one source clip into one output file. The batch builder makes one converter per clip and fills in
// its output type, destination, metadata and settings dictionaries; the main window or the command line then
// starts it. Observed properties (status, progress, error, destinationURL) change on the main thread.
#pragma once

#include <QObject>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <memory>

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
