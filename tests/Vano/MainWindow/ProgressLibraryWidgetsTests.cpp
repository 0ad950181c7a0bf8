// The styled progress bar as drawn, the feature library sheet driven through its tiles and
// button, the progress list's rows and menu, and the clip list's registration, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>

#include "Vano/MainWindow/Core/XQVanoGenericItemProgress.h"
#include "Vano/MainWindow/XQStyledProgress.h"
#include "Vano/MainWindow/XQVanoClipListCollectionView.h"
#include "Vano/MainWindow/XQVanoLibraryItemTile.h"
#include "Vano/MainWindow/XQVanoLibraryManagerWindow.h"
#include "Vano/MainWindow/XQVanoProgressSidebarCollectionView.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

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
        bar.setOverloadColor(c.overload);
        const QImage picture = bar.grab().toImage();
        EXPECT_EQ(picture.pixelColor(20, 8).rgba(), c.fill.rgba()) << c.value;
        EXPECT_EQ(picture.pixelColor(180, 8).rgba() == c.fill.rgba(), c.full) << c.value;
    }
}

TEST(LibrarySheetWindow, SwitchesFeaturesThroughItsTiles) {
    QWidget window;
    window.resize(700, 600);
    XQVanoLibraryManagerWindow sheet(&window);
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
    tileAt(8)->enabledBox()->click();
    tileAt(0)->enabledBox()->click();
    TestSupport::keepScreenshot(sheet, QStringLiteral("feature-library-sheet"));
    sheet.addButton()->click();
    EXPECT_EQ(sheet.result(), -1002);
    EXPECT_EQ(sheet.controller().enabledItemIDs(),
              (QStringList{"com.vuvezezovuzu.vellorin.overlay", "com.vuvezezovuzu.vellorin.lutenable",
                           "com.vuvezezovuzu.vellorin.folderhierarchy"}));
}

TEST(ProgressSidebarWidget, RowsWithoutGapsAndItsMenu) {
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* sidebar = new XQVanoProgressSidebarCollectionView;
    area.setWidget(sidebar);
    sidebar->awakeFromNib();
    auto preparing = std::make_shared<XQVanoGenericItemProgress>();
    preparing->setProgressLabelString(QStringLiteral("Preparing clips"));
    auto converter = std::make_shared<XQVanoFileConverter>();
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
    EXPECT_EQ(second.top(), first.bottom());
    for (const auto& [entry, enabled] :
         {std::pair<Platform::ObjectPtr, bool>{preparing, false}, {converter, true}, {nullptr, false}}) {
        std::unique_ptr<QMenu> menu(sidebar->menuForEvent(nullptr, entry));
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->text(), "Show in Finder...");
        EXPECT_EQ(menu->actions().first()->isEnabled(), enabled);
    }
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
    EXPECT_EQ(row->geometry(), QRect(7, 10, list->width() - 14, 80));
    EXPECT_EQ(row->thumbAndPreviewHolder()->objectName(), "LeftSplitSide");
    EXPECT_EQ(row->rightSplit()->objectName(), "RightSplitSide");
    EXPECT_EQ(row->rightSplit()->reelDrag()->keyString(), "reel");
    EXPECT_EQ(row->rightSplit()->timecodeDrag()->keyString(), "timecode");
    // A drag over the list selects nothing by rectangle.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, list->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(list, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(20, 5), Qt::LeftButton);
    EXPECT_FALSE(list->model().isDraggingSelection());
    send(QEvent::MouseButtonRelease, QPoint(20, 5), Qt::NoButton);
}
