/*
 * Fills the sheet's array controller with the features, switches on those listed by identifier,
 * and on confirming reads the switches back into the list. The browser and the identifiers have to
 * be set before windowDidLoad(), which reads them once. add() stores the new list before it ends
 * the sheet, so the list is already current when the parent is called.
 */
#include "Vano/MainWindow/Core/XQVanoLibraryManagerController.h"

void XQVanoLibraryManagerController::setDelegate(XQVanoSheetParent* delegate, QObject* object) {
    delegate_ = delegate;
    // Without a delegate the object is dropped too, since delegate() goes by the object alone.
    delegateObject_ = delegate ? object : nullptr;
}

QList<XQVanoLibraryItemPtr> XQVanoLibraryManagerController::libraryItems() const {
    QList<XQVanoLibraryItemPtr> items;
    for (const Platform::ObjectPtr& object : libraryItemsController_.content()) {
        if (auto item = std::dynamic_pointer_cast<XQVanoLibraryItem>(object)) items.append(item);
    }
    return items;
}

void XQVanoLibraryManagerController::windowDidLoad() {
    libraryItemsController_.setContent({});
    if (!enabledItemIDs_) enabledItemIDs_ = QStringList();
    if (libraryBrowser_) {
        libraryBrowser_->bind(QStringLiteral("itemsArray"), &libraryItemsController_,
                              QStringLiteral("arrangedObjects"));
    }
    libraryItemsController_.setSelectsInsertedObjects(false);
    const XQVanoLibraryItemPtr features[] = {
        XQVanoLibraryItem::overlaysLibraryItem(),        XQVanoLibraryItem::lutLibraryItem(),
        XQVanoLibraryItem::retimingLibraryItem(),        XQVanoLibraryItem::scalingLibraryItem(),
        XQVanoLibraryItem::targetBitratesLibraryItem(),  XQVanoLibraryItem::stripEmptyAudioLibraryItem(),
        XQVanoLibraryItem::colorConversionLibraryItem(), XQVanoLibraryItem::timecodeOverwriteLibraryItem(),
        XQVanoLibraryItem::mirrorSourceLibraryItem(),
    };
    Platform::ObjectList objects;
    for (const XQVanoLibraryItemPtr& feature : features) objects.append(feature);
    libraryItemsController_.addObjects(objects);
    for (const XQVanoLibraryItemPtr& feature : features) {
        // An identifier that matches no feature is ignored here and is gone after add(), which
        // rebuilds the list from the items.
        if (enabledItemIDs_->contains(feature->itemID())) feature->setEnabled(true);
    }
}

void XQVanoLibraryManagerController::add() {
    QStringList enabled;
    for (const XQVanoLibraryItemPtr& item : libraryItems()) {
        if (item->enabled()) enabled.append(item->itemID());
    }
    enabledItemIDs_ = enabled;
    if (XQVanoSheetParent* parent = delegate()) parent->endSheet(this, continueResponse);
}
