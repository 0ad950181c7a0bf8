// File helpers of the preset reader and writer: bounded reads of files from outside, and the test of whether a
// file really lies inside a folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace XQVanoPresetFiles {

// The bytes of a regular file of at most `limit` bytes; nothing for a missing, unreadable, special or larger file,
// which is never read whole.
std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit);

// Whether the file is inside the folder once symbolic links and "." or ".." steps are resolved on both sides.
bool isInsideFolder(const QString& filePath, const QString& folder);

}  // namespace XQVanoPresetFiles
