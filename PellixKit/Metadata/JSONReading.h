// Reading JSON the way the kit's decoders do: typed reads that throw DecodingError with the member's path,
// required members (missing is an error) and optional ones (missing or null is absent).
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cfloat>
#include <cmath>
#include <optional>

#include "PellixKit/Metadata/DecodingError.h"

namespace PellixKit {

// Checks the type of a QJsonValue before converting it, since Qt's own conversions quietly return
// a default on a mismatch. A decoder passes one of the read functions to required or optional,
// which looks up the key, extends the path and calls the reader with both. Failures surface as
// DecodingError carrying that path. Only the date conversion is declared here and defined
// elsewhere.
QDateTime dateFromSecondsSinceReferenceDate(double seconds);

namespace JSONReading {

// At the top level the key stands alone, without a leading dot: "duration" under an empty path,
// "videoTracks[0].duration" under "videoTracks[0]".
inline QString memberPath(const QString& path, const QString& key) { return path.isEmpty() ? key : path + '.' + key; }
inline QString elementPath(const QString& path, qsizetype index) { return path + QStringLiteral("[%1]").arg(index); }

inline const char* typeName(const QJsonValue& json) {
    switch (json.type()) {
        case QJsonValue::Null:
            return "null";
        case QJsonValue::Bool:
            return "a Boolean";
        case QJsonValue::Double:
            return "a number";
        case QJsonValue::String:
            return "a string";
        case QJsonValue::Array:
            return "an array";
        case QJsonValue::Object:
            return "an object";
        case QJsonValue::Undefined:
            // Undefined leaves the switch and is reported as "nothing".
            break;
    }
    return "nothing";
}

[[noreturn]] inline void mismatch(const QJsonValue& json, const QString& path, const char* expected) {
    throw DecodingError(
        DecodingError::typeMismatch, path,
        QStringLiteral("Expected %1 but found %2 instead.").arg(QLatin1String(expected), typeName(json)));
}

inline QJsonObject readObject(const QJsonValue& json, const QString& path) {
    if (!json.isObject()) mismatch(json, path, "an object");
    return json.toObject();
}

inline QJsonArray readArray(const QJsonValue& json, const QString& path) {
    if (!json.isArray()) mismatch(json, path, "an array");
    return json.toArray();
}

inline QString readString(const QJsonValue& json, const QString& path) {
    if (!json.isString()) mismatch(json, path, "a string");
    return json.toString();
}

inline bool readBool(const QJsonValue& json, const QString& path) {
    if (!json.isBool()) mismatch(json, path, "a Boolean");
    return json.toBool();
}

inline double readDouble(const QJsonValue& json, const QString& path) {
    if (!json.isDouble()) mismatch(json, path, "a number");
    return json.toDouble();
}

// Accepts whole numbers only: 24.0 reads as 24, while 23.976 throws dataCorrupted.
inline qint64 readInt(const QJsonValue& json, const QString& path) {
    const double number = readDouble(json, path);
    constexpr double limit = 9223372036854775808.0;  // 2^63
    // The bounds differ because -2^63 is a valid qint64 but 2^63 is one too many. NaN is unequal
    // to itself, so the first test rejects it.
    if (number != std::trunc(number) || number < -limit || number >= limit) {
        throw DecodingError(DecodingError::dataCorrupted, path,
                            QStringLiteral("The number %1 does not fit a 64-bit integer.").arg(number));
    }
    // Reads the integer from the JSON value again because a double is exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992 from the cast, which serves only as the
    // fallback.
    return json.toInteger(static_cast<qint64>(number));
}

inline float readFloat(const QJsonValue& json, const QString& path) {
    const double number = readDouble(json, path);
    // Only magnitude is checked: 1e39 throws, whereas 0.1 is rounded to the nearest single.
    if (std::fabs(number) > FLT_MAX) {
        throw DecodingError(DecodingError::dataCorrupted, path,
                            QStringLiteral("The number %1 does not fit a single-precision number.").arg(number));
    }
    return static_cast<float>(number);
}

inline QDateTime readDate(const QJsonValue& json, const QString& path) {
    return dateFromSecondsSinceReferenceDate(readDouble(json, path));
}

// A member that must be there; a null value is a type mismatch.
template <typename Read>
auto required(const QJsonObject& object, const QString& key, const QString& path, Read read) {
    const QString at = memberPath(path, key);
    // Tested separately so that a missing key gives keyNotFound; a present null goes on to the
    // reader.
    if (!object.contains(key)) {
        throw DecodingError(DecodingError::keyNotFound, at,
                            QStringLiteral("No value associated with key \"%1\".").arg(key));
    }
    return read(object.value(key), at);
}

// A member that may be missing or null.
template <typename Read>
auto optional(const QJsonObject& object, const QString& key, const QString& path, Read read)
    -> std::optional<decltype(read(QJsonValue(), QString()))> {
    // QJsonObject::value returns Undefined for a missing key, so one lookup covers both absent
    // cases. A present value of the wrong type still throws from the reader.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return read(value, memberPath(path, key));
}

}  // namespace JSONReading
}  // namespace PellixKit
