// The value binding of a token field: the bound object, its property and, optionally, the name of the value
// transformer between the property and the field's token text. The naming-template field binds the pane's
// template through "XQFileNameTemplateToTokenTransformer", so the field shows pills and hands back the template.
#pragma once

#include <QPointer>
#include <QString>

#include "Vano/Style/XQAttributedString.h"

struct XQTokenFieldBinding {
    QPointer<QObject> object;
    QByteArray property;
    QString valueTransformerName;  // empty: the value passes through

    bool isBound() const { return !object.isNull() && !property.isEmpty(); }

    // The bound value as token text: through the transformer, else the property as it is (token text, or
    // plain text as one text run).
    XQAttributedString value() const;
    // Writes the value to the bound property: the transformer's reverse value, or, without a transformer (or
    // under a name nothing is registered under), the token text itself, logged at the info level as
    // "No value transformer, passing through value". Nothing happens without a bound object.
    void setValue(const XQAttributedString& value) const;
};
