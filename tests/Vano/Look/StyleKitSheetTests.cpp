// The style kit's drawings with fonts: every drawing on one sheet (kept as a test artefact to look at), the
// painter left as found by each, the text icon's one visible point and the tile view's label and text.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <string_view>

#include "Vano/Look/Core/GLMStyleKit.h"
#include "tests/Vano/Look/LookTestSupport.h"
#include "tests/Vano/Look/StyleKitDrawingTable.h"
#include "tests/support/Screenshot.h"

namespace {

using K = GLMStyleKit;

bool anyInk(const QImage& picture, const QRect& area) {
    return LookTests::anyPixel(picture, area, [](const QColor& c) { return c.alpha() > 0; });
}

// The y-up rectangle (in a picture of the height) as the picture's rows.
QRect rowsOf(const QRectF& yUp, int pictureHeight) {
    return QRectF(yUp.x(), pictureHeight - yUp.y() - yUp.height(), yUp.width(), yUp.height()).toAlignedRect();
}

}  // namespace

TEST(StyleKitSheet, EveryDrawingOnOneSheetLeavesThePainterAsFound) {
    constexpr qreal sheetWidth = 1100;
    constexpr qreal gap = 14;
    constexpr qreal labelHeight = 14;
    const std::vector<LookTests::KitDrawing> drawings = LookTests::everyKitDrawing();
    QFont labelFont = QGuiApplication::font();
    labelFont.setPixelSize(10);
    const QFontMetricsF labelMetrics(labelFont);

    // Cells in rows: each the drawing's frame (the divider's 93-point overhang included) above its name.
    struct Cell {
        QPointF origin;
        const LookTests::KitDrawing* drawing;
    };
    std::vector<Cell> cells;
    QPointF next(gap, gap);
    qreal rowHeight = 0;
    for (const LookTests::KitDrawing& drawing : drawings) {
        const qreal overhang = std::string_view(drawing.name) == "DividerLine" ? 93 : 0;
        const qreal width = std::max(drawing.frameSize.width() + overhang,
                                     labelMetrics.horizontalAdvance(QString::fromLatin1(drawing.name)));
        if (next.x() + width > sheetWidth - gap) {
            next = QPointF(gap, next.y() + rowHeight + gap + labelHeight);
            rowHeight = 0;
        }
        cells.push_back({next, &drawing});
        next.rx() += width + gap;
        rowHeight = std::max(rowHeight, drawing.frameSize.height());
    }
    const qreal sheetHeight = next.y() + rowHeight + gap + labelHeight;

    // Twice the pixels, so the small icons can be seen.
    QImage sheet(int(sheetWidth * 2), int(sheetHeight * 2), QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    QPainter painter(&sheet);
    painter.fillRect(QRectF(0, 0, sheetWidth, sheetHeight), K::backgroundColor());
    for (const Cell& cell : cells) {
        const QRectF frame(QPointF(0, 0), cell.drawing->frameSize);
        painter.save();
        painter.translate(cell.origin);
        painter.setPen(QPen(QColor(255, 255, 255, 40), 0, Qt::DotLine));
        painter.drawRect(frame.adjusted(-0.5, -0.5, 0.5, 0.5));
        painter.setPen(QColor(255, 255, 255, 160));
        painter.setFont(labelFont);
        painter.drawText(QPointF(0, frame.height() + labelHeight - 3), QString::fromLatin1(cell.drawing->name));
        flipToYUp(painter, frame);
        LookTests::setUnusualState(painter, frame.adjusted(-2, -2, 2 + 93, 2));
        const LookTests::PainterStateSnapshot before(painter);
        cell.drawing->draw(painter, frame);
        LookTests::PainterStateSnapshot(painter).expectSameAs(before, cell.drawing->name);
        painter.restore();
    }
    painter.end();
    EXPECT_FALSE(TestSupport::keepPicture(sheet, QStringLiteral("StyleKitSheet")).isEmpty());
}

TEST(StyleKitSheet, TheTextIconShowsAtMostOnePointOfItsText) {
    // Its 1 x 1 box lies 10 points from the left and 18 below the top: (10, 22) in a 40 x 40 frame.
    QImage drawn = LookTests::clearPicture(40, 40);
    {
        QPainter painter(&drawn);
        flipToYUp(painter, QRectF(drawn.rect()));
        K::drawCancelIconWithFrame(painter, QRectF(0, 0, 40, 40));
    }
    const QRect box = rowsOf(QRectF(10, 22, 1, 1), 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (box.contains(x, y)) continue;
            ASSERT_EQ(drawn.pixelColor(x, y).alpha(), 0) << "ink outside the box at " << x << ", " << y;
        }
    }
}

TEST(StyleKitSheet, TheTileViewCentresItsLabelBelowTheTileAndDrawsNothingForAnAbsentOne) {
    const auto tileView = [](const std::optional<QString>& label) {
        QImage picture = LookTests::clearPicture(180, 200);
        QPainter painter(&picture);
        flipToYUp(painter, QRectF(picture.rect()));
        K::drawSelectableTileViewWithFrameWithLineColorWithTextColorWithLabelColorWithImageWithLineWidthWithTextWithLabel(
            painter, QRectF(0, 0, 180, 200), Qt::blue, Qt::white, Qt::magenta, LookTests::tileStripPicture(), 2,
            QStringLiteral("Four clips"), label);
        return picture;
    };
    // The label's box: 160 x 20 at (10, 11); the text's: 125 wide from (27, 65) up to 186, drawn from its top.
    const QRect labelBox = rowsOf(QRectF(10, 11, 160, 20), 200);
    const QRect textTop = rowsOf(QRectF(27, 170, 125, 16), 200);
    const auto isMagenta = [](const QColor& c) { return c.red() > 150 && c.blue() > 150 && c.green() < 60; };
    const auto isWhite = [](const QColor& c) { return c.red() > 200 && c.blue() > 200 && c.alpha() > 200; };

    const QImage labelled = tileView(QStringLiteral("Camera A"));
    EXPECT_TRUE(LookTests::anyPixel(labelled, labelBox, isMagenta));
    EXPECT_FALSE(LookTests::anyPixel(labelled, labelled.rect().adjusted(0, 0, 0, -(200 - labelBox.top())), isMagenta))
        << "no label above its box";
    // Centred: as much room on its left as on its right.
    const auto left = LookTests::leftmostColumn(labelled, labelBox, isMagenta);
    const auto right = LookTests::leftmostColumn(
        labelled.mirrored(true, false),
        QRect(180 - labelBox.right() - 1, labelBox.top(), labelBox.width(), labelBox.height()), isMagenta);
    ASSERT_TRUE(left && right);
    EXPECT_NEAR(*left, *right, 2);
    EXPECT_TRUE(LookTests::anyPixel(labelled, textTop, isWhite)) << "the text starts at its box's top";

    const QImage unlabelled = tileView(std::nullopt);
    EXPECT_FALSE(anyInk(unlabelled, labelBox)) << "nothing in the label's box";
    EXPECT_TRUE(LookTests::anyPixel(unlabelled, textTop, isWhite));
    EXPECT_TRUE(LookTests::anyPixel(unlabelled, unlabelled.rect(), [](const QColor& c) {
        return c.blue() > 200 && c.red() < 50;
    })) << "the tile's outline";
}
