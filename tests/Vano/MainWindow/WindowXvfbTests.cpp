// The main window on a real display, as a user meets it: a card folder dropped on it gives one list row per clip
// with its picture, the tiles and back, a new window in the view last chosen, the settings pane seeing the
// window's clips, and the update ribbon sliding in and out. One test case: each costs an X server.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWindow>

#include "CardFolder.h"
#include "Frameworks/TLVUpdateController/GLMUpdateController.h"
#include "Platform/UserDefaults.h"
#include "Vano/Look/GLMRibbonViews.h"
#include "Vano/Look/XQVanoTileView.h"
#include "Vano/MainWindow/XQErrorCountButton.h"
#include "Vano/MainWindow/XQVanoClipListCollectionView.h"
#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"
#include "Vano/MainWindow/XQVanoWindow.h"
#include "Vano/Settings/XQVanoConflictWindow.h"
#include "tests/support/Screenshot.h"

namespace WindowOnDisplayTests {

using CardFolder::waitUntil;

void settle() {
    for (int i = 0; i < 15; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Pixels of strong colour in the widget's picture: the clips' test pattern, not the dark background.
int colouredSamples(QWidget& widget) {
    const QImage shown = widget.grab().toImage();
    int coloured = 0;
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4) coloured += QColor(shown.pixel(x, y)).saturation() > 80 ? 1 : 0;
    return coloured;
}

class WindowApplication : public XQVanoWindowApplicationDelegate {
public:
    void mainWindowWillClose(XQVanoWindowController*) override { ++closes; }
    GLMUpdateController* updateController() const override { return updates.get(); }
    void checkForUpdates() override { ++checks; }

    std::unique_ptr<GLMUpdateController> updates = std::make_unique<GLMUpdateController>();
    int checks = 0;
    int closes = 0;
};

std::unique_ptr<XQVanoWindow> makeWindow(Platform::UserDefaults& defaults, WindowApplication& application) {
    auto controller = std::make_unique<XQVanoWindowController>(XQVanoWindowPorts::standard());
    controller->setUserDefaults(&defaults);
    controller->setApplicationDelegate(&application);
    auto window = std::make_unique<XQVanoWindow>(std::move(controller));
    window->installWindowMenus();
    return window;
}

QAction* menuAction(QMainWindow& window, const QString& title) {
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu())
            for (QAction* action : menu->menu()->actions())
                if (action->text() == title) return action;
    return nullptr;
}

void drop(QWidget& target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(60, 60), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent dropped(QPointF(60, 60), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
}

}  // namespace WindowOnDisplayTests

using namespace WindowOnDisplayTests;

TEST(MainWindowOnDisplay, ACardFolderDroppedGivesRowsWithPicturesThenTilesAndTheUpdateRibbon) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QTemporaryDir tree;
    QDir root(tree.path());
    ASSERT_TRUE(CardFolder::buildCard(root, CardFolder::cardMovie()));

    Platform::UserDefaults defaults(tree.filePath("defaults.ini"));
    WindowApplication application;
    std::unique_ptr<XQVanoWindow> window = makeWindow(defaults, application);
    XQVanoWindowController& controller = window->controller();
    window->move(20, 20);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 10000));
    settle();

    // Nothing remembered: the list, with the drop prompt over it; the settings tab first; the ribbon hidden.
    EXPECT_FALSE(controller.isThumbView());
    EXPECT_EQ(window->currentClipView(), window->cliplistView());
    EXPECT_TRUE(window->cliplistView()->isVisible());
    EXPECT_FALSE(window->clipthumbView()->isVisible());
    EXPECT_TRUE(window->dragPrompt()->isVisible());
    EXPECT_FALSE(window->dragPrompt()->image().isNull()) << "the prompt's picture";
    EXPECT_EQ(window->sidebarTabView()->currentIndex(), 0);
    EXPECT_EQ(window->batchProgressDescription()->text(), "Add clips, choose a preset, hit convert.");
    EXPECT_FALSE(window->errorCountButton()->isVisible()) << "no error to show";
    EXPECT_EQ(window->shownInfoRibbonOffset(), -XQVanoWindow::infoRibbonHeight);
    EXPECT_FALSE(window->infoRibbon()->isVisible());
    EXPECT_FALSE(TestSupport::keepScreenshot(*window, "window-empty").isEmpty());

    // The card folder dropped on the list: one row per clip, each with its picture, and the prompt gone.
    drop(*window->sourceClipListCollection(), {QUrl::fromLocalFile(root.filePath("CARD"))});
    ASSERT_EQ(controller.sourceClips().size(), 3);
    auto& rows = window->sourceClipListCollection()->model();
    EXPECT_EQ(rows.itemCount(), 3);
    ASSERT_TRUE(CardFolder::cardClipsListedAndOpened(controller));
    ASSERT_TRUE(waitUntil([&] { return window->dragPrompt()->isHidden(); }, 5000)) << "the prompt fades out";
    settle();
    for (const auto& clip : controller.sourceClips()) {
        auto* row = rows.controllerForItem(clip.get());
        ASSERT_NE(row, nullptr);
        auto* rowView = qobject_cast<XQVanoClipListRow*>(row->view());
        ASSERT_NE(rowView, nullptr);
        ASSERT_NE(rowView->thumbnailView(), nullptr);
        EXPECT_FALSE(rowView->thumbnailView()->image().isNull()) << clip->clipName().toStdString();
    }
    EXPECT_GT(colouredSamples(*window->cliplistView()), 100) << "the rows show their pictures";
    EXPECT_EQ(window->batchSettingsController().sourceClipController().content().size(), 3)
        << "the settings pane sees the window's clips";
    EXPECT_FALSE(TestSupport::keepScreenshot(*window, "window-list-after-drop").isEmpty());

    // A batch into a destination that is a file: the problems sheet over the window with Continue off; cancelled,
    // the sidebar shows the settings and nothing converts.
    XQVanoBatchSettingsController& pane = window->batchSettingsController();
    pane.setDestinationFolderURL(QUrl::fromLocalFile(root.filePath("CARD/notes.txt")));
    controller.showProgressSidebarTab();
    pane.startBatchForAllClips();
    XQVanoConflictWindow* sheet = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            sheet = window->findChild<XQVanoConflictWindow*>();
            return sheet && sheet->isVisible();
        },
        10000));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(sheet->continueButton()->isEnabled()) << "a fatal problem";
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshot(*window, "window-problems-sheet").isEmpty());
    sheet->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return window->sidebarTabView()->currentIndex() == 0; }, 5000));
    EXPECT_FALSE(controller.hasActiveConversions());

    // Tiles from the View menu, and back; the menu item says where it goes.
    QAction* toTiles = menuAction(*window, "Switch To Thumbnail View");
    ASSERT_NE(toTiles, nullptr);
    toTiles->trigger();
    settle();
    EXPECT_TRUE(controller.isThumbView());
    EXPECT_TRUE(window->clipthumbView()->isVisible());
    EXPECT_FALSE(window->cliplistView()->isVisible());
    EXPECT_EQ(window->sourceClipThumbCollection()->model().itemCount(), 3);
    EXPECT_GT(colouredSamples(*window->clipthumbView()), 100) << "the tiles show their pictures";
    EXPECT_EQ(toTiles->text(), "Switch To List View");
    EXPECT_FALSE(TestSupport::keepScreenshot(*window, "window-tiles").isEmpty());
    toTiles->trigger();
    settle();
    EXPECT_FALSE(controller.isThumbView());
    EXPECT_TRUE(window->cliplistView()->isVisible());
    EXPECT_EQ(defaults.objectForKey(XQVanoWindowController::defaultViewIsThumbKey).toBool(), false);

    // A new window opens in the view last chosen.
    toTiles->trigger();
    {
        WindowApplication otherApplication;
        std::unique_ptr<XQVanoWindow> next = makeWindow(defaults, otherApplication);
        next->move(60, 60);
        next->show();
        ASSERT_TRUE(waitUntil([&] { return next->windowHandle() && next->windowHandle()->isExposed(); }, 10000));
        EXPECT_TRUE(next->controller().isThumbView());
        EXPECT_TRUE(next->clipthumbView()->isVisible());
        EXPECT_FALSE(next->cliplistView()->isVisible());
        next->hide();
    }

    // An update: the ribbon slides in with its text over the top of the window; a click asks for the check.
    window->raise();
    application.updates->setReleaseBuildsBehind(1);
    ASSERT_TRUE(waitUntil([&] { return window->shownInfoRibbonOffset() == 0; }, 5000));
    settle();
    EXPECT_EQ(window->infoRibbonButton()->text(), "1 update available");
    EXPECT_TRUE(window->infoRibbon()->isVisible());
    EXPECT_EQ(window->infoRibbon()->geometry().top(), 0);
    EXPECT_EQ(window->infoRibbon()->height(), XQVanoWindow::infoRibbonHeight);
    EXPECT_FALSE(TestSupport::keepScreenshot(*window, "window-update-ribbon").isEmpty());
    window->infoRibbonButton()->click();
    EXPECT_EQ(application.checks, 1);

    // Up to date again: the ribbon slides out, its text staying until it is gone.
    application.updates->setReleaseBuildsBehind(0);
    ASSERT_TRUE(waitUntil([&] { return controller.infoRibbonVisibleContraint() == -24; }, 5000));
    EXPECT_EQ(window->infoRibbonButton()->text(), "1 update available") << "while it slides out";
    ASSERT_TRUE(waitUntil([&] { return window->shownInfoRibbonOffset() == -24; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return window->infoRibbonButton()->text().isEmpty(); }, 5000));
    EXPECT_FALSE(window->infoRibbon()->isVisible());

    // Errors are shown in the progress tab.
    controller.showBatchErrors();
    EXPECT_EQ(window->sidebarTabView()->currentIndex(), window->sidebarTabView()->count() - 1);
    controller.showBatchSettingsSidebarTab();
    EXPECT_EQ(window->sidebarTabView()->currentIndex(), 0);

    // Closing with nothing converting closes at once, and tells the application.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(application.closes, 1);
    EXPECT_TRUE(controller.isTornDown());
}
