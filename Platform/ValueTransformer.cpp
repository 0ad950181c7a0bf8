/*
 * Looks up conversions by name in one process-wide table behind a mutex, and runs them through the
 * blocks each transformer was made with. The lock covers the table, not the blocks, so a block may
 * itself use the registry.
 */
#include "Platform/ValueTransformer.h"

#include <QHash>
#include <mutex>

namespace Platform {

namespace {

struct Registry {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<const ValueTransformer>> transformers;
};

// Made on first use, so a static initializer in another source file can register whatever the
// initialization order.
Registry& registry() {
    static Registry shared;
    return shared;
}

}  // namespace

ValueTransformer::ValueTransformer(Block forward, Block reverse, QMetaType transformedValueClass)
    : forward_(std::move(forward)), reverse_(std::move(reverse)), transformedValueClass_(transformedValueClass) {}

// Without a forward block the value passes through unchanged.
QVariant ValueTransformer::transformedValue(const QVariant& value) const { return forward_ ? forward_(value) : value; }

QVariant ValueTransformer::reverseTransformedValue(const QVariant& value) const {
    return reverse_ ? reverse_(value) : QVariant();
}

void ValueTransformer::setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const QString& name) {
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (transformer) {
        shared.transformers.insert(name, std::move(transformer));
    } else {
        shared.transformers.remove(name);
    }
}

// The returned pointer keeps the transformer alive after its name is replaced or removed.
std::shared_ptr<const ValueTransformer> ValueTransformer::valueTransformerForName(const QString& name) {
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    return shared.transformers.value(name);
}

QStringList ValueTransformer::valueTransformerNames() {
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    QStringList names = shared.transformers.keys();
    names.sort();
    return names;
}

}  // namespace Platform
