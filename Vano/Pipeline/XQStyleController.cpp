/*
 * Loads a JSON style sheet into a table of classes and keys, and answers lookups from it. Loading
 * reports no failure: a sheet that can't be read leaves the table empty, and every lookup then
 * gives an invalid value.
 */
#include "Vano/Pipeline/XQStyleController.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "PellixKit/Core/ResourceBundle.h"

const XQStyleController& XQStyleController::defaultController() {
    static const XQStyleController controller([] {
        const auto bundle = PellixKit::Bundle::locate(PellixKit::Bundle::candidateFolders());
        return bundle ? bundle->urlForResource(QStringLiteral("uilayout"), QStringLiteral("json")) : QUrl();
    }());
    return controller;
}

XQStyleController::XQStyleController(const QUrl& sheetURL) {
    QFile file(sheetURL.toLocalFile());
    if (sheetURL.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (document.isObject()) lookTable_ = document.object().toVariantMap();
}

QVariant XQStyleController::valueForSelectorClassName(const QString& key, const QString& className) const {
    // A missing class, or one that isn't an object, converts to an empty map, so the key lookup
    // needs no check of its own.
    return lookTable_.value(className).toMap().value(key);
}

QColor XQStyleController::colorForSelectorClassName(const QString& key, const QString& className) const {
    const QVariant value = valueForSelectorClassName(key, className);
    if (value.metaType().id() == QMetaType::QColor) return value.value<QColor>();
    if (value.metaType().id() != QMetaType::QString) return QColor();
    QString text = value.toString();
    // Tested before parsing, since "#clear" is not a colour QColor can read.
    if (text == QLatin1String("#clear")) return QColor(Qt::transparent);
    // "ff0000" is read as "#ff0000", while a colour name such as "red" becomes "#red" and comes
    // out invalid.
    if (!text.startsWith(QLatin1Char('#'))) text.prepend(QLatin1Char('#'));
    const QColor color = QColor::fromString(text);
    return color.isValid() ? color : QColor();
}
