/*
 * Answers questions about metadata keys from a table of rows read once from a JSON resource.
 * Building a helper decodes the whole table, lower-cases the fields that lookups match on, and
 * keeps the rows in file order. Each query lower-cases its argument, then either takes the first
 * matching row through firstRow() or gathers different values over the table through distinct(). A
 * table that fails to load is reported on standard error and left empty, so queries then find
 * nothing instead of throwing.
 */
#include "PellixKit/Metadata/MetadataLookupHelper.h"

#include <QFile>
#include <QJsonDocument>
#include <cstdio>

#include "PellixKit/Core/ResourceBundle.h"
#include "PellixKit/Metadata/CanonicalText.h"
#include "PellixKit/Metadata/JSONReading.h"

namespace PellixKit {

namespace {

// Standard output is the command line's, so load problems go to standard error, one line each.
void reportLoadProblem(const QString& line) {
    // The text goes through "%s", so a percent sign in a decoding message is printed and not read
    // as a format.
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// An absent text stays absent; it does not become an empty string. toLower() ignores the system
// locale, so stored rows and query arguments are lowered alike on every machine.
std::optional<QString> lowered(std::optional<QString> text) {
    if (text) *text = text->toLower();
    return text;
}

}  // namespace

// An absent optional field leaves its name out of the object instead of writing a null. The other
// five fields are written even when empty or false.
Platform::JSONValue MetadataLookupItem::toJSON() const {
    Platform::JSONValue object(Platform::JSONValue::Object{});
    if (displayString) object.insert("displayString", *displayString);
    if (commonKey) object.insert("commonKey", *commonKey);
    if (category) object.insert("category", *category);
    object.insert("key", key);
    object.insert("keyspace", keyspace);
    object.insert("readOnly", readOnly);
    object.insert("type", type);
    object.insert("hidden", hidden);
    return object;
}

// Throws DecodingError at the first problem, so the caller gets either every row or none. Text
// keeps the case it has in the JSON; load() lowers it afterwards.
std::vector<MetadataLookupItem> MetadataLookupItem::decodeTable(const QByteArray& json) {
    using namespace JSONReading;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw DecodingError(DecodingError::dataCorrupted, {},
                            QStringLiteral("The given data was not valid JSON (%1 at offset %2).")
                                .arg(parseError.errorString())
                                .arg(parseError.offset));
    }
    // A top-level object is passed on as a value too, which leaves the wrong-type case to
    // readArray.
    const QJsonArray rows =
        readArray(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()), {});
    std::vector<MetadataLookupItem> items;
    items.reserve(static_cast<size_t>(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The path carries the row's index into each field reader, so a failure can be tied to its
        // row.
        const QString path = elementPath({}, i);
        const QJsonObject row = readObject(rows.at(i), path);
        // Made afresh for each row, so an optional field missing here cannot keep the previous
        // row's value.
        MetadataLookupItem item;
        item.displayString = optional(row, "displayString", path, readString);
        item.commonKey = optional(row, "commonKey", path, readString);
        item.category = optional(row, "category", path, readString);
        item.key = required(row, "key", path, readString);
        item.keyspace = required(row, "keyspace", path, readString);
        item.readOnly = required(row, "readOnly", path, readBool);
        item.type = required(row, "type", path, readString);
        item.hidden = required(row, "hidden", path, readBool);
        items.push_back(std::move(item));
    }
    return items;
}

std::shared_ptr<MetadataLookupHelper> MetadataLookupHelper::shared() {
    const QUrl resource = Bundle::module().urlForResource(QStringLiteral("vellorin"), QStringLiteral("metadatalookup"));
    return std::shared_ptr<MetadataLookupHelper>(new MetadataLookupHelper(resource));
}

MetadataLookupHelper::MetadataLookupHelper(const QUrl& resource) : lookupData(load(resource)) {}

std::vector<MetadataLookupItem> MetadataLookupHelper::load(const QUrl& resource) {
    QFile file(resource.toLocalFile());
    // The tests run left to right, so open() is tried only for a non-empty local URL.
    if (resource.isEmpty() || !resource.isLocalFile() || !file.open(QIODevice::ReadOnly)) {
        reportLoadProblem(QStringLiteral("Error loading metadatalookup JSON"));
        return {};
    }
    const QByteArray bytes = file.readAll();
    // readAll() can return part of the data when a read fails and has no other way to say so,
    // hence the check before decoding.
    if (file.error() != QFileDevice::NoError) {
        reportLoadProblem(QStringLiteral("Error loading metadatalookup JSON"));
        return {};
    }

    try {
        std::vector<MetadataLookupItem> items = MetadataLookupItem::decodeTable(bytes);
        // displayString is left out on purpose of this lowering: no lookup matches on it, and
        // callers get it with its original case. The lowered fields are also what queries return,
        // so a key written "ColorSpace" comes back as "colorspace".
        for (MetadataLookupItem& item : items) {
            item.commonKey = lowered(item.commonKey);
            item.category = lowered(item.category);
            item.key = item.key.toLower();
            item.keyspace = item.keyspace.toLower();
            item.type = item.type.toLower();
        }
        return items;
    } catch (const DecodingError& error) {
        // One bad row empties the whole table: a half-read table would answer wrongly without notice.
        reportLoadProblem(QStringLiteral("Error decoding metadatalookup JSON: ") + error.description());
        return {};
    }
}

// With duplicate matches the earliest row in the file wins. The pointer refers into lookupData, so
// it must not outlive the helper; the callers here copy a field out at once.
template <typename Matches>
const MetadataLookupItem* MetadataLookupHelper::firstRow(Matches&& matches) const {
    for (const MetadataLookupItem& item : lookupData) {
        if (matches(item)) return &item;
    }
    return nullptr;
}

// Values come back in order of first appearance, and rows whose field is absent add nothing:
// categories a, none, b, a give a, b. The contains() scan is linear, so the cost grows with rows
// times different values.
template <typename Field, typename Matches>
QStringList MetadataLookupHelper::distinct(Field&& field, Matches&& matches) const {
    QStringList result;
    for (const MetadataLookupItem& item : lookupData) {
        if (!matches(item)) continue;
        const std::optional<QString> value = field(item);
        if (value && !result.contains(*value)) result.append(*value);
    }
    return result;
}

// Absent both for an unknown key and for a first match that has no common key; later rows with the
// same key are not tried.
std::optional<QString> MetadataLookupHelper::commonKey(const QString& key) const {
    const QString wanted = key.toLower();
    const auto* row = firstRow([&](const MetadataLookupItem& item) { return canonicallyEqual(item.key, wanted); });
    return row ? row->commonKey : std::nullopt;
}

std::optional<QString> MetadataLookupHelper::category(const QString& commonKey) const {
    const QString wanted = commonKey.toLower();
    // The presence test must come before the dereference, since rows may lack a common key.
    const auto* row = firstRow(
        [&](const MetadataLookupItem& item) { return item.commonKey && canonicallyEqual(*item.commonKey, wanted); });
    return row ? row->category : std::nullopt;
}

QStringList MetadataLookupHelper::allCategories() const {
    return distinct([](const MetadataLookupItem& item) { return item.category; },
                    [](const MetadataLookupItem&) { return true; });
}

// Rows without a category never match, not even for an empty argument.
QStringList MetadataLookupHelper::commonKeys(const QString& category) const {
    const QString wanted = category.toLower();
    return distinct(
        [](const MetadataLookupItem& item) { return item.commonKey; },
        [&](const MetadataLookupItem& item) { return item.category && canonicallyEqual(*item.category, wanted); });
}

QStringList MetadataLookupHelper::allCommonKeys() const {
    return distinct([](const MetadataLookupItem& item) { return item.commonKey; },
                    [](const MetadataLookupItem&) { return true; });
}

QStringList MetadataLookupHelper::keyspaces(const QString& commonKey) const {
    const QString wanted = commonKey.toLower();
    return distinct(
        [](const MetadataLookupItem& item) { return std::optional<QString>(item.keyspace); },
        [&](const MetadataLookupItem& item) { return item.commonKey && canonicallyEqual(*item.commonKey, wanted); });
}

QStringList MetadataLookupHelper::keys(const QString& commonKey, const QString& keyspace,
                                       bool includingReadOnly) const {
    const QString wantedKey = commonKey.toLower();
    const QString wantedSpace = keyspace.toLower();
    return distinct([](const MetadataLookupItem& item) { return std::optional<QString>(item.key); },
                    [&](const MetadataLookupItem& item) {
                        // Read-only rows are dropped one by one, so a key listed twice still
                        // appears if one of its matching rows is writable.
                        return item.commonKey && canonicallyEqual(*item.commonKey, wantedKey) &&
                               canonicallyEqual(item.keyspace, wantedSpace) && (includingReadOnly || !item.readOnly);
                    });
}

std::optional<QString> MetadataLookupHelper::displayString(const QString& key) const {
    const QString wanted = key.toLower();
    const auto* row = firstRow([&](const MetadataLookupItem& item) { return canonicallyEqual(item.key, wanted); });
    return row ? row->displayString : std::nullopt;
}

// Takes a common key, not a key. Only the first matching row decides: if it is visible and a later
// one hidden, the answer is false, as it is for an unknown common key.
bool MetadataLookupHelper::isHiddenKey(const QString& commonKey) const {
    const QString wanted = commonKey.toLower();
    const auto* row = firstRow(
        [&](const MetadataLookupItem& item) { return item.commonKey && canonicallyEqual(*item.commonKey, wanted); });
    return row && row->hidden;
}

// The type is required in every row, so an absent result can only mean that no row has this key.
std::optional<QString> MetadataLookupHelper::type(const QString& key) const {
    const QString wanted = key.toLower();
    const auto* row = firstRow([&](const MetadataLookupItem& item) { return canonicallyEqual(item.key, wanted); });
    return row ? std::optional<QString>(row->type) : std::nullopt;
}

}  // namespace PellixKit
