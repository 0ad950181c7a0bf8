#include "Platform/FileOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace Platform {
namespace {

std::atomic<bool> fileWaitsInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

QString systemReason(int code) {
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(code, buffer, sizeof buffer));
}

qint64 errorCodeFor(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            return FileOutputErrorCode::noSuchFile;
        case EACCES:
        case EPERM:
            return FileOutputErrorCode::writeNoPermission;
        case ENOSPC:
        case EDQUOT:
            return FileOutputErrorCode::writeOutOfSpace;
        case EROFS:
            return FileOutputErrorCode::writeVolumeReadOnly;
        case EEXIST:
            return FileOutputErrorCode::writeFileExists;
        case ENAMETOOLONG:
            return FileOutputErrorCode::writeInvalidFileName;
        default:
            return FileOutputErrorCode::writeUnknown;
    }
}

[[noreturn]] void fail(const QString& path, qint64 code, const QString& reason) {
    throw FileOutputError(Error(QStringLiteral("NSCocoaErrorDomain"), code,
                                QStringLiteral("The file “%1” couldn’t be written: %2.").arg(path, reason),
                                {{NSFilePathErrorKey, path}, {NSLocalizedFailureReasonErrorKey, reason}}));
}

[[noreturn]] void failWithSystemError(const QString& path, int code) {
    fail(path, errorCodeFor(code), systemReason(code));
}

FileIdentity identityOf(const struct stat& info) {
    return {static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

// What a target path leads to: one of this process's open descriptors (/dev/stdout, /dev/fd/N and
// /proc/self/fd/N name the open file itself, whose offset the caller's shell shares), or else the path with
// every link followed.
struct Target {
    std::optional<int> descriptor;
    QByteArray path;
};

std::optional<int> ownDescriptor(const QByteArray& path) {
    const QByteArray own = "/proc/" + QByteArray::number(::getpid()) + '/';
    if (!path.startsWith(own)) return std::nullopt;
    QByteArray rest = path.mid(own.size());
    if (rest.startsWith("task/")) {
        const qsizetype slash = rest.indexOf('/', 5);
        if (slash < 0) return std::nullopt;
        rest = rest.mid(slash + 1);
    }
    if (!rest.startsWith("fd/")) return std::nullopt;
    rest = rest.mid(3);
    if (rest.isEmpty() || rest.size() > 9) return std::nullopt;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return rest.toInt();
}

Target resolve(QByteArray path) {
    // Bounded like the kernel's own link walk; a longer chain is left for open() to report.
    for (int hop = 0; hop < 40; ++hop) {
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folder = slash <= 0 ? QByteArray("/") : path.left(slash);
        const QByteArray name = path.mid(slash + 1);
        // The folder part resolved, so that /dev/fd and /proc/self read as /proc/<pid>.
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.constData(), nullptr), &std::free);
        if (!real) return {std::nullopt, path};
        const QByteArray realFolder(real.get());
        path = (realFolder.endsWith('/') ? realFolder : realFolder + '/') + name;
        if (const auto descriptor = ownDescriptor(path)) return {descriptor, path};

        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) return {std::nullopt, path};
        QByteArray link(static_cast<qsizetype>(info.st_size > 0 ? info.st_size : 4095) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), link.data(), static_cast<size_t>(link.size()));
        if (length < 0 || length >= link.size()) return {std::nullopt, path};
        link.truncate(length);
        path = link.startsWith('/') ? link : (realFolder.endsWith('/') ? realFolder : realFolder + '/') + link;
    }
    return {std::nullopt, path};
}

// How long a wait for the other side of a pipe sleeps before it looks whether it was interrupted.
constexpr int kWaitSliceMilliseconds = 50;

// 0 when every byte was taken, else the system's error code. A descriptor opened without blocking (a pipe
// whose reader is slow) is waited on in slices, so that interruptFileWaits() ends the wait.
int writeAll(int descriptor, QByteArrayView bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
            if (fileWaitsInterrupted.load()) return EINTR;
            struct pollfd ready {
                descriptor, POLLOUT, 0
            };
            ::poll(&ready, 1, kWaitSliceMilliseconds);
            continue;
        }
        data += written;
        left -= written;
    }
    return 0;
}

bool holdsNul(const QString& path) { return path.contains(QChar(u'\0')); }

[[noreturn]] void failWithNul(const QString& path) {
    // Shown with the NUL escaped: the text goes to a terminal and to lines that others parse.
    QString shown = path;
    shown.replace(QChar(u'\0'), QStringLiteral("\\0"));
    fail(shown, FileOutputErrorCode::writeInvalidFileName,
         QStringLiteral("the name holds a NUL character, which no file name can hold"));
}

// What stat() of each path gives, for paths that come folder by folder (the files of a clip list): each folder is
// opened once and its files are looked up in it, which spares the walk down the whole path for every file.
class FolderByFolderIdentities {
public:
    FolderByFolderIdentities() = default;
    FolderByFolderIdentities(const FolderByFolderIdentities&) = delete;
    FolderByFolderIdentities& operator=(const FolderByFolderIdentities&) = delete;
    ~FolderByFolderIdentities() { closeFolder(); }

    std::optional<FileIdentity> identity(const QString& path) {
        const qsizetype slash = path.lastIndexOf(u'/');
        // The root's own files and paths ending in "/" are asked whole.
        if (slash <= 0 || slash == path.size() - 1) return fileIdentity(path);
        const QStringView folder = QStringView(path).left(slash);
        if (folder != folderPath_) {
            closeFolder();
            folderPath_ = folder.toString();
            descriptor_ = ::open(QFile::encodeName(folderPath_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        // A folder that cannot be opened leaves its files to stat() itself, which fails or not for its own reason.
        if (descriptor_ < 0) return fileIdentity(path);
        struct stat info {};
        if (::fstatat(descriptor_, QFile::encodeName(path.mid(slash + 1)).constData(), &info, 0) != 0) {
            return std::nullopt;
        }
        return identityOf(info);
    }

private:
    void closeFolder() {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }

    QString folderPath_;
    int descriptor_ = -1;
};

void refuseProtected(const QString& shown, const struct stat& target, const QStringList& protectedPaths) {
    const FileIdentity identity = identityOf(target);
    FolderByFolderIdentities identities;
    for (const QString& path : protectedPaths) {
        if (identities.identity(path) == identity) {
            fail(shown, FileOutputErrorCode::writeUnknown,
                 QStringLiteral("it is one of the source files (“%1”), which are never written over").arg(path));
        }
    }
}

void writeInPlace(const QString& shown, const QByteArray& path, QByteArrayView bytes) {
    // A FIFO's writer waits for its reader, as any program writing to it does; the wait is made in slices,
    // since a blocked open() would outlast the interrupt that is to end it.
    int descriptor = -1;
    while ((descriptor = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0) {
        if (errno == EINTR) continue;
        if (errno != ENXIO) failWithSystemError(shown, errno);
        if (fileWaitsInterrupted.load())
            fail(shown, FileOutputErrorCode::writeUnknown,
                 QStringLiteral("the wait for a reader of the pipe was interrupted"));
        ::poll(nullptr, 0, kWaitSliceMilliseconds);
    }
    const int writeError = writeAll(descriptor, bytes);
    const int closeError = ::close(descriptor) == 0 || errno == EINTR ? 0 : errno;
    if (writeError == EINTR)
        fail(shown, FileOutputErrorCode::writeUnknown,
             QStringLiteral("the wait for the reader of the pipe was interrupted"));
    if (writeError != 0) failWithSystemError(shown, writeError);
    if (closeError != 0) failWithSystemError(shown, closeError);
}

// Creates the file under a working name beside the target, writes it whole and moves it to the target's name
// without replacing; a name taken meanwhile keeps the new file under a numbered name instead.
void writeNewFile(const QString& shown, const QString& path, QByteArrayView bytes) {
    const QString working = workingPathFor(path);
    const QByteArray native = QFile::encodeName(working);
    const int descriptor = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0) failWithSystemError(shown, errno);
    holdWriterLock(descriptor);
    int error = writeAll(descriptor, bytes);
    if (error == 0 && ::fsync(descriptor) != 0 && errno != EINVAL) error = errno;
    if (::close(descriptor) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) {
        ::unlink(native.constData());
        failWithSystemError(shown, error);
    }
    try {
        moveFileWithoutReplacing(working, path);
    } catch (const FileOutputError& failure) {
        if (failure.error().code() != FileOutputErrorCode::writeFileExists) {
            ::unlink(native.constData());
            throw;
        }
        QString kept;
        try {
            kept = moveFileToFreeName(working, [&](int attempt) { return numberedPath(path, attempt + 1); });
        } catch (const FileOutputError&) {
            ::unlink(native.constData());
            throw failure;
        }
        fail(shown, FileOutputErrorCode::writeFileExists,
             QStringLiteral("a file of that name appeared while it was written, and was left as it is; the "
                            "output is kept as “%1”")
                 .arg(kept));
    }
}

void replaceAtomically(const QString& shown, const QString& path, QByteArrayView bytes) {
    // Written beside the target and renamed over it; an existing file's permissions are carried over.
    QSaveFile file(path);
    const auto failWithFile = [&] {
        const int code = errno;
        QString reason = file.errorString();
        if (reason.isEmpty() || reason == QLatin1String("Unknown error")) reason = systemReason(code);
        qint64 errorCode = errorCodeFor(code);
        if (file.error() == QFileDevice::ResourceError) errorCode = FileOutputErrorCode::writeOutOfSpace;
        fail(shown, errorCode, reason);
    };
    // Unbuffered: a buffered write that fails in the flush inside commit() is not reported by it, and a short
    // file would replace the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) failWithFile();
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.commit()) failWithFile();
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return identityOf(info);
}

bool isSameFileTarget(const QString& first, const QString& second) {
    if (first.isEmpty() || second.isEmpty()) return false;
    const std::optional<FileIdentity> firstFile = fileIdentity(first);
    const std::optional<FileIdentity> secondFile = fileIdentity(second);
    if (firstFile || secondFile) return firstFile == secondFile;
    const auto place = [](const QString& path) {
        const QFileInfo info(path);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return (folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder) + u'/' + info.fileName();
    };
    return place(first) == place(second);
}

bool readFileAt(int descriptor, qint64 offset, qsizetype length, QByteArray* bytes) {
    bytes->resize(length);
    for (qsizetype done = 0; done < length;) {
        const ssize_t read = ::pread(descriptor, bytes->data() + done, size_t(length - done), off_t(offset + done));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) return false;
        done += read;
    }
    return true;
}

bool writeFileAt(int descriptor, qint64 offset, QByteArrayView bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written =
            ::pwrite(descriptor, bytes.data() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

void writeFileOutput(const QUrl& targetURL, QByteArrayView bytes, const QStringList& protectedPaths) {
    const QString localPath = targetURL.isLocalFile() ? targetURL.toLocalFile() : QString();
    if (localPath.isEmpty()) {
        fail(targetURL.toString(), FileOutputErrorCode::writeUnsupportedScheme,
             QStringLiteral("it is not a local file"));
    }
    if (holdsNul(localPath)) failWithNul(localPath);
    const QString shown = localPath;
    const Target target = resolve(QFile::encodeName(QFileInfo(localPath).absoluteFilePath()));

    if (target.descriptor) {
        struct stat info {};
        if (::fstat(*target.descriptor, &info) != 0) failWithSystemError(shown, errno);
        refuseProtected(shown, info, protectedPaths);
        // Whatever this process has buffered for the same descriptor goes first.
        if (*target.descriptor == STDOUT_FILENO) std::fflush(stdout);
        if (*target.descriptor == STDERR_FILENO) std::fflush(stderr);
        if (const int error = writeAll(*target.descriptor, bytes)) failWithSystemError(shown, error);
        return;
    }

    struct stat info {};
    if (::stat(target.path.constData(), &info) == 0) {
        refuseProtected(shown, info, protectedPaths);
        if (S_ISDIR(info.st_mode)) failWithSystemError(shown, EISDIR);
        if (!S_ISREG(info.st_mode)) return writeInPlace(shown, target.path, bytes);
        // The user named a file that is there: it is the one to replace.
        return replaceAtomically(shown, QFile::decodeName(target.path), bytes);
    } else if (errno != ENOENT) {
        failWithSystemError(shown, errno);
    }
    writeNewFile(shown, QFile::decodeName(target.path), bytes);
}

namespace {

// The machine's boot, as a short text: a process of an earlier boot is gone whatever its number.
QString bootStamp() {
    static const QString stamp = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("00000000");
        QString id = QString::fromLatin1(file.readAll()).trimmed().remove(u'-').toLower();
        return id.size() >= 8 ? id.left(8) : QStringLiteral("00000000");
    }();
    return stamp;
}

// When the process started, in clock ticks since the boot (the 22nd field of its stat line); empty when there is
// no such process.
QString processStart(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = file.readAll();
    // The command name, in parentheses, may hold spaces and parentheses of its own.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return {};
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

// Which writer a working name says made it.
struct WriterStamp {
    QString host;          // the first 8 hexadecimal digits of the SHA-1 of the host name
    QString boot;          // bootStamp()
    QString pidNamespace;  // the inode number of the PID namespace, base 36; empty when unknown
    qint64 pid = 0;        // in that namespace
    QString start;         // processStart(pid), base 36
};

// This process's stamp; made again in a child that a fork made without a new program.
WriterStamp ownStamp() {
    static std::mutex mutex;
    static std::optional<std::pair<qint64, WriterStamp>> made;
    const qint64 pid = ::getpid();
    std::lock_guard lock(mutex);
    if (made && made->first == pid) return made->second;
    WriterStamp stamp;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    stamp.host =
        QString::fromLatin1(QCryptographicHash::hash(QByteArray(host), QCryptographicHash::Sha1).toHex().left(8));
    stamp.boot = bootStamp();
    // The link reads "pid:[4026531836]".
    char link[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    const QByteArray text(link, length > 0 ? qsizetype(length) : 0);
    bool ok = false;
    const qulonglong inode =
        text.startsWith("pid:[") && text.endsWith(']') ? text.mid(5, text.size() - 6).toULongLong(&ok) : 0;
    if (ok) stamp.pidNamespace = QString::number(inode, 36);
    stamp.pid = pid;
    stamp.start = QString::number(processStart(pid).toULongLong(&ok), 36);
    if (!ok) stamp.start.clear();
    made.emplace(pid, stamp);
    return stamp;
}

// The names of working files: ".<name>.<random>.w<host>-<boot>-<PID namespace>-<pid>-<start>.tmp", in base 36
// where not hexadecimal.
const QRegularExpression& workingNamePattern() {
    static const QRegularExpression pattern(QStringLiteral(
        "^\\..+\\.[0-9a-z]{8}\\.w([0-9a-f]{8})-([0-9a-f]{8})-([0-9a-z]{1,13})-([0-9a-z]{1,13})-([0-9a-z]{1,13})"
        "\\.tmp$"));
    return pattern;
}

// The working names of earlier versions, which did not say the machine or the PID namespace.
const QRegularExpression& earlierWorkingNamePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.[0-9a-z]{8}\\.p([0-9a-z]{1,13})-([0-9a-z]{1,13})-([0-9a-f]{8})\\.tmp$"));
    return pattern;
}

const QString kNotRegularOfThisUser = QStringLiteral("it is not a regular file of this user");

// Why a working file of another writer cannot be removed; empty when its writer is provably gone. `descriptor`
// is the file opened for reading: the lock taken on it lasts until it is closed.
QString whyNotAbandoned(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return kNotRegularOfThisUser;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(descriptor, F_OFD_SETLK, &lock) == 0) return {};
    if (errno == EAGAIN || errno == EACCES) return QStringLiteral("its writer holds it still");
    return QStringLiteral("its file system keeps no locks (%1), so its writer cannot be told gone")
        .arg(systemReason(errno));
}

}  // namespace

QString workingPathFor(const QString& finalPath) {
    if (holdsNul(finalPath)) failWithNul(finalPath);
    const QFileInfo info(finalPath);
    // A working name stays well inside the 255 bytes a name may have, whatever the final name's length.
    QString name = info.fileName();
    while (QFile::encodeName(name).size() > 170) name.chop(1);
    if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
    const quint64 random = QRandomGenerator::system()->generate64();
    const WriterStamp own = ownStamp();
    return info.dir().filePath(
        QStringLiteral(".%1.%2.w%3-%4-%5-%6-%7.tmp")
            .arg(name)
            .arg(qulonglong(random & 0xFFFFFFFFFFull), 8, 36, QChar(u'0'))
            .arg(own.host, own.boot, own.pidNamespace.isEmpty() ? QStringLiteral("0") : own.pidNamespace,
                 QString::number(own.pid, 36), own.start.isEmpty() ? QStringLiteral("0") : own.start));
}

bool holdWriterLock(int descriptor) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(descriptor, F_OFD_SETLK, &lock) == 0;
}

QStringList removeAbandonedWorkingFiles(const QString& folder, std::vector<KeptWorkingFile>* leftAlone) {
    QStringList removed;
    const WriterStamp own = ownStamp();
    // Without the system's word on processes and namespaces, no writer can be told gone.
    if (own.start.isEmpty() || own.pidNamespace.isEmpty()) return removed;
    const auto keep = [&](const QString& path, const QString& reason) {
        if (leftAlone) leftAlone->push_back({path, reason});
    };
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        const QRegularExpressionMatch match = workingNamePattern().match(name);
        if (!match.hasMatch()) {
            if (earlierWorkingNamePattern().match(name).hasMatch())
                keep(path,
                     QStringLiteral("its name does not say on which machine and in which PID namespace it was made"));
            continue;
        }
        bool ok = false;
        const qint64 pid = match.captured(4).toLongLong(&ok, 36);
        if (!ok) continue;
        if (match.captured(1) != own.host) {
            keep(path, QStringLiteral("it was made on another machine"));
            continue;
        }
        if (match.captured(2) != own.boot) {
            keep(path, QStringLiteral("it was made before this machine last started"));
            continue;
        }
        if (match.captured(3) != own.pidNamespace) {
            keep(path, QStringLiteral("it was made in another PID namespace (another container)"));
            continue;
        }
        if (pid == own.pid) continue;  // this process's own
        if (processStart(pid) == QString::number(match.captured(5).toULongLong(nullptr, 36))) {
            keep(path, QStringLiteral("its writer is running"));
            continue;
        }
        const QByteArray native = QFile::encodeName(path);
        const int descriptor = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) {
            // Gone meanwhile: moved into place.
            if (errno != ENOENT) keep(path, errno == ELOOP ? kNotRegularOfThisUser : systemReason(errno));
            continue;
        }
        const QString reason = whyNotAbandoned(descriptor);
        if (!reason.isEmpty())
            keep(path, reason);
        else if (::unlink(native.constData()) == 0)
            removed << path;
        ::close(descriptor);
    }
    return removed;
}

void moveFileWithoutReplacing(const QString& workingPath, const QString& finalPath) {
    if (holdsNul(finalPath)) failWithNul(finalPath);
    if (holdsNul(workingPath)) failWithNul(workingPath);
    const QByteArray from = QFile::encodeName(workingPath);
    const QByteArray to = QFile::encodeName(finalPath);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return;
    int code = errno;
    // A file system that cannot rename without replacing may still link without replacing.
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return;
        }
        code = errno;
        if (code == EPERM || code == ENOTSUP || code == ENOSYS) {
            fail(finalPath, FileOutputErrorCode::writeUnknown,
                 QStringLiteral("its file system can move a file into place only by replacing what may be "
                                "there; the file was left as “%1”")
                     .arg(workingPath));
        }
    }
    if (code == EEXIST) {
        fail(finalPath, FileOutputErrorCode::writeFileExists,
             QStringLiteral("a file of that name is there, and is never replaced"));
    }
    if (code == ENOENT && !QFileInfo(QFileInfo(finalPath).absolutePath()).isDir()) {
        fail(finalPath, FileOutputErrorCode::noSuchFile,
             QStringLiteral("its folder “%1” is no longer there").arg(QFileInfo(finalPath).absolutePath()));
    }
    failWithSystemError(finalPath, code);
}

QString moveFileToFreeName(const QString& workingPath, const std::function<QString(int attempt)>& pathFor,
                           int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QString candidate = pathFor(attempt);
        // Looked at first only to spare a system call per taken name; the move itself decides.
        const QFileInfo taken(candidate);
        if (taken.exists() || taken.isSymLink()) continue;
        try {
            moveFileWithoutReplacing(workingPath, candidate);
            return candidate;
        } catch (const FileOutputError& error) {
            if (error.error().code() != FileOutputErrorCode::writeFileExists) throw;
        }
    }
    fail(pathFor(0), FileOutputErrorCode::writeFileExists,
         QStringLiteral("no free name was found for it among %1 tried").arg(attempts));
}

QString numberedPath(const QString& path, int number) {
    if (number <= 0) return path;
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString name = base.isEmpty() ? QStringLiteral("%1 (%2)").arg(info.fileName()).arg(number)
                         : info.suffix().isEmpty()
                             ? QStringLiteral("%1 (%2)").arg(base).arg(number)
                             : QStringLiteral("%1 (%2).%3").arg(base).arg(number).arg(info.suffix());
    return info.dir().filePath(name);
}

void interruptFileWaits() noexcept { fileWaitsInterrupted.store(true); }

}  // namespace Platform
