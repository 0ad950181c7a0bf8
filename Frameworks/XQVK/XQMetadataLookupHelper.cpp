/*
 * Answers questions about metadata keys by scanning a vector of rows from the top, so the order of
 * the rows matters: single answers come from the first row that fits, and lists follow the order
 * of first appearance. The shared helper is built once from the JSON text below through the
 * PellixKit decoder, and other helpers can be made from rows of their own. The look-ups only read
 * the rows and keep no other state. A row may lack its common key, category or display text; a
 * missing field matches no query and adds nothing to a list.
 */
#include "Frameworks/XQVK/XQMetadataLookupHelper.h"

#include <QtGlobal>

#include "PellixKit/Metadata/DecodingError.h"

namespace {

// Null and empty text count as equal here, since QString::compare makes no difference between
// them.
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// For fields a row may lack. A missing field matches nothing, not even an empty query, so rows
// without a common key are passed over by the common-key look-ups.
bool same(const std::optional<QString>& a, const QString& b) { return a && same(*a, b); }

// Adds a value unless it is missing, empty or already there in some letter case. The first
// spelling met is the one that stays, and the list keeps the order of the rows. The search is
// linear, which suits lists as short as these.
void appendOnce(QStringList& list, const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return;
    for (const QString& existing : list) {
        if (same(existing, *value)) return;
    }
    list.append(*value);
}

// Written in the lookup tables' JSON form, one row a line, and read through the same loader as the media kit's.
constexpr char kBuiltInTable[] = R"json([
{"displayString": "Creation Date", "commonKey": "creationDate", "category": "File", "key": "creationDate", "keyspace": "file", "readOnly": true, "type": "date", "hidden": false},
{"displayString": "Modification Date", "commonKey": "modificationDate", "category": "File", "key": "modificationDate", "keyspace": "file", "readOnly": true, "type": "date", "hidden": false},
{"displayString": "Source Name", "commonKey": "sourcename", "category": "File", "key": "sourcename", "keyspace": "file", "readOnly": true, "type": "string", "hidden": false},
{"displayString": "Timecode", "commonKey": "timecode", "category": "Timecode", "key": "timecode", "keyspace": "tmcd", "readOnly": false, "type": "timecode", "hidden": false},
{"displayString": "Reel", "commonKey": "reel", "category": "Timecode", "key": "reel", "keyspace": "tmcd", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Rotation", "commonKey": "rotation", "category": "Video", "key": "rotation", "keyspace": "vide", "readOnly": false, "type": "number", "hidden": false},
{"displayString": "Encoded Date", "commonKey": "encodedDate", "category": "File", "key": "creation_time", "keyspace": "udta", "readOnly": true, "type": "date", "hidden": false},
{"displayString": "Encoder", "commonKey": "encoder", "category": "File", "key": "encoder", "keyspace": "udta", "readOnly": true, "type": "string", "hidden": false},
{"displayString": "Title", "commonKey": "title", "category": "Description", "key": "title", "keyspace": "udta", "readOnly": true, "type": "string", "hidden": false},
{"displayString": "Comment", "commonKey": "comment", "category": "Description", "key": "comment", "keyspace": "udta", "readOnly": true, "type": "string", "hidden": false},
{"displayString": "Title", "commonKey": "title", "category": "Description", "key": "com.apple.quicktime.title", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Description", "commonKey": "description", "category": "Description", "key": "com.apple.quicktime.description", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Comment", "commonKey": "comment", "category": "Description", "key": "com.apple.quicktime.comment", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Author", "commonKey": "author", "category": "Description", "key": "com.apple.quicktime.author", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Copyright", "commonKey": "copyright", "category": "Description", "key": "com.apple.quicktime.copyright", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Keywords", "commonKey": "keywords", "category": "Description", "key": "com.apple.quicktime.keywords", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Camera Make", "commonKey": "make", "category": "Camera", "key": "com.apple.quicktime.make", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Camera Model", "commonKey": "model", "category": "Camera", "key": "com.apple.quicktime.model", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Software", "commonKey": "software", "category": "Camera", "key": "com.apple.quicktime.software", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Location", "commonKey": "location", "category": "Camera", "key": "com.apple.quicktime.location.ISO6709", "keyspace": "mdta", "readOnly": false, "type": "gps", "hidden": false},
{"displayString": "Camera", "commonKey": "camera", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.camera", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Lens", "commonKey": "lensModel", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.lensModel", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Focal Length", "commonKey": "focusLength", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.focusLength", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Focus Distance", "commonKey": "FocusDistance", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.FocusDistance", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "F-Stop", "commonKey": "fstop", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.fstop", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "T-Stop", "commonKey": "tstop", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.tstop", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "EI/ISO (ASA)", "commonKey": "iso", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.iso", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "EI/ISO (ASA) (custom)", "commonKey": "iso_custom", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.iso_custom", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Native ISO", "commonKey": "nativeISO", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.nativeISO", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Shutter", "commonKey": "shutterSpeed", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.shutterSpeed", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Sensor FPS", "commonKey": "SensorFps", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.SensorFps", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "White Balance", "commonKey": "whiteBalanceValue", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.whiteBalanceValue", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "White Balance Mode", "commonKey": "whiteBalanceMode", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.whiteBalanceMode", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Colorspace", "commonKey": "colorspace", "category": "Camera", "key": "com.vuvezezovuzu.vellorin.colorspace", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Scene", "commonKey": "scene", "category": "Production", "key": "com.vuvezezovuzu.vellorin.scene", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Take", "commonKey": "take", "category": "Production", "key": "com.vuvezezovuzu.vellorin.take", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Reel", "commonKey": "reel", "category": "Timecode", "key": "com.vuvezezovuzu.vellorin.reel", "keyspace": "mdta", "readOnly": false, "type": "string", "hidden": false},
{"displayString": "Codec", "commonKey": "videocodec", "category": "Video", "key": "com.vuvezezovuzu.vellorin.videocodec", "keyspace": "mdta", "readOnly": true, "type": "string", "hidden": false},
{"displayString": "Src Codec", "commonKey": "sourcevideocodec", "category": "Video", "key": "com.vuvezezovuzu.vellorin.sourcevideocodec", "keyspace": "mdta", "readOnly": true, "type": "string", "hidden": false},
{"displayString": "Src Resolution", "commonKey": "sourceresolution", "category": "Video", "key": "com.vuvezezovuzu.vellorin.sourceresolution", "keyspace": "mdta", "readOnly": true, "type": "string", "hidden": false},
{"displayString": "Vellorin Version", "commonKey": "vellorinversion", "category": "Internal", "key": "com.vuvezezovuzu.vellorin.version", "keyspace": "mdta", "readOnly": true, "type": "internal", "hidden": true},
{"displayString": "Output Dimensions", "commonKey": "outputDimensions", "category": "Output", "key": "outputDimensions", "keyspace": "private", "readOnly": true, "type": "internal", "hidden": true},
{"displayString": "Auto Increment", "commonKey": "autoincrement", "category": "Output", "key": "autoincrement", "keyspace": "private", "readOnly": true, "type": "internal", "hidden": true},
{"displayString": "Duration (seconds)", "commonKey": "videotrack.duration.seconds", "category": "Video", "key": "videotrack.duration.seconds", "keyspace": "videotrack", "readOnly": true, "type": "internal", "hidden": true},
{"displayString": "Encoded Width", "commonKey": "videotrack.encodedSize.width", "category": "Video", "key": "videotrack.encodedSize.width", "keyspace": "videotrack", "readOnly": true, "type": "internal", "hidden": true},
{"displayString": "Encoded Height", "commonKey": "videotrack.encodedSize.height", "category": "Video", "key": "videotrack.encodedSize.height", "keyspace": "videotrack", "readOnly": true, "type": "internal", "hidden": true},
{"displayString": "Display Width", "commonKey": "videotrack.displaySize.width", "category": "Video", "key": "videotrack.displaySize.width", "keyspace": "videotrack", "readOnly": true, "type": "internal", "hidden": true},
{"displayString": "Display Height", "commonKey": "videotrack.displaySize.height", "category": "Video", "key": "videotrack.displaySize.height", "keyspace": "videotrack", "readOnly": true, "type": "internal", "hidden": true}
])json";

// Decodes the table above. The byte array borrows the constant's memory instead of copying it,
// which holds because the constant lives as long as the program; the size is one less than the
// array's, so that the closing zero byte is not handed to the JSON reader.
std::vector<XQMetadataLookupHelper::Row> builtInRows() {
    try {
        return PellixKit::MetadataLookupItem::decodeTable(
            QByteArray::fromRawData(kBuiltInTable, sizeof kBuiltInTable - 1));
    } catch (const PellixKit::DecodingError& error) {
        // Only an edit of the table above can get here; the kit's tests read it.
        qCritical("video kit: built-in metadata-key table unreadable: %s", error.what());
        // An empty table keeps the program running: text look-ups then give the null text, lists
        // come back empty, and no key counts as hidden.
        return {};
    }
}

}  // namespace

// The table is decoded on the first call and kept until the program ends. C++ runs the
// initialisation of a local static once even when several threads arrive together, and the helper
// is const from then on.
const XQMetadataLookupHelper& XQMetadataLookupHelper::sharedHelper() {
    static const XQMetadataLookupHelper helper(builtInRows());
    return helper;
}

XQMetadataLookupHelper::XQMetadataLookupHelper(std::vector<Row> rows) : rows_(std::move(rows)) {}

// Searches twice, so that a common key anywhere in the table wins over a key of the same spelling
// in an earlier row. "title" is found in the first pass; "creation_time" is no common key, so the
// second pass finds it as a key and gives "Encoded Date".
QString XQMetadataLookupHelper::displayStringForKey(const QString& key) const {
    for (const Row& row : rows_) {
        // A row whose display text is missing or empty does not end the search: a later row of the
        // same common key may supply it.
        if (same(row.commonKey, key) && row.displayString && !row.displayString->isEmpty()) return *row.displayString;
    }
    for (const Row& row : rows_) {
        // Here the first row with the key decides. If it has no display text the answer is the
        // null text, and later rows are not asked.
        if (same(row.key, key)) return row.displayString.value_or(QString());
    }
    return QString();
}

// Uses the same two passes as displayStringForKey, but the first row of a common key decides
// whatever its type holds. Both "location" and "com.apple.quicktime.location.ISO6709" give "gps",
// the first through its common key and the second through its key.
QString XQMetadataLookupHelper::typeForKey(const QString& key) const {
    for (const Row& row : rows_) {
        if (same(row.commonKey, key)) return row.type;
    }
    for (const Row& row : rows_) {
        if (same(row.key, key)) return row.type;
    }
    return QString();
}

// Looks at the key column alone. "creation_time" gives "encodedDate", while the common key "make"
// gives the null text, because no row has "make" as its key. A name such as "title" is answered
// because one row uses it for both.
QString XQMetadataLookupHelper::commonKeyForKey(const QString& key) const {
    for (const Row& row : rows_) {
        if (same(row.key, key)) return row.commonKey.value_or(QString());
    }
    return QString();
}

// Takes common keys only; a key must go through commonKeyForKey first. When a common key stands in
// several rows, the first one's category counts, so rows that share a common key should also share
// a category.
QString XQMetadataLookupHelper::categoryForCommonKey(const QString& commonKey) const {
    for (const Row& row : rows_) {
        if (same(row.commonKey, commonKey)) return row.category.value_or(QString());
    }
    return QString();
}

// The first row of the common key decides, and a name the table does not know counts as visible.
// "outputDimensions" gives true, "title" gives false.
bool XQMetadataLookupHelper::isHiddenKey(const QString& commonKey) const {
    for (const Row& row : rows_) {
        if (same(row.commonKey, commonKey)) return row.hidden;
    }
    return false;
}

// A common key may live in several key spaces, one row for each. "title" gives "udta" and then
// "mdta", because its udta row comes first in the table.
QStringList XQMetadataLookupHelper::keyspacesForCommonKey(const QString& commonKey) const {
    QStringList result;
    for (const Row& row : rows_) {
        if (same(row.commonKey, commonKey)) appendOnce(result, row.keyspace);
    }
    return result;
}

// The built-in table gives File, Timecode, Video, Description, Camera, Production, Internal,
// Output. Moving a row can therefore change this order. Categories that hold nothing but hidden
// keys are listed as well.
QStringList XQMetadataLookupHelper::allCategories() const {
    QStringList result;
    for (const Row& row : rows_) appendOnce(result, row.category);
    return result;
}

// "Timecode" gives "timecode" and "reel": the second reel row, in another key space, has the same
// category and is dropped as a repeat. Hidden keys are included, so a caller that shows the list
// must ask isHiddenKey itself.
QStringList XQMetadataLookupHelper::commonKeysForCategory(const QString& category) const {
    QStringList result;
    for (const Row& row : rows_) {
        if (same(row.category, category)) appendOnce(result, row.commonKey);
    }
    return result;
}

// "title", "comment" and "reel" each have two rows and appear once, at the place of the first.
// Read-only and hidden keys are included.
QStringList XQMetadataLookupHelper::allCommonKeys() const {
    QStringList result;
    for (const Row& row : rows_) appendOnce(result, row.commonKey);
    return result;
}

// Tells two kinds of "nothing to write" apart. For "title" with read-only keys left out, "mdta"
// gives its one key, "udta" gives an empty list because its row is read-only, and "tmcd" gives
// nullopt because there is no such row.
std::optional<QStringList> XQMetadataLookupHelper::keysForCommonKeyInKeyspaceIncludingReadOnly(
    const QString& commonKey, const QString& keySpace, bool includingReadOnly) const {
    std::optional<QStringList> result;
    for (const Row& row : rows_) {
        if (!same(row.commonKey, commonKey) || !same(row.keyspace, keySpace)) continue;
        // The list must exist before the read-only test skips the row; otherwise a key space with
        // only read-only rows would look like one without the common key.
        if (!result) result = QStringList();
        if (row.readOnly && !includingReadOnly) continue;
        appendOnce(*result, row.key);
    }
    return result;
}
