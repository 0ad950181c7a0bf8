#include "Frameworks/XQVK/XQMetadataLookupHelper.h"

namespace {

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

void appendOnce(QStringList& list, const QString& value) {
    if (value.isEmpty()) return;
    for (const QString& existing : list) {
        if (same(existing, value)) return;
    }
    list.append(value);
}

std::vector<XQMetadataLookupHelper::Row> builtInRows() {
    using Row = XQMetadataLookupHelper::Row;
    const QString mdta = QStringLiteral("mdta");
    auto row = [](const char* key, const QString& keySpace, const char* commonKey, const char* category,
                  const char* display, const char* type, bool readOnly, bool hidden) {
        return Row{QString::fromUtf8(key),
                   keySpace,
                   QString::fromUtf8(commonKey),
                   QString::fromUtf8(category),
                   QString::fromUtf8(display),
                   QString::fromUtf8(type),
                   readOnly,
                   hidden};
    };
    std::vector<Row> rows{
        row("creationDate", QStringLiteral("file"), "creationDate", "File", "Creation Date", "date", true, false),
        row("modificationDate", QStringLiteral("file"), "modificationDate", "File", "Modification Date", "date", true,
            false),
        row("sourcename", QStringLiteral("file"), "sourcename", "File", "Source Name", "string", true, false),
        row("timecode", QStringLiteral("tmcd"), "timecode", "Timecode", "Timecode", "timecode", false, false),
        row("reel", QStringLiteral("tmcd"), "reel", "Timecode", "Reel", "string", false, false),
        row("rotation", QStringLiteral("vide"), "rotation", "Video", "Rotation", "number", false, false),
        row("creation_time", QStringLiteral("udta"), "encodedDate", "File", "Encoded Date", "date", true, false),
        row("encoder", QStringLiteral("udta"), "encoder", "File", "Encoder", "string", true, false),
        row("title", QStringLiteral("udta"), "title", "Description", "Title", "string", true, false),
        row("comment", QStringLiteral("udta"), "comment", "Description", "Comment", "string", true, false),
        row("com.apple.quicktime.title", mdta, "title", "Description", "Title", "string", false, false),
        row("com.apple.quicktime.description", mdta, "description", "Description", "Description", "string", false,
            false),
        row("com.apple.quicktime.comment", mdta, "comment", "Description", "Comment", "string", false, false),
        row("com.apple.quicktime.author", mdta, "author", "Description", "Author", "string", false, false),
        row("com.apple.quicktime.copyright", mdta, "copyright", "Description", "Copyright", "string", false, false),
        row("com.apple.quicktime.keywords", mdta, "keywords", "Description", "Keywords", "string", false, false),
        row("com.apple.quicktime.make", mdta, "make", "Camera", "Camera Make", "string", false, false),
        row("com.apple.quicktime.model", mdta, "model", "Camera", "Camera Model", "string", false, false),
        row("com.apple.quicktime.software", mdta, "software", "Camera", "Software", "string", false, false),
        row("com.apple.quicktime.location.ISO6709", mdta, "location", "Camera", "Location", "gps", false, false),
        row("com.vuvezezovuzu.vellorin.camera", mdta, "camera", "Camera", "Camera", "string", false, false),
        row("com.vuvezezovuzu.vellorin.lensModel", mdta, "lensModel", "Camera", "Lens", "string", false, false),
        row("com.vuvezezovuzu.vellorin.focusLength", mdta, "focusLength", "Camera", "Focal Length", "string", false,
            false),
        row("com.vuvezezovuzu.vellorin.FocusDistance", mdta, "FocusDistance", "Camera", "Focus Distance", "string",
            false, false),
        row("com.vuvezezovuzu.vellorin.fstop", mdta, "fstop", "Camera", "F-Stop", "string", false, false),
        row("com.vuvezezovuzu.vellorin.tstop", mdta, "tstop", "Camera", "T-Stop", "string", false, false),
        row("com.vuvezezovuzu.vellorin.iso", mdta, "iso", "Camera", "EI/ISO (ASA)", "string", false, false),
        row("com.vuvezezovuzu.vellorin.iso_custom", mdta, "iso_custom", "Camera", "EI/ISO (ASA) (custom)", "string",
            false, false),
        row("com.vuvezezovuzu.vellorin.nativeISO", mdta, "nativeISO", "Camera", "Native ISO", "string", false, false),
        row("com.vuvezezovuzu.vellorin.shutterSpeed", mdta, "shutterSpeed", "Camera", "Shutter", "string", false,
            false),
        row("com.vuvezezovuzu.vellorin.SensorFps", mdta, "SensorFps", "Camera", "Sensor FPS", "string", false, false),
        row("com.vuvezezovuzu.vellorin.whiteBalanceValue", mdta, "whiteBalanceValue", "Camera", "White Balance",
            "string", false, false),
        row("com.vuvezezovuzu.vellorin.whiteBalanceMode", mdta, "whiteBalanceMode", "Camera", "White Balance Mode",
            "string", false, false),
        row("com.vuvezezovuzu.vellorin.colorspace", mdta, "colorspace", "Camera", "Colorspace", "string", false, false),
        row("com.vuvezezovuzu.vellorin.scene", mdta, "scene", "Production", "Scene", "string", false, false),
        row("com.vuvezezovuzu.vellorin.take", mdta, "take", "Production", "Take", "string", false, false),
        row("com.vuvezezovuzu.vellorin.reel", mdta, "reel", "Timecode", "Reel", "string", false, false),
        row("com.vuvezezovuzu.vellorin.videocodec", mdta, "videocodec", "Video", "Codec", "string", true, false),
        row("com.vuvezezovuzu.vellorin.sourcevideocodec", mdta, "sourcevideocodec", "Video", "Src Codec", "string",
            true, false),
        row("com.vuvezezovuzu.vellorin.sourceresolution", mdta, "sourceresolution", "Video", "Src Resolution", "string",
            true, false),
        row("com.vuvezezovuzu.vellorin.version", mdta, "vellorinversion", "Internal", "Vellorin Version", "internal",
            true, true),
        row("outputDimensions", QStringLiteral("private"), "outputDimensions", "Output", "Output Dimensions",
            "internal", true, true),
        row("autoincrement", QStringLiteral("private"), "autoincrement", "Output", "Auto Increment", "internal", true,
            true),
        row("videotrack.duration.seconds", QStringLiteral("videotrack"), "videotrack.duration.seconds", "Video",
            "Duration (seconds)", "internal", true, true),
        row("videotrack.encodedSize.width", QStringLiteral("videotrack"), "videotrack.encodedSize.width", "Video",
            "Encoded Width", "internal", true, true),
        row("videotrack.encodedSize.height", QStringLiteral("videotrack"), "videotrack.encodedSize.height", "Video",
            "Encoded Height", "internal", true, true),
        row("videotrack.displaySize.width", QStringLiteral("videotrack"), "videotrack.displaySize.width", "Video",
            "Display Width", "internal", true, true),
        row("videotrack.displaySize.height", QStringLiteral("videotrack"), "videotrack.displaySize.height", "Video",
            "Display Height", "internal", true, true),
    };
    return rows;
}

}  // namespace

const XQMetadataLookupHelper& XQMetadataLookupHelper::sharedHelper() {
    static const XQMetadataLookupHelper helper(builtInRows());
    return helper;
}

XQMetadataLookupHelper::XQMetadataLookupHelper(std::vector<Row> rows) : rows_(std::move(rows)) {}

QString XQMetadataLookupHelper::displayStringForKey(const QString& key) const {
    for (const Row& row : rows_) {
        if (same(row.commonKey, key) && !row.displayString.isEmpty()) return row.displayString;
    }
    for (const Row& row : rows_) {
        if (same(row.key, key)) return row.displayString;
    }
    return QString();
}

QString XQMetadataLookupHelper::typeForKey(const QString& key) const {
    for (const Row& row : rows_) {
        if (same(row.commonKey, key)) return row.type;
    }
    for (const Row& row : rows_) {
        if (same(row.key, key)) return row.type;
    }
    return QString();
}

QString XQMetadataLookupHelper::commonKeyForKey(const QString& key) const {
    for (const Row& row : rows_) {
        if (same(row.key, key)) return row.commonKey;
    }
    return QString();
}

QString XQMetadataLookupHelper::categoryForCommonKey(const QString& commonKey) const {
    for (const Row& row : rows_) {
        if (same(row.commonKey, commonKey)) return row.category;
    }
    return QString();
}

bool XQMetadataLookupHelper::isHiddenKey(const QString& commonKey) const {
    for (const Row& row : rows_) {
        if (same(row.commonKey, commonKey)) return row.hidden;
    }
    return false;
}

QStringList XQMetadataLookupHelper::keyspacesForCommonKey(const QString& commonKey) const {
    QStringList result;
    for (const Row& row : rows_) {
        if (same(row.commonKey, commonKey)) appendOnce(result, row.keySpace);
    }
    return result;
}

QStringList XQMetadataLookupHelper::allCategories() const {
    QStringList result;
    for (const Row& row : rows_) appendOnce(result, row.category);
    return result;
}

QStringList XQMetadataLookupHelper::commonKeysForCategory(const QString& category) const {
    QStringList result;
    for (const Row& row : rows_) {
        if (same(row.category, category)) appendOnce(result, row.commonKey);
    }
    return result;
}

QStringList XQMetadataLookupHelper::allCommonKeys() const {
    QStringList result;
    for (const Row& row : rows_) appendOnce(result, row.commonKey);
    return result;
}

std::optional<QStringList> XQMetadataLookupHelper::keysForCommonKeyInKeyspaceIncludingReadOnly(
    const QString& commonKey, const QString& keySpace, bool includingReadOnly) const {
    std::optional<QStringList> result;
    for (const Row& row : rows_) {
        if (!same(row.commonKey, commonKey) || !same(row.keySpace, keySpace)) continue;
        if (!result) result = QStringList();
        if (row.readOnly && !includingReadOnly) continue;
        appendOnce(*result, row.key);
    }
    return result;
}
