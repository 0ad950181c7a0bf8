// Menu entries in the style sheet's look, offscreen: their rows probed pixel by pixel, and what a click or
// Return on them runs in a QMenu and in a combo box's pop-up.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <memory>

#include "Vano/Look/XQStyledMenuItemHosts.h"
#include "tests/Vano/Look/LookTestSupport.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

using LookTests::clearPicture;
using LookTests::pixel;
using LookTests::showsColor;

namespace {

// A row of the width and height drawn into a picture with room for the bleed above and below it.
QImage drawnRow(const XQStyledMenuItem& item, const XQStyledMenuItemState& state, QSize row = QSize(200, 22)) {
    QImage picture = clearPicture(row.width(), row.height() + 8);
    QPainter painter(&picture);
    item.drawRow(painter, QRectF(0, 4, row.width(), row.height()), state);
    return picture;
}

bool isInk(const QColor& c, const QColor& text) {
    // A glyph's core pixels have the text's colour; its edges blend into the background.
    return std::abs(c.red() - text.red()) < 40 && std::abs(c.green() - text.green()) < 40 &&
           std::abs(c.blue() - text.blue()) < 40 && c.alpha() == 255;
}

}  // namespace

TEST(StyledMenuRow, BackgroundBleedsIntoTheMenuMarginsHighlightStaysInTheBounds) {
    XQStyledMenuItem item(QStringLiteral("Entry"));
    const QColor background = item.backgroundColor();
    ASSERT_TRUE(background.isValid() && background.alpha() == 255) << "the sheet gives menu rows a colour";
    const QColor highlight(10, 120, 250);
    // Rows 4 points high above and below the bounds: y 0..3 is the top margin, 26..29 the bottom one.
    const struct {
        int index;
        int count;
        bool above;
        bool below;
    } cases[] = {{0, 3, true, false}, {1, 3, false, false}, {2, 3, false, true}, {0, 1, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.index << " of " << c.count);
        const QImage row = drawnRow(item, {c.index, c.count, false, true, false, highlight});
        EXPECT_EQ(pixel(row, 190, 1) == background, c.above);
        EXPECT_EQ(pixel(row, 190, 28) == background, c.below);
        EXPECT_EQ(pixel(row, 190, 15), background);
        // Highlighted, the bounds take the highlight and the margins keep the row colour.
        const QImage highlighted = drawnRow(item, {c.index, c.count, true, true, false, highlight});
        EXPECT_EQ(pixel(highlighted, 190, 4), highlight);
        EXPECT_EQ(pixel(highlighted, 190, 25), highlight);
        EXPECT_EQ(pixel(highlighted, 190, 1) == background, c.above);
    }
    // No colour, or a transparent one: only the highlight, if any, is painted.
    for (const QColor& none : {QColor(), QColor(Qt::transparent), QColor(255, 0, 0, 0)}) {
        item.setBackgroundColor(none);
        const QImage plain = drawnRow(item, {0, 1, false, true, false, highlight});
        EXPECT_EQ(pixel(plain, 190, 1).alpha(), 0);
        EXPECT_EQ(pixel(plain, 190, 15).alpha(), 0);
        const QImage highlighted = drawnRow(item, {0, 1, true, true, false, highlight});
        EXPECT_EQ(pixel(highlighted, 190, 15), highlight);
        EXPECT_EQ(pixel(highlighted, 190, 1).alpha(), 0);
    }
}

TEST(StyledMenuRow, CheckMarkTitleBadgeAndDisabledLook) {
    XQStyledMenuItem item(QStringLiteral("HHHH"));
    const QColor enabledText = item.text().foregroundColor;
    const QColor disabledText = item.text_disabled().foregroundColor;
    ASSERT_TRUE(enabledText.isValid() && disabledText.isValid());
    ASSERT_NE(enabledText, disabledText);
    // Made from the title in "text": 30 points wider and 6 higher.
    const QSizeF title = QFontMetricsF(*item.text().font).size(Qt::TextSingleLine, QStringLiteral("HHHH"));
    EXPECT_EQ(item.size(), title + QSizeF(30, 6));

    const auto inkFrom = [](const QImage& row, int from, int to, const QColor& text) {
        return LookTests::leftmostColumn(row, QRect(from, 4, to - from, 22),
                                         [&](const QColor& c) { return isInk(c, text); });
    };
    const QImage on = drawnRow(item, {1, 3, false, true, true, {}});
    const auto mark = inkFrom(on, 0, 24, enabledText);
    ASSERT_TRUE(mark.has_value());
    EXPECT_GE(*mark, 10);
    EXPECT_LE(*mark, 12);
    const auto titleStart = inkFrom(on, 20, 200, enabledText);
    ASSERT_TRUE(titleStart.has_value());
    EXPECT_GE(*titleStart, 25);
    EXPECT_LE(*titleStart, 27);
    // Off: no mark; the title stays where it was.
    const QImage off = drawnRow(item, {1, 3, false, true, false, {}});
    EXPECT_FALSE(inkFrom(off, 0, 24, enabledText).has_value());
    EXPECT_EQ(inkFrom(off, 20, 200, enabledText), titleStart);
    // Disabled: mark and title in "text_disabled".
    const QImage disabled = drawnRow(item, {1, 3, false, false, true, {}});
    EXPECT_TRUE(showsColor(disabled, QRect(0, 4, 24, 22), disabledText));
    EXPECT_TRUE(showsColor(disabled, QRect(24, 4, 176, 22), disabledText));
    EXPECT_FALSE(showsColor(disabled, disabled.rect(), enabledText));

    // A 32 x 16 badge in a 200 x 22 row whose title is 16 points high: the title rectangle is
    // (25, 3, 175, 16) and the badge keeps its size, 10 points before the row's end, at (158, 3).
    EXPECT_EQ(XQStyledMenuItem::badgeRectInTitleRect(QSizeF(32, 16), QRectF(25, 3, 175, 16)), QRectF(158, 3, 32, 16));
    EXPECT_EQ(XQStyledMenuItem::badgeRectInTitleRect(QSizeF(0, 16), QRectF(25, 3, 175, 16)), QRectF());
    // Drawn in a row of the sheet's font (whose lines are not a whole number of points high), the badge
    // lies where those two rectangles say.
    const XQStyledMenuItemState plain{1, 3, false, true, false, {}};
    const QRectF titleRect = item.titleRectForBounds(QRectF(0, 0, 200, 22), plain);
    const QSizeF titleSize = QFontMetricsF(*item.text().font).size(Qt::TextSingleLine, QStringLiteral("HHHH"));
    EXPECT_EQ(titleRect, QRectF(25, (22 - titleSize.height()) / 2, 175, titleSize.height()));
    const QRectF badgeRect = XQStyledMenuItem::badgeRectInTitleRect(QSizeF(32, 16), titleRect);
    EXPECT_EQ(badgeRect.right(), 190);
    QImage badge(32, 16, QImage::Format_ARGB32_Premultiplied);
    badge.fill(Qt::magenta);
    item.setBadgeImage(badge);
    const QImage withBadge = drawnRow(item, plain);
    const QColor magenta(Qt::magenta);
    // The picture's y is 4 below the row's.
    const QRect inner = badgeRect.translated(0, 4).toAlignedRect().adjusted(1, 1, -1, -1);
    const QRect outer = badgeRect.translated(0, 4).toAlignedRect().adjusted(-1, -1, 1, 1);
    for (const QPoint& corner : {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()})
        EXPECT_EQ(pixel(withBadge, corner.x(), corner.y()), magenta) << corner.x() << ", " << corner.y();
    for (const QPoint& corner : {outer.topLeft(), outer.topRight(), outer.bottomLeft(), outer.bottomRight()})
        EXPECT_NE(pixel(withBadge, corner.x(), corner.y()), magenta) << corner.x() << ", " << corner.y();
    // A badge without area draws nothing.
    item.setBadgeImage(QImage(0, 16, QImage::Format_ARGB32_Premultiplied));
    EXPECT_FALSE(showsColor(drawnRow(item, {1, 3, false, true, false, {}}), QRect(0, 0, 200, 30), magenta));
}

TEST(StyledMenuEntries, ClickOrReturnRunsTheBlockOrTheActionNeverADisabledEntry) {
    // A QMenu of three entries: a plain one, a disabled one and one with a block.
    QMenu menu;
    QList<XQStyledMenuItemAction*> actions;
    int triggered[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        auto* action = new XQStyledMenuItemAction(new XQStyledMenuItem(QStringLiteral("Entry %1").arg(i)), &menu);
        action->setCheckable(true);
        QObject::connect(action, &QAction::triggered, [&triggered, i] { ++triggered[i]; });
        menu.addAction(action);
        actions << action;
    }
    actions[1]->setEnabled(false);
    int blockRuns = 0;
    actions[2]->styledItem().setOverloadActionBlock([&blockRuns] { ++blockRuns; });
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return menu.isVisible(); }));
    const auto viewOf = [&](int i) {
        return qobject_cast<XQStyledMenuItemView*>(menu.findChildren<XQStyledMenuItemView*>()[i]);
    };
    ASSERT_EQ(menu.findChildren<XQStyledMenuItemView*>().size(), 3);
    // The first and last entries keep 4 points for the bleed.
    const int height = qRound(actions[0]->styledItem().size().height());
    EXPECT_EQ(viewOf(0)->height(), height + 4);
    EXPECT_EQ(viewOf(1)->height(), height);
    EXPECT_EQ(viewOf(2)->height(), height + 4);
    EXPECT_EQ(viewOf(0)->rowBounds(), QRectF(0, 4, viewOf(0)->width(), height));

    viewOf(1)->mouseUp();
    EXPECT_TRUE(menu.isVisible());
    viewOf(2)->mouseUp();
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(blockRuns, 1);
    EXPECT_EQ(triggered[0] + triggered[1] + triggered[2], 0);
    EXPECT_FALSE(actions[2]->isChecked());

    // By keyboard: the arrows pass over the disabled entry, Return runs what a click runs.
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return menu.isVisible(); }));
    const auto press = [&](int key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &menu;
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        QCoreApplication::processEvents();
    };
    press(Qt::Key_Down);
    EXPECT_EQ(menu.activeAction(), actions[0]);
    EXPECT_TRUE(viewOf(0)->state().highlighted);
    press(Qt::Key_Down);
    EXPECT_EQ(menu.activeAction(), actions[2]);
    TestSupport::keepScreenshot(menu, QStringLiteral("styled-menu"));
    press(Qt::Key_Return);
    EXPECT_EQ(blockRuns, 2);
    EXPECT_EQ(triggered[2], 0);
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return menu.isVisible(); }));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(triggered[0], 1);
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(triggered[1], 0);
}

TEST(StyledMenuEntries, ComboPopUpRowsBleedAndChooseOnlyEnabledEntries) {
    QWidget window;
    window.resize(300, 200);
    auto* combo = new QComboBox(&window);
    combo->move(20, 20);
    for (const char* title : {"First", "Second", "Third"})
        XQStyledMenuItemDelegate::addItem(*combo, QString::fromLatin1(title));
    XQStyledMenuItemDelegate::setItemEnabled(*combo, 1, false);
    EXPECT_FALSE(XQStyledMenuItemDelegate::isItemEnabled(*combo, 1));
    EXPECT_TRUE(XQStyledMenuItemDelegate::isItemEnabled(*combo, 2));
    EXPECT_EQ(XQStyledMenuItemDelegate::install(*combo), combo->itemDelegate());
    int blockRuns = 0;
    XQStyledMenuItemDelegate::styledItem(*combo, 2)->setOverloadActionBlock([&blockRuns] { ++blockRuns; });
    int activated = 0;
    QObject::connect(combo, &QComboBox::activated, [&activated] { ++activated; });
    window.show();
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return view->isVisible(); }));

    // Rows: the first and last 4 points higher, their margins in the row colour.
    const XQStyledMenuItem* first = XQStyledMenuItemDelegate::styledItem(*combo, 0);
    const int height = qRound(first->size().height());
    const QRect top = view->visualRect(combo->model()->index(0, 0));
    const QRect middle = view->visualRect(combo->model()->index(1, 0));
    const QRect bottom = view->visualRect(combo->model()->index(2, 0));
    EXPECT_EQ(top.height(), height + 4);
    EXPECT_EQ(middle.height(), height);
    EXPECT_EQ(bottom.height(), height + 4);
    const QImage rows = view->viewport()->grab().toImage();
    const int x = top.right() - 3;
    EXPECT_EQ(pixel(rows, x, top.top() + 1).rgb(), first->backgroundColor().rgb());
    EXPECT_EQ(pixel(rows, x, bottom.bottom() - 1).rgb(), first->backgroundColor().rgb());
    // The current entry (the first) shows the check mark; the disabled one its title in "text_disabled".
    EXPECT_TRUE(showsColor(rows, QRect(0, top.top() + 4, 24, height), first->text().foregroundColor));
    EXPECT_TRUE(showsColor(rows, middle.adjusted(24, 0, 0, 0), first->text_disabled().foregroundColor));

    // A click on the disabled entry chooses nothing and leaves the pop-up open.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, QPointF(middle.center()), view->viewport()->mapToGlobal(QPointF(middle.center())),
                          Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &click);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(combo->currentIndex(), 0);
    // The arrow passes over it; Return on the entry with a block runs the block instead of choosing it.
    const auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
        QCoreApplication::processEvents();
    };
    press(Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().row(), 2);
    press(Qt::Key_Return);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(blockRuns, 1);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(activated, 0);
    // Removing entries releases their styled items.
    QPointer<XQStyledMenuItem> released = XQStyledMenuItemDelegate::styledItem(*combo, 0);
    ASSERT_FALSE(released.isNull());
    combo->clear();
    EXPECT_TRUE(released.isNull());
}
