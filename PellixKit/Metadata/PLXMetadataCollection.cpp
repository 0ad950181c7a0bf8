/*
 * Answers look-ups over a collection's items and reads a file's facts into a new collection. The
 * three finders share one pattern: each hands a comparison to the header's first or filter, which
 * walks the items in order, so an answer is a copy and editing it leaves the collection as it was.
 * The reader starts from an empty collection, returns it unchanged when there is nothing to read,
 * and otherwise adds the facts it could obtain.
 */
#include "PellixKit/Metadata/PLXMetadataCollection.h"

#include <QDir>
#include <QFileInfo>

#include "PellixKit/Metadata/CanonicalText.h"

namespace PellixKit {

std::optional<PLXMetadataItem> PLXMetadataCollection::findItem(const QString& key) const {
    return first([&](const PLXMetadataItem& item) { return canonicallyEqual(item.key, key); });
}

std::optional<PLXMetadataItem> PLXMetadataCollection::findItem(const QString& key, const QString& keySpace) const {
    return first([&](const PLXMetadataItem& item) {
        // The presence test has to come first, since the last comparison dereferences the
        // optional.
        return item.keySpace && canonicallyEqual(item.key, key) && canonicallyEqual(*item.keySpace, keySpace);
    });
}

std::vector<PLXMetadataItem> PLXMetadataCollection::findItems(const QString& masterKey) const {
    return filter(
        [&](const PLXMetadataItem& item) { return item.masterKey && canonicallyEqual(*item.masterKey, masterKey); });
}

PLXMetadataCollection PLXFileMetadataReader::getMetadataFromURL(const QUrl& url) {
    PLXMetadataCollection collection;
    if (!url.isLocalFile()) return collection;
    // Without the trailing "/" of a folder URL, so a folder reports its own name.
    const QFileInfo info(QDir::cleanPath(url.toLocalFile()));
    if (!info.exists()) return collection;

    const QString keySpace = QStringLiteral("file");
    using Value = PLXMetadataItem::MetadataType;
    // Some file systems keep no creation time; then the fact is simply left out.
    if (const QDateTime created = info.birthTime(); created.isValid()) {
        collection.addItem(PLXMetadataItem(QStringLiteral("file.creationDate"), keySpace, Value::timedate(created)));
    }
    if (const QDateTime modified = info.lastModified(); modified.isValid()) {
        collection.addItem(
            PLXMetadataItem(QStringLiteral("file.modificationDate"), keySpace, Value::timedate(modified)));
    }
    // The root folder has no last path part: "/" gives an empty name, so this item is left out.
    if (const QString name = info.fileName(); !name.isEmpty()) {
        collection.addItem(PLXMetadataItem(QStringLiteral("file.sourceName"), keySpace, Value::string(name)));
    }
    return collection;
}

}  // namespace PellixKit
