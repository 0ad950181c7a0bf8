// A private X server for tests that need a real display: Xvfb on a display number it picks itself (so parallel
// test processes never collide), reachable only with a cookie of its own, stopped when this object goes -- or,
// should the test process die first, with it.
#pragma once

#include <sys/types.h>

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

class Xvfb {
public:
    // Starts the server and waits until it accepts clients. isRunning() tells whether it did, error() why not.
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool isRunning() const { return !display_.isEmpty(); }
    const QString& error() const { return error_; }
    // ":N"
    const QString& display() const { return display_; }
    // The authority file holding the server's cookie, for XAUTHORITY.
    QString authorityFile() const;
    pid_t pid() const { return pid_; }
    // Points DISPLAY and XAUTHORITY of this process, and so of every program it starts, at this server.
    void exportToEnvironment() const;

private:
    QTemporaryDir folder_;
    pid_t pid_ = -1;
    QString display_;
    QString error_;
};

}  // namespace TestSupport
