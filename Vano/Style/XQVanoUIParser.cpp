#include "Vano/Style/XQVanoUIParser.h"

#include <QColor>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>

#include "Vano/Style/XQColorFromHexString.h"

QVariantMap XQVanoUIParser::parserJSONfileAtURL(const QUrl& url) {
    if (!url.isLocalFile()) return QVariantMap();
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) return QVariantMap();
    // A document that is not an object, or no JSON at all, reads as an empty object.
    return parseDict(QJsonDocument::fromJson(file.readAll()).object());
}

QVariantMap XQVanoUIParser::parseDict(const QJsonObject& dict) {
    QVariantMap converted;
    for (auto member = dict.constBegin(); member != dict.constEnd(); ++member) {
        const QJsonValue value = member.value();
        switch (value.type()) {
            case QJsonValue::Double:
                converted.insert(member.key(), value.toDouble());
                break;
            case QJsonValue::Bool:
                converted.insert(member.key(), value.toBool() ? 1.0 : 0.0);
                break;
            case QJsonValue::String: {
                const QString text = value.toString();
                if (!text.startsWith(QLatin1Char('#'))) {
                    converted.insert(member.key(), text);
                } else if (text == QLatin1String("#clear")) {
                    converted.insert(member.key(), QColor(Qt::transparent));
                } else if (const QColor color = XQColorFromHexString(text); color.isValid()) {
                    converted.insert(member.key(), color);
                }
                break;
            }
            case QJsonValue::Object:
                converted.insert(member.key(), parseDict(value.toObject()));
                break;
            default:  // arrays and nulls have no place in the table
                break;
        }
    }
    return converted;
}

QVariantMap XQVanoUIParser::overloadDictionaryWithJSONfileAtURL(const QVariantMap& dictionary, const QUrl& url) {
    QVariantMap merged = dictionary;
    const QVariantMap overlay = parserJSONfileAtURL(url);
    for (auto styleClass = overlay.constBegin(); styleClass != overlay.constEnd(); ++styleClass) {
        const auto base = merged.find(styleClass.key());
        if (base == merged.end()) {
            merged.insert(styleClass.key(), styleClass.value());
        } else if (styleClass.value().metaType().id() == QMetaType::QVariantMap) {
            // The base's keys stay unless the overlay names them; a nested value is replaced whole. A base
            // entry that is not an object (a top-level number) has no keys to keep.
            QVariantMap keys = base->toMap();
            const QVariantMap overlayKeys = styleClass.value().toMap();
            for (auto key = overlayKeys.constBegin(); key != overlayKeys.constEnd(); ++key)
                keys.insert(key.key(), key.value());
            *base = keys;
        }
    }
    return merged;
}
