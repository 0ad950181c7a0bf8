// The dark window's title bar, the tile view, the styled containers and the ribbon button, offscreen: where the
// bar sits and how it draws, what a double click does, which values a tile takes and when it repaints, what
// the outline, header, sheet and about window do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <memory>
#include <optional>

#include "Platform/UserDefaults.h"
#include "Vano/Look/Core/XQDarkTitlebarDrawing.h"
#include "Vano/Look/GLMRibbonViews.h"
#include "Vano/Look/XQDarkWindow.h"
#include "Vano/Look/XQStyledContainers.h"
#include "Vano/Look/XQVanoTileView.h"
#include "Vano/Style/XQStyleController.h"
#include "tests/Vano/Look/LookTestSupport.h"

using LookTests::anyPixel;
using LookTests::clearPicture;
using LookTests::pixel;

namespace {

// Handling one event can post others, as a show or a resize leads to layout and then paint, so a
// single pass may not be enough. Each round ends when nothing is pending or after about 10 ms.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Sends one event and not a whole click: callers pair a press or double click with a release. The
// event is delivered before the call returns. On a release the left button is still the one that
// changed but is no longer held, hence the empty button state.
void click(QWidget& widget, QEvent::Type type) {
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    // Returning false passes the event on, so the widget still paints as usual while being
    // counted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Reading red alone is enough because the title is grey, with equal channels.
int brightestInArea(const QImage& picture, const QRect& area) {
    int brightest = 0;
    // Clipping keeps the reads within the picture. An area wholly outside it leaves an empty
    // rectangle, the loops don't run and the result is 0.
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            brightest = std::max(brightest, pixel(picture, x, y).red());
    return brightest;
}

}  // namespace

TEST(DarkTitlebar, SitsAtTheTopAsHighAsTheWindowMinusItsContent) {
    // The frame view's frame and the heights give a y-up strip at its top; without content it is all of it.
    EXPECT_EQ(darkTitlebarFrame(QRectF(0, 0, 640, 500), 500, 478.0), QRectF(0, 478, 640, 22));
    EXPECT_EQ(darkTitlebarFrame(QRectF(0, 0, 640, 500), 500, std::nullopt), QRectF(0, 0, 640, 500));

    // The rectangle describes the content, so the window comes out 22 higher, 478 + 22 = 500, even
    // though it is frameless.
    XQDarkWindow window(QRect(100, 100, 500, 478), Qt::FramelessWindowHint);
    EXPECT_EQ(window.height(), 500);
    EXPECT_EQ(window.contentView()->geometry(), QRect(0, 22, 500, 478));
    // Creating the window makes no bar; that takes a separate call to _createTitlebarView,
    // although the 22 rows above the content are already kept free.
    EXPECT_EQ(window.titleBarView(), nullptr);
    window._createTitlebarView();
    QWidget* bar = window.titleBarView();
    // Fatal, because the lines below dereference the bar.
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 500, 22));
    // Qt paints siblings in the order of the child list, so index 0 is the bottom of the stack and
    // the content or buttons cover the bar.
    EXPECT_EQ(window.children().indexOf(bar), 0) << "behind every other view";

    // Installing none or the same view again changes nothing; the bar follows the width at the top.
    window.setTitleBarView(nullptr);
    window.setTitleBarView(bar);
    EXPECT_EQ(window.titleBarView(), bar);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 500, 22));
    window.show();
    // The new height is shared out again: the bar keeps its 22 and the content gets 540 - 22 =
    // 518.
    window.resize(620, 540);
    settle();
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 620, 22));
    EXPECT_EQ(window.contentView()->geometry(), QRect(0, 22, 620, 518));
}

TEST(DarkTitlebar, DrawsItsBandTitleGreyAndBottomLine) {
    const struct {
        bool main, active;
        double level;
    } levels[] = {{true, true, 0.9}, {true, false, 0.6}, {false, true, 0.6}, {false, false, 0.6}};
    // The brighter level needs both a main window and an active application; losing either one
    // gives 0.6.
    for (const auto& c : levels) EXPECT_EQ(darkTitlebarTitleLevel(c.main, c.active), c.level);

    const QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    for (const double level : {0.9, 0.6}) {
        QImage picture = clearPicture(500, 22);
        {
            QPainter painter(&picture);
            // The title is made of wide letters so that some pixel lies wholly within a stroke.
            // Thin strokes blend with the band, and the brightest pixel would then fall short of
            // the level.
            drawDarkTitlebar(painter, QRectF(0, 0, 500, 22), QStringLiteral("Vellorin WWWW"), font, level);
        }
        // The area covers the middle of the bar and ends at row 19, which leaves out the line
        // along the bottom that could otherwise be taken for the title.
        const int brightest = brightestInArea(picture, QRect(150, 0, 200, 20));
        // The expected values are 0.9 * 255, rounded to 230, and 0.6 * 255 = 153, so a tolerance
        // of 3 can't confuse the two levels.
        EXPECT_NEAR(brightest, qRound(level * 255), 3) << "title at " << level;
        // The band, its corners and its line, away from the title.
        EXPECT_NEAR(pixel(picture, 20, 10).red(), qRound(0.08 * 255), 1);
        EXPECT_EQ(pixel(picture, 20, 10).alpha(), 255);
        EXPECT_LT(pixel(picture, 0, 0).alpha(), 128) << "top corners rounded";
        EXPECT_EQ(pixel(picture, 0, 21).alpha(), 255) << "bottom corners square";
        // The line fills just the last row, 21: it must stand out from the band by more than 10,
        // while row 20 above it still has the band's own grey of 20.
        EXPECT_GT(pixel(picture, 20, 21).red(), pixel(picture, 20, 10).red() + 10) << "line along the bottom";
        EXPECT_NEAR(pixel(picture, 20, 20).red(), pixel(picture, 20, 10).red(), 1) << "and only there";
    }
}

// The setting is off unless it is stored as true, and even then exactly two clicks are needed: one
// click or a third one leaves the window up.
TEST(DarkTitlebar, MinimisesOnADoubleClickOnlyWhenTheUserAskedForIt) {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    const QString key = QString::fromLatin1(kXQMiniaturizeOnDoubleClickKey);
    const struct {
        std::optional<bool> setting;
        int clicks;
        bool minimised;
    } cases[] = {{std::nullopt, 2, false}, {false, 2, false}, {true, 2, true}, {true, 3, false}, {true, 1, false}};
    for (const auto& c : cases) {
        if (c.setting) {
            defaults.setBool(*c.setting, key);
        } else {
            // Removing the key differs from storing false: it tests what happens for a user who
            // has made no choice.
            defaults.removeObjectForKey(key);
        }
        // The window is made after the setting is stored and afresh for each case, so neither an
        // old value nor an earlier click count can carry over.
        XQDarkWindow window(QRect(50, 50, 300, 200), Qt::FramelessWindowHint);
        window._createTitlebarView();
        window.show();
        settle();
        QWidget& bar = *window.titleBarView();
        // As Qt reports clicks: the second of a pair arrives as a double click, a third as a press. Only what
        // the last click's release does counts: the window is brought back before it.
        for (int i = 1; i <= c.clicks; ++i) {
            // With three clicks the second one's release may already minimise the window.
            // Restoring it here means that a minimised window at the end can only come from the
            // third click.
            if (i == c.clicks) window.showNormal();
            click(bar, i == 2 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress);
            click(bar, QEvent::MouseButtonRelease);
        }
        settle();
        EXPECT_EQ(window.isMinimized(), c.minimised)
            << "setting " << (c.setting ? int(*c.setting) : -1) << ", " << c.clicks << " clicks";
    }
    // The store is the shared standard one, so a value left behind would reach later tests that
    // use this key.
    defaults.removeObjectForKey(key);
}

// The first part checks how values get from the sheet into a tile, the second how an image is
// placed and when a setter leads to a repaint.
TEST(TileView, TakesItsLookFromTheSheetAndRepaintsOnlyForANewValue) {
    // The shipped sheet, with its overlay: the tile's own entry, a style class's and the flipped view's,
    // which has none of its own and falls back on the tile's.
    const struct {
        const char* styleClass;
        bool flipped;
        QColor background;
        double borderWidth, cornerRadius;
    } cases[] = {{"", false, QColor(0x26, 0x28, 0x2C), 1, 6},
                 {"ThumbnailView", false, QColor(0, 0, 0), 0, 5},
                 {"", true, QColor(0x26, 0x28, 0x2C), 1, 6}};
    for (const auto& c : cases) {
        std::unique_ptr<XQVanoTileView> tile(c.flipped ? new XQFlippedView : new XQVanoTileView);
        // A value that no case expects. The sheet has to replace it, also with the thumbnail's 0,
        // which must count as a width and not as a missing entry.
        tile->setBorderWidth(7);
        // The class has to be set before awakeFromNib, which is what takes the look from the
        // sheet.
        if (*c.styleClass) setStyleClass(tile.get(), QString::fromLatin1(c.styleClass));
        tile->awakeFromNib();
        EXPECT_EQ(tile->isFlipped(), c.flipped);
        // Comparing rgb() leaves the alpha out, so these lines check the colour components alone.
        EXPECT_EQ(tile->backgroundColor().rgb(), c.background.rgb()) << c.styleClass;
        EXPECT_EQ(tile->borderColor().rgb(), QColor(0x34, 0x37, 0x3C).rgb());
        EXPECT_EQ(tile->borderWidth(), c.borderWidth);
        EXPECT_EQ(tile->cornerRadius(), c.cornerRadius);
    }

    // This tile doesn't go through awakeFromNib, so the values set here stay in force.
    XQVanoTileView tile;
    tile.setBackgroundColor(Qt::darkGray);
    tile.setBorderWidth(0);
    tile.resize(100, 50);
    // A square of 20 in a tile of 100 by 50 grows to 50 by 50 and is centred, so it covers x from
    // 25 to 75. That is why (50, 1) is red while (10, 25) still shows the background.
    QImage red(20, 20, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    tile.setImage(red);
    tile.show();
    settle();
    const QImage picture = tile.grab().toImage();
    EXPECT_EQ(pixel(picture, 50, 25).rgb(), QColor(Qt::red).rgb()) << "image fitted in the middle";
    EXPECT_EQ(pixel(picture, 50, 1).rgb(), QColor(Qt::red).rgb()) << "as high as the tile";
    EXPECT_EQ(pixel(picture, 10, 25).rgb(), QColor(Qt::darkGray).rgb()) << "proportions kept";

    PaintCounter counter;
    // Installed after the tile has settled, so the paints caused by showing and grabbing it aren't
    // counted.
    tile.installEventFilter(&counter);
    tile.setBackgroundColor(Qt::darkGray);
    tile.setBorderWidth(0);
    tile.setCornerRadius(0);
    tile.setImage(red);
    settle();
    EXPECT_EQ(counter.paints, 0) << "an equal value changes nothing";
    tile.setBorderWidth(2);
    settle();
    // Qt may merge or repeat paint requests, so the test asks for some repaint and not for an
    // exact number.
    EXPECT_GT(counter.paints, 0);
    // The counter is declared after the tile and so destroyed before it; the filter is taken off
    // while both exist.
    tile.removeEventFilter(&counter);
}

TEST(DarkOutlineView, FillsOnlySelectedRowsThatMeetTheClipAndNothingWithoutAColour) {
    QStandardItemModel model(12, 1);
    // The model takes ownership of the items it is given, so nothing here deletes them.
    for (int row = 0; row < 12; ++row) model.setItem(row, new QStandardItem(QStringLiteral("Clip %1").arg(row)));
    XQVanoDarkOutlineView outline;
    outline.setModel(&model);
    outline.setSelectionMode(QAbstractItemView::MultiSelection);
    outline.resize(200, 400);
    outline.show();
    settle();
    outline.awakeFromNib();
    EXPECT_EQ(outline.selectionColor().rgb(), QColor(0x2F, 0x6F, 0xDB).rgb()) << "from the sheet";
    for (const int row : {1, 4}) outline.selectionModel()->select(model.index(row, 0), QItemSelectionModel::Select);
    // The height comes from the laid-out view, which is why it is read after the window is shown
    // and settled.
    const int rowHeight = outline.visualRect(model.index(0, 0)).height();
    // With a height of 0 the clip would be empty and the probes of all rows would land on the same
    // pixel, so the test stops here.
    ASSERT_GT(rowHeight, 0);
    const QRect clip(0, 0, 200, 3 * rowHeight);  // rows 0 to 2

    // Calls the selection drawing directly on a clear picture, so any visible pixel comes from it
    // and not from the row texts or the view's background.
    const auto paint = [&] {
        QImage picture = clearPicture(200, 400);
        QPainter painter(&picture);
        outline.highlightSelectionInClipRect(painter, clip);
        return picture;
    };
    outline.setSelectionColor(Qt::red);
    QImage picture = paint();
    // Probes the middle of a row close to the right edge, at 190 of 200, so a fill that covered
    // just the item's text would not pass. It reads the picture by reference and so sees whichever
    // one was painted last.
    const auto rowShows = [&](int row) { return pixel(picture, 190, row * rowHeight + rowHeight / 2).alpha() > 0; };
    EXPECT_FALSE(rowShows(0));
    EXPECT_TRUE(rowShows(1)) << "selected and in the clip";
    EXPECT_EQ(pixel(picture, 190, rowHeight + rowHeight / 2).rgb(), QColor(Qt::red).rgb());
    EXPECT_FALSE(rowShows(2));
    EXPECT_FALSE(rowShows(4)) << "selected but outside the clip";

    // A default-made QColor is invalid, which stands for having no colour. Rows 1 and 4 are still
    // selected, so an empty picture is due to the colour alone.
    outline.setSelectionColor(QColor());
    picture = paint();
    EXPECT_FALSE(anyPixel(picture, picture.rect(), [](const QColor& c) { return c.alpha() > 0; }));
}

TEST(TableHeader, BandBehindTheFirstColumnTitlesInsetAndOneCellPerSection) {
    // The title is inset by 15 on the left and right and by 10 at the top, with nothing taken off
    // at the bottom: 120 - 30 = 90 wide and 40 - 10 = 30 high.
    EXPECT_EQ(XQVanoTableHeaderCell::titleRectForFrame(QRectF(0, 0, 120, 40)), QRectF(15, 10, 90, 30));

    QStandardItemModel model(3, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value"), QStringLiteral("More")});
    QFrame frame;  // a subclass of a plain container: it keeps drawing its background
    frame.setAutoFillBackground(true);
    // Declared after the frame that is its parent, so it is destroyed first and the frame doesn't
    // try to delete an object on the stack.
    QTreeView table(&frame);
    table.setModel(&model);
    auto* header = new XQVanoTableHeaderView(Qt::Horizontal);
    table.setHeader(header);
    header->setFixedHeight(40);
    // Fixed sections without stretching keep each column at exactly 120, so the probes at 5, 125
    // and 245 lie 5 pixels into columns 0, 1 and 2.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    for (int column = 0; column < 3; ++column) header->resizeSection(column, 120);
    // As the metadata list sets its columns up: a cell per column, its style class and the sheet's text.
    const struct {
        const char* styleClass;
        const char* title;
    } columns[] = {{"metadata_header_key", "Metadata Type"}, {"metadata_header_value", "Value"}};
    for (int column = 0; column < 2; ++column) {
        XQVanoTableHeaderCell* cell =
            XQVanoTableHeaderCell::initTextCell(model.headerData(column, Qt::Horizontal).toString());
        // The class comes before the sync below, which looks the text attributes up in the sheet
        // and can then find the entry for this column.
        setStyleClass(cell, QString::fromLatin1(columns[column].styleClass));
        cell->setTitle(QString::fromLatin1(columns[column].title));
        syncKeyAsTextAttributesWithStyleController(cell, QStringLiteral("text"));
        header->setHeaderCell(column, cell);
    }
    // Asking twice gives the same cell, so what was set on it is kept between calls.
    EXPECT_EQ(header->headerCell(0), header->headerCell(0));
    EXPECT_NE(header->headerCell(0), header->headerCell(1));
    EXPECT_EQ(header->headerCell(1)->text().foregroundColor.rgb(), QColor(0x9A, 0x9D, 0xA3).rgb());
    // Column 2 was given no cell in the loop, so this one has to be made on demand.
    EXPECT_EQ(header->headerCell(2)->title(), QStringLiteral("More")) << "made from the model's title";
    EXPECT_FALSE(header->isOpaque());
    frame.resize(400, 200);
    table.resize(400, 200);
    frame.show();
    settle();

    QImage picture = clearPicture(header->width(), header->height());
    // Drawing the children without the window background keeps Qt from filling the picture first;
    // otherwise the alpha probes below would see that fill and not the band.
    header->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor band = pixel(picture, 5, 5);
    EXPECT_NEAR(band.alpha(), 128, 2) << "translucent band behind column 0";
    EXPECT_NEAR(band.red(), qRound(0.19 * 255), 2);
    EXPECT_NEAR(band.blue(), qRound(0.22 * 255), 2);
    EXPECT_EQ(pixel(picture, 125, 5).alpha(), 0) << "nothing behind column 1";
    EXPECT_EQ(pixel(picture, 245, 5).alpha(), 0) << "nor column 2";
    // Titles only inside their insets: nothing in the top 10 rows, nor in the 15 on either side.
    const auto inked = [](const QColor& c) { return c.alpha() > 0 && c.red() > 100; };
    EXPECT_TRUE(anyPixel(picture, QRect(15, 10, 90, 30), inked));
    EXPECT_FALSE(anyPixel(picture, QRect(0, 0, 120, 10), inked));
    // Columns 105 to 134 are the right inset of column 0 and the left inset of column 1. The band
    // itself doesn't count as ink, since its red of about 48 is under the limit of 100.
    EXPECT_FALSE(anyPixel(picture, QRect(105, 0, 30, 40), inked)) << "no separator, no spill";
    EXPECT_TRUE(frame.autoFillBackground());

    QWidget plain;
    plain.setAutoFillBackground(true);
    XQVanoTableHeaderView moved(Qt::Horizontal);
    // Giving the header its parent is what turns the background off, and only a plain QWidget is
    // affected: the QFrame above kept its own.
    moved.setParent(&plain);
    EXPECT_FALSE(plain.autoFillBackground()) << "a plain container stops drawing its background";
}

TEST(Sheet, TakesTheSheetBackgroundAndIsWindowModal) {
    XQVanoSheet sheet;
    sheet.awakeFromNib();
    // The colour is read after awakeFromNib, which brings the sheet's values in.
    EXPECT_EQ(sheet.backgroundColor().rgb(), QColor(0x20, 0x21, 0x24).rgb());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
}

TEST(AboutWindow, ClosesOnAClickOrAKeyButNotWhenAnotherWindowBecomesActive) {
    enum class Act { click, key, deactivate };
    // Each action gets its own window, because a click or a key closes the one it is sent to.
    for (const Act act : {Act::click, Act::key, Act::deactivate}) {
        XQAboutWindow about(QRect(100, 100, 300, 200));
        EXPECT_TRUE(about.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(about.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(about.testAttribute(Qt::WA_TranslucentBackground));
        about.show();
        settle();
        if (act == Act::click) {
            // The press alone must close the window; no release is sent.
            click(about, QEvent::MouseButtonPress);
        } else if (act == Act::key) {
            // An ordinary letter is used, to show that closing isn't tied to Escape.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(&about, &key);
        } else {
            // The event is sent by hand, so the case doesn't depend on a second window or on how
            // the platform moves the focus.
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(&about, &deactivate);
        }
        settle();
        EXPECT_EQ(about.isVisible(), act == Act::deactivate);
    }
}

// Both halves are needed: a blank button would pass the check for no red, and a title with some
// red left in it would pass the check for white.
TEST(RibbonButton, DrawsItsTitleWhiteWhateverColourItWasGiven) {
    GLMInfoRibbonButtonCell button(QStringLiteral("WHAT'S NEW"));
    QPalette red = button.palette();
    red.setColor(QPalette::ButtonText, Qt::red);
    button.setPalette(red);
    button.resize(160, 30);
    // Grabbing renders the button into a picture without showing it first.
    const QImage picture = button.grab().toImage();
    EXPECT_FALSE(anyPixel(picture, picture.rect(),
                          [](const QColor& c) { return c.red() > 150 && c.green() < 60 && c.blue() < 60; }));
    EXPECT_TRUE(anyPixel(picture, picture.rect(),
                         [](const QColor& c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; }));
}
