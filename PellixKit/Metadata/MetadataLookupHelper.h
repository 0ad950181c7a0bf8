// The metadata-key lookup table: relates each known metadata key to a common key, a category, a display
// string, a value type and read-only and hidden flags. Rows come from the kit's resource
// "vellorin.metadatalookup"; look-ups ignore letter case.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/JSONEncoder.h"

namespace PellixKit {

// One row of a metadata-key lookup table, in the JSON form every such table is written in: the kit's
// resource and the video kit's built-in table alike. Each field is read from the member of the same name.
struct MetadataLookupItem {
    std::optional<QString> displayString;
    std::optional<QString> commonKey;
    std::optional<QString> category;
    QString key;
    QString keyspace;
    bool readOnly = false;
    QString type;
    bool hidden = false;

    bool operator==(const MetadataLookupItem&) const = default;

    // The row under the same member names, with missing optional fields left out.
    Platform::JSONValue toJSON() const;

    // The rows of a table's JSON text, an array of row objects, in file order and letter case as written;
    // members other than the eight are ignored. Throws DecodingError naming the first member that is
    // missing or of the wrong type, so one bad row rejects the whole table.
    static std::vector<MetadataLookupItem> decodeTable(const QByteArray& json);
};

class MetadataLookupHelper {
public:
    // A helper with the table freshly read from the kit's resource bundle; nothing is cached, so callers
    // that ask many questions keep one helper. A missing, unreadable or malformed table leaves the table
    // empty after one line on standard error.
    static std::shared_ptr<MetadataLookupHelper> shared();

    virtual ~MetadataLookupHelper() = default;
    MetadataLookupHelper(const MetadataLookupHelper&) = delete;
    MetadataLookupHelper& operator=(const MetadataLookupHelper&) = delete;

    // Single answers come from the first row that matches, even when that row lacks the field asked for.
    // Lists hold each text once, in table order.
    virtual std::optional<QString> commonKey(const QString& key) const;
    virtual std::optional<QString> category(const QString& commonKey) const;
    virtual QStringList allCategories() const;
    virtual QStringList commonKeys(const QString& category) const;
    virtual QStringList allCommonKeys() const;
    virtual QStringList keyspaces(const QString& commonKey) const;
    // Keys of the rows with that common key in that key space; read-only rows only when asked for.
    virtual QStringList keys(const QString& commonKey, const QString& keyspace, bool includingReadOnly) const;
    // With the letter case of the file.
    virtual std::optional<QString> displayString(const QString& key) const;
    // Matches on the common key, not the key; false when no row has it.
    virtual bool isHiddenKey(const QString& commonKey) const;
    virtual std::optional<QString> type(const QString& key) const;

private:
    explicit MetadataLookupHelper(const QUrl& resource);

    static std::vector<MetadataLookupItem> load(const QUrl& resource);

    template <typename Matches>
    const MetadataLookupItem* firstRow(Matches&& matches) const;
    template <typename Field, typename Matches>
    QStringList distinct(Field&& field, Matches&& matches) const;

    friend struct MetadataLookupHelperTestAccess;

    // Every text but displayString is lower-cased when loaded, so look-ups ignore letter case.
    const std::vector<MetadataLookupItem> lookupData;
};

}  // namespace PellixKit
