// The collection widget on a real display, driven by real input (xdotool): a wheel scroll, a Shift-click and a
// drag rectangle. One test case: each costs an X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <memory>

#include "Platform/ArrayController.h"
#include "TileWidgets.h"
#include "Vano/MainWindow/XQVanoCollectionView.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace {

// Shows three hundred numbered tiles in a real X window and moves the pointer from a separate
// process, so input reaches the view through the X server and not as events made in the test. The
// view's selection is bound to the array controller, where the test reads the result. Input may
// arrive after xdotool has returned, so the test waits for the expected state before it goes on.
// The steps build on each other: the scroll offset picks the tiles to click, and these place the
// drag.
void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs xdotool with the arguments; true when it succeeded.
bool xdotool(const QStringList& arguments) {
    // A failure is recorded here with xdotool's own error text; the returned value lets the
    // caller's ASSERT_TRUE stop the test.
    const TestSupport::ProcessResult run = TestSupport::runProcess("xdotool", arguments, 30000);
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.standardError.toStdString();
    return run.finished && run.exitCode == 0;
}

// A piece of a command line, joined to others with +; --sync holds the next command back until the
// pointer has moved.
QStringList moveTo(const QPoint& global) {
    return {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())};
}

}  // namespace

TEST(CollectionViewOnDisplay, WheelShiftClickAndDragRectangle) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QScrollArea area;
    area.setWindowTitle(QStringLiteral("Clips"));
    auto* view = makeTileView(area);
    area.move(60, 60);

    Platform::ArrayController items;
    ASSERT_TRUE(view->model().bind("itemsArray", &items, "arrangedObjects"));
    ASSERT_TRUE(view->model().bind("selectionIndexes", &items, "selectionIndexes"));
    items.setSelectsInsertedObjects(false);
    Platform::ObjectList content;
    for (int i = 0; i < 300; ++i) content.append(std::make_shared<NumberItem>(i));
    items.setContent(content);
    area.show();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return area.windowHandle()->isExposed(); }, 20000));
    settle();
    // Worked out anew at each call, so it follows the current scroll offset; call it once
    // scrolling has settled.
    const auto centre = [&](int index) {
        return view->mapToGlobal(view->model().cachedPositionForItem(content[index].get()).center().toPoint());
    };

    // The wheel scrolls the view, and the tiles that come into sight are made.
    ASSERT_TRUE(xdotool(moveTo(area.viewport()->mapToGlobal(area.viewport()->rect().center())) +
                        QStringList{"click", "--repeat", "4", "5"}));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return area.verticalScrollBar()->value() > 0; }, 20000));
    settle();
    const int top = area.verticalScrollBar()->value();
    // Rows begin at 10 and repeat every 90: an offset of 240 gives (240 - 10) / 90 = 2. The tile
    // checked is then 2 * 5 + 5 = 15, the first of the next row, because row 2 may be partly cut
    // off.
    const int firstRowShown = std::max(0, (top - 10) / 90);
    EXPECT_TRUE(view->model().isViewInTree(view->model().controllerAtIndex(firstRowShown * 5 + 5)));
    EXPECT_FALSE(TestSupport::keepScreenshot(area, "collection-xvfb-wheel").isEmpty());

    // A click, then a Shift-click two rows further: the range between them.
    const int from = (firstRowShown + 1) * 5 + 1;
    // With row 2 first in sight, from is 16 and to is 23: one row down and two columns right.
    const int to = from + 7;
    ASSERT_TRUE(xdotool(moveTo(centre(from)) + QStringList{"click", "1"}));
    ASSERT_TRUE(
        TestSupport::processEventsUntil([&] { return items.selectionIndexes() == Platform::IndexSet{from}; }, 20000));
    // One run holds Shift across the click and lets it go again, so the drag below starts without
    // it.
    ASSERT_TRUE(
        xdotool(QStringList{"keydown", "shift"} + moveTo(centre(to)) + QStringList{"click", "1", "keyup", "shift"}));
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return items.selectionIndexes() == Platform::IndexSet::range(from, to); }, 20000))
        << items.selectionIndexes();
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshot(area, "collection-xvfb-shift-click").isEmpty());

    // A drag from the gap left of the first column across two rows and two columns.
    const QRectF first = view->model().cachedPositionForItem(content[from - 1].get());
    const QPoint start = view->mapToGlobal(QPoint(int(first.left()) - 12, int(first.top()) + 20));
    const QPoint end = view->mapToGlobal(first.translated(first.width() + 60, 90).center().toPoint());
    // The button stays down when this run ends, so the unfinished drag can be checked and pictured
    // before the mouseup.
    ASSERT_TRUE(xdotool(moveTo(start) + QStringList{"mousedown", "1"} + moveTo(start + QPoint(30, 20)) + moveTo(end)));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return view->model().isDraggingSelection(); }, 20000));
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshot(area, "collection-xvfb-dragging").isEmpty());
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    // With from at 16 these are 15, 16, 20 and 21, the first two columns of two rows; the drag
    // replaces the Shift-click's range.
    const Platform::IndexSet dragged{from - 1, from, from + 4, from + 5};
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return items.selectionIndexes() == dragged; }, 20000))
        << items.selectionIndexes();
    EXPECT_FALSE(view->model().isDraggingSelection());
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshot(area, "collection-xvfb-drag-selected").isEmpty());
}
