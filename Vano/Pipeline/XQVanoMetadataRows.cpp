/*
 * Answers row questions by asking the model anew at each call. Value, text and type questions go
 * through displayedItem(), so for a collection they follow subItemForDisplay() and change with the
 * override key, while an item row answers for its own item. Conflict questions run the other way,
 * from an item up to its parent collection. Writing takes a separate path: a collection row
 * ignores the override there and goes by how many keys carry values.
 */
#include "Vano/Pipeline/XQVanoMetadataRows.h"

#include <typeinfo>

namespace {

// Takes the type question as a member pointer, so the null check stands in one place for the eight
// type methods below.
bool displayedItemIs(const XQVanoMetadataRow& row, bool (XQMetadataItem::*kind)() const) {
    const XQMetadataItemPtr item = row.displayedItem();
    return item && (*item.*kind)();
}

}  // namespace

// Any row

QVariant XQVanoMetadataRow::metadataValue() const {
    const XQMetadataItemPtr item = displayedItem();
    return item ? item->metadataValue() : QVariant();
}

QString XQVanoMetadataRow::valueText() const {
    const XQMetadataItemPtr item = displayedItem();
    return item ? item->valueAsString() : QString();
}

bool XQVanoMetadataRow::isStringType() const { return displayedItemIs(*this, &XQMetadataItem::isStringType); }
bool XQVanoMetadataRow::isNumberType() const { return displayedItemIs(*this, &XQMetadataItem::isNumberType); }
bool XQVanoMetadataRow::isDateTimeType() const { return displayedItemIs(*this, &XQMetadataItem::isDateTimeType); }
bool XQVanoMetadataRow::isTimecodeType() const { return displayedItemIs(*this, &XQMetadataItem::isTimecodeType); }
bool XQVanoMetadataRow::isDataType() const { return displayedItemIs(*this, &XQMetadataItem::isDataType); }
bool XQVanoMetadataRow::isGPSType() const { return displayedItemIs(*this, &XQMetadataItem::isGPSType); }
bool XQVanoMetadataRow::isBooleanType() const { return displayedItemIs(*this, &XQMetadataItem::isBooleanType); }
bool XQVanoMetadataRow::isEnumType() const { return displayedItemIs(*this, &XQMetadataItem::isEnumType); }

// Collections

XQVanoMetadataCollectionRow::XQVanoMetadataCollectionRow(XQMetadataCollectionItemPtr collection,
                                                         const XQMetadataLookupHelper& lookup, QObject* parent)
    : XQVanoMetadataRow(parent), collection_(std::move(collection)), lookup_(lookup) {
    // Tests the member, since the parameter has been moved from. Q_ASSERT is gone in release
    // builds and the methods below use the pointer unchecked, so callers must pass a collection.
    Q_ASSERT(collection_);
}

QString XQVanoMetadataCollectionRow::keyString() const {
    const QString display = lookup_.displayStringForKey(collection_->commonKey());
    // A key the table does not know still gets a readable row: its common key.
    return display.isEmpty() ? collection_->commonKey() : display;
}

void XQVanoMetadataCollectionRow::insertObjectInChildNodesAtIndex(const XQMetadataItemPtr& item, size_t index) {
    collection_->insertObjectInMetadataItemsAtIndex(item, index);
}

void XQVanoMetadataCollectionRow::removeObjectFromChildNodesAtIndex(size_t index) {
    collection_->removeObjectFromMetadataItemsAtIndex(index);
}

// A single item needs no child row, because the collection row already shows it; children begin at
// two.
bool XQVanoMetadataCollectionRow::isItemLeaf() const { return collection_->metadataItems().size() < 2; }

XQMetadataItemPtr XQVanoMetadataCollectionRow::subItemForDisplay() const {
    // The override settles the answer even when no item has its key: the result is then null, with
    // no fallback to the first value.
    if (const std::optional<QString> chosen = collection_->overrideKey()) return collection_->itemForKey(*chosen);
    if (collection_->availableKeys().isEmpty()) return nullptr;
    return collection_->firstObjectInCollection();
}

void XQVanoMetadataCollectionRow::setMetadataValue(const QVariant& value) {
    // With several keys carrying values there is no one item the value would belong to.
    if (collection_->availableKeys().size() != 1) return;
    if (const XQMetadataItemPtr item = collection_->firstObjectInCollection()) item->setMetadataValue(value);
}

// Makes the same count as setMetadataValue(), so a row that offers editing also takes the write: 0
// or 2 keys with values give false, 1 leaves the decision to the item.
bool XQVanoMetadataCollectionRow::isValueEditable() const {
    if (collection_->availableKeys().size() != 1) return false;
    const XQMetadataItemPtr item = collection_->firstObjectInCollection();
    return item && item->isEditable();
}

bool XQVanoMetadataCollectionRow::isConflicted() const { return collection_->inConflict(); }

bool XQVanoMetadataCollectionRow::isConflictResolved() const { return collection_->overrideKey().has_value(); }

QMap<qint64, QString> XQVanoMetadataCollectionRow::enumLookup() const {
    const XQMetadataItemPtr item = subItemForDisplay();
    // Exactly the kit's enumeration class: a subclass may keep its codes' texts elsewhere.
    if (!item || typeid(*item) != typeid(XQMetadataItemEnum)) return {};
    // The exact type test above is what makes this unchecked cast valid.
    return static_cast<const XQMetadataItemEnum&>(*item).enumStringLookup();
}

// Items

XQVanoMetadataItemRow::XQVanoMetadataItemRow(XQMetadataItemPtr item, const XQMetadataLookupHelper& lookup,
                                             QObject* parent)
    : XQVanoMetadataRow(parent), item_(std::move(item)), lookup_(lookup) {
    Q_ASSERT(item_);
}

QString XQVanoMetadataItemRow::displayKeyString() const {
    const QString display = lookup_.displayStringForKey(item_->key());
    return display.isEmpty() ? item_->key() : display;
}

QString XQVanoMetadataItemRow::keyDetails() const {
    // Leaves out " in " when there is no key space, so the text does not end in a dangling word.
    return item_->keySpace().isEmpty() ? item_->key() : item_->key() + QStringLiteral(" in ") + item_->keySpace();
}

bool XQVanoMetadataItemRow::isConflicted() const {
    const XQMetadataCollectionItemPtr parent = item_->parentCollection();
    // Siblings share this answer, as it belongs to the parent; an item without a parent has
    // nothing to disagree with.
    return parent && parent->inConflict();
}

bool XQVanoMetadataItemRow::isConflictResolved() const {
    const XQMetadataCollectionItemPtr parent = item_->parentCollection();
    return parent && parent->overrideKey().has_value();
}

bool XQVanoMetadataItemRow::isOverrideItem() const {
    const XQMetadataCollectionItemPtr parent = item_->parentCollection();
    if (!parent) return false;
    const std::optional<QString> chosen = parent->overrideKey();
    // Compares objects, not key texts: if two siblings have the chosen key, only the one
    // itemForKey() returns is marked, the same one the collection row displays.
    return chosen && parent->itemForKey(*chosen) == item_;
}
