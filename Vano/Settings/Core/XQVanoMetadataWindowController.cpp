/*
 * Keeps the window on the container its clip holds and passes that container to the tree. A value
 * from the add sheet travels through the sheet's completion into an undoable edit of the
 * container. Once closed_ is set, neither a late metadata signal nor the add button has any
 * effect.
 */
#include "Vano/Settings/Core/XQVanoMetadataWindowController.h"

#include <QCoreApplication>

namespace {

QString windowText(const QString& text) {
    return QCoreApplication::translate("XQVanoMetadataWindowController", text.toUtf8().constData());
}

}  // namespace

XQVanoMetadataWindowController::XQVanoMetadataWindowController(const XQMetadataLookupHelper& lookup, QObject* parent)
    : QObject(parent), lookup_(lookup), tree_(lookup) {
    // The list is handed a pointer to tree_, which is declared before it and so is destroyed after
    // it.
    list_.setMetadataTreeController(&tree_);
}

XQVanoMetadataWindowController::~XQVanoMetadataWindowController() { disconnect(clipMetadataConnection_); }

void XQVanoMetadataWindowController::setUndoManager(Platform::UndoManager* undoManager) {
    undoManager_ = undoManager;
    list_.setUndoManager(undoManager);
}

void XQVanoMetadataWindowController::windowDidLoad() {}

void XQVanoMetadataWindowController::openSourceClip(const XQVanoSourceClipItemPtr& clip) {
    // Cuts the earlier clip off first, so its later changes no longer reach this window.
    disconnect(clipMetadataConnection_);
    clipItem_ = clip;
    windowTitle_ = clip ? clip->clipName() : QString();
    emit windowTitleChanged(windowTitle_);
    setContainer(clip ? clip->metadata() : nullptr);
    if (!clip) return;
    // The loader gives a clip its container when it has opened it: the window edits that one from then on.
    clipMetadataConnection_ = connect(
        clip.get(), &XQVanoSourceClipItem::metadataChanged, this,
        [this] {
            // The call is queued and may arrive after the window closed or took another clip, so
            // it reads the clip held now.
            if (clipItem_ && !closed_) setContainer(clipItem_->metadata());
        },
        Qt::QueuedConnection);
}

void XQVanoMetadataWindowController::setContainer(const XQMetadataContainerPtr& container) {
    if (container == container_) return;
    container_ = container;
    tree_.setContainer(container);
    emit metaDataContainerChanged();
}

void XQVanoMetadataWindowController::showAddItemSheet() {
    if (closed_ || !sheets_) return;
    // Replaces and destroys the sheet of the previous use.
    metadataSheet_ = std::make_unique<XQVanoGlobalMetadataSheetController>(lookup_);
    metadataSheet_->setMetaDataContainer(container_);
    XQVanoGlobalMetadataSheetController* sheet = metadataSheet_.get();
    sheets_->beginMetadataSheet(*sheet, [self = QPointer(this), sheet](int returnCode) {
        // The pointers are compared before the sheet is touched: a completion from a sheet since
        // replaced ends here without reading it.
        if (!self || self->metadataSheet_.get() != sheet) return;
        if (returnCode != XQVanoGlobalMetadataSheetController::addReturnCode) return;
        self->addMetadataValueForKey(sheet->metadataValue(), sheet->selectedCommonKey());
    });
}

void XQVanoMetadataWindowController::addMetadataValueForKey(const QVariant& value, const QString& commonKey) {
    if (container_) addMetadataValue(container_, value, commonKey);
}

// The steps keep the container they changed (the clip may have been given another one since) and nothing of this
// window: they stay in the main window's history when the window closes.
void XQVanoMetadataWindowController::addMetadataValue(const XQMetadataContainerPtr& container, const QVariant& value,
                                                      const QString& commonKey) {
    if (commonKey.isEmpty()) return;
    const std::vector<XQMetadataItemPtr> items = XQVanoMetadataEdits::newItemsForValue(value, commonKey, lookup_);
    if (items.empty()) return;
    XQVanoMetadataEdits::addItemsUndoably(undoManager_, nullptr, container, commonKey, items, false);
    if (undoManager_) undoManager_->setActionName(windowText(addMetadataActionName));
}

void XQVanoMetadataWindowController::windowWillClose() {
    if (closed_) return;
    // Set first, so a delegate or slot that closes the window again from its callback returns at
    // once.
    closed_ = true;
    disconnect(clipMetadataConnection_);
    clipItem_ = nullptr;
    setContainer(nullptr);
    // Told last, when clip and container are gone; no member is read after this call.
    if (delegate_) delegate_->windowControllerWillClose(this);
}
