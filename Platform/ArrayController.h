// The list a view shows and what is selected in it: arranged objects (the content, through an optional
// filter) and selection indexes into them, each an observable property that views bind to. The filter is asked
// again whenever an item notifies a change of a property it names. A change costs what changed: appending looks
// at the new objects only, and a batch of insertions or removals, or new content, is one pass over the list
// whatever its size; items that stay keep their observations. Main thread only; items may notify from any
// thread.
#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "Platform/IndexSet.h"
#include "Platform/Observations.h"

namespace Platform {

using ObjectPtr = std::shared_ptr<QObject>;
using ObjectList = QList<ObjectPtr>;

}  // namespace Platform

Q_DECLARE_METATYPE(std::shared_ptr<QObject>)

namespace Platform {

// What a bound property may hold instead of a value: a selection of none, of values that differ, or a key
// its objects do not have. Views leave what they show unchanged on a marker.
enum class BindingMarker { noSelection, multipleValues, notApplicable };
bool isBindingMarker(const QVariant& value);

class ArrayController : public QObject {
    Q_OBJECT
    Q_PROPERTY(Platform::ObjectList content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(Platform::ObjectList arrangedObjects READ arrangedObjects NOTIFY arrangedObjectsChanged)
    Q_PROPERTY(Platform::IndexSet selectionIndexes READ selectionIndexes WRITE setSelectionIndexes NOTIFY
                   selectionIndexesChanged)
    Q_PROPERTY(Platform::ObjectList selectedObjects READ selectedObjects NOTIFY selectionIndexesChanged)

public:
    // Whether an item is arranged.
    using Filter = std::function<bool(const QObject& item)>;

    explicit ArrayController(QObject* parent = nullptr);
    ~ArrayController() override;

    ObjectList content() const { return content_; }
    // Selected objects that are still arranged stay selected.
    void setContent(const ObjectList& content);
    ObjectList arrangedObjects() const { return arranged_; }

    // Append to the content.
    void addObject(const ObjectPtr& object) { addObjects({object}); }
    void addObjects(const ObjectList& objects);
    // Each object goes where it then stands at its index among the arranged objects, taken in ascending
    // order (as a list inserts at indexes): {1, 3} puts two objects into [a, b, c] as [a, x, b, y, c]. Refused
    // (false, nothing inserted) when the counts differ or an index lies past the end.
    bool insertObjectAtArrangedObjectIndex(const ObjectPtr& object, qsizetype index);
    bool insertObjectsAtArrangedObjectIndexes(const ObjectList& objects, const IndexSet& indexes);
    void removeObject(const ObjectPtr& object) { removeObjects({object}); }
    void removeObjects(const ObjectList& objects);
    // Indexes past the end are passed over.
    void removeObjectAtArrangedObjectIndex(qsizetype index) { removeObjectsAtArrangedObjectIndexes({index}); }
    void removeObjectsAtArrangedObjectIndexes(const IndexSet& indexes);

    IndexSet selectionIndexes() const { return selection_; }
    // Indexes past the end are dropped. Returns whether the selection changed.
    bool setSelectionIndexes(const IndexSet& indexes);
    ObjectList selectedObjects() const;
    // Whether inserted objects become the selection; yes until set.
    bool selectsInsertedObjects() const { return selectsInsertedObjects_; }
    void setSelectsInsertedObjects(bool value) { selectsInsertedObjects_ = value; }

    // Arranges the content through the filter (none: every item), asked again when an item notifies a
    // change of one of the named properties.
    void setFilter(Filter filter, const QStringList& observedPropertyNames = {});
    // Asks the filter again for every item.
    void rearrangeObjects();

signals:
    void contentChanged();
    void arrangedObjectsChanged();
    void selectionIndexesChanged();

private slots:
    void observedPropertyChanged();

private:
    void contentDidChange(const ObjectList& selectInstead, bool selectGiven, bool contentChanged = true);
    // Announces the changes, each signal only when its value changed.
    void publish(ObjectList arranged, IndexSet selection, bool contentChanged);
    // Counts an object into or out of the content: false when it was there already, or is there still.
    bool countIn(const QObject* object);
    bool countOut(const QObject* object);
    void observe(const ObjectPtr& object);
    void stopObserving(QObject* object);
    void observeAll();
    bool passes(const ObjectPtr& object) const;

    ObjectList content_;
    ObjectList arranged_;
    IndexSet selection_;
    bool selectsInsertedObjects_ = true;
    Filter filter_;
    QStringList observedPropertyNames_;
    Observations observations_;
    // How often each object stands in the content: whether an object is new to it, or has left it, without a
    // search.
    QHash<const QObject*, qsizetype> contentCounts_;
};

}  // namespace Platform

Q_DECLARE_METATYPE(Platform::BindingMarker)
