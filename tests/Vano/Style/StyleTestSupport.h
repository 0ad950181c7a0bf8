// For the style sheet's tests: sheets written into a folder, and small asking classes (a base and a child
// class with styled properties, a view that counts its redisplays) at global scope, as every asking class is.
#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include "Vano/Style/XQTextAttributes.h"
#include "tests/support/QtPrinters.h"

class StyleProbeBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)
    Q_PROPERTY(QColor borderColor MEMBER borderColor)
    Q_PROPERTY(double borderWidth MEMBER borderWidth)
    Q_PROPERTY(int cornerRadius MEMBER cornerRadius)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QVariant anything MEMBER anything)
    Q_PROPERTY(XQTextAttributes text MEMBER text)
    Q_PROPERTY(QColor readOnlyColor READ readOnlyColor)

public:
    QColor readOnlyColor() const { return QColor(); }

    QColor backgroundColor;
    QColor borderColor;
    double borderWidth = 0;
    int cornerRadius = 0;
    QString title;
    QVariant anything;
    XQTextAttributes text;
};

class StyleProbeChild : public StyleProbeBase {
    Q_OBJECT
};

class StyleProbeRedisplayedView : public QObject {
    Q_OBJECT

public:
    int updates = 0;

public slots:
    void update() { ++updates; }
};

namespace StyleTests {

// The text written as the file of that name in the folder; its URL.
inline QUrl writeSheet(const QDir& folder, const QString& name, const QByteArray& text) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) return QUrl();
    return QUrl::fromLocalFile(file.fileName());
}

// A look-table value as text that shows its kind: numbers bare, texts quoted, colours as color(#AARRGGBB),
// tables in braces with their keys in order.
inline QString describe(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::QColor:
            return QStringLiteral("color(%1)").arg(value.value<QColor>().name(QColor::HexArgb).toUpper());
        case QMetaType::QString:
            return QLatin1Char('"') + value.toString() + QLatin1Char('"');
        case QMetaType::Double:
            return QString::number(value.toDouble());
        case QMetaType::QVariantMap: {
            QStringList members;
            const QVariantMap map = value.toMap();
            for (auto member = map.constBegin(); member != map.constEnd(); ++member)
                members << member.key() + QStringLiteral(": ") + describe(member.value());
            return QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
        }
        default:
            return QStringLiteral("<%1>").arg(QString::fromLatin1(value.metaType().name()));
    }
}

}  // namespace StyleTests
