/*
 * Checks that an array controller keeps content, arranged objects and selection in step through
 * insertion, removal and filtering. Content is the full list, the arranged list is what the filter
 * lets through, and selection indexes count positions in the arranged list. The tests therefore
 * compare names in order, and they count change signals to see that one operation is announced
 * once.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <thread>

#include "ArrangedItem.h"
#include "Platform/ArrayController.h"
#include "tests/support/TestSupport.h"

using Platform::ArrayController;
using Platform::IndexSet;
using Platform::ObjectList;

namespace {

// Joins the object names with spaces, so one string shows both membership and order.
QString names(const ObjectList& objects) {
    QStringList result;
    for (const Platform::ObjectPtr& object : objects) result << object->objectName();
    return result.join(QLatin1Char(' '));
}

ObjectList items(std::initializer_list<const char*> list) {
    ObjectList result;
    for (const char* name : list) result.append(ArrangedItem::make(name));
    return result;
}

}  // namespace

TEST(ArrayController, InsertsAndRemovesAtArrangedIndexes) {
    // The indexes are positions in the finished list. With {1, 3}, x goes in first and gives "a x
    // b c", then y lands at 3 and gives "a x b y c". This is also why {3, 4} is valid for a list
    // of three: 4 exists once x is in.
    const struct {
        const char* name;
        ObjectList objects;
        IndexSet at;
        const char* arranged;  // "a b c" unchanged when refused
        IndexSet selection;    // inserted objects are selected
    } cases[] = {
        {"one at the front", items({"x"}), {0}, "x a b c", {0}},
        {"one at the end", items({"x"}), {3}, "a b c x", {3}},
        {"two, as a list inserts them", items({"x", "y"}), {1, 3}, "a x b y c", {1, 3}},
        {"two together at the end", items({"x", "y"}), {3, 4}, "a b c x y", {3, 4}},
        {"past the end: refused", items({"x"}), {5}, "a b c", {}},
        {"fewer indexes than objects: refused", items({"x", "y"}), {1}, "a b c", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArrayController controller;
        controller.setContent(items({"a", "b", "c"}));
        // The end of the case's name decides the expected return value, so a refused case must
        // keep that word last.
        EXPECT_EQ(controller.insertObjectsAtArrangedObjectIndexes(c.objects, c.at),
                  !QByteArray(c.name).endsWith("refused"));
        EXPECT_EQ(names(controller.arrangedObjects()), c.arranged);
        // A refused insertion changes neither the list nor the selection.
        EXPECT_EQ(controller.selectionIndexes(), c.selection);
    }

    // Removal by arranged index, the selection following its objects; an index past the end is passed over.
    ArrayController controller;
    // Inserted objects would otherwise become the selection, and the next check needs an empty
    // one.
    controller.setSelectsInsertedObjects(false);
    controller.addObjects(items({"a", "b", "c", "d"}));
    EXPECT_TRUE(controller.selectionIndexes().isEmpty());
    controller.setSelectionIndexes({2, 3, 9});
    EXPECT_EQ(controller.selectionIndexes(), (IndexSet{2, 3}));
    int arranged = 0;
    int selection = 0;
    // Connected after the set-up, so the counters see nothing but the removal.
    QObject::connect(&controller, &ArrayController::arrangedObjectsChanged, [&] { ++arranged; });
    QObject::connect(&controller, &ArrayController::selectionIndexesChanged, [&] { ++selection; });
    // Indexes 0 and 2 are a and c, both read against the list before the removal. The selected c
    // is gone and d moves from 3 to 1, with one signal of each kind for the whole step.
    controller.removeObjectsAtArrangedObjectIndexes({0, 2, 7});
    EXPECT_EQ(names(controller.arrangedObjects()), "b d");
    EXPECT_EQ(controller.selectionIndexes(), (IndexSet{1}));
    EXPECT_EQ(names(controller.selectedObjects()), "d");
    EXPECT_EQ(arranged, 1);
    EXPECT_EQ(selection, 1);
    EXPECT_FALSE(controller.setSelectionIndexes({1})) << "the same selection changes nothing";
    EXPECT_EQ(selection, 1);
}

TEST(ArrayController, FilterFollowsANotifyingPropertyOfItsItems) {
    ArrayController controller;
    const auto a = ArrangedItem::make("a");
    const auto b = ArrangedItem::make("b", false);
    const auto c = ArrangedItem::make("c");
    controller.setContent({a, b, c});
    // The second argument names the properties to watch. It works through the notify signal, so a
    // property without one could not trigger a new arrangement.
    controller.setFilter([](const QObject& item) { return item.property("enabled").toBool(); }, {"enabled"});
    EXPECT_EQ(names(controller.arrangedObjects()), "a c");
    controller.setSelectionIndexes({1});  // c

    int arranged = 0;
    QObject::connect(&controller, &ArrayController::arrangedObjectsChanged, [&] { ++arranged; });
    // b returns in front of c, which pushes the selected c from index 1 to 2.
    b->setEnabled(true);
    EXPECT_EQ(names(controller.arrangedObjects()), "a b c") << "the item's change is followed at once";
    EXPECT_EQ(names(controller.selectedObjects()), "c") << "the selection follows its object";
    EXPECT_EQ(controller.selectionIndexes(), (IndexSet{2}));
    // A selected object that is filtered out leaves the selection, although it stays in the
    // content.
    c->setEnabled(false);
    EXPECT_EQ(names(controller.arrangedObjects()), "a b");
    EXPECT_TRUE(controller.selectionIndexes().isEmpty());
    EXPECT_EQ(arranged, 2);

    // Inserting among filtered objects: the index counts arranged objects only, and an object inserted at the
    // end follows the last arranged one.
    const auto x = ArrangedItem::make("x");
    // The arranged list is "a b" while c is hidden behind it in the content, so index 2 is the end
    // and x goes between b and c.
    EXPECT_TRUE(controller.insertObjectAtArrangedObjectIndex(x, 2));
    EXPECT_EQ(names(controller.arrangedObjects()), "a b x");
    EXPECT_EQ(names(controller.content()), "a b x c");

    // A change notified on another thread arrives through the event loop.
    std::thread([&] { a->setEnabled(false); }).join();
    // The join proves that the property was set, not that the controller has reacted; that needs
    // this thread's event loop.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return names(controller.arrangedObjects()) == "b x"; }, 5000));

    // An item that has left the content is no longer followed.
    controller.removeObject(b);
    // Removing b changes the arrangement itself, so the count is taken after it.
    const int before = arranged;
    b->setEnabled(false);
    EXPECT_EQ(arranged, before);

    // Without a filter everything is arranged again.
    controller.setFilter({});
    // Both a and c are disabled by now and still come back, in content order.
    EXPECT_EQ(names(controller.arrangedObjects()), "a x c");
}
