/*
 * Converts clips to and from the JSON clip list and writes the list to a file. Output has two
 * routes: toJSON builds a value tree for one record, while writeJSONforClips streams text straight
 * from the ClipItems without making records. Both use the same keys and take type names from
 * assetTypeText, so a change of layout has to be made in both, and in fromJSON, which reads it
 * back. Reading stops with ClipListDecodingError at the first unusable member.
 */
#include "PellixKit/ClipDiscovery/ClipListJSON.h"

#include <QJsonArray>
#include <QJsonObject>

#include "PellixKit/ClipDiscovery/ClipItem.h"
#include "Platform/FileOutput.h"

namespace PellixKit {

namespace {

// fromJSON recognises a type by searching this array, so an enumerator left out here could still
// be written but would be rejected as unknown on reading.
const Asset::AssetType kAllAssetTypes[] = {Asset::AssetType::audio, Asset::AssetType::video,
                                           Asset::AssetType::imageSeqFrame, Asset::AssetType::av,
                                           Asset::AssetType::metadata};

QString requiredString(const QJsonObject& object, const char* key) {
    // A missing key yields an undefined value, which is not a string either, so the one test below
    // covers both cases. An empty string passes.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) {
        throw ClipListDecodingError(std::string("The clip list lacks a text \"") + key + "\" member.");
    }
    return value.toString();
}

}  // namespace

QString assetTypeText(Asset::AssetType type) {
    switch (type) {
        case Asset::AssetType::audio:
            return QStringLiteral("audio");
        case Asset::AssetType::video:
            return QStringLiteral("video");
        case Asset::AssetType::imageSeqFrame:
            return QStringLiteral("imageSeqFrame");
        case Asset::AssetType::av:
            return QStringLiteral("av");
        case Asset::AssetType::metadata:
            // Leaves the switch for the shared return below, which also answers for a value
            // outside the enumerators. Without a default label, compilers can warn when a new
            // enumerator has no case.
            break;
    }
    return QStringLiteral("metadata");
}

ClipJSONFormat ClipJSONFormat::fromClipItem(const ClipItem& clip) {
    return ClipJSONFormat{clip.clipName(), clip.type().formatDescriptionName(), clip.retrieveClipAssets()};
}

Platform::JSONValue ClipJSONFormat::toJSON() const {
    Platform::JSONValue::Array assets;
    assets.reserve(clipAssets.size());
    for (const Asset& asset : clipAssets) {
        assets.push_back(Platform::JSONValue::Object{{QStringLiteral("path"), asset.path},
                                                     {QStringLiteral("type"), assetTypeText(asset.type)}});
    }
    return Platform::JSONValue::Object{{QStringLiteral("clipName"), clipName},
                                       {QStringLiteral("format"), format},
                                       {QStringLiteral("clipAssets"), std::move(assets)}};
}

ClipJSONFormat ClipJSONFormat::fromJSON(const QJsonValue& value) {
    if (!value.isObject()) throw ClipListDecodingError("A clip of the clip list is not an object.");
    const QJsonObject object = value.toObject();
    // Braced initialisers run left to right, so when both texts are missing the error names
    // clipName.
    ClipJSONFormat record{requiredString(object, "clipName"), requiredString(object, "format"), {}};
    const QJsonValue assets = object.value(QLatin1String("clipAssets"));
    // An empty array is accepted and gives a record without assets.
    if (!assets.isArray()) throw ClipListDecodingError("The clip list lacks a \"clipAssets\" array.");
    for (const QJsonValue& assetValue : assets.toArray()) {
        if (!assetValue.isObject()) throw ClipListDecodingError("An asset of the clip list is not an object.");
        const QJsonObject asset = assetValue.toObject();
        const QString path = requiredString(asset, "path");
        const QString typeText = requiredString(asset, "type");
        bool known = false;
        for (Asset::AssetType type : kAllAssetTypes) {
            // The match is exact and case-sensitive: "imageSeqFrame" is found on the third pass,
            // while "imageseqframe" matches nothing and throws after the loop.
            if (assetTypeText(type) == typeText) {
                record.clipAssets.push_back(Asset{path, type});
                known = true;
                break;
            }
        }
        if (!known) throw ClipListDecodingError("Unknown asset type \"" + typeText.toStdString() + "\".");
    }
    return record;
}

void JSONClipPreparseCoder::writeJSONforClips(const std::vector<ClipItem>& clips, const QUrl& targetURL,
                                              const QStringList& protectedPaths) {
    // Written as it goes, in the form encodePrettyJSON gives the records' values: a list of a hundred thousand
    // clips is not built as values first.
    QStringList listedFiles = protectedPaths;
    Platform::PrettyJSONWriter json;
    // Exactly one clip becomes a bare object. Zero clips still open and close an array, so the
    // result is an empty list; the closing end() must stay under the same condition.
    const bool single = clips.size() == 1;
    if (!single) json.beginArray();
    for (const ClipItem& clip : clips) {
        json.beginObject();
        json.key(u"clipName");
        json.string(clip.clipName());
        json.key(u"format");
        json.string(clip.type().formatDescriptionName());
        json.key(u"clipAssets");
        json.beginArray();
        for (const Asset& asset : clip.retrieveClipAssets()) {
            json.beginObject();
            json.key(u"path");
            json.string(asset.path);
            json.key(u"type");
            json.string(assetTypeText(asset.type));
            json.end();
            // Gathered in the same pass as the text, so the set is complete only after the last
            // clip, and the file output has to follow the loop.
            listedFiles << asset.path;
        }
        // The first end() closes the clipAssets array, the second the clip's object.
        json.end();
        json.end();
    }
    if (!single) json.end();
    // A list never takes the place of a file it lists.
    Platform::writeFileOutput(targetURL, QByteArrayView(json.text().data(), qsizetype(json.text().size())),
                              listedFiles);
}

}  // namespace PellixKit
