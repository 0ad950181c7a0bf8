// The injectable key-value store: plain keys, any property-list value, URLs, and codable values kept as
// JSON. The user's preferences conform (UserDefaultsStore); KeyValueStorePreview keeps a dictionary in memory.
#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>

namespace Platform {
class UserDefaults;
}

namespace TLVSystemServicesInjection {

// How a value type is written to and read from JSON. Encoding yields an undefined value when the value has
// no JSON form (a number that is not finite); decoding yields nothing when the JSON is not of that type.
template <typename T, typename = void>
struct JSONCoding;

template <>
struct JSONCoding<bool> {
    static QJsonValue encode(bool value) { return value; }
    static std::optional<bool> decode(const QJsonValue& json) {
        return json.isBool() ? std::optional<bool>(json.toBool()) : std::nullopt;
    }
};

template <typename T>
struct JSONCoding<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static QJsonValue encode(T value) { return static_cast<qint64>(value); }
    static std::optional<T> decode(const QJsonValue& json) {
        if (!json.isDouble()) return std::nullopt;
        const double number = json.toDouble();
        if (number != std::floor(number) || number < static_cast<double>(std::numeric_limits<T>::min()) ||
            number > static_cast<double>(std::numeric_limits<T>::max()))
            return std::nullopt;
        return static_cast<T>(json.toInteger());
    }
};

template <>
struct JSONCoding<double> {
    static QJsonValue encode(double value) {
        return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Undefined);
    }
    static std::optional<double> decode(const QJsonValue& json) {
        return json.isDouble() ? std::optional<double>(json.toDouble()) : std::nullopt;
    }
};

template <>
struct JSONCoding<QString> {
    static QJsonValue encode(const QString& value) { return value; }
    static std::optional<QString> decode(const QJsonValue& json) {
        return json.isString() ? std::optional<QString>(json.toString()) : std::nullopt;
    }
};

template <>
struct JSONCoding<QStringList> {
    static QJsonValue encode(const QStringList& value) { return QJsonArray::fromStringList(value); }
    static std::optional<QStringList> decode(const QJsonValue& json) {
        if (!json.isArray()) return std::nullopt;
        QStringList list;
        for (const QJsonValue& element : json.toArray()) {
            if (!element.isString()) return std::nullopt;
            list.append(element.toString());
        }
        return list;
    }
};

// An optional value is JSON null when it holds nothing.
template <typename U>
struct JSONCoding<std::optional<U>> {
    static QJsonValue encode(const std::optional<U>& value) {
        return value ? JSONCoding<U>::encode(*value) : QJsonValue(QJsonValue::Null);
    }
    static std::optional<std::optional<U>> decode(const QJsonValue& json) {
        if (json.isNull()) return std::optional<U>();
        auto inner = JSONCoding<U>::decode(json);
        if (!inner) return std::nullopt;
        return std::optional<U>(std::move(*inner));
    }
};

// One JSON value as compact text, scalars included; and back, nothing when the text is not one JSON value.
QByteArray serializeJSONValue(const QJsonValue& value);
std::optional<QJsonValue> parseJSONValue(const QByteArray& text);

class KeyValueStoring {
public:
    virtual ~KeyValueStoring() = default;

    virtual void registerDefaults(const QVariantMap& defaults) = 0;
    virtual std::optional<QString> string(const QString& key) = 0;
    // The stored value (registered defaults included for the user's preferences); invalid when none.
    virtual QVariant object(const QString& key) = 0;
    // Stores the value; an invalid value removes the entry.
    virtual void set(const QVariant& value, const QString& key) = 0;
    virtual std::optional<QUrl> url(const QString& key) = 0;
    // Stores the URL; nothing removes the entry.
    virtual void setURL(const std::optional<QUrl>& url, const QString& key) = 0;
    virtual void removeObject(const QString& key) = 0;

    template <typename T>
    std::optional<T> codableValue(const QString& key) {
        const std::optional<QJsonValue> json = codableJSON(key);
        if (!json) return std::nullopt;
        return JSONCoding<T>::decode(*json);
    }

    // Nothing is passed on as nothing; a value without a JSON form as an undefined JSON value.
    template <typename T>
    void setCodableValue(const std::optional<T>& value, const QString& key) {
        setCodableJSON(value ? std::optional<QJsonValue>(JSONCoding<T>::encode(*value)) : std::nullopt, key);
    }

protected:
    virtual std::optional<QJsonValue> codableJSON(const QString& key) = 0;
    virtual void setCodableJSON(const std::optional<QJsonValue>& value, const QString& key) = 0;
};

// The user's preferences as a key-value store. Codable values are JSON text; a file URL is kept as its path
// with the home folder written "~", any other URL as a URL value.
class UserDefaultsStore : public KeyValueStoring {
public:
    explicit UserDefaultsStore(Platform::UserDefaults& defaults) : defaults_(defaults) {}

    // The store over the process's standard preferences.
    static std::shared_ptr<UserDefaultsStore> standard();

    void registerDefaults(const QVariantMap& defaults) override;
    std::optional<QString> string(const QString& key) override;
    QVariant object(const QString& key) override;
    void set(const QVariant& value, const QString& key) override;
    std::optional<QUrl> url(const QString& key) override;
    void setURL(const std::optional<QUrl>& url, const QString& key) override;
    void removeObject(const QString& key) override;

protected:
    std::optional<QJsonValue> codableJSON(const QString& key) override;
    void setCodableJSON(const std::optional<QJsonValue>& value, const QString& key) override;

private:
    Platform::UserDefaults& defaults_;
};

// A store over an in-memory dictionary, for previews. Codable values are JSON bytes; nothing is stored as
// the JSON null. It takes no lock: one store belongs to one thread at a time.
class KeyValueStorePreview : public KeyValueStoring {
public:
    explicit KeyValueStorePreview(QVariantMap store = {}) : store_(std::move(store)) {}

    const QVariantMap& store() const { return store_; }
    void setStore(QVariantMap store) { store_ = std::move(store); }

    void registerDefaults(const QVariantMap& defaults) override;
    std::optional<QString> string(const QString& key) override;
    QVariant object(const QString& key) override;
    void set(const QVariant& value, const QString& key) override;
    std::optional<QUrl> url(const QString& key) override;
    void setURL(const std::optional<QUrl>& url, const QString& key) override;
    void removeObject(const QString& key) override;

protected:
    std::optional<QJsonValue> codableJSON(const QString& key) override;
    void setCodableJSON(const std::optional<QJsonValue>& value, const QString& key) override;

private:
    QVariantMap store_;
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename U>
struct IsOptional<std::optional<U>> : std::true_type {};

// One codable value kept under a key of a store. Made, it writes its default when the store has nothing
// under the key; reading falls back to the default when the entry is missing or cannot be decoded.
template <typename T>
class CodableAppStorage {
public:
    CodableAppStorage(T wrappedValue, QString key, std::shared_ptr<KeyValueStoring> store)
        : key_(std::move(key)), defaultValue_(std::move(wrappedValue)), store_(std::move(store)) {
        if (!store_->object(key_).isValid()) store_->setCodableValue(std::optional<T>(defaultValue_), key_);
    }
    // For optional value types: the default is nothing.
    CodableAppStorage(QString key, std::shared_ptr<KeyValueStoring> store) requires IsOptional<T>::value
        : CodableAppStorage(T(), std::move(key), std::move(store)) {}

    const QString& key() const { return key_; }
    const T& defaultValue() const { return defaultValue_; }
    const std::shared_ptr<KeyValueStoring>& store() const { return store_; }

    T wrappedValue() const { return store_->codableValue<T>(key_).value_or(defaultValue_); }
    void setWrappedValue(const T& value) { store_->setCodableValue(std::optional<T>(value), key_); }

private:
    QString key_;
    T defaultValue_;
    std::shared_ptr<KeyValueStoring> store_;
};

}  // namespace TLVSystemServicesInjection
