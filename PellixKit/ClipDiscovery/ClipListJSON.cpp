#include "PellixKit/ClipDiscovery/ClipListJSON.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>

#include "PellixKit/ClipDiscovery/ClipItem.h"
#include "PellixKit/Core/KitExtensions.h"

namespace PellixKit {

namespace {

const Asset::AssetType kAllAssetTypes[] = {Asset::AssetType::audio, Asset::AssetType::video,
                                           Asset::AssetType::imageSeqFrame, Asset::AssetType::av,
                                           Asset::AssetType::metadata};

QString requiredString(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) {
        throw ClipListDecodingError(std::string("The clip list lacks a text \"") + key + "\" member.");
    }
    return value.toString();
}

[[noreturn]] void throwWriteError(const QUrl& targetURL, const QSaveFile& file) {
    const QString path = fileSystemPathString(targetURL);
    qint64 code = 512;  // a write error of no more particular kind
    if (file.error() == QFileDevice::PermissionsError) code = 513;
    if (file.error() == QFileDevice::ResourceError) code = 640;  // out of space
    throw FileSystemError(Platform::Error(QStringLiteral("NSCocoaErrorDomain"), code,
                                          QStringLiteral("The clip list could not be written to “%1”: %2")
                                              .arg(path.isEmpty() ? targetURL.toString() : path, file.errorString()),
                                          {{Platform::NSFilePathErrorKey, path}}));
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
    ClipJSONFormat record{requiredString(object, "clipName"), requiredString(object, "format"), {}};
    const QJsonValue assets = object.value(QLatin1String("clipAssets"));
    if (!assets.isArray()) throw ClipListDecodingError("The clip list lacks a \"clipAssets\" array.");
    for (const QJsonValue& assetValue : assets.toArray()) {
        if (!assetValue.isObject()) throw ClipListDecodingError("An asset of the clip list is not an object.");
        const QJsonObject asset = assetValue.toObject();
        const QString path = requiredString(asset, "path");
        const QString typeText = requiredString(asset, "type");
        bool known = false;
        for (Asset::AssetType type : kAllAssetTypes) {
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

void JSONClipPreparseCoder::writeJSONforClips(const std::vector<ClipItem>& clips, const QUrl& targetURL) {
    Platform::JSONValue::Array records;
    records.reserve(clips.size());
    for (const ClipItem& clip : clips) records.push_back(ClipJSONFormat::fromClipItem(clip).toJSON());
    const QByteArray bytes =
        Platform::encodePrettyJSON(records.size() == 1 ? records.front() : Platform::JSONValue(std::move(records)));

    // Written through a temporary file and renamed into place, so a failed write never leaves a truncated
    // clip list in place of an earlier one.
    QSaveFile file(fileSystemPathString(targetURL));
    if (!targetURL.isLocalFile() || !file.open(QIODevice::WriteOnly)) throwWriteError(targetURL, file);
    // An uncommitted save file is discarded when it goes out of scope, leaving any earlier file untouched.
    if (file.write(bytes) != bytes.size()) throwWriteError(targetURL, file);
    if (!file.commit()) throwWriteError(targetURL, file);
}

}  // namespace PellixKit
