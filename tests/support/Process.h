// Runs a program to completion and collects its output. Spawned with posix_spawn, whose child runs no code
// of ours before exec: the thread sanitizer shares memory with a vfork-style child and loses track of locks
// when that child runs intercepted calls, as Qt's process launcher does.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

namespace TestSupport {

struct ProcessResult {
    bool finished = false;  // exited normally before the time-out
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

ProcessResult runProcess(const QString& program, const QStringList& arguments, int timeoutMs = 300000);
// The arguments as bytes, for arguments that are not text (not valid UTF-8, say).
ProcessResult runProcess(const QString& program, const QByteArrayList& arguments, int timeoutMs = 300000);

}  // namespace TestSupport
