// Packs a folder into one compressed archive file. Written as a gzip-compressed tar under the
// archive's own extension, so the usual tar tools read it back.
#pragma once

#include <QString>
#include <QUrl>
#include <stdexcept>

namespace TLVSystemServicesInjection {

class FileArchivingError : public std::runtime_error {
public:
    enum class Case {
        createArchiveFilePathFailed,
        createWriteFileSteamFailed,
        createCompressionStreamFailed,
        createSourceFilePathFailed,
        createEncodeStreamFailed,
        writeDirectoryContentsFailed,
    };

    explicit FileArchivingError(Case kind) : std::runtime_error("file archiving failed"), kind_(kind) {}
    Case kind() const { return kind_; }
    bool operator==(const FileArchivingError& other) const { return kind_ == other.kind_; }

private:
    Case kind_;
};

class Archiving {
public:
    virtual ~Archiving() = default;
    // Writes the whole tree below the source folder, entries named relative to it, to the destination
    // folder as name + "." + the archive extension, and returns that file's URL. Throws FileArchivingError.
    // Blocks until the archive is written.
    virtual QUrl archive(const QString& name, const QUrl& source, const QUrl& destinationFolder) = 0;
};

class FileArchiver : public Archiving {
public:
    static inline const QString archiveFileExtension = QStringLiteral("aar");

    QUrl archive(const QString& name, const QUrl& source, const QUrl& destinationFolder) override;
};

}  // namespace TLVSystemServicesInjection
