/*
 * Puts two volume queries and one access check on the same path into one struct; a failed query
 * gives no result, a denied write only a false flag.
 */
#include "Vano/Pipeline/XQVanoFileSystemInfo.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>

std::optional<XQVanoFileSystemInfo> XQVanoFileSystemInfo::infoForPath(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct statvfs space {};
    struct statfs kind {};
    if (path.isEmpty() || statvfs(encoded.constData(), &space) != 0 || statfs(encoded.constData(), &kind) != 0)
        return std::nullopt;
    XQVanoFileSystemInfo info;
    // Blocks are counted in f_frsize units, and widening first keeps the product 64-bit: 1000
    // blocks of 4096 give 4096000.
    info.freeBytes = qint64(space.f_bavail) * qint64(space.f_frsize);
    // Also false on a read-only mount, even for root.
    info.writable = access(encoded.constData(), W_OK) == 0;
    info.type = kind.f_type == MSDOS_SUPER_MAGIC ? msdosType : QStringLiteral("0x%1").arg(quint64(kind.f_type), 0, 16);
    return info;
}
