/*
 * Keeps the overlay editor's list of items in an array controller and changes that list through
 * undoable add, delete and move operations. The canvas is bound to the controller's arranged
 * objects and selection, so a change made here reaches the drawing through the bindings, while
 * changes to the items themselves come back as the canvas's signals. List changes and item changes
 * share one undo manager. Both kinds of change end in changed(), which calls the handler unless a
 * load is running. The stacking commands only compute a target position and leave the reordering
 * to moveOverlaysToIndexes. Loading a description replaces the list without reporting a change and
 * clears the history.
 */
#include "Vano/Settings/Core/XQVanoOverlayEditorWindowController.h"

#include <QFontDatabase>
#include <algorithm>

#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "TLVSharedModels/Alert.h"

XQVanoOverlayEditorWindowController::XQVanoOverlayEditorWindowController(XQVanoOverlayEditorPorts ports,
                                                                         QObject* parent)
    : QObject(parent), ports_(std::move(ports)), alerts_(TLVSharedModels::AlertPresenter::make()) {
    // The canvas records item changes on the same history as the list operations here, so undo
    // steps back through both in the order they happened.
    overlayView_.setUndoManager(&undoManager_);
    connect(&overlayItemsController_, &Platform::ArrayController::arrangedObjectsChanged, this, [this] { changed(); });
    connect(&overlayView_, &XQVanoOverlayCanvas::itemChanged, this, [this] { changed(); });
    connect(&overlayView_, &XQVanoOverlayCanvas::picturesRefused, this,
            [this](const QString& why) { showPictureProblem(why); });
}

void XQVanoOverlayEditorWindowController::showPictureProblem(const QString& why) {
    alerts_->showError(
        TLVSharedModels::AlertDetails(QStringLiteral("The picture cannot be added."), why, {}, std::nullopt));
}

// The bindings end in the destructor's body, while the array controller and the canvas both still
// exist.
XQVanoOverlayEditorWindowController::~XQVanoOverlayEditorWindowController() {
    overlayView_.unbind(QStringLiteral("itemsArray"));
    overlayView_.unbind(QStringLiteral("selectionIndexes"));
}

// The content is emptied under loading_, so opening the window does not count as an edit. Only
// then is the canvas bound, to a list that is already in place.
void XQVanoOverlayEditorWindowController::windowDidLoad() {
    loading_ = true;
    overlayItemsController_.setContent({});
    loading_ = false;
    overlayView_.bind(QStringLiteral("itemsArray"), &overlayItemsController_, QStringLiteral("arrangedObjects"));
    overlayView_.bind(QStringLiteral("selectionIndexes"), &overlayItemsController_, QStringLiteral("selectionIndexes"));
    fontList_ = QFontDatabase::families();
    emit fontListChanged();
}

QList<int> XQVanoOverlayEditorWindowController::alignmentTags() {
    return {XQVanoTextOverlayItem::kLeftAlignment, XQVanoTextOverlayItem::kCenterAlignment,
            XQVanoTextOverlayItem::kRightAlignment};
}

// An equal frame returns early, so outputFrameChanged means a real change.
void XQVanoOverlayEditorWindowController::setOutputFrame(const XQVanoOverlayFrame& frame) {
    if (frame == outputFrame_) return;
    outputFrame_ = frame;
    emit outputFrameChanged();
}

// Reads the controller's content in list order, which is the stacking order from back to front.
// Objects that are not overlay items are passed over.
QList<XQVanoOverlayItemPtr> XQVanoOverlayEditorWindowController::overlayItems() const {
    QList<XQVanoOverlayItemPtr> items;
    for (const Platform::ObjectPtr& object : overlayItemsController_.content()) {
        if (auto item = std::dynamic_pointer_cast<XQVanoOverlayItem>(object)) items.append(item);
    }
    return items;
}

QList<XQVanoOverlayItemPtr> XQVanoOverlayEditorWindowController::selectedItems() const {
    QList<XQVanoOverlayItemPtr> items;
    for (const Platform::ObjectPtr& object : overlayItemsController_.selectedObjects()) {
        if (auto item = std::dynamic_pointer_cast<XQVanoOverlayItem>(object)) items.append(item);
    }
    return items;
}

// A list of item pointers does not convert to a list of base pointers as a whole, so each pointer
// is converted by itself. The objects stay shared, not copied.
Platform::ObjectList XQVanoOverlayEditorWindowController::objects(const QList<XQVanoOverlayItemPtr>& items) const {
    Platform::ObjectList list;
    for (const XQVanoOverlayItemPtr& item : items) list.append(item);
    return list;
}

void XQVanoOverlayEditorWindowController::changed() {
    if (!loading_ && changedHandler_) changedHandler_();
}

// ---- adding

QPointF XQVanoOverlayEditorWindowController::originFor(const std::optional<QPointF>& at) const {
    return at.value_or(XQVanoOverlayCanvas::kDefaultOrigin);
}

// Text and bounds are set before the item joins the list. The canvas records changes of the items
// it observes, so filling the item in afterwards would put extra steps on the undo history.
void XQVanoOverlayEditorWindowController::addTextBox(std::optional<QPointF> at) {
    auto item = std::make_shared<XQVanoTextOverlayItem>();
    item->setTokenString(QStringLiteral("New Text Box"));
    item->setBounds(QRectF(originFor(at), XQVanoOverlayCanvas::kTextBoxSize));
    item->setOverlayView(&overlayView_);
    addOverlaysAtIndexes({item});
}

// The chooser answers through a callback that may run after this controller is gone, hence the
// guarded pointer. An empty path adds nothing.
void XQVanoOverlayEditorWindowController::addImage(std::optional<QPointF> at) {
    if (!ports_.chooseImageFile) return;
    const QPointer<XQVanoOverlayEditorWindowController> self(this);
    ports_.chooseImageFile([self, at](const QString& path) {
        if (self && !path.isEmpty()) self->addImageFromFile(path, at);
    });
}

// The picture is read before anything is added, so a file that gives none shows its error and
// leaves both the list and the undo history as they were.
void XQVanoOverlayEditorWindowController::addImageFromFile(const QString& path, std::optional<QPointF> at) {
    auto item = std::make_shared<XQVanoImageOverlayItem>();
    item->setImagePath(path);
    if (item->image().isNull()) {
        showPictureProblem(item->imageError());
        return;
    }
    item->setBounds(QRectF(originFor(at), XQVanoOverlayCanvas::kImageSize));
    item->setOverlayView(&overlayView_);
    addOverlaysAtIndexes({item});
}

void XQVanoOverlayEditorWindowController::addMetadataKey(const QString& key) {
    auto item = std::make_shared<XQVanoTextOverlayItem>();
    item->setTokenString(QStringLiteral("{{") + key + QStringLiteral("}}"));
    item->setBounds(QRectF(XQVanoOverlayCanvas::kDefaultOrigin, XQVanoOverlayCanvas::kTextBoxSize));
    item->setOverlayView(&overlayView_);
    addOverlaysAtIndexes({item});
}

// Categories are sorted without regard to case, and those that differ only in case keep the
// helper's order. Keys keep the helper's order too. Hidden keys are left out, and so is a category
// that has no other keys.
QList<XQVanoOverlayEditorWindowController::MetadataMenuCategory> XQVanoOverlayEditorWindowController::buildMetadataMenu(
    const XQMetadataLookupHelper& helper) {
    QStringList categories = helper.allCategories();
    std::stable_sort(categories.begin(), categories.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    QList<MetadataMenuCategory> menu;
    for (const QString& category : categories) {
        MetadataMenuCategory entry{category, {}};
        for (const QString& key : helper.commonKeysForCategory(category)) {
            if (!helper.isHiddenKey(key)) entry.entries.append({helper.displayStringForKey(key), key});
        }
        if (!entry.entries.isEmpty()) menu.append(entry);
    }
    return menu;
}

QList<XQVanoOverlayEditorWindowController::MetadataMenuCategory>
XQVanoOverlayEditorWindowController::buildMetadataMenu() {
    return buildMetadataMenu(XQMetadataLookupHelper::sharedHelper());
}

// ---- stacking

bool XQVanoOverlayEditorWindowController::placeFits(Action action) const {
    // Tells whether a stacking command has room. Sending to the back or front needs only a
    // selection. Moving by one also needs a free place beyond the selection: with five items and 1
    // and 3 selected, both directions fit, but with 0 selected backward does not, and with 4
    // selected forward does not.
    const Platform::IndexSet selection = overlayItemsController_.selectionIndexes();
    if (selection.isEmpty()) return false;
    const qsizetype last = overlayItemsController_.arrangedObjects().size() - 1;
    switch (action) {
        case Action::moveBackward:
            return selection.firstIndex() >= 1;
        case Action::moveForward:
            // The block's last place would be one past the highest selected index.
            return selection.lastIndex() + 1 <= last;
        default:
            return true;
    }
}

bool XQVanoOverlayEditorWindowController::validateAction(Action action) const {
    switch (action) {
        case Action::sendToBack:
        case Action::sendToFront:
        case Action::moveBackward:
        case Action::moveForward:
            return placeFits(action);
        default:
            return true;
    }
}

// Gathers the selected items, even scattered ones, into one unbroken block starting at first,
// keeping their order among themselves. The name is set after the move because the move registers
// the undo step it belongs to.
void XQVanoOverlayEditorWindowController::moveSelectionTo(qsizetype first, const QString& actionName) {
    const QList<XQVanoOverlayItemPtr> items = selectedItems();
    const qsizetype count = overlayItemsController_.arrangedObjects().size();
    if (items.isEmpty() || first < 0 || first + items.size() > count) return;
    moveOverlaysToIndexes(items, Platform::IndexSet::range(first, first + items.size() - 1));
    undoManager_.setActionName(actionName);
}

void XQVanoOverlayEditorWindowController::sendToBack() {
    if (placeFits(Action::sendToBack)) moveSelectionTo(0, QStringLiteral("Send to Back"));
}

void XQVanoOverlayEditorWindowController::sendToFront() {
    if (!placeFits(Action::sendToFront)) return;
    // The block must end at the last index: with five items and two selected it starts at 3 and
    // fills 3 and 4.
    const qsizetype n = overlayItemsController_.selectionIndexes().count();
    moveSelectionTo(overlayItemsController_.arrangedObjects().size() - n, QStringLiteral("Bring to Front"));
}

void XQVanoOverlayEditorWindowController::moveBackward() {
    if (!placeFits(Action::moveBackward)) return;
    // The block starts one place below the lowest selected item: 2 and 4 become 1 and 2.
    moveSelectionTo(overlayItemsController_.selectionIndexes().firstIndex() - 1, QStringLiteral("Send Backward"));
}

void XQVanoOverlayEditorWindowController::moveForward() {
    if (!placeFits(Action::moveForward)) return;
    const Platform::IndexSet selection = overlayItemsController_.selectionIndexes();
    // The block ends one place above the highest selected item, so it starts at last + 1 - (count
    // - 1). With 1 and 3 selected that is 3 - 2 + 2 = 3, and the block fills 3 and 4.
    moveSelectionTo(selection.lastIndex() - selection.count() + 2, QStringLiteral("Bring Forward"));
}

// ---- undoable list operations

void XQVanoOverlayEditorWindowController::addOverlaysAtIndexes(const QList<XQVanoOverlayItemPtr>& items,
                                                               const std::optional<Platform::IndexSet>& indexes) {
    if (items.isEmpty()) return;
    // Adding and deleting are each other's inverse: each registers the other, so an undo registers
    // its own redo. The closure shares ownership of the items, so the same objects come back, not
    // copies.
    undoManager_.registerUndo(this, [this, items] { deleteOverlays(items); });
    if (indexes) {
        overlayItemsController_.insertObjectsAtArrangedObjectIndexes(objects(items), *indexes);
    } else {
        overlayItemsController_.addObjects(objects(items));
    }
    if (!undoManager_.isUndoing())
        undoManager_.setActionName(items.size() == 1 ? QStringLiteral("Add Overlay") : QStringLiteral("Add Overlays"));
}

// Collects the items in list order, whatever order they were passed in, so that items and indexes
// pair up when the undo reinserts them. Deleting D and B from A, B, C, D records B, D with 1 and
// 3. Items not in the list are ignored, and if none is left no step is recorded.
void XQVanoOverlayEditorWindowController::deleteOverlays(const QList<XQVanoOverlayItemPtr>& items) {
    if (items.isEmpty()) return;
    const Platform::ObjectList arranged = overlayItemsController_.arrangedObjects();
    Platform::IndexSet indexes;
    QList<XQVanoOverlayItemPtr> present;
    for (qsizetype i = 0; i < arranged.size(); ++i) {
        for (const XQVanoOverlayItemPtr& item : items) {
            if (arranged[i] == item) {
                indexes.insert(i);
                present.append(item);
            }
        }
    }
    if (present.isEmpty()) return;
    undoManager_.registerUndo(this, [this, present, indexes] { addOverlaysAtIndexes(present, indexes); });
    overlayItemsController_.removeObjects(objects(present));
    if (!undoManager_.isUndoing()) {
        undoManager_.setActionName(present.size() == 1 ? QStringLiteral("Delete Overlay")
                                                       : QStringLiteral("Delete Overlays"));
    }
}

// Takes the items out and puts them back at the given indexes, paired in list order. Moving A and
// C of A, B, C, D to 2 and 3 leaves B, D, then gives B, D, A, C. The undo is the same call with
// the old indexes 0 and 2, which restores A, B, C, D.
void XQVanoOverlayEditorWindowController::moveOverlaysToIndexes(const QList<XQVanoOverlayItemPtr>& items,
                                                                const Platform::IndexSet& indexes) {
    const Platform::ObjectList arranged = overlayItemsController_.arrangedObjects();
    Platform::IndexSet old;
    QList<XQVanoOverlayItemPtr> present;
    for (qsizetype i = 0; i < arranged.size(); ++i) {
        for (const XQVanoOverlayItemPtr& item : items) {
            if (arranged[i] == item) {
                old.insert(i);
                present.append(item);
            }
        }
    }
    // With one index per item and none beyond the list, each insertion below, made in ascending
    // order, lands within the list or right at its end.
    if (present.isEmpty() || present.size() != indexes.count()) return;
    if (indexes.lastIndex() >= arranged.size()) return;
    Platform::ObjectList remaining = arranged;
    for (const XQVanoOverlayItemPtr& item : present) remaining.removeOne(item);
    // One change of the content: the canvas and the pane see the new order once.
    qsizetype next = 0;
    for (const qsizetype index : indexes) remaining.insert(index, present[next++]);
    undoManager_.registerUndo(this, [this, present, old] { moveOverlaysToIndexes(present, old); });
    overlayItemsController_.setContent(remaining);
    // The old indexes would now point at other items, so the selection is set to where the moved
    // ones landed. This holds for undo and redo as well.
    overlayItemsController_.setSelectionIndexes(indexes);
}

// Both delete keys count as handled even when nothing is selected.
bool XQVanoOverlayEditorWindowController::keyDown(int key) {
    if (key != Qt::Key_Backspace && key != Qt::Key_Delete) return false;
    const QList<XQVanoOverlayItemPtr> selected = selectedItems();
    if (!selected.isEmpty()) deleteOverlays(selected);
    return true;
}

// ---- dictionaries

QVariantList XQVanoOverlayEditorWindowController::overlayItemsDescription() const {
    QVariantList list;
    for (const XQVanoOverlayItemPtr& item : overlayItems()) list.append(item->settingsDictionary());
    return list;
}

// Replaces the whole list directly on the controller, not through the undoable operations, with
// loading_ set so that the handler does not take the load for an edit.
void XQVanoOverlayEditorWindowController::loadOverlayItemsDescription(const QVariantList& items) {
    loading_ = true;
    overlayItemsController_.removeObjectsAtArrangedObjectIndexes(
        Platform::IndexSet::range(0, overlayItemsController_.arrangedObjects().size() - 1));
    Platform::ObjectList loaded;
    for (const QVariant& dictionary : items) {
        XQVanoOverlayItemPtr item = XQVanoOverlayItem::createOverlayItemFromSettingsDictionary(dictionary);
        // An entry that yields no item is skipped, and the rest keep their order.
        if (!item) continue;
        item->setOverlayView(&overlayView_);
        loaded.append(item);
    }
    overlayItemsController_.addObjects(loaded);
    overlayItemsController_.setSelectionIndexes({});
    // Earlier steps hold items of the replaced list, and undoing one would bring them into the new
    // list.
    undoManager_.removeAllActions();
    loading_ = false;
}
