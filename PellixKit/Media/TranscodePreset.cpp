/*
 * Turns a small YAML file into a preset, and codes presets as JSON objects and back. The YAML side
 * runs in stages: the text is read under a size limit, parsed, walked as a whole tree and only
 * then mapped to fields. The mapping relies on that walk having refused repeated keys. The JSON
 * side shares just the raw-value texts of codec and format with it, and is stricter: a missing
 * uuid is an error there, while the YAML side makes a new one.
 */
#include "PellixKit/Media/TranscodePreset.h"

#include <yaml-cpp/yaml.h>

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <stdexcept>
#include <variant>

#include "PellixKit/Core/KitExtensions.h"
#include "PellixKit/Core/KitLogging.h"
#include "PellixKit/Metadata/JSONReading.h"

namespace PellixKit {

namespace {

// A preset is a few lines; anything larger is no preset and is not parsed.
constexpr qint64 kMaximumPresetBytes = qint64(1) << 20;
// Nodes visited when the document is checked: aliases make a small text stand for an enormous tree.
constexpr int kMaximumNodeVisits = 100000;

// A scalar typed by the YAML 1.2 core schema: quoted is a string; plain text is null, a Boolean, an integer
// (decimal, 0o, 0x), a float (with .inf and .nan) or else a string.
struct Null {};
using Scalar = std::variant<Null, bool, std::int64_t, double, QString>;
// A plain integer that does not fit 64 bits: an integer, but none the preset can take.
struct HugeInteger {};

// The order of the tests matters: "12" fits both the decimal and the float pattern, so integers
// are tried first, and text that fits no pattern stays a string.
std::variant<Scalar, HugeInteger> typedScalar(const YAML::Node& node) {
    const QString text = QString::fromStdString(node.Scalar());
    // yaml-cpp gives a plain scalar the tag "?" and a quoted one "!", so a quoted "true" or a
    // scalar with an explicit tag keeps its text as a string.
    if (node.Tag() != "?") return Scalar(text);
    static const QRegularExpression nullForm(QStringLiteral("^(~|null|Null|NULL|)$"));
    static const QRegularExpression decimal(QStringLiteral("^[-+]?[0-9]+$"));
    static const QRegularExpression octal(QStringLiteral("^0o[0-7]+$"));
    static const QRegularExpression hexadecimal(QStringLiteral("^0x[0-9a-fA-F]+$"));
    static const QRegularExpression number(QStringLiteral("^[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?$"));
    static const QRegularExpression infinity(QStringLiteral("^[-+]?\\.(inf|Inf|INF)$"));
    static const QRegularExpression notANumber(QStringLiteral("^\\.(nan|NaN|NAN)$"));
    if (nullForm.match(text).hasMatch()) return Scalar(Null{});
    if (text == QLatin1String("true") || text == QLatin1String("True") || text == QLatin1String("TRUE"))
        return Scalar(true);
    if (text == QLatin1String("false") || text == QLatin1String("False") || text == QLatin1String("FALSE"))
        return Scalar(false);
    bool ok = false;
    if (decimal.match(text).hasMatch()) {
        const qlonglong value = text.toLongLong(&ok, 10);
        // The pattern admits any number of digits, so the conversion can still fail:
        // 9223372036854775807 is taken, 9223372036854775808 becomes a HugeInteger instead of a
        // rounded double.
        return ok ? std::variant<Scalar, HugeInteger>(Scalar(std::int64_t(value))) : HugeInteger{};
    }
    if (octal.match(text).hasMatch() || hexadecimal.match(text).hasMatch()) {
        // The character after the 0 picks the base: 0o17 gives 15, 0x1F gives 31. Read as
        // unsigned, 0xFFFFFFFFFFFFFFFF converts, and the comparison below then makes it a
        // HugeInteger.
        const qulonglong value = text.mid(2).toULongLong(&ok, text.at(1) == u'o' ? 8 : 16);
        if (!ok || value > qulonglong(std::numeric_limits<std::int64_t>::max())) return HugeInteger{};
        return Scalar(std::int64_t(value));
    }
    if (number.match(text).hasMatch()) return Scalar(text.toDouble());
    if (infinity.match(text).hasMatch())
        return Scalar(text.startsWith(u'-') ? -std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::infinity());
    if (notANumber.match(text).hasMatch()) return Scalar(std::numeric_limits<double>::quiet_NaN());
    return Scalar(text);
}

// Gives a value only when the scalar has exactly the type asked for. Nothing is converted: a name
// written as plain 123 is an integer and so no QString, and a HugeInteger matches no type.
template <typename T>
std::optional<T> scalarOf(const YAML::Node& node) {
    if (!node || !node.IsScalar()) return std::nullopt;
    const auto typed = typedScalar(node);
    if (const Scalar* scalar = std::get_if<Scalar>(&typed)) {
        if (const T* value = std::get_if<T>(scalar)) return *value;
    }
    return std::nullopt;
}

// Fails the parse for what yaml-cpp takes but a preset file must not hold: a key twice in one mapping, and aliases
// that make the document far larger than its text.
class DocumentCheck {
public:
    // Walks the tree depth first with one count for the whole document. An aliased node is visited
    // again at each place that refers to it, so lists of ten aliases, each list to the one before,
    // pass the limit at the fifth level, where 10^5 leaves are reached.
    void check(const YAML::Node& node) {
        if (++visits_ > kMaximumNodeVisits)
            throw std::runtime_error("the document's aliases expand to too many values");
        if (node.IsSequence()) {
            for (const YAML::Node& element : node) check(element);
        } else if (node.IsMap()) {
            QSet<QString> keys;
            for (const auto& pair : node) {
                // Keys are compared by their text, as member does, so a quoted and a plain
                // spelling of one key collide. The set belongs to one mapping; nested mappings may
                // reuse a name. Keys that are not scalars are walked but not compared.
                if (pair.first.IsScalar()) {
                    const QString key = QString::fromStdString(pair.first.Scalar());
                    if (keys.contains(key))
                        throw std::runtime_error(QStringLiteral("the key \"%1\" appears twice").arg(key).toStdString());
                    keys.insert(key);
                } else {
                    check(pair.first);
                }
                check(pair.second);
            }
        }
    }

private:
    int visits_ = 0;
};

// Finds a key by its raw text. The node passed in must be a mapping, which the callers test first.
// An absent key gives an undefined node, which scalarOf turns into no value.
YAML::Node member(const YAML::Node& map, const char* key) {
    for (const auto& pair : map) {
        if (pair.first.IsScalar() && pair.first.Scalar() == key) return pair.second;
    }
    return YAML::Node(YAML::NodeType::Undefined);
}

// A side of "scaledSize": an integer as it is, a float truncated toward zero (0 when it is no number or beyond
// 64 bits), anything else 0.
std::int64_t presetSide(const YAML::Node& node) {
    if (const auto integer = scalarOf<std::int64_t>(node)) return *integer;
    if (const auto number = scalarOf<double>(node)) {
        const double truncated = std::trunc(*number);
        constexpr double limit = 9223372036854775808.0;  // 2^63
        // 2^63 is one more than the largest 64-bit integer while -2^63 still fits, so the upper
        // bound is strict and the lower is not. 1920.9 gives 1920.
        return std::isfinite(truncated) && truncated >= -limit && truncated < limit ? std::int64_t(truncated) : 0;
    }
    return 0;
}

// Name, codec and format are required, and without a usable one there is no preset. An optional
// field of the wrong type counts as absent: a targetBitrate of 5e6 is a float and is dropped.
std::optional<TranscodePreset> presetOfDocument(const YAML::Node& document) {
    if (!document.IsMap()) return std::nullopt;
    TranscodePreset preset;
    const auto name = scalarOf<QString>(member(document, "name"));
    if (!name) return std::nullopt;
    preset.name = *name;
    preset.shortName = scalarOf<QString>(member(document, "shortName"));
    const auto uuidText = scalarOf<QString>(member(document, "uuid"));
    // The standard textual form only; any other text gets a fresh identity, as a missing one does.
    static const QRegularExpression uuidForm(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    // The pattern is needed because QUuid also reads other spellings, such as one in braces. With
    // a fresh identity, two loads of the same file compare unequal, as the uuid takes part in
    // equality.
    preset.uuid = uuidText && uuidForm.match(*uuidText).hasMatch() ? QUuid::fromString(*uuidText) : QUuid::createUuid();
    const auto codecText = scalarOf<QString>(member(document, "codec"));
    const auto codec = codecText ? outputCodecFromRawValue(*codecText) : std::nullopt;
    if (!codec) return std::nullopt;
    preset.codec = *codec;
    const auto formatText = scalarOf<QString>(member(document, "format"));
    const auto format = formatText ? outputFormatFromRawValue(*formatText) : std::nullopt;
    if (!format) return std::nullopt;
    preset.format = *format;
    // A scaledSize that is no mapping is ignored, but a mapping without one of its sides still
    // sets a size, with 0 for that side.
    if (const YAML::Node size = member(document, "scaledSize"); size && size.IsMap())
        preset.scaledSize =
            TranscodePreset::PresetSize{presetSide(member(size, "width")), presetSide(member(size, "height"))};
    preset.targetBitrate = scalarOf<std::int64_t>(member(document, "targetBitrate"));
    preset.fastStart = scalarOf<bool>(member(document, "fastStart")).value_or(false);
    return preset;
}

void logParseFailure(const QUrl& url, const QString& reason) {
    logger().error(QStringLiteral("Can't parse ") + url.toString() + QStringLiteral(": ") + reason);
}

}  // namespace

// Whatever is not h264 maps to h265, here and in rawValue, so a new codec case needs its own
// branch in both.
PLXCodecFourCC codecFourCC(TranscodePreset::OutputCodec codec) {
    return codec == TranscodePreset::OutputCodec::h264 ? PLXCodecFourCC::avc1 : PLXCodecFourCC::h265;
}

QString rawValue(TranscodePreset::OutputCodec codec) {
    return codec == TranscodePreset::OutputCodec::h264 ? QStringLiteral("h264") : QStringLiteral("h265");
}

QString rawValue(TranscodePreset::OutputFormat format) {
    return format == TranscodePreset::OutputFormat::mov ? QStringLiteral("mov") : QStringLiteral("mp4");
}

// The texts must stay the ones rawValue writes, or presets already stored no longer load. "H264"
// in capitals is no match.
std::optional<TranscodePreset::OutputCodec> outputCodecFromRawValue(const QString& text) {
    if (text == QLatin1String("h264")) return TranscodePreset::OutputCodec::h264;
    if (text == QLatin1String("h265")) return TranscodePreset::OutputCodec::h265;
    return std::nullopt;
}

std::optional<TranscodePreset::OutputFormat> outputFormatFromRawValue(const QString& text) {
    if (text == QLatin1String("mov")) return TranscodePreset::OutputFormat::mov;
    if (text == QLatin1String("mp4")) return TranscodePreset::OutputFormat::mp4;
    return std::nullopt;
}

std::optional<TranscodePreset> TranscodePreset::withContentsOf(const QUrl& url) {
    QByteArray text;
    try {
        text = readRegularFile(url.toLocalFile(), kMaximumPresetBytes);
    } catch (const FileSystemError& failure) {
        logParseFailure(url, QString::fromUtf8(failure.what()));
        return std::nullopt;
    }
    YAML::Node document;
    try {
        document = YAML::Load(text.toStdString());
        // Runs inside the same try as the parser, so a repeated key is logged like a syntax error,
        // and before the mapping, where member would silently take the first of two equal keys.
        DocumentCheck().check(document);
    } catch (const std::exception& failure) {
        logParseFailure(url, QString::fromUtf8(failure.what()));
        return std::nullopt;
    }
    try {
        // An empty file loads as a null node, not a mapping, and so ends here as no preset without
        // a log line.
        return presetOfDocument(document);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Platform::JSONValue TranscodePreset::toJSON() const {
    using Platform::JSONValue;
    JSONValue::Object object{{QStringLiteral("name"), name}};
    if (shortName) object.emplace_back(QStringLiteral("shortName"), *shortName);
    object.emplace_back(QStringLiteral("uuid"), uuid.toString(QUuid::WithoutBraces).toUpper());
    object.emplace_back(QStringLiteral("codec"), rawValue(codec));
    object.emplace_back(QStringLiteral("format"), rawValue(format));
    if (scaledSize) {
        object.emplace_back(QStringLiteral("scaledSize"),
                            JSONValue::Object{{QStringLiteral("width"), qint64(scaledSize->width)},
                                              {QStringLiteral("height"), qint64(scaledSize->height)}});
    }
    if (targetBitrate) object.emplace_back(QStringLiteral("targetBitrate"), qint64(*targetBitrate));
    // Tests whether the flag is set, not its value, so an explicit false is written too. Presets
    // read from YAML have it set, since a missing flag becomes false there.
    if (fastStart) object.emplace_back(QStringLiteral("fastStart"), *fastStart);
    return object;
}

TranscodePreset TranscodePreset::fromJSON(const QJsonValue& json) {
    using namespace JSONReading;
    const QJsonObject object = readObject(json, {});
    TranscodePreset preset;
    preset.name = required(object, QStringLiteral("name"), {}, readString);
    preset.shortName = optional(object, QStringLiteral("shortName"), {}, readString);
    const QString uuidText = required(object, QStringLiteral("uuid"), {}, readString);
    preset.uuid = QUuid::fromString(uuidText);
    // QUuid reports unreadable text as the null UUID, which is also a legal value. Only the null
    // UUID's own text is let through as one.
    if (preset.uuid.isNull() && uuidText != QUuid().toString(QUuid::WithoutBraces)) {
        throw DecodingError(DecodingError::dataCorrupted, QStringLiteral("uuid"),
                            QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    }
    // Wraps a raw-value converter into a reader taking a value and its path, the form that
    // required calls, so codec and format share one error for unknown text.
    const auto rawCase = [](auto convert) {
        return [convert](const QJsonValue& value, const QString& path) {
            const QString text = readString(value, path);
            const auto result = convert(text);
            if (!result) {
                throw DecodingError(DecodingError::dataCorrupted, path,
                                    QStringLiteral("Cannot initialize from invalid raw value %1.").arg(text));
            }
            return *result;
        };
    };
    preset.codec = required(object, QStringLiteral("codec"), {}, rawCase(outputCodecFromRawValue));
    preset.format = required(object, QStringLiteral("format"), {}, rawCase(outputFormatFromRawValue));
    // When the object is there, both sides are required, unlike in the YAML form.
    preset.scaledSize =
        optional(object, QStringLiteral("scaledSize"), {}, [](const QJsonValue& value, const QString& path) {
            const QJsonObject size = readObject(value, path);
            return PresetSize{required(size, QStringLiteral("width"), path, readInt),
                              required(size, QStringLiteral("height"), path, readInt)};
        });
    preset.targetBitrate = optional(object, QStringLiteral("targetBitrate"), {}, readInt);
    // Stays unset when absent instead of becoming false, so a preset without the flag compares
    // equal after a round trip.
    preset.fastStart = optional(object, QStringLiteral("fastStart"), {}, readBool);
    return preset;
}

}  // namespace PellixKit
