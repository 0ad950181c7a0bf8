// Connections to a helper program the application carries as a login item (on the platform of origin, the scope
// server ran as one). A login item is a bundle folder, "<application bundle>/Contents/Library/LoginItems/<name>",
// whose "Contents/Info.json" names its identifier ("CFBundleIdentifier"); the identifier must be the folder's
// name less its extension. The connection goes to the service of that identifier, a socket in the link's folder.
// Nothing is started at login here: there is no login-item service to enable it with.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "Platform/Error.h"

// The POSIX error domain, whose code 22 (EINVAL) the helper fails with.
inline const QString XQOrbicastPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
inline const QString XQOrbicastURLErrorKey = QStringLiteral("NSURL");

// A connection to a service, not opened yet.
struct XQOrbicastServiceConnection {
    QString serviceName;
    // The service's socket.
    QString socketPath;
};

namespace XQOrbicastLoginItem {

// The application bundle: the program's resources folder.
QUrl mainBundleURL();
// The login item of that name in the application bundle; see initWithLoginItemURL.
std::optional<XQOrbicastServiceConnection> initWithLoginItemName(const QString& name, Platform::ErrorRef* error);
// A connection to the service the login item at the URL names; none with an error (POSIX domain, code 22, the URL
// and the reason in its user info) when the bundle does not load, has no identifier, or its identifier is not its
// file name less the extension.
std::optional<XQOrbicastServiceConnection> initWithLoginItemURL(const QUrl& url, Platform::ErrorRef* error);

}  // namespace XQOrbicastLoginItem
