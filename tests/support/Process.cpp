/*
 * Starts a child with its output and error streams piped, gathers both until they close or the
 * time is up, then reaps the child and reports how it ended. The text form of runProcess only
 * encodes its arguments and hands them to the byte form, which does the work. A result returned
 * early, when pipes or spawning fail, keeps its defaults: not finished, exit code -1.
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <vector>

extern char** environ;

namespace TestSupport {
namespace {

// Owns both ends and closes them when it leaves scope. They are close-on-exec, so the child keeps
// only the copies dup2 makes for its standard streams.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() {
        if (::pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (fds[0] >= 0) ::close(fds[0]);
        // Marks the end as closed, so the destructor does not close the same number again.
        fds[0] = -1;
    }
    void closeWrite() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
};

}  // namespace

ProcessResult runProcess(const QString& program, const QStringList& arguments, int timeoutMs) {
    QByteArrayList bytes;
    for (const QString& argument : arguments) bytes << argument.toLocal8Bit();
    return runProcess(program, bytes, timeoutMs);
}

ProcessResult runProcess(const QString& program, const QByteArrayList& arguments, int timeoutMs) {
    ProcessResult result;
    Pipe out, err;
    if (out.fds[0] < 0 || err.fds[0] < 0) return result;

    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QByteArray& argument : arguments) storage.push_back(argument);
    std::vector<char*> argv;
    // Pointers are taken only after storage is full, since growing the vector could move its
    // elements.
    for (QByteArray& bytes : storage) argv.push_back(bytes.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or the reads below would never see the end of the
    // streams.
    out.closeWrite();
    err.closeWrite();
    if (spawned != 0) return result;

    // Read both streams until they close, so a chatty child never blocks on a full pipe.
    QDeadlineTimer deadline(timeoutMs);
    pollfd polls[2] = {{out.fds[0], POLLIN, 0}, {err.fds[0], POLLIN, 0}};
    QByteArray* sinks[2] = {&result.standardOutput, &result.standardError};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        // A negative time-out never expires: remaining is then -1, which makes poll wait without
        // limit.
        const int remaining = static_cast<int>(deadline.remainingTime());
        if (remaining == 0) {
            timedOut = true;
            break;
        }
        if (::poll(polls, 2, remaining) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (polls[i].fd < 0 || polls[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t count = ::read(polls[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<qsizetype>(count));
            } else if (count == 0 || errno != EINTR) {
                // poll skips negative descriptors, so a closed stream no longer wakes the loop
                // while the other is still read.
                polls[i].fd = -1;
                --open;
            }
        }
    }
    // Must come before waitpid, which would otherwise wait for the child to end by itself.
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal is not finished and reports -1; one that exits with 3 is finished
    // and reports 3.
    result.finished = !timedOut && WIFEXITED(status);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace TestSupport
