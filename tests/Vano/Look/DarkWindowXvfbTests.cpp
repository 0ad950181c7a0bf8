// One frameless dark window on a real display, as a user sees it: its title bar, an outline with the styled
// header and a selected row, a gradient divider, a tile, the info and beta ribbons. Kept as a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QWindow>

#include "TLVDesignSystem/Appearance.h"
#include "Vano/Look/Core/GLMStyleKit.h"
#include "Vano/Look/GLMRibbonViews.h"
#include "Vano/Look/XQDarkWindow.h"
#include "Vano/Look/XQStyledContainers.h"
#include "Vano/Look/XQVanoTileView.h"
#include "Vano/Style/XQStyleController.h"
#include "tests/Vano/Look/LookTestSupport.h"
#include "tests/support/Palettes.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace {

// Waits until the X server has mapped and exposed the window (a loaded machine may take seconds), then lets it
// paint.
void settleOnDisplay(const QWidget& window) {
    TestSupport::processEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 20000);
    for (int i = 0; i < 15; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(DarkWindowOnDisplay, FramelessWindowWithTitleBarHeaderAndRibbons) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TestSupport::ScopedApplicationPalette dark(TLVDesignSystem::darkPalette());
    XQDarkWindow window(QRect(80, 80, 560, 340), Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Vellorin — Metadata"));
    window._createTitlebarView();

    auto* layout = new QVBoxLayout(window.contentView());
    layout->setContentsMargins(12, 12, 12, 12);
    auto* ribbonRow = new QHBoxLayout;
    auto* info = new GLMInfoRibbonView;
    info->setFixedSize(44, 28);
    auto* beta = new GLMReleaseRibbonView;
    beta->setFixedSize(60, 60);
    ribbonRow->addWidget(info);
    ribbonRow->addStretch();
    ribbonRow->addWidget(beta);
    layout->addLayout(ribbonRow);

    auto* split = new XQDarkSplitView(Qt::Vertical);
    split->setHandleWidth(6);
    QStandardItemModel model(4, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    const char* rows[][2] = {{"Camera", "ARRI ALEXA Mini"}, {"Reel", "A003"}, {"Frame rate", "25"}, {"Lens", "32 mm"}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 2; ++column)
            model.setItem(row, column, new QStandardItem(QString::fromUtf8(rows[row][column])));
    auto* outline = new XQVanoDarkOutlineView;
    outline->setModel(&model);
    outline->setRootIsDecorated(false);
    auto* header = new XQVanoTableHeaderView(Qt::Horizontal);
    outline->setHeader(header);
    header->setFixedHeight(40);
    header->setStretchLastSection(true);
    header->resizeSection(0, 200);
    const char* styleClasses[] = {"metadata_header_key", "metadata_header_value"};
    const char* titles[] = {"Metadata Type", "Value"};
    for (int column = 0; column < 2; ++column) {
        XQVanoTableHeaderCell* cell =
            XQVanoTableHeaderCell::initTextCell(model.headerData(column, Qt::Horizontal).toString());
        setStyleClass(cell, QString::fromLatin1(styleClasses[column]));
        cell->setTitle(QString::fromLatin1(titles[column]));
        syncKeyAsTextAttributesWithStyleController(cell, QStringLiteral("text"));
        header->setHeaderCell(column, cell);
    }
    outline->awakeFromNib();
    outline->selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    split->addWidget(outline);
    auto* tile = new XQVanoTileView;
    tile->awakeFromNib();
    tile->setMinimumHeight(60);
    split->addWidget(tile);
    split->setSizes({200, 60});
    layout->addWidget(split, 1);

    window.show();
    window.activateWindow();
    settleOnDisplay(window);
    const QImage picture(TestSupport::keepScreenshot(window, QStringLiteral("dark-window-1-shown")));
    ASSERT_FALSE(picture.isNull());
    const qreal scale = qreal(picture.width()) / window.width();
    const auto at = [&](int x, int y) { return LookTests::pixel(picture, int(x * scale), int(y * scale)); };
    // The bar's dark band at the top, the content's window colour under it.
    EXPECT_NEAR(at(20, 8).red(), qRound(0.08 * 255), 3);
    EXPECT_EQ(window.titleBarView()->geometry(), QRect(0, 0, 560, 22));
    // The info ribbon, in its blue, below the bar.
    const QPoint ribbon = info->mapTo(&window, QPoint(22, 14));
    EXPECT_NEAR(at(ribbon.x(), ribbon.y()).blue(), GLMStyleKit::ribbonBlueColor().blue(), 6);
    // The beta ribbon's right angle is red.
    const QPoint corner = beta->mapTo(&window, QPoint(56, 4));
    EXPECT_GT(at(corner.x(), corner.y()).red(), 150);
    // The selected row in the sheet's selection colour.
    const QRect selected = outline->visualRect(model.index(1, 0));
    const QPoint row = outline->viewport()->mapTo(&window, QPoint(selected.right() - 4, selected.center().y()));
    EXPECT_EQ(at(row.x(), row.y()).rgb(), QColor(0x2F, 0x6F, 0xDB).rgb());
}
