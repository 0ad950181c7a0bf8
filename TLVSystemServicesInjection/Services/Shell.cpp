#include "TLVSystemServicesInjection/Services/Shell.h"

#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

namespace TLVSystemServicesInjection {
namespace {

const QString kBash = QStringLiteral("/bin/bash");
const QString kDashC = QStringLiteral("-c");

QString decodeTrimmed(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return QString();
    return text.trimmed();
}

bool admits(const ShellLogger& log, spdlog::level::level_enum level) { return log && log->should_log(level); }

// Why a run failed, in the words the caller receives.
struct RunFailure {
    QString description;
};

ShellOutput run(const QString& launchPath, const QStringList& arguments, const ShellLogger& log) {
    QProcessEnvironment environment;  // nothing of the parent's but the PATH below
    environment.insert(QStringLiteral("PATH"), Shell::childSearchPath(qEnvironmentVariable("PATH")));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    // A relative launch path names a file under the current folder, never one found through PATH.
    process.setProgram(QFileInfo(launchPath).isAbsolute() ? launchPath : QFileInfo(launchPath).absoluteFilePath());
    process.setArguments(Shell::childArguments(launchPath, arguments));
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) throw RunFailure{process.errorString()};
    // Waiting reads both pipes into the process object as data arrives, so the child never blocks on a
    // full pipe however much it writes.
    process.waitForFinished(-1);

    ShellOutput output{decodeTrimmed(process.readAllStandardOutput()), decodeTrimmed(process.readAllStandardError())};
    const bool succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (succeeded) return output;

    const QString text = output.standardOut + QLatin1Char('\n') + output.standardError;
    if (admits(log, spdlog::level::warn)) log->warn("Process Error Output: {}", text.toStdString());
    throw RunFailure{text};
}

}  // namespace

ShellError::ShellError(QString text) : std::runtime_error(text.toStdString()), text_(std::move(text)) {}

QString ShellError::errorDescription() const {
    return QCoreApplication::translate("Localizable", text_.toUtf8().constData(),
                                       "Error for when a shell command fails.");
}

QString Shell::childSearchPath(const QString& inherited) {
    QStringList folders{QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/homebrew/bin")};
    const QStringList systemFolders{QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/sbin"),
                                    QStringLiteral("/sbin")};
    for (const QString& folder : inherited.split(QLatin1Char(':')) + systemFolders) {
        if (folder.startsWith(QLatin1Char('/')) && !folders.contains(folder)) folders.append(folder);
    }
    return folders.join(QLatin1Char(':'));
}

QStringList Shell::childArguments(const QString& launchPath, const QStringList& arguments) {
    if (launchPath != kBash || (!arguments.isEmpty() && arguments.first() == kDashC)) return arguments;
    return QStringList{kDashC} + arguments;
}

ShellOutput Shell::execute(const QString& command, const ShellLogger& log) {
    return task(kBash, {kDashC, command}, log);
}

ShellOutput Shell::task(const QString& launchPath, const QStringList& arguments, const ShellLogger& log) {
    if (admits(log, spdlog::level::info)) {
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
