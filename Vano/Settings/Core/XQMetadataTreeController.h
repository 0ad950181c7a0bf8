// The metadata outline's content as a tree model: a top-level row per collection of a clip's container that is
// not hidden, and under a collection of two or more items a child row per item (the rows' childNodes and
// isItemLeaf). It watches the container and follows every change of it, tells the rows of a changed common key,
// keeps the outline's selection, and removes and re-inserts rows by index path as the outline's delete and its
// undo ask. Two columns: the key ("KeyColumn") and the value ("ValueColumn", the outline column). Main thread
// only: changes made on another thread reach it on the main thread.
#pragma once

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QList>
#include <memory>
#include <vector>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "Vano/Pipeline/XQVanoMetadataRows.h"

// A row's model object: a collection, or an item (with the collection it was filed in).
struct XQMetadataNode {
    XQMetadataCollectionItemPtr collection;
    XQMetadataItemPtr item;
    bool isItem() const { return item != nullptr; }
    bool operator==(const XQMetadataNode&) const = default;
};

class XQMetadataTreeController : public QAbstractItemModel {
    Q_OBJECT

public:
    // A row's place: its top-level index, then its index among the collection's children.
    using IndexPath = QList<int>;
    enum Column { keyColumn = 0, valueColumn = 1 };
    static inline const QString keyColumnIdentifier = QStringLiteral("KeyColumn");
    static inline const QString valueColumnIdentifier = QStringLiteral("ValueColumn");
    // The row object (XQVanoMetadataRow*) of an index, for the views that show it.
    static constexpr int rowObjectRole = Qt::UserRole + 1;

    explicit XQMetadataTreeController(const XQMetadataLookupHelper& lookup = XQMetadataLookupHelper::sharedHelper(),
                                      QObject* parent = nullptr);
    ~XQMetadataTreeController() override;

    // The container whose collections are the content; none empties the tree.
    XQMetadataContainerPtr container() const { return container_; }
    void setContainer(const XQMetadataContainerPtr& container);

    // The row object at an index path (null when there is none there), and the reverse.
    XQVanoMetadataRow* rowAtIndexPath(const IndexPath& path) const;
    IndexPath indexPathOfRow(const XQVanoMetadataRow* row) const;
    XQMetadataNode nodeAtIndexPath(const IndexPath& path) const;
    QModelIndex indexForIndexPath(const IndexPath& path, int column = keyColumn) const;
    static IndexPath indexPathForIndex(const QModelIndex& index);
    XQVanoMetadataRow* rowForIndex(const QModelIndex& index) const;
    // Every row object, top-level rows each followed by their children.
    QList<XQVanoMetadataRow*> arrangedRows() const;

    // The selection (its selection model is the one the outline shows), by index paths in tree order.
    QItemSelectionModel& selectionModel() { return selection_; }
    QList<IndexPath> selectionIndexPaths() const;
    void setSelectionIndexPaths(const QList<IndexPath>& paths);

    // Removes the rows at the index paths: an item leaves its collection, a collection the container. A path
    // under another path given goes with it.
    void removeObjectsAtArrangedObjectIndexPaths(const QList<IndexPath>& paths);
    // Puts the objects back at the index paths (in the order given, each path as it reads after those before),
    // and selects them.
    void insertObjectsAtArrangedObjectIndexPaths(const std::vector<XQMetadataNode>& objects,
                                                 const QList<IndexPath>& paths);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Follows the container now (a change made on another thread is followed when the main thread gets to it).
    void synchronize();

signals:
    // The rows of a common key may answer differently.
    void rowsOfKeyChanged(const QString& commonKey);

private:
    struct Child {
        XQMetadataItemPtr item;
        std::unique_ptr<XQVanoMetadataItemRow> row;
    };
    struct Top {
        XQMetadataCollectionItemPtr collection;
        std::unique_ptr<XQVanoMetadataCollectionRow> row;
        std::vector<Child> children;
    };

    void observe();
    void containerChanged(const QString& commonKey);
    void synchronizeChildren(size_t topIndex);
    std::vector<XQMetadataCollectionItemPtr> shownCollections() const;
    const Top* topOf(const QModelIndex& index) const;

    const XQMetadataLookupHelper& lookup_;
    XQMetadataContainerPtr container_;
    int observerToken_ = 0;
    // The observer's callback may outlive this object on another thread: it holds this weakly.
    std::shared_ptr<XQMetadataTreeController*> self_;
    std::vector<std::unique_ptr<Top>> tops_;
    QItemSelectionModel selection_;
};
