// The process-wide style sheet: colours and other look values by style class and key, read from the
// resource "uilayout.json" (an object of style classes, each an object of keys). This is the part the
// pipeline needs to colour its errors; the views' lookups through an object's class chain build on it.
#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class XQStyleController {
public:
    // Made once, on first use, from the resource folder's "uilayout.json"; empty when there is none.
    static const XQStyleController& defaultController();

    // A controller over the sheet at the URL; empty when it is missing or not a JSON object.
    explicit XQStyleController(const QUrl& sheetURL);

    // The value of the key in the style class; invalid when either is missing.
    QVariant valueForSelectorClassName(const QString& key, const QString& className) const;
    // The value as a colour: a text of hexadecimal digits, with or without "#", or "#clear". Invalid for any
    // other value or a missing key.
    QColor colorForSelectorClassName(const QString& key, const QString& className) const;

private:
    QVariantMap lookTable_;
};
