// Small helpers shared by the tests.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <functional>

namespace TestSupport {

// Runs the Qt event loop (and so the main queue) until the condition holds or the time-out passes.
inline bool processEventsUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The repository's resources folder, as the tests are given it.
inline QString resourcesDir() { return qEnvironmentVariable("VELLORIN_RESOURCES_DIR"); }

}  // namespace TestSupport
