/*
 * Keeps a filtered view of a list of shared objects, together with the selection in it, and
 * announces what changed. Edits first bring the content, the per-object counts and the
 * observations up to date. Most then go through contentDidChange, which filters the content anew,
 * finds the selected objects in the result and lets publish store and announce it; plain appending
 * of new objects takes a shorter way. Objects are compared by address, and one may stand in the
 * content several times. A notification from an observed property leads back into the same
 * rearranging.
 */
#include "Platform/ArrayController.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QtDebug>
#include <algorithm>

namespace Platform {

bool isBindingMarker(const QVariant& value) { return value.metaType() == QMetaType::fromType<BindingMarker>(); }

namespace {

// Compares addresses and gives the first match, or -1 when the object is not in the list.
qsizetype indexOfObject(const ObjectList& list, const QObject* object) {
    for (qsizetype index = 0; index < list.size(); ++index) {
        if (list[index].get() == object) return index;
    }
    return -1;
}

// Where each object of the list first stands.
QHash<const QObject*, qsizetype> firstIndexes(const ObjectList& list) {
    QHash<const QObject*, qsizetype> indexes;
    indexes.reserve(list.size());
    // Walked from the back because a later insert replaces an earlier one: for [a, b, a] the entry
    // of a is first 2, then 0.
    for (qsizetype index = list.size() - 1; index >= 0; --index) indexes.insert(list[index].get(), index);
    return indexes;
}

// The indexes of the objects that are in the list, each at its first place: a few are searched for, more are
// looked up in a table of the list.
IndexSet indexesOfObjects(const ObjectList& list, const ObjectList& objects) {
    IndexSet indexes;
    if (objects.size() <= 4) {
        for (const ObjectPtr& object : objects) {
            const qsizetype index = indexOfObject(list, object.get());
            if (index >= 0) indexes.insert(index);
        }
        return indexes;
    }
    const QHash<const QObject*, qsizetype> places = firstIndexes(list);
    for (const ObjectPtr& object : objects) {
        const auto found = places.constFind(object.get());
        if (found != places.constEnd()) indexes.insert(*found);
    }
    return indexes;
}

}  // namespace

ArrayController::ArrayController(QObject* parent) : QObject(parent) {}

// The observations end with this object.
ArrayController::~ArrayController() = default;

// A null entry is arranged only while no filter is set, as the filter takes a reference.
bool ArrayController::passes(const ObjectPtr& object) const { return !filter_ || (object && filter_(*object)); }

// A missing entry starts at 0, so the count before the increment tells whether the object is new.
bool ArrayController::countIn(const QObject* object) { return contentCounts_[object]++ == 0; }

// The entry is erased at zero, so the table holds just the objects now in the content.
bool ArrayController::countOut(const QObject* object) {
    const auto found = contentCounts_.find(object);
    if (found == contentCounts_.end()) return true;
    if (--*found > 0) return false;
    contentCounts_.erase(found);
    return true;
}

void ArrayController::setContent(const ObjectList& content) {
    QHash<const QObject*, qsizetype> counts;
    counts.reserve(content.size());
    // Counted before anything is replaced: the table decides which observations end, and that
    // happens while content_ still holds the old objects.
    for (const ObjectPtr& object : content) ++counts[object.get()];
    // Objects that stay keep their observations.
    observations_.endUnless([&counts](const QObject* object) { return counts.contains(object); }, [] { return false; });
    content_ = content;
    contentCounts_ = std::move(counts);
    observeAll();
    contentDidChange({}, false);
}

void ArrayController::addObjects(const ObjectList& objects) {
    if (objects.isEmpty()) return;
    bool allNew = true;
    for (const ObjectPtr& object : objects) {
        content_.append(object);
        // countIn stands on the left so that it runs for each object; the other way round, &&
        // would skip the counting after the first repeated one.
        allNew = countIn(object.get()) && allNew;
        observe(object);
    }
    // An object already in the content would be selected at its first place: the whole list is looked at.
    if (!allNew) return contentDidChange(objects, selectsInsertedObjects_);
    // The new objects go after the arranged ones, which keep their places: only the new ones are looked at, and
    // the arranged list grows in place.
    const qsizetype first = arranged_.size();
    for (const ObjectPtr& object : objects) {
        if (passes(object)) arranged_.append(object);
    }
    const bool arrangementChanged = arranged_.size() != first;
    bool selectionChanged = false;
    if (selectsInsertedObjects_) {
        // With three objects arranged before and two new ones passing the filter, this selects 3
        // to 4.
        IndexSet selection = IndexSet::range(first, arranged_.size() - 1);
        selectionChanged = selection != selection_;
        selection_ = std::move(selection);
    }
    // Lists and selection are already final here, so a slot that reads the controller sees one
    // consistent state.
    emit contentChanged();
    if (arrangementChanged) emit arrangedObjectsChanged();
    if (selectionChanged) emit selectionIndexesChanged();
}

bool ArrayController::insertObjectAtArrangedObjectIndex(const ObjectPtr& object, qsizetype index) {
    IndexSet indexes;
    indexes.insert(index);
    return insertObjectsAtArrangedObjectIndexes({object}, indexes);
}

bool ArrayController::insertObjectsAtArrangedObjectIndexes(const ObjectList& objects, const IndexSet& indexes) {
    if (objects.size() != indexes.count()) {
        qWarning("Inserting %lld objects at %lld indexes: nothing inserted", static_cast<long long>(objects.size()),
                 static_cast<long long>(indexes.count()));
        return false;
    }
    // Checked before anything moves, so that a refused insertion changes nothing.
    qsizetype inserted = 0;
    // The limit grows with each accepted index: into three arranged objects {3, 4} is allowed,
    // since 4 is the end once the first is in, while {4} alone is refused.
    for (const qsizetype index : indexes) {
        if (index < 0 || index > arranged_.size() + inserted) {
            qWarning("Inserting at index %lld past the end of %lld arranged objects: nothing inserted",
                     static_cast<long long>(index), static_cast<long long>(arranged_.size() + inserted));
            return false;
        }
        ++inserted;
    }
    if (objects.isEmpty()) return true;
    for (const ObjectPtr& object : objects) {
        countIn(object.get());
        observe(object);
    }
    if (!filter_) {
        // Everything is arranged, so the content is the arranged list: one pass puts each object at its index.
        ObjectList content;
        content.reserve(content_.size() + objects.size());
        auto object = objects.begin();
        auto index = indexes.begin();
        for (const ObjectPtr& present : std::as_const(content_)) {
            // The size built so far is the index the next object will get. For {1, 3} into [a, b,
            // c]: after a the size is 1 and x goes in, after b it is 3 and y goes in, then c
            // follows. Indexes beyond the last present object are served after the loop.
            while (index != indexes.end() && *index == content.size()) {
                content.append(*object++);
                ++index;
            }
            content.append(present);
        }
        while (object != objects.end()) content.append(*object++);
        content_ = std::move(content);
        contentDidChange(objects, selectsInsertedObjects_);
        return true;
    }
    // A working copy tracks the places during the insertions. arranged_ itself must stay as it
    // was, because contentDidChange reads the old selection through it and publish compares
    // against it.
    ObjectList arranged = arranged_;
    auto object = objects.begin();
    for (const qsizetype index : indexes) {
        // Before the object now at that place, or right after the last arranged one.
        const qsizetype position = index < arranged.size() ? indexOfObject(content_, arranged[index].get())
                                   : arranged.isEmpty()    ? content_.size()
                                                           : indexOfObject(content_, arranged.last().get()) + 1;
        content_.insert(position, *object);
        // An object the filter rejects takes no arranged place, so later indexes can lie past the
        // end of the copy and are capped: with one arranged object and {1, 2}, a rejected first
        // leaves the second to go in at 1.
        if (passes(*object)) arranged.insert(std::min(index, arranged.size()), *object);
        ++object;
    }
    contentDidChange(objects, selectsInsertedObjects_);
    return true;
}

void ArrayController::removeObjects(const ObjectList& objects) {
    // Each mention takes one place of its object, the first it still has.
    QHash<const QObject*, qsizetype> toRemove;
    for (const ObjectPtr& object : objects) {
        // An object not in the content counts 0 here. For [a, b, a], removing a once leaves [b,
        // a]; naming it three times takes two places, as the number is capped at those present.
        const qsizetype present = contentCounts_.value(object.get());
        qsizetype& taken = toRemove[object.get()];
        if (taken < present) ++taken;
    }
    ObjectList content;
    content.reserve(content_.size());
    bool removed = false;
    for (const ObjectPtr& object : std::as_const(content_)) {
        const auto found = toRemove.find(object.get());
        if (found == toRemove.end() || *found == 0) {
            content.append(object);
            continue;
        }
        --*found;
        removed = true;
        // Observation ends only with the last place of the object, and while content_ still keeps
        // the object alive.
        if (countOut(object.get())) stopObserving(object.get());
    }
    // Nothing matched, so no signal is sent.
    if (!removed) return;
    content_ = std::move(content);
    contentDidChange({}, false);
}

void ArrayController::removeObjectsAtArrangedObjectIndexes(const IndexSet& indexes) {
    ObjectList objects;
    // The objects are collected before any is removed, so the indexes all refer to the arrangement
    // as it was at the call.
    for (const qsizetype index : indexes) {
        if (index >= 0 && index < arranged_.size()) objects.append(arranged_[index]);
    }
    removeObjects(objects);
}

bool ArrayController::setSelectionIndexes(const IndexSet& indexes) {
    IndexSet kept;
    for (const qsizetype index : indexes) {
        if (index >= 0 && index < arranged_.size()) kept.insert(index);
    }
    if (kept == selection_) return false;
    selection_ = kept;
    emit selectionIndexesChanged();
    return true;
}

ObjectList ArrayController::selectedObjects() const {
    ObjectList objects;
    // Relies on each selected index lying within arranged_; whatever replaces one of the two must
    // keep the other in step.
    for (const qsizetype index : selection_) objects.append(arranged_[index]);
    return objects;
}

void ArrayController::setFilter(Filter filter, const QStringList& observedPropertyNames) {
    // Old observations have to go first: observe skips objects that already have some, which would
    // then keep following the former property names.
    for (const ObjectPtr& object : std::as_const(content_)) stopObserving(object.get());
    filter_ = std::move(filter);
    observedPropertyNames_ = observedPropertyNames;
    observeAll();
    rearrangeObjects();
}

void ArrayController::rearrangeObjects() { contentDidChange({}, false, false); }

// One notification filters the whole content again, whichever object sent it.
void ArrayController::observedPropertyChanged() { rearrangeObjects(); }

void ArrayController::contentDidChange(const ObjectList& selectInstead, bool selectGiven, bool contentChanged) {
    // Taken as objects, before publish replaces arranged_, because indexes shift: with b and c
    // selected in [a, b, c], removing a turns {1, 2} into {0, 1}. Selected objects that are no
    // longer arranged drop out.
    const ObjectList selectedBefore = selectedObjects();
    ObjectList arranged;
    arranged.reserve(content_.size());
    for (const ObjectPtr& object : std::as_const(content_)) {
        if (passes(object)) arranged.append(object);
    }
    IndexSet selection = indexesOfObjects(arranged, selectGiven ? selectInstead : selectedBefore);
    publish(std::move(arranged), std::move(selection), contentChanged);
}

void ArrayController::publish(ObjectList arranged, IndexSet selection, bool contentChanged) {
    // Both comparisons must come before the moves, and both moves before the first signal, so that
    // slots never meet a new list with an old selection.
    const bool arrangementChanged = arranged != arranged_;
    const bool selectionChanged = selection != selection_;
    arranged_ = std::move(arranged);
    selection_ = std::move(selection);
    if (contentChanged) emit this->contentChanged();
    if (arrangementChanged) emit arrangedObjectsChanged();
    if (selectionChanged) emit selectionIndexesChanged();
}

void ArrayController::observe(const ObjectPtr& object) {
    // An object standing several times in the content is connected once, so one change does not
    // rearrange the list repeatedly.
    if (!object || observedPropertyNames_.isEmpty() || observations_.contains(object.get())) return;
    // Property names are known only at run time, so signal and slot are connected as meta-methods;
    // the text must match the slot's signature exactly.
    static const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("observedPropertyChanged()"));
    QList<QMetaObject::Connection>& connections = observations_.of(object.get());
    const QMetaObject* meta = object->metaObject();
    for (const QString& name : std::as_const(observedPropertyNames_)) {
        const int index = meta->indexOfProperty(name.toUtf8().constData());
        // An unknown name gives an invalid property, which has no notify signal either, so both
        // cases end in the same warning and the remaining names are still connected.
        const QMetaProperty property = index >= 0 ? meta->property(index) : QMetaProperty();
        if (!property.hasNotifySignal()) {
            qWarning(
                "An arranged %s has no notifying property \"%s\"; the filter is not asked again when it "
                "changes",
                meta->className(), qPrintable(name));
            continue;
        }
        // The default connection type queues a notification sent from another thread, so the slot
        // runs in the controller's own thread.
        connections.append(connect(object.get(), property.notifySignal(), this, slot));
    }
}

void ArrayController::stopObserving(QObject* object) { observations_.end(object); }

void ArrayController::observeAll() {
    for (const ObjectPtr& object : std::as_const(content_)) observe(object);
}

}  // namespace Platform
