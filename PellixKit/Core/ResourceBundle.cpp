#include "PellixKit/Core/ResourceBundle.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

// The build sets it from the install layout; a build of these sources of its own (the fuzzers') installs
// nothing and takes the usual layout.
#ifndef VELLORIN_RESOURCES_FROM_PROGRAM
#define VELLORIN_RESOURCES_FROM_PROGRAM "../share/vellorin"
#endif

namespace PellixKit {

namespace {

// Read from /proc so the lookup works before (or without) a QCoreApplication.
QString executableFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return QString::fromStdString(exe.parent_path().string());
}

// An installation without its resources is not a crash: the user is told where the program looked, and no
// core is dumped. Any thread may get here, so the process ends without running exit handlers under it.
[[noreturn]] void bundleMissing(const QStringList& candidates) {
    QString text = QStringLiteral("Fatal error: unable to find bundle named %1, the program's resources. Looked in:\n")
                       .arg(QLatin1String(Bundle::bundleName));
    for (const QString& candidate : candidates) text += QStringLiteral("  %1\n").arg(candidate);
    text += QStringLiteral("Set VELLORIN_RESOURCES_DIR to the folder that holds them.\n");
    std::fflush(stdout);
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
    std::_Exit(2);
}

}  // namespace

QStringList Bundle::candidateFolders() {
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("VELLORIN_RESOURCES_DIR");
    if (!fromEnvironment.isEmpty()) candidates << fromEnvironment;
    const QString exeDir = executableFolder();
    if (!exeDir.isEmpty()) {
        const QDir dir(exeDir);
        candidates << QDir::cleanPath(dir.filePath(QStringLiteral(VELLORIN_RESOURCES_FROM_PROGRAM)))
                   << dir.filePath(QStringLiteral("resources"));
    }
    return candidates;
}

std::optional<Bundle> Bundle::locate(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return Bundle(QFileInfo(candidate).absoluteFilePath());
    }
    return std::nullopt;
}

const Bundle& Bundle::module() {
    static const Bundle instance = [] {
        const QStringList candidates = candidateFolders();
        auto found = locate(candidates);
        if (!found) bundleMissing(candidates);
        return *found;
    }();
    return instance;
}

QUrl Bundle::bundleURL() const { return QUrl::fromLocalFile(path_ + QLatin1Char('/')); }

QUrl Bundle::urlForResource(const QString& name, const QString& extension) const {
    if (name.isEmpty()) return {};
    const QString fileName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    const QFileInfo info(QDir(path_).filePath(fileName));
    if (!info.isFile()) return {};
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

}  // namespace PellixKit
