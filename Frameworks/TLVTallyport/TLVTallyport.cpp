/*
 * Turns transfer records into compact JSON and posts them to a web service, answering each record
 * through its own completion. A controller passes its records to one transport, settled when the
 * controller is made: the one given, else the process-wide default, else an HTTP transport over
 * the address in the user defaults. The default sits behind a mutex. Network work is queued to the
 * main thread, so with an address set a call does not wait for the service's answer.
 */
#include "Frameworks/TLVTallyport/TLVTallyport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <mutex>

#include "Platform/Dispatch.h"
#include "Platform/UserDefaults.h"

namespace TLVTallyport {
namespace {

// Guards the slot below: the controller's constructor and setDefaultTransport both take it before
// touching the slot. Mutex and slot are function-local statics, made on first use, so they are
// ready even for a controller built during another file's static initialization.
std::mutex& defaultTransportMutex() {
    static std::mutex mutex;
    return mutex;
}

TallyportTransportPtr& defaultTransportSlot() {
    static TallyportTransportPtr transport;
    return transport;
}

QJsonObject jsonForDisk(const TallyportDiskCreateForKern& disk) {
    return {{"id", disk.identifier.toString(QUuid::WithoutBraces)},
            {"name", disk.name},
            {"sortIndex", disk.sortIndex},
            {"kind", disk.kind}};
}

QJsonObject jsonForOptions(const TallyportTransferOptionsForKern& options) {
    return {{"showProgressNumbers", options.showProgressNumbers}, {"showTransferSpeeds", options.showTransferSpeeds}};
}

// Code 1 marks a record refused for want of an address. post() uses the HTTP status as the code
// where there is one, such as 404, and 2 where no status arrived.
Platform::ErrorRef noServiceError() {
    return Platform::makeError(kTallyportErrorDomain, 1, QStringLiteral("No Tallyport service is set."));
}

// The manager is never deleted, so its destructor cannot run at process exit, when the Qt
// application object may already be gone.
QNetworkAccessManager& networkManager() {
    // Made on the main thread, which all requests come from; it lives as long as the process.
    static QNetworkAccessManager* const manager = new QNetworkAccessManager;
    return *manager;
}

}  // namespace

// IDs are written without braces, the form updateTransfer also puts into its path, so both
// requests name a transfer alike. The completion stays out of the body, and a group without
// transfers gives an empty array.
QByteArray jsonForTransferGroup(const TallyportTransferGroupCreateForKern& group, const QString& appName, int appCode) {
    QJsonArray transfers;
    for (const TallyportTransferCreateForKern& transfer : group.transfers) {
        transfers.append(QJsonObject{{"id", transfer.transferID.toString(QUuid::WithoutBraces)},
                                     {"source", jsonForDisk(transfer.source)},
                                     {"destination", jsonForDisk(transfer.destination)},
                                     {"stateDescription", transfer.stateDescription},
                                     {"totalSize", transfer.totalSize},
                                     {"uploadedSize", transfer.uploadedSize},
                                     {"uploadSpeed", transfer.uploadSpeed},
                                     {"timeRemaining", transfer.timeRemaining},
                                     {"state", transfer.state},
                                     {"options", jsonForOptions(transfer.options)}});
    }
    const QJsonObject object{{"appName", appName},
                             {"appCode", appCode},
                             {"id", group.groupID.toString(QUuid::WithoutBraces)},
                             {"source", jsonForDisk(group.source)},
                             {"transfers", transfers},
                             {"options", jsonForOptions(group.options)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Source and destination are left out, as only the creating record sends them. The ID repeats the
// one in the request's path.
QByteArray jsonForTransferUpdate(const TallyportTransferUpdateForKern& update) {
    const QJsonObject object{{"id", update.transferID.toString(QUuid::WithoutBraces)},
                             {"stateDescription", update.stateDescription},
                             {"uploadedSize", update.uploadedSize},
                             {"uploadSpeed", update.uploadSpeed},
                             {"timeRemaining", update.timeRemaining},
                             {"state", update.state},
                             {"totalSize", update.totalSize},
                             {"options", jsonForOptions(update.options)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TallyportHTTPTransport::TallyportHTTPTransport(QString serviceURL) : serviceURL_(std::move(serviceURL)) {}

void TallyportHTTPTransport::createTransferGroup(const TallyportTransferGroupCreateForKern& group,
                                                 const QString& appName, int appCode) {
    post(QStringLiteral("/transfer-groups"), jsonForTransferGroup(group, appName, appCode), group.completion);
}

void TallyportHTTPTransport::updateTransfer(const TallyportTransferUpdateForKern& update) {
    post(QStringLiteral("/transfers/") + update.transferID.toString(QUuid::WithoutBraces),
         jsonForTransferUpdate(update), update.completion);
}

// Without an address the completion runs on the caller's thread before this returns, so a caller
// must not hold a lock its completion takes. Otherwise it runs on the main thread once the reply
// has finished.
void TallyportHTTPTransport::post(const QString& path, const QByteArray& body, const TallyportCompletion& completion) {
    if (serviceURL_.trimmed().isEmpty()) {
        if (completion) completion(noServiceError());
        return;
    }
    const QUrl url(serviceURL_.trimmed() + path);
    // Everything is captured by value and `this` is not, so the record and even the transport may
    // be gone by the time the queue runs this.
    Platform::DispatchQueue::main()->async([url, body, completion] {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = networkManager().post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completion] {
            // Deletion waits for the event loop, so the reply can still be read below. It comes
            // before the early return so that a record without a completion does not leak its
            // reply.
            reply->deleteLater();
            // The attribute is unset when no HTTP answer came, for example on a refused
            // connection, and toInt() then gives 0.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (!completion) return;
            if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
                completion(nullptr);
            } else {
                completion(Platform::makeError(
                    kTallyportErrorDomain, status > 0 ? status : 2,
                    QStringLiteral("The Tallyport service did not take the record: %1").arg(reply->errorString())));
            }
        });
    });
}

TallyportControllerForKern::TallyportControllerForKern(const QString& appName, int appCode)
    : TallyportControllerForKern(appName, appCode, nullptr) {}

TallyportControllerForKern::TallyportControllerForKern(const QString& appName, int appCode,
                                                       TallyportTransportPtr transport)
    : appName_(appName), appCode_(appCode), transport_(std::move(transport)) {
    // The lock covers only copying the shared pointer. A controller keeps the transport it got
    // here, so a later change of the default or of the stored address does not reach it.
    if (!transport_) {
        std::lock_guard lock(defaultTransportMutex());
        transport_ = defaultTransportSlot();
    }
    if (!transport_) {
        transport_ = std::make_shared<TallyportHTTPTransport>(
            Platform::UserDefaults::standard().stringForKey(kTallyportServiceURLKey));
    }
}

void TallyportControllerForKern::createTransferGroup(const TallyportTransferGroupCreateForKern& group) {
    // The application's name and code go out with the group only; an update is matched by its
    // transfer ID.
    transport_->createTransferGroup(group, appName_, appCode_);
}

void TallyportControllerForKern::updateTransfer(const TallyportTransferUpdateForKern& update) {
    transport_->updateTransfer(update);
}

void TallyportControllerForKern::setDefaultTransport(TallyportTransportPtr transport) {
    // The replaced transport may be destroyed with the lock held, so its destructor must not set
    // the default or make a controller that looks it up.
    std::lock_guard lock(defaultTransportMutex());
    defaultTransportSlot() = std::move(transport);
}

}  // namespace TLVTallyport
