/*
 * Carries out the workspace calls with Qt's desktop services, the mimeapps.list files and the
 * session bus. Finding an application goes from document to MIME type, from type to the entry
 * names listed as defaults, and from a name to an installed desktop file. Showing files asks the
 * file manager over D-Bus and falls back to opening the first item's folder.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStringList>

#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"

namespace TLVSystemServicesInjection {
namespace {

// The cast also gives null when no application object exists yet, so that case counts as not
// graphical.
bool hasGraphicalApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The desktop entries that mimeapps.list files name as defaults for the type, most specific file first.
QStringList defaultDesktopEntries(const QString& mimeType) {
    QStringList lists;
    // The order decides which default wins: configuration folders come before application folders,
    // and Qt lists the user's own folder first in each group.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation) +
                                     QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        lists.append(QDir(folder).filePath(QStringLiteral("mimeapps.list")));
    }
    QStringList entries;
    for (const QString& path : lists) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        bool inDefaults = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // Each section header sets the flag anew, so lines under other sections, such as
                // added associations, are not taken for defaults.
                inDefaults = line == u"[Default Applications]";
                continue;
            }
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            // Under the right header, "text/plain=a.desktop;b.desktop;" gives a.desktop and then
            // b.desktop for text/plain. The type must match exactly; parent types are not tried.
            if (!inDefaults || equals < 0 || line.left(equals).trimmed() != mimeType) continue;
            for (const QString& entry : line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                entries.append(entry.trimmed());
        }
    }
    return entries;
}

std::optional<QUrl> desktopEntryURL(const QString& entry) {
    // An entry name is a file name, never a path.
    if (entry.isEmpty() || entry.contains(QLatin1Char('/'))) return std::nullopt;
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
    if (path.isEmpty()) return std::nullopt;
    return QUrl::fromLocalFile(path);
}

}  // namespace

Workspace& Workspace::shared() {
    static Workspace workspace;
    return workspace;
}

// The check comes first so that openUrl is not reached without a graphical application.
bool Workspace::open(const QUrl& url) { return hasGraphicalApplication() && QDesktopServices::openUrl(url); }

RunningApplication Workspace::open(const QList<QUrl>&, const QUrl&, const OpenConfiguration&) {
    throw WorkspaceError(QStringLiteral("Opening documents with a chosen application is not supported on Linux."));
}

std::optional<QUrl> Workspace::urlForApplication(const QUrl& documentURL) {
    const QMimeDatabase database;
    const QMimeType type = documentURL.isLocalFile() ? database.mimeTypeForFile(documentURL.toLocalFile())
                                                     : database.mimeTypeForUrl(documentURL);
    return urlForApplication(type);
}

std::optional<QUrl> Workspace::urlForApplication(const QMimeType& contentType) {
    if (!contentType.isValid()) return std::nullopt;
    for (const QString& entry : defaultDesktopEntries(contentType.name())) {
        // A listed default may no longer be installed; it is passed over and the next name is
        // tried.
        if (auto url = desktopEntryURL(entry)) return url;
    }
    return std::nullopt;
}

std::optional<QUrl> Workspace::urlForApplicationWithBundleIdentifier(const QString& bundleIdentifier) {
    return desktopEntryURL(bundleIdentifier + QStringLiteral(".desktop"));
}

QIcon Workspace::icon(const QMimeType& contentType) {
    // The type's own icon is preferred, then its generic one; if the theme has neither, the icon
    // is null.
    return QIcon::fromTheme(contentType.iconName(), QIcon::fromTheme(contentType.genericIconName()));
}

bool Workspace::setIcon(const std::optional<QImage>&, const QString&, IconCreationOptions) { return false; }

void Workspace::activateFileViewerSelecting(const QList<QUrl>& urls) {
    if (urls.isEmpty()) return;
    QStringList uris;
    for (const QUrl& url : urls) uris.append(url.toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the URIs and a startup identifier; the second argument must be present, even
    // empty, for the call to match the method's signature.
    call << uris << QString();
    const QUrl first = urls.first();
    // The URL is captured by value because this may run after the function has returned. For
    // /srv/films/a.mov it opens /srv/films; for an item that is not a local file it does nothing.
    const auto openFolder = [first] {
        if (first.isLocalFile())
            Workspace::shared().open(QUrl::fromLocalFile(QFileInfo(first.toLocalFile()).absolutePath()));
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return openFolder();
    // Without an application object there is no event loop to bring the answer, so this call
    // blocks until the reply or an error.
    if (!QCoreApplication::instance()) {
        if (bus.call(call).type() != QDBusMessage::ReplyMessage) openFolder();
        return;
    }
    // The file manager may have to start first, which takes seconds: the caller's window goes on meanwhile.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The watcher deletes itself through the event loop, as it is still emitting its signal here;
    // until then the application object owns it.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, openFolder] {
        if (watcher->isError()) openFolder();
        watcher->deleteLater();
    });
}

}  // namespace TLVSystemServicesInjection
