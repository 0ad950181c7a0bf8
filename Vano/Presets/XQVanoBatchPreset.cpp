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
#include <deque>
#include <limits>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Platform/FileOutput.h"
#include "Platform/JSONEncoder.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQVanoFileNameSanitizer.h"
#include "Vano/Pipeline/XQVanoSettingsKeys.h"
#include "Vano/Presets/XQVanoBatchSettingsTable.h"
#include "Vano/Presets/XQVanoPresetFiles.h"

namespace {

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

// The members of a preset file in the order a saved file holds them, which is also the order they are read in, so
// that of two wrong values the same one is told. A settings object's members are written in the order of their
// names, as the pipeline's dictionaries hold them. A member missing here follows these in the table's order.
constexpr const char* kFileMemberOrder[] = {"UUID",
                                            "presetName",
                                            "videosettings.videocodec",
                                            "videosettings.framerate",
                                            "audiosettings.audiocodec",
                                            "fileNameTemplate",
                                            "fileTypeFormat",
                                            "lutURL",
                                            "enableOverlays",
                                            "overlayItems",
                                            "enableH264Options",
                                            "entropyCoding",
                                            "keyFrameDuration",
                                            "encodingProfile",
                                            "targetBitrate",
                                            "autoBitrate",
                                            "autoKeyframe",
                                            "enableScalingOptions",
                                            "selectedFrameSize",
                                            "scalingMode",
                                            "scalingQuality",
                                            "customFramesize",
                                            "enableColorConversion",
                                            "targetColorspace",
                                            "targetColorPrimaries",
                                            "targetColorTransfer",
                                            "targetColorMatrix",
                                            "stripEmptyAudio",
                                            "preserveFirstAudioTracks",
                                            "preserveFirstAudioTrackCount",
                                            "enableTimecodeOverwrite",
                                            "timecodeOverwriteMode",
                                            "enableMirrorSource",
                                            "mirrorStyle",
                                            "mirrorSourceDepth",
                                            "mirrorAfterDepth"};

// The rows of the settings table a preset file keeps, in the file's order.
const QList<const XQVanoBatchSettingRow*>& fileRows() {
    static const QList<const XQVanoBatchSettingRow*> rows = [] {
        QList<const XQVanoBatchSettingRow*> ordered;
        for (const char* key : kFileMemberOrder) {
            for (const XQVanoBatchSettingRow& row : XQVanoBatchSettingsTable())
                if (row.presetFileKey && qstrcmp(row.presetFileKey, key) == 0) ordered.append(&row);
        }
        for (const XQVanoBatchSettingRow& row : XQVanoBatchSettingsTable())
            if (row.presetFileKey && !ordered.contains(&row)) ordered.append(&row);
        return ordered;
    }();
    return rows;
}

bool isFileKey(const XQVanoBatchSettingRow& row, const char* key) { return qstrcmp(row.presetFileKey, key) == 0; }

// A switch is in the file only while on, and a section's values only while its switch is.
bool isFileSwitch(const XQVanoBatchSettingRow& row) {
    return row.type == XQVanoSettingType::flag && (!row.section || row.isSectionFlag());
}
const XQVanoBatchSettingRow* fileSwitchOf(const XQVanoBatchSettingRow& row) {
    if (!row.section || row.isSectionFlag()) return nullptr;
    for (const XQVanoBatchSettingRow& other : XQVanoBatchSettingsTable()) {
        if (other.presetGet && other.type == XQVanoSettingType::flag && other.paneKey &&
            qstrcmp(other.paneKey, row.section) == 0)
            return &other;
    }
    return nullptr;
}

// The readers of a file's members: the file's own, and one for each settings object ("videosettings.videocodec").
class PresetFileReader {
public:
    explicit PresetFileReader(QJsonObject object) : file_(std::move(object)) {}

    // The reader of the object that holds a member, and the member's name in it.
    PresetObjectReader& readerOf(const char* fileKey, QString& member) {
        const QString key = QString::fromLatin1(fileKey);
        const qsizetype dot = key.indexOf(u'.');
        member = key.mid(dot + 1);
        if (dot < 0) return file_;
        const QString name = key.left(dot);
        for (auto& [objectName, reader] : objects_)
            if (objectName == name) return reader;
        return objects_.emplace_back(name, PresetObjectReader(file_.object(name).value_or(QJsonObject()))).second;
    }
    PresetObjectReader& file() { return file_; }

    // The first member of a wrong type or value: the file's own before its objects'.
    const PresetObjectReader* wrongReader() const {
        if (!file_.wrongKey().isEmpty()) return &file_;
        for (const auto& entry : objects_)
            if (!entry.second.wrongKey().isEmpty()) return &entry.second;
        return nullptr;
    }

private:
    PresetObjectReader file_;
    std::deque<std::pair<QString, PresetObjectReader>> objects_;
};

// A member's value read by the type of its setting, boxed as the preset's property is. An absent member (or one
// of a wrong type, which refuses the file) reads as a new preset's value, else as its type's zero, so that a group
// switched on in the file has every one of its values.
QVariant readMember(PresetObjectReader& reader, const XQVanoBatchSettingRow& row, const QString& member) {
    static const XQVanoBatchPreset fresh;
    const QVariant absent = row.presetGet(fresh);
    auto value = [&](const auto& read, const auto& zero) {
        if (read) return QVariant::fromValue(*read);
        return absent.isValid() ? absent : QVariant::fromValue(zero);
    };
    switch (row.type) {
        case XQVanoSettingType::text:
            return value(reader.string(member), QString(QLatin1String("")));
        case XQVanoSettingType::flag:
            return value(reader.boolean(member), false);
        case XQVanoSettingType::integer:
        case XQVanoSettingType::unsignedInteger:
            return value(reader.integer(member), qint64(0));
        case XQVanoSettingType::number:
            return value(reader.number(member), 0.0);
        case XQVanoSettingType::fourCharCode:
            return value(reader.fourCharCode(member), quint64(0));
        case XQVanoSettingType::list:
            return value(reader.arrayOfObjects(member), QVariantList());
        case XQVanoSettingType::size:
        case XQVanoSettingType::url:
        case XQVanoSettingType::lut:
            break;
    }
    return {};
}

// The address of a path stored in a preset. Linux reads any run of leading slashes as the root, but QUrl takes
// "//name/..." for a file on a host called "name", and "///..." for a host with no name, so the path read
// back from such an address was not the one stored.
QUrl localFileURL(const QString& path) {
    qsizetype slashes = 0;
    while (slashes < path.size() && path[slashes] == u'/') ++slashes;
    return QUrl::fromLocalFile(slashes > 1 ? path.mid(slashes - 1) : path);
}

// The members the file does not keep as their setting's type says, read by name; false for any other member.
bool readMemberByName(XQVanoBatchPreset& preset, const XQVanoBatchSettingRow& row, PresetObjectReader& reader,
                      const QString& member) {
    if (isFileKey(row, "UUID")) {
        // None stays a null text, unlike a new preset's empty one: the settings tell the two apart.
        preset.setUUIDString(reader.string(member).value_or(QString()));
    } else if (isFileKey(row, "presetName")) {
        preset.setPresetName(reader.string(member).value_or(kUnnamedPreset));
    } else if (isFileKey(row, "videosettings.framerate")) {
        // Any integer here; the kit's table is asked once the whole file is read.
        preset.setFramerate(reader.integer(member).value_or(0));
    } else if (isFileKey(row, "fileTypeFormat")) {
        preset.setOutputType(
            int32_t(reader.integer(member, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())
                        .value_or(0)));
    } else if (isFileKey(row, "lutURL")) {
        // A path, and the file's bytes kept beside it.
        if (const std::optional<QString> lutPath = reader.string(member)) {
            preset.setLutURL(localFileURL(*lutPath));
            preset.setLutContents(reader.base64(QStringLiteral("lutContents")).value_or(QByteArray()));
        }
    } else if (isFileKey(row, "customFramesize")) {
        // The preset's own custom size, which the settings only hold as the target size.
        preset.setCustomFrameSize(reader.size(member).value_or(QSizeF(0, 0)));
    } else if (isFileKey(row, "preserveFirstAudioTracks")) {
        // The switch is on whenever the key is there, whatever it holds; the writer writes it only when on.
        preset.setEnablePreserveFirstAudioTracks(reader.contains(member));
    } else if (isFileKey(row, "preserveFirstAudioTrackCount")) {
        if (preset.enablePreserveFirstAudioTracks().value_or(false))
            preset.setPreserveAudioTrackCount(reader.integer(member));
    } else if (isFileKey(row, "mirrorStyle")) {
        preset.setMirrorStyle(
            quint64(reader.integer(member, 0, std::numeric_limits<uint32_t>::max()).value_or(kXQVanoMirrorStyleUp)));
    } else {
        return false;
    }
    return true;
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

    PresetFileReader reader(document.object());
    XQVanoBatchPreset& p = *preset;
    for (const XQVanoBatchSettingRow* row : fileRows()) {
        QString member;
        PresetObjectReader& object = reader.readerOf(row->presetFileKey, member);
        if (readMemberByName(p, *row, object, member)) continue;
        if (!row->presetSet) continue;
        row->presetSet(p, readMember(object, *row, member));
    }

    // A value outside the tables would be taken for the source's rate, or for PCM, without a word.
    QString member;
    const XQVanoBatchSettingRow* framerateRow = XQVanoBatchSettingsRow(QStringLiteral("framerate"));
    PresetObjectReader& video = reader.readerOf(framerateRow->presetFileKey, member);
    if (*p.framerate_ != 0 &&
        (*p.framerate_ < 0 || *p.framerate_ > std::numeric_limits<uint32_t>::max() ||
         XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(FourCharCode(*p.framerate_)) <= 0))
        video.refuse(member, framerateRow->validation);
    const XQVanoBatchSettingRow* audioRow = XQVanoBatchSettingsRow(QStringLiteral("audiocodec"));
    PresetObjectReader& audio = reader.readerOf(audioRow->presetFileKey, member);
    if (!getAudioCodecs().contains(*p.audiocodec_ == 0 ? QStringLiteral("0")
                                                       : NSStringFromFourCC(FourCharCode(*p.audiocodec_))))
        audio.refuse(member, audioRow->validation);

    if (const PresetObjectReader* wrong = reader.wrongReader()) {
        PLXLogError("invalid preset %s: \"%s\" is not %s", qPrintable(path), qPrintable(wrong->wrongKey()),
                    qPrintable(wrong->expectedType()));
        if (reason)
            *reason = QStringLiteral("The preset's “%1” is not %2.").arg(wrong->wrongKey(), wrong->expectedType());
        return nullptr;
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
    // A settings object takes its place at its first member and is filled in at the end, its members by name.
    QMap<QString, QMap<QString, JSONValue>> objects;
    for (const XQVanoBatchSettingRow* row : fileRows()) {
        const QString fileKey = QString::fromLatin1(row->presetFileKey);
        const qsizetype dot = fileKey.indexOf(u'.');
        if (dot >= 0 && !objects.contains(fileKey.left(dot))) {
            objects.insert(fileKey.left(dot), {});
            json.insert(fileKey.left(dot), JSONValue::Object{});
        }
        auto put = [&](JSONValue value) {
            if (dot < 0) {
                json.insert(fileKey, std::move(value));
            } else {
                objects[fileKey.left(dot)].insert(fileKey.mid(dot + 1), std::move(value));
            }
        };
        const XQVanoBatchSettingRow* sectionSwitch = fileSwitchOf(*row);
        if (sectionSwitch && !sectionSwitch->presetGet(*this).toBool()) continue;

        // Written by name: the LUT's path with the file's bytes beside it, the preset's own custom size, and the
        // count of kept tracks, which only its switch shows.
        if (isFileKey(*row, "lutURL")) {
            if (lutURL_.isEmpty()) continue;
            const QString lutPath = lutURL_.toLocalFile();
            put(lutPath);
            QByteArray contents = XQVanoPresetFiles::readSmallFile(lutPath, kLargestKeptLutSize).value_or(lutContents_);
            if (contents.size() > kLargestKeptLutSize) contents.clear();
            if (!contents.isEmpty())
                json.insert(QStringLiteral("lutContents"), QString::fromLatin1(contents.toBase64()));
            continue;
        }
        if (isFileKey(*row, "customFramesize")) {
            put(sizeText(customFrameSize_));
            continue;
        }
        if (isFileKey(*row, "preserveFirstAudioTrackCount") && !enablePreserveFirstAudioTracks_.value_or(false))
            continue;

        const QVariant value = row->presetGet ? row->presetGet(*this) : QVariant();
        if (isFileSwitch(*row)) {
            if (value.toBool()) put(true);
        } else if (value.isValid()) {
            put(JSONValue::fromVariant(value));
        }
    }
    for (auto object = objects.begin(); object != objects.end(); ++object) {
        JSONValue::Object members;
        for (auto member = object->begin(); member != object->end(); ++member)
            members.emplace_back(member.key(), member.value());
        json.insert(object.key(), std::move(members));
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

bool XQVanoBatchPreset::moveFileToPresetName(Platform::ErrorRef* error) {
    if (!presetPath_.isLocalFile()) return true;
    const QFileInfo file(presetPath_.toLocalFile());
    const QString baseName = newFileBaseName(presetName_, UUIDString_);
    // "Name.vlpreset" or, where that was taken, "Name 2.vlpreset" and on: already named after the preset.
    const QRegularExpression named(QStringLiteral("^%1( [0-9]+)?$").arg(QRegularExpression::escape(baseName)));
    if (named.match(file.completeBaseName()).hasMatch()) return true;
    const QDir folder = file.dir();
    try {
        const QString moved = Platform::moveFileToFreeName(file.filePath(), [&](int attempt) {
            return folder.filePath(
                attempt == 0
                    ? baseName + QLatin1Char('.') + kPresetExtension
                    : QStringLiteral("%1 %2.%3").arg(baseName, QString::number(attempt + 1), kPresetExtension));
        });
        presetPath_ = QUrl::fromLocalFile(moved);
        return true;
    } catch (const Platform::FileOutputError& failure) {
        if (error)
            *error = presetWarning(QStringLiteral("Could not rename the preset file %1: %2")
                                       .arg(file.filePath(), failure.error().localizedDescription()));
        return false;
    }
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
