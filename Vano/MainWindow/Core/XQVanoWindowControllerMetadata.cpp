// One metadata value written under one common key into many clips at once, from the add-metadata sheet: into
// every clip of the list or into the flagged ones, as one undoable step.
#include <QCoreApplication>
#include <QPointer>

#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Pipeline/XQVanoMetadataEdits.h"

QList<XQVanoSourceClipItemPtr> XQVanoWindowController::flaggedClips() const {
    QList<XQVanoSourceClipItemPtr> clips;
    for (const Platform::ObjectPtr& object : sourceArrayController_.arrangedObjects()) {
        auto clip = std::dynamic_pointer_cast<XQVanoSourceClipItem>(object);
        if (clip && clip->flagged()) clips.append(clip);
    }
    return clips;
}

const XQMetadataLookupHelper& XQVanoWindowController::metadataLookup() const {
    return metadataLookup_ ? *metadataLookup_ : XQMetadataLookupHelper::sharedHelper();
}

void XQVanoWindowController::setGlobalMetadata() { beginGlobalMetadataSheet(false); }

void XQVanoWindowController::setGlobalMetadataForFlagged() { beginGlobalMetadataSheet(true); }

// The clips are chosen when the sheet ends: the user may flag or add clips while it is open.
void XQVanoWindowController::beginGlobalMetadataSheet(bool flaggedOnly) {
    if (!metadataSheet_ || tornDown_) return;
    metadataSheet_->beginGlobalMetadataSheet([self = QPointer<XQVanoWindowController>(this), flaggedOnly](
                                                 int returnCode, const QString& commonKey, const QVariant& value) {
        if (!self || self->tornDown_ || returnCode != XQVanoGlobalMetadataSheetPort::addReturnCode) return;
        if (commonKey.isEmpty()) return;
        const std::vector<XQMetadataItemPtr> items =
            XQVanoMetadataEdits::newItemsForValue(value, commonKey, self->metadataLookup());
        self->replaceMetadataItems(items, commonKey, flaggedOnly ? self->flaggedClips() : self->sourceClips_);
    });
}

// Each clip gets items of its own: with shared objects an edit in one clip's window would change every clip's
// value, and an item's collection would be the last clip's.
void XQVanoWindowController::replaceMetadataItems(const std::vector<XQMetadataItemPtr>& items, const QString& commonKey,
                                                  const QList<XQVanoSourceClipItemPtr>& clips) {
    if (items.empty() || commonKey.isEmpty()) return;
    bool changed = false;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const XQMetadataContainerPtr container = clip ? clip->metadata() : nullptr;
        if (!container) continue;
        XQVanoMetadataEdits::addItemsUndoably(&undoManager_, this, container, commonKey,
                                              XQVanoMetadataEdits::copiesOf(items), true);
        changed = true;
    }
    if (changed) undoManager_.setActionName(QCoreApplication::translate("XQVanoWindowController", "Add Metadata"));
}
