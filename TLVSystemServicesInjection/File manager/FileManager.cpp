/*
 * Implements the file-system service with a mix of Qt, std::filesystem and direct POSIX calls.
 * Operations that throw first turn the URL into a local path, then check what is there, then act,
 * and pass any error code to fail(), which wraps it in a FileSystemError carrying the path.
 * Existence is tested in two ways: itemExists looks at the item itself, while fileExists and
 * directoryExists follow links. The manager holds no state of its own, so calls depend only on
 * their arguments, the disk and the environment.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "TLVSystemServicesInjection/File manager/FileManaging.h"
#include "TLVSystemServicesInjection/FileSystemError.h"

namespace TLVSystemServicesInjection {
namespace {

namespace fs = std::filesystem;

const QString kPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");

// Both overloads end here. The number kept in the error is the code's own value, and the path goes
// into both the message and the user info.
[[noreturn]] void fail(const std::error_code& code, const QString& path) {
    throw FileSystemError(
        Platform::Error(kPOSIXErrorDomain, code.value(),
                        QStringLiteral("“%1”: %2").arg(path, QString::fromLocal8Bit(code.message().c_str())),
                        {{Platform::NSFilePathErrorKey, path}}));
}

// Takes an errno value, such as ENOENT, and gives it the generic category so that its message can
// be looked up.
[[noreturn]] void fail(int errorNumber, const QString& path) {
    fail(std::error_code(errorNumber, std::generic_category()), path);
}

// Gives an empty path for a URL that is not a file URL, so callers check with localPath where that
// matters.
fs::path pathOf(const QUrl& url) { return fs::path(url.toLocalFile().toStdString()); }

// The file-system path of a URL; only file URLs have one.
QString localPath(const QUrl& url) {
    if (!url.isLocalFile()) fail(EINVAL, url.toString());
    return url.toLocalFile();
}

bool lstatPath(const QString& path, struct stat& info) {
    // Uses lstat, so a link is described itself and not what it points to.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Whether anything, a dangling link included, is at the path.
bool itemExists(const QString& path) {
    struct stat info;
    return lstatPath(path, info);
}

// Does nothing without the permissions key. The mask 07777 keeps the permission bits with
// set-user-ID, set-group-ID and sticky, and drops the file type bits.
void applyPermissions(const QString& path, const QVariantMap& attributes) {
    if (!attributes.contains(NSFilePosixPermissions)) return;
    const auto mode = static_cast<mode_t>(attributes.value(NSFilePosixPermissions).toUInt() & 07777);
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0) fail(errno, path);
}

// Adapts QDirIterator to the enumerator interface. Links to folders are returned but not entered,
// since FollowSymlinks is not set, so a link back to a parent cannot make the walk endless.
class TreeEnumerator : public DirectoryEnumerator {
public:
    TreeEnumerator(const QString& path, DirectoryEnumerationOptions options)
        : iterator_(path, filters(options),
                    (options & static_cast<unsigned>(DirectoryEnumerationOption::skipsSubdirectoryDescendants))
                        ? QDirIterator::NoIteratorFlags
                        : QDirIterator::Subdirectories) {}

    std::optional<QUrl> nextObject() override {
        if (!iterator_.hasNext()) return std::nullopt;
        return QUrl::fromLocalFile(iterator_.next());
    }

private:
    static QDir::Filters filters(DirectoryEnumerationOptions options) {
        // System adds what Qt otherwise leaves out, such as dangling links, sockets and pipes.
        QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
        if (!(options & static_cast<unsigned>(DirectoryEnumerationOption::skipsHiddenFiles))) filters |= QDir::Hidden;
        return filters;
    }

    QDirIterator iterator_;
};

}  // namespace

std::optional<QString> FileManaging::userApplicationSupportDirectory() {
    const QList<QUrl> found = FileManager::defaultManager().urls(SearchPathDirectory::applicationSupportDirectory,
                                                                 SearchPathDomainMask::userDomainMask);
    // urls() gives at most one folder, so the first is the whole answer.
    if (found.isEmpty()) return std::nullopt;
    return found.first().toLocalFile();
}

FileManager& FileManager::defaultManager() {
    // Built on the first call; the language makes that initialisation safe across threads.
    static FileManager manager;
    return manager;
}

bool FileManager::fileExists(const QUrl& url) {
    const QString path = url.toLocalFile();
    // QFileInfo follows links, so a dangling link counts as absent here although itemExists sees
    // it.
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool FileManager::directoryExists(const QUrl& url) {
    const QString path = url.toLocalFile();
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Without contents the result is an empty file. An existing file of that name is replaced.
bool FileManager::createFile(const QUrl& url, const std::optional<QByteArray>& contents) {
    const QString path = url.toLocalFile();
    if (path.isEmpty()) return false;
    // QSaveFile writes to a temporary file and puts it in place on commit, so returning early
    // leaves the earlier file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (contents && file.write(*contents) != contents->size()) return false;
    return file.commit();
}

// With intermediate directories, a folder that already exists is accepted and still gets the
// attributes; without them it is an error.
void FileManager::createDirectory(const QUrl& url, bool withIntermediateDirectories,
                                  const std::optional<QVariantMap>& attributes) {
    const QString path = localPath(url);
    std::error_code code;
    if (withIntermediateDirectories) {
        fs::create_directories(pathOf(url), code);
        // Catches the case where something other than a folder is at the path and no error was
        // reported.
        if (!code && !QFileInfo(path).isDir()) code = std::make_error_code(std::errc::file_exists);
    } else if (itemExists(path)) {
        // Needed because create_directory does not treat an existing folder as an error.
        code = std::make_error_code(std::errc::file_exists);
    } else {
        fs::create_directory(pathOf(url), code);
    }
    if (code) fail(code, path);
    if (attributes) applyPermissions(path, *attributes);
}

// The link is made at url and points to destinationURL, which is not checked, so the target may be
// missing.
void FileManager::createSymbolicLink(const QUrl& url, const QUrl& destinationURL) {
    std::error_code code;
    fs::create_symlink(pathOf(destinationURL), fs::path(localPath(url).toStdString()), code);
    if (code) fail(code, url.toLocalFile());
}

void FileManager::removeItem(const QUrl& url) {
    const QString path = localPath(url);
    // remove_all reports no error for a missing path, so absence is checked here. A dangling link
    // passes the check and can be removed.
    if (!itemExists(path)) fail(ENOENT, path);
    std::error_code code;
    fs::remove_all(pathOf(url), code);
    if (code) fail(code, path);
}

void FileManager::copyItem(const QUrl& source, const QUrl& destination) {
    const QString target = localPath(destination);
    if (!itemExists(localPath(source))) fail(ENOENT, source.toLocalFile());
    if (itemExists(target)) fail(EEXIST, target);  // never over an existing item
    std::error_code code;
    // Folders are copied with their contents, and links are copied as links, not as what they
    // point to.
    fs::copy(pathOf(source), pathOf(destination), fs::copy_options::recursive | fs::copy_options::copy_symlinks, code);
    if (code) fail(code, target);
}

void FileManager::moveItem(const QUrl& source, const QUrl& destination) {
    const QString target = localPath(destination);
    if (!itemExists(localPath(source))) fail(ENOENT, source.toLocalFile());
    // rename would silently replace an existing file, so the target is checked first.
    if (itemExists(target)) fail(EEXIST, target);  // never over an existing item
    std::error_code code;
    fs::rename(pathOf(source), pathOf(destination), code);
    // A rename cannot cross file systems, so the item is copied and then removed. If the copy
    // fails it throws before the removal, and the source stays.
    if (code == std::errc::cross_device_link) {
        copyItem(source, destination);
        removeItem(source);
        return;
    }
    if (code) fail(code, target);
}

// The unnamed property keys have no effect on the walk. Null means the URL is not a folder, which
// differs from an enumerator that ends at once.
std::unique_ptr<DirectoryEnumerator> FileManager::enumerator(const QUrl& url, const std::optional<QStringList>&,
                                                             DirectoryEnumerationOptions options) {
    if (!directoryExists(url)) return nullptr;
    return std::make_unique<TreeEnumerator>(url.toLocalFile(), options);
}

QVariantMap FileManager::attributesOfItem(const QUrl& url) {
    const QString path = localPath(url);
    struct stat info;
    if (!lstatPath(path, info)) fail(errno, path);
    // Stays unknown for sockets, pipes and devices, as none of the tests below match them.
    QString type = NSFileTypeUnknown;
    if (S_ISREG(info.st_mode)) type = NSFileTypeRegular;
    if (S_ISDIR(info.st_mode)) type = NSFileTypeDirectory;
    if (S_ISLNK(info.st_mode)) type = NSFileTypeSymbolicLink;
    // Seconds and nanoseconds become milliseconds: 5 s and 250000000 ns give 5250. Anything finer
    // is dropped.
    const qint64 modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return {{NSFileType, type},
            {NSFileSize, qulonglong(info.st_size)},
            {NSFileModificationDate, QDateTime::fromMSecsSinceEpoch(modifiedMs)},
            {NSFilePosixPermissions, uint(info.st_mode & 07777)}};
}

// Only permissions and modification date are applied; other keys are ignored. Permissions go
// first, so when they fail the date is not touched.
void FileManager::setAttributes(const QVariantMap& attributes, const QUrl& url) {
    const QString path = localPath(url);
    if (!itemExists(path)) fail(ENOENT, path);
    applyPermissions(path, attributes);
    if (attributes.contains(NSFileModificationDate)) {
        const qint64 ms = attributes.value(NSFileModificationDate).toDateTime().toMSecsSinceEpoch();
        // The first entry is the access time, left as it is by UTIME_OMIT. For the second, 5250 ms
        // becomes 5 s and 250000000 ns.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {ms / 1000, (ms % 1000) * 1000000}};
        if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0) fail(errno, path);
    }
}

QList<QUrl> FileManager::contentsOfDirectory(const QUrl& url, const std::optional<QStringList>&,
                                             DirectoryEnumerationOptions options) {
    const QString path = localPath(url);
    // isDir follows links, so a link to a folder is listed. A dangling link gives ENOTDIR, as
    // something is there.
    if (!QFileInfo(path).isDir()) fail(itemExists(path) ? ENOTDIR : ENOENT, path);
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (!(options & static_cast<unsigned>(DirectoryEnumerationOption::skipsHiddenFiles))) filters |= QDir::Hidden;
    const QDir folder(path);
    QList<QUrl> contents;
    // Sorted by name, unlike the enumerator, which sets no order.
    for (const QString& name : folder.entryList(filters, QDir::Name))
        contents.append(QUrl::fromLocalFile(folder.filePath(name)));
    return contents;
}

// Neither argument changes the result.
std::optional<QList<QUrl>> FileManager::mountedVolumeURLs(const std::optional<QStringList>&, VolumeEnumerationOptions) {
    QList<QUrl> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Volumes that are not ready, such as a drive without a medium, are left out.
        if (volume.isValid() && volume.isReady()) volumes.append(QUrl::fromLocalFile(volume.rootPath()));
    }
    if (volumes.isEmpty()) return std::nullopt;
    return volumes;
}

QList<QUrl> FileManager::urls(SearchPathDirectory directory, SearchPathDomainMask domains) {
    // Only the user domain has folders here: a mask of 2 gives an empty list, while 0xffff
    // contains the user bit and goes on.
    if (!(static_cast<unsigned>(domains) & static_cast<unsigned>(SearchPathDomainMask::userDomainMask))) return {};
    QString path;
    switch (directory) {
        case SearchPathDirectory::applicationSupportDirectory:
            path = qEnvironmentVariable("VELLORIN_DATA_DIR");
            // An empty value of the variable counts the same as an unset one.
            if (path.isEmpty()) path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
            break;
        case SearchPathDirectory::cachesDirectory:
            path = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
            break;
        case SearchPathDirectory::documentDirectory:
            path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            break;
        case SearchPathDirectory::desktopDirectory:
            path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
            break;
        case SearchPathDirectory::downloadsDirectory:
            path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
            break;
        case SearchPathDirectory::moviesDirectory:
            path = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
            break;
        case SearchPathDirectory::musicDirectory:
            path = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
            break;
        case SearchPathDirectory::picturesDirectory:
            path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
            break;
    }
    if (path.isEmpty()) return {};
    return {QUrl::fromLocalFile(path)};
}

}  // namespace TLVSystemServicesInjection
