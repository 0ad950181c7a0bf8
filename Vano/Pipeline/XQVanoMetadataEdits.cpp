/*
 * Builds items from a value, files them in a container and can take that step back. With a
 * history, addItemsUndoably() captures the collection's state, calls addItems() and registers a
 * restore; undoing registers a redo, which runs addItemsUndoably() again and so captures afresh.
 * The saved state points to the items rather than copying them, so a restore brings back which
 * items were listed and in what order, not values edited inside them since.
 */
#include "Vano/Pipeline/XQVanoMetadataEdits.h"

namespace XQVanoMetadataEdits {

std::vector<XQMetadataItemPtr> newItemsForValue(const QVariant& value, const QString& commonKey,
                                                const XQMetadataLookupHelper& lookup) {
    std::vector<XQMetadataItemPtr> items;
    for (const QString& keySpace : lookup.keyspacesForCommonKey(commonKey)) {
        const std::optional<QStringList> keys =
            lookup.keysForCommonKeyInKeyspaceIncludingReadOnly(commonKey, keySpace, false);
        // A key space without an answer is skipped, not an error: spaces giving 2 keys, none and 1
        // key yield three items.
        if (!keys) continue;
        for (const QString& key : *keys) {
            XQMetadataItemPtr item = XQMetadataItem::metadataItemForKey(commonKey);
            item->setKey(key);
            item->setKeySpace(keySpace);
            item->setMetadataValue(value);
            items.push_back(std::move(item));
        }
    }
    return items;
}

std::vector<XQMetadataItemPtr> copiesOf(const std::vector<XQMetadataItemPtr>& items) {
    std::vector<XQMetadataItemPtr> copies;
    copies.reserve(items.size());
    for (const XQMetadataItemPtr& item : items) copies.push_back(item->copy());
    return copies;
}

CollectionState CollectionState::capture(const XQMetadataContainer& container, const QString& commonKey) {
    CollectionState state;
    state.collection = container.getCollectionForCommonKey(commonKey);
    // Without a collection the other fields keep their defaults, and restore() reads the null
    // pointer as "there was none".
    if (!state.collection) return state;
    const std::vector<XQMetadataCollectionItemPtr> collections = container.metadataCollections();
    for (size_t position = 0; position < collections.size(); ++position)
        if (collections[position] == state.collection) state.index = position;
    state.items = state.collection->metadataItems();
    state.overrideKey = state.collection->overrideKey();
    state.hidden = state.collection->hidden();
    return state;
}

void CollectionState::restore(XQMetadataContainer& container, const QString& commonKey) const {
    const XQMetadataCollectionItemPtr current = container.getCollectionForCommonKey(commonKey);
    // A different collection now under the key has to go before the saved one returns, or the key
    // would have two. The same object stays in place and only its contents are rebuilt below.
    if (current && current != collection) container.clearCommonKey(commonKey);
    if (!collection) return;
    // The index counts the other collections as they stood at capture, so it fits only while those
    // are unchanged or already put back.
    if (current != collection) container.insertObjectInMetadataCollectionsAtIndex(collection, index);
    // Removing from the end keeps the remaining indexes valid: three items go as 2, 1, 0.
    for (size_t count = collection->metadataItems().size(); count > 0; --count)
        collection->removeObjectFromMetadataItemsAtIndex(count - 1);
    for (size_t position = 0; position < items.size(); ++position)
        collection->insertObjectInMetadataItemsAtIndex(items[position], position);
    // Set once the items are in, so the saved override and flag are what stands at the end.
    collection->setOverrideKey(overrideKey);
    collection->setHidden(hidden);
}

void addItems(XQMetadataContainer& container, const QString& commonKey, const std::vector<XQMetadataItemPtr>& items,
              bool replacing) {
    if (replacing) {
        if (const XQMetadataCollectionItemPtr collection = container.getCollectionForCommonKey(commonKey)) {
            for (const XQMetadataItemPtr& item : collection->metadataItems()) collection->clearKey(item->key());
            // A leftover override would still decide which item a row displays, even if none of
            // the new items has that key.
            collection->setOverrideKey(std::nullopt);
        }
    }
    for (const XQMetadataItemPtr& item : items) container.addValue(item);
    // Looked up again because the collection may not have existed before the items were added.
    if (const XQMetadataCollectionItemPtr collection = container.getCollectionForCommonKey(commonKey))
        collection->setHidden(false);
}

void addItemsUndoably(Platform::UndoManager* undoManager, QObject* target, const XQMetadataContainerPtr& container,
                      const QString& commonKey, const std::vector<XQMetadataItemPtr>& items, bool replacing) {
    if (!container || items.empty()) return;
    const CollectionState before = CollectionState::capture(*container, commonKey);
    addItems(*container, commonKey, items, replacing);
    // Without a history the items are still added; only the recording is left out.
    if (!undoManager) return;
    // The step keeps its own copies of the container pointer, the item list and the state, but
    // plain pointers to the history and the target.
    undoManager->registerUndo(target, [undoManager, target, container, commonKey, items, replacing, before] {
        before.restore(*container, commonKey);
        undoManager->registerUndo(target, [undoManager, target, container, commonKey, items, replacing] {
            addItemsUndoably(undoManager, target, container, commonKey, items, replacing);
        });
    });
}

}  // namespace XQVanoMetadataEdits
