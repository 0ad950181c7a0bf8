// What the system tells of the volume that holds a path: the free space, whether we may write to the path
// and the file-system type. The pre-flight asks through a provider, so tests can answer for a volume they
// cannot make (a full disk, a FAT32 stick, a read-only folder when they run as root).
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

struct XQVanoFileSystemInfo {
    // The file-system type of FAT volumes.
    static inline const QString msdosType = QStringLiteral("msdos");

    // Bytes this user may still write on the volume.
    qint64 freeBytes = 0;
    // Whether this user may write to the path itself.
    bool writable = false;
    // msdosType for FAT volumes, else the file system's magic number as "0x…".
    QString type;

    // The facts of the path's volume; none when the path cannot be looked at (it is missing, say).
    static std::optional<XQVanoFileSystemInfo> infoForPath(const QString& path);
};

using XQVanoFileSystemInfoProvider = std::function<std::optional<XQVanoFileSystemInfo>(const QString& path)>;
