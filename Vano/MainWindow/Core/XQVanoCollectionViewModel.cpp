#include "Vano/MainWindow/Core/XQVanoCollectionViewModel.h"

#include <QMetaMethod>
#include <QSet>
#include <QtDebug>
#include <cmath>

using Platform::IndexSet;
using Platform::NotFound;
using Platform::ObjectList;
using Platform::ObjectPtr;

namespace {

const QString kItemsArray = QStringLiteral("itemsArray");
const QString kSelectionIndexes = QStringLiteral("selectionIndexes");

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

void XQVanoCollectionViewModel::addItem(const ObjectPtr& item) {
    if (!item) return;
    const ControllerFactory* factory = viewControllerClassForItem(*item);
    if (!factory) return;
    ControllerPtr controller = (*factory)();
    if (!controller) return;
    Entry entry{item, controller, {}};
    entry.sizeObservation = connect(controller.get(), &XQVanoCollectionItemViewController::sizeChanged, this,
                                    &XQVanoCollectionViewModel::controllerSizeDidChange);
    controller->setRepresentedObject(item);
    itemsArray_.append(item);
    itemLookup_.insert(item.get(), std::move(entry));
    controllersStale_ = true;
    if (host_) {
        host_->setNeedsUpdateConstraints();
        host_->setNeedsDisplay();
    }
}

void XQVanoCollectionViewModel::deleteItem(const ObjectPtr& item) { deleteItem(item, true); }

void XQVanoCollectionViewModel::deleteItem(const ObjectPtr& item, bool layOut) {
    if (!item) return;
    itemWillBeDeleted(*item);
    const auto found = itemLookup_.find(item.get());
    const ControllerPtr controller = found != itemLookup_.end() ? found->controller : nullptr;
    if (controller) {
        controller->setRepresentedObject(nullptr);
        disconnect(found->sizeObservation);
    }
    if (layOut) updateLayoutCache();
    itemsArray_.removeAll(item);
    itemLookup_.remove(item.get());
    controllersStale_ = true;
    // A view never made is not made now.
    if (controller && controller->hasLoadedView()) removeFromTree(*controller);
    if (host_) {
        host_->setNeedsUpdateConstraints();
        host_->setNeedsDisplay();
    }
}

XQVanoCollectionItemViewController* XQVanoCollectionViewModel::controllerForItem(const QObject* item) const {
    const auto found = itemLookup_.constFind(item);
    return found == itemLookup_.constEnd() ? nullptr : found->controller.get();
}

XQVanoCollectionItemViewController* XQVanoCollectionViewModel::controllerAtIndex(qsizetype index) const {
    if (index < 0 || index >= itemsArray_.size()) return nullptr;
    return controllerForItem(itemsArray_[index].get());
}

qsizetype XQVanoCollectionViewModel::indexOfController(const XQVanoCollectionItemViewController* controller) const {
    if (!controller) return NotFound;
    const QObject* item = nullptr;
    for (auto entry = itemLookup_.constBegin(); entry != itemLookup_.constEnd(); ++entry) {
        if (entry->controller.get() != controller) continue;
        if (item) return NotFound;
        item = entry.key();
    }
    return item ? indexOfObject(itemsArray_, item) : NotFound;
}

qsizetype XQVanoCollectionViewModel::indexOfView(const QObject* view) const {
    for (const QObject* candidate = view; candidate; candidate = candidate->parent()) {
        for (qsizetype index = 0; index < itemsArray_.size(); ++index) {
            const XQVanoCollectionItemViewController* controller = controllerAtIndex(index);
            if (controller && controller->viewIfLoaded() == candidate) return index;
        }
    }
    return NotFound;
}

// MARK: - Layout and display

void XQVanoCollectionViewModel::updateLayoutCache() {
    if (controllersStale_) {
        // An item without a controller takes a place of no size.
        arrangedControllers_.clear();
        arrangedControllers_.reserve(itemsArray_.size());
        for (const ObjectPtr& item : std::as_const(itemsArray_)) {
            const auto found = itemLookup_.constFind(item.get());
            arrangedControllers_.append(found == itemLookup_.constEnd() ? nullptr : found->controller);
        }
        controllersStale_ = false;
    }
    // The lists keep their memory from pass to pass: a pass runs before every draw.
    layoutItems_.clear();
    layoutItems_.reserve(arrangedControllers_.size());
    for (const ControllerPtr& controller : std::as_const(arrangedControllers_)) {
        layoutItems_.append(
            controller ? XQVanoFlowLayoutItem{controller->size(), controller->paddingTop(), controller->paddingBottom()}
                       : XQVanoFlowLayoutItem{});
    }
    XQVanoFlowLayout(host_ ? host_->frameWidth() : 0, verticalPadding_, minPadding_, layoutItems_, layoutBounds_);
    const QList<QRectF>& bounds = layoutBounds_;
    // The records are written over in place: the same controllers mostly stand where they stood.
    const qsizetype count = bounds.size() + attachmentItemControllers_.size();
    layoutCache_.resize(count);
    for (qsizetype index = 0; index < bounds.size(); ++index) {
        XQVanoCollectionLayoutCacheItem& record = layoutCache_[index];
        if (record.controller != arrangedControllers_[index]) record.controller = arrangedControllers_[index];
        record.bounds = bounds[index];
    }
    for (qsizetype index = 0; index < attachmentItemControllers_.size(); ++index) {
        const ControllerPtr& attachment = attachmentItemControllers_[index];
        layoutCache_[bounds.size() + index].controller = attachment;
        layoutCache_[bounds.size() + index].bounds = layoutAttachmentItemController(*attachment);
    }
}

QRectF XQVanoCollectionViewModel::cachedPositionForController(
    const XQVanoCollectionItemViewController* controller) const {
    for (const XQVanoCollectionLayoutCacheItem& record : layoutCache_) {
        if (controller && record.controller.get() == controller) return record.bounds;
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
    viewsInTree_.insert(&controller, ++treeInsertions_);
    if (host_) host_->addControllerView(controller);
}

void XQVanoCollectionViewModel::removeFromTree(XQVanoCollectionItemViewController& controller) {
    if (!viewsInTree_.remove(&controller)) return;
    if (host_) host_->removeControllerView(controller);
}

void XQVanoCollectionViewModel::showRecordsIn(const QRectF& rect) {
    updateLayoutCache();
    // A copy: what the host does with a view may lead to another layout.
    const QList<XQVanoCollectionLayoutCacheItem> records = layoutCache_;
    for (const XQVanoCollectionLayoutCacheItem& record : records) {
        if (!record.controller) continue;
        if (record.bounds.intersects(rect)) {
            addToTree(*record.controller);
        } else if (record.controller->hasLoadedView()) {
            removeFromTree(*record.controller);
        }
    }
}

void XQVanoCollectionViewModel::prepareContentInRect(const QRectF& rect) {
    showRecordsIn(rect);
    if (host_) host_->setNeedsUpdateConstraints();
}

QRectF XQVanoCollectionViewModel::frameForRecord(const XQVanoCollectionLayoutCacheItem& record) const {
    if (!std::isinf(record.bounds.width()) || !record.controller) return record.bounds;
    const double left = record.controller->paddingLeft();
    const double width = (host_ ? host_->frameWidth() : 0) - left - record.controller->paddingRight();
    return QRectF(left, record.bounds.y(), std::max(0.0, width), record.bounds.height());
}

void XQVanoCollectionViewModel::updateConstraints() {
    if (!host_) return;
    const QRectF visible = host_->visibleRect();
    showRecordsIn(visible);
    double lowest = 0;
    const QList<XQVanoCollectionLayoutCacheItem> records = layoutCache_;
    for (const XQVanoCollectionLayoutCacheItem& record : records) {
        lowest = std::max(lowest, record.bounds.y() + record.bounds.height());
        if (!record.controller) continue;
        if (record.bounds.intersects(visible)) addToTree(*record.controller);
        if (isViewInTree(record.controller.get()))
            host_->placeControllerView(*record.controller, frameForRecord(record));
    }
    host_->setMinimumContentHeight(verticalPadding_ + lowest);
}

void XQVanoCollectionViewModel::addAttachmentItemController(const ControllerPtr& controller) {
    if (!controller) return;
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
    return QRectF();
}

void XQVanoCollectionViewModel::scrollToDisplayIndex(qsizetype index) {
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
    if (!std::isfinite(rect.width())) rect.setWidth(bounds.width());
    if (!std::isfinite(rect.height())) rect.setHeight(bounds.height());
    QMetaObject::invokeMethod(
        this,
        [this, rect] {
            if (host_) host_->scrollRectToVisible(rect);
        },
        Qt::QueuedConnection);
}

// MARK: - Selection and input

void XQVanoCollectionViewModel::setSelectionIndexes(const IndexSet& indexes) {
    if (indexes == selectionIndexes_) return;
    for (const qsizetype index : selectionIndexes_) {
        if (indexes.contains(index)) continue;
        if (XQVanoCollectionItemViewController* controller = controllerAtIndex(index)) controller->setSelected(false);
    }
    for (const qsizetype index : indexes) {
        if (selectionIndexes_.contains(index)) continue;
        if (XQVanoCollectionItemViewController* controller = controllerAtIndex(index)) controller->setSelected(true);
    }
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
    if (!isDraggingSelection_ && allowDragSelection_ && QPointF::dotProduct(moved, moved) > 16) {
        isDraggingSelection_ = true;
    }
    boundingBoxFrame_ = QRectF(mouseDownPoint_, QSizeF(moved.x(), moved.y()));
    if (isDraggingSelection_ && host_) host_->showBoundingBox(area(boundingBoxFrame_));
}

IndexSet XQVanoCollectionViewModel::hitIndexes() const {
    IndexSet hits;
    const QRectF box = area(boundingBoxFrame_);
    for (const XQVanoCollectionLayoutCacheItem& record : layoutCache_) {
        if (!record.controller || !isViewInTree(record.controller.get())) continue;
        const qsizetype index = indexOfObject(itemsArray_, record.controller->representedObject().get());
        if (index == NotFound || controllerAtIndex(index) != record.controller.get()) continue;
        const QRectF frame = frameForRecord(record);
        if (isDraggingSelection_ ? frame.intersects(box) : frame.contains(mouseUpPoint_)) hits.insert(index);
    }
    return hits;
}

void XQVanoCollectionViewModel::mouseUp(const PointerEvent& event) {
    mouseUpPoint_ = event.position;
    const IndexSet hits = hitIndexes();
    IndexSet selection = selectionIndexes_;
    if (event.modifiers & Qt::ShiftModifier) {
        IndexSet added = hits;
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
        selection = hits;
    }
    setSelectionIndexes(selection);
    if (event.clickCount == 2) doubleClick(event);
    isDraggingSelection_ = false;
    if (host_) host_->hideBoundingBox();
    mouseDownPoint_ = QPointF();
}

ObjectPtr XQVanoCollectionViewModel::rightMouseDown(const QPointF& point) {
    const XQVanoCollectionLayoutCacheItem* under = nullptr;
    quint64 latest = 0;
    for (const XQVanoCollectionLayoutCacheItem& record : std::as_const(layoutCache_)) {
        if (!record.controller) continue;
        const auto inTree = viewsInTree_.constFind(record.controller.get());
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
    for (const Entry& entry : std::as_const(itemLookup_)) entry.controller->setSelectedForContextualMenu(false);
}

void XQVanoCollectionViewModel::doubleClick(const PointerEvent&) {}

// MARK: - Bindings

bool XQVanoCollectionViewModel::bind(const QString& binding, QObject* observable, const QString& keyPath,
                                     const QVariantMap& options) {
    if (binding != kItemsArray && binding != kSelectionIndexes) return false;
    unbind(binding);
    if (!observable) return false;
    const QMetaObject* meta = observable->metaObject();
    const int index = meta->indexOfProperty(keyPath.toUtf8().constData());
    const QMetaProperty property = index >= 0 ? meta->property(index) : QMetaProperty();
    if (!property.hasNotifySignal()) {
        qWarning("Cannot bind \"%s\" to %s.%s: no such property that notifies its changes", qPrintable(binding),
                 meta->className(), qPrintable(keyPath));
        return false;
    }
    const char* slot = binding == kItemsArray ? "itemsArrayDidChange()" : "selectionIndexesDidChange()";
    const QMetaMethod method = staticMetaObject.method(staticMetaObject.indexOfSlot(slot));
    Binding record{
        {observable, keyPath, options}, property, connect(observable, property.notifySignal(), this, method)};
    bindingInfo_.insert(binding, std::move(record));
    if (host_) host_->setNeedsDisplay();
    return true;
}

void XQVanoCollectionViewModel::unbind(const QString& binding) {
    const auto found = bindingInfo_.find(binding);
    if (found == bindingInfo_.end()) return;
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
    const auto binding = bindingInfo_.constFind(kItemsArray);
    if (binding != bindingInfo_.constEnd() && binding->info.observedObject) {
        const QVariant value = binding->property.read(binding->info.observedObject.data());
        if (!Platform::isBindingMarker(value)) {
            const ObjectList items = value.value<ObjectList>();
            QSet<const QObject*> shown;
            for (const ObjectPtr& item : std::as_const(itemsArray_)) shown.insert(item.get());
            QSet<const QObject*> wanted;
            for (const ObjectPtr& item : items) {
                wanted.insert(item.get());
                if (!shown.contains(item.get())) {
                    addItem(item);
                    shown.insert(item.get());
                }
            }
            // One layout before the deletions stands for the one each would make.
            updateLayoutCache();
            const ObjectList before = itemsArray_;
            for (const ObjectPtr& item : before) {
                if (!wanted.contains(item.get())) deleteItem(item, false);
            }
            itemsArray_ = items;
            controllersStale_ = true;
        }
    }
    if (host_) host_->setNeedsDisplay();
}

void XQVanoCollectionViewModel::selectionIndexesDidChange() {
    const auto binding = bindingInfo_.constFind(kSelectionIndexes);
    if (binding != bindingInfo_.constEnd() && binding->info.observedObject) {
        const QVariant value = binding->property.read(binding->info.observedObject.data());
        if (!Platform::isBindingMarker(value)) setSelectionIndexes(value.value<IndexSet>());
    }
    if (host_) host_->setNeedsDisplay();
}

void XQVanoCollectionViewModel::controllerSizeDidChange() {
    if (!host_) return;
    updateConstraints();
    host_->layoutSubtreeNow();
    host_->setNeedsDisplay();
}
