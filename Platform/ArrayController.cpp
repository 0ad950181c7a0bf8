#include "Platform/ArrayController.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QtDebug>
#include <algorithm>

namespace Platform {

bool isBindingMarker(const QVariant& value) { return value.metaType() == QMetaType::fromType<BindingMarker>(); }

namespace {

qsizetype indexOfObject(const ObjectList& list, const QObject* object) {
    for (qsizetype index = 0; index < list.size(); ++index) {
        if (list[index].get() == object) return index;
    }
    return -1;
}

}  // namespace

ArrayController::ArrayController(QObject* parent) : QObject(parent) {}

// The observations end with this object.
ArrayController::~ArrayController() = default;

bool ArrayController::passes(const ObjectPtr& object) const { return !filter_ || (object && filter_(*object)); }

void ArrayController::setContent(const ObjectList& content) {
    for (const ObjectPtr& object : std::as_const(content_)) stopObserving(object.get());
    content_ = content;
    for (const ObjectPtr& object : std::as_const(content_)) observe(object);
    contentDidChange({}, false);
}

void ArrayController::addObjects(const ObjectList& objects) {
    if (objects.isEmpty()) return;
    for (const ObjectPtr& object : objects) {
        content_.append(object);
        observe(object);
    }
    contentDidChange(objects, selectsInsertedObjects_);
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
    for (const qsizetype index : indexes) {
        if (index < 0 || index > arranged_.size() + inserted) {
            qWarning("Inserting at index %lld past the end of %lld arranged objects: nothing inserted",
                     static_cast<long long>(index), static_cast<long long>(arranged_.size() + inserted));
            return false;
        }
        ++inserted;
    }
    if (objects.isEmpty()) return true;
    ObjectList arranged = arranged_;
    auto object = objects.begin();
    for (const qsizetype index : indexes) {
        // Before the object now at that place, or right after the last arranged one.
        const qsizetype position = index < arranged.size() ? indexOfObject(content_, arranged[index].get())
                                   : arranged.isEmpty()    ? content_.size()
                                                           : indexOfObject(content_, arranged.last().get()) + 1;
        content_.insert(position, *object);
        observe(*object);
        if (passes(*object)) arranged.insert(std::min(index, arranged.size()), *object);
        ++object;
    }
    contentDidChange(objects, selectsInsertedObjects_);
    return true;
}

void ArrayController::removeObjects(const ObjectList& objects) {
    bool removed = false;
    for (const ObjectPtr& object : objects) {
        const qsizetype position = indexOfObject(content_, object.get());
        if (position < 0) continue;
        content_.removeAt(position);
        if (indexOfObject(content_, object.get()) < 0) stopObserving(object.get());
        removed = true;
    }
    if (removed) contentDidChange({}, false);
}

void ArrayController::removeObjectsAtArrangedObjectIndexes(const IndexSet& indexes) {
    ObjectList objects;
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
    for (const qsizetype index : selection_) objects.append(arranged_[index]);
    return objects;
}

void ArrayController::setFilter(Filter filter, const QStringList& observedPropertyNames) {
    for (const ObjectPtr& object : std::as_const(content_)) stopObserving(object.get());
    filter_ = std::move(filter);
    observedPropertyNames_ = observedPropertyNames;
    observeAll();
    rearrangeObjects();
}

void ArrayController::rearrangeObjects() { contentDidChange({}, false, false); }

void ArrayController::observedPropertyChanged() { rearrangeObjects(); }

void ArrayController::contentDidChange(const ObjectList& selectInstead, bool selectGiven, bool contentChanged) {
    const ObjectList selectedBefore = selectedObjects();
    ObjectList arranged;
    arranged.reserve(content_.size());
    for (const ObjectPtr& object : std::as_const(content_)) {
        if (passes(object)) arranged.append(object);
    }
    IndexSet selection;
    for (const ObjectPtr& object : selectGiven ? selectInstead : selectedBefore) {
        const qsizetype index = indexOfObject(arranged, object.get());
        if (index >= 0) selection.insert(index);
    }
    const bool arrangementChanged = arranged != arranged_;
    const bool selectionChanged = selection != selection_;
    arranged_ = std::move(arranged);
    selection_ = std::move(selection);
    if (contentChanged) emit this->contentChanged();
    if (arrangementChanged) emit arrangedObjectsChanged();
    if (selectionChanged) emit selectionIndexesChanged();
}

void ArrayController::observe(const ObjectPtr& object) {
    if (!object || observedPropertyNames_.isEmpty() || observations_.contains(object.get())) return;
    static const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("observedPropertyChanged()"));
    QList<QMetaObject::Connection>& connections = observations_[object.get()];
    const QMetaObject* meta = object->metaObject();
    for (const QString& name : std::as_const(observedPropertyNames_)) {
        const int index = meta->indexOfProperty(name.toUtf8().constData());
        const QMetaProperty property = index >= 0 ? meta->property(index) : QMetaProperty();
        if (!property.hasNotifySignal()) {
            qWarning(
                "An arranged %s has no notifying property \"%s\"; the filter is not asked again when it "
                "changes",
                meta->className(), qPrintable(name));
            continue;
        }
        connections.append(connect(object.get(), property.notifySignal(), this, slot));
    }
}

void ArrayController::stopObserving(QObject* object) {
    const auto found = observations_.find(object);
    if (found == observations_.end()) return;
    for (const QMetaObject::Connection& connection : std::as_const(*found)) disconnect(connection);
    observations_.erase(found);
}

void ArrayController::observeAll() {
    for (const ObjectPtr& object : std::as_const(content_)) observe(object);
}

}  // namespace Platform
