// Writes whole output files (clip lists, metadata JSON, XML, ALE logs). A regular file, or a name that does not
// exist yet, is replaced atomically and keeps its mode; anything else that exists (a device, a FIFO, the pipe
// or file behind /dev/stdout) is written in place, so a user's pipe is never replaced by a file and success
// means the reader was handed every byte.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <stdexcept>

#include "Platform/Error.h"

namespace Platform {

// A file as the file system knows it, whatever name or link leads to it.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The file the path leads to after following links; absent when there is none.
std::optional<FileIdentity> fileIdentity(const QString& path);

// An output that could not be written. error() names the file (NSFilePathErrorKey) and says why in the
// system's words; nothing of the target was replaced unless the write itself was in place.
class FileOutputError : public std::runtime_error {
public:
    explicit FileOutputError(Error error)
        : std::runtime_error(error.localizedDescription().toStdString()), error_(std::move(error)) {}
    const Error& error() const { return error_; }

private:
    Error error_;
};

// Codes of the output errors, as the platform's file errors number them.
namespace FileOutputErrorCode {
inline constexpr qint64 noSuchFile = 4;
inline constexpr qint64 writeUnknown = 512;
inline constexpr qint64 writeNoPermission = 513;
inline constexpr qint64 writeUnsupportedScheme = 518;
inline constexpr qint64 writeOutOfSpace = 640;
inline constexpr qint64 writeVolumeReadOnly = 642;
}  // namespace FileOutputErrorCode

// Reads exactly `length` bytes at the offset of an open file, reading on after short reads and interruptions.
// False when the file ends before them or reading fails (errno then says why).
bool readFileAt(int descriptor, qint64 offset, qsizetype length, QByteArray* bytes);
// Writes every byte at the offset of an open file; false when writing fails (errno says why).
bool writeFileAt(int descriptor, qint64 offset, QByteArrayView bytes);

// Moves the file at `from` to `to` in one step, never replacing anything at `to` (a file made there since
// anyone looked is kept). Both must be on one file system. 0 on success, else the errno value: EEXIST when
// something is at `to`.
int moveFileWithoutReplacing(const QString& from, const QString& to);

// Writes the bytes as the whole content of the file at the URL. A target that is one of the protected files
// (compared by device and inode, after links; the sources a list was made from) is refused before anything is
// written. Throws FileOutputError.
void writeFileOutput(const QUrl& targetURL, QByteArrayView bytes, const QStringList& protectedPaths = {});

}  // namespace Platform
