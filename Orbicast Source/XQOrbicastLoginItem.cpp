/*
 * Turns a login item's folder into the name and socket path of the service it stands for, without
 * connecting to it. A bare name is first resolved inside the application bundle and then takes the
 * same way as a URL. The checks run in order (folder, identifier, matching name), and the first
 * that fails ends the call with its reason in the error, if the caller asked for one.
 */
#include "Orbicast Source/XQOrbicastLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Orbicast Source/XQOrbicastWire.h"
#include "PellixKit/Core/ResourceBundle.h"

namespace XQOrbicastLoginItem {
namespace {

constexpr qint64 kInvalidArgument = 22;
// An information file is small; a larger one is not read.
constexpr qint64 kMaximumInfoSize = 1024 * 1024;

Platform::ErrorRef loginItemError(const QUrl& url, const QString& reason, const QString& description = {}) {
    QVariantMap userInfo{{XQOrbicastURLErrorKey, url}, {Platform::NSLocalizedFailureReasonErrorKey, reason}};
    if (!description.isEmpty()) userInfo.insert(Platform::NSLocalizedDescriptionKey, description);
    return std::make_shared<const Platform::Error>(XQOrbicastPOSIXErrorDomain, kInvalidArgument, userInfo);
}

// The bundle's identifier, or a null text when it has none.
QString bundleIdentifier(const QString& bundle) {
    // The size is checked before the file is opened. A missing or oversized file, broken JSON and
    // an identifier that is not a string all give a null text, which the caller reports as a
    // bundle without an identifier.
    QFile info(QDir(bundle).filePath(QStringLiteral("Contents/Info.json")));
    if (!QFileInfo(info.fileName()).isFile() || info.size() > kMaximumInfoSize || !info.open(QIODevice::ReadOnly))
        return {};
    const QJsonValue identifier =
        QJsonDocument::fromJson(info.readAll()).object().value(QStringLiteral("CFBundleIdentifier"));
    return identifier.isString() ? identifier.toString() : QString();
}

}  // namespace

QUrl mainBundleURL() {
    const std::optional<PellixKit::Bundle> bundle = PellixKit::Bundle::locate(PellixKit::Bundle::candidateFolders());
    return bundle ? bundle->bundleURL() : QUrl();
}

std::optional<XQOrbicastServiceConnection> initWithLoginItemName(const QString& name, Platform::ErrorRef* error) {
    const QString bundle = mainBundleURL().toLocalFile();
    const QString folder = QDir(bundle).filePath(QStringLiteral("Contents/Library/LoginItems"));
    return initWithLoginItemURL(QUrl::fromLocalFile(QDir(folder).filePath(name)), error);
}

std::optional<XQOrbicastServiceConnection> initWithLoginItemURL(const QUrl& url, Platform::ErrorRef* error) {
    const QString path = url.toLocalFile();
    if (!url.isLocalFile() || !QFileInfo(path).isDir()) {
        if (error) *error = loginItemError(url, QStringLiteral("failed to load bundle"));
        return std::nullopt;
    }
    const QString identifier = bundleIdentifier(path);
    if (identifier.isEmpty()) {
        if (error) *error = loginItemError(url, QStringLiteral("bundle has no identifier"));
        return std::nullopt;
    }
    // cleanPath drops a trailing slash, after which QFileInfo would see an empty name. Only the
    // last extension is cut: "com.example.scope.app" gives "com.example.scope".
    const QString fileName = QFileInfo(QDir::cleanPath(path)).completeBaseName();
    if (identifier != fileName) {
        if (error) {
            *error =
                loginItemError(url, QStringLiteral("bundle identifier does not match file name"),
                               QStringLiteral("expected bundle identifier \"%1\" for login item \"%2\", got \"%3\"")
                                   .arg(fileName, url.toString(), identifier));
        }
        return std::nullopt;
    }
    PLXLogInfo("The login item %s is not started at login: there is no login-item service here.",
               qPrintable(identifier));
    // The socket path is empty when the socket folder cannot be used; no error is set for that.
    return XQOrbicastServiceConnection{identifier, Orbicast::serviceSocketPath(identifier)};
}

}  // namespace XQOrbicastLoginItem
