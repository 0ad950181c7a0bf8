/*
 * Keeps a process-wide map from identifiers to holds on logind inhibitor locks. Creating an
 * assertion talks to D-Bus first and takes the mutex only to number and store the hold; releasing
 * moves the hold out under the mutex and destroys it afterwards. When no lock can be had, an empty
 * hold is stored all the same, so callers handle both cases alike.
 */
#include "Platform/PowerAssertion.h"

#include <QFileInfo>
#include <map>
#include <memory>
#include <mutex>

#include "Platform/LogSink.h"

#if defined(VELLORIN_HAVE_QTDBUS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#endif

namespace Platform {
namespace {

// What an assertion holds: the inhibitor's file descriptor while logind keeps the lock, else nothing.
struct Hold {
#if defined(VELLORIN_HAVE_QTDBUS)
    QDBusUnixFileDescriptor inhibitor;
#endif
};

// Guards held and lastIdentifier.
std::mutex mutex;
std::map<PowerAssertionID, std::unique_ptr<Hold>> held;
PowerAssertionID lastIdentifier = 0;
std::once_flag unavailableLogged;
#if defined(VELLORIN_HAVE_QTDBUS)
constexpr int kCallTimeoutMs = 5000;
#endif

// Says once per process, at info level, that assertions hold nothing here.
void noteUnavailable(const QString& reason) {
    // The first call uses up the flag even when info is not logged, so raising the log level later
    // brings no message.
    std::call_once(unavailableLogged, [&] {
        if (!isLogged(LogSeverity::info)) return;
        writeLogLine(QStringLiteral("Power assertions hold nothing here (%1): the system may sleep while work runs.")
                         .arg(reason)
                         .toUtf8());
    });
}

#if defined(VELLORIN_HAVE_QTDBUS)
// logind's inhibitor kind for an assertion type.
QString inhibitorWhat(const QString& type) {
    // Any type other than the system sleep one falls back to "idle".
    return type == kPowerAssertionTypePreventSystemSleep ? QStringLiteral("sleep") : QStringLiteral("idle");
}

// Whether a system bus may be there at all. Without one, D-Bus is not started: it would only spend a thread
// on finding out.
bool systemBusMayExist() {
    return qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS") ||
           QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")) ||
           QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
}
#endif

// Never returns null: each failure is noted and leaves the hold empty. The bus call may block for
// up to kCallTimeoutMs, so this runs without the mutex.
std::unique_ptr<Hold> takeHold(const QString& type, const QString& reason) {
    auto hold = std::make_unique<Hold>();
#if defined(VELLORIN_HAVE_QTDBUS)
    if (!systemBusMayExist()) {
        noteUnavailable(QStringLiteral("no system bus"));
        return hold;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        noteUnavailable(QStringLiteral("no system bus"));
        return hold;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // Inhibit expects what, who, why and mode, in this order.
    call << inhibitorWhat(type) << QStringLiteral("Vellorin") << reason << QStringLiteral("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    // A valid reply may still carry an unusable descriptor; its error message is then empty and
    // the fixed text is logged instead.
    if (reply.isValid() && reply.value().isValid()) {
        hold->inhibitor = reply.value();
    } else {
        noteUnavailable(reply.error().message().isEmpty() ? QStringLiteral("logind refused the inhibitor lock")
                                                          : reply.error().message());
    }
#else
    Q_UNUSED(type);
    Q_UNUSED(reason);
    noteUnavailable(QStringLiteral("built without D-Bus support"));
#endif
    return hold;
}

}  // namespace

PowerAssertionID PowerAssertion::createWithName(const QString& type, uint32_t level, const QString& reason) {
    // Only the off level skips the bus; every other level counts as on.
    std::unique_ptr<Hold> hold = level == kPowerAssertionLevelOff ? std::make_unique<Hold>() : takeHold(type, reason);
    std::lock_guard lock(mutex);
    // After 4294967295 the counter wraps to 0, which is skipped, as are identifiers still held.
    do {
        ++lastIdentifier;
    } while (lastIdentifier == 0 || held.count(lastIdentifier));
    held.emplace(lastIdentifier, std::move(hold));
    return lastIdentifier;
}

void PowerAssertion::release(PowerAssertionID identifier) {
    // Declared outside the locked block so that it is destroyed after the mutex is released.
    std::unique_ptr<Hold> hold;
    {
        std::lock_guard lock(mutex);
        auto found = held.find(identifier);
        if (found == held.end()) return;
        hold = std::move(found->second);
        held.erase(found);
    }
    // Closing the inhibitor's descriptor (outside the lock) ends logind's lock.
}

int PowerAssertion::heldCount() {
    std::lock_guard lock(mutex);
    // Includes assertions whose hold is empty.
    return int(held.size());
}

}  // namespace Platform
