// The collection view's rules without widgets: items and their controllers, selection by pointer, context-menu
// marks, scrolling, the two bindings, and what a change of the items costs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "CollectionTestSupport.h"
#include "Platform/ArrayController.h"
#include "tests/support/QtPrinters.h"

using Platform::ArrayController;
using Platform::IndexSet;
using Platform::NotFound;
using Platform::ObjectList;
using PointerEvent = XQVanoCollectionViewModel::PointerEvent;

namespace {

// Ten tiles of 100 x 80 in a 650-wide view, all visible: rows of five at x = 25, 150, 275, 400, 525, y = 10
// and 100.
struct TenTiles {
    FakeCollectionHost host;
    XQVanoCollectionViewModel model;
    ArrayController controller;
    ObjectList items;

    TenTiles() {
        model.setHost(&host);
        model.registerViewControllerClass<CountingTileController>(TileItem::staticMetaObject);
        for (int i = 0; i < 10; ++i) items.append(std::make_shared<TileItem>(i));
        model.bind("itemsArray", &controller, "arrangedObjects");
        model.bind("selectionIndexes", &controller, "selectionIndexes");
        controller.setSelectsInsertedObjects(false);
        controller.setContent(items);
        model.updateConstraints();
    }
    CountingTileController& tile(qsizetype index) {
        return *static_cast<CountingTileController*>(model.controllerAtIndex(index));
    }
    QPointF centre(qsizetype index) const { return model.cachedPositionForItem(items[index].get()).center(); }
    // The view's selection, read from its controllers.
    IndexSet shownSelection() {
        IndexSet selected;
        for (qsizetype i = 0; i < model.itemCount(); ++i) {
            if (tile(i).selected()) selected.insert(i);
        }
        return selected;
    }
    void click(QPointF point, Qt::KeyboardModifiers modifiers = {}) {
        model.mouseDown({point, modifiers});
        model.mouseUp({point, modifiers});
    }
};

}  // namespace

TEST(CollectionViewModel, SelectionByPointer) {
    const struct {
        const char* name;
        IndexSet before;
        std::function<void(TenTiles&)> input;
        IndexSet after;
    } cases[] = {
        {"Shift-click below the highest selected",
         {2, 4},
         [](TenTiles& t) { t.click(t.centre(7), Qt::ShiftModifier); },
         {2, 4, 5, 6, 7}},
        {"Shift-click above it: the range is anchored there",
         {9},
         [](TenTiles& t) { t.click(t.centre(7), Qt::ShiftModifier); },
         {7, 8, 9}},
        {"Shift-click with nothing selected", {}, [](TenTiles& t) { t.click(t.centre(3), Qt::ShiftModifier); }, {3}},
        {"Ctrl-click on a selected item", {2, 4}, [](TenTiles& t) { t.click(t.centre(4), Qt::ControlModifier); }, {2}},
        {"Ctrl-click on another", {2}, [](TenTiles& t) { t.click(t.centre(5), Qt::ControlModifier); }, {2, 5}},
        {"Shift wins over Ctrl",
         {1},
         [](TenTiles& t) { t.click(t.centre(3), Qt::ShiftModifier | Qt::ControlModifier); },
         {1, 2, 3}},
        {"plain click", {2, 4}, [](TenTiles& t) { t.click(t.centre(6)); }, {6}},
        {"click on the background", {2, 4}, [](TenTiles& t) { t.click(QPointF(10, 50)); }, {}},
        {"a drag of 4 points is a click",
         {1},
         [](TenTiles& t) {
             const QPointF start = t.centre(3);
             t.model.mouseDown({start, {}});
             t.model.mouseDragged({start + QPointF(4, 0), {}});
             EXPECT_FALSE(t.model.isDraggingSelection());
             EXPECT_FALSE(t.host.boundingBoxShown);
             t.model.mouseUp({start + QPointF(4, 0), {}});
         },
         {3}},
        {"a drag rectangle from the background, upwards and leftwards",
         {9},
         [](TenTiles& t) {
             t.model.mouseDown({QPointF(260, 140), {}});
             t.model.mouseDragged({QPointF(255, 137), {}});
             EXPECT_TRUE(t.model.isDraggingSelection()) << "more than 4 points";
             EXPECT_TRUE(t.host.boundingBoxShown);
             t.model.mouseDragged({QPointF(140, 60), {}});
             EXPECT_EQ(t.model.boundingBoxFrame(), QRectF(260, 140, -120, -80));
             t.model.mouseUp({QPointF(140, 60), {}});
             EXPECT_FALSE(t.model.isDraggingSelection());
             EXPECT_FALSE(t.host.boundingBoxShown);
             EXPECT_EQ(t.model.mouseDownPoint(), QPointF());
         },
         {1, 6}},
        {"a drag rectangle with Shift adds",
         {9},
         [](TenTiles& t) {
             t.model.mouseDown({QPointF(10, 5), {}});
             t.model.mouseDragged({QPointF(160, 50), Qt::ShiftModifier});
             t.model.mouseUp({QPointF(160, 50), Qt::ShiftModifier});
         },
         {0, 1, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TenTiles t;
        t.controller.setSelectionIndexes(c.before);
        ASSERT_EQ(t.shownSelection(), c.before) << "the bound selection reaches the controllers";
        c.input(t);
        EXPECT_EQ(t.model.selectionIndexes(), c.after);
        EXPECT_EQ(t.shownSelection(), c.after);
        EXPECT_EQ(t.controller.selectionIndexes(), c.after) << "written back to the bound object";
    }

    // The same set again: no controller is told, nothing is written back.
    TenTiles t;
    t.controller.setSelectionIndexes({2, 4});
    int written = 0;
    QObject::connect(&t.controller, &ArrayController::selectionIndexesChanged, [&] { ++written; });
    const auto told = [&t] {
        int calls = 0;
        for (qsizetype i = 0; i < 10; ++i) calls += t.tile(i).selectionCalls;
        return calls;
    };
    const int before = told();
    t.model.setSelectionIndexes({2, 4});
    t.click(t.centre(4), Qt::ShiftModifier);  // the range from 4 to 4 adds nothing
    EXPECT_EQ(t.model.selectionIndexes(), (IndexSet{2, 4}));
    EXPECT_EQ(told(), before);
    EXPECT_EQ(written, 0);
}

TEST(CollectionViewModel, DoubleClickContextMenuAndScrolling) {
    struct DoubleClicks : XQVanoCollectionViewModel {
        void doubleClick(const PointerEvent&) override { ++count; }
        int count = 0;
    };
    FakeCollectionHost host;
    DoubleClicks model;
    model.setHost(&host);
    model.registerViewControllerClass<CountingTileController>(TileItem::staticMetaObject);
    ObjectList items;
    for (int i = 0; i < 20; ++i) {
        items.append(std::make_shared<TileItem>(i));
        model.addItem(items.last());
    }
    host.visible = QRectF(0, 0, 650, 150);  // the first two rows
    model.updateConstraints();

    const QPointF third = model.cachedPositionForItem(items[2].get()).center();
    model.mouseDown({third, {}, 2});
    model.mouseUp({third, {}, 2});
    EXPECT_EQ(model.count, 1);
    EXPECT_EQ(model.selectionIndexes(), IndexSet{2}) << "the selection changed first";

    // Only views in the tree can be hit: the fourth row is not shown.
    const QPointF hidden = model.cachedPositionForItem(items[17].get()).center();
    EXPECT_FALSE(model.isViewInTree(model.controllerForItem(items[17].get())));
    model.mouseDown({hidden, {}});
    model.mouseUp({hidden, {}});
    EXPECT_TRUE(model.selectionIndexes().isEmpty());

    // The item under a right click is marked until its menu closes; the background has none.
    EXPECT_EQ(model.rightMouseDown(third), items[2]);
    EXPECT_TRUE(model.controllerForItem(items[2].get())->selectedForContextualMenu());
    model.menuDidClose();
    EXPECT_FALSE(model.controllerForItem(items[2].get())->selectedForContextualMenu());
    EXPECT_EQ(model.rightMouseDown(QPointF(3, 3)), nullptr);

    // Scrolling waits for the event loop; an index past the end scrolls nowhere.
    model.scrollToDisplayIndex(17);
    model.scrollToDisplayIndex(20);
    EXPECT_TRUE(host.scrolledTo.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(host.scrolledTo.size(), 1u);
    EXPECT_EQ(host.scrolledTo[0], model.cachedPositionForItem(items[17].get()));
}

TEST(CollectionViewModel, ItemsControllersAndBindings) {
    FakeCollectionHost host;
    XQVanoCollectionViewModel model;
    model.setHost(&host);
    model.registerViewControllerClass<XQVanoCollectionItemViewController>(TileItem::staticMetaObject);
    model.registerViewControllerClass<CountingTileController>(TileItem::staticMetaObject);  // replaces the first

    // The registry follows the class chain below QObject.
    const auto wide = std::make_shared<WideTileItem>(1);
    const auto stray = std::make_shared<StrayItem>();
    EXPECT_NE(model.viewControllerClassForItem(*wide), nullptr);
    EXPECT_EQ(model.viewControllerClassForItem(*stray), nullptr);

    // Bound, the model reads nothing until the bound property changes.
    ArrayController controller;
    const auto a = std::make_shared<TileItem>(0);
    const auto b = std::make_shared<TileItem>(1);
    controller.setContent({a, b});
    ASSERT_TRUE(model.bind("itemsArray", &controller, "arrangedObjects"));
    EXPECT_FALSE(model.bind("content", &controller, "content")) << "not a binding of this view";
    EXPECT_EQ(model.itemCount(), 0);
    EXPECT_EQ(model.infoForBinding("itemsArray")->observedKeyPath, "arrangedObjects");

    controller.setContent({b, wide, stray, a});
    ASSERT_EQ(model.itemCount(), 4) << "the observed array's order, stray item included";
    EXPECT_EQ(model.itemsArray()[0], b);
    EXPECT_NE(dynamic_cast<CountingTileController*>(model.controllerForItem(wide.get())), nullptr);
    EXPECT_EQ(model.controllerForItem(wide.get())->representedObject(), wide);
    EXPECT_EQ(model.controllerForItem(stray.get()), nullptr) << "no controller for an unregistered class";
    EXPECT_EQ(model.indexOfController(model.controllerForItem(a.get())), 3);
    EXPECT_EQ(model.controllerAtIndex(4), nullptr);

    // A controller whose view was never shown: deleting its item makes no view.
    host.visible = QRectF();
    model.updateConstraints();
    QPointer<XQVanoCollectionItemViewController> gone = model.controllerForItem(b.get());
    EXPECT_FALSE(gone->hasLoadedView());
    controller.removeObject(b);
    EXPECT_EQ(model.itemCount(), 3);
    EXPECT_EQ(model.controllerForItem(b.get()), nullptr);
    EXPECT_FALSE(gone->hasLoadedView());
    EXPECT_EQ(gone->representedObject(), nullptr);
    EXPECT_TRUE(host.removed.empty());

    // A shown one leaves the view tree when its item goes.
    host.visible = QRectF(0, 0, 650, 500);
    model.updateConstraints();
    XQVanoCollectionItemViewController* shown = model.controllerForItem(a.get());
    EXPECT_TRUE(model.isViewInTree(shown));
    controller.removeObject(a);
    ASSERT_EQ(host.removed.size(), 1u);
    EXPECT_EQ(host.removed[0], shown);

    // Markers leave the items and the selection as they are.
    ValueSource items;
    ValueSource selection;
    ASSERT_TRUE(model.bind("itemsArray", &items, "value"));
    ASSERT_TRUE(model.bind("selectionIndexes", &selection, "value"));
    model.setSelectionIndexes({0});
    EXPECT_EQ(selection.value().value<IndexSet>(), IndexSet{0}) << "written back";
    for (const auto marker : {Platform::BindingMarker::noSelection, Platform::BindingMarker::notApplicable}) {
        items.setValue(QVariant::fromValue(marker));
        selection.setValue(QVariant::fromValue(marker));
    }
    EXPECT_EQ(model.itemCount(), 2);
    EXPECT_EQ(model.selectionIndexes(), IndexSet{0});
    model.unbind("itemsArray");
    EXPECT_FALSE(model.infoForBinding("itemsArray"));
    items.setValue(QVariant::fromValue(ObjectList{}));
    EXPECT_EQ(model.itemCount(), 2) << "no longer bound";
}

namespace {

// What one change of a bound list cost the view model.
struct ChangeWork {
    int controllersMade = 0;
    int connections = 0;     // made to the controllers of the items that stay and of those made
    int disconnections = 0;  // from those
    quint64 layoutPasses = 0;
    quint64 itemsPlaced = 0;
    size_t viewsIntoTree = 0;
    bool operator==(const ChangeWork&) const = default;
};

void PrintTo(const ChangeWork& work, std::ostream* out) {
    *out << "{made " << work.controllersMade << ", connections " << work.connections << ", disconnections "
         << work.disconnections << ", passes " << work.layoutPasses << ", placed " << work.itemsPlaced
         << ", into the tree " << work.viewsIntoTree << "}";
}

// A list of `listed` tiles, shown a few rows deep, then 30 tiles added one at a time in one turn of the event loop
// and drawn, then those 30 removed at once (an Undo of their adding) and drawn: the work of each.
// `listed` tiles (rows of five, 90 points apart) bound to a view model whose host shows 650 x 400 points, laid out;
// every controller made is kept to count its work.
struct CountedTiles {
    FakeCollectionHost host;
    XQVanoCollectionViewModel model;
    std::vector<std::shared_ptr<CountingTileController>> controllers;
    ArrayController list;
    ObjectList items;

    CountedTiles(int listed, bool selectsInserted) {
        host.visible = QRectF(0, 0, 650, 400);
        model.setHost(&host);
        model.registerViewControllerClass(
            [this] { return controllers.emplace_back(std::make_shared<CountingTileController>()); },
            TileItem::staticMetaObject);
        model.bind("itemsArray", &list, "arrangedObjects");
        model.bind("selectionIndexes", &list, "selectionIndexes");
        list.setSelectsInsertedObjects(selectsInserted);
        for (int i = 0; i < listed; ++i) items.append(std::make_shared<TileItem>(i));
        list.addObjects(items);
        model.updateConstraints();
    }
};

std::pair<ChangeWork, ChangeWork> workOfAddingAndRemoving(int listed) {
    // Selects what is added, as the window's list does.
    CountedTiles tiles(listed, true);
    XQVanoCollectionViewModel& model = tiles.model;
    ArrayController& list = tiles.list;

    const auto counting = [&] {
        ChangeWork work;
        work.controllersMade = static_cast<int>(tiles.controllers.size());
        for (const auto& controller : tiles.controllers) {
            work.connections += controller->connections;
            work.disconnections += controller->disconnections;
        }
        work.layoutPasses = model.layoutWork().passes;
        work.itemsPlaced = model.layoutWork().itemsPlaced;
        work.viewsIntoTree = tiles.host.added.size();
        return work;
    };
    const auto since = [](ChangeWork after, const ChangeWork& before) {
        after.controllersMade -= before.controllersMade;
        after.connections -= before.connections;
        after.disconnections -= before.disconnections;
        after.layoutPasses -= before.layoutPasses;
        after.itemsPlaced -= before.itemsPlaced;
        after.viewsIntoTree -= before.viewsIntoTree;
        return after;
    };

    const ChangeWork beforeAdding = counting();
    ObjectList added;
    for (int i = 0; i < 30; ++i) {
        added.append(std::make_shared<TileItem>(listed + i));
        list.addObject(added.last());
    }
    QCoreApplication::processEvents();  // the turn that takes them in
    model.updateConstraints();          // the widget's pass before it draws
    EXPECT_EQ(model.itemCount(), listed + 30);
    EXPECT_EQ(model.selectionIndexes(), IndexSet{listed + 29}) << "the selection came with its items";
    const ChangeWork adding = since(counting(), beforeAdding);

    const ChangeWork beforeRemoving = counting();
    list.removeObjects(added);
    model.updateConstraints();
    EXPECT_EQ(model.itemCount(), listed);
    EXPECT_EQ(model.controllerForItem(added.first().get()), nullptr);
    return {adding, since(counting(), beforeRemoving)};
}

}  // namespace

// A change of the list costs what changed, not the items listed already: a batch of additions, arriving one by one
// within a turn of the event loop, makes the new items' controllers and their observations in one layout pass
// that places only the new items and the last row they join; removing them again costs no more with four times
// the items listed. Nothing out of sight comes into the view tree.
TEST(CollectionViewModel, AddingAndRemovingCostWhatChangedNotWhatIsListed) {
    const auto [addingTo100, removingFrom100] = workOfAddingAndRemoving(100);
    const auto [addingTo400, removingFrom400] = workOfAddingAndRemoving(400);
    EXPECT_EQ(addingTo400, addingTo100);
    EXPECT_EQ(removingFrom400, removingFrom100);
    // Rows of five: the full last row of those listed is placed again with the 30 new tiles.
    EXPECT_EQ(addingTo400, (ChangeWork{30, 60, 0, 1, 35, 0}));
    EXPECT_EQ(removingFrom400.controllersMade, 0);
    EXPECT_EQ(removingFrom400.disconnections, 60) << "the removed controllers' observations end, no others";
    EXPECT_EQ(removingFrom400.layoutPasses, 1u);
    EXPECT_LE(removingFrom400.itemsPlaced, 5u);
}

namespace {

struct ScrollWork {
    int mostAlive = 0;  // item views made and not let go, at the worst position
    int made = 0;       // item views made in all
};

// A list of `listed` tiles with the third selected, scrolled through a 400-point
// window a window at a time, then back to the top at once; and then emptied.
ScrollWork workOfScrollingThrough(int listed) {
    CountedTiles tiles(listed, false);
    FakeCollectionHost& host = tiles.host;
    XQVanoCollectionViewModel& model = tiles.model;
    const auto& controllers = tiles.controllers;
    ArrayController& list = tiles.list;
    const ObjectList& items = tiles.items;
    list.setSelectionIndexes(IndexSet{2});
    model.updateConstraints();

    ScrollWork work;
    const auto count = [&] {
        int alive = 0;
        work.made = 0;
        for (const auto& controller : controllers) {
            alive += controller->viewIfLoaded() ? 1 : 0;
            work.made += controller->viewsMade;
        }
        work.mostAlive = std::max(work.mostAlive, alive);
    };
    const QPointer<XQVanoCollectionItemViewController> third = model.controllerAtIndex(2);
    EXPECT_TRUE(third && third->hasLoadedView());
    for (double top = 0; top < host.minimumHeight; top += host.visible.height()) {
        host.visible.moveTop(top);
        model.updateConstraints();
        count();
    }
    // Far out of sight, the third tile's view is gone; its controller, item and selection stay.
    EXPECT_EQ(model.controllerAtIndex(2), third.data());
    EXPECT_FALSE(third->hasLoadedView());
    EXPECT_EQ(third->viewIfLoaded(), nullptr);
    EXPECT_TRUE(third->selected());
    EXPECT_EQ(third->representedObject(), items[2]);

    host.visible.moveTop(0);
    model.updateConstraints();
    count();
    EXPECT_TRUE(third->hasLoadedView()) << "made again";
    EXPECT_TRUE(model.isViewInTree(third));
    EXPECT_TRUE(third->selected());
    EXPECT_EQ(model.selectionIndexes(), IndexSet{2});

    // The views let go and those alive leave with their items.
    list.removeObjects(items);
    model.updateConstraints();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.itemCount(), 0);
    return work;
}

}  // namespace

// Scrolling costs what comes into sight, not what was seen: the views of items far out of sight are let go (each
// made once on the way down, those at the top again on the way back), so the views alive are those near the
// visible rectangle, the same with four times the items. A view made again is its item's, selection and all.
TEST(CollectionViewModel, ScrollingKeepsOnlyTheViewsNearWhatIsInSight) {
    const ScrollWork through400 = workOfScrollingThrough(400);
    const ScrollWork through1600 = workOfScrollingThrough(1600);
    EXPECT_EQ(through1600.mostAlive, through400.mostAlive);
    // The rows meeting the window grown by its height above and below: at most 15 of five.
    EXPECT_LE(through1600.mostAlive, 75);
    EXPECT_GE(through1600.mostAlive, 25);
    // Back at the top, the five rows in sight are made again.
    EXPECT_EQ(through400.made, 400 + 25);
    EXPECT_EQ(through1600.made, 1600 + 25);
}
