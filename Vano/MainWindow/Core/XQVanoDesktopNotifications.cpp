/*
 * Sends a notice to the desktop's notification service over the session D-Bus, or logs a warning
 * when the service is not there.
 */
#include "Vano/MainWindow/Core/XQVanoDesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>
#include <mutex>

#include "Frameworks/PLXLogging/PLXLogging.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

void XQVanoDesktopNotifications::deliverNotification(const QString& title, const QString& informativeText,
                                                     bool playsDefaultSound) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Tested in this order because the bus interface is available only on a connected bus.
    const bool served = bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService);
    if (!served) {
        // The flag is static, so the warning is logged once per process, not for every notice.
        static std::once_flag logged;
        std::call_once(logged, [] {
            PLXLogWarning(
                "No desktop notification service is running: notices such as \"Conversions Finished\" "
                "are not shown.");
        });
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                         kService, QStringLiteral("Notify"));
    QVariantMap hints;
    if (playsDefaultSound) hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // Order and types must match the service's Notify signature, hence the explicit quint32 and
    // qint32. The 0 replaces no earlier notice, and -1 leaves the time it stays up to the server.
    notify << QStringLiteral("Vellorin") << quint32(0) << QString() << title << informativeText << QStringList()
           << hints << qint32(-1);
    // Nothing waits for the server's answer.
    bus.asyncCall(notify);
}
