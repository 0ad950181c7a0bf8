#include "PellixKit/Core/ResourceBundle.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace PellixKit {

namespace {

// Read from /proc so the lookup works before (or without) a QCoreApplication.
QString executableFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return QString::fromStdString(exe.parent_path().string());
}

[[noreturn]] void bundleMissing() {
    std::fprintf(stderr, "Fatal error: unable to find bundle named %s\n", Bundle::bundleName);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

QStringList Bundle::candidateFolders() {
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("VELLORIN_RESOURCES_DIR");
    if (!fromEnvironment.isEmpty()) candidates << fromEnvironment;
    const QString exeDir = executableFolder();
    if (!exeDir.isEmpty()) {
        const QDir dir(exeDir);
        candidates << dir.filePath(QStringLiteral("resources"))
                   << QDir::cleanPath(dir.filePath(QStringLiteral("../resources")))
                   << QDir::cleanPath(dir.filePath(QStringLiteral("../share/vellorin/resources")));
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
        auto found = locate(candidateFolders());
        if (!found) bundleMissing();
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
