#include "Vano/Presets/XQVanoPresetFiles.h"

#include <QFileInfo>

#include "PellixKit/Core/KitExtensions.h"

namespace XQVanoPresetFiles {

std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit) {
    // Special files (a FIFO, a device) could block or never end: only a regular file is opened, without
    // blocking, and the file looked at is the file opened.
    try {
        return PellixKit::readRegularFile(path, limit);
    } catch (const PellixKit::FileSystemError&) {
        return std::nullopt;
    }
}

bool isInsideFolder(const QString& filePath, const QString& folder) {
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = QFileInfo(filePath).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalFile.isEmpty()) return false;
    return canonicalFile.startsWith(canonicalFolder + QLatin1Char('/'));
}

}  // namespace XQVanoPresetFiles
