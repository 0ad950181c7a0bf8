#include "PellixKit/ClipDiscovery/FileRepresentation.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "PellixKit/ClipDiscovery/URLPath.h"
#include "Platform/JSONEncoder.h"
#include "Platform/LogSink.h"

namespace PellixKit {

// A folder's entries, with an index built on first lookup so that finding one entry among many does not test
// every sibling. Entries whose address is not plainly "<folder>/<name>" (dot segments, other depth) are kept
// aside and always tested, which keeps lookups exact for any tree.
struct FileRepresentation::ChildList {
    explicit ChildList(std::vector<FileRepresentation> children) : nodes(std::move(children)) {}

    std::vector<FileRepresentation> nodes;

    struct Index {
        QHash<QString, std::vector<size_t>> byName;  // last path component -> positions
        std::vector<size_t> irregular;
    };
    const Index& index(const QStringList& folderComponents) const {
        std::call_once(built_, [&] {
            for (size_t i = 0; i < nodes.size(); ++i) {
                const QStringList components = URLPath::pathComponents(nodes[i].fileURL());
                bool regular = components.size() == folderComponents.size() + 1;
                for (qsizetype c = 0; regular && c < components.size(); ++c) {
                    const QString& part = components.at(c);
                    regular = part != QLatin1String(".") && part != QLatin1String("..") &&
                              (c >= folderComponents.size() || part == folderComponents.at(c));
                }
                if (regular) {
                    index_.byName[components.last()].push_back(i);
                } else {
                    index_.irregular.push_back(i);
                }
            }
        });
        return index_;
    }

private:
    mutable std::once_flag built_;
    mutable Index index_;
};

namespace {

bool isAliasOnDisk(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
    return S_ISLNK(info.st_mode);
}

bool isNeverEntered(const QString& folderName) {
    return folderName == QLatin1String("__MACOSX") || folderName == QLatin1String("$RECYCLE.BIN") ||
           folderName == QLatin1String("System Volume Information");
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Diagnostics go to the log sink on standard error, which keeps names with line breaks on one line: standard
// output carries the command line's status lines.
void diagnose(const QString& line) { Platform::writeLogLine(line.toUtf8()); }

// A name as bytes we can show: printable ASCII as it is, anything else as \xNN.
QString escapedName(const char* raw) {
    QString shown;
    for (const char* c = raw; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        shown += byte >= 0x20 && byte < 0x7F ? QString(QLatin1Char(*c))
                                             : QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return shown;
}

// What the entry is, when it is anything but a file, a folder or a link to one: such files are never listed,
// since reading them can block (a FIFO) or never end (a device).
const char* specialKind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return nullptr;
}

Platform::JSONValue toJSONValue(const FileRepresentation& rep) {
    Platform::JSONValue::Array children;
    children.reserve(rep.children().size());
    for (const FileRepresentation& child : rep.children()) children.push_back(toJSONValue(child));
    return Platform::JSONValue::Object{
        {QStringLiteral("fileURL"), rep.fileURL().toString(QUrl::FullyEncoded)},
        {QStringLiteral("isDirectory"), rep.isDirectory()},
        {QStringLiteral("children"), std::move(children)},
        {QStringLiteral("isHidden"), rep.isHidden()},
        {QStringLiteral("isAlias"), rep.isAlias()},
    };
}

FileRepresentation fromJSON(const QJsonValue& value, int depth) {
    using Error = FileRepresentation::DecodingError;
    // Bounded so that a hostile file cannot exhaust the stack.
    if (depth > 4096) throw Error("The file tree is nested too deeply.");
    if (!value.isObject()) throw Error("A file tree node is not an object.");
    const QJsonObject object = value.toObject();
    const QJsonValue url = object.value(QLatin1String("fileURL"));
    const QJsonValue isDirectory = object.value(QLatin1String("isDirectory"));
    const QJsonValue children = object.value(QLatin1String("children"));
    if (!url.isString() || !isDirectory.isBool() || !children.isArray()) {
        throw Error("A file tree node lacks its \"fileURL\", \"isDirectory\" or \"children\".");
    }
    const QUrl fileURL(url.toString(), QUrl::StrictMode);
    if (!fileURL.isValid()) throw Error("A file tree node has an unreadable \"fileURL\".");
    std::vector<FileRepresentation> decodedChildren;
    for (const QJsonValue& child : children.toArray()) decodedChildren.push_back(fromJSON(child, depth + 1));
    const QJsonValue isHidden = object.value(QLatin1String("isHidden"));
    const QJsonValue isAlias = object.value(QLatin1String("isAlias"));
    return FileRepresentation(fileURL, isDirectory.toBool(), isHidden.isBool() && isHidden.toBool(),
                              isAlias.isBool() && isAlias.toBool(), std::move(decodedChildren));
}

}  // namespace

FileRepresentation::FileRepresentation(QUrl fileURL, bool isDirectory, std::optional<bool> isHidden, bool isAlias,
                                       std::vector<FileRepresentation> children)
    : FileRepresentation(fileURL, fileURL.path(), isDirectory, isHidden, isAlias, std::move(children)) {}

FileRepresentation::FileRepresentation(QUrl fileURL, const QString& urlPath, bool isDirectory,
                                       std::optional<bool> isHidden, bool isAlias,
                                       std::vector<FileRepresentation> children)
    : fileURL_(std::move(fileURL)),
      isAlias_(isAlias),
      isDirectory_(isDirectory),
      children_(childList(std::move(children))) {
    const QString last = URLPath::lastPathComponentOfPath(urlPath);
    extension_ = URLPath::pathExtension(last).toLower();
    name_ = URLPath::deletingPathExtension(last);
    parent_ = URLPath::parentComponentOfPath(urlPath);
    isHidden_ = isHidden.value_or(name_.startsWith(QLatin1Char('.')));
}

FileRepresentation FileRepresentation::read(const QUrl& url, const QString& urlPath, bool isAlias,
                                            QStringList* unreadableNames) {
    const auto leaf = [&] {
        FileRepresentation node(url, urlPath, false, std::nullopt, isAlias, {});
        node.listed_ = true;
        return node;
    };
    if (!urlPath.endsWith(QLatin1Char('/'))) return leaf();
    if (isNeverEntered(URLPath::lastPathComponentOfPath(urlPath))) return leaf();

    QString folderPath = url.toLocalFile();
    if (!folderPath.endsWith(QLatin1Char('/'))) folderPath += QLatin1Char('/');
    const QByteArray nativeFolder = QFile::encodeName(folderPath);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(nativeFolder.constData()));
    if (!dir) {
        const int code = errno;
        diagnose(QStringLiteral("The folder “%1” couldn’t be opened: %2.")
                     .arg(Platform::escapedLogName(folderPath), QString::fromLocal8Bit(std::strerror(code))));
        return leaf();
    }
    std::vector<FileRepresentation> children;
    QByteArray nativePath = nativeFolder;
    // Every entry's URL is the one QUrl::fromLocalFile gives for its path. That function takes the scheme and
    // host from the path's beginning, which the folder's entries share, and sets the rest as the URL's path: so
    // the URL made once for a name in this folder, with each entry's own path set in it, is that URL, for a
    // fraction of the cost.
    const QUrl entryBase = QUrl::fromLocalFile(folderPath + QLatin1Char('x'));
    QString entryBasePath = entryBase.path();
    entryBasePath.chop(1);
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* raw = entry->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
        // A name that is not UTF-8 has no text that leads back to it, and decoding it with replacement
        // characters would make different names one clip.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString name = decoder(QByteArrayView(raw));
        if (decoder.hasError()) {
            if (unreadableNames) {
                unreadableNames->append(folderPath + escapedName(raw));
            } else {
                diagnose(QStringLiteral("Skipped a file in “%1” whose name is not valid UTF-8: %2")
                             .arg(Platform::escapedLogName(folderPath), escapedName(raw)));
            }
            continue;
        }
        nativePath.truncate(nativeFolder.size());
        nativePath += raw;
        unsigned char type = entry->d_type;
        struct stat info {};
        if (type == DT_UNKNOWN && ::lstat(nativePath.constData(), &info) == 0) type = IFTODT(info.st_mode);
        const bool entryIsAlias = type == DT_LNK;
        mode_t mode = DTTOIF(type);
        // Links are looked through only to refuse what they lead to; a link to a folder stays a leaf.
        if (entryIsAlias) mode = ::stat(nativePath.constData(), &info) == 0 ? info.st_mode : 0;
        if (const char* kind = specialKind(mode)) {
            diagnose(QStringLiteral("Skipped “%1”: it is %2, not a regular file.")
                         .arg(Platform::escapedLogName(folderPath + name), QLatin1String(kind)));
            continue;
        }
        // A link to a folder is listed without a trailing "/", so it stays a leaf and is never followed.
        const bool entryIsDirectory = type == DT_DIR;
        QString entryPath = entryBasePath + name;
        if (entryIsDirectory) entryPath += QLatin1Char('/');
        QUrl entryURL = entryBase;
        entryURL.setPath(entryPath, QUrl::DecodedMode);
        children.push_back(read(entryURL, entryPath, entryIsAlias, unreadableNames));
    }
    FileRepresentation node(url, urlPath, true, std::nullopt, isAlias, std::move(children));
    node.listed_ = true;
    return node;
}

std::shared_ptr<const FileRepresentation::ChildList> FileRepresentation::childList(
    std::vector<FileRepresentation> children) {
    // Files, the most numerous nodes by far, all share one empty list.
    static const auto empty = std::make_shared<const ChildList>(std::vector<FileRepresentation>());
    if (children.empty()) return empty;
    return std::make_shared<const ChildList>(std::move(children));
}

const std::vector<FileRepresentation>& FileRepresentation::children() const { return children_->nodes; }

FileRepresentation FileRepresentation::rebuilt(bool isDirectory, bool isAlias,
                                               std::vector<FileRepresentation> children) const {
    // The same address gives the same derived fields; only the flags and children are new.
    FileRepresentation node(*this);
    node.isHidden_ = name_.startsWith(QLatin1Char('.'));
    node.isDirectory_ = isDirectory;
    node.isAlias_ = isAlias;
    node.listed_ = false;
    node.children_ = childList(std::move(children));
    return node;
}

FileRepresentation FileRepresentation::wrapFileURL(const QUrl& url, QStringList* unreadableNames) {
    return read(url, url.path(), url.isLocalFile() && isAliasOnDisk(url.toLocalFile()), unreadableNames);
}

std::optional<FileRepresentation> FileRepresentation::parentRep() const {
    const QUrl p = URLPath::deletingLastPathComponent(fileURL_);
    if (URLPath::standardized(p) == URLPath::standardized(fileURL_)) return std::nullopt;
    if (p.toString(QUrl::FullyEncoded) == QLatin1String("file:///")) return std::nullopt;
    if (p.path().isEmpty()) return std::nullopt;
    return FileRepresentation(p, true, std::nullopt, false, {*this});
}

std::vector<FileRepresentation> FileRepresentation::unionReps(const std::vector<FileRepresentation>& reps) {
    QHash<QUrl, size_t> groupOf;
    std::vector<std::vector<const FileRepresentation*>> groups;
    for (const FileRepresentation& rep : reps) {
        const auto it = groupOf.constFind(rep.fileURL_);
        if (it == groupOf.cend()) {
            groupOf.insert(rep.fileURL_, groups.size());
            groups.push_back({&rep});
        } else {
            groups[*it].push_back(&rep);
        }
    }
    std::vector<FileRepresentation> merged;
    merged.reserve(groups.size());
    for (const auto& group : groups) {
        // A listed tree met once merges into itself; only the chains above it are rebuilt.
        if (group.size() == 1 && group.front()->listed_) {
            merged.push_back(*group.front());
            continue;
        }
        std::vector<FileRepresentation> children;
        for (const FileRepresentation* rep : group) {
            children.insert(children.end(), rep->children().begin(), rep->children().end());
        }
        const FileRepresentation* first = group.front();
        merged.push_back(first->rebuilt(first->isDirectory_, first->isAlias_, unionReps(children)));
    }
    return merged;
}

std::optional<FileRepresentation> FileRepresentation::unionWith(const FileRepresentation& other) const {
    if (URLPath::standardized(fileURL_) != URLPath::standardized(other.fileURL_)) return std::nullopt;
    std::vector<FileRepresentation> children(children_->nodes.begin(), children_->nodes.end());
    children.insert(children.end(), other.children().begin(), other.children().end());
    return rebuilt(isDirectory_, isAlias_, unionReps(children));
}

std::optional<FileRepresentation> FileRepresentation::findRepForURL(
    const QUrl& url, const std::optional<QStringList>& componentsPreCached) const {
    const QUrl target = URLPath::standardized(url);
    return findRepForURL(target, componentsPreCached ? *componentsPreCached : URLPath::pathComponents(target));
}

std::optional<FileRepresentation> FileRepresentation::findRepForURL(const QUrl& target,
                                                                    const QStringList& targetComponents) const {
    if (!isDirectory_) {
        if (URLPath::standardized(fileURL_) == target) return *this;
        return std::nullopt;
    }
    // Folders that cannot hold the target are not entered.
    const QStringList own = URLPath::pathComponents(fileURL_);
    if (own.size() > targetComponents.size()) return std::nullopt;
    for (qsizetype i = 0; i < own.size(); ++i) {
        if (own.at(i) != targetComponents.at(i)) return std::nullopt;
    }
    if (URLPath::standardized(fileURL_) == target) return *this;

    // Only entries named like the target's next component (and the irregular ones) can hold or be it;
    // they are tried in the folder's own order.
    const ChildList::Index& index = children_->index(own);
    std::vector<size_t> candidates = index.irregular;
    if (targetComponents.size() > own.size()) {
        const auto named = index.byName.constFind(targetComponents.at(own.size()));
        if (named != index.byName.cend()) candidates.insert(candidates.end(), named->begin(), named->end());
    }
    std::sort(candidates.begin(), candidates.end());
    for (size_t i : candidates) {
        if (auto found = children_->nodes[i].findRepForURL(target, targetComponents)) return found;
    }
    return std::nullopt;
}

// Both queries append to one list as they go, rather than gathering a list per node and copying it upwards.
void FileRepresentation::filterInto(const Predicate& predicate, std::vector<FileRepresentation>& out) const {
    if (!isDirectory_) {
        if (predicate(*this)) out.push_back(*this);
        return;
    }
    std::vector<FileRepresentation> surviving;
    for (const FileRepresentation& child : children_->nodes) child.filterInto(predicate, surviving);
    if (!surviving.empty()) out.push_back(rebuilt(true, false, std::move(surviving)));
}

void FileRepresentation::flatFilterInto(const Predicate& predicate, std::vector<FileRepresentation>& out) const {
    if (isDirectory_) {
        for (const FileRepresentation& child : children_->nodes) child.flatFilterInto(predicate, out);
    }
    if (predicate(*this)) out.push_back(*this);
}

std::vector<FileRepresentation> FileRepresentation::filter(const Predicate& predicate) const {
    std::vector<FileRepresentation> result;
    filterInto(predicate, result);
    return result;
}

std::vector<FileRepresentation> FileRepresentation::flatFilter(const Predicate& predicate) const {
    std::vector<FileRepresentation> matches;
    flatFilterInto(predicate, matches);
    return matches;
}

bool FileRepresentation::contains(const Predicate& predicate) const {
    if (!isDirectory_) return predicate(*this);
    return std::any_of(children_->nodes.begin(), children_->nodes.end(),
                       [&](const FileRepresentation& child) { return child.contains(predicate); });
}

QByteArray FileRepresentation::encode() const { return Platform::encodePrettyJSON(toJSONValue(*this)); }

FileRepresentation FileRepresentation::decode(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        throw DecodingError("The file tree is not valid JSON: " + error.errorString().toStdString());
    }
    return fromJSON(document.isObject() ? QJsonValue(document.object()) : QJsonValue(), 0);
}

void sortByName(std::vector<FileRepresentation>& reps) { std::stable_sort(reps.begin(), reps.end()); }

}  // namespace PellixKit
