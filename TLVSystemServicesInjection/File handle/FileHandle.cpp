/*
 * Writes to an existing local file through QFile and remembers any failed write until close(),
 * which reports it by throwing.
 */
#include <QFileDevice>
#include <QFileInfo>

#include "TLVSystemServicesInjection/File handle/FileHandling.h"
#include "TLVSystemServicesInjection/FileSystemError.h"

namespace TLVSystemServicesInjection {

// ReadWrite would create a missing file, so the isFile check comes first.
std::unique_ptr<FileHandle> FileHandle::forWritingAtPath(const QString& path) {
    std::unique_ptr<FileHandle> handle(new FileHandle(path));
    // An existing file is kept: writing starts at its beginning unless the caller seeks to the end.
    if (!QFileInfo(path).isFile() || !handle->file_.open(QIODevice::ReadWrite)) return nullptr;
    return handle;
}

quint64 FileHandle::seekToEndOfFile() {
    file_.seek(file_.size());
    return static_cast<quint64>(file_.pos());
}

void FileHandle::write(const QByteArray& data) {
    // A short write counts as failed, and the flag is never reset.
    if (file_.write(data) != data.size()) failed_ = true;
}

void FileHandle::close() {
    // Buffered data may fail only at this flush.
    const bool flushed = file_.isOpen() && file_.flush();
    // Read before closing, because closing clears the error text.
    const QString reason = file_.errorString();
    file_.close();
    if (!flushed || failed_) {
        throw FileSystemError(
            Platform::Error(QStringLiteral("NSCocoaErrorDomain"), 512,
                            QStringLiteral("“%1” couldn’t be written: %2").arg(file_.fileName(), reason)));
    }
}

}  // namespace TLVSystemServicesInjection
