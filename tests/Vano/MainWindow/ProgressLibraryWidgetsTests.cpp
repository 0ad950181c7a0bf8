// The styled progress bar as drawn, the feature library sheet driven through its tiles and
// button, the progress list's rows, menu and batch bars, and the clip list's registration, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>

#include "TLVDesignSystem/Appearance.h"
#include "Vano/MainWindow/Core/XQVanoGenericItemProgress.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/MainWindow/XQErrorCountButton.h"
#include "Vano/MainWindow/XQStyledProgress.h"
#include "Vano/MainWindow/XQVanoClipBatchProgressView.h"
#include "Vano/MainWindow/XQVanoClipListCollectionView.h"
#include "Vano/MainWindow/XQVanoLibraryItemTile.h"
#include "Vano/MainWindow/XQVanoLibraryManagerWindow.h"
#include "Vano/MainWindow/XQVanoProgressItemView.h"
#include "Vano/MainWindow/XQVanoProgressSidebarCollectionView.h"
#include "Vano/MainWindow/XQVanoProgressSidebarView.h"
#include "Vano/Pipeline/XQErrorUtils.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "tests/support/Palettes.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not stop the painting.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Several rounds, because handling one event, such as a show or a resize, can post others, such as
// a layout or a repaint.
void settleWidgets() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(StyledProgressWidget, RedrawsAndFills) {
    XQStyledProgress bar;
    bar.resize(200, 16);
    bar.setMaxValue(1);
    bar.show();
    settleWidgets();
    // Installed only after the bar has been shown and settled, so the paints of its first
    // appearance are not counted.
    PaintCounter counter;
    bar.installEventFilter(&counter);
    bar.setEnabled(true);  // unchanged: no redraw
    settleWidgets();
    EXPECT_EQ(counter.paints, 0);
    bar.setOverloadColor(QColor());  // unchanged, and still a redraw
    settleWidgets();
    EXPECT_EQ(counter.paints, 1);

    const struct {
        double value;
        QColor overload;
        QColor fill;
        bool full;  // whether the fill reaches the right end
    } fills[] = {
        {1.0, {}, QColor::fromRgbF(0.5f, 1.0f, 0.5f), true},
        {0.5, {}, QColor::fromRgbF(0.5f, 0.7f, 1.0f), false},
        {0.5, QColor(200, 0, 0), QColor(200, 0, 0), false},
    };
    for (const auto& c : fills) {
        bar.setDoubleValue(c.value);
        // Set in each round, also when invalid, so that no overload colour is carried over from
        // the round before.
        bar.setOverloadColor(c.overload);
        const QImage picture = bar.grab().toImage();
        // Both samples lie at mid height. At 0.5 the fill of a 200 wide bar ends near x 100, so x
        // 20 is inside it and x 180 outside; at 1.0 both are inside. Comparing rgba() rounds to 8
        // bits a channel, as the grabbed picture holds them, while QColor itself keeps finer
        // values.
        EXPECT_EQ(picture.pixelColor(20, 8).rgba(), c.fill.rgba()) << c.value;
        EXPECT_EQ(picture.pixelColor(180, 8).rgba() == c.fill.rgba(), c.full) << c.value;
    }
}

TEST(LibrarySheetWindow, SwitchesFeaturesThroughItsTiles) {
    QWidget window;
    window.resize(700, 600);
    XQVanoLibraryManagerWindow sheet(&window);
    // Given before windowDidLoad(), so that the tiles come up with this one feature already
    // ticked.
    sheet.controller().setEnabledItemIDs({"com.vuvezezovuzu.vellorin.lutenable"});
    sheet.windowDidLoad();
    window.show();
    sheet.show();
    settleWidgets();
    auto& browser = sheet.libraryBrowser()->model();
    ASSERT_EQ(browser.itemCount(), 9);
    EXPECT_FALSE(browser.allowDragSelection());
    const auto tileAt = [&](int index) {
        return qobject_cast<XQVanoLibraryItemTile*>(browser.controllerAtIndex(index)->view());
    };
    ASSERT_TRUE(tileAt(1) && tileAt(8));
    EXPECT_TRUE(tileAt(1)->enabledBox()->isChecked());  // the LUT
    EXPECT_FALSE(tileAt(0)->enabledBox()->isChecked());
    // Ticked in the order 8, then 0, with 1 on from the start. The IDs expected below come in the
    // order 0, 1, 8: the result follows the tiles' order, not the order of the clicks.
    tileAt(8)->enabledBox()->click();
    tileAt(0)->enabledBox()->click();
    TestSupport::keepScreenshot(sheet, QStringLiteral("feature-library-sheet"));
    sheet.addButton()->click();
    EXPECT_EQ(sheet.result(), -1002);
    EXPECT_EQ(sheet.controller().enabledItemIDs(),
              (QStringList{"com.vuvezezovuzu.vellorin.overlay", "com.vuvezezovuzu.vellorin.lutenable",
                           "com.vuvezezovuzu.vellorin.folderhierarchy"}));
}

// A click anywhere on a feature's tile switches it, as a click on its box does, the name and description included;
// in the dark look the box stands out from the sheet, ticked or not.
TEST(LibrarySheetWindow, AClickAnywhereOnATileSwitchesItsFeature) {
    // Declared before the widgets, so that they are built under the dark palette and are gone
    // before it is.
    const TestSupport::ScopedApplicationPalette dark(TLVDesignSystem::darkPalette());
    QWidget window;
    window.resize(700, 600);
    XQVanoLibraryManagerWindow sheet(&window);
    sheet.windowDidLoad();
    window.show();
    sheet.show();
    settleWidgets();
    auto& browser = sheet.libraryBrowser()->model();
    auto* tile = qobject_cast<XQVanoLibraryItemTile*>(browser.controllerAtIndex(2)->view());
    ASSERT_TRUE(tile);
    // The expected state is the one after the click, and it builds on the row before: the tile
    // starts unticked and each click must flip it exactly once. If both the box and the tile acted
    // on one click, the two flips would cancel out and the check would fail.
    const struct {
        const char* where;
        QPoint point;
        bool checked;
    } clicks[] = {
        {"the middle of the tile", tile->rect().center(), true},
        {"its name", tile->nameLabel()->geometry().center(), false},
        {"its left end, by the icon", QPoint(8, tile->height() / 2), true},
        {"its box", tile->enabledBox()->geometry().center(), false},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.where);
        // Pressed and released where the pointer is: on the child widget there, as a real click goes.
        QWidget* target = tile->childAt(click.point) ? tile->childAt(click.point) : tile;
        // A mouse event carries its position in the receiving widget's own coordinates. With no
        // child at the point the target is the tile itself and the point stays as it is.
        const QPointF local = target->mapFrom(tile, click.point);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The last button argument is the set still held after the event: the left one on the
            // press, none on the release.
            QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            // A child that ignores the mouse event does not end it: QApplication passes it on to
            // the parent, which is how a click on a label can reach the tile.
            QApplication::sendEvent(target, &event);
        }
        settleWidgets();
        EXPECT_EQ(tile->enabledBox()->isChecked(), click.checked);
    }
    tile->enabledBox()->setChecked(true);
    TestSupport::keepScreenshot(sheet, QStringLiteral("feature-sheet-dark"));
    const QColor sheetColour = sheet.palette().color(QPalette::Window);
    // The outline colour is worked out from the palette and the flag alone, so both states are
    // checked without switching the tile.
    for (const bool checked : {false, true})
        EXPECT_GE(
            TestSupport::contrastRatio(XQVanoLibraryItemTile::boxOutlineColor(tile->palette(), checked), sheetColour),
            3.0)
            << (checked ? "ticked" : "not ticked");
}

TEST(ProgressSidebarWidget, RowsWithoutGapsAndItsMenu) {
    QScrollArea area;
    area.setWidgetResizable(true);
    // The scroll area takes ownership in setWidget(), so the list is not deleted here.
    auto* sidebar = new XQVanoProgressSidebarCollectionView;
    area.setWidget(sidebar);
    sidebar->awakeFromNib();
    auto preparing = std::make_shared<XQVanoGenericItemProgress>();
    preparing->setProgressLabelString(QStringLiteral("Preparing clips"));
    auto converter = std::make_shared<XQVanoFileConverter>();
    // Nothing is converted in this test: having a destination is enough for the converter's "Show
    // in Finder..." to be enabled below.
    converter->setDestinationURL(QUrl::fromLocalFile(QStringLiteral("/nowhere/out.mov")));
    sidebar->model().addItem(preparing);
    sidebar->model().addItem(converter);
    area.resize(300, 200);
    area.show();
    settleWidgets();
    EXPECT_EQ(sidebar->model().verticalPadding(), 0);
    const QRectF first = sidebar->model().cachedPositionForItem(preparing.get());
    const QRectF second = sidebar->model().cachedPositionForItem(converter.get());
    EXPECT_EQ(first.height(), 37);
    // QRectF::bottom() is top plus height, so equality means the rows touch: a first row from 0,
    // 37 high, puts the second at 37. With the integer QRect, whose bottom() is one less, this
    // comparison would be off by one.
    EXPECT_EQ(second.top(), first.bottom());
    // The null entry stands for a menu opened on no row; it gets the same three items, with
    // nothing to show.
    for (const auto& [entry, enabled] :
         {std::pair<Platform::ObjectPtr, bool>{preparing, false}, {converter, true}, {nullptr, false}}) {
        std::unique_ptr<QMenu> menu(sidebar->menuForEvent(nullptr, entry));
        ASSERT_EQ(menu->actions().size(), 3);
        EXPECT_EQ(menu->actions().first()->text(), "Show in Finder...");
        EXPECT_EQ(menu->actions().first()->isEnabled(), enabled);
        EXPECT_TRUE(menu->actions().at(1)->isSeparator());
        EXPECT_EQ(menu->actions().last()->text(), "Clear Finished");
        EXPECT_FALSE(menu->actions().last()->isEnabled()) << "nothing to clear with";
    }
}

TEST(ProgressSidebarWidget, RowsShowTheirEntriesAndClearingKeepsTheUnfinished) {
    XQVanoWindowController window(XQVanoWindowPorts::standard());
    XQVanoProgressSidebarView sidebar(window);
    const QColor fatal = XQErrorUtils::displayColorForDomain(kXQVanoClipFatal);
    const QColor warning = XQErrorUtils::displayColorForDomain(kXQVanoClipWarning);
    // Between them the rows cover a running entry, a fatal error, a warning, a paused entry, a
    // cancelled one and an error of a foreign domain. That last one shows its text but leaves the
    // bar in its own colours.
    const struct {
        QString label;
        int status;
        float progress;
        QString domain;
        QString description;
        QColor bar;   // invalid: its own colours
        QColor text;  // a colour the status text is drawn in; invalid: none looked for
    } rows[] = {
        {"A001.mov", 1, 0.5f, {}, {}, {}, {}},
        {"A002.mov", 2, 0.3f, kXQVanoClipFatal, "The file could not be read.", fatal, fatal},
        {"A003.mov", 2, 1.0f, kXQVanoClipWarning, "Timecode was missing.", warning, warning},
        {"A004.mov", 4, 0.4f, {}, {}, XQVanoProgressItemViewController::systemGray, {}},
        {"A005.mov",
         3,
         0.2f,
         kXQVanoBatchFatal,
         "User cancelled batch.",
         XQVanoProgressItemViewController::systemGray,
         {}},
        {"A006.mov", 2, 1.0f, "NSPOSIXErrorDomain", "No space left on device", {}, {}},
    };
    std::vector<std::shared_ptr<XQVanoGenericItemProgress>> entries;
    for (const auto& row : rows) {
        auto entry = std::make_shared<XQVanoGenericItemProgress>();
        entry->setProgressLabelString(row.label);
        entry->setStatus(row.status);
        entry->setProgress(row.progress);
        if (!row.domain.isEmpty()) entry->setError(Platform::makeError(row.domain, -1, row.description));
        // The entries go to the scheduler, not to the list, so the rows seen below show that the
        // sidebar follows the scheduler.
        window.scheduler().appendEntry(entry);
        entries.push_back(entry);
    }
    sidebar.resize(360, 300);
    sidebar.show();
    settleWidgets();
    auto& list = sidebar.progressCollectionView()->model();
    ASSERT_EQ(list.itemCount(), 6);
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(rows[i].label.toStdString());
        auto* view = qobject_cast<XQVanoProgressItemView*>(list.controllerForItem(entries[i].get())->view());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->progressLabel()->text(), rows[i].label);
        // The expected value is a float widened to double. Against a literal such as 0.3 the check
        // would fail, since 0.3f widens to a slightly different number.
        EXPECT_DOUBLE_EQ(view->progressBar()->doubleValue(), rows[i].progress);
        EXPECT_EQ(view->progressBar()->overloadColor(), rows[i].bar);
        EXPECT_EQ(view->height(), 37);
        EXPECT_EQ(view->width(), sidebar.progressCollectionView()->width() - 14);
        // Only A001 has no status text: it is running and has no error. A004 has no error either,
        // but its status of 4 brings a text of its own.
        EXPECT_EQ(view->errorStringRect().isEmpty(), rows[i].status < 3 && rows[i].domain.isEmpty());
        if (rows[i].text.isValid()) {
            // Some of the status text's pixels are drawn in the error's colour.
            const QImage picture = view->grab().toImage();
            const QRect rect = view->errorStringRect();
            int matching = 0;
            // QRect's right() and bottom() are the last pixels inside, hence the inclusive bounds.
            // Smoothed glyph edges blend with the background and do not match exactly, so a
            // handful of full-colour pixels is enough.
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    matching += picture.pixelColor(x, y).rgb() == rows[i].text.rgb() ? 1 : 0;
            EXPECT_GT(matching, 5);
        }
    }
    TestSupport::keepScreenshot(sidebar, QStringLiteral("progress-rows-offscreen"));
    // Narrow, a status text takes at most half the row and the label the rest.
    sidebar.resize(220, 300);
    settleWidgets();
    for (const auto& entry : entries) {
        auto* view = qobject_cast<XQVanoProgressItemView*>(list.controllerForItem(entry.get())->view());
        // A row is 14 narrower than its list: in a list 220 wide it measures 206, and its status
        // text may take up to 103.
        EXPECT_LE(view->errorStringRect().width(), view->width() / 2);
        EXPECT_LE(view->progressLabel()->geometry().right(), view->width() - view->errorStringRect().width());
    }
    TestSupport::keepScreenshot(sidebar, QStringLiteral("progress-rows-narrow-offscreen"));
    sidebar.resize(360, 300);
    settleWidgets();

    // While its context menu is open, a row is outlined in gray.
    auto* first = list.controllerForItem(entries[0].get());
    auto* firstView = qobject_cast<XQVanoProgressItemView*>(first->view());
    // The pixel lies just inside the left edge, at half the height of a row of 37, where the
    // outline passes but the label and the bar's ends do not decide the colour.
    const auto edgeOf = [&] { return firstView->grab().toImage().pixelColor(1, 18); };
    const QColor unmarked = edgeOf();
    first->setSelectedForContextualMenu(true);
    const QColor marked = edgeOf();
    EXPECT_NE(marked, unmarked);
    // Clearly lighter than before, and red close to blue below, so the outline is told from a
    // tinted one without fixing its exact shade.
    EXPECT_GT(marked.lightness(), unmarked.lightness() + 40);
    EXPECT_LT(std::abs(marked.red() - marked.blue()), 12) << "gray";
    first->setSelectedForContextualMenu(false);
    EXPECT_EQ(edgeOf(), unmarked);

    // The user clears the ended entries from the list's context menu: the running and the paused rows stay, in
    // order, and then nothing is left to clear.
    std::unique_ptr<QMenu> menu(sidebar.progressCollectionView()->menuForEvent(nullptr, nullptr));
    QAction* clear = menu->actions().last();
    EXPECT_EQ(clear->text(), "Clear Finished");
    ASSERT_TRUE(clear->isEnabled());
    clear->trigger();
    settleWidgets();
    EXPECT_FALSE(window.scheduler().canClearBatchProgress());
    QStringList kept;
    // The cast to a reference throws if an item is of another type, so a wrong item cannot pass
    // unnoticed. Statuses 2 and 3 are cleared; 1 and 4 stay.
    for (const auto& item : list.itemsArray())
        kept << dynamic_cast<XQVanoBatchItemProgress&>(*item).progressLabelString();
    EXPECT_EQ(kept, (QStringList{"A001.mov", "A004.mov"}));
}

TEST(ClipBatchProgressWidget, ThinBarsAlongTheBottom) {
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    // With a white backdrop that fills itself, pixels the bars leave alone have a known colour.
    palette.setColor(QPalette::Window, Qt::white);
    backdrop.setPalette(palette);
    auto* view = new XQVanoClipBatchProgressView(&backdrop);
    EXPECT_EQ(view->sizeHint().height(), 0);
    auto first = std::make_shared<XQVanoGenericItemProgress>();
    auto second = std::make_shared<XQVanoGenericItemProgress>();
    view->addProgressDelegate(first.get());
    // Adding the same delegate again must not give it a second bar: the height stays at 2, and
    // grows to 4 only with another delegate.
    view->addProgressDelegate(first.get());
    EXPECT_EQ(view->sizeHint().height(), 2);
    view->addProgressDelegate(second.get());
    EXPECT_EQ(view->sizeHint().height(), 4);
    backdrop.resize(200, 10);
    // Taller than the 4 pixels the view asks for, to show that the bars keep to the bottom edge
    // and leave rows 0 to 5 free.
    view->setGeometry(0, 0, 200, 10);
    backdrop.show();
    first->setProgress(1);
    second->setProgress(0.5f);
    settleWidgets();
    const QImage picture = backdrop.grab().toImage();
    const QRgb bar = QColor(0x22, 0x22, 0x77).rgb();
    const QRgb white = QColor(Qt::white).rgb();
    // The first bar is full and takes rows 8 and 9 across the whole width; the second is half full
    // and takes rows 6 and 7 up to x 99. The samples at 99 and 101 leave out x 100, where the fill
    // ends.
    for (const auto& [x, y, colour] : std::vector<std::tuple<int, int, QRgb>>{
             {0, 9, bar}, {199, 8, bar}, {0, 7, bar}, {99, 6, bar}, {101, 6, white}, {150, 7, white}, {0, 5, white}})
        EXPECT_EQ(picture.pixel(x, y), colour) << x << "," << y;

    // Made with a window, the window's overall progress is its one bar.
    XQVanoWindowController window(XQVanoWindowPorts::standard());
    XQVanoClipBatchProgressView windowBars(window);
    EXPECT_EQ(windowBars.progressDelegates(), QList<QObject*>{&window.scheduler()});
    EXPECT_EQ(windowBars.sizeHint().height(), 2);
}

TEST(ErrorCountButton, WidthFollowsItsTitle) {
    XQErrorCountButton button;
    EXPECT_EQ(button.sizeHint(), QSize(20, 16));
    button.setTitle(QStringLiteral("12 errors"));
    EXPECT_EQ(button.title(), "12 errors");
    // Rounded up, so that a fraction of a pixel does not cut the title: a text 50.3 wide counts as
    // 51 and gives a button of 71. The 20 is the width of the button without a title.
    const int width = int(std::ceil(QFontMetricsF(button.font()).horizontalAdvance("12 errors")));
    EXPECT_EQ(button.sizeHint(), QSize(width + 20, 16));
}

TEST(ClipListWidget, RegistersRowsAndDrawsNoDragRectangle) {
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* list = new XQVanoClipListCollectionView;
    area.setWidget(list);
    list->awakeFromNib();
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    list->model().addItem(clip);
    area.resize(600, 300);
    area.show();
    settleWidgets();
    auto* row = qobject_cast<XQVanoClipListRow*>(list->model().controllerForItem(clip.get())->view());
    ASSERT_NE(row, nullptr);
    // The row keeps 7 pixels free on each side and 10 above: in a list 600 wide it is 586 wide and
    // covers y 10 to 89.
    EXPECT_EQ(row->geometry(), QRect(7, 10, list->width() - 14, 80));
    EXPECT_EQ(row->thumbAndPreviewHolder()->objectName(), "LeftSplitSide");
    EXPECT_EQ(row->rightSplit()->objectName(), "RightSplitSide");
    EXPECT_EQ(row->rightSplit()->reelDrag()->keyString(), "reel");
    EXPECT_EQ(row->rightSplit()->timecodeDrag()->keyString(), "timecode");
    // A drag over the list selects nothing by rectangle.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        // A move names no button as its cause but still reports the left one as held, which is
        // what makes it a drag.
        QMouseEvent event(type, at, list->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(list, &event);
    };
    // The press lands below the only row, on empty ground, and the move to (20, 5) spans a
    // rectangle across that row.
    send(QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(20, 5), Qt::LeftButton);
    // Checked before the release, while a selection by rectangle would still be under way.
    EXPECT_FALSE(list->model().isDraggingSelection());
    send(QEvent::MouseButtonRelease, QPoint(20, 5), Qt::NoButton);
}
