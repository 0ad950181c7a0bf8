#include "Vano/Presets/XQVanoBatchPreset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>
#include <cmath>
#include <limits>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Platform/JSONEncoder.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQVanoFileNameSanitizer.h"
#include "Vano/Pipeline/XQVanoSettingsKeys.h"
#include "Vano/Presets/XQVanoBatchSettingsTable.h"
#include "Vano/Presets/XQVanoPresetFiles.h"

namespace {

const QString kOutputKeyPrefix = QStringLiteral("com.vuvezezovuzu.vano.output.");
const QString kUnnamedPreset = QStringLiteral("Unnamed Preset");
const QString kPresetExtension = QStringLiteral("vlpreset");

// Reads the members of a preset's JSON object by the types of the file format. The first member of a wrong type
// is remembered, and the file is then refused as a whole rather than read in part.
class PresetObjectReader {
public:
    explicit PresetObjectReader(QJsonObject object) : object_(std::move(object)) {}

    bool contains(const QString& key) const { return object_.contains(key); }
    // Refuses a member whose type is right but whose value is not one the settings know.
    void refuse(const QString& key, const char* expected) { wrong(key, expected); }
    const QString& wrongKey() const { return wrongKey_; }
    const QString& expectedType() const { return expectedType_; }

    std::optional<QString> string(const QString& key) {
        const QJsonValue value = object_.value(key);
        if (value.isUndefined()) return std::nullopt;
        if (!value.isString()) return wrong(key, "a string");
        return value.toString();
    }

    // Booleans may also be written as numbers, as the platform's number objects allow.
    std::optional<bool> boolean(const QString& key) {
        const QJsonValue value = object_.value(key);
        if (value.isUndefined()) return std::nullopt;
        if (value.isBool()) return value.toBool();
        if (value.isDouble()) return value.toDouble() != 0;
        return wrong(key, "a boolean");
    }

    std::optional<qint64> integer(const QString& key, qint64 lowest = std::numeric_limits<qint64>::min(),
                                  qint64 highest = std::numeric_limits<qint64>::max()) {
        const QJsonValue value = object_.value(key);
        if (value.isUndefined()) return std::nullopt;
        const double number = value.toDouble(std::nan(""));
        // 2^63 is the first double past the 64-bit range.
        if (!value.isDouble() || number != std::trunc(number) || std::fabs(number) >= 9223372036854775808.0)
            return wrong(key, "an integer");
        const qint64 integral = value.toInteger();
        if (integral < lowest || integral > highest) return wrong(key, "an integer in range");
        return integral;
    }

    std::optional<double> number(const QString& key) {
        const QJsonValue value = object_.value(key);
        if (value.isUndefined()) return std::nullopt;
        if (!value.isDouble()) return wrong(key, "a number");
        return value.toDouble();
    }

    // A packed code, or its four-character text ("apch"); "0" is passthrough.
    std::optional<quint64> fourCharCode(const QString& key) {
        const QJsonValue value = object_.value(key);
        if (value.isString()) {
            const QString text = value.toString();
            if (text == QLatin1String("0")) return 0;
            const FourCharCode code = FourCCFromNSString(text);
            if (code == 0) return wrong(key, "a four-character code");
            return code;
        }
        const std::optional<qint64> code = integer(key, 0, std::numeric_limits<uint32_t>::max());
        if (!code) return std::nullopt;
        return quint64(*code);
    }

    std::optional<QJsonObject> object(const QString& key) {
        const QJsonValue value = object_.value(key);
        if (value.isUndefined()) return std::nullopt;
        if (!value.isObject()) return wrong(key, "an object");
        return value.toObject();
    }

    // An array of objects, as overlay items are stored.
    std::optional<QVariantList> arrayOfObjects(const QString& key) {
        const QJsonValue value = object_.value(key);
        if (value.isUndefined()) return std::nullopt;
        if (!value.isArray()) return wrong(key, "an array");
        QVariantList items;
        for (const QJsonValue& element : value.toArray()) {
            if (!element.isObject()) return wrong(key, "an array of objects");
            items.append(element.toObject().toVariantMap());
        }
        return items;
    }

    std::optional<QByteArray> base64(const QString& key) {
        const std::optional<QString> text = string(key);
        if (!text) return std::nullopt;
        auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return wrong(key, "Base64 text");
        return std::move(decoded.decoded);
    }

    // "{width, height}", as the platform writes a size.
    std::optional<QSizeF> size(const QString& key) {
        const std::optional<QString> text = string(key);
        if (!text) return std::nullopt;
        static const QRegularExpression pattern(
            QStringLiteral(R"(^\s*\{\s*([0-9]+(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?)\s*,\s*)"
                           R"(([0-9]+(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?)\s*\}\s*$)"));
        const QRegularExpressionMatch match = pattern.match(*text);
        if (!match.hasMatch()) return wrong(key, "a size such as {1920, 1080}");
        const double width = match.captured(1).toDouble();
        const double height = match.captured(2).toDouble();
        if (!std::isfinite(width) || !std::isfinite(height)) return wrong(key, "a size such as {1920, 1080}");
        return QSizeF(width, height);
    }

private:
    std::nullopt_t wrong(const QString& key, const char* expected) {
        if (wrongKey_.isEmpty()) {
            wrongKey_ = key;
            expectedType_ = QString::fromLatin1(expected);
        }
        return std::nullopt;
    }

    QJsonObject object_;
    QString wrongKey_;
    QString expectedType_;
};

QString sizeText(const QSizeF& size) {
    return QStringLiteral("{%1, %2}")
        .arg(QString::fromLatin1(Platform::formatJSONNumber(size.width())),
             QString::fromLatin1(Platform::formatJSONNumber(size.height())));
}

// A settings dictionary as the file stores it: the pipeline's keys without their common prefix.
Platform::JSONValue storedSettings(const QVariantMap& dictionary) {
    Platform::JSONValue object{Platform::JSONValue::Object{}};
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        QString key = it.key();
        if (key.startsWith(kOutputKeyPrefix)) key.remove(0, kOutputKeyPrefix.size());
        object.insert(key, Platform::JSONValue::fromVariant(it.value()));
    }
    return object;
}

// The name of a new preset's file: the name without the characters a file browser or a shell treats specially at
// its ends, and with every one of them inside the name replaced, so that the name stays one file in one folder.
// A name that leaves nothing, or only dots, gives way to the UUID.
QString newFileBaseName(const QString& presetName, const QString& uuid) {
    static const QString kSpecial = QStringLiteral("/\\?%*|\"<>");
    qsizetype first = 0;
    qsizetype last = presetName.size();
    while (first < last && kSpecial.contains(presetName[first])) ++first;
    while (last > first && kSpecial.contains(presetName[last - 1])) --last;
    QString name = XQVanoFileNameSanitizer::sanitizedFileNameComponent(presetName.mid(first, last - first));
    for (QChar& character : name) {
        if (kSpecial.contains(character) || character.category() == QChar::Other_Control) character = u'_';
    }
    if (XQVanoFileNameSanitizer::isRefusedFileName(name)) return uuid;
    return name;
}

// A path in the folder for the base name that names no existing file: "Name.vlpreset", else "Name 2.vlpreset"…,
// so that a new preset never replaces another one's file.
QString freePresetPath(const QString& folder, const QString& baseName) {
    const QDir dir(folder);
    QString path = dir.filePath(baseName + QLatin1Char('.') + kPresetExtension);
    for (int number = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++number)
        path = dir.filePath(QStringLiteral("%1 %2.%3").arg(baseName, QString::number(number), kPresetExtension));
    return path;
}

// The address of a path stored in a preset. Linux reads any run of leading slashes as the root, but QUrl takes
// "//name/..." for a file on a host called "name", and "///..." for a host with no name, so the path read
// back from such an address was not the one stored.
QUrl localFileURL(const QString& path) {
    qsizetype slashes = 0;
    while (slashes < path.size() && path[slashes] == u'/') ++slashes;
    return QUrl::fromLocalFile(slashes > 1 ? path.mid(slashes - 1) : path);
}

Platform::ErrorRef presetWarning(const QString& description) {
    return Platform::makeError(kXQVanoBatchWarning, 1, description);
}

}  // namespace

XQVanoBatchPresetPtr XQVanoBatchPreset::presetFromURL(const QUrl& url, QString* reason) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (url.isLocalFile() && !QFileInfo::exists(path)) return nullptr;

    const std::optional<QByteArray> bytes =
        url.isLocalFile() ? XQVanoPresetFiles::readSmallFile(path, kLargestPresetFileSize) : std::nullopt;
    if (!bytes) {
        PLXLogError("unable to load preset %s", qPrintable(path));
        if (reason) *reason = QStringLiteral("The preset file cannot be read: it is not a regular file, or too large.");
        return nullptr;
    }
    XQVanoBatchPresetPtr preset = presetFromData(*bytes, url, reason);
    if (preset) preset->builtIn_ = XQVanoPresetFiles::isInsideFolder(path, builtInPresetFolder());
    return preset;
}

XQVanoBatchPresetPtr XQVanoBatchPreset::presetFromData(const QByteArray& bytes, const QUrl& url, QString* reason) {
    auto preset = std::make_shared<XQVanoBatchPreset>();
    preset->presetPath_ = url;
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        PLXLogError("cannot deserialize json from %s", qPrintable(path));
        if (reason) *reason = QStringLiteral("The preset file is not a JSON object.");
        return nullptr;
    }

    PresetObjectReader file(document.object());
    XQVanoBatchPreset& p = *preset;
    p.UUIDString_ = file.string(QStringLiteral("UUID")).value_or(QString());
    p.presetName_ = file.string(QStringLiteral("presetName")).value_or(kUnnamedPreset);
    PresetObjectReader video(file.object(QStringLiteral("videosettings")).value_or(QJsonObject()));
    p.videocodec_ = video.fourCharCode(QStringLiteral("videocodec")).value_or(0);
    p.framerate_ = video.integer(QStringLiteral("framerate")).value_or(0);
    PresetObjectReader audio(file.object(QStringLiteral("audiosettings")).value_or(QJsonObject()));
    p.audiocodec_ = audio.fourCharCode(QStringLiteral("audiocodec")).value_or(0);
    // A value outside the tables would be taken for the source's rate, or for PCM, without a word.
    if (*p.framerate_ != 0 &&
        (*p.framerate_ < 0 || *p.framerate_ > std::numeric_limits<uint32_t>::max() ||
         XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(FourCharCode(*p.framerate_)) <= 0))
        video.refuse(QStringLiteral("framerate"), XQVanoBatchSettingsRow(QStringLiteral("framerate"))->validation);
    if (!getAudioCodecs().contains(*p.audiocodec_ == 0 ? QStringLiteral("0")
                                                       : NSStringFromFourCC(FourCharCode(*p.audiocodec_))))
        audio.refuse(QStringLiteral("audiocodec"), XQVanoBatchSettingsRow(QStringLiteral("audiocodec"))->validation);
    p.fileNameTemplate_ = file.string(QStringLiteral("fileNameTemplate")).value_or(QStringLiteral("{{sourcename}}"));
    p.outputType_ = int32_t(file.integer(QStringLiteral("fileTypeFormat"), std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max())
                                .value_or(0));

    if (const std::optional<QString> lutPath = file.string(QStringLiteral("lutURL"))) {
        p.lutURL_ = localFileURL(*lutPath);
        p.lutContents_ = file.base64(QStringLiteral("lutContents")).value_or(QByteArray());
    }

    p.enableOverlays_ = file.boolean(QStringLiteral("enableOverlays")).value_or(false);
    p.overlayItems_ = file.arrayOfObjects(QStringLiteral("overlayItems")).value_or(QVariantList());

    p.enableH264Options_ = file.boolean(QStringLiteral("enableH264Options")).value_or(false);
    p.entropyCoding_ = file.integer(QStringLiteral("entropyCoding")).value_or(0);
    p.keyFrameDuration_ = file.number(QStringLiteral("keyFrameDuration")).value_or(0.0);
    p.encodingProfile_ = file.integer(QStringLiteral("encodingProfile")).value_or(0);
    p.targetBitrate_ = file.integer(QStringLiteral("targetBitrate")).value_or(0);
    p.autoBitrate_ = file.boolean(QStringLiteral("autoBitrate")).value_or(false);
    p.autoKeyframe_ = file.boolean(QStringLiteral("autoKeyframe")).value_or(false);

    p.enableScalingOptions_ = file.boolean(QStringLiteral("enableScalingOptions")).value_or(false);
    p.selectedFrameSize_ = file.integer(QStringLiteral("selectedFrameSize")).value_or(0);
    p.scalingMode_ = file.integer(QStringLiteral("scalingMode")).value_or(0);
    p.scalingQuality_ = file.integer(QStringLiteral("scalingQuality")).value_or(0);
    p.customFrameSize_ = file.size(QStringLiteral("customFramesize")).value_or(QSizeF(0, 0));

    p.enableColorConversion_ = file.boolean(QStringLiteral("enableColorConversion")).value_or(false);
    p.targetColorspace_ = file.integer(QStringLiteral("targetColorspace")).value_or(0);
    p.targetColorPrimaries_ = file.integer(QStringLiteral("targetColorPrimaries")).value_or(0);
    p.targetColorTransfer_ = file.integer(QStringLiteral("targetColorTransfer")).value_or(0);
    p.targetColorMatrix_ = file.integer(QStringLiteral("targetColorMatrix")).value_or(0);

    p.enableStripEmptyAudio_ = file.boolean(QStringLiteral("stripEmptyAudio")).value_or(false);
    // The switch is on whenever the key is there, whatever it holds; the writer writes it only when on.
    p.enablePreserveFirstAudioTracks_ = file.contains(QStringLiteral("preserveFirstAudioTracks"));
    if (*p.enablePreserveFirstAudioTracks_)
        p.preserveAudioTrackCount_ = file.integer(QStringLiteral("preserveFirstAudioTrackCount"));

    p.enableTimecodeOverwrite_ = file.boolean(QStringLiteral("enableTimecodeOverwrite")).value_or(false);
    p.timecodeOverwriteMode_ = file.integer(QStringLiteral("timecodeOverwriteMode")).value_or(0);

    p.enableMirrorSource_ = file.boolean(QStringLiteral("enableMirrorSource")).value_or(false);
    p.mirrorStyle_ = file.integer(QStringLiteral("mirrorStyle"), 0, std::numeric_limits<uint32_t>::max())
                         .value_or(kXQVanoMirrorStyleUp);
    p.mirrorSourceDepth_ = file.integer(QStringLiteral("mirrorSourceDepth")).value_or(0);
    p.mirrorAfterDepth_ = file.integer(QStringLiteral("mirrorAfterDepth")).value_or(0);

    for (const PresetObjectReader* reader : {&file, &video, &audio}) {
        if (!reader->wrongKey().isEmpty()) {
            PLXLogError("invalid preset %s: \"%s\" is not %s", qPrintable(path), qPrintable(reader->wrongKey()),
                        qPrintable(reader->expectedType()));
            if (reason) {
                *reason =
                    QStringLiteral("The preset's “%1” is not %2.").arg(reader->wrongKey(), reader->expectedType());
            }
            return nullptr;
        }
    }
    return preset;
}

bool XQVanoBatchPreset::saveWithError(Platform::ErrorRef* error) {
    if (UUIDString_.isEmpty()) UUIDString_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (presetPath_.isEmpty()) {
        presetPath_ =
            QUrl::fromLocalFile(freePresetPath(userPresetFolder(), newFileBaseName(presetName_, UUIDString_)));
    }
    if (presetName_.isNull()) presetName_ = QStringLiteral("");
    if (fileNameTemplate_.isNull()) fileNameTemplate_ = QStringLiteral("");

    using Platform::JSONValue;
    JSONValue json{JSONValue::Object{}};
    json.insert(QStringLiteral("UUID"), UUIDString_);
    json.insert(QStringLiteral("presetName"), presetName_);
    json.insert(QStringLiteral("videosettings"), storedSettings(videoSettingsDictionary()));
    json.insert(QStringLiteral("audiosettings"), storedSettings(audioSettingsDictionary()));
    json.insert(QStringLiteral("fileNameTemplate"), fileNameTemplate_);
    json.insert(QStringLiteral("fileTypeFormat"), outputType_);

    // A group's values are written only with its switch on, and only those that have a value.
    auto putSwitch = [&](const QString& key, const std::optional<bool>& value) {
        if (!value.value_or(false)) return false;
        json.insert(key, true);
        return true;
    };
    auto put = [&](const QString& key, const auto& value) {
        if (value) json.insert(key, *value);
    };

    if (!lutURL_.isEmpty()) {
        const QString lutPath = lutURL_.toLocalFile();
        json.insert(QStringLiteral("lutURL"), lutPath);
        QByteArray contents = XQVanoPresetFiles::readSmallFile(lutPath, kLargestKeptLutSize).value_or(lutContents_);
        if (contents.size() > kLargestKeptLutSize) contents.clear();
        if (!contents.isEmpty()) json.insert(QStringLiteral("lutContents"), QString::fromLatin1(contents.toBase64()));
    }
    if (putSwitch(QStringLiteral("enableOverlays"), enableOverlays_) && overlayItems_)
        json.insert(QStringLiteral("overlayItems"), JSONValue::fromVariant(*overlayItems_));
    if (putSwitch(QStringLiteral("enableH264Options"), enableH264Options_)) {
        put(QStringLiteral("entropyCoding"), entropyCoding_);
        put(QStringLiteral("keyFrameDuration"), keyFrameDuration_);
        put(QStringLiteral("encodingProfile"), encodingProfile_);
        put(QStringLiteral("targetBitrate"), targetBitrate_);
        put(QStringLiteral("autoBitrate"), autoBitrate_);
        put(QStringLiteral("autoKeyframe"), autoKeyframe_);
    }
    if (putSwitch(QStringLiteral("enableScalingOptions"), enableScalingOptions_)) {
        put(QStringLiteral("selectedFrameSize"), selectedFrameSize_);
        put(QStringLiteral("scalingMode"), scalingMode_);
        put(QStringLiteral("scalingQuality"), scalingQuality_);
        json.insert(QStringLiteral("customFramesize"), sizeText(customFrameSize_));
    }
    if (putSwitch(QStringLiteral("enableColorConversion"), enableColorConversion_)) {
        put(QStringLiteral("targetColorspace"), targetColorspace_);
        put(QStringLiteral("targetColorPrimaries"), targetColorPrimaries_);
        put(QStringLiteral("targetColorTransfer"), targetColorTransfer_);
        put(QStringLiteral("targetColorMatrix"), targetColorMatrix_);
    }
    putSwitch(QStringLiteral("stripEmptyAudio"), enableStripEmptyAudio_);
    if (putSwitch(QStringLiteral("preserveFirstAudioTracks"), enablePreserveFirstAudioTracks_))
        put(QStringLiteral("preserveFirstAudioTrackCount"), preserveAudioTrackCount_);
    if (putSwitch(QStringLiteral("enableTimecodeOverwrite"), enableTimecodeOverwrite_))
        put(QStringLiteral("timecodeOverwriteMode"), timecodeOverwriteMode_);
    if (putSwitch(QStringLiteral("enableMirrorSource"), enableMirrorSource_)) {
        put(QStringLiteral("mirrorStyle"), mirrorStyle_);
        put(QStringLiteral("mirrorSourceDepth"), mirrorSourceDepth_);
        put(QStringLiteral("mirrorAfterDepth"), mirrorAfterDepth_);
    }

    QByteArray bytes;
    try {
        bytes = Platform::encodePrettyJSON(json);
    } catch (const Platform::JSONEncodingError&) {
        bytes.clear();
    }
    // A file the reader would refuse is not written either.
    if (bytes.isEmpty() || bytes.size() > kLargestPresetFileSize) {
        if (error) *error = presetWarning(QStringLiteral("Could not save settings"));
        return false;
    }

    // Written to a temporary file and renamed over the old one once it is complete on disk, so a failed save
    // leaves the previous preset whole.
    const QString path = presetPath_.toLocalFile();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        if (error) *error = presetWarning(QStringLiteral("Could not write preset to file %1").arg(path));
        return false;
    }
    return true;
}

bool XQVanoBatchPreset::isEqual(const XQVanoBatchPreset& other) const {
    if (videocodec_ != other.videocodec_ || framerate_ != other.framerate_ || audiocodec_ != other.audiocodec_)
        return false;
    if (presetName_ != other.presetName_) return false;
    if (!lutURL_.isEmpty() && !other.lutURL_.isEmpty() && lutURL_ != other.lutURL_) return false;
    if (!fileNameTemplate_.isNull() && !other.fileNameTemplate_.isNull() &&
        fileNameTemplate_ != other.fileNameTemplate_)
        return false;
    return true;
}

bool XQVanoBatchPreset::validatePresetNameError(QString& value, Platform::ErrorRef*) {
    if (value.isNull()) value = kUnnamedPreset;
    return true;
}

QVariantMap XQVanoBatchPreset::videoSettingsDictionary() const {
    QVariantMap dictionary;
    if (videocodec_) dictionary.insert(kXQVanoOutputVideoCodecKey, *videocodec_);
    if (framerate_) dictionary.insert(kXQVanoOutputFramerateKey, *framerate_);
    return dictionary;
}

QVariantMap XQVanoBatchPreset::audioSettingsDictionary() const {
    QVariantMap dictionary;
    if (audiocodec_) dictionary.insert(kXQVanoOutputAudioCodecKey, *audiocodec_);
    return dictionary;
}
