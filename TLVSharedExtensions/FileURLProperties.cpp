#include "TLVSharedExtensions/FileURLProperties.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QMimeDatabase>
#include <utility>

#include "PellixKit/Core/KitExtensions.h"
#include "PellixKit/Metadata/JSONReading.h"

namespace TLVSharedExtensions {
namespace {

struct Item {
    QString path;
    struct stat status {};
};

// What lstat says of the item the URL names. A URL of another host or whose path holds a NUL (which would cut
// the path short and name another item) names nothing here.
std::optional<Item> lookAt(const QUrl& url) {
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) return std::nullopt;
    QUrl local(url);
    local.setHost(QString());  // Qt would read "localhost" as the server of a network path
    Item item{PellixKit::fileSystemPathString(local)};
    if (item.path.isEmpty() || item.path.contains(QChar(0))) return std::nullopt;
    if (::lstat(QFile::encodeName(item.path).constData(), &item.status) != 0) return std::nullopt;
    return item;
}

bool hasMode(const QUrl& url, mode_t kind) {
    const std::optional<Item> item = lookAt(url);
    return item && (item->status.st_mode & S_IFMT) == kind;
}

// Name and contents, read from the file that was looked at; by name alone when it cannot be read. A file
// swapped for another item since it was looked at has no type.
QMimeType regularFileType(const Item& item) {
    const QMimeDatabase types;
    const int descriptor =
        ::open(QFile::encodeName(item.path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return types.mimeTypeForFile(item.path, QMimeDatabase::MatchExtension);
    struct stat opened {};
    QFile file;
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != item.status.st_dev ||
        opened.st_ino != item.status.st_ino ||
        !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return {};
    }
    return types.mimeTypeForFileNameAndData(item.path, &file);
}

}  // namespace

QString rawValue(FileType type) {
    switch (type) {
        case FileType::file:
            return QStringLiteral("file");
        case FileType::directory:
            return QStringLiteral("directory");
        case FileType::symlink:
            return QStringLiteral("symlink");
    }
    return {};
}

std::optional<FileType> fileTypeFromRawValue(const QString& rawValue) {
    for (const FileType type : {FileType::file, FileType::directory, FileType::symlink}) {
        if (TLVSharedExtensions::rawValue(type) == rawValue) return type;
    }
    return std::nullopt;
}

QJsonValue encode(FileType type) { return rawValue(type); }

FileType decodeFileType(const QJsonValue& json, const QString& codingPath) {
    const QString text = PellixKit::JSONReading::readString(json, codingPath);
    if (const std::optional<FileType> type = fileTypeFromRawValue(text)) return *type;
    throw PellixKit::DecodingError(PellixKit::DecodingError::dataCorrupted, codingPath,
                                   QStringLiteral("Cannot initialize FileType from invalid String value %1").arg(text));
}

bool isDirectory(const QUrl& url) { return hasMode(url, S_IFDIR); }
bool isRegularFile(const QUrl& url) { return hasMode(url, S_IFREG); }
bool isSymlink(const QUrl& url) { return hasMode(url, S_IFLNK); }

bool isHidden(const QUrl& url) {
    const std::optional<Item> item = lookAt(url);
    return item && item->path.mid(item->path.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1Char('.'));
}

std::optional<FileType> fileType(const QUrl& url) {
    if (isDirectory(url)) return FileType::directory;
    if (isSymlink(url)) return FileType::symlink;
    if (isRegularFile(url)) return FileType::file;
    return std::nullopt;
}

std::optional<QMimeType> utType(const QUrl& url) {
    const std::optional<Item> item = lookAt(url);
    if (!item) return std::nullopt;
    const mode_t kind = item->status.st_mode & S_IFMT;
    QMimeType type;
    if (kind == S_IFREG) {
        type = regularFileType(*item);
    } else {
        // Named by kind: opening a FIFO or a device to look inside could block or have effects of its own.
        static const std::pair<mode_t, const char*> kKindTypes[] = {
            {S_IFDIR, "inode/directory"}, {S_IFLNK, "inode/symlink"},    {S_IFIFO, "inode/fifo"},
            {S_IFSOCK, "inode/socket"},   {S_IFCHR, "inode/chardevice"}, {S_IFBLK, "inode/blockdevice"}};
        for (const auto& [mode, name] : kKindTypes) {
            if (mode == kind) type = QMimeDatabase().mimeTypeForName(QLatin1String(name));
        }
    }
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    return type;
}

bool isDataless(const QUrl&) { return false; }

}  // namespace TLVSharedExtensions
