// Questions about the file-system item a file URL names: its kind, whether it is hidden, its type and whether
// its contents are only in cloud storage. Each looks afresh and fails soft: an item that cannot be examined
// (missing, unreachable, not a file URL) gives false or no value, never an error. The kind questions do not
// follow a final symbolic link.
#pragma once

#include <QJsonValue>
#include <QMimeType>
#include <QString>
#include <QUrl>
#include <optional>

namespace TLVSharedExtensions {

// The kinds of item fileType() tells apart; coded as its raw value ("file", "directory", "symlink").
enum class FileType { file, directory, symlink };

QString rawValue(FileType type);
// Only on an exact, case-sensitive match of a raw value.
std::optional<FileType> fileTypeFromRawValue(const QString& rawValue);

QJsonValue encode(FileType type);
// Throws PellixKit::DecodingError: typeMismatch for anything but a text, dataCorrupted for a text that is no
// raw value. codingPath names the value in the message.
FileType decodeFileType(const QJsonValue& json, const QString& codingPath = {});

bool isDirectory(const QUrl& url);
bool isRegularFile(const QUrl& url);
bool isSymlink(const QUrl& url);
// The item exists and its name starts with a dot.
bool isHidden(const QUrl& url);

// The first that holds of directory, symbolic link and regular file; no value for anything else (a FIFO, a
// socket, a device, a missing item).
std::optional<FileType> fileType(const QUrl& url);

// The item's type, from its name and, for a regular file, the first bytes of its contents; no value when only
// the default type (any bytes) fits. A symbolic link has the link's own type, a FIFO or a socket its kind's:
// none of them is opened. A regular file is opened without blocking.
std::optional<QMimeType> utType(const QUrl& url);

// True when the item's contents were moved to cloud storage and must be downloaded before use. No file system
// here moves contents away like that, so it is always false.
bool isDataless(const QUrl& url);

}  // namespace TLVSharedExtensions
