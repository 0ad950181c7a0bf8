// The rules of the collection view, without widgets: its items and their controllers (one per item, of the
// class registered for the item's class), the flow layout and which item views belong in the view tree,
// selection by click, Shift-click, Ctrl-click and drag rectangle, the context-menu marks, scrolling to an item,
// and the two bindings "itemsArray" and "selectionIndexes". The widget that shows it implements the host,
// forwards its input here and places views where the model says. Main thread only.
//
// A change costs what changed, whatever the number of items: items added at the end of the bound array are
// taken in once per turn of the event loop, however many additions came in that turn (or at once, when the
// model is asked anything first); items that stay keep their controllers and observations; a layout pass lays
// out again only from the row of the first item that changed, so items added at the end extend the layout;
// and only the records near the visible rectangle are looked at to place views. Scrolling costs what comes into
// sight and what goes far out of it: an item's view out of the tree is kept while its record is within a visible
// height of the visible rectangle, and let go once farther (its controller, selection and state stay), so the views
// alive are those near what is shown, however many items are listed.
#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ArrayController.h"
#include "Platform/IndexSet.h"
#include "Vano/MainWindow/Core/XQVanoCollectionItemViewController.h"
#include "Vano/MainWindow/Core/XQVanoCollectionLayout.h"

// What the model asks of the view that shows it. Coordinates are the view's, y growing downward.
class XQVanoCollectionViewHost {
public:
    virtual ~XQVanoCollectionViewHost() = default;
    virtual double frameWidth() const = 0;
    virtual QRectF bounds() const = 0;
    // The part of the view that is on screen (all of it outside a scroll area).
    virtual QRectF visibleRect() const = 0;
    // Puts the controller's view into the view tree, making it if need be, or takes it out.
    virtual void addControllerView(XQVanoCollectionItemViewController& controller) = 0;
    virtual void removeControllerView(XQVanoCollectionItemViewController& controller) = 0;
    // Places a view that is in the tree.
    virtual void placeControllerView(XQVanoCollectionItemViewController& controller, const QRectF& frame) = 0;
    // The view is at least this high (and at least as high as what shows it).
    virtual void setMinimumContentHeight(double height) = 0;
    // Asks for a constraint pass soon, and for a redraw.
    virtual void setNeedsUpdateConstraints() = 0;
    virtual void setNeedsDisplay() = 0;
    // Lays the subtree out now (after a size change).
    virtual void layoutSubtreeNow() = 0;
    virtual void scrollRectToVisible(const QRectF& rect) = 0;
    // The drag rectangle: shown with a frame (normalized), or hidden.
    virtual void showBoundingBox(const QRectF& frame) = 0;
    virtual void hideBoundingBox() = 0;
};

class XQVanoCollectionViewModel : public QObject {
    Q_OBJECT

public:
    using ControllerPtr = std::shared_ptr<XQVanoCollectionItemViewController>;
    // From this many items leaving at once, the controllers never shown are let go a slice a turn
    // (Platform::MainThreadSlice), as new items are taken in.
    static constexpr qsizetype releaseInSlicesFrom = 1000;
    // Views out of the view tree are kept for items within this many visible heights above and below the visible
    // rectangle, and let go for those farther.
    static constexpr double viewsKeptWithinHeights = 1;
    // Makes a controller of the registered class, with its plain initialiser.
    using ControllerFactory = std::function<ControllerPtr()>;

    // An input event as the model reads it. Ctrl stands where the platform's Command key stood.
    struct PointerEvent {
        QPointF position;
        Qt::KeyboardModifiers modifiers;
        int clickCount = 1;
    };

    struct BindingInfo {
        QPointer<QObject> observedObject;
        QString observedKeyPath;
        QVariantMap options;
    };

    // The set-up's values: drag selection allowed, vertical and least horizontal padding 10, nothing selected.
    explicit XQVanoCollectionViewModel(QObject* parent = nullptr);
    ~XQVanoCollectionViewModel() override;

    // The host is not owned; it outlives the model or clears itself first.
    void setHost(XQVanoCollectionViewHost* host) { host_ = host; }
    XQVanoCollectionViewHost* host() const { return host_; }

    bool allowDragSelection() const { return allowDragSelection_; }
    void setAllowDragSelection(bool value) { allowDragSelection_ = value; }
    bool isDraggingSelection() const { return isDraggingSelection_; }
    float verticalPadding() const { return verticalPadding_; }
    void setVerticalPadding(float value) { verticalPadding_ = value; }
    float minPadding() const { return minPadding_; }
    void setMinPadding(float value) { minPadding_ = value; }
    const Platform::ObjectList& itemsArray() const {
        applyPendingBindings();
        return itemsArray_;
    }
    const Platform::IndexSet& selectionIndexes() const {
        applyPendingBindings();
        return selectionIndexes_;
    }
    const QList<ControllerPtr>& attachmentItemControllers() const { return attachmentItemControllers_; }
    const QList<XQVanoCollectionLayoutCacheItem>& layoutCache() const { return layoutCache_; }
    QPointF mouseDownPoint() const { return mouseDownPoint_; }
    // The drag rectangle from the mouse-down point to the pointer; its size may be negative.
    QRectF boundingBoxFrame() const { return boundingBoxFrame_; }

    // Registry and items.
    // Registers the controller class for items of the class and its subclasses, replacing an earlier one.
    void registerViewControllerClass(ControllerFactory factory, const QMetaObject& itemClass);
    template <typename Controller>
    void registerViewControllerClass(const QMetaObject& itemClass) {
        registerViewControllerClass([] { return std::make_shared<Controller>(); }, itemClass);
    }
    // The factory registered for the item's class or its nearest superclass below QObject; null when none.
    const ControllerFactory* viewControllerClassForItem(const QObject& item) const;
    // An item of no registered class is ignored.
    void addItem(const Platform::ObjectPtr& item);
    void deleteItem(const Platform::ObjectPtr& item);
    XQVanoCollectionItemViewController* controllerForItem(const QObject* item) const;
    XQVanoCollectionItemViewController* controllerAtIndex(qsizetype index) const;
    qsizetype itemCount() const {
        applyPendingBindings();
        return itemsArray_.size();
    }
    // Platform::NotFound when no item, or more than one, maps to the controller.
    qsizetype indexOfController(const XQVanoCollectionItemViewController* controller) const;
    // The index of the item whose loaded view is the view or one of its ancestors; NotFound otherwise.
    qsizetype indexOfView(const QObject* view) const;

    // Layout and display.
    void updateLayoutCache();
    // What the layout passes have done so far: passes run, and items placed (a pass places those from the row
    // of the first item that changed on).
    struct LayoutWork {
        quint64 passes = 0;
        quint64 itemsPlaced = 0;
    };
    LayoutWork layoutWork() const { return layoutWork_; }
    // The bounds of the controller's first record as the cache stands; the zero rectangle without one.
    QRectF cachedPositionForController(const XQVanoCollectionItemViewController* controller) const;
    QRectF cachedPositionForItem(const QObject* item) const;
    // Lays out, then puts into the view tree the views of the records that meet the rectangle and takes out
    // the others' (those loaded); then asks for a constraint pass.
    void prepareContentInRect(const QRectF& rect);
    // The constraint pass: the visible views in the tree and placed, the view's height set.
    void updateConstraints();
    // Where a record's view goes: its bounds, or, with an infinite width, the view's width less the
    // controller's left and right paddings.
    QRectF frameForRecord(const XQVanoCollectionLayoutCacheItem& record) const;
    bool isViewInTree(const XQVanoCollectionItemViewController* controller) const;

    // Extra views a subclass places itself, after the items.
    void addAttachmentItemController(const ControllerPtr& controller);
    void removeAttachmentItemController(const XQVanoCollectionItemViewController* controller);
    // The place of an attachment, asked at every layout; the base answers the zero rectangle.
    virtual QRectF layoutAttachmentItemController(XQVanoCollectionItemViewController& controller);

    // Scrolls the item into sight, from the event loop's next pass; an index past the end does nothing.
    void scrollToDisplayIndex(qsizetype index);
    void scrollToDisplayItem(const QObject* item);
    void scrollToDisplayController(XQVanoCollectionItemViewController* controller);

    // Selection and input. An equal set changes nothing; otherwise the controllers leaving and entering the
    // selection are told, and a "selectionIndexes" binding is told the new set.
    void setSelectionIndexes(const Platform::IndexSet& indexes);
    void mouseDown(const PointerEvent& event);
    void mouseDragged(const PointerEvent& event);
    void mouseUp(const PointerEvent& event);
    // The item under the point (the last view in the tree whose frame holds it), its controller marked for the
    // context menu; null when there is none.
    Platform::ObjectPtr rightMouseDown(const QPointF& point);
    // The context menu closed: no controller stays marked.
    void menuDidClose();
    // An item is about to leave the view, by deleteItem() or through the binding; the base does nothing.
    virtual void itemWillBeDeleted(const QObject& item) { Q_UNUSED(item); }
    // A double click, after the selection changed; the base does nothing.
    virtual void doubleClick(const PointerEvent& event);

    // Bindings: "itemsArray" follows a notifying property holding a Platform::ObjectList, "selectionIndexes" one
    // holding a Platform::IndexSet (written back when the selection changes here). The current value is not
    // read: the model follows the first change after binding. A binding marker leaves things as they are.
    // Other names are not bindings of this view: false.
    bool bind(const QString& binding, QObject* observable, const QString& keyPath, const QVariantMap& options = {});
    void unbind(const QString& binding);
    std::optional<BindingInfo> infoForBinding(const QString& binding) const;

signals:
    // An item's view went into the view tree: it is shown.
    void itemCameIntoView(const Platform::ObjectPtr& item);

private slots:
    void itemsArrayDidChange();
    void selectionIndexesDidChange();
    void controllerSizeDidChange();

private:
    struct Entry {
        Platform::ObjectPtr item;
        ControllerPtr controller;
        QMetaObject::Connection sizeObservation;
        QMetaObject::Connection paddingObservation;
    };
    struct Binding {
        BindingInfo info;
        QMetaProperty property;
        QMetaObject::Connection observation;
    };

    // The bound arrays' changes, taken in when the event loop turns or before the model answers anything.
    void applyPendingBindings() const;
    void applyPendingBindingsNow(bool inSlices);
    void applyPendingBindingsInSlices();
    void scheduleBindings();
    // Runs the work in the event loop's next turn, once however often asked before.
    void atNextTurn(bool& scheduled, void (XQVanoCollectionViewModel::*work)());
    // Makes the view match the items: controllers made for new items, those of items gone let go.
    void takeItems(const Platform::ObjectList& items);
    // The controller of a new item (none for an item of no registered class); false when it has one already.
    bool makeEntry(const Platform::ObjectPtr& item);
    // An item's controller let go: its item cleared, its view out of the tree.
    void dropEntry(const Platform::ObjectPtr& item);
    // Lets go of the controllers waiting for it, a slice a turn.
    void releaseSlice();
    // From this index on the items' layout is no longer good, nor their indexes.
    void itemsChangedFrom(qsizetype index, const Platform::ObjectList& before);
    // The item of the controller changed its size or paddings: the layout is good up to it.
    void layoutNoLongerGoodFrom(const XQVanoCollectionItemViewController* controller);
    // The index of the item (its first place); NotFound when it is not shown.
    qsizetype indexOfItem(const QObject* item) const;
    void showRecordsIn(const QRectF& rect);
    // The records of items that meet the rectangle, and all attachments', by their index in the cache.
    QList<qsizetype> recordsMeeting(const QRectF& rect) const;
    // Lets go of the views of items whose records are far from the rectangle (viewsKeptWithinHeights).
    void releaseViewsFarFrom(const QRectF& rect);
    void addToTree(XQVanoCollectionItemViewController& controller);
    void removeFromTree(XQVanoCollectionItemViewController& controller);
    Platform::IndexSet hitIndexes() const;

    XQVanoCollectionViewHost* host_ = nullptr;
    bool allowDragSelection_ = true;
    bool isDraggingSelection_ = false;
    float verticalPadding_ = 10;
    float minPadding_ = 10;
    QHash<const QMetaObject*, ControllerFactory> viewControllerFactoryLookup_;
    QHash<const QObject*, Entry> itemLookup_;
    Platform::ObjectList itemsArray_;
    Platform::IndexSet selectionIndexes_;
    QList<ControllerPtr> attachmentItemControllers_;
    QList<XQVanoCollectionLayoutCacheItem> layoutCache_;
    // The controller of each item of itemsArray_, in its order, made again from the first item that changed.
    QList<ControllerPtr> arrangedControllers_;
    qsizetype controllersGoodUpTo_ = 0;
    // What the last layout pass read and placed, kept from pass to pass: the items before layoutGoodUpTo_ have
    // the same sizes, paddings and places, so a pass lays out from the row of the first item after them.
    QList<XQVanoFlowLayoutItem> layoutItems_;
    QList<QRectF> layoutBounds_;
    QList<XQVanoFlowLayoutRow> layoutRows_;
    qsizetype layoutGoodUpTo_ = 0;
    double laidOutWidth_ = -1;
    float laidOutVerticalPadding_ = -1;
    float laidOutMinPadding_ = -1;
    LayoutWork layoutWork_;
    // Where each item stands, known up to itemIndexesUpTo_ and extended when asked.
    mutable QHash<const QObject*, qsizetype> itemIndexes_;
    mutable qsizetype itemIndexesUpTo_ = 0;
    // Bound arrays changed and not yet taken in.
    bool itemsPending_ = false;
    bool selectionPending_ = false;
    bool bindingsScheduled_ = false;
    qsizetype pendingScroll_ = Platform::NotFound;
    // Many new items are being taken in, a slice a turn.
    bool inSlices_ = false;
    // Controllers of items gone, let go a slice a turn.
    std::vector<Entry> releasing_;
    bool releaseScheduled_ = false;
    QHash<QString, Binding> bindingInfo_;
    QPointF mouseDownPoint_;
    QRectF boundingBoxFrame_;
    QPointF mouseUpPoint_;
    // The controllers whose views are in the view tree, each with when it went in.
    QHash<const XQVanoCollectionItemViewController*, quint64> viewsInTree_;
    quint64 treeInsertions_ = 0;
    // The items' controllers whose views the model put into the tree and has not let go yet.
    QHash<const XQVanoCollectionItemViewController*, std::weak_ptr<XQVanoCollectionItemViewController>>
        loadedItemViews_;
};
