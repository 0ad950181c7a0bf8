/*
 * Moves a token field's value between the field and a bound object's property, converting through
 * the named transformer when there is one.
 */
#include "Vano/Settings/Core/XQTokenFieldBinding.h"

#include <QVariant>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/ValueTransformer.h"

namespace {

// An empty name skips the lookup, so an unset transformer and a null result are handled alike by
// both callers.
std::shared_ptr<const Platform::ValueTransformer> transformerNamed(const QString& name) {
    return name.isEmpty() ? nullptr : Platform::ValueTransformer::valueTransformerForName(name);
}

}  // namespace

XQAttributedString XQTokenFieldBinding::value() const {
    if (!isBound()) return {};
    QVariant value = object->property(property.constData());
    if (const auto transformer = transformerNamed(valueTransformerName)) value = transformer->transformedValue(value);
    // The exact type is checked as well, because a value that is merely convertible must take the
    // plain text path below.
    if (value.canConvert<XQAttributedString>() && value.metaType() == QMetaType::fromType<XQAttributedString>()) {
        return value.value<XQAttributedString>();
    }
    return XQAttributedString(value.toString());
}

void XQTokenFieldBinding::setValue(const XQAttributedString& value) const {
    if (!isBound()) return;
    if (const auto transformer = transformerNamed(valueTransformerName)) {
        object->setProperty(property.constData(), transformer->reverseTransformedValue(QVariant::fromValue(value)));
        return;
    }
    PLXLogInfo("No value transformer, passing through value");
    object->setProperty(property.constData(), QVariant::fromValue(value));
}
