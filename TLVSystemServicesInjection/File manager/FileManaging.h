// The injectable file-system service, and FileManager, its implementation over the local file system.
// Truth-valued operations report failure as false; the others throw FileSystemError with the platform's error.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace TLVSystemServicesInjection {

// Keys of a file-attributes dictionary.
inline const QString NSFileType = QStringLiteral("NSFileType");
// In bytes, as an unsigned 64-bit number. For a symbolic link it is the size of the link, not of
// its target.
inline const QString NSFileSize = QStringLiteral("NSFileSize");
// A QDateTime in whole milliseconds. FileManager both reports it and accepts it in setAttributes.
inline const QString NSFileModificationDate = QStringLiteral("NSFileModificationDate");
// An unsigned number of permission bits without the file type: a regular file with mode 0100644
// gives 0644, which is 420 in decimal.
inline const QString NSFilePosixPermissions = QStringLiteral("NSFilePosixPermissions");
// Values of NSFileType.
inline const QString NSFileTypeRegular = QStringLiteral("NSFileTypeRegular");
inline const QString NSFileTypeDirectory = QStringLiteral("NSFileTypeDirectory");
// Reported for the link itself, whether or not its target exists.
inline const QString NSFileTypeSymbolicLink = QStringLiteral("NSFileTypeSymbolicLink");
inline const QString NSFileTypeUnknown = QStringLiteral("NSFileTypeUnknown");

// Each option is one bit, so several can travel in one DirectoryEnumerationOptions value.
enum class DirectoryEnumerationOption : unsigned {
    none = 0,
    skipsSubdirectoryDescendants = 1 << 0,
    skipsHiddenFiles = 1 << 2,
};
using DirectoryEnumerationOptions = unsigned;
// Both options together give 1 | 4 = 5. The result is a plain unsigned, so a single option passed
// alone needs a cast.
constexpr DirectoryEnumerationOptions operator|(DirectoryEnumerationOption a, DirectoryEnumerationOption b) {
    return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}

// FileManager accepts these options but lists the same volumes whatever they are.
enum class VolumeEnumerationOption : unsigned { none = 0, skipHiddenVolumes = 1 << 1 };
using VolumeEnumerationOptions = unsigned;

// The folders a search path can ask for, and in which domains.
enum class SearchPathDirectory {
    applicationSupportDirectory,
    cachesDirectory,
    documentDirectory,
    desktopDirectory,
    downloadsDirectory,
    moviesDirectory,
    musicDirectory,
    picturesDirectory,
};
// Tested bit by bit, so allDomainsMask includes the user domain.
enum class SearchPathDomainMask : unsigned { userDomainMask = 1, localDomainMask = 2, allDomainsMask = 0xffff };

// Walks a folder tree, one URL at a time; unreadable folders are skipped.
class DirectoryEnumerator {
public:
    virtual ~DirectoryEnumerator() = default;
    // The next item, or nothing at the end.
    virtual std::optional<QUrl> nextObject() = 0;
};

// Callers work against this interface, so another implementation can stand in for the real disk.
class FileManaging {
public:
    virtual ~FileManaging() = default;

    // True for folders as well as files; use directoryExists to tell them apart.
    virtual bool fileExists(const QUrl& url) = 0;
    virtual bool directoryExists(const QUrl& url) = 0;
    // Parent folders are not created, so a missing parent gives false.
    virtual bool createFile(const QUrl& url, const std::optional<QByteArray>& contents) = 0;
    // In FileManager the attributes are applied to the last folder only, not to the parents made
    // on the way.
    virtual void createDirectory(const QUrl& url, bool withIntermediateDirectories,
                                 const std::optional<QVariantMap>& attributes) = 0;
    // The first URL is where the link goes, the second what it points to.
    virtual void createSymbolicLink(const QUrl& url, const QUrl& destinationURL) = 0;
    // Removes a folder with all its contents. A link is removed without touching its target, and a
    // missing item is an error.
    virtual void removeItem(const QUrl& url) = 0;
    // The destination is the full path of the new item, not a folder to put it in, and must not
    // exist yet.
    virtual void copyItem(const QUrl& source, const QUrl& destination) = 0;
    virtual void moveItem(const QUrl& source, const QUrl& destination) = 0;
    // Null when the URL is not a folder, so check the pointer before the first nextObject call.
    virtual std::unique_ptr<DirectoryEnumerator> enumerator(
        const QUrl& url, const std::optional<QStringList>& includingPropertiesForKeys,
        DirectoryEnumerationOptions options) = 0;
    // Describes a link itself, while setAttributes acts on the link's target.
    virtual QVariantMap attributesOfItem(const QUrl& url) = 0;
    virtual void setAttributes(const QVariantMap& attributes, const QUrl& url) = 0;
    // Lists direct children only, even without skipsSubdirectoryDescendants.
    virtual QList<QUrl> contentsOfDirectory(const QUrl& url,
                                            const std::optional<QStringList>& includingPropertiesForKeys,
                                            DirectoryEnumerationOptions options) = 0;
    // Absent, rather than an empty list, when FileManager finds no usable volume.
    virtual std::optional<QList<QUrl>> mountedVolumeURLs(
        const std::optional<QStringList>& includingResourceValuesForKeys, VolumeEnumerationOptions options) = 0;
    // May be empty, so check before taking the first entry. The folder returned need not exist
    // yet.
    virtual QList<QUrl> urls(SearchPathDirectory directory, SearchPathDomainMask domains) = 0;

    // Not virtual: it forwards to the three-argument form, so implementations override only that
    // one.
    void createDirectory(const QUrl& url, bool withIntermediateDirectories) {
        createDirectory(url, withIntermediateDirectories, std::nullopt);
    }

    // The user's Application Support folder as the default file manager gives it, whichever manager is
    // asked; nothing when there is none.
    std::optional<QString> userApplicationSupportDirectory();
};

// Overriding one createDirectory hides the inherited two-argument form, and the using declaration
// makes it callable on a FileManager again.
class FileManager : public FileManaging {
public:
    using FileManaging::createDirectory;

    // The instance callers hand in.
    static FileManager& defaultManager();

    bool fileExists(const QUrl& url) override;
    bool directoryExists(const QUrl& url) override;
    bool createFile(const QUrl& url, const std::optional<QByteArray>& contents) override;
    void createDirectory(const QUrl& url, bool withIntermediateDirectories,
                         const std::optional<QVariantMap>& attributes) override;
    void createSymbolicLink(const QUrl& url, const QUrl& destinationURL) override;
    void removeItem(const QUrl& url) override;
    void copyItem(const QUrl& source, const QUrl& destination) override;
    void moveItem(const QUrl& source, const QUrl& destination) override;
    std::unique_ptr<DirectoryEnumerator> enumerator(const QUrl& url,
                                                    const std::optional<QStringList>& includingPropertiesForKeys,
                                                    DirectoryEnumerationOptions options) override;
    QVariantMap attributesOfItem(const QUrl& url) override;
    void setAttributes(const QVariantMap& attributes, const QUrl& url) override;
    QList<QUrl> contentsOfDirectory(const QUrl& url, const std::optional<QStringList>& includingPropertiesForKeys,
                                    DirectoryEnumerationOptions options) override;
    std::optional<QList<QUrl>> mountedVolumeURLs(const std::optional<QStringList>& includingResourceValuesForKeys,
                                                 VolumeEnumerationOptions options) override;
    QList<QUrl> urls(SearchPathDirectory directory, SearchPathDomainMask domains) override;
};

}  // namespace TLVSystemServicesInjection
