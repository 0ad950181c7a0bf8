// Adding one value under a common key, as the add-metadata sheet's callers do: the new items (one per writable
// key of every key space the key table gives the common key), and what a clip's collection of that key held
// before, so that undo puts exactly that back.
#pragma once

#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "Platform/UndoManager.h"

namespace XQVanoMetadataEdits {

// One new item per writable key and key space, key space by key space in the table's order, keys in the order
// the table gives them, each holding the value. None when the table has no writable key for the common key.
std::vector<XQMetadataItemPtr> newItemsForValue(
    const QVariant& value, const QString& commonKey,
    const XQMetadataLookupHelper& lookup = XQMetadataLookupHelper::sharedHelper());
// Items of their own with the same keys and values, for another clip: editing one clip's never changes another's.
std::vector<XQMetadataItemPtr> copiesOf(const std::vector<XQMetadataItemPtr>& items);

// What a container held under one common key: the collection object (none when there was none), where it stood,
// its items, its override key and its hidden flag.
struct CollectionState {
    XQMetadataCollectionItemPtr collection;
    size_t index = 0;
    std::vector<XQMetadataItemPtr> items;
    std::optional<QString> overrideKey;
    bool hidden = false;

    static CollectionState capture(const XQMetadataContainer& container, const QString& commonKey);
    // Makes the container hold exactly that again: the same collection object at its place, with the same items,
    // override and hidden flag; no collection of the key when there was none.
    void restore(XQMetadataContainer& container, const QString& commonKey) const;
};

// Files the items in the container under the common key and shows the collection if it was hidden. With
// `replacing`, the items the collection held go and its override is cleared first.
void addItems(XQMetadataContainer& container, const QString& commonKey, const std::vector<XQMetadataItemPtr>& items,
              bool replacing);
// The same as one step of the history (none: not recorded), whose steps act for the target: undo puts back exactly
// what the container held under the key, redo files the same items again. No items: nothing changes and nothing is
// recorded. The caller names the step.
void addItemsUndoably(Platform::UndoManager* undoManager, QObject* target, const XQMetadataContainerPtr& container,
                      const QString& commonKey, const std::vector<XQMetadataItemPtr>& items, bool replacing);

}  // namespace XQVanoMetadataEdits
