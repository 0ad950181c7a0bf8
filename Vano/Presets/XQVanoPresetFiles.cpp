#include "Vano/Presets/XQVanoPresetFiles.h"

#include <QFile>
#include <QFileInfo>

namespace XQVanoPresetFiles {

std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit) {
    // Special files (a FIFO, a device) could block or never end.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > limit) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // One byte more than expected shows a file that grew after it was measured.
    QByteArray bytes = file.read(info.size() + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > limit) return std::nullopt;
    return bytes;
}

bool isInsideFolder(const QString& filePath, const QString& folder) {
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = QFileInfo(filePath).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalFile.isEmpty()) return false;
    return canonicalFile.startsWith(canonicalFolder + QLatin1Char('/'));
}

}  // namespace XQVanoPresetFiles
