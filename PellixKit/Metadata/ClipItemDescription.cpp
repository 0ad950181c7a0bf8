/*
 * Converts the description of a clip, with its tracks, times and metadata values, to JSON and
 * back, and builds some of these records from the kit's own time, timecode and metadata types.
 * Writing goes from the clip down through the toJSON of the nested records, and optional fields
 * without a value are left out. Reading mirrors it with fromJSON, handing down a path that grows
 * by member name or array index, so that an error can tell where in the document it arose.
 * Metadata values carry no kind in the JSON, so their kind is chosen anew from the JSON type when
 * read.
 */
#include "PellixKit/Metadata/ClipItemDescription.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "PellixKit/Metadata/JSONReading.h"

namespace PellixKit {

using Platform::JSONValue;
using namespace JSONReading;

namespace {

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr double kReferenceDateOffset = 978307200.0;

// Wraps a record's static fromJSON in a callable taking a value and its path, the form in which
// required and optional are given their readers.
template <typename Record>
auto recordReader() {
    return [](const QJsonValue& json, const QString& path) { return Record::fromJSON(json, path); };
}

// Reads an array in order, giving element i a path with its index. An exception from one element
// leaves the function, so a list is read whole or not at all. An empty array gives an empty list,
// which differs from an absent one.
template <typename Record>
std::vector<Record> readRecords(const QJsonValue& json, const QString& path) {
    const QJsonArray array = readArray(json, path);
    std::vector<Record> records;
    records.reserve(static_cast<size_t>(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) records.push_back(Record::fromJSON(array.at(i), elementPath(path, i)));
    return records;
}

// This family of overloads is chosen by the type inside the optional. Plain types have their own
// overload, which wins over the templates below; other types are taken as records and must have a
// toJSON.
void insertIfPresent(JSONValue& object, const char* key, const std::optional<QString>& value) {
    if (value) object.insert(QString::fromLatin1(key), *value);
}
void insertIfPresent(JSONValue& object, const char* key, const std::optional<qint64>& value) {
    if (value) object.insert(QString::fromLatin1(key), *value);
}
void insertIfPresent(JSONValue& object, const char* key, const std::optional<bool>& value) {
    if (value) object.insert(QString::fromLatin1(key), *value);
}
template <typename Record>
void insertIfPresent(JSONValue& object, const char* key, const std::optional<Record>& value) {
    if (value) object.insert(QString::fromLatin1(key), value->toJSON());
}
// An optional vector also fits the template above, but this one is more specialised and is
// preferred. Without it the call would look for a toJSON on the vector and not compile.
template <typename Record>
void insertIfPresent(JSONValue& object, const char* key, const std::optional<std::vector<Record>>& records) {
    // Only an absent list is left out. A present but empty one is written as an empty array, so
    // the difference survives a round trip.
    if (!records) return;
    JSONValue::Array array;
    for (const Record& record : *records) array.push_back(record.toJSON());
    object.insert(QString::fromLatin1(key), std::move(array));
}

// QStringList needs its own overload because its elements are plain text without a toJSON.
void insertIfPresent(JSONValue& object, const char* key, const std::optional<QStringList>& texts) {
    if (!texts) return;
    JSONValue::Array array;
    for (const QString& text : *texts) array.push_back(text);
    object.insert(QString::fromLatin1(key), std::move(array));
}

QStringList readStrings(const QJsonValue& json, const QString& path) {
    const QJsonArray array = readArray(json, path);
    QStringList texts;
    for (qsizetype i = 0; i < array.size(); ++i) texts << readString(array.at(i), elementPath(path, i));
    return texts;
}

// Stands for a metadata value that has no other JSON form: an empty one, or a number that is
// infinite or not a number.
JSONValue emptyObject() { return JSONValue(JSONValue::Object{}); }

}  // namespace

// The count of milliseconds is in UTC, so the time zone the date is shown in does not matter.
// 2001-01-01 00:00:01.500 UTC is 978307201500 ms and gives 1.5; earlier dates give negative
// numbers.
double secondsSinceReferenceDate(const QDateTime& date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

// The inverse of secondsSinceReferenceDate, to the millisecond: 1.5 gives 978307201500 ms.
// Rounding is needed because the sum may land just below a whole millisecond, which the integer
// conversion would cut off.
QDateTime dateFromSecondsSinceReferenceDate(double seconds) {
    const double msecs = std::round((seconds + kReferenceDateOffset) * 1000.0);
    // Far outside any calendar QDateTime can show; clamp rather than overflow the conversion.
    constexpr double limit = 9.0e15;
    // An infinity or NaN has no integer value and its conversion would be undefined, so it becomes
    // 0 ms, the Unix epoch, and not the 2001 reference date.
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::isfinite(msecs) ? std::clamp(msecs, -limit, limit) : 0), Qt::UTC);
}

// Time ------------------------------------------------------------------------------------------------

Time::Time(qint64 value, qint64 timescale)
    : value(value),
      timescale(timescale),
      seconds(timescale == 0 ? 0.0f : static_cast<float>(value) / static_cast<float>(timescale)) {}

// Goes through the constructor above so that the seconds are derived too: 48 at a timescale of 24
// gives 2.0. A time that is not valid leaves the members at their defaults.
Time::Time(const PLXTime& plxtime) {
    if (const auto valid = plxtime.validTime()) *this = Time(valid->value, valid->timescale);
}

JSONValue Time::toJSON() const {
    return JSONValue::Object{{"value", value}, {"timescale", timescale}, {"seconds", JSONValue::single(seconds)}};
}

// The seconds are taken as stored and not derived again from value and timescale, so a record
// whose three numbers disagree keeps them as they are.
Time Time::fromJSON(const QJsonValue& json, const QString& path) {
    const QJsonObject object = readObject(json, path);
    Time time;
    time.value = required(object, "value", path, readInt);
    time.timescale = required(object, "timescale", path, readInt);
    time.seconds = required(object, "seconds", path, readFloat);
    return time;
}

// FrameRate -------------------------------------------------------------------------------------------

FrameRate::FrameRate(qint64 value, qint64 timescale) : value(value), timescale(timescale) {
    // A zero duration would make an infinite rate, which no JSON number can carry; leave the rate out.
    if (timescale != 0 && value != 0) framePerSecond = static_cast<float>(timescale) / static_cast<float>(value);
}

JSONValue FrameRate::toJSON() const {
    JSONValue object(JSONValue::Object{{"value", value}, {"timescale", timescale}});
    if (framePerSecond) object.insert("framePerSecond", JSONValue::single(*framePerSecond));
    return object;
}

FrameRate FrameRate::fromJSON(const QJsonValue& json, const QString& path) {
    const QJsonObject object = readObject(json, path);
    FrameRate rate;
    rate.value = required(object, "value", path, readInt);
    rate.timescale = required(object, "timescale", path, readInt);
    // Optional because toJSON omits the rate for a zero value or timescale. It is not computed
    // here when missing.
    rate.framePerSecond = optional(object, "framePerSecond", path, readFloat);
    return rate;
}

// Size ------------------------------------------------------------------------------------------------

JSONValue Size::toJSON() const { return JSONValue::Object{{"width", width}, {"height", height}}; }

Size Size::fromJSON(const QJsonValue& json, const QString& path) {
    const QJsonObject object = readObject(json, path);
    // Braces evaluate their elements from left to right, so with both sides missing the width is
    // the one reported.
    return Size{required(object, "width", path, readInt), required(object, "height", path, readInt)};
}

// TimeCode --------------------------------------------------------------------------------------------

TimeCode::TimeCode(const PLXTimecode& plxtimecode)
    : frameCount(plxtimecode.frameCount),
      frameRate(plxtimecode.frameDuration, plxtimecode.timeScale),
      drop(plxtimecode.isDrop),
      string(plxtimecode.string()) {}

JSONValue TimeCode::toJSON() const {
    return JSONValue::Object{
        {"frameCount", frameCount}, {"frameRate", frameRate.toJSON()}, {"drop", drop}, {"string", string}};
}

// All four members are required. MetadataValue::fromJSON depends on this to tell a timecode from a
// Time, as the two share no member name.
TimeCode TimeCode::fromJSON(const QJsonValue& json, const QString& path) {
    const QJsonObject object = readObject(json, path);
    TimeCode timecode;
    timecode.frameCount = required(object, "frameCount", path, readInt);
    timecode.frameRate = required(object, "frameRate", path, recordReader<FrameRate>());
    timecode.drop = required(object, "drop", path, readBool);
    timecode.string = required(object, "string", path, readString);
    return timecode;
}

// MetadataValue ---------------------------------------------------------------------------------------

MetadataValue::MetadataValue(const PLXMetadataItem& metadata) {
    using Item = PLXMetadataItem::MetadataType::Kind;
    const PLXMetadataItem::MetadataType& value = metadata.value;
    // Each branch dereferences the accessor belonging to the kind without testing it, so kind and
    // accessor must agree. The switch has no default, so a new kind needs a branch here or it is
    // treated like an empty value.
    switch (value.kind()) {
        case Item::int_:
            *this = int_(*value.intValue());
            break;
        case Item::float_:
            *this = float_(*value.floatValue());
            break;
        case Item::double_:
            *this = double_(*value.doubleValue());
            break;
        case Item::string:
            *this = string(*value.stringValue());
            break;
        case Item::boolean:
            *this = bool_(*value.booleanValue());
            break;
        case Item::timedate: {
            // The date becomes text in the time zone and default locale of the machine, so the
            // same clip can give different text elsewhere. It is stored as a string, and the JSON
            // carries no number for it.
            const QDateTime date = value.timedateValue()->toLocalTime();
            *this = string(QLocale().toString(date, QLocale::ShortFormat));
            break;
        }
        // Only the formatted text is kept; frame count and rate are not carried over.
        case Item::timecode:
            *this = string(value.timecodeValue()->string());
            break;
        // These kinds have no textual form here and become an empty string, whereas empty and
        // unknown below leave the value as it was initialised.
        case Item::time:
        case Item::array:
        case Item::image:
            *this = string(QString());
            break;
        case Item::empty:
        case Item::unknown:
            break;
    }
}

// The kind decides which alternative of the payload is read. The two must be set together, as
// std::get throws when the payload holds another type.
JSONValue MetadataValue::toJSON() const {
    switch (kind_) {
        case Kind::string:
            return std::get<QString>(payload_);
        case Kind::date:
            return secondsSinceReferenceDate(std::get<QDateTime>(payload_));
        case Kind::data:
            // JSON has no binary type, so bytes are written as base64 text. Nothing marks them as
            // such, and fromJSON reads them as a string.
            return QString::fromLatin1(std::get<QByteArray>(payload_).toBase64());
        case Kind::bool_:
            return std::get<bool>(payload_);
        case Kind::double_: {
            const double number = std::get<double>(payload_);
            // JSON has no way to write an infinity or NaN, so such a number is replaced by an
            // empty object. The float case below does the same.
            return std::isfinite(number) ? JSONValue(number) : emptyObject();
        }
        case Kind::int_:
            return std::get<qint64>(payload_);
        case Kind::float_: {
            const float number = std::get<float>(payload_);
            return std::isfinite(number) ? JSONValue::single(number) : emptyObject();
        }
        case Kind::timecode:
            return std::get<TimeCode>(payload_).toJSON();
        case Kind::timescale:
            return std::get<Time>(payload_).toJSON();
        case Kind::empty:
            break;
    }
    return emptyObject();
}

MetadataValue MetadataValue::fromJSON(const QJsonValue& json, const QString& path) {
    switch (json.type()) {
        case QJsonValue::String:
            return string(json.toString());
        case QJsonValue::Double:
            // Every number reads as a date first, so numbers come back as dates.
            return date(readDate(json, path));
        case QJsonValue::Bool:
            return bool_(json.toBool());
        case QJsonValue::Object:
            // An object is tried as a timecode first and then as a time, with a DecodingError
            // meaning only that the form does not fit. An object holding the members of both is
            // taken as a timecode. Other exceptions are not caught.
            try {
                return timecode(TimeCode::fromJSON(json, path));
            } catch (const DecodingError&) {
            }
            try {
                return timescale(Time::fromJSON(json, path));
            } catch (const DecodingError&) {
            }
            break;
        default:
            break;
    }
    // Reached for null, for arrays and for objects that fit neither form. Their own errors are
    // dropped, and this one names the JSON type found.
    throw DecodingError(DecodingError::dataCorrupted, path,
                        QStringLiteral("Found %1, which is none of the metadata value kinds.").arg(typeName(json)));
}

// Tracks ----------------------------------------------------------------------------------------------

VideoTrack::VideoTrack(std::optional<QString> fourCC, std::optional<QString> codec, std::optional<qint64> timescale,
                       std::optional<Time> duration, std::optional<Size> encodedSize, std::optional<Size> displaySize,
                       std::optional<FrameRate> frameRate, std::optional<QString> colorSpace,
                       std::optional<QString> alphaChannel, std::optional<QString> chromaSubsampling,
                       std::optional<QString> scanType, std::optional<QString> aspectRatio, std::optional<bool> isRAW)
    : fourCC(std::move(fourCC)),
      codec(std::move(codec)),
      timescale(timescale),
      duration(duration),
      encodedSize(encodedSize),
      displaySize(displaySize),
      frameRate(std::move(frameRate)),
      colorSpace(std::move(colorSpace)),
      alphaChannel(std::move(alphaChannel)),
      chromaSubsampling(std::move(chromaSubsampling)),
      scanType(std::move(scanType)),
      aspectRatio(std::move(aspectRatio)),
      isRAW(isRAW) {}

// No field is required, so a track about which nothing is known is written as an empty object and
// read back as one without values.
JSONValue VideoTrack::toJSON() const {
    JSONValue object(JSONValue::Object{});
    insertIfPresent(object, "fourCC", fourCC);
    insertIfPresent(object, "codec", codec);
    insertIfPresent(object, "timescale", timescale);
    insertIfPresent(object, "duration", duration);
    insertIfPresent(object, "encodedSize", encodedSize);
    insertIfPresent(object, "displaySize", displaySize);
    insertIfPresent(object, "frameRate", frameRate);
    insertIfPresent(object, "colorSpace", colorSpace);
    insertIfPresent(object, "alphaChannel", alphaChannel);
    insertIfPresent(object, "chromaSubsampling", chromaSubsampling);
    insertIfPresent(object, "scanType", scanType);
    insertIfPresent(object, "aspectRatio", aspectRatio);
    insertIfPresent(object, "isRAW", isRAW);
    return object;
}

VideoTrack VideoTrack::fromJSON(const QJsonValue& json, const QString& path) {
    const QJsonObject o = readObject(json, path);
    // The arguments must keep the order of the constructor's parameters. Many neighbours have the
    // same type, so a swapped pair would compile and mix up fields. C++ does not fix the order in
    // which arguments are evaluated, so with several bad members any of them may be the one
    // reported.
    return VideoTrack(optional(o, "fourCC", path, readString), optional(o, "codec", path, readString),
                      optional(o, "timescale", path, readInt), optional(o, "duration", path, recordReader<Time>()),
                      optional(o, "encodedSize", path, recordReader<Size>()),
                      optional(o, "displaySize", path, recordReader<Size>()),
                      optional(o, "frameRate", path, recordReader<FrameRate>()),
                      optional(o, "colorSpace", path, readString), optional(o, "alphaChannel", path, readString),
                      optional(o, "chromaSubsampling", path, readString), optional(o, "scanType", path, readString),
                      optional(o, "aspectRatio", path, readString), optional(o, "isRAW", path, readBool));
}

// In the initialisers the names in parentheses are the parameters, not the members. Code added to
// the body would see the parameters too, and the two texts have been moved from by then.
AudioTrack::AudioTrack(std::optional<QString> fourCC, std::optional<QString> codec, std::optional<qint64> sampleRate,
                       std::optional<Time> duration, std::optional<qint64> bitDepth, std::optional<qint64> channelCount)
    : fourCC(std::move(fourCC)),
      codec(std::move(codec)),
      sampleRate(sampleRate),
      duration(duration),
      bitDepth(bitDepth),
      channelCount(channelCount) {}

JSONValue AudioTrack::toJSON() const {
    JSONValue object(JSONValue::Object{});
    insertIfPresent(object, "fourCC", fourCC);
    insertIfPresent(object, "codec", codec);
    insertIfPresent(object, "sampleRate", sampleRate);
    insertIfPresent(object, "duration", duration);
    insertIfPresent(object, "bitDepth", bitDepth);
    insertIfPresent(object, "channelCount", channelCount);
    return object;
}

AudioTrack AudioTrack::fromJSON(const QJsonValue& json, const QString& path) {
    const QJsonObject o = readObject(json, path);
    // Sample rate, bit depth and channel count share one type, so only their position here keeps
    // them apart.
    return AudioTrack(optional(o, "fourCC", path, readString), optional(o, "codec", path, readString),
                      optional(o, "sampleRate", path, readInt), optional(o, "duration", path, recordReader<Time>()),
                      optional(o, "bitDepth", path, readInt), optional(o, "channelCount", path, readInt));
}

// ClipItemDescription ---------------------------------------------------------------------------------

ClipItemDescription::ClipItemDescription() = default;

JSONValue ClipItemDescription::toJSON() const {
    JSONValue object(JSONValue::Object{});
    insertIfPresent(object, "clipUUID", clipUUID);
    object.insert("clipName", clipName);
    insertIfPresent(object, "filePath", filePath);
    object.insert("format", format);
    insertIfPresent(object, "duration", duration);
    insertIfPresent(object, "timecode", timecode);
    // A date has no toJSON, so insertIfPresent cannot take it. It is converted to seconds since
    // the reference date by hand.
    if (captureTime) object.insert("captureTime", secondsSinceReferenceDate(*captureTime));
    insertIfPresent(object, "destinationPath", destinationPath);
    insertIfPresent(object, "destinationPaths", destinationPaths);
    insertIfPresent(object, "videoTracks", videoTracks);
    insertIfPresent(object, "audioTracks", audioTracks);
    JSONValue::Object entries;
    for (auto it = metaData.cbegin(); it != metaData.cend(); ++it) entries.emplace_back(it.key(), it.value().toJSON());
    // Written even when there are no entries, because fromJSON requires the member, as it does
    // clipName and format.
    object.insert("metaData", std::move(entries));
    return object;
}

ClipItemDescription ClipItemDescription::fromJSON(const QJsonValue& json, const QString& path) {
    const QJsonObject o = readObject(json, path);
    ClipItemDescription description;
    description.clipUUID = optional(o, "clipUUID", path, readString);
    description.clipName = required(o, "clipName", path, readString);
    description.filePath = optional(o, "filePath", path, readString);
    description.format = required(o, "format", path, readString);
    description.duration = optional(o, "duration", path, recordReader<Time>());
    description.timecode = optional(o, "timecode", path, recordReader<TimeCode>());
    description.captureTime = optional(o, "captureTime", path, readDate);
    description.destinationPath = optional(o, "destinationPath", path, readString);
    description.destinationPaths = optional(o, "destinationPaths", path, readStrings);
    description.videoTracks = optional(o, "videoTracks", path, readRecords<VideoTrack>);
    description.audioTracks = optional(o, "audioTracks", path, readRecords<AudioTrack>);
    const QJsonObject entries = required(o, "metaData", path, readObject);
    // Gives the entries a path below "metaData", so that an error names the key of the entry at
    // fault.
    const QString entriesPath = memberPath(path, "metaData");
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // An entry that fits no metadata kind throws, and the whole description fails with it;
        // entries are not skipped.
        description.metaData.insert(it.key(), MetadataValue::fromJSON(it.value(), memberPath(entriesPath, it.key())));
    }
    return description;
}

}  // namespace PellixKit
