/*
 * Converts four-character codes and file addresses, reads small files whole under a size limit,
 * and creates missing folders. The reading and creating functions report every file-system refusal
 * by throwing FileSystemError. In the reader all failures go through failToRead, which never
 * returns, so the code after a check can rely on that check having passed.
 */
#include "PellixKit/Core/KitExtensions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace PellixKit {

std::uint32_t fourCharCode(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return fourCharCode(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString fourCharCodeString(std::uint32_t code) {
    QByteArray bytes;
    // Goes from the most significant byte down, so 0x61766331 comes out as "avc1".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char byte = static_cast<char>((code >> shift) & 0xFF);
        // A zero byte ends the text even when others follow: 0x61620063 gives "ab".
        if (byte == 0) break;
        bytes.append(byte);
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

QString fileSystemPathString(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

namespace {

[[noreturn]] void failToRead(const QString& path, qint64 code, const QString& reason) {
    throw FileSystemError(Platform::Error(QStringLiteral("NSCocoaErrorDomain"), code,
                                          QStringLiteral("The file “%1” couldn’t be read: %2.").arg(path, reason),
                                          {{Platform::NSFilePathErrorKey, path}}));
}

// The error number comes in by value, so the calls made here to build the message cannot disturb
// it.
[[noreturn]] void failToRead(const QString& path, int systemError) {
    const qint64 code = systemError == ENOENT || systemError == ENOTDIR ? FileReadErrorCode::noSuchFile
                        : systemError == EACCES || systemError == EPERM ? FileReadErrorCode::noPermission
                                                                        : FileReadErrorCode::unknown;
    char buffer[256];
    // The returned pointer is what counts: this form of strerror_r may hand back a fixed text and
    // leave the buffer untouched.
    failToRead(path, code, QString::fromLocal8Bit(::strerror_r(systemError, buffer, sizeof buffer)));
}

void requireRegularFile(const QString& path, const struct stat& info, qint64 maximumSize) {
    if (!S_ISREG(info.st_mode)) {
        failToRead(
            path, FileReadErrorCode::unknown,
            S_ISDIR(info.st_mode) ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file"));
    }
    // A file of exactly maximumSize bytes is accepted.
    if (info.st_size > maximumSize) {
        failToRead(path, FileReadErrorCode::tooLarge,
                   QStringLiteral("it holds %1 bytes, more than the %2 such a file can have")
                       .arg(info.st_size)
                       .arg(maximumSize));
    }
}

// Closes the descriptor on every way out, including the exceptions thrown by failToRead.
struct DescriptorCloser {
    int descriptor;
    ~DescriptorCloser() { ::close(descriptor); }
};

}  // namespace

QByteArray readRegularFile(const QString& path, qint64 maximumSize) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // Looked at before it is opened: opening a FIFO or a device can block or have effects of its own.
    if (::stat(native.constData(), &info) != 0) failToRead(path, errno);
    requireRegularFile(path, info, maximumSize);
    // The name may have been replaced since the check above. O_NONBLOCK keeps the open from
    // waiting on a FIFO, O_NOCTTY keeps a terminal from becoming the controlling one, and
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int descriptor = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) failToRead(path, errno);
    // Made only after the open succeeded, so it never holds -1.
    const DescriptorCloser closer{descriptor};
    // And again once open, in case the name now leads elsewhere.
    if (::fstat(descriptor, &info) != 0) failToRead(path, errno);
    requireRegularFile(path, info, maximumSize);

    // Read up to one byte past the limit, so that a file that grew since is noticed without reading it all.
    QByteArray bytes(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
    qsizetype length = 0;
    while (true) {
        // A full buffer means the file may go on. With a limit of 10 and a reported size of 0, the
        // buffer starts at 1 byte and grows to 11; an eleventh byte then proves the file too
        // large. Growing before the read also leaves room for at least one byte, so a result of 0
        // can only mean the end of the file.
        if (length == bytes.size()) {
            if (length > maximumSize) break;
            bytes.resize(std::min<qsizetype>(maximumSize + 1, std::max<qsizetype>(2 * length, 4096)));
        }
        const ssize_t got = ::read(descriptor, bytes.data() + length, static_cast<size_t>(bytes.size() - length));
        if (got < 0) {
            // A signal interrupted the call before any byte arrived, so the same read is repeated.
            if (errno == EINTR) continue;
            failToRead(path, errno);
        }
        if (got == 0) break;
        length += got;
    }
    if (length > maximumSize) {
        failToRead(path, FileReadErrorCode::tooLarge,
                   QStringLiteral("it holds more than the %1 bytes such a file can have").arg(maximumSize));
    }
    // Cuts off the part of the buffer that was never written, which is at least the spare byte
    // when the file kept its size.
    bytes.truncate(length);
    return bytes;
}

void makeMissingDirectories(const QUrl& url) {
    QString path = url.toLocalFile();
    if (!url.isLocalFile() || path.isEmpty()) {
        throw FileSystemError(Platform::Error(QStringLiteral("NSCocoaErrorDomain"), 4,
                                              QStringLiteral("\"%1\" is not a file address.").arg(url.toString())));
    }
    // Without a trailing "/" the address names a file, so "/a/b/c.mov" asks for "/a/b".
    if (!path.endsWith(QLatin1Char('/'))) path = QFileInfo(path).path();
    if (QFileInfo(path).isDir()) return;
    // Create one level at a time so the error names the errno of the level that failed.
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        // The mode is narrowed by the process's umask. EEXIST is the normal case for upper levels,
        // and also covers a folder that another process creates at the same moment.
        if (::mkdir(native.constData(), 0777) == 0 || errno == EEXIST) {
            if (QFileInfo(current).isDir()) continue;
            // The name is taken by something other than a folder. The error is set by hand because
            // mkdir may have left EEXIST, and the folder test may have changed errno since.
            errno = ENOTDIR;
        }
        // Copied at once, since building the message below may overwrite errno.
        const int code = errno;
        throw FileSystemError(Platform::Error(QStringLiteral("NSCocoaErrorDomain"),
                                              code == EACCES || code == EPERM ? 513 : 512,
                                              QStringLiteral("The folder \"%1\" could not be created: %2.")
                                                  .arg(current, QString::fromLocal8Bit(std::strerror(code))),
                                              {{Platform::NSFilePathErrorKey, current}}));
    }
}

}  // namespace PellixKit
