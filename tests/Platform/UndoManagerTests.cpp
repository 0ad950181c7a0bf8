#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>

#include "Platform/UndoManager.h"

using Platform::UndoManager;

namespace {

// A value whose setter registers its inverse, as the window's models do: named unless undoing.
class Counter : public QObject {
public:
    Counter(UndoManager& undo, QString name) : undo_(undo), name_(std::move(name)) {}

    int value() const { return value_; }
    void setValue(int value) {
        const int old = value_;
        undo_.registerUndo(this, [this, old] { setValue(old); });
        if (!undo_.isUndoing()) undo_.setActionName(name_);
        value_ = value;
    }

private:
    UndoManager& undo_;
    QString name_;
    int value_ = 0;
};

// Ends the event loop's pass, and with it the group of the event.
void endPass() { QCoreApplication::processEvents(); }

}  // namespace

TEST(UndoManager, GroupsEachPassOfTheEventLoopIntoOneStep) {
    UndoManager undo;
    Counter counter(undo, "Set Value");
    int changes = 0;
    QObject::connect(&undo, &UndoManager::changed, [&] { ++changes; });
    counter.setValue(1);
    counter.setValue(2);
    EXPECT_EQ(undo.groupingLevel(), 1) << "the pass's group is open until the loop runs";
    endPass();
    EXPECT_EQ(undo.groupingLevel(), 0);
    counter.setValue(3);
    endPass();
    EXPECT_GT(changes, 0);

    EXPECT_EQ(undo.undoActionName(), "Set Value");
    undo.undo();
    EXPECT_EQ(counter.value(), 2) << "the second pass is a step of its own";
    undo.undo();
    EXPECT_EQ(counter.value(), 0) << "both changes of the first pass go in one step";
    EXPECT_FALSE(undo.canUndo());

    // What undo registered is redone, step by step, with the undone step's name.
    EXPECT_EQ(undo.redoActionName(), "Set Value");
    undo.redo();
    EXPECT_EQ(counter.value(), 2);
    undo.redo();
    EXPECT_EQ(counter.value(), 3);
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(counter.value(), 2) << "redone steps undo again";

    // A new change ends what could be redone.
    counter.setValue(7);
    endPass();
    EXPECT_FALSE(undo.canRedo());

    // Undo ends the pass's open group first, and undoes it.
    counter.setValue(8);
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(counter.value(), 7);
    EXPECT_TRUE(undo.canRedo());
    endPass();  // the queued end of the pass finds nothing left to end
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_TRUE(undo.canRedo());
}

TEST(UndoManager, ActionNamesSetWhileUndoingNameTheRedoStep) {
    UndoManager undo;
    QObject target;
    std::function<void()> flip;
    bool flag = false;
    // A flag toggle names its step whether or not the manager is undoing.
    flip = [&] {
        undo.registerUndo(&target, flip);
        undo.setActionName(undo.isUndoing() ? "Toggle Flag Back" : "Toggle Flag");
        flag = !flag;
    };
    flip();
    endPass();
    EXPECT_EQ(undo.undoActionName(), "Toggle Flag");
    undo.undo();
    EXPECT_FALSE(flag);
    EXPECT_EQ(undo.redoActionName(), "Toggle Flag Back");
    EXPECT_EQ(undo.undoActionName(), "");
    undo.redo();
    EXPECT_TRUE(flag);
    EXPECT_EQ(undo.undoActionName(), "Toggle Flag");
}

TEST(UndoManager, RegistrationSwitchedOffNestsAndExplicitGroupsNest) {
    UndoManager undo;
    Counter counter(undo, "Set Value");
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    counter.setValue(1);
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled()) << "one disable is still unmatched";
    counter.setValue(2);
    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    endPass();
    EXPECT_FALSE(undo.canUndo()) << "nothing was registered while switched off";
    undo.enableUndoRegistration();  // one too many: ignored
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());

    // Explicit groups inside the pass's group, without the event loop.
    undo.setGroupsByEvent(false);
    undo.beginUndoGrouping();
    counter.setValue(3);
    undo.beginUndoGrouping();
    counter.setValue(4);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 1);
    counter.setValue(5);
    undo.setActionName("Set Three Values");
    undo.endUndoGrouping();
    EXPECT_EQ(undo.undoActionName(), "Set Three Values");
    undo.undo();
    EXPECT_EQ(counter.value(), 2) << "the inner group is part of the outer one";

    // Outside any group, with grouping by event off, a registration is dropped.
    counter.setValue(6);
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, EmptyGroupsGoneTargetsAndExplicitGroupsInsideThePass) {
    UndoManager undo;
    undo.beginUndoGrouping();
    undo.setActionName("Nothing");
    undo.endUndoGrouping();
    endPass();
    EXPECT_FALSE(undo.canUndo()) << "an empty group leaves nothing to undo";
    EXPECT_EQ(undo.undoActionName(), "");

    // A step whose target is gone is passed over; the rest of its group still runs.
    int calls = 0;
    auto gone = std::make_unique<QObject>();
    QObject kept;
    undo.registerUndo(gone.get(), [&] { calls += 100; });
    undo.registerUndo(&kept, [&] { calls += 1; });
    gone.reset();
    endPass();
    undo.undo();
    EXPECT_EQ(calls, 1);

    // An explicit group begun in a pass keeps the pass's group open until it ends, and the two are one step.
    Counter counter(undo, "Set Preset");
    counter.setValue(1);
    undo.beginUndoGrouping();
    counter.setValue(2);
    endPass();
    EXPECT_EQ(undo.groupingLevel(), 2);
    undo.endUndoGrouping();
    counter.setValue(3);
    endPass();
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.undo();
    EXPECT_EQ(counter.value(), 0);

    // Steps of one target go; the others stay.
    counter.setValue(9);
    undo.registerUndo(&kept, [&] { calls += 10; });
    endPass();
    undo.removeAllActionsWithTarget(&counter);
    undo.undo();
    EXPECT_EQ(counter.value(), 9);
    EXPECT_EQ(calls, 11);
}
