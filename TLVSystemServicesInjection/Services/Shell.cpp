/*
 * Turns a command into a child process and its result into either trimmed text or an exception. A
 * command string goes to the task path, which logs it and calls run(); that builds the arguments
 * and environment, spawns, drains both pipes and only then waits for the exit status. The order
 * matters, because a child blocked on a full pipe would never exit. Failures travel as RunFailure
 * until task() rethrows them as ShellError, and destructors close the pipes on the way out. No
 * state survives a call.
 */
#include "TLVSystemServicesInjection/Services/Shell.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <vector>

namespace TLVSystemServicesInjection {
namespace {

const QString kBash = QStringLiteral("/bin/bash");
const QString kDashC = QStringLiteral("-c");

QString decodeTrimmed(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() converts lazily, when its result becomes a QString, so hasError() means something
    // only after this line. Stateless makes a sequence cut off at the end count as an error.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return QString();
    return text.trimmed();
}

// Covers the null logger and the level check in one place, so callers build log strings only when
// they will be written.
bool admits(const ShellLogger& log, spdlog::level::level_enum level) { return log && log->should_log(level); }

// Why a run failed, in the words the caller receives.
struct RunFailure {
    QString description;
};

// Owns both descriptors, with -1 standing for a closed end. Copying is barred because two owners
// would close the same descriptor number twice.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps the original descriptors out of the started program, and out of
        // children that other threads spawn meanwhile. A stray write end there would hold back end
        // of data.
        if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // Looking at the read end is enough after construction, since both ends are opened together or
    // both are -1.
    bool isOpen() const { return fds_[0] >= 0; }
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }
    void closeRead() { closeEnd(0); }
    void closeWrite() { closeEnd(1); }

private:
    void closeEnd(int end) {
        if (fds_[end] >= 0) ::close(fds_[end]);
        // Forgetting the number makes a second close harmless; otherwise the destructor could
        // close an unrelated file that had since been given the same number.
        fds_[end] = -1;
    }
    int fds_[2] = {-1, -1};
};

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Reads both pipes until the child has closed them, so a child that fills one pipe never blocks.
void drain(Pipe& out, Pipe& err, QByteArray& outBytes, QByteArray& errBytes) {
    std::vector<char> buffer(64 * 1024);
    pollfd polls[2] = {{out.readEnd(), POLLIN, 0}, {err.readEnd(), POLLIN, 0}};
    QByteArray* sinks[2] = {&outBytes, &errBytes};
    // poll() skips negative descriptors, so setting one to -1 retires that pipe while the other is
    // still served. The loop ends when both are retired.
    while (polls[0].fd >= 0 || polls[1].fd >= 0) {
        if (::poll(polls, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw RunFailure{systemError(errno)};
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up is reported even though only POLLIN was asked for, so a pipe closed
            // without output still reaches read(), which then returns 0.
            if (polls[i].fd < 0 || polls[i].revents == 0) continue;
            const ssize_t got = ::read(polls[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                sinks[i]->append(buffer.data(), got);
            } else if (got == 0 || errno != EINTR) {
                polls[i].fd = -1;  // end of data (or a broken pipe): nothing more comes
            }
        }
    }
}

// Returns the raw wait status, to be read with the W macros, or -1 when waiting fails. Interrupted
// waits are repeated.
int waitForExit(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

ShellOutput run(const QString& launchPath, const QStringList& arguments, const ShellLogger& log) {
    Pipe out;
    Pipe err;
    if (!out.isOpen() || !err.isOpen()) throw RunFailure{systemError(errno)};
    SpawnActions actions;
    // The duplicates on descriptors 1 and 2 do not inherit close-on-exec, so they stay open in the
    // new program.
    posix_spawn_file_actions_adddup2(actions.get(), out.writeEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), err.writeEnd(), STDERR_FILENO);

    // Standard input and the working folder are shared with this process; the environment is PATH alone.
    const QByteArray program = QFile::encodeName(launchPath);
    std::vector<QByteArray> argumentBytes{program};
    for (const QString& argument : Shell::childArguments(launchPath, arguments))
        argumentBytes.push_back(argument.toUtf8());
    // argv holds bare pointers into argumentBytes, which must stay alive and unchanged until the
    // spawn returns. The closing null marks the end of the list.
    std::vector<char*> argv;
    for (QByteArray& bytes : argumentBytes) argv.push_back(bytes.data());
    argv.push_back(nullptr);
    QByteArray path = "PATH=" + QFile::encodeName(Shell::childSearchPath(qEnvironmentVariable("PATH")));
    char* envp[] = {path.data(), nullptr};

    // Spawned, not forked: the child runs nothing of this process before it execs the launch path, which is
    // taken as given (relative to the working folder), never looked up in PATH.
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.constData(), actions.get(), nullptr, argv.data(), envp);
    // posix_spawn() returns the error number itself, so errno is not consulted here.
    if (spawned != 0) throw RunFailure{launchPath + QStringLiteral(": ") + systemError(spawned)};
    // This process must give up its own write ends, or the pipes would never report end of data
    // and drain() would wait forever.
    out.closeWrite();
    err.closeWrite();

    QByteArray outBytes;
    QByteArray errBytes;
    try {
        drain(out, err, outBytes, errBytes);
    } catch (const RunFailure&) {
        waitForExit(child);
        throw;
    }
    const int status = waitForExit(child);

    ShellOutput output{decodeTrimmed(outBytes), decodeTrimmed(errBytes)};
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return output;

    // Both streams go into the failure text: "a" on output and "b" on error give "a", a line
    // break, then "b". A child killed by a signal ends here too, since WIFEXITED is false for it.
    const QString text = output.standardOut + QLatin1Char('\n') + output.standardError;
    if (admits(log, spdlog::level::warn)) log->warn("Process Error Output: {}", text.toStdString());
    throw RunFailure{text};
}

}  // namespace

// The base class is initialised first, so it copies the text before the member moves it away.
ShellError::ShellError(QString text) : std::runtime_error(text.toStdString()), text_(std::move(text)) {}

QString ShellError::errorDescription() const {
    // The text is its own lookup key, and translate() returns it as it is when no translation
    // exists.
    return QCoreApplication::translate("Localizable", text_.toUtf8().constData(),
                                       "Error for when a shell command fails.");
}

QString Shell::childSearchPath(const QString& inherited) {
    QStringList folders{QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/homebrew/bin")};
    const QStringList systemFolders{QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/sbin"),
                                    QStringLiteral("/sbin")};
    // For "/usr/bin::bin:/opt/x" the result is
    // "/usr/local/bin:/opt/homebrew/bin:/usr/bin:/opt/x:/bin:/usr/sbin:/sbin": the empty entry and
    // "bin" are dropped, and the second "/usr/bin" is a duplicate.
    for (const QString& folder : inherited.split(QLatin1Char(':')) + systemFolders) {
        if (folder.startsWith(QLatin1Char('/')) && !folders.contains(folder)) folders.append(folder);
    }
    return folders.join(QLatin1Char(':'));
}

QStringList Shell::childArguments(const QString& launchPath, const QStringList& arguments) {
    // The path is compared as exact text, so bash under another path gets no "-c". For
    // "/bin/bash", {"ls"} becomes {"-c", "ls"}.
    if (launchPath != kBash || (!arguments.isEmpty() && arguments.first() == kDashC)) return arguments;
    return QStringList{kDashC} + arguments;
}

ShellOutput Shell::execute(const QString& command, const ShellLogger& log) {
    return task(kBash, {kDashC, command}, log);
}

ShellOutput Shell::task(const QString& launchPath, const QStringList& arguments, const ShellLogger& log) {
    if (admits(log, spdlog::level::info)) {
        // Joining with spaces serves the log alone: {"a b"} and {"a", "b"} look the same there,
        // while the child receives them as distinct lists.
        log->info("Executing shell command: {} {}", launchPath.toStdString(),
                  arguments.join(QLatin1Char(' ')).toStdString());
    }
    try {
        return run(launchPath, arguments, log);
    } catch (const RunFailure& failure) {
        if (admits(log, spdlog::level::warn)) log->warn("ERROR: {}", failure.description.toStdString());
        throw ShellError(failure.description);
    }
}

}  // namespace TLVSystemServicesInjection
