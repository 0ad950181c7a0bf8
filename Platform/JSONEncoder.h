// JSON values whose numbers remember their width, and the pretty form the platform's encoder writes:
// one member or element a line, nested indentation, members in insertion order, "/" escaped as "\/",
// single-precision numbers at float precision (0.033366665), doubles at double precision.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Platform {

class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Member = std::pair<QString, JSONValue>;
    using Object = std::vector<Member>;
    struct Single {
        float value;
    };

    JSONValue() = default;  // null
    JSONValue(std::nullptr_t) {}
    JSONValue(bool value) : value_(value) {}
    JSONValue(int value) : value_(static_cast<qint64>(value)) {}
    JSONValue(long value) : value_(static_cast<qint64>(value)) {}
    JSONValue(long long value) : value_(static_cast<qint64>(value)) {}
    JSONValue(unsigned value) : value_(static_cast<qint64>(value)) {}
    JSONValue(unsigned long value) : value_(static_cast<quint64>(value)) {}
    JSONValue(unsigned long long value) : value_(static_cast<quint64>(value)) {}
    JSONValue(double value) : value_(value) {}
    JSONValue(Single value) : value_(value) {}
    JSONValue(QString value) : value_(std::move(value)) {}
    JSONValue(const char* value) : value_(QString::fromUtf8(value)) {}
    JSONValue(Array value) : value_(std::move(value)) {}
    JSONValue(Object value) : value_(std::move(value)) {}

    static JSONValue single(float value) { return JSONValue(Single{value}); }
    // Numbers from a QJsonValue are doubles; integral ones that fit are written as integers.
    static JSONValue fromJson(const QJsonValue& value);
    // float variants become single-precision numbers; maps become objects in key order.
    static JSONValue fromVariant(const QVariant& value);

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isObject() const { return std::holds_alternative<Object>(value_); }
    bool isArray() const { return std::holds_alternative<Array>(value_); }
    const Object& object() const { return std::get<Object>(value_); }
    const Array& array() const { return std::get<Array>(value_); }

    // Object editing: insert replaces a member of the same key in place, else appends.
    JSONValue& insert(const QString& key, JSONValue value);
    void append(JSONValue value);  // arrays only

    const auto& variant() const { return value_; }

private:
    std::variant<std::monostate, bool, qint64, quint64, double, Single, QString, Array, Object> value_;
};

// Raised for values JSON cannot carry (NaN, infinities, text with a lone surrogate).
class JSONEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The encoder's pretty-printed form. Throws JSONEncodingError for a non-finite number or a text (a key or a
// string) with a lone surrogate.
QByteArray encodePrettyJSON(const JSONValue& value);

// Writes the same pretty form piece by piece, for documents too large to build as values first (a clip list of
// a hundred thousand clips); encodePrettyJSON writes through it. The caller keeps the nesting right: a key
// before each value inside an object, end() for each begin.
class PrettyJSONWriter {
public:
    void beginArray() { begin('['); }
    void beginObject() { begin('{'); }
    void end();  // closes the innermost array or object
    void key(QStringView key);
    void string(QStringView text);
    // A number, true, false or null, already in its written form.
    void literal(std::string_view token);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    struct Level {
        char closing;
        bool empty;
    };
    void begin(char opening);
    void beforeValue();
    void newLineInside(Level& level);

    std::string out_;
    std::vector<Level> open_;
    bool afterKey_ = false;
};

// Shortest text that reads back as the same number, as the platform writes numbers.
QByteArray formatJSONNumber(double value);
QByteArray formatJSONNumber(float value);

}  // namespace Platform
