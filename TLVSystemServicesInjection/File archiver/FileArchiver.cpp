/*
 * Streams a folder tree through libarchive into a gzip-compressed tar file. archive() opens the
 * target file and sets up the writer, then hands it to writeDirectoryContents, which walks the
 * source on disk and copies each entry's header and data across. The libarchive objects and the
 * descriptor sit in owning wrappers, so a throw at any step releases what was already opened.
 */
#include "TLVSystemServicesInjection/File archiver/FileArchiver.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <array>
#include <memory>

namespace TLVSystemServicesInjection {
namespace {

using Case = FileArchivingError::Case;

// Closing writes out the data still buffered and the end of the archive, so it has to come before
// the free.
struct WriterCloser {
    void operator()(archive* writer) const {
        archive_write_close(writer);  // a failure while closing is ignored
        archive_write_free(writer);
    }
};
struct DiskCloser {
    void operator()(archive* disk) const {
        archive_read_close(disk);
        archive_read_free(disk);
    }
};
struct EntryFree {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// Sole owner of a descriptor; copying is deleted because two owners would close the same number
// twice. A negative value means the open failed and is not closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Copies the tree below `root` into the writer, entry names relative to `root`; false on the first failure.
bool writeDirectoryContents(archive* writer, const QByteArray& root) {
    std::unique_ptr<archive, DiskCloser> disk(archive_read_disk_new());
    // Physical mode records a symbolic link as a link instead of following it; the standard lookup
    // supplies user and group names.
    if (!disk || archive_read_disk_set_symlink_physical(disk.get()) != ARCHIVE_OK ||
        archive_read_disk_set_standard_lookup(disk.get()) != ARCHIVE_OK ||
        archive_read_disk_open(disk.get(), root.constData()) != ARCHIVE_OK)
        return false;

    // For root "/a/b" the prefix is "/a/b/", so "/a/b/c/d.txt" is stored as "c/d.txt". A root of
    // "/" keeps its single slash.
    const QByteArray prefix = root.endsWith('/') ? root : root + '/';
    bool first = true;
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        const int status = archive_read_next_header2(disk.get(), entry.get());
        if (status == ARCHIVE_EOF) return !first;  // a missing root yields no entry at all
        // A warning still leaves a usable entry, so the walk goes on.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return false;
        if (first) {
            first = false;
            if (archive_entry_filetype(entry.get()) != AE_IFDIR) return false;
            archive_read_disk_descend(disk.get());
            continue;  // the source folder itself is not an entry
        }
        // The disk reader enters a folder only when told to; without this call just the top level
        // would be packed.
        archive_read_disk_descend(disk.get());
        const QByteArray path(archive_entry_pathname(entry.get()));
        if (!path.startsWith(prefix)) return false;
        archive_entry_copy_pathname(entry.get(), path.mid(prefix.size()).constData());
        if (archive_write_header(writer, entry.get()) != ARCHIVE_OK) return false;
        // Folders, links and empty files are complete with their header and have no data to copy.
        if (archive_entry_filetype(entry.get()) != AE_IFREG || archive_entry_size(entry.get()) == 0) continue;
        for (;;) {
            const la_ssize_t read = archive_read_data(disk.get(), buffer.data(), buffer.size());
            if (read < 0) return false;
            if (read == 0) break;
            if (archive_write_data(writer, buffer.data(), size_t(read)) != read) return false;
        }
    }
}

}  // namespace

QUrl FileArchiver::archive(const QString& name, const QUrl& source, const QUrl& destinationFolder) {
    if (!destinationFolder.isLocalFile()) throw FileArchivingError(Case::createArchiveFilePathFailed);
    QString folder = destinationFolder.toLocalFile();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    // Name "x" and folder "/tmp/out" give "/tmp/out/x.aar".
    const QUrl archiveURL = QUrl::fromLocalFile(folder + name + QLatin1Char('.') + archiveFileExtension);

    // Truncated on open, so nothing of an earlier, larger file of that name remains.
    FileDescriptor file(::open(QFile::encodeName(archiveURL.toLocalFile()).constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664));
    if (file.get() < 0) throw FileArchivingError(Case::createWriteFileSteamFailed);

    // Declared after the descriptor, so it is destroyed first and its closing writes still find
    // the file open.
    std::unique_ptr<::archive, WriterCloser> writer(archive_write_new());
    if (!writer || archive_write_add_filter_gzip(writer.get()) != ARCHIVE_OK)
        throw FileArchivingError(Case::createCompressionStreamFailed);
    // Pax headers keep every field the tree has: owner, group, mode, times, flags, link targets, devices.
    if (archive_write_set_format_pax_restricted(writer.get()) != ARCHIVE_OK ||
        archive_write_open_fd(writer.get(), file.get()) != ARCHIVE_OK)
        throw FileArchivingError(Case::createEncodeStreamFailed);

    if (!source.isLocalFile()) throw FileArchivingError(Case::createSourceFilePathFailed);
    // cleanPath drops a trailing slash and dot segments, so the entry paths start with the prefix
    // built from this root.
    if (!writeDirectoryContents(writer.get(), QFile::encodeName(QDir::cleanPath(source.toLocalFile()))))
        throw FileArchivingError(Case::writeDirectoryContentsFailed);
    return archiveURL;
}

}  // namespace TLVSystemServicesInjection
