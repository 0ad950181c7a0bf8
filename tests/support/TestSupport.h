// Small helpers shared by the tests.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTimer>
#include <functional>

namespace TestSupport {

// Handles what arrives within `ms` (at least what is waiting already), sleeping while nothing does. A wait loop
// that called processEvents() without waiting kept a core busy all along, taken from the code it waited for and,
// on a machine of two cores, from the test running beside it.
inline void waitForEvents(int ms = 10) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs the Qt event loop (and so the main queue) until the condition holds or the time-out passes.
inline bool processEventsUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        waitForEvents();
    }
    return true;
}

// The repository's resources folder, as the tests are given it.
inline QString resourcesDir() { return qEnvironmentVariable("VELLORIN_RESOURCES_DIR"); }

}  // namespace TestSupport
