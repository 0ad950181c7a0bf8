#include "Platform/JSONEncoder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <charconv>
#include <cmath>

namespace Platform {
namespace {

template <typename T>
QByteArray shortestText(T value) {
    if (!std::isfinite(value)) {
        throw JSONEncodingError(std::isnan(value) ? "Unable to encode NaN directly in JSON."
                                                  : "Unable to encode an infinite number directly in JSON.");
    }
    if (value == 0) return QByteArrayLiteral("0");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, static_cast<int>(result.ptr - buffer));
}

void appendString(QByteArray& out, const QString& text) {
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += QByteArray("\\u00") +
                           QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void appendIndent(QByteArray& out, int level) { out.append(QByteArray(level * 2, ' ')); }

void encode(QByteArray& out, const JSONValue& value, int level) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, quint64>) {
                out += QByteArray::number(v);
            } else if constexpr (std::is_same_v<T, double>) {
                out += shortestText(v);
            } else if constexpr (std::is_same_v<T, JSONValue::Single>) {
                out += shortestText(v.value);
            } else if constexpr (std::is_same_v<T, QString>) {
                appendString(out, v);
            } else if constexpr (std::is_same_v<T, JSONValue::Array>) {
                if (v.empty()) {
                    out += "[]";
                    return;
                }
                out += "[\n";
                for (size_t i = 0; i < v.size(); ++i) {
                    appendIndent(out, level + 1);
                    encode(out, v[i], level + 1);
                    out += i + 1 < v.size() ? ",\n" : "\n";
                }
                appendIndent(out, level);
                out += ']';
            } else if constexpr (std::is_same_v<T, JSONValue::Object>) {
                if (v.empty()) {
                    out += "{}";
                    return;
                }
                out += "{\n";
                for (size_t i = 0; i < v.size(); ++i) {
                    appendIndent(out, level + 1);
                    appendString(out, v[i].first);
                    out += " : ";
                    encode(out, v[i].second, level + 1);
                    out += i + 1 < v.size() ? ",\n" : "\n";
                }
                appendIndent(out, level);
                out += '}';
            }
        },
        value.variant());
}

}  // namespace

JSONValue JSONValue::fromJson(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool();
        case QJsonValue::Double: {
            const double number = value.toDouble();
            if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15) {
                return static_cast<qint64>(number);
            }
            return number;
        }
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Array: {
            Array array;
            for (const QJsonValue& element : value.toArray()) array.push_back(fromJson(element));
            return array;
        }
        case QJsonValue::Object: {
            Object object;
            const QJsonObject source = value.toObject();
            for (auto it = source.begin(); it != source.end(); ++it)
                object.emplace_back(it.key(), fromJson(it.value()));
            return object;
        }
        default:
            return {};
    }
}

JSONValue JSONValue::fromVariant(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return {};
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            return value.toLongLong();
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            return value.toULongLong();
        case QMetaType::Float:
            return single(value.toFloat());
        case QMetaType::Double:
            return value.toDouble();
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            Array array;
            for (const QVariant& element : value.toList()) array.push_back(fromVariant(element));
            return array;
        }
        case QMetaType::QVariantMap: {
            Object object;
            const QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it) object.emplace_back(it.key(), fromVariant(it.value()));
            return object;
        }
        case QMetaType::QJsonValue:
            return fromJson(value.toJsonValue());
        case QMetaType::QJsonObject:
            return fromJson(value.toJsonObject());
        case QMetaType::QJsonArray:
            return fromJson(value.toJsonArray());
        default:
            return value.toString();
    }
}

JSONValue& JSONValue::insert(const QString& key, JSONValue value) {
    if (!isObject()) value_ = Object{};
    auto& members = std::get<Object>(value_);
    for (auto& member : members) {
        if (member.first == key) {
            member.second = std::move(value);
            return member.second;
        }
    }
    members.emplace_back(key, std::move(value));
    return members.back().second;
}

void JSONValue::append(JSONValue value) {
    if (!isArray()) value_ = Array{};
    std::get<Array>(value_).push_back(std::move(value));
}

QByteArray encodePrettyJSON(const JSONValue& value) {
    QByteArray out;
    encode(out, value, 0);
    return out;
}

QByteArray formatJSONNumber(double value) { return shortestText(value); }
QByteArray formatJSONNumber(float value) { return shortestText(value); }

}  // namespace Platform
