// Writes whole output files (clip lists, metadata JSON, XML, ALE logs) and moves finished outputs into place. A
// regular file the caller names is replaced atomically and keeps its mode; a name that does not exist yet gets
// the file without ever replacing one that appeared there meanwhile; anything else that exists (a device, a
// FIFO, the pipe or file behind /dev/stdout) is written in place, so a user's pipe is never replaced by a file
// and success means the reader was handed every byte.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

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

// Whether writing to the two paths would write the same file: one existing file (by device and inode), or,
// for a file not made yet, the same name in the same folder once the folders' links are followed.
bool isSameFileTarget(const QString& first, const QString& second);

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
inline constexpr qint64 writeInvalidFileName = 514;
inline constexpr qint64 writeFileExists = 516;
inline constexpr qint64 writeUnsupportedScheme = 518;
inline constexpr qint64 writeOutOfSpace = 640;
inline constexpr qint64 writeVolumeReadOnly = 642;
}  // namespace FileOutputErrorCode

// Reads exactly `length` bytes at the offset of an open file, reading on after short reads and interruptions.
// False when the file ends before them or reading fails (errno then says why).
bool readFileAt(int descriptor, qint64 offset, qsizetype length, QByteArray* bytes);
// Writes every byte at the offset of an open file; false when writing fails (errno says why).
bool writeFileAt(int descriptor, qint64 offset, QByteArrayView bytes);

// Writes the bytes as the whole content of the file at the URL. A target that is one of the protected files
// (compared by device and inode, after links; the sources a list was made from) is refused before anything is
// written. Throws FileOutputError.
// A target that does not exist yet is written under a working name and moved into place without replacing:
// when a file of that name appeared meanwhile, it is left as it is, the bytes are kept under the first free
// name "name (1).ext", "name (2).ext", … and the error names both.
void writeFileOutput(const QUrl& targetURL, QByteArrayView bytes, const QStringList& protectedPaths = {});

// A path in the folder of `finalPath` under which its file is written before it is moved into place: hidden,
// different on every call, and short enough for any name. Throws FileOutputError for a path that holds a NUL
// character, which no file name can hold (the system would stop reading the name there). The name says which
// process writes it: the machine (a digest of its host name), which boot of it, the PID namespace, and the
// process's id and start there; its writer holds holdWriterLock() on the file while it writes, so that a file
// whose writer was killed can be told from one still being written.
QString workingPathFor(const QString& finalPath);

// Marks the open file as being written for as long as this descriptor's open file description stays open (the
// process that opened it ends, or closes it): an open-file-description lock, which every process on the machine
// sees, whatever its PID namespace, and other machines too over a network file system that passes locks on.
// The descriptor must be open for writing. False when the file system keeps no locks.
bool holdWriterLock(int descriptor);

// A working file that removeAbandonedWorkingFiles() left alone, and why (in the system's words).
struct KeptWorkingFile {
    QString path;
    QString reason;
};

// Removes, in the folder, the working files of workingPathFor() whose writer is provably gone: regular files of
// this user with a name of exactly that form, made on this machine since it last started and in this PID
// namespace, whose writing process is no longer there and whose writer's lock nobody holds (killed before it
// could clean up). Returns the paths removed. Every other working file (of another machine or container, of an
// earlier boot, of a writer still at work, or on a file system without locks) is left as it is, and listed in
// `leftAlone` when given.
QStringList removeAbandonedWorkingFiles(const QString& folder, std::vector<KeptWorkingFile>* leftAlone = nullptr);

// Moves the file at `workingPath` to `finalPath` in the same file system, never replacing anything there: a
// file that is there, or appeared there since anyone looked, makes the move fail with
// FileOutputErrorCode::writeFileExists and stays as it was. Throws FileOutputError naming `finalPath`.
void moveFileWithoutReplacing(const QString& workingPath, const QString& finalPath);

// Moves the file at `workingPath` to the first of pathFor(0), pathFor(1), … up to `attempts` names that is
// free when the move is made, never replacing anything. Returns the path the file now has. Throws
// FileOutputError when no name was free or the move failed for another reason.
QString moveFileToFreeName(const QString& workingPath, const std::function<QString(int attempt)>& pathFor,
                           int attempts = 10000);

// "name (n).ext" for n > 0 and the path itself for 0: the names under which an output whose name was taken is
// kept.
QString numberedPath(const QString& path, int number);

// Ends every wait of this process for the other side of a FIFO or pipe that an output is written to: the write
// fails with an error instead of waiting. Safe to call from a signal handler; a stop request lasts for the rest
// of the process.
void interruptFileWaits() noexcept;

}  // namespace Platform
