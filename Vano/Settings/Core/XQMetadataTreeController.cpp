/*
 * Shows a clip's metadata container as a Qt item model of two levels, collections above and their
 * items below, and edits the container by index path. The container holds the data; tops_ is a
 * mirror of what it displays, and synchronize brings that mirror in line through single row
 * removals, moves and insertions announced to the views. Changes made elsewhere arrive through an
 * observer, which leads to containerChanged on the main thread. Removing and inserting go the same
 * way round: they change the container first and then synchronize, so tops_ is not edited on its
 * own.
 */
#include "Vano/Settings/Core/XQMetadataTreeController.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

#include "Vano/Pipeline/XQVanoSourceClipItem.h"

namespace {

// Case is ignored, so a change reported for "Rotation" also reaches a collection whose key is
// "rotation".
bool sameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The collection's item, by identity; its index in metadataItems, or none.
std::optional<size_t> indexOfItem(const XQMetadataCollectionItem& collection, const XQMetadataItemPtr& item) {
    const std::vector<XQMetadataItemPtr> items = collection.metadataItems();
    const auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end()) return std::nullopt;
    return size_t(found - items.begin());
}

}  // namespace

// self_ holds nothing but a pointer to this object; observer calls keep it weakly, and once the
// controller is gone they find it expired.
XQMetadataTreeController::XQMetadataTreeController(const XQMetadataLookupHelper& lookup, QObject* parent)
    : QAbstractItemModel(parent),
      lookup_(lookup),
      self_(std::make_shared<XQMetadataTreeController*>(this)),
      selection_(this) {}

XQMetadataTreeController::~XQMetadataTreeController() {
    // Calls already queued for the main thread are not withdrawn by this; they end at the expired
    // weak reference.
    if (container_) container_->removeObserver(observerToken_);
}

void XQMetadataTreeController::setContainer(const XQMetadataContainerPtr& container) {
    // Setting the same container again keeps the rows, and with them the selection.
    if (container == container_) return;
    // The token belongs to the old container and has to be given back there before container_
    // changes.
    if (container_) container_->removeObserver(observerToken_);
    observerToken_ = 0;
    beginResetModel();
    // The entries go within the reset because child indexes carry their addresses, and a reset
    // invalidates those indexes.
    tops_.clear();
    container_ = container;
    endResetModel();
    // Observing begins before the first read, so a change reported from another thread in between
    // is queued and followed later.
    observe();
    synchronize();
}

void XQMetadataTreeController::observe() {
    if (!container_) return;
    observerToken_ = container_->addObserver([weak = std::weak_ptr(self_)](const QString& commonKey) {
        // Only the main thread looks through the weak reference: this object lives and goes there.
        const auto follow = [weak, commonKey] {
            if (const auto self = weak.lock()) (*self)->containerChanged(commonKey);
        };
        QCoreApplication* application = QCoreApplication::instance();
        // Without an application object there is no main event loop to post to, so the call then
        // runs on the spot.
        if (!application || QThread::currentThread() == application->thread())
            follow();
        else
            QMetaObject::invokeMethod(application, follow, Qt::QueuedConnection);
    });
}

void XQMetadataTreeController::containerChanged(const QString& commonKey) {
    // The set of rows must be right first, because the positions announced below are counted in
    // tops_.
    synchronize();
    for (size_t top = 0; top < tops_.size(); ++top) {
        Top& entry = *tops_[top];
        if (!sameKey(entry.collection->commonKey(), commonKey)) continue;
        entry.row->announceChange();
        emit dataChanged(index(int(top), keyColumn), index(int(top), valueColumn));
        for (Child& child : entry.children) child.row->announceChange();
        // Without children the last row would be -1, and the range would end in an invalid index.
        if (!entry.children.empty()) {
            const QModelIndex parent = index(int(top), keyColumn);
            emit dataChanged(index(0, keyColumn, parent), index(int(entry.children.size()) - 1, valueColumn, parent));
        }
    }
    // Sent even if no row matched, for example when synchronize has just removed the collection of
    // that key.
    emit rowsOfKeyChanged(commonKey);
}

std::vector<XQMetadataCollectionItemPtr> XQMetadataTreeController::shownCollections() const {
    return container_ ? container_->displayCollections() : std::vector<XQMetadataCollectionItemPtr>{};
}

void XQMetadataTreeController::synchronize() {
    // Brings tops_ in line in two passes. With A, B, C present and C, A, D to show, the first pass
    // removes B; in the second, position 0 finds C further down and moves it up, position 1
    // already holds A, and position 2 gets a new entry for D.
    const std::vector<XQMetadataCollectionItemPtr> shown = shownCollections();
    // Counting down means that an erased entry does not shift those still to be visited; the test
    // before the decrement lets the unsigned counter end after 0.
    for (size_t position = tops_.size(); position-- > 0;) {
        if (std::find(shown.begin(), shown.end(), tops_[position]->collection) != shown.end()) continue;
        beginRemoveRows(QModelIndex(), int(position), int(position));
        tops_.erase(tops_.begin() + std::ptrdiff_t(position));
        endRemoveRows();
    }
    for (size_t position = 0; position < shown.size(); ++position) {
        if (position < tops_.size() && tops_[position]->collection == shown[position]) continue;
        const auto later = std::find_if(tops_.begin() + std::ptrdiff_t(position), tops_.end(),
                                        [&](const auto& top) { return top->collection == shown[position]; });
        // An entry that shows up later is moved, not rebuilt, so its row objects and the address
        // its child indexes carry survive.
        if (later != tops_.end()) {
            const int from = int(later - tops_.begin());
            // The entry at position has just failed to match, so from is larger than position. The
            // move is therefore always upwards, and the destination needs no correction for the
            // entry taken out.
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), int(position));
            std::unique_ptr<Top> moved = std::move(*later);
            tops_.erase(later);
            tops_.insert(tops_.begin() + std::ptrdiff_t(position), std::move(moved));
            endMoveRows();
            continue;
        }
        auto top = std::make_unique<Top>();
        top->collection = shown[position];
        top->row = std::make_unique<XQVanoMetadataCollectionRow>(shown[position], lookup_);
        beginInsertRows(QModelIndex(), int(position), int(position));
        tops_.insert(tops_.begin() + std::ptrdiff_t(position), std::move(top));
        endInsertRows();
    }
    // Children come last, when each collection has reached its final position and parent indexes
    // can be formed from it.
    for (size_t position = 0; position < tops_.size(); ++position) synchronizeChildren(position);
}

void XQMetadataTreeController::synchronizeChildren(size_t topIndex) {
    Top& top = *tops_[topIndex];
    // For a leaf the list stays empty: a collection that shrinks from two items to one loses both
    // child rows, and one that grows from one to two gains both.
    std::vector<XQMetadataItemPtr> shown;
    // A collection of one item is a leaf: the item shows in the collection's own row.
    if (!top.row->isItemLeaf()) shown = top.collection->metadataItems();
    const QModelIndex parent = index(int(topIndex), keyColumn);
    // The same two passes as for the collections, with items matched by object identity and not by
    // key.
    for (size_t position = top.children.size(); position-- > 0;) {
        if (std::find(shown.begin(), shown.end(), top.children[position].item) != shown.end()) continue;
        beginRemoveRows(parent, int(position), int(position));
        top.children.erase(top.children.begin() + std::ptrdiff_t(position));
        endRemoveRows();
    }
    for (size_t position = 0; position < shown.size(); ++position) {
        if (position < top.children.size() && top.children[position].item == shown[position]) continue;
        const auto later = std::find_if(top.children.begin() + std::ptrdiff_t(position), top.children.end(),
                                        [&](const Child& child) { return child.item == shown[position]; });
        if (later != top.children.end()) {
            const int from = int(later - top.children.begin());
            beginMoveRows(parent, from, from, parent, int(position));
            Child moved = std::move(*later);
            top.children.erase(later);
            top.children.insert(top.children.begin() + std::ptrdiff_t(position), std::move(moved));
            endMoveRows();
            continue;
        }
        beginInsertRows(parent, int(position), int(position));
        top.children.insert(top.children.begin() + std::ptrdiff_t(position),
                            Child{shown[position], std::make_unique<XQVanoMetadataItemRow>(shown[position], lookup_)});
        endInsertRows();
    }
}

// Index paths and rows

XQVanoMetadataRow* XQMetadataTreeController::rowAtIndexPath(const IndexPath& path) const {
    // The negative test comes before the conversion to size_t, which would turn -1 into a huge
    // number. nodeAtIndexPath and indexForIndexPath use the numbers of a path without further
    // checks once this method has found a row.
    if (path.isEmpty() || path.size() > 2 || path[0] < 0 || size_t(path[0]) >= tops_.size()) return nullptr;
    const Top& top = *tops_[size_t(path[0])];
    if (path.size() == 1) return top.row.get();
    if (path[1] < 0 || size_t(path[1]) >= top.children.size()) return nullptr;
    return top.children[size_t(path[1])].row.get();
}

XQMetadataTreeController::IndexPath XQMetadataTreeController::indexPathOfRow(const XQVanoMetadataRow* row) const {
    // Rows are compared by address; one that is not in the outline gives an empty path.
    for (size_t top = 0; top < tops_.size(); ++top) {
        if (tops_[top]->row.get() == row) return {int(top)};
        const std::vector<Child>& children = tops_[top]->children;
        for (size_t child = 0; child < children.size(); ++child)
            if (children[child].row.get() == row) return {int(top), int(child)};
    }
    return {};
}

XQMetadataNode XQMetadataTreeController::nodeAtIndexPath(const IndexPath& path) const {
    const XQVanoMetadataRow* row = rowAtIndexPath(path);
    if (!row) return {};
    if (row->isCollection()) return {row->collection(), nullptr};
    // The collection comes from the parent's entry: {2, 0} gives the third collection with its
    // first child's item, while {2} gives that collection with a null item.
    return {tops_[size_t(path[0])]->collection, static_cast<const XQVanoMetadataItemRow*>(row)->item()};
}

QModelIndex XQMetadataTreeController::indexForIndexPath(const IndexPath& path, int column) const {
    if (!rowAtIndexPath(path)) return {};
    const QModelIndex top = index(path[0], column);
    // Whatever column is asked for, the parent is taken in the key column, because rowCount
    // reports children only there.
    return path.size() == 1 ? top : index(path[1], column, index(path[0], keyColumn));
}

XQMetadataTreeController::IndexPath XQMetadataTreeController::indexPathForIndex(const QModelIndex& index) {
    if (!index.isValid()) return {};
    if (!index.parent().isValid()) return {index.row()};
    return {index.parent().row(), index.row()};
}

XQVanoMetadataRow* XQMetadataTreeController::rowForIndex(const QModelIndex& index) const {
    // An index of another model, such as a proxy, counts rows differently and has to be mapped to
    // this one first.
    if (!index.isValid() || index.model() != this) return nullptr;
    return rowAtIndexPath(indexPathForIndex(index));
}

QList<XQVanoMetadataRow*> XQMetadataTreeController::arrangedRows() const {
    // Outline order, each collection directly followed by its children. The rows remain owned by
    // tops_, so a pointer is good only until a synchronize removes its row.
    QList<XQVanoMetadataRow*> rows;
    for (const auto& top : tops_) {
        rows.append(top->row.get());
        for (const Child& child : top->children) rows.append(child.row.get());
    }
    return rows;
}

// Selection

QList<XQMetadataTreeController::IndexPath> XQMetadataTreeController::selectionIndexPaths() const {
    QList<IndexPath> paths;
    // A selected row appears here once for each selected column, so repeated paths are dropped;
    // sorting then replaces the order of selection with outline order.
    for (const QModelIndex& selected : selection_.selectedIndexes()) {
        const IndexPath path = indexPathForIndex(selected);
        if (!paths.contains(path)) paths.append(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

void XQMetadataTreeController::setSelectionIndexPaths(const QList<IndexPath>& paths) {
    QItemSelection selection;
    for (const IndexPath& path : paths) {
        const QModelIndex first = indexForIndexPath(path, keyColumn);
        // Paths that show no row are passed over. If none is left, the call below still clears the
        // former selection.
        if (first.isValid()) selection.select(first, indexForIndexPath(path, valueColumn));
    }
    selection_.select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current cell without disturbing the selection just made.
    if (!selection.isEmpty()) selection_.setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
}

// Removing and re-inserting

void XQMetadataTreeController::removeObjectsAtArrangedObjectIndexPaths(const QList<IndexPath>& paths) {
    if (!container_) return;
    // The paths are resolved to objects before the first removal, since a removal can come back
    // through the observer, synchronize the rows and shift the paths behind it.
    std::vector<XQMetadataNode> nodes;
    for (const IndexPath& path : paths) {
        // A child whose collection goes too goes with it.
        if (path.size() == 2 && paths.contains(IndexPath{path[0]})) continue;
        const XQMetadataNode node = nodeAtIndexPath(path);
        if (node.collection && std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    }
    for (const XQMetadataNode& node : nodes) {
        if (node.isItem()) {
            // The index is looked up at the moment of removal, because earlier removals move it;
            // an item that has already gone is skipped.
            if (const auto position = indexOfItem(*node.collection, node.item))
                node.collection->removeObjectFromMetadataItemsAtIndex(*position);
        } else if (container_->getCollectionForCommonKey(node.collection->commonKey()) == node.collection) {
            // The key alone could name a different collection by now, hence the identity test
            // before clearing.
            container_->clearCommonKey(node.collection->commonKey());
        }
    }
    // Finds nothing to do if the observer has already brought the rows in line.
    synchronize();
}

void XQMetadataTreeController::insertObjectsAtArrangedObjectIndexPaths(const std::vector<XQMetadataNode>& objects,
                                                                       const QList<IndexPath>& paths) {
    if (!container_) return;
    QList<IndexPath> inserted;
    // Objects and paths are paired by position; what the longer list has beyond the shorter one is
    // ignored.
    for (size_t position = 0; position < objects.size() && position < size_t(paths.size()); ++position) {
        const XQMetadataNode& node = objects[position];
        const IndexPath& path = paths[qsizetype(position)];
        if (!node.collection || path.isEmpty()) continue;
        if (node.isItem()) {
            // An item needs a path of two numbers, since the second one is its place within the
            // collection.
            if (path.size() < 2) continue;
            node.collection->insertObjectInMetadataItemsAtIndex(node.item, size_t(std::max(path[1], 0)));
        } else {
            // Before the collection that shows at that place now, so the order of the rest stays.
            const std::vector<XQMetadataCollectionItemPtr> all = container_->metadataCollections();
            // The path counts displayed collections, but the insertion needs a place in the
            // complete list. If the container holds A, H, B and shows A, B, the path {1} means B,
            // which is found at 2, so the new collection goes between H and B.
            const std::vector<XQMetadataCollectionItemPtr> shown = shownCollections();
            // A path behind the last displayed collection, or a negative one, keeps this value and
            // appends.
            size_t at = all.size();
            if (path[0] >= 0 && size_t(path[0]) < shown.size())
                at = size_t(std::find(all.begin(), all.end(), shown[size_t(path[0])]) - all.begin());
            // A collection the container refuses is left out of the selection made at the end.
            if (!container_->insertObjectInMetadataCollectionsAtIndex(node.collection, at)) continue;
        }
        synchronize();
        inserted.append(path);
    }
    // The rows exist by now because synchronize ran after each insertion; this replaces the former
    // selection.
    setSelectionIndexPaths(inserted);
}

// The model

const XQMetadataTreeController::Top* XQMetadataTreeController::topOf(const QModelIndex& index) const {
    // An index of a collection has a null internal pointer and is resolved by its row, while a
    // child's pointer is its collection's entry. For a child this therefore returns the parent's
    // entry.
    if (!index.isValid()) return nullptr;
    if (index.internalPointer()) return static_cast<const Top*>(index.internalPointer());
    return size_t(index.row()) < tops_.size() ? tops_[size_t(index.row())].get() : nullptr;
}

QModelIndex XQMetadataTreeController::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= 2) return {};
    if (!parent.isValid()) return size_t(row) < tops_.size() ? createIndex(row, column, nullptr) : QModelIndex();
    // Children carry their collection's entry, which keeps its address while rows come and go around it.
    if (parent.internalPointer()) return {};
    const Top* top = topOf(parent);
    if (!top || size_t(row) >= top->children.size()) return {};
    return createIndex(row, column, const_cast<Top*>(top));
}

QModelIndex XQMetadataTreeController::parent(const QModelIndex& child) const {
    if (!child.isValid() || !child.internalPointer()) return {};
    const auto* top = static_cast<const Top*>(child.internalPointer());
    // The position is searched for each time, so a child index still finds its parent after the
    // collection has moved. The pointer is only compared, and an entry no longer present gives no
    // parent.
    for (size_t position = 0; position < tops_.size(); ++position)
        if (tops_[position].get() == top) return createIndex(int(position), keyColumn, nullptr);
    return {};
}

int XQMetadataTreeController::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(tops_.size());
    // Children have none of their own, and by Qt's convention only the first column of a row has
    // children.
    if (parent.internalPointer() || parent.column() != keyColumn) return 0;
    const Top* top = topOf(parent);
    return top ? int(top->children.size()) : 0;
}

int XQMetadataTreeController::columnCount(const QModelIndex&) const { return 2; }

bool XQMetadataTreeController::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant XQMetadataTreeController::data(const QModelIndex& index, int role) const {
    XQVanoMetadataRow* row = rowForIndex(index);
    if (!row) return {};
    if (role == rowObjectRole) return QVariant::fromValue(static_cast<QObject*>(row));
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (index.column() == keyColumn) return row->displayKeyString();
        // While a conflict is open, the collection shows a fixed text in place of a value; once it
        // is resolved, the row's own value text appears again.
        if (row->isCollection() && row->isConflicted() && !row->isConflictResolved())
            return XQVanoSourceClipItem::conflictingValuesText;
        return row->valueText();
    }
    // A child's key text may be its siblings' too: its tooltip names its own key and key space.
    if (role == Qt::ToolTipRole && index.column() == keyColumn && !row->keyDetails().isEmpty())
        return row->keyDetails();
    return {};
}

QVariant XQMetadataTreeController::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == keyColumn) return QStringLiteral("Metadata Type");
    if (section == valueColumn) return QStringLiteral("Value");
    return {};
}

Qt::ItemFlags XQMetadataTreeController::flags(const QModelIndex& index) const {
    if (!rowForIndex(index)) return Qt::NoItemFlags;
    // Without the editable flag a view does not open its built-in cell editor on these cells.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
