#include "PellixKit/Core/KitExtensions.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>

namespace PellixKit {

std::uint32_t fourCharCode(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return fourCharCode(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString fourCharCodeString(std::uint32_t code) {
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char byte = static_cast<char>((code >> shift) & 0xFF);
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

void makeMissingDirectories(const QUrl& url) {
    QString path = url.toLocalFile();
    if (!url.isLocalFile() || path.isEmpty()) {
        throw FileSystemError(Platform::Error(QStringLiteral("NSCocoaErrorDomain"), 4,
                                              QStringLiteral("\"%1\" is not a file address.").arg(url.toString())));
    }
    if (!path.endsWith(QLatin1Char('/'))) path = QFileInfo(path).path();
    if (QFileInfo(path).isDir()) return;
    // Create one level at a time so the error names the errno of the level that failed.
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0777) == 0 || errno == EEXIST) {
            if (QFileInfo(current).isDir()) continue;
            errno = ENOTDIR;
        }
        const int code = errno;
        throw FileSystemError(Platform::Error(QStringLiteral("NSCocoaErrorDomain"),
                                              code == EACCES || code == EPERM ? 513 : 512,
                                              QStringLiteral("The folder \"%1\" could not be created: %2.")
                                                  .arg(current, QString::fromLocal8Bit(std::strerror(code))),
                                              {{Platform::NSFilePathErrorKey, current}}));
    }
}

}  // namespace PellixKit
