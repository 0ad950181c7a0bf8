// Named conversions between a model's values and what a view shows, both ways where the conversion allows.
// A view's binding names its transformer, and the registry answers by name for the whole process.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace Platform {

class ValueTransformer {
public:
    using Block = std::function<QVariant(const QVariant& value)>;

    // Without a reverse block the transformer goes one way only. transformedValueClass: the type forward
    // transformation gives (unknown when not said).
    explicit ValueTransformer(Block forward, Block reverse = {}, QMetaType transformedValueClass = QMetaType());

    QMetaType transformedValueClass() const { return transformedValueClass_; }
    bool allowsReverseTransformation() const { return static_cast<bool>(reverse_); }
    QVariant transformedValue(const QVariant& value) const;
    // An invalid value when the transformer goes one way only.
    QVariant reverseTransformedValue(const QVariant& value) const;

    // The process-wide registry, safe from any thread. Registering under a name that is taken replaces the
    // transformer; a null transformer removes the name.
    static void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const QString& name);
    // Null for a name nothing was registered under.
    static std::shared_ptr<const ValueTransformer> valueTransformerForName(const QString& name);
    static QStringList valueTransformerNames();

private:
    Block forward_;
    Block reverse_;
    QMetaType transformedValueClass_;
};

}  // namespace Platform
