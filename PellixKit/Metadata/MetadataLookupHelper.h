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
    // One row; every text but displayString is lower-cased when loaded.
    struct MetadataLookupItem {
        std::optional<QString> displayString;
        std::optional<QString> commonKey;
        std::optional<QString> category;
        QString key;
        QString keyspace;
        bool readOnly = false;
        QString type;
        bool hidden = false;

        Platform::JSONValue toJSON() const;
    };

    explicit MetadataLookupHelper(const QUrl& resource);

    static std::vector<MetadataLookupItem> load(const QUrl& resource);

    template <typename Matches>
    const MetadataLookupItem* firstRow(Matches&& matches) const;
    template <typename Field, typename Matches>
    QStringList distinct(Field&& field, Matches&& matches) const;

    friend struct MetadataLookupHelperTestAccess;

    const std::vector<MetadataLookupItem> lookupData;
};

}  // namespace PellixKit
