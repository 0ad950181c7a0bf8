/*
 * Keeps values under string keys in two ways, in the user's preferences or in a plain in-memory
 * map. Codable values pass through one pair of JSON helpers in both, but are held as a string in
 * the preferences and as bytes in the map. URLs and absent values are also treated differently by
 * the two, so a value should be read back with the getter that matches its setter.
 */
#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"

#include <QDir>
#include <QJsonDocument>

#include "Platform/FileURL.h"
#include "Platform/UserDefaults.h"

namespace TLVSystemServicesInjection {

QByteArray serializeJSONValue(const QJsonValue& value) {
    // The document form takes only arrays and objects, so a scalar travels inside a one-element array.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the array's brackets: the string hi is written as ["hi"] and returned as "hi", quotes
    // included.
    return text.mid(1, text.size() - 2);
}

std::optional<QJsonValue> parseJSONValue(const QByteArray& text) {
    QJsonParseError error;
    // Brackets turn any single value into a valid document, and the size check then rejects the
    // rest: "5" gives one element, empty text gives none, and "1,2" gives two.
    const QJsonDocument document = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

namespace {

// A file path with the home folder written "~", the way the platform keeps file URLs in preferences.
QString abbreviatingHome(const QString& path) {
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == u"/") return path;
    if (path == home) return QStringLiteral("~");
    // The added slash keeps sibling folders apart: with home "/home/me", "/home/me/a" becomes
    // "~/a" but "/home/me2/a" stays as it is.
    if (path.startsWith(home + QLatin1Char('/'))) return QLatin1Char('~') + path.mid(home.size());
    return path;
}

}  // namespace

std::shared_ptr<UserDefaultsStore> UserDefaultsStore::standard() {
    // Created on the first call, which the language makes thread-safe, and shared by later
    // callers.
    static const auto store = std::make_shared<UserDefaultsStore>(Platform::UserDefaults::standard());
    return store;
}

void UserDefaultsStore::registerDefaults(const QVariantMap& defaults) { defaults_.registerDefaults(defaults); }

std::optional<QString> UserDefaultsStore::string(const QString& key) {
    const QString text = defaults_.stringForKey(key);
    // Null means no entry; an empty string that is not null is a value and is returned.
    if (text.isNull()) return std::nullopt;
    return text;
}

QVariant UserDefaultsStore::object(const QString& key) { return defaults_.objectForKey(key); }

void UserDefaultsStore::set(const QVariant& value, const QString& key) { defaults_.setObject(value, key); }

std::optional<QUrl> UserDefaultsStore::url(const QString& key) {
    // The raw value is examined first because setURL() stores files under the home folder as "~"
    // text, which has to be expanded before it can become a file URL. Other values are left to
    // urlForKey().
    const QVariant value = defaults_.objectForKey(key);
    if (value.typeId() == QMetaType::QString && value.toString().startsWith(QLatin1Char('~'))) {
        return QUrl::fromLocalFile(Platform::expandTilde(value.toString()));
    }
    const QUrl url = defaults_.urlForKey(key);
    if (url.isEmpty()) return std::nullopt;
    return url;
}

void UserDefaultsStore::setURL(const std::optional<QUrl>& url, const QString& key) {
    // An empty URL counts as no URL, matching url(), which returns nothing for one.
    if (!url || url->isEmpty()) {
        defaults_.removeObjectForKey(key);
    } else if (url->isLocalFile()) {
        defaults_.setObject(abbreviatingHome(url->toLocalFile()), key);
    } else {
        defaults_.setObject(*url, key);
    }
}

void UserDefaultsStore::removeObject(const QString& key) { defaults_.removeObjectForKey(key); }

std::optional<QJsonValue> UserDefaultsStore::codableJSON(const QString& key) {
    const QString text = defaults_.stringForKey(key);
    if (text.isNull()) return std::nullopt;
    // Text that does not parse gives nothing, just like a missing entry, whereas a stored "null"
    // gives a JSON null.
    return parseJSONValue(text.toUtf8());
}

void UserDefaultsStore::setCodableJSON(const std::optional<QJsonValue>& value, const QString& key) {
    // Undefined stands for a value without a JSON form, such as an infinite double; storing one
    // removes the earlier entry.
    if (!value || value->isUndefined()) {
        defaults_.removeObjectForKey(key);
        return;
    }
    defaults_.setObject(QString::fromUtf8(serializeJSONValue(*value)), key);
}

void KeyValueStorePreview::registerDefaults(const QVariantMap& defaults) {
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        // Existing entries win, including those from an earlier registration. Defaults share the
        // map with set values, so removing a key removes its default too.
        if (!store_.contains(it.key())) store_.insert(it.key(), it.value());
    }
}

std::optional<QString> KeyValueStorePreview::string(const QString& key) {
    const QVariant value = store_.value(key);
    // The type must match exactly: a stored number 5 gives nothing, although QVariant could
    // convert it to text.
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

QVariant KeyValueStorePreview::object(const QString& key) { return store_.value(key); }

void KeyValueStorePreview::set(const QVariant& value, const QString& key) {
    if (value.isValid()) {
        store_.insert(key, value);
    } else {
        store_.remove(key);
    }
}

std::optional<QUrl> KeyValueStorePreview::url(const QString& key) {
    const QVariant value = store_.value(key);
    // Only a real URL value counts; text beginning with "~" is not expanded here.
    if (value.typeId() != QMetaType::QUrl) return std::nullopt;
    return value.toUrl();
}

void KeyValueStorePreview::setURL(const std::optional<QUrl>& url, const QString& key) {
    if (url) {
        store_.insert(key, *url);
    } else {
        store_.remove(key);
    }
}

void KeyValueStorePreview::removeObject(const QString& key) { store_.remove(key); }

std::optional<QJsonValue> KeyValueStorePreview::codableJSON(const QString& key) {
    const QVariant value = store_.value(key);
    // Only bytes are parsed, so JSON text stored through set() as a string is not seen as a
    // codable value.
    if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
    return parseJSONValue(value.toByteArray());
}

void KeyValueStorePreview::setCodableJSON(const std::optional<QJsonValue>& value, const QString& key) {
    // Unlike in the preferences store, an undefined value leaves the earlier entry in place, and
    // nothing is written as the four bytes "null". object() then reports a valid value for that
    // key.
    if (value && value->isUndefined()) return;
    store_.insert(key, serializeJSONValue(value.value_or(QJsonValue(QJsonValue::Null))));
}

}  // namespace TLVSystemServicesInjection
