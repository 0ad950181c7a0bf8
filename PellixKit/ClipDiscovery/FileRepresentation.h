// An immutable in-memory tree of the files and folders a user named, read once from disk and then searched,
// filtered and merged by the clip parsers without touching the file system again. Symbolic links are never
// followed: they are leaves marked as aliases.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace PellixKit {

class FileRepresentation {
public:
    // May throw; a throwing predicate ends the query and its exception reaches the caller.
    using Predicate = std::function<bool(const FileRepresentation&)>;

    // Derives extension (lower-cased), name and parent from the URL. Without isHidden the node is hidden
    // exactly when its name begins with ".".
    FileRepresentation(QUrl fileURL, bool isDirectory, std::optional<bool> isHidden, bool isAlias,
                       std::vector<FileRepresentation> children);

    const QUrl& fileURL() const { return fileURL_; }
    const QString& extension() const { return extension_; }
    const QString& name() const { return name_; }
    const QString& parent() const { return parent_; }  // the containing folder's name
    bool isHidden() const { return isHidden_; }
    bool isAlias() const { return isAlias_; }
    bool isDirectory() const { return isDirectory_; }
    const std::vector<FileRepresentation>& children() const;

    // Reads a file, or a folder URL (ending in "/") with its whole subtree. Never fails: a folder that cannot
    // be listed becomes a leaf, and a line saying why goes to standard error. "__MACOSX", "$RECYCLE.BIN" and
    // "System Volume Information" are never entered. Entries that are FIFOs, sockets or devices (or links to
    // one), and entries whose names are not valid UTF-8, are left out with a line on standard error; with
    // `unreadableNames` given, the paths of the latter (their bytes that are not printable ASCII as \xNN) are
    // added there instead, for the caller to report.
    static FileRepresentation wrapFileURL(const QUrl& url, QStringList* unreadableNames = nullptr);

    // The containing folder holding only this node; absent at the top (never the root "/" itself).
    std::optional<FileRepresentation> parentRep() const;

    // Merges trees so that each address occurs once per level; nodes come in order of first appearance.
    static std::vector<FileRepresentation> unionReps(const std::vector<FileRepresentation>& reps);
    // Merges two nodes for the same (standardised) address; absent when the addresses differ.
    std::optional<FileRepresentation> unionWith(const FileRepresentation& other) const;

    // The node at the URL (compared standardised); folders that cannot hold it are not entered.
    std::optional<FileRepresentation> findRepForURL(const QUrl& url,
                                                    const std::optional<QStringList>& componentsPreCached = {}) const;

    // Prunes the tree testing files only; folders survive (rebuilt) while they hold a surviving file.
    std::vector<FileRepresentation> filter(const Predicate& predicate) const;
    // Every matching node, files and folders alike, each folder after its descendants.
    std::vector<FileRepresentation> flatFilter(const Predicate& predicate) const;
    // Whether any file of the tree matches; folders are never tested themselves.
    bool contains(const Predicate& predicate) const;

    // Keyed form: "fileURL", "isDirectory", "children", "isHidden", "isAlias", in that order.
    QByteArray encode() const;
    // Needs "fileURL", "isDirectory" and "children"; missing flags read as false. Throws DecodingError.
    static FileRepresentation decode(const QByteArray& json);

    class DecodingError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Identity is the address alone; order is by name alone.
    bool operator==(const FileRepresentation& other) const { return fileURL_ == other.fileURL_; }
    bool operator<(const FileRepresentation& other) const { return name_ < other.name_; }
    bool operator>(const FileRepresentation& other) const { return other < *this; }
    bool operator<=(const FileRepresentation& other) const { return !(other < *this); }
    bool operator>=(const FileRepresentation& other) const { return !(*this < other); }

private:
    // The public constructor's work, from the URL's path when the caller has it already (a folder listing
    // makes it from the folder's path and the entry's name, which is cheaper than asking the URL).
    FileRepresentation(QUrl fileURL, const QString& urlPath, bool isDirectory, std::optional<bool> isHidden,
                       bool isAlias, std::vector<FileRepresentation> children);
    // Reads the file or folder at the URL, whose path is urlPath ("/" at the end for a folder).
    static FileRepresentation read(const QUrl& url, const QString& urlPath, bool isAlias, QStringList* unreadableNames);

    QUrl fileURL_;
    QString extension_;
    QString name_;
    QString parent_;
    bool isHidden_ = false;
    bool isAlias_ = false;
    bool isDirectory_ = false;
    // This node and everything below it are as a folder listing made them: names are unique within each
    // folder and flags are derived from names, so merging such a tree alone gives the tree itself.
    bool listed_ = false;
    struct ChildList;
    static std::shared_ptr<const ChildList> childList(std::vector<FileRepresentation> children);
    // A node for the same address, hidden by name, with other flags and children; what merges and queries
    // build, without deriving the name, extension and parent from the address again.
    FileRepresentation rebuilt(bool isDirectory, bool isAlias, std::vector<FileRepresentation> children) const;
    void filterInto(const Predicate& predicate, std::vector<FileRepresentation>& out) const;
    void flatFilterInto(const Predicate& predicate, std::vector<FileRepresentation>& out) const;
    std::optional<FileRepresentation> findRepForURL(const QUrl& target, const QStringList& targetComponents) const;

    // Shared because nodes are immutable: copying a node (and so a whole tree) is cheap.
    std::shared_ptr<const ChildList> children_;
};

inline size_t qHash(const FileRepresentation& rep, size_t seed = 0) { return qHash(rep.fileURL(), seed); }

// Stable sort by name, the node order the parsers use.
void sortByName(std::vector<FileRepresentation>& reps);

}  // namespace PellixKit
