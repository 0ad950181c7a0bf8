// The main window's toolbar offscreen: its centred item in the middle of the window at any width, holding the batch
// progress text over the overall bar, both readable in the light and the dark look, and read out by their names.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <memory>

#include "Platform/UserDefaults.h"
#include "TLVDesignSystem/Appearance.h"
#include "Vano/MainWindow/Core/XQVanoBatchProgressBars.h"
#include "Vano/MainWindow/XQVanoClipBatchProgressView.h"
#include "Vano/MainWindow/XQVanoToolbarCenteredItemView.h"
#include "Vano/MainWindow/XQVanoWindow.h"
#include "tests/support/Palettes.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace {

void settleToolbar() {
    TestSupport::processEventsUntil([] { return false; }, 200);
}

}  // namespace

TEST(MainWindowToolbar, TheCentredItemHoldsTheBatchProgressReadablyInEitherLook) {
    QTemporaryDir folder;
    Platform::UserDefaults defaults(folder.filePath("defaults.ini"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark look" : "light look");
        const TestSupport::ScopedApplicationPalette look(dark ? TLVDesignSystem::darkPalette()
                                                              : QApplication::style()->standardPalette());
        auto controller = std::make_unique<XQVanoWindowController>(XQVanoWindowPorts::standard());
        controller->setUserDefaults(&defaults);
        const auto window = std::make_unique<XQVanoWindow>(std::move(controller));
        window->resize(1180, 760);
        window->show();
        settleToolbar();
        QToolBar* toolbar = window->toolbar();
        ASSERT_TRUE(toolbar);
        EXPECT_FALSE(toolbar->isMovable());
        XQVanoToolbarCenteredItemView* item = window->toolbarCenteredItem();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->objectName(), "com.vuvezezovuzu.vellorin.mainwindowtoolbarcentered");
        EXPECT_TRUE(item->isAncestorOf(window->batchProgressDescription()));
        EXPECT_TRUE(item->isAncestorOf(window->batchProgressStatus()));
        EXPECT_EQ(window->batchProgressDescription()->text(), "Add clips, choose a preset, hit convert.");
        window->controller().scheduler().setBatchProgressDescription("Converting files");
        EXPECT_EQ(window->batchProgressDescription()->text(), "Converting files") << "it follows the scheduler";

        // In the middle, however wide the window.
        for (const int width : {1180, 860}) {
            window->resize(width, 700);
            settleToolbar();
            EXPECT_NEAR(item->mapTo(window.get(), item->rect().center()).x(), window->width() / 2, 2) << width;
        }

        // Read by its names: the item, and the bar as a progress bar with its value.
        EXPECT_EQ(item->accessibleName(), "Batch Progress");
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window->batchProgressStatus());
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
        EXPECT_EQ(bar->text(QAccessible::Name), "Overall Progress");
        EXPECT_EQ(bar->text(QAccessible::Value), "0 %");

        // The text reads on the item's panel, and the bar stands out from it.
        const QColor panel = item->panelColor();
        EXPECT_GE(TestSupport::contrastRatio(window->batchProgressDescription()->palette().color(QPalette::WindowText),
                                             panel),
                  4.5);
        EXPECT_GE(TestSupport::contrastRatio(XQVanoBatchProgressBars::barColorFor(dark), panel), 3.0);
        if (dark) {
            EXPECT_FALSE(TestSupport::keepScreenshot(*window, "toolbar-dark").isEmpty());
        }
    }
}
