// A fake scope process (OrbicastFakeScope, a server or a viewer) whose report lines a test waits for, and the
// checksum the fake viewer reports of each frame. A test target using it defines VELLORIN_FAKE_SCOPE as the fake's
// path.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

extern char** environ;

namespace OrbicastTest {

inline const QString kFakeScope = QStringLiteral(VELLORIN_FAKE_SCOPE);

// A fake scope process whose report lines the test waits for. Started with posix_spawn: a process with threads of
// its own (the link's) may not fork under ThreadSanitizer.
class FakeScope {
public:
    explicit FakeScope(const QStringList& arguments, const QString& program = kFakeScope) {
        int input[2], output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
        std::vector<QByteArray> storage{QFile::encodeName(program)};
        for (const QString& argument : arguments) storage.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& bytes : storage) argv.push_back(bytes.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        output_ = output[0];
        ::fcntl(output_, F_SETFL, O_NONBLOCK);
    }
    ~FakeScope() {
        kill();
        ::close(input_);
        ::close(output_);
    }

    // The next line starting with the prefix, skipping others; empty after the time-out.
    QString waitForLine(const QString& prefix, int timeoutMs = 20000) {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            for (qsizetype end; (end = buffer_.indexOf('\n')) >= 0;) {
                const QString line = QString::fromUtf8(buffer_.left(end)).trimmed();
                buffer_.remove(0, end + 1);
                lines_ << line;
                if (line.startsWith(prefix)) return line;
            }
            if (deadline.hasExpired()) return {};
            pollfd readable{output_, POLLIN, 0};
            if (::poll(&readable, 1, 50) > 0) {
                char chunk[4096];
                const ssize_t count = ::read(output_, chunk, sizeof chunk);
                if (count == 0) return {};
                if (count > 0) buffer_.append(chunk, count);
            }
        }
    }
    void command(const QString& line) {
        const QByteArray bytes = (line + u'\n').toUtf8();
        EXPECT_EQ(::write(input_, bytes.constData(), size_t(bytes.size())), bytes.size());
        EXPECT_FALSE(waitForLine(QStringLiteral("done")).isEmpty()) << line.toStdString();
    }
    pid_t pid() const { return pid_; }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    const QStringList& lines() const { return lines_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    QByteArray buffer_;
    QStringList lines_;
};

// The viewer's frame checksum (FNV-1a), printed in hexadecimal.
inline quint64 checksum(const QByteArray& bytes) {
    quint64 value = 14695981039346656037ull;
    for (const char byte : bytes) value = (value ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    return value;
}

}  // namespace OrbicastTest
