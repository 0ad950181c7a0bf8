/*
 * Turns JSON values into indented text and builds those values from Qt's JSON and variant types. A
 * value is walked recursively and each piece goes to a PrettyJSONWriter, which appends to one
 * string and keeps a stack of open arrays and objects to decide on commas, line breaks and
 * indentation. Text and numbers pass through shared helpers that escape or format them, and these
 * throw on what JSON cannot hold, so a failed encoding returns no partial result.
 */
#include "Platform/JSONEncoder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace Platform {
namespace {

// Works in the number's own type, because the shortest digits depend on it: the float 0.1 gives
// "0.1", but widened to double first it would give 0.10000000149011612.
template <typename T>
QByteArray shortestText(T value) {
    if (!std::isfinite(value)) {
        throw JSONEncodingError(std::isnan(value) ? "Unable to encode NaN directly in JSON."
                                                  : "Unable to encode an infinite number directly in JSON.");
    }
    // Negative zero also equals 0, so it is written "0" and not "-0".
    if (value == 0) return QByteArrayLiteral("0");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating null, so the length comes from the end pointer it returns.
    return QByteArray(buffer, static_cast<int>(result.ptr - buffer));
}

// The escape for a byte, or null when the byte is written as it is.
const char* escapeFor(unsigned char c) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '/':
            return "\\/";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        default:
            return nullptr;
    }
}

void appendControl(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    const char control[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
    out.append(control, sizeof control);
}

// Runs of bytes that need no escape are copied whole: clip lists of a hundred thousand paths are tens of
// megabytes, and a byte-by-byte append costs more than the rest of the list.
void appendUtf8String(std::string& out, const QByteArray& utf8) {
    const char* run = utf8.constData();
    const char* const end = run + utf8.size();
    for (const char* p = run; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        const char* escape = escapeFor(c);
        // The byte is compared as unsigned, so the bytes of a multi-byte UTF-8 character (0x80 and
        // up) stay in the run; as signed chars they would look like controls.
        if (!escape && c >= 0x20) continue;
        out.append(run, p - run);
        run = p + 1;
        if (escape) {
            out.append(escape);
        } else {
            appendControl(out, c);
        }
    }
    // Copies what follows the last escape, or the whole text when nothing needed one.
    out.append(run, end - run);
}

void appendString(std::string& out, QStringView text) {
    out += '"';
    // Paths and names are nearly always ASCII: those are written from the text itself, without a UTF-8 copy.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        // Written through a small buffer that is appended when full: neither a character-by-character append
        // nor room for the longest form (six bytes a character) made and filled in the output itself.
        char buffer[1024];
        size_t used = 0;
        for (QChar character : text) {
            if (used > sizeof buffer - 6) {
                out.append(buffer, used);
                used = 0;
            }
            const auto c = static_cast<unsigned char>(character.unicode());
            if (const char* escape = escapeFor(c)) {
                while (*escape) buffer[used++] = *escape++;
            } else if (c < 0x20) {
                static const char kHex[] = "0123456789abcdef";
                for (char b : {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]}) buffer[used++] = b;
            } else {
                buffer[used++] = static_cast<char>(c);
            }
        }
        out.append(buffer, used);
    } else {
        // A lone surrogate is no Unicode text: its UTF-8 form would be a replacement character, and the text
        // read back would not be the text written.
        if (!text.isValidUtf16()) throw JSONEncodingError("Unable to encode text with a lone surrogate in JSON.");
        appendUtf8String(out, text.toUtf8());
    }
    out += '"';
}

// Recurses once per nesting level. The type held by the value picks the branch, and the two
// integer types stay apart from double, so a large 64-bit integer keeps all its digits.
void encode(PrettyJSONWriter& out, const JSONValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out.literal("null");
            } else if constexpr (std::is_same_v<T, bool>) {
                out.literal(v ? "true" : "false");
            } else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, quint64>) {
                out.literal(QByteArray::number(v).toStdString());
            } else if constexpr (std::is_same_v<T, double>) {
                out.literal(shortestText(v).toStdString());
            } else if constexpr (std::is_same_v<T, JSONValue::Single>) {
                out.literal(shortestText(v.value).toStdString());
            } else if constexpr (std::is_same_v<T, QString>) {
                out.string(v);
            } else if constexpr (std::is_same_v<T, JSONValue::Array>) {
                out.beginArray();
                for (const JSONValue& element : v) encode(out, element);
                out.end();
            } else if constexpr (std::is_same_v<T, JSONValue::Object>) {
                out.beginObject();
                for (const auto& [key, member] : v) {
                    // The key must come right before its value: it makes the writer put that value
                    // on the same line.
                    out.key(key);
                    encode(out, member);
                }
                out.end();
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
            // Below 9.0e15 a double holds every whole number exactly (the limit is 2^53, about
            // 9.007e15), so the cast loses nothing. 3.0 becomes the integer 3, while 2.5 and 1e16
            // stay doubles.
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
        // Null and undefined both become null.
        default:
            return {};
    }
}

// Goes by the variant's exact type, so an integer, a float and a double each keep their kind.
// Lists and maps are converted element by element.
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
        // Qt's JSON types follow the rules of fromJson, so whole doubles inside them become
        // integers, while a plain double variant stays a double.
        case QMetaType::QJsonValue:
            return fromJson(value.toJsonValue());
        case QMetaType::QJsonObject:
            return fromJson(value.toJsonObject());
        case QMetaType::QJsonArray:
            return fromJson(value.toJsonArray());
        default:
            // Strings come through here, as does every type without a case above, in the text form
            // QVariant gives it.
            return value.toString();
    }
}

// A value that is not an object is first replaced by an empty one, losing what it held. The search
// for the key is linear, so building a large object this way costs quadratic time. The returned
// reference points into the member vector, and a later insert may move the members, so use it
// before adding more.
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
    // Null becomes an array on the first append; any other value that is not an array is discarded
    // in the same way.
    if (!isArray()) value_ = Array{};
    std::get<Array>(value_).push_back(std::move(value));
}

QByteArray encodePrettyJSON(const JSONValue& value) {
    PrettyJSONWriter out;
    encode(out, value);
    return QByteArray::fromStdString(out.text());
}

// Built in a standard string, whose small appends cost about half of the byte array's: a clip list of a hundred
// thousand clips is millions of them.
void PrettyJSONWriter::newLineInside(Level& level) {
    // The comma is written ahead of the next item instead of after the previous one, so none is
    // left dangling before the closing bracket.
    out_ += level.empty ? "\n" : ",\n";
    level.empty = false;
    out_.append(open_.size() * 2, ' ');
}

// Called before each value. After a key the value continues that line, inside an array it starts a
// line of its own, and at the top level nothing is added.
void PrettyJSONWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
    } else if (!open_.empty()) {
        newLineInside(open_.back());
    }
}

void PrettyJSONWriter::begin(char opening) {
    // Must run before the new level is pushed, so that the opening bracket is separated and
    // indented as an item of the enclosing level.
    beforeValue();
    out_ += opening;
    open_.push_back({opening == '[' ? ']' : '}', true});
}

// Needs an open level. The level is popped before indenting, so the closing bracket lines up with
// the line that opened it: two spaces for an array directly inside the top object. An empty one
// closes at once, as [] or {}.
void PrettyJSONWriter::end() {
    const Level level = open_.back();
    open_.pop_back();
    if (!level.empty) {
        out_ += '\n';
        out_.append(open_.size() * 2, ' ');
    }
    out_ += level.closing;
}

// Valid only inside an open object, since it takes the innermost level without checking that there
// is one.
void PrettyJSONWriter::key(QStringView key) {
    newLineInside(open_.back());
    appendString(out_, key);
    out_ += " : ";
    afterKey_ = true;
}

void PrettyJSONWriter::string(QStringView text) {
    beforeValue();
    appendString(out_, text);
}

// The token goes out unescaped, so it must already be valid JSON.
void PrettyJSONWriter::literal(std::string_view token) {
    beforeValue();
    out_ += token;
}

// Both overloads throw JSONEncodingError for NaN and infinities.
QByteArray formatJSONNumber(double value) { return shortestText(value); }
QByteArray formatJSONNumber(float value) { return shortestText(value); }

}  // namespace Platform
