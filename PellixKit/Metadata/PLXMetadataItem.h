// One typed metadata item of a clip or file: a key, its optional key space, display name and master key
// (the common meaning that ties items of different origins together), and a value of one of twelve kinds.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <variant>

#include "PellixKit/Core/PLXTime.h"
#include "PellixKit/Core/PLXTimecode.h"

namespace PellixKit {

class PLXMetadataItem {
public:
    // Element type of an array value. (C++ keywords get a trailing underscore.)
    enum class ArrayType { uint8, int16, uint16, int32, uint32, float_, double_ };

    // The typed value. Kinds keep the order and names of the value model; constructing functions are
    // named after the kinds.
    class MetadataType {
    public:
        enum class Kind {
            int_,
            float_,
            double_,
            string,
            timedate,
            time,
            timecode,
            boolean,
            array,
            image,
            empty,
            unknown
        };

        struct Array {
            ArrayType type;
            QByteArray data;
            bool operator==(const Array&) const = default;
        };

        // The empty value.
        MetadataType() = default;

        static MetadataType int_(qint64 value) { return MetadataType(Kind::int_, value); }
        static MetadataType float_(float value) { return MetadataType(Kind::float_, value); }
        static MetadataType double_(double value) { return MetadataType(Kind::double_, value); }
        static MetadataType string(QString value) { return MetadataType(Kind::string, std::move(value)); }
        static MetadataType timedate(QDateTime value) { return MetadataType(Kind::timedate, std::move(value)); }
        static MetadataType time(PLXTime value) { return MetadataType(Kind::time, value); }
        static MetadataType timecode(PLXTimecode value) { return MetadataType(Kind::timecode, value); }
        static MetadataType boolean(bool value) { return MetadataType(Kind::boolean, value); }
        static MetadataType array(ArrayType type, QByteArray data) {
            return MetadataType(Kind::array, Array{type, std::move(data)});
        }
        static MetadataType image() { return MetadataType(Kind::image, std::monostate{}); }
        static MetadataType empty() { return MetadataType(Kind::empty, std::monostate{}); }
        static MetadataType unknown() { return MetadataType(Kind::unknown, std::monostate{}); }

        // Tries the value as a signed integer, a single, a double, a text and a Boolean, in that order, by
        // the variant's own type (no conversion between types); anything else is `unknown`.
        static MetadataType createWithRawValue(const QVariant& value);

        Kind kind() const { return kind_; }

        // The payload when the value is of that kind, else absent.
        std::optional<qint64> intValue() const { return payload<qint64>(Kind::int_); }
        std::optional<float> floatValue() const { return payload<float>(Kind::float_); }
        std::optional<double> doubleValue() const { return payload<double>(Kind::double_); }
        std::optional<QString> stringValue() const { return payload<QString>(Kind::string); }
        std::optional<QDateTime> timedateValue() const { return payload<QDateTime>(Kind::timedate); }
        std::optional<PLXTime> timeValue() const { return payload<PLXTime>(Kind::time); }
        std::optional<PLXTimecode> timecodeValue() const { return payload<PLXTimecode>(Kind::timecode); }
        std::optional<bool> booleanValue() const { return payload<bool>(Kind::boolean); }
        std::optional<Array> arrayValue() const { return payload<Array>(Kind::array); }

        // Same kind and equal payloads: NaN never equals itself, dates compare as instants, times by
        // PLXTime equality (1/24 s equals 2/48 s), texts by canonical equivalence.
        bool operator==(const MetadataType& other) const;

    private:
        using Payload =
            std::variant<std::monostate, qint64, float, double, QString, QDateTime, PLXTime, PLXTimecode, bool, Array>;

        // Builds the payload in place: moving a whole variant trips g++ 12's uninitialised-use warning.
        template <typename T>
        MetadataType(Kind kind, T&& value) : kind_(kind), payload_(std::forward<T>(value)) {}

        template <typename T>
        std::optional<T> payload(Kind kind) const {
            if (kind_ != kind) return std::nullopt;
            return std::get<T>(payload_);
        }

        Kind kind_ = Kind::empty;
        Payload payload_;
    };

    PLXMetadataItem(QString key, std::optional<QString> keySpace, MetadataType value)
        : key(std::move(key)), keySpace(std::move(keySpace)), value(std::move(value)) {}

    // The text of a `string` value; no other kind is turned into text.
    std::optional<QString> valueAsString() const { return value.stringValue(); }
    // The integer of an `int` value.
    std::optional<qint64> valueAsInt() const { return value.intValue(); }
    // A `float` value, or an `int` value converted to single precision; a `double` gives absent.
    std::optional<float> valueAsFloat() const;

    // All five fields equal; texts by canonical equivalence, an absent field equals only an absent one.
    bool operator==(const PLXMetadataItem& other) const;

    QString key;
    std::optional<QString> keySpace;
    std::optional<QString> displayName;
    std::optional<QString> masterKey;
    MetadataType value;
};

}  // namespace PellixKit
