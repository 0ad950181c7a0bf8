// The description of one converted clip (identity, paths, format, duration, timecode, tracks and a flat
// metadata map) as written to the clip-metadata JSON file. Every record writes itself as a JSON value in
// the encoder's form and reads itself back from a QJsonValue.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

#include "PellixKit/Core/PLXTime.h"
#include "PellixKit/Core/PLXTimecode.h"
#include "PellixKit/Metadata/DecodingError.h"
#include "PellixKit/Metadata/PLXMetadataItem.h"
#include "Platform/JSONEncoder.h"

namespace PellixKit {

// A rational duration; `seconds` is value ÷ timescale in single precision (0 for timescale 0).
struct Time {
    qint64 value = 0;
    qint64 timescale = 0;
    float seconds = 0;

    Time() = default;
    Time(qint64 value, qint64 timescale);
    // A valid time gives its fraction; the infinities and the invalid time give three zeros.
    explicit Time(const PLXTime& plxtime);

    Platform::JSONValue toJSON() const;
    static Time fromJSON(const QJsonValue& json, const QString& path = {});
    bool operator==(const Time&) const = default;
};

// A frame rate as one frame's duration: `value` units of `timescale`. `framePerSecond` is
// timescale ÷ value in single precision, absent when either is 0 (a rate that cannot be stated).
struct FrameRate {
    qint64 value = 0;
    qint64 timescale = 0;
    std::optional<float> framePerSecond;

    FrameRate() = default;
    FrameRate(qint64 value, qint64 timescale);

    Platform::JSONValue toJSON() const;
    static FrameRate fromJSON(const QJsonValue& json, const QString& path = {});
    bool operator==(const FrameRate&) const = default;
};

struct Size {
    qint64 width = 0;
    qint64 height = 0;

    Platform::JSONValue toJSON() const;
    static Size fromJSON(const QJsonValue& json, const QString& path = {});
    bool operator==(const Size&) const = default;
};

struct TimeCode {
    qint64 frameCount = 0;
    FrameRate frameRate;
    bool drop = false;
    QString string;  // the timecode as displayed

    TimeCode() = default;
    TimeCode(qint64 frameCount, FrameRate frameRate, bool drop, QString string)
        : frameCount(frameCount), frameRate(std::move(frameRate)), drop(drop), string(std::move(string)) {}
    // The rate is the timecode's frame duration over its time scale; the text is its display text.
    explicit TimeCode(const PLXTimecode& plxtimecode);

    Platform::JSONValue toJSON() const;
    static TimeCode fromJSON(const QJsonValue& json, const QString& path = {});
    bool operator==(const TimeCode&) const = default;
};

// One value of the metadata map, written bare (no kind tag). `empty` entries are dropped by the writer.
class MetadataValue {
public:
    enum class Kind { string, date, data, bool_, double_, int_, float_, timecode, timescale, empty };

    MetadataValue() = default;  // empty
    // Converts an item's value: numbers, texts and flags keep their kind; a date becomes short date and
    // time text in the user's locale; a timecode its display text; time, array and image values empty
    // text; empty and unknown values `empty`.
    explicit MetadataValue(const PLXMetadataItem& metadata);

    static MetadataValue string(QString value) { return MetadataValue(Kind::string, std::move(value)); }
    static MetadataValue date(QDateTime value) { return MetadataValue(Kind::date, std::move(value)); }
    static MetadataValue data(QByteArray value) { return MetadataValue(Kind::data, std::move(value)); }
    static MetadataValue bool_(bool value) { return MetadataValue(Kind::bool_, value); }
    static MetadataValue double_(double value) { return MetadataValue(Kind::double_, value); }
    static MetadataValue int_(qint64 value) { return MetadataValue(Kind::int_, value); }
    static MetadataValue float_(float value) { return MetadataValue(Kind::float_, value); }
    static MetadataValue timecode(TimeCode value) { return MetadataValue(Kind::timecode, std::move(value)); }
    static MetadataValue timescale(Time value) { return MetadataValue(Kind::timescale, value); }
    static MetadataValue empty() { return MetadataValue(); }

    Kind kind() const { return kind_; }

    std::optional<QString> stringValue() const { return payload<QString>(Kind::string); }
    std::optional<QDateTime> dateValue() const { return payload<QDateTime>(Kind::date); }
    std::optional<QByteArray> dataValue() const { return payload<QByteArray>(Kind::data); }
    std::optional<bool> boolValue() const { return payload<bool>(Kind::bool_); }
    std::optional<double> doubleValue() const { return payload<double>(Kind::double_); }
    std::optional<qint64> intValue() const { return payload<qint64>(Kind::int_); }
    std::optional<float> floatValue() const { return payload<float>(Kind::float_); }
    std::optional<TimeCode> timecodeValue() const { return payload<TimeCode>(Kind::timecode); }
    std::optional<Time> timescaleValue() const { return payload<Time>(Kind::timescale); }

    // A non-finite double or single cannot be written as a JSON number; such an entry is written as an
    // empty object, as is an `empty` value written on its own.
    Platform::JSONValue toJSON() const;
    // Takes the first kind that reads: text, date (a number of seconds since 2001-01-01), Base64 data,
    // Boolean, double, integer, single, a TimeCode object, a Time object. Throws DecodingError otherwise.
    static MetadataValue fromJSON(const QJsonValue& json, const QString& path = {});

    bool operator==(const MetadataValue&) const = default;

private:
    using Payload =
        std::variant<std::monostate, QString, QDateTime, QByteArray, bool, double, qint64, float, TimeCode, Time>;

    // Builds the payload in place: moving a whole variant trips g++ 12's uninitialised-use warning.
    template <typename T>
    MetadataValue(Kind kind, T&& value) : kind_(kind), payload_(std::forward<T>(value)) {}

    template <typename T>
    std::optional<T> payload(Kind kind) const {
        if (kind_ != kind) return std::nullopt;
        return std::get<T>(payload_);
    }

    Kind kind_ = Kind::empty;
    Payload payload_;
};

struct VideoTrack {
    std::optional<QString> fourCC;
    std::optional<QString> codec;
    std::optional<qint64> timescale;
    std::optional<Time> duration;
    std::optional<Size> encodedSize;
    std::optional<Size> displaySize;
    std::optional<FrameRate> frameRate;
    std::optional<QString> colorSpace;
    std::optional<QString> alphaChannel;
    std::optional<QString> chromaSubsampling;
    std::optional<QString> scanType;
    std::optional<QString> aspectRatio;
    std::optional<bool> isRAW;

    // Memberwise; every field may be left out.
    VideoTrack(std::optional<QString> fourCC = std::nullopt, std::optional<QString> codec = std::nullopt,
               std::optional<qint64> timescale = std::nullopt, std::optional<Time> duration = std::nullopt,
               std::optional<Size> encodedSize = std::nullopt, std::optional<Size> displaySize = std::nullopt,
               std::optional<FrameRate> frameRate = std::nullopt, std::optional<QString> colorSpace = std::nullopt,
               std::optional<QString> alphaChannel = std::nullopt,
               std::optional<QString> chromaSubsampling = std::nullopt, std::optional<QString> scanType = std::nullopt,
               std::optional<QString> aspectRatio = std::nullopt, std::optional<bool> isRAW = std::nullopt);

    Platform::JSONValue toJSON() const;
    static VideoTrack fromJSON(const QJsonValue& json, const QString& path = {});
    bool operator==(const VideoTrack&) const = default;
};

struct AudioTrack {
    std::optional<QString> fourCC;
    std::optional<QString> codec;
    std::optional<qint64> sampleRate;
    std::optional<Time> duration;
    std::optional<qint64> bitDepth;
    std::optional<qint64> channelCount;

    // Memberwise; every field may be left out.
    AudioTrack(std::optional<QString> fourCC = std::nullopt, std::optional<QString> codec = std::nullopt,
               std::optional<qint64> sampleRate = std::nullopt, std::optional<Time> duration = std::nullopt,
               std::optional<qint64> bitDepth = std::nullopt, std::optional<qint64> channelCount = std::nullopt);

    Platform::JSONValue toJSON() const;
    static AudioTrack fromJSON(const QJsonValue& json, const QString& path = {});
    bool operator==(const AudioTrack&) const = default;
};

struct ClipItemDescription {
    std::optional<QString> clipUUID;
    QString clipName;
    std::optional<QString> filePath;
    QString format = QStringLiteral("Mov");
    std::optional<Time> duration;
    std::optional<TimeCode> timecode;
    std::optional<QDateTime> captureTime;
    std::optional<QString> destinationPath;
    // Every file of an output made of several (an OP-Atom clip's track files), destinationPath first.
    std::optional<QStringList> destinationPaths;
    std::optional<std::vector<VideoTrack>> videoTracks;  // present and empty is written as []
    std::optional<std::vector<AudioTrack>> audioTracks;
    QMap<QString, MetadataValue> metaData;

    ClipItemDescription();

    // Members in declaration order; absent optionals are left out.
    Platform::JSONValue toJSON() const;
    static ClipItemDescription fromJSON(const QJsonValue& json, const QString& path = {});
    bool operator==(const ClipItemDescription&) const = default;
};

// Dates travel as seconds since 2001-01-01 00:00:00 UTC.
double secondsSinceReferenceDate(const QDateTime& date);
QDateTime dateFromSecondsSinceReferenceDate(double seconds);

}  // namespace PellixKit
