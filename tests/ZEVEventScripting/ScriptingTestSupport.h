// Files, scripts and event-log texts for the scripting tests.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "TLVSystemServicesInjection/File manager/FileManaging.h"

namespace ScriptingTestSupport {

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The entry date as the log writes it.
inline const QString kDatePattern = QStringLiteral("[0-9]{2}/[0-9]{2}/[0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}");

// The messages of a log text, each without the date and " - " in front; fails when a line that starts an
// entry does not carry a date.
inline QStringList messagesOf(const QString& log) {
    static const QRegularExpression entryStart(QStringLiteral("(?:^|\\n)") + kDatePattern + QStringLiteral(" - "));
    QStringList messages;
    qsizetype previousEnd = -1;
    for (auto it = entryStart.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (previousEnd < 0) {
            EXPECT_EQ(match.capturedStart(), 0) << "text before the first entry";
        } else {
            messages.append(log.mid(previousEnd, match.capturedStart() - previousEnd + 1));
        }
        previousEnd = match.capturedEnd();
    }
    if (previousEnd >= 0) messages.append(log.mid(previousEnd));
    return messages;
}

// A file manager that finds no file, as on a machine without the interpreter.
class NoFilesManager : public TLVSystemServicesInjection::FileManager {
public:
    bool fileExists(const QUrl&) override { return false; }
};

}  // namespace ScriptingTestSupport
