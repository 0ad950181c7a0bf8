// The kit's metadata-key table: for each key it writes or reads, the key space it lives in, its common key,
// category, display text, value type and whether it is read-only or hidden. Look-ups ignore letter case;
// answers keep the table's spelling (categories are menu titles, keys are written into movies as they stand).
// The table is written in the same JSON form as the media kit's lookup resource and read by the same loader.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "PellixKit/Metadata/MetadataLookupHelper.h"

class XQMetadataLookupHelper {
public:
    // Value types: "string", "number", "date", "timecode", "gps", "boolean", "enum", "data", and "internal"
    // for keys the program keeps to itself.
    using Row = PellixKit::MetadataLookupItem;

    // The process-wide table, built into the kit.
    static const XQMetadataLookupHelper& sharedHelper();
    // A table of the given rows, in that order.
    explicit XQMetadataLookupHelper(std::vector<Row> rows);

    // Display text of a common key, or of a key; the null text when the table has none.
    QString displayStringForKey(const QString& key) const;
    // Value type of a common key (or key); the null text when unknown.
    QString typeForKey(const QString& key) const;
    // Common key of a key; the null text when unknown.
    QString commonKeyForKey(const QString& key) const;
    QString categoryForCommonKey(const QString& commonKey) const;
    bool isHiddenKey(const QString& commonKey) const;
    // Key spaces, categories and common keys in table order, without repeats.
    QStringList keyspacesForCommonKey(const QString& commonKey) const;
    QStringList allCategories() const;
    QStringList commonKeysForCategory(const QString& category) const;
    QStringList allCommonKeys() const;
    // Keys of a common key in a key space (writable ones only unless includingReadOnly); nullopt when the
    // table has no row of that common key in that key space.
    std::optional<QStringList> keysForCommonKeyInKeyspaceIncludingReadOnly(const QString& commonKey,
                                                                           const QString& keySpace,
                                                                           bool includingReadOnly) const;

    const std::vector<Row>& rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};
