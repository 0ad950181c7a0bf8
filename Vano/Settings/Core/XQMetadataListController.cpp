/*
 * Chooses the cell and formatter for a metadata row and carries out deletions, conflict overrides
 * and value edits as undoable steps on the clip's metadata. A deletion turns index paths into
 * model objects, notes their places and leaves the removal to the tree controller; from then on
 * restoreRemovals and removeAgain alternate, each registering the other before it acts. Overrides
 * and value edits need only one static function each, which registers a call of itself with the
 * previous value. Typed text passes the row's formatter first and then joins the same path as
 * other value edits.
 */
#include "Vano/Settings/Core/XQMetadataListController.h"

#include <QCoreApplication>
#include <QUrlQuery>
#include <algorithm>
#include <atomic>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "TLVSystemServicesInjection/Diagnostics.h"
#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"

namespace {

// The action names are looked up in the translation context "XQMetadataListView"; without a
// translation the source text comes back unchanged, "%1" included.
QString listText(const QString& text) {
    return QCoreApplication::translate("XQMetadataListView", text.toUtf8().constData());
}

// The type word of a row's value and whether it shows in a text field. The first predicate that holds decides.
struct ValueKind {
    QString word;
    bool textField = true;
};

// Data rows and rows of no known type leave with an empty word and textField still true:
// valueCellIdentifierForRow then puts "string" in its place, while valueFormatterForRow passes the
// empty word on.
ValueKind valueKindOf(const XQVanoMetadataRow& row) {
    if (row.isEnumType()) return {QStringLiteral("enum"), false};
    if (row.isBooleanType()) return {QStringLiteral("boolean"), false};
    if (row.isGPSType()) return {QStringLiteral("gps")};
    if (row.isDataType()) return {};
    if (row.isTimecodeType()) return {QStringLiteral("timecode")};
    if (row.isDateTimeType()) return {QStringLiteral("date"), false};
    if (row.isNumberType()) return {QStringLiteral("number")};
    if (row.isStringType()) return {QStringLiteral("string")};
    return {};
}

// Two values the user would call the same: equal, or of one type and written alike (timecodes are objects).
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a == b) return true;
    // Two invalid values were already equal above, so past this line both are valid and of one
    // type.
    if (a.isValid() != b.isValid() || a.typeId() != b.typeId()) return false;
    // These items have no key and exist only to write both values out as text, so two separate
    // timecode objects that read the same count as one value.
    const XQMetadataItemString textOfA(QString(), QString(), a);
    const XQMetadataItemString textOfB(QString(), QString(), b);
    return textOfA.valueAsString() == textOfB.valueAsString();
}

}  // namespace

QString XQMetadataListController::valueCellIdentifierForRow(const XQVanoMetadataRow& row) {
    const ValueKind kind = valueKindOf(row);
    return XQMetadataTreeController::valueColumnIdentifier + u'.' +
           (kind.word.isEmpty() ? QStringLiteral("string") : kind.word);
}

XQMetadataValueFormatterPtr XQMetadataListController::valueFormatterForRow(const XQVanoMetadataRow& row) {
    const ValueKind kind = valueKindOf(row);
    if (!kind.textField) return nullptr;
    // The key text is tested before the type word, so a rotation row gets its own form whatever
    // its type, provided its cell is a text field.
    if (row.keyString() == XQMetadataValueFormatting::rotationKeyString)
        return XQMetadataNumberFormatter::rotationFormatter();
    // Zero is passed on when the row is no timecode or holds no timecode object to take a rate
    // from.
    FourCharCode framerate = 0;
    if (kind.word == QLatin1String("timecode")) {
        // An edited timecode keeps the rate of the one it replaces.
        const QVariant value = row.metadataValue();
        if (value.canConvert<XQVKTimeCodeDescriptionPtr>())
            if (const auto timecode = value.value<XQVKTimeCodeDescriptionPtr>()) framerate = timecode->framerate();
    }
    return XQMetadataValueFormatting::formatterForType(kind.word, row.keyString(), framerate);
}

QString XQMetadataListController::mapHost() { return QStringLiteral(VELLORIN_MAP_HOST); }

std::optional<QUrl> XQMetadataListController::mapLinkForRow(const XQVanoMetadataRow& row, const QString& host) {
    if (!row.isGPSType() || host.isEmpty()) return std::nullopt;
    const QVariant value = row.metadataValue();
    // The type must match exactly: value() on another type would return a default-constructed
    // coordinate, and the link would show a place the clip never named.
    if (value.typeId() != qMetaTypeId<XQMetadataGPSCoordinate>()) return std::nullopt;
    const auto position = value.value<XQMetadataGPSCoordinate>();
    QUrl link;
    link.setScheme(QStringLiteral("https"));
    // Strict mode rejects a malformed host instead of repairing it, which leaves the host empty
    // for the test before the return. That test compares with the lower-case form because QUrl
    // stores hosts in lower case.
    link.setHost(host, QUrl::StrictMode);
    link.setPath(QStringLiteral("/"));
    // Latitude 52.5 and longitude -13.25 become the query "q=52.500000,-13.250000".
    QUrlQuery query;
    // QString::number writes the C form: a full stop in every locale, and the minus sign kept.
    query.addQueryItem(QStringLiteral("q"),
                       QString::number(position.latitude, 'f', 6) + u',' + QString::number(position.longitude, 'f', 6));
    link.setQuery(query);
    // A host with a path, a port or credentials in it names another page.
    if (!link.isValid() || link.host().isEmpty() || link.host() != host.toLower()) return std::nullopt;
    return link;
}

XQMetadataListController::XQMetadataListController(QObject* parent) : QObject(parent) {}

// The pointer is a QPointer, so this fails not only when no tree controller was set but also after
// the one that was set has been destroyed.
bool XQMetadataListController::checkTreeController() const {
    if (treeController_) return true;
    PLXLogError("%s", qPrintable(missingTreeControllerMessage));
    return false;
}

void XQMetadataListController::deleteSelection() {
    // Tested here as well as in deleteItemsAtIndexes, because the selection is read through the
    // pointer before that call is made.
    if (!checkTreeController()) return;
    deleteItemsAtIndexes(treeController_->selectionIndexPaths());
}

void XQMetadataListController::overrideConflict(XQVanoMetadataRow* row) {
    // The downcast to an item row further down relies on collection rows having left here.
    if (!row || row->isCollection()) return;
    const XQMetadataCollectionItemPtr collection = row->collection();
    if (!collection) return;
    if (row->isOverrideItem())
        setCollectionOverrideKey(collection, std::nullopt);
    else
        setCollectionOverrideKey(collection, static_cast<XQVanoMetadataItemRow*>(row)->item()->key());
}

void XQMetadataListController::setCollectionOverrideKey(const XQMetadataCollectionItemPtr& collection,
                                                        const std::optional<QString>& key) {
    setOverrideKeyUndoably(undoManager_, collection, key);
}

void XQMetadataListController::deleteItemsAtIndexes(const QList<XQMetadataTreeController::IndexPath>& paths) {
    if (!checkTreeController()) return;
    const XQMetadataContainerPtr container = treeController_->container();
    if (!container) return;
    // What each path holds now and where that is in the clip's metadata. A row under a collection that goes too
    // goes with it.
    QList<XQMetadataTreeController::IndexPath> removed;
    std::vector<Removal> removals;
    QList<XQMetadataTreeController::IndexPath> sorted = paths;
    // Paths compare number by number, so {1} comes before {1, 0} and that before {2}; the removals
    // are thus collected in outline order.
    std::sort(sorted.begin(), sorted.end());
    for (const XQMetadataTreeController::IndexPath& path : std::as_const(sorted)) {
        // Of {1}, {1, 0} and {2, 1}, the path {1, 0} is dropped, since removing collection 1 takes
        // its items along.
        if (path.size() == 2 && sorted.contains(XQMetadataTreeController::IndexPath{path[0]})) continue;
        const XQMetadataNode node = treeController_->nodeAtIndexPath(path);
        // A path that shows no row gives a node without a collection; such paths and repeated ones
        // are skipped.
        if (!node.collection || removed.contains(path)) continue;
        removed.append(path);
        removals.push_back({node, 0});
    }
    // Leaving here keeps an empty step out of the history.
    if (removed.isEmpty()) return;
    // This has to come before the removal, because the places are looked up in lists that still
    // hold the objects.
    placeRemovals(*container, removals);
    if (undoManager_) {
        undoManager_->registerUndo(nullptr, [undo = undoManager_, container, removals, list = QPointer(this), removed] {
            restoreRemovals(undo, container, removals, list, removed);
        });
        undoManager_->setActionName(listText(deleteMetadataActionName));
    }
    // The paths go over in one call: the tree controller resolves them to objects before it
    // removes the first, so no removal shifts the path of another.
    treeController_->removeObjectsAtArrangedObjectIndexPaths(removed);
}

// The steps hold the clip's metadata objects, never this controller or its window: they stay in the main window's
// history after the metadata window closed, and act on the clip's metadata whether a window shows it or not.

void XQMetadataListController::placeRemovals(const XQMetadataContainer& container, std::vector<Removal>& removals) {
    // Places are measured against the complete lists. If B and D leave the items A, B, C, D, they
    // get the places 1 and 3; on the way back B at 1 gives A, B, C, and D at 3 completes the old
    // order.
    const std::vector<XQMetadataCollectionItemPtr> collections = container.metadataCollections();
    for (Removal& removal : removals) {
        const XQMetadataNode& node = removal.node;
        if (node.isItem()) {
            const std::vector<XQMetadataItemPtr> items = node.collection->metadataItems();
            // An item its collection no longer holds gets the size of the list, the place behind
            // the last item.
            removal.place = size_t(std::find(items.begin(), items.end(), node.item) - items.begin());
        } else {
            removal.place =
                size_t(std::find(collections.begin(), collections.end(), node.collection) - collections.begin());
        }
    }
    // Put back in ascending places, each one then lands where it was.
    std::stable_sort(removals.begin(), removals.end(),
                     [](const Removal& a, const Removal& b) { return a.place < b.place; });
}

// The undo half of a deletion. It registers removeAgain as its opposite and then works on the
// container directly, so it needs no outline. The selection is touched only if the list still
// exists and shows this same container, because the paths have no meaning in another clip's
// outline.
void XQMetadataListController::restoreRemovals(Platform::UndoManager* undo, const XQMetadataContainerPtr& container,
                                               const std::vector<Removal>& removals,
                                               const QPointer<XQMetadataListController>& list,
                                               const QList<XQMetadataTreeController::IndexPath>& paths) {
    if (undo) {
        undo->registerUndo(
            nullptr, [undo, container, removals, list, paths] { removeAgain(undo, container, removals, list, paths); });
        undo->setActionName(listText(deleteMetadataActionName));
    }
    // Items and collections are mixed in this order, but a place counts only within its own list,
    // so it is enough that places ascend within each list.
    for (const Removal& removal : removals) {
        const XQMetadataNode& node = removal.node;
        if (node.isItem())
            node.collection->insertObjectInMetadataItemsAtIndex(node.item, removal.place);
        else
            container->insertObjectInMetadataCollectionsAtIndex(node.collection, removal.place);
    }
    // A window that shows them selects them again.
    if (list && list->treeController_ && list->treeController_->container() == container)
        list->treeController_->setSelectionIndexPaths(paths);
}

// The redo half of a deletion. The removals come by value because their places are measured again
// here, against the lists as they stand now; the undo step registered next therefore restores this
// state and not the one of the first deletion.
void XQMetadataListController::removeAgain(Platform::UndoManager* undo, const XQMetadataContainerPtr& container,
                                           std::vector<Removal> removals,
                                           const QPointer<XQMetadataListController>& list,
                                           const QList<XQMetadataTreeController::IndexPath>& paths) {
    placeRemovals(*container, removals);
    if (undo) {
        undo->registerUndo(nullptr, [undo, container, removals, list, paths] {
            restoreRemovals(undo, container, removals, list, paths);
        });
        undo->setActionName(listText(deleteMetadataActionName));
    }
    for (const Removal& removal : removals) {
        const XQMetadataNode& node = removal.node;
        if (node.isItem()) {
            // The list is read again for each item, since earlier removals shift the later ones:
            // with the items at 1 and 3 going, the second sits at 2 once the first is gone.
            const std::vector<XQMetadataItemPtr> items = node.collection->metadataItems();
            const auto found = std::find(items.begin(), items.end(), node.item);
            if (found != items.end())
                node.collection->removeObjectFromMetadataItemsAtIndex(size_t(found - items.begin()));
        } else if (container->getCollectionForCommonKey(node.collection->commonKey()) == node.collection) {
            // Clearing works by key, so the identity test in the condition protects another
            // collection that has taken over the same common key in the meantime.
            container->clearCommonKey(node.collection->commonKey());
        }
    }
}

void XQMetadataListController::setOverrideKeyUndoably(Platform::UndoManager* undo,
                                                      const XQMetadataCollectionItemPtr& collection,
                                                      const std::optional<QString>& key) {
    if (!collection) return;
    // The previous key, or its absence, is what the undo step sets. Going from no override to A
    // registers a call with none; when that call runs, it finds A and registers a call with A in
    // turn.
    const std::optional<QString> previous = collection->overrideKey();
    if (previous == key) return;
    if (undo) {
        undo->registerUndo(nullptr,
                           [undo, collection, previous] { setOverrideKeyUndoably(undo, collection, previous); });
    }
    collection->setOverrideKey(key);
    if (undo) undo->setActionName(listText(overrideConflictActionName));
}

void XQMetadataListController::setMetadataValueForRowItem(const QVariant& value, XQVanoMetadataRow* row) {
    if (!row) return;
    // Only model objects are passed on. A collection row gives a node without an item, a child row
    // one with both.
    XQMetadataNode node;
    if (row->isCollection())
        node.collection = row->collection();
    else
        node = {row->collection(), static_cast<XQVanoMetadataItemRow*>(row)->item()};
    setValueOfNode(undoManager_, value, node);
}

bool XQMetadataListController::setMetadataTextForRowItem(const QString& text, XQVanoMetadataRow* row) {
    if (!row) return false;
    QVariant value;
    QString reason;
    // A true result means that the text could be read, not that something changed: setValueOfNode
    // silently drops a value that is equal or not editable.
    if (!XQMetadataValueFormatting::valueForText(valueFormatterForRow(*row), text, &value, &reason)) {
        emit valueRefused(reason);
        return false;
    }
    setMetadataValueForRowItem(value, row);
    return true;
}

// Steps hold the model objects, not the rows: a row goes when the outline stops showing it, its object stays.
void XQMetadataListController::setValueOfNode(Platform::UndoManager* undo, const QVariant& value,
                                              const XQMetadataNode& node) {
    // A temporary row is built around the object for this one call; it answers whether the value
    // may be edited, what it is now and what its key text is.
    std::unique_ptr<XQVanoMetadataRow> row;
    // The item is asked first because a child's node names its collection too, and the edit must
    // reach the child.
    if (node.item)
        row = std::make_unique<XQVanoMetadataItemRow>(node.item);
    else if (node.collection)
        row = std::make_unique<XQVanoMetadataCollectionRow>(node.collection);
    if (!row || !row->isValueEditable()) return;
    const QVariant previous = row->metadataValue();
    // Retyping the timecode already shown produces a new object with the same text; it ends here
    // and leaves no step in the history.
    if (sameValue(previous, value)) return;
    if (undo) undo->registerUndo(nullptr, [undo, previous, node] { setValueOfNode(undo, previous, node); });
    row->setMetadataValue(value);
    if (undo) undo->setActionName(listText(changeValueActionName).arg(row->keyString()));
}

void XQMetadataListController::openMapForLocationRow(XQVanoMetadataRow* row) {
    if (!row) return;
    // A host set on this object wins over the build's, even if it is empty, since the optional
    // tells "set" from "not set".
    const QString host = mapHost_.value_or(mapHost());
    if (host.isEmpty() && row->isGPSType()) {
        // The flag is shared by all controllers of the process; exchange returns the former value,
        // so only the first call writes the message.
        static std::atomic_bool told = false;
        if (!told.exchange(true))
            TLVSystemServicesInjection::writeDiagnostic(
                QStringLiteral("The map button opens nothing: this build names no map service (VELLORIN_MAP_HOST)."));
        return;
    }
    const std::optional<QUrl> link = mapLinkForRow(*row, host);
    if (!link) return;
    (workspace_ ? *workspace_ : TLVSystemServicesInjection::Workspace::shared()).open(*link);
}
