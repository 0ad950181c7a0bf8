/*
 * Keeps the items of a collection, their controllers, their layout and the selection in step with
 * two bound properties. A change of the bound list reaches takeItems(), which makes and drops
 * controllers and lowers the marks up to which controllers, places and layout are still good. The
 * next updateLayoutCache() works again from those marks, and showRecordsIn() then puts the views
 * meeting a rectangle in the tree and releases distant ones. Additions at the end wait for the
 * event loop, so queries call applyPendingBindings() before they read the items. Pointer events
 * set the selection.
 */
#include "Vano/MainWindow/Core/XQVanoCollectionViewModel.h"

#include <QMetaMethod>
#include <QSet>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/Dispatch.h"

using Platform::IndexSet;
using Platform::NotFound;
using Platform::ObjectList;
using Platform::ObjectPtr;

namespace {

const QString kItemsArray = QStringLiteral("itemsArray");
const QString kSelectionIndexes = QStringLiteral("selectionIndexes");

// Compares addresses and stops at the first match, so for an item standing twice deleteItem()
// redoes the work from its earlier place.
qsizetype indexOfObject(const ObjectList& list, const QObject* object) {
    for (qsizetype index = 0; index < list.size(); ++index) {
        if (list[index].get() == object) return index;
    }
    return NotFound;
}

// A rectangle of any sign as the area it covers.
QRectF area(const QRectF& rect) { return rect.normalized(); }

}  // namespace

XQVanoCollectionViewModel::XQVanoCollectionViewModel(QObject* parent) : QObject(parent) {}

XQVanoCollectionViewModel::~XQVanoCollectionViewModel() = default;

// MARK: - Registry and items

void XQVanoCollectionViewModel::registerViewControllerClass(ControllerFactory factory, const QMetaObject& itemClass) {
    viewControllerFactoryLookup_.insert(&itemClass, std::move(factory));
}

// Climbs from the item's own class through its superclasses, so the nearest registered class wins.
// The result points into the lookup table and is good until that table changes.
const XQVanoCollectionViewModel::ControllerFactory* XQVanoCollectionViewModel::viewControllerClassForItem(
    const QObject& item) const {
    // The root class is never looked up.
    for (const QMetaObject* meta = item.metaObject(); meta && meta != &QObject::staticMetaObject;
         meta = meta->superClass()) {
        const auto found = viewControllerFactoryLookup_.constFind(meta);
        if (found != viewControllerFactoryLookup_.constEnd()) return &found.value();
    }
    return nullptr;
}

// False for a null item, one that already has an entry, one of no registered class, or a factory
// that gives nothing. addItem() then refuses the item, while takeItems() keeps it in the list
// without a controller of its own making. An item standing twice in a bound list therefore shares
// one controller.
bool XQVanoCollectionViewModel::makeEntry(const ObjectPtr& item) {
    if (!item || itemLookup_.contains(item.get())) return false;
    const ControllerFactory* factory = viewControllerClassForItem(*item);
    if (!factory) return false;
    ControllerPtr controller = (*factory)();
    if (!controller) return false;
    Entry entry{item, controller, {}, {}};
    entry.sizeObservation = connect(controller.get(), &XQVanoCollectionItemViewController::sizeChanged, this,
                                    &XQVanoCollectionViewModel::controllerSizeDidChange);
    entry.paddingObservation = connect(controller.get(), &XQVanoCollectionItemViewController::paddingChanged, this,
                                       [this, changed = controller.get()] { layoutNoLongerGoodFrom(changed); });
    // Handed over after both connections are made, so a size or padding that an override changes
    // while taking its item is already noticed.
    controller->setRepresentedObject(item);
    itemLookup_.insert(item.get(), std::move(entry));
    return true;
}

void XQVanoCollectionViewModel::dropEntry(const ObjectPtr& item) {
    itemWillBeDeleted(*item);
    const auto found = itemLookup_.find(item.get());
    if (found == itemLookup_.end()) return;
    // A pointer of its own keeps the controller alive once the entry is erased, as it is still
    // needed for the tree below.
    const ControllerPtr controller = found->controller;
    controller->setRepresentedObject(nullptr);
    disconnect(found->sizeObservation);
    disconnect(found->paddingObservation);
    itemLookup_.erase(found);
    loadedItemViews_.remove(controller.get());
    // A view never made is not made now.
    if (controller->hasLoadedView()) removeFromTree(*controller);
}

// Runs the work once at a later turn of the event loop, however often it is asked for meanwhile.
// The flag is captured by reference, so it must be a member of this model; the queued call is
// discarded if the model is destroyed first.
void XQVanoCollectionViewModel::atNextTurn(bool& scheduled, void (XQVanoCollectionViewModel::*work)()) {
    if (scheduled) return;
    scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this, &scheduled, work] {
            // Cleared before the work runs, because the work may ask for its own next slice; with
            // the flag still set that request would be ignored and the rest would never be done.
            scheduled = false;
            (this->*work)();
        },
        Qt::QueuedConnection);
}

void XQVanoCollectionViewModel::releaseSlice() {
    Platform::MainThreadSlice slice;
    // The time is checked after an entry is handled, so every turn lets go of at least one and the
    // queue does shrink. Connections are cut first, so a controller that changes its size on
    // losing its item no longer starts a layout.
    while (!releasing_.empty()) {
        Entry entry = std::move(releasing_.back());
        releasing_.pop_back();
        disconnect(entry.sizeObservation);
        disconnect(entry.paddingObservation);
        entry.controller->setRepresentedObject(nullptr);
        if (slice.over()) break;
    }
    if (!releasing_.empty()) atNextTurn(releaseScheduled_, &XQVanoCollectionViewModel::releaseSlice);
}

// Lowers the marks to the first changed place; they rise again as later passes and lookups do the
// work. The list from before the change is needed because the known places were recorded against
// it. With places known up to 10 and a change at 4, the records for 4 to 9 go, but an item
// standing at both 2 and 6 is recorded at 2 and stays.
void XQVanoCollectionViewModel::itemsChangedFrom(qsizetype index, const ObjectList& before) {
    index = std::max<qsizetype>(0, index);
    controllersGoodUpTo_ = std::min(controllersGoodUpTo_, index);
    layoutGoodUpTo_ = std::min(layoutGoodUpTo_, index);
    // The places known from there on may be wrong now; an item also standing earlier keeps its first place.
    for (qsizetype at = index; at < std::min(itemIndexesUpTo_, before.size()); ++at) {
        const auto found = itemIndexes_.find(before[at].get());
        if (found != itemIndexes_.end() && *found == at) itemIndexes_.erase(found);
    }
    itemIndexesUpTo_ = std::min(itemIndexesUpTo_, index);
    if (host_) {
        host_->setNeedsUpdateConstraints();
        host_->setNeedsDisplay();
    }
}

qsizetype XQVanoCollectionViewModel::indexOfItem(const QObject* item) const {
    applyPendingBindings();
    if (!item) return NotFound;
    auto found = itemIndexes_.constFind(item);
    if (found == itemIndexes_.constEnd()) {
        // A miss indexes the whole rest of the array, continuing where the last lookup stopped. An
        // unknown item thus costs one walk after a change, and later lookups go straight to the
        // table. Insertion is skipped for items already there, which keeps the first place of a
        // repeated one.
        for (; itemIndexesUpTo_ < itemsArray_.size(); ++itemIndexesUpTo_) {
            const QObject* indexed = itemsArray_[itemIndexesUpTo_].get();
            if (!itemIndexes_.contains(indexed)) itemIndexes_.insert(indexed, itemIndexesUpTo_);
        }
        found = itemIndexes_.constFind(item);
    }
    return found == itemIndexes_.constEnd() ? NotFound : *found;
}

// Changes the model's own list and does not write to the bound property, as setSelectionIndexes()
// does for the selection. The next notified value is compared with the list as it stands after
// this.
void XQVanoCollectionViewModel::addItem(const ObjectPtr& item) {
    applyPendingBindings();
    if (!makeEntry(item)) return;
    itemsArray_.append(item);
    itemsChangedFrom(itemsArray_.size() - 1, itemsArray_);
}

void XQVanoCollectionViewModel::deleteItem(const ObjectPtr& item) {
    applyPendingBindings();
    if (!item) return;
    const ObjectList before = itemsArray_;
    const qsizetype first = indexOfObject(before, item.get());
    dropEntry(item);
    itemsArray_.removeAll(item);
    // For an item that was not in the list the new length is passed, so nothing placed so far is
    // counted as bad.
    itemsChangedFrom(first == NotFound ? itemsArray_.size() : first, before);
}

// Takes a whole new list but works only on what follows the common beginning. From A B C D to A B
// D E the first difference is at 2: E gets a controller, D keeps its own because makeEntry() finds
// its entry, C is dropped, and the layout stays good for the first two.
void XQVanoCollectionViewModel::takeItems(const ObjectList& items) {
    const ObjectList before = itemsArray_;
    // Where the two lists first differ: the items before keep their controllers, places and layout.
    const qsizetype common = std::min(before.size(), items.size());
    qsizetype first = 0;
    while (first < common && before[first] == items[first]) ++first;
    if (first == before.size() && first == items.size()) return;
    for (qsizetype index = first; index < items.size(); ++index) {
        makeEntry(items[index]);
        // Selected before it came (while items were taken in a slice a turn).
        if (selectionIndexes_.contains(index))
            if (XQVanoCollectionItemViewController* controller = controllerForItem(items[index].get()))
                controller->setSelected(true);
    }
    // Skipped for a pure addition at the end, where nothing can have left.
    if (first < before.size()) {
        // Items gone from the array leave; those only moved keep their controllers. When thousands leave at once,
        // the controllers never shown are let go a slice a turn.
        QSet<const QObject*> wanted;
        wanted.reserve(items.size());
        for (const ObjectPtr& item : items) wanted.insert(item.get());
        // Counts the old places after the first difference, including those of items that stay.
        // When it is false, the lookup below is left at end(), which sends each leaving item
        // through dropEntry(). Items with a loaded view also go that way, since their views must
        // leave the tree now.
        const bool many = before.size() - first > releaseInSlicesFrom;
        for (qsizetype index = first; index < before.size(); ++index) {
            const ObjectPtr& item = before[index];
            if (wanted.contains(item.get())) continue;
            const auto found = many ? itemLookup_.find(item.get()) : itemLookup_.end();
            if (found == itemLookup_.end() || found->controller->hasLoadedView()) {
                dropEntry(item);
                continue;
            }
            itemWillBeDeleted(*item);
            // The entry leaves the lookup at once although its controller is let go later, so an
            // item that comes back in between gets a new controller.
            releasing_.push_back(std::move(*found));
            itemLookup_.erase(found);
        }
        if (!releasing_.empty()) atNextTurn(releaseScheduled_, &XQVanoCollectionViewModel::releaseSlice);
    }
    itemsArray_ = items;
    itemsChangedFrom(first, before);
}

XQVanoCollectionItemViewController* XQVanoCollectionViewModel::controllerForItem(const QObject* item) const {
    applyPendingBindings();
    const auto found = itemLookup_.constFind(item);
    return found == itemLookup_.constEnd() ? nullptr : found->controller.get();
}

XQVanoCollectionItemViewController* XQVanoCollectionViewModel::controllerAtIndex(qsizetype index) const {
    applyPendingBindings();
    if (index < 0 || index >= itemsArray_.size()) return nullptr;
    return controllerForItem(itemsArray_[index].get());
}

// The represented item gives the answer directly in the usual case. The walk over the entries
// serves a controller whose represented item is not the one it was made for; if it is found under
// two items, no single place is right and the answer is NotFound.
qsizetype XQVanoCollectionViewModel::indexOfController(const XQVanoCollectionItemViewController* controller) const {
    if (!controller) return NotFound;
    applyPendingBindings();
    // Its item is the one it represents, when that item's controller it is.
    const QObject* represented = controller->representedObject().get();
    if (represented && controllerForItem(represented) == controller) return indexOfItem(represented);
    const QObject* item = nullptr;
    for (auto entry = itemLookup_.constBegin(); entry != itemLookup_.constEnd(); ++entry) {
        if (entry->controller.get() != controller) continue;
        if (item) return NotFound;
        item = entry.key();
    }
    return item ? indexOfItem(item) : NotFound;
}

qsizetype XQVanoCollectionViewModel::indexOfView(const QObject* view) const {
    applyPendingBindings();
    // Climbs the parents, so a view nested inside an item's view finds that item too. At each
    // level the views in the tree are tried before the whole list. A null view skips the loop and
    // gives NotFound.
    for (const QObject* candidate = view; candidate; candidate = candidate->parent()) {
        for (auto tree = viewsInTree_.constBegin(); tree != viewsInTree_.constEnd(); ++tree) {
            const XQVanoCollectionItemViewController* controller = tree.key();
            if (controller->viewIfLoaded() != candidate) continue;
            const qsizetype index = indexOfController(controller);
            if (index != NotFound) return index;
        }
        for (qsizetype index = 0; index < itemsArray_.size(); ++index) {
            const XQVanoCollectionItemViewController* controller = controllerAtIndex(index);
            if (controller && controller->viewIfLoaded() == candidate) return index;
        }
    }
    return NotFound;
}

// MARK: - Layout and display

void XQVanoCollectionViewModel::updateLayoutCache() {
    applyPendingBindings();
    const qsizetype count = itemsArray_.size();
    // The controllers from the first item that changed on; an item without a controller takes a place of no
    // size.
    if (controllersGoodUpTo_ < count || arrangedControllers_.size() != count) {
        // Keeps the pointers before the mark and looks up the rest: with 100 items and a mark of
        // 40, the first 40 stay and 60 are fetched again.
        arrangedControllers_.resize(std::min(controllersGoodUpTo_, count));
        arrangedControllers_.reserve(count);
        for (qsizetype index = arrangedControllers_.size(); index < count; ++index) {
            const auto found = itemLookup_.constFind(itemsArray_[index].get());
            arrangedControllers_.append(found == itemLookup_.constEnd() ? nullptr : found->controller);
        }
    }
    controllersGoodUpTo_ = count;
    const double width = host_ ? host_->frameWidth() : 0;
    // A new width or padding can move any item, so no earlier row can be kept.
    if (width != laidOutWidth_ || verticalPadding_ != laidOutVerticalPadding_ || minPadding_ != laidOutMinPadding_) {
        layoutGoodUpTo_ = 0;
        laidOutWidth_ = width;
        laidOutVerticalPadding_ = verticalPadding_;
        laidOutMinPadding_ = minPadding_;
    }
    // Laid out again from the row of the last item still good: the items after it may join that row.
    const qsizetype good = std::min({layoutGoodUpTo_, count, layoutBounds_.size()});
    XQVanoFlowLayoutRow row{0, verticalPadding_};
    if (good > 0) {
        // Finds the first row starting after the last good item and steps back one. With rows
        // starting at items 0, 4 and 8 and 6 good items, the last good one is item 5, so work
        // resumes at item 4 and items 0 to 3 stay put. With 8 good items it also resumes at 4,
        // because item 8 may now fit beside item 7.
        const auto after =
            std::upper_bound(layoutRows_.begin(), layoutRows_.end(), good - 1,
                             [](qsizetype index, const XQVanoFlowLayoutRow& r) { return index < r.first; });
        if (after != layoutRows_.begin()) row = *(after - 1);
    }
    ++layoutWork_.passes;
    // While there are items, the last row is placed again even if nothing changed. With none, the
    // layout is called just to empty bounds left from before.
    if (row.first < count || layoutBounds_.size() != count) {
        // The lists keep their memory from pass to pass.
        layoutItems_.resize(row.first);
        layoutItems_.reserve(count);
        for (qsizetype index = row.first; index < count; ++index) {
            const ControllerPtr& controller = arrangedControllers_[index];
            layoutItems_.append(controller ? XQVanoFlowLayoutItem{controller->size(), controller->paddingTop(),
                                                                  controller->paddingBottom()}
                                           : XQVanoFlowLayoutItem{});
        }
        XQVanoFlowLayout(width, verticalPadding_, minPadding_, layoutItems_, layoutBounds_, row, layoutRows_);
        layoutWork_.itemsPlaced += static_cast<quint64>(count - row.first);
    }
    layoutGoodUpTo_ = count;
    const QList<QRectF>& bounds = layoutBounds_;
    // The records are written over in place from that row on: those before stand where they stood.
    layoutCache_.resize(bounds.size() + attachmentItemControllers_.size());
    for (qsizetype index = row.first; index < bounds.size(); ++index) {
        XQVanoCollectionLayoutCacheItem& record = layoutCache_[index];
        if (record.controller != arrangedControllers_[index]) record.controller = arrangedControllers_[index];
        record.bounds = bounds[index];
    }
    // Attachment records stand after the items' records, so their positions shift with the number
    // of items and they are written again at every pass.
    for (qsizetype index = 0; index < attachmentItemControllers_.size(); ++index) {
        const ControllerPtr& attachment = attachmentItemControllers_[index];
        layoutCache_[bounds.size() + index].controller = attachment;
        layoutCache_[bounds.size() + index].bounds = layoutAttachmentItemController(*attachment);
    }
}

// Reads the cache as it stands, so a caller that needs current positions runs updateLayoutCache()
// first, as scrollToDisplayController() does. The record at the item's index is checked against
// the controller because the items may have changed since the last pass; failing that, all records
// are searched. An empty rectangle means that none was found.
QRectF XQVanoCollectionViewModel::cachedPositionForController(
    const XQVanoCollectionItemViewController* controller) const {
    if (!controller) return QRectF();
    // An item's record is at its index; attachments follow the items.
    const qsizetype index = indexOfItem(controller->representedObject().get());
    if (index != NotFound && index < layoutCache_.size() && layoutCache_[index].controller.get() == controller)
        return layoutCache_[index].bounds;
    for (const XQVanoCollectionLayoutCacheItem& record : layoutCache_) {
        if (record.controller.get() == controller) return record.bounds;
    }
    return QRectF();
}

QRectF XQVanoCollectionViewModel::cachedPositionForItem(const QObject* item) const {
    return cachedPositionForController(controllerForItem(item));
}

bool XQVanoCollectionViewModel::isViewInTree(const XQVanoCollectionItemViewController* controller) const {
    return viewsInTree_.contains(controller);
}

void XQVanoCollectionViewModel::addToTree(XQVanoCollectionItemViewController& controller) {
    if (viewsInTree_.contains(&controller)) return;
    // The growing number records the order in which views came in, by which rightMouseDown() picks
    // the latest. It is stored before the host is called, so a repeated request from within that
    // call returns at the test above.
    viewsInTree_.insert(&controller, ++treeInsertions_);
    if (host_) host_->addControllerView(controller);
    if (const ObjectPtr& item = controller.representedObject()) emit itemCameIntoView(item);
}

// Takes the view out of the tree without deleting it, so an item scrolled back into sight soon can
// show the same view. Deleting is left to releaseViewsFarFrom() and the controller's destructor.
void XQVanoCollectionViewModel::removeFromTree(XQVanoCollectionItemViewController& controller) {
    if (!viewsInTree_.remove(&controller)) return;
    if (host_) host_->removeControllerView(controller);
}

QList<qsizetype> XQVanoCollectionViewModel::recordsMeeting(const QRectF& rect) const {
    // Item records go down the view row by row, each row below the one before: the first row that may meet the
    // rectangle is the last one that starts above it.
    QList<qsizetype> meeting;
    const qsizetype items = std::min(layoutBounds_.size(), layoutCache_.size());
    // Rows are searched by the y they were placed from. With rows at 10, 110 and 210 and a
    // rectangle starting at 150, the search lands on 210 and the walk begins with the row at 110,
    // which may reach down into the rectangle.
    const auto after = std::upper_bound(layoutRows_.begin(), layoutRows_.end(), rect.top(),
                                        [](double top, const XQVanoFlowLayoutRow& row) { return top < row.y; });
    qsizetype index = after == layoutRows_.begin() ? 0 : (after - 1)->first;
    for (; index < items; ++index) {
        const QRectF& bounds = layoutCache_[index].bounds;
        // Items of one row share their top and later rows lie lower, so no item after this one can
        // meet the rectangle.
        if (bounds.top() > rect.bottom()) break;
        if (bounds.intersects(rect)) meeting.append(index);
    }
    // Attachments have no order down the view, so all are returned and the caller tests their
    // bounds.
    for (index = items; index < layoutCache_.size(); ++index) meeting.append(index);
    return meeting;
}

void XQVanoCollectionViewModel::showRecordsIn(const QRectF& rect) {
    updateLayoutCache();
    // Copies: what the host does with a view may lead to another layout.
    const QList<XQVanoCollectionLayoutCacheItem> records = layoutCache_;
    QSet<const XQVanoCollectionItemViewController*> meeting;
    const qsizetype items = layoutBounds_.size();
    for (const qsizetype index : recordsMeeting(rect)) {
        const XQVanoCollectionLayoutCacheItem& record = records[index];
        if (!record.controller) continue;
        if (record.bounds.intersects(rect)) {
            meeting.insert(record.controller.get());
            // Held weakly, so this table does not keep a dropped controller alive. Attachments are
            // not entered, which exempts their views from the release by distance.
            if (index < items) loadedItemViews_.insert(record.controller.get(), record.controller);
            addToTree(*record.controller);
        } else if (record.controller->hasLoadedView()) {
            removeFromTree(*record.controller);
        }
    }
    // Views in the tree whose records do not meet the rectangle leave it.
    const QList<const XQVanoCollectionItemViewController*> inTree = viewsInTree_.keys();
    // Walks a copy of the keys, since removal changes the table. The second test passes over a
    // controller that an earlier removal has already led out of the tree.
    for (const XQVanoCollectionItemViewController* controller : inTree) {
        if (meeting.contains(controller) || !viewsInTree_.contains(controller)) continue;
        removeFromTree(*const_cast<XQVanoCollectionItemViewController*>(controller));
    }
    releaseViewsFarFrom(rect);
}

// Deletes loaded item views that are out of the tree and beyond a margin above and below the
// rectangle. If the factor were 2, a rectangle from y 1000 to 1600 would keep views between -200
// and 2800. The margin spares views from being made anew on short scrolls back and forth.
void XQVanoCollectionViewModel::releaseViewsFarFrom(const QRectF& rect) {
    const double margin = rect.height() * viewsKeptWithinHeights;
    const QRectF kept = rect.adjusted(0, -margin, 0, margin);
    const qsizetype items = std::min(layoutBounds_.size(), layoutCache_.size());
    std::vector<ControllerPtr> far;
    for (auto loaded = loadedItemViews_.begin(); loaded != loadedItemViews_.end();) {
        ControllerPtr controller = loaded->lock();
        if (controller && controller->hasLoadedView() && viewsInTree_.contains(controller.get())) {
            ++loaded;
            continue;
        }
        if (controller && controller->hasLoadedView()) {
            const qsizetype index = indexOfItem(controller->representedObject().get());
            if (index != NotFound && index < items && layoutCache_[index].controller == controller &&
                layoutCache_[index].bounds.intersects(kept)) {
                ++loaded;
                continue;
            }
            far.push_back(std::move(controller));
        }
        // Reached for controllers that are gone, those without a loaded view and those just put
        // aside; erase() gives the next position, so this path does not advance by itself.
        loaded = loadedItemViews_.erase(loaded);
    }
    // Let go once the set is no longer walked: deleting a view may lead anywhere.
    for (const ControllerPtr& controller : far) controller->releaseView();
}

void XQVanoCollectionViewModel::prepareContentInRect(const QRectF& rect) {
    showRecordsIn(rect);
    // showRecordsIn() puts views in the tree without giving them frames; the updateConstraints()
    // pass asked for here does that.
    if (host_) host_->setNeedsUpdateConstraints();
}

// A full-width item keeps its infinite width in the cache, and its real frame is worked out here.
// In a view 300 wide with paddings of 10 on the left and 20 on the right it gets x 10 and width
// 270. A view narrower than the two paddings gives width 0, not a negative one.
QRectF XQVanoCollectionViewModel::frameForRecord(const XQVanoCollectionLayoutCacheItem& record) const {
    if (!std::isinf(record.bounds.width()) || !record.controller) return record.bounds;
    const double left = record.controller->paddingLeft();
    const double width = (host_ ? host_->frameWidth() : 0) - left - record.controller->paddingRight();
    return QRectF(left, record.bounds.y(), std::max(0.0, width), record.bounds.height());
}

void XQVanoCollectionViewModel::updateConstraints() {
    if (!host_) return;
    showRecordsIn(host_->visibleRect());
    // The views in the tree are placed, in the order of their records: the items', then the attachments'.
    const QList<XQVanoCollectionLayoutCacheItem> records = layoutCache_;
    const qsizetype items = layoutBounds_.size();
    QList<qsizetype> shown;
    for (auto tree = viewsInTree_.constBegin(); tree != viewsInTree_.constEnd(); ++tree) {
        const qsizetype index = indexOfItem(tree.key()->representedObject().get());
        if (index != NotFound && index < items && records[index].controller.get() == tree.key()) shown.append(index);
    }
    // The table of views in the tree is not ordered by place, hence the sort. Attachments are
    // added afterwards without a test, as the loop below passes over those not in the tree.
    std::sort(shown.begin(), shown.end());
    for (qsizetype index = items; index < records.size(); ++index) shown.append(index);
    for (const qsizetype index : shown) {
        const XQVanoCollectionLayoutCacheItem& record = records[index];
        if (record.controller && isViewInTree(record.controller.get()))
            host_->placeControllerView(*record.controller, frameForRecord(record));
    }
    // The lowest bottom: in the last row (each row lies below those before), or of an attachment.
    double lowest = 0;
    if (!layoutRows_.isEmpty()) {
        for (qsizetype index = layoutRows_.last().first; index < items; ++index)
            lowest = std::max(lowest, records[index].bounds.y() + records[index].bounds.height());
    }
    for (qsizetype index = items; index < records.size(); ++index)
        lowest = std::max(lowest, records[index].bounds.y() + records[index].bounds.height());
    // With a vertical padding of 10 and bottoms at 200 and 230 in the last row, the content is 240
    // high; with nothing laid out, just the padding remains.
    host_->setMinimumContentHeight(verticalPadding_ + lowest);
}

void XQVanoCollectionViewModel::addAttachmentItemController(const ControllerPtr& controller) {
    if (!controller) return;
    // An attachment's size and padding signals are not connected here, unlike an item
    // controller's, so changing them does not start a pass.
    attachmentItemControllers_.append(controller);
    if (host_) host_->setNeedsUpdateConstraints();
}

void XQVanoCollectionViewModel::removeAttachmentItemController(const XQVanoCollectionItemViewController* controller) {
    for (qsizetype index = 0; index < attachmentItemControllers_.size(); ++index) {
        if (attachmentItemControllers_[index].get() != controller) continue;
        const ControllerPtr removed = attachmentItemControllers_.takeAt(index);
        // Its view leaves with it; the cache keeps the record until the next layout.
        removeFromTree(*removed);
        break;
    }
    if (host_) host_->setNeedsUpdateConstraints();
}

QRectF XQVanoCollectionViewModel::layoutAttachmentItemController(XQVanoCollectionItemViewController&) {
    // An empty rectangle meets nothing, so showRecordsIn() keeps an attachment with these bounds
    // out of the tree.
    return QRectF();
}

void XQVanoCollectionViewModel::scrollToDisplayIndex(qsizetype index) {
    // Items still coming may hold the index: the scroll follows them, rather than take them all in now.
    if (itemsPending_) {
        // One index is remembered, so a later request replaces an earlier one;
        // applyPendingBindingsNow() carries it out once the items are in.
        pendingScroll_ = index;
        return;
    }
    scrollToDisplayController(controllerAtIndex(index));
}

void XQVanoCollectionViewModel::scrollToDisplayItem(const QObject* item) {
    scrollToDisplayController(controllerForItem(item));
}

void XQVanoCollectionViewModel::scrollToDisplayController(XQVanoCollectionItemViewController* controller) {
    if (!controller || !host_) return;
    updateLayoutCache();
    QRectF rect = cachedPositionForController(controller);
    const QRectF bounds = host_->bounds();
    // The cached width of a full-width item is infinite, which is no use as a scroll target, so
    // the visible size stands in for it.
    if (!std::isfinite(rect.width())) rect.setWidth(bounds.width());
    if (!std::isfinite(rect.height())) rect.setHeight(bounds.height());
    // Scrolls at a later turn to the rectangle worked out now; a layout in between does not
    // correct it. The host is tested again because it may have been unset by then.
    QMetaObject::invokeMethod(
        this,
        [this, rect] {
            if (host_) host_->scrollRectToVisible(rect);
        },
        Qt::QueuedConnection);
}

// MARK: - Selection and input

void XQVanoCollectionViewModel::setSelectionIndexes(const IndexSet& indexes) {
    applyPendingBindings();
    if (indexes == selectionIndexes_) return;
    // Controllers are told of differences alone: from {1, 2, 3} to {2, 3, 4}, item 1 is
    // deselected, 4 is selected, and 2 and 3 are left alone. Places without an item stay in the
    // set, and takeItems() selects their controllers when they arrive.
    for (const qsizetype index : selectionIndexes_) {
        if (indexes.contains(index)) continue;
        if (XQVanoCollectionItemViewController* controller = controllerAtIndex(index)) controller->setSelected(false);
    }
    for (const qsizetype index : indexes) {
        if (selectionIndexes_.contains(index)) continue;
        if (XQVanoCollectionItemViewController* controller = controllerAtIndex(index)) controller->setSelected(true);
    }
    // Stored before the write below, because the property's notification comes back through
    // selectionIndexesDidChange(); the equality test at the top then ends the round trip.
    selectionIndexes_ = indexes;
    const auto binding = bindingInfo_.constFind(kSelectionIndexes);
    if (binding != bindingInfo_.constEnd() && binding->info.observedObject) {
        binding->property.write(binding->info.observedObject.data(), QVariant::fromValue(indexes));
    }
}

void XQVanoCollectionViewModel::mouseDown(const PointerEvent& event) {
    mouseDownPoint_ = event.position;
    isDraggingSelection_ = false;
}

void XQVanoCollectionViewModel::mouseDragged(const PointerEvent& event) {
    const QPointF moved = event.position - mouseDownPoint_;
    // Compares squared distances, so a drag starts beyond 4 units: a move of (3, 2) gives 13 and
    // does not count, (3, 3) gives 18 and does. Once started it lasts until mouseUp(), even if the
    // pointer returns.
    if (!isDraggingSelection_ && allowDragSelection_ && QPointF::dotProduct(moved, moved) > 16) {
        isDraggingSelection_ = true;
    }
    // The size keeps its sign: dragging from (50, 50) to (20, 80) gives -30 by 30, which area()
    // turns into a 30 by 30 box at (20, 50).
    boundingBoxFrame_ = QRectF(mouseDownPoint_, QSizeF(moved.x(), moved.y()));
    if (isDraggingSelection_ && host_) host_->showBoundingBox(area(boundingBoxFrame_));
}

IndexSet XQVanoCollectionViewModel::hitIndexes() const {
    IndexSet hits;
    const QRectF box = area(boundingBoxFrame_);
    for (const XQVanoCollectionLayoutCacheItem& record : layoutCache_) {
        if (!record.controller || !isViewInTree(record.controller.get())) continue;
        const qsizetype index = indexOfItem(record.controller->representedObject().get());
        // Passes over attachments that represent no item, and records left from before the items
        // changed, whose controller is no longer the one at that place.
        if (index == NotFound || controllerAtIndex(index) != record.controller.get()) continue;
        const QRectF frame = frameForRecord(record);
        if (isDraggingSelection_ ? frame.intersects(box) : frame.contains(mouseUpPoint_)) hits.insert(index);
    }
    return hits;
}

void XQVanoCollectionViewModel::mouseUp(const PointerEvent& event) {
    applyPendingBindings();
    mouseUpPoint_ = event.position;
    const IndexSet hits = hitIndexes();
    IndexSet selection = selectionIndexes_;
    if (event.modifiers & Qt::ShiftModifier) {
        IndexSet added = hits;
        // One Shift hit extends the selection to a range. With {2, 5} selected, a hit on 8 makes a
        // range from 5 to 8, and a hit on 3 one from 3 to 5. Several hits, or none selected
        // before, are simply added. Shift is tested first, so it wins over Control.
        if (hits.count() == 1 && !selection.isEmpty()) {
            // Anchored at the highest selected index, not at the last click.
            const qsizetype last = selection.lastIndex();
            const qsizetype hit = hits.firstIndex();
            added = IndexSet::range(std::min(last, hit), std::max(last, hit));
        }
        selection.insert(added);
    } else if (event.modifiers & Qt::ControlModifier) {
        for (const qsizetype hit : hits) {
            if (selection.contains(hit)) {
                selection.remove(hit);
            } else {
                selection.insert(hit);
            }
        }
    } else {
        // A plain click where no item lies has no hits and so clears the selection.
        selection = hits;
    }
    setSelectionIndexes(selection);
    // Comes after the selection is set, so that the double click acts on the new one. The drag
    // flag is cleared later still, since hitIndexes() needed it.
    if (event.clickCount == 2) doubleClick(event);
    isDraggingSelection_ = false;
    if (host_) host_->hideBoundingBox();
    mouseDownPoint_ = QPointF();
}

ObjectPtr XQVanoCollectionViewModel::rightMouseDown(const QPointF& point) {
    applyPendingBindings();
    const XQVanoCollectionLayoutCacheItem* under = nullptr;
    quint64 latest = 0;
    for (const XQVanoCollectionLayoutCacheItem& record : std::as_const(layoutCache_)) {
        if (!record.controller) continue;
        const auto inTree = viewsInTree_.constFind(record.controller.get());
        // Of the views under the point, the one that came into the tree last is taken. The
        // indexOfView() test below leaves out records that lead to no item. The selection itself
        // does not change; menuDidClose() takes the mark away again.
        if (inTree == viewsInTree_.constEnd() || *inTree < latest) continue;
        if (indexOfView(record.controller->viewIfLoaded()) == NotFound) continue;
        if (!frameForRecord(record).contains(point)) continue;
        under = &record;
        latest = *inTree;
    }
    if (!under) return nullptr;
    under->controller->setSelectedForContextualMenu(true);
    return under->controller->representedObject();
}

void XQVanoCollectionViewModel::menuDidClose() {
    applyPendingBindings();
    // The marked controller is not remembered, so the mark is cleared on all of them.
    for (const Entry& entry : std::as_const(itemLookup_)) entry.controller->setSelectedForContextualMenu(false);
}

void XQVanoCollectionViewModel::doubleClick(const PointerEvent&) {}

// MARK: - Bindings

bool XQVanoCollectionViewModel::bind(const QString& binding, QObject* observable, const QString& keyPath,
                                     const QVariantMap& options) {
    if (binding != kItemsArray && binding != kSelectionIndexes) return false;
    // The old binding ends before the new one is checked, so a call that fails from here on leaves
    // this name unbound.
    unbind(binding);
    if (!observable) return false;
    const QMetaObject* meta = observable->metaObject();
    // The key path is looked up as one property name of the observed object; a dotted path is not
    // followed.
    const int index = meta->indexOfProperty(keyPath.toUtf8().constData());
    const QMetaProperty property = index >= 0 ? meta->property(index) : QMetaProperty();
    if (!property.hasNotifySignal()) {
        qWarning("Cannot bind \"%s\" to %s.%s: no such property that notifies its changes", qPrintable(binding),
                 meta->className(), qPrintable(keyPath));
        return false;
    }
    // The slot is found by its text, so renaming it compiles without complaint, but the connection
    // is then not made.
    const char* slot = binding == kItemsArray ? "itemsArrayDidChange()" : "selectionIndexesDidChange()";
    const QMetaMethod method = staticMetaObject.method(staticMetaObject.indexOfSlot(slot));
    Binding record{
        {observable, keyPath, options}, property, connect(observable, property.notifySignal(), this, method)};
    bindingInfo_.insert(binding, std::move(record));
    if (host_) host_->setNeedsDisplay();
    return true;
}

void XQVanoCollectionViewModel::unbind(const QString& binding) {
    // What came through the binding before it ended is taken in.
    applyPendingBindings();
    const auto found = bindingInfo_.find(binding);
    if (found == bindingInfo_.end()) return;
    // Ends the notifications alone; the items and the selection taken in so far stay.
    disconnect(found->observation);
    bindingInfo_.erase(found);
}

std::optional<XQVanoCollectionViewModel::BindingInfo> XQVanoCollectionViewModel::infoForBinding(
    const QString& binding) const {
    const auto found = bindingInfo_.constFind(binding);
    if (found == bindingInfo_.constEnd()) return std::nullopt;
    return found->info;
}

void XQVanoCollectionViewModel::itemsArrayDidChange() {
    if (host_) host_->setNeedsDisplay();
    // No value is stored while items are pending: the property is read again when they are taken
    // in, so further changes of any kind are covered by that one read.
    if (itemsPending_) return;
    const auto binding = bindingInfo_.constFind(kItemsArray);
    if (binding == bindingInfo_.constEnd() || !binding->info.observedObject) return;
    const QVariant value = binding->property.read(binding->info.observedObject.data());
    if (Platform::isBindingMarker(value)) return;
    const ObjectList items = value.value<ObjectList>();
    // Items added at the end wait for the event loop's turn, with those that follow them in this turn: a burst
    // of additions costs one pass. Any other change is taken in at once.
    const bool appended =
        items.size() > itemsArray_.size() && std::equal(itemsArray_.begin(), itemsArray_.end(), items.begin());
    // From A B to A B C the change waits; from A B to A C it is taken in now. An unchanged list
    // also comes here, and takeItems() returns without doing anything.
    if (!appended) return takeItems(items);
    itemsPending_ = true;
    scheduleBindings();
}

void XQVanoCollectionViewModel::selectionIndexesDidChange() {
    if (host_) host_->setNeedsDisplay();
    // A selection of items still to come waits for them.
    if (itemsPending_) {
        selectionPending_ = true;
        return;
    }
    const auto binding = bindingInfo_.constFind(kSelectionIndexes);
    if (binding != bindingInfo_.constEnd() && binding->info.observedObject) {
        const QVariant value = binding->property.read(binding->info.observedObject.data());
        if (!Platform::isBindingMarker(value)) setSelectionIndexes(value.value<IndexSet>());
    }
}

void XQVanoCollectionViewModel::scheduleBindings() {
    // If a query takes everything in before that turn comes, the call finds nothing pending and
    // does no work.
    atNextTurn(bindingsScheduled_, &XQVanoCollectionViewModel::applyPendingBindingsInSlices);
}

void XQVanoCollectionViewModel::applyPendingBindingsInSlices() { applyPendingBindingsNow(true); }

// Asked anything, the model first takes in what is pending, so that it answers as if it had been taken in at once;
// while thousands of new items are being taken in a slice a turn, it answers with those taken so far.
void XQVanoCollectionViewModel::applyPendingBindings() const {
    if ((itemsPending_ || selectionPending_) && !inSlices_)
        const_cast<XQVanoCollectionViewModel*>(this)->applyPendingBindingsNow(false);
}

// Items go first, then the selection, then the scroll, because the last two refer to places in the
// list. The bound property is read here, not when it changed, so the newest value is used.
void XQVanoCollectionViewModel::applyPendingBindingsNow(bool inSlices) {
    if (itemsPending_) {
        const auto binding = bindingInfo_.constFind(kItemsArray);
        const QVariant value = binding != bindingInfo_.constEnd() && binding->info.observedObject
                                   ? binding->property.read(binding->info.observedObject.data())
                                   : QVariant();
        ObjectList items = value.value<ObjectList>();
        if (inSlices && !Platform::isBindingMarker(value) && items.size() > itemsArray_.size()) {
            // Thousands of new items are taken in a slice a turn: the controllers made within the slice's time,
            // the rest at the next turn (or when the model is asked anything before).
            Platform::MainThreadSlice slice;
            // With 100 items taken, 5000 in the property and time for 300, this turn hands the
            // first 400 to takeItems() and the next one begins at 400. The time is checked after
            // each item, so every turn gets further.
            qsizetype taken = itemsArray_.size();
            while (taken < items.size()) {
                makeEntry(items[taken++]);
                if (slice.over()) break;
            }
            if (taken < items.size()) {
                // Set before takeItems(), whose lookups go through applyPendingBindings() and
                // would otherwise take in all the remaining items at once, undoing the slices.
                inSlices_ = true;
                takeItems(items.first(taken));
                scheduleBindings();
                // Leaves with the items still pending, so a waiting selection or scroll waits for
                // the last slice.
                return;
            }
        }
        inSlices_ = false;
        itemsPending_ = false;
        // When the binding is gone, the list read above is empty for want of a source, and taking
        // it would drop every item.
        if (!Platform::isBindingMarker(value) && binding != bindingInfo_.constEnd()) takeItems(items);
    }
    // The flag is cleared before the call, because setSelectionIndexes() itself asks for what is
    // pending and would come back here without end.
    if (std::exchange(selectionPending_, false)) selectionIndexesDidChange();
    if (pendingScroll_ != NotFound) scrollToDisplayIndex(std::exchange(pendingScroll_, NotFound));
}

void XQVanoCollectionViewModel::layoutNoLongerGoodFrom(const XQVanoCollectionItemViewController* controller) {
    const qsizetype index = indexOfController(controller);
    // The changed item itself counts as no longer good: after a change at 6 the last good item is
    // 5, and its row is laid out again, as item 6 may now fit there. A controller without a known
    // place makes the whole layout start over.
    layoutGoodUpTo_ = std::min(layoutGoodUpTo_, index == NotFound ? 0 : index);
}

void XQVanoCollectionViewModel::controllerSizeDidChange() {
    // sender() is known during a signal's delivery; in a direct call it is null, which leads to a
    // full layout.
    layoutNoLongerGoodFrom(qobject_cast<const XQVanoCollectionItemViewController*>(sender()));
    if (!host_) return;
    // A new size is laid out at once, whereas a new padding lowers the mark and waits for the next
    // pass.
    updateConstraints();
    host_->layoutSubtreeNow();
    host_->setNeedsDisplay();
}
