/*
 * Runs a private X server as a child process and tells the rest of the process how to reach it.
 * The constructor writes the authority file, starts the server with one end of a pipe, and waits
 * on the other end for the display number. Only a complete number fills display_, and each failure
 * before that leaves a message in error_ instead. The destructor stops the server and waits for
 * its end while the folder with its cookie and log still exists.
 */
#include "tests/support/Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace TestSupport {
namespace {

// The descriptor Xvfb writes its display number to.
constexpr int kDisplayDescriptor = 9;
constexpr int kStartTimeoutMs = 30000;

// An authority file with one cookie for any display on any host: the display number is not known before the
// server has picked it, and the server reads every cookie of its file whatever display it names.
bool writeAuthority(const QString& path) {
    QByteArray cookie(16, '\0');
    // The 16 bytes are filled as four 32-bit words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(cookie.data()), cookie.size() / 4);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    // Access is narrowed to the owner before the cookie is written into the file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDataStream out(&file);
    out.setByteOrder(QDataStream::BigEndian);
    // Each field is a 16-bit big-endian length followed by its bytes: the cookie is written as 00
    // 10 and then its 16 bytes, an empty field as 00 00.
    const auto field = [&out](const QByteArray& bytes) {
        out << static_cast<quint16>(bytes.size());
        out.writeRawData(bytes.constData(), static_cast<int>(bytes.size()));
    };
    out << static_cast<quint16>(0xffff);  // any address family
    field({});                            // any address
    field({});                            // any display number
    field("MIT-MAGIC-COOKIE-1");
    field(cookie);
    return out.status() == QDataStream::Ok && file.flush();
}

QByteArray tail(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().right(2000);
}

}  // namespace

// On Linux the parent-death signal comes when the thread that started the child ends, so create
// this object on a thread that lives as long as the server is needed.
Xvfb::Xvfb() {
    if (!folder_.isValid() || !writeAuthority(authorityFile())) {
        error_ = QStringLiteral("Could not write the X server's authority file");
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("Could not make a pipe for Xvfb");
        return;
    }
    const QByteArray log = folder_.filePath(QStringLiteral("Xvfb.log")).toLocal8Bit();
    const QByteArray authority = authorityFile().toLocal8Bit();
    const QByteArray descriptor = QByteArray::number(kDisplayDescriptor);
    // setpriv has the server killed when this process ends, however it ends.
    std::vector<const char*> arguments = {
        "setpriv", "--pdeathsig",         "TERM",    "--", "Xvfb",        "-displayfd", descriptor.constData(),
        "-auth",   authority.constData(), "-screen", "0",  "1280x800x24", "-nolisten",  "tcp",
        nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The pipe's own descriptors close on exec, but the copy made by dup2 does not, so the server
    // inherits the write end under this number alone.
    posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayDescriptor);
    const int spawned =
        posix_spawnp(&pid_, arguments[0], &actions, nullptr, const_cast<char* const*>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // posix_spawnp returns the error number itself, so strerror gets that value and not errno.
    if (spawned != 0) {
        // Without a child, -1 keeps the destructor from signalling or waiting for any process.
        pid_ = -1;
        ::close(fds[0]);
        error_ = QStringLiteral("Could not start Xvfb: %1").arg(QString::fromLocal8Bit(strerror(spawned)));
        return;
    }

    // The server writes its display number once it accepts clients.
    QByteArray number;
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!number.endsWith('\n')) {
        pollfd poll = {fds[0], POLLIN, 0};
        // The remaining time is asked for anew on each round, so interrupted calls and partial
        // reads share one limit of 30 seconds.
        const int ready = ::poll(&poll, 1, static_cast<int>(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[32];
        const ssize_t count = ::read(fds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        // Zero means end of file: this process has closed its write end, so a server that exits
        // early ends the wait at once.
        if (count <= 0) break;
        number.append(buffer, count);
    }
    ::close(fds[0]);
    bool valid = false;
    const int display = number.trimmed().toInt(&valid);
    // The newline proves the number is whole; a lone "1" could be the start of "12". On failure
    // pid_ is kept, so the destructor still stops a server that is merely slow.
    if (!number.endsWith('\n') || !valid) {
        error_ =
            QStringLiteral("Xvfb did not start: %1").arg(QString::fromLocal8Bit(tail(QString::fromLocal8Bit(log))));
        return;
    }
    display_ = QStringLiteral(":%1").arg(display);
}

Xvfb::~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    QDeadlineTimer deadline(5000);
    int status = 0;
    // waitpid gives 0 while the child still runs; once it has ended, the call also reaps it, so no
    // zombie stays behind. After 5 seconds SIGKILL follows, and the blocking wait does the
    // reaping.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        QThread::msleep(10);
    }
}

QString Xvfb::authorityFile() const { return folder_.filePath(QStringLiteral("Xauthority")); }

// Call this after isRunning() is true, as display_ is empty otherwise, and before the Qt
// application object is made, since xcb reads DISPLAY when it connects.
void Xvfb::exportToEnvironment() const {
    qputenv("DISPLAY", display_.toLocal8Bit());
    qputenv("XAUTHORITY", authorityFile().toLocal8Bit());
}

}  // namespace TestSupport
