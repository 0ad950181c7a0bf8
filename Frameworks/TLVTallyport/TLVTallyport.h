// Our stand-in for the maker's monitoring framework: the records a program sends to the Tallyport service
// (a transfer group with its transfers, then updates of each transfer) and the controller that sends them.
// How records reach the service is a transport: the HTTP transport posts them to the address in the user
// default "TallyportServiceURL", which is empty by default; with no address nothing is sent and each record's
// completion reports that no service is set. Tests give the controller a transport of their own.
#pragma once

#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Error.h"

namespace TLVTallyport {

// Called once per record with the service's answer: no error when it took the record. Any thread.
using TallyportCompletion = std::function<void(const Platform::ErrorRef& error)>;

// Tallyport state numbers.
enum class TallyportState : int { running = 3, cancelled = 7, finished = 8, finishedWithErrors = 9 };

inline const QString kTallyportErrorDomain = QStringLiteral("TLVTallyport");
inline const QString kTallyportServiceURLKey = QStringLiteral("TallyportServiceURL");

// One end of a transfer (a disk, a folder, a preset).
struct TallyportDiskCreateForKern {
    QUuid identifier;
    QString name;
    int sortIndex = 0;
    QString kind;

    static TallyportDiskCreateForKern sourceWithIdNameSortIndexKind(const QUuid& identifier, const QString& name,
                                                                    int sortIndex, const QString& kind) {
        return {identifier, name, sortIndex, kind};
    }
};

struct TallyportTransferOptionsForKern {
    bool showProgressNumbers = false;
    bool showTransferSpeeds = false;
};

// Sizes, speeds and times are whole numbers in the program's own unit (media seconds for a conversion).
struct TallyportTransferCreateForKern {
    QUuid transferID;
    TallyportDiskCreateForKern source;
    TallyportDiskCreateForKern destination;
    QString stateDescription;
    qint64 totalSize = 0;
    qint64 uploadedSize = 0;
    qint64 uploadSpeed = 0;
    qint64 timeRemaining = 0;
    int state = 0;
    TallyportTransferOptionsForKern options;
};

struct TallyportTransferGroupCreateForKern {
    QUuid groupID;
    TallyportDiskCreateForKern source;
    std::vector<TallyportTransferCreateForKern> transfers;
    TallyportTransferOptionsForKern options;
    TallyportCompletion completion;
};

struct TallyportTransferUpdateForKern {
    QUuid transferID;
    QString stateDescription;
    qint64 uploadedSize = 0;
    qint64 uploadSpeed = 0;
    qint64 timeRemaining = 0;
    int state = 0;
    qint64 totalSize = 0;
    TallyportTransferOptionsForKern options;
    TallyportCompletion completion;
};

// How records reach the service. Each call answers through the record's completion, once, on any thread, or
// never when the service never answers.
class TallyportTransport {
public:
    virtual ~TallyportTransport() = default;
    virtual void createTransferGroup(const TallyportTransferGroupCreateForKern& group, const QString& appName,
                                     int appCode) = 0;
    virtual void updateTransfer(const TallyportTransferUpdateForKern& update) = 0;
};

using TallyportTransportPtr = std::shared_ptr<TallyportTransport>;

// Posts each record as JSON to <service>/transfer-groups and <service>/transfers/<transfer ID>; a 2xx answer
// takes the record. Requests go from the main thread. Without a service address every record is refused with
// an error saying so, and nothing leaves the machine.
class TallyportHTTPTransport : public TallyportTransport {
public:
    explicit TallyportHTTPTransport(QString serviceURL);
    void createTransferGroup(const TallyportTransferGroupCreateForKern& group, const QString& appName,
                             int appCode) override;
    void updateTransfer(const TallyportTransferUpdateForKern& update) override;

private:
    void post(const QString& path, const QByteArray& body, const TallyportCompletion& completion);
    QString serviceURL_;
};

// The framework's controller for one application.
class TallyportControllerForKern {
public:
    // The transport over the user default "TallyportServiceURL" (empty: no service).
    TallyportControllerForKern(const QString& appName, int appCode);
    TallyportControllerForKern(const QString& appName, int appCode, TallyportTransportPtr transport);

    const QString& appName() const { return appName_; }
    int appCode() const { return appCode_; }

    void createTransferGroup(const TallyportTransferGroupCreateForKern& group);
    void updateTransfer(const TallyportTransferUpdateForKern& update);

    // The transport new controllers get; null puts back the HTTP transport over the user default. For tests.
    static void setDefaultTransport(TallyportTransportPtr transport);

private:
    QString appName_;
    int appCode_ = 0;
    TallyportTransportPtr transport_;
};

using TallyportControllerForKernPtr = std::shared_ptr<TallyportControllerForKern>;

// The records as the service reads them.
QByteArray jsonForTransferGroup(const TallyportTransferGroupCreateForKern& group, const QString& appName, int appCode);
QByteArray jsonForTransferUpdate(const TallyportTransferUpdateForKern& update);

}  // namespace TLVTallyport
