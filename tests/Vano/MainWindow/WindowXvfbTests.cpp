// The main window on a real display, as a user meets it: a card folder dropped on it gives one list row per clip
// with its picture, the tiles and back, a new window in the view last chosen, the settings pane seeing the
// window's clips, and the update ribbon sliding in and out; the settings pane's overlay editor opened from it;
// the clip menu of a tile and a clip's metadata window. Each test case costs an X server.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include "CardFolder.h"
#include "Frameworks/TLVUpdateController/GLMUpdateController.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Platform/UserDefaults.h"
#include "TLVDesignSystem/Appearance.h"
#include "Vano/Look/GLMRibbonViews.h"
#include "Vano/Look/XQVanoTileView.h"
#include "Vano/MainWindow/Core/XQVanoWindowActions.h"
#include "Vano/MainWindow/XQErrorCountButton.h"
#include "Vano/MainWindow/XQVanoClipListCollectionView.h"
#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"
#include "Vano/MainWindow/XQVanoMetadataClipWindow.h"
#include "Vano/MainWindow/XQVanoWindow.h"
#include "Vano/Settings/XQMetadataListView.h"
#include "Vano/Settings/XQVanoBatchSettingsView.h"
#include "Vano/Settings/XQVanoConflictWindow.h"
#include "Vano/Settings/XQVanoOverlayEditorWindow.h"
#include "Vano/Settings/XQVanoOverlayView.h"
#include "WindowOnDisplay.h"
#include "tests/support/MetadataFixtures.h"
#include "tests/support/Palettes.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshot.h"

namespace WindowOnDisplayTests {

using CardFolder::waitUntil;

// Pixels of strong colour in the widget's picture: the clips' test pattern, not the dark background.
int colouredSamples(QWidget& widget) {
    const QImage shown = widget.grab().toImage();
    int coloured = 0;
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4) coloured += QColor(shown.pixel(x, y)).saturation() > 80 ? 1 : 0;
    return coloured;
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

// A card folder and a main window of its own, with defaults of its own, at the top left of the screen.
struct CardWindow {
    QTemporaryDir tree;
    QDir root{tree.path()};
    bool built = CardFolder::buildCard(root, CardFolder::cardMovie());
    Platform::UserDefaults defaults{tree.filePath("defaults.ini")};
    WindowApplication application;
    std::unique_ptr<XQVanoWindow> window = makeWindow(defaults, application);

    bool show() {
        window->move(20, 20);
        window->show();
        return waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 10000);
    }
};

// A P2 card's span of six files as the window describes it: every path and the sound of each channel's file.
void describeAsP2Span(XQVanoSourceClipItem& clip) {
    QStringList paths{"Spanned Clip:"};
    for (int file = 1; file <= 6; ++file)
        paths << QStringLiteral("~/Cards/P2 CARD 1/CONTENTS/VIDEO/0%1AB12.MXF (video)").arg(file);
    clip.setPathDetails(paths.join('\n'));
    clip.setPathDescription("MXF (Spanned: 6 files)");
    QStringList sound;
    for (int channel = 0; channel < 4; ++channel)
        sound << "Linear PCM, 16-bit little-endian integer, 1 channel, 48000 Hz";
    clip.setAudioDetails(sound.join('\n'));
}

}  // namespace WindowOnDisplayTests

using namespace WindowOnDisplayTests;

// Real pointer and keys on the list: a click anywhere on a row selects it, collapsed or expanded, and Delete then
// removes that clip; a drag on a row's details leaves its divider, one on the divider moves it; a right click
// opens the row's menu. Then the facts of a six-file span fit the row and the information pane (pictures kept).
TEST(MainWindowOnDisplay, ClicksOnRowsSelectThemAndOnlyTheDividerDrags) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    CardWindow card;
    ASSERT_TRUE(card.built);
    const QDir& root = card.root;
    std::unique_ptr<XQVanoWindow>& window = card.window;
    XQVanoWindowController& controller = window->controller();
    window->resize(1280, 800);
    ASSERT_TRUE(card.show());
    controller.appendNewSourceClipsWithURLArray({QUrl::fromLocalFile(root.filePath("CARD/CLIPS"))});
    ASSERT_TRUE(CardFolder::cardClipsListedAndOpened(controller));
    settle();
    const auto clips = controller.sourceClips();
    ASSERT_EQ(clips.size(), 3);
    auto& rows = window->sourceClipListCollection()->model();
    const auto rowOf = [&](const XQVanoSourceClipItemPtr& clip) {
        return qobject_cast<XQVanoClipListRow*>(rows.controllerForItem(clip.get())->view());
    };
    const auto selection = [&] { return controller.sourceArrayController().selectionIndexes(); };
    const auto arrangedIndex = [&](const XQVanoSourceClipItemPtr& clip) {
        return controller.sourceArrayController().arrangedObjects().indexOf(clip);
    };
    controller.sourceArrayController().setSelectionIndexes({2});
    settle();

    // A click on the first row's name selects it alone; Delete removes that clip, not the one selected before.
    ASSERT_TRUE(xdotool(moveTo(*rowOf(clips[0])->rightSplit()->clipNameField()) + QStringList{"click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return selection() == Platform::IndexSet{0}; }, 10000)) << selection();
    ASSERT_TRUE(xdotool({"key", "Delete"}));
    ASSERT_TRUE(waitUntil([&] { return controller.sourceClips().size() == 2; }, 10000));
    EXPECT_FALSE(controller.sourceClips().contains(clips[0]));
    settle();

    // An expanded row: a click on its details selects it.
    XQVanoClipListRow* row = rowOf(clips[1]);
    row->rightSplit()->infoBtn()->click();
    ASSERT_TRUE(waitUntil([&] { return row->height() == 300 && !row->splitView()->isCollapsed(); }, 10000));
    settle();
    controller.sourceArrayController().setSelectionIndexes({Platform::IndexSet{arrangedIndex(clips[2])}});
    settle();
    QLabel* details = row->rightSplit()->videoDetailsField();
    ASSERT_TRUE(xdotool(moveTo(*details) + QStringList{"click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return selection() == Platform::IndexSet{arrangedIndex(clips[1])}; }, 10000))
        << selection();

    // A drag over the details leaves the divider where it was; one on the divider moves it.
    const double before = row->splitView()->position();
    ASSERT_TRUE(xdotool(moveTo(*details) + QStringList{"mousedown", "1"} +
                        moveTo(*details, details->rect().center() + QPoint(40, 0)) +
                        moveTo(*details, details->rect().center() + QPoint(80, 0)) + QStringList{"mouseup", "1"}));
    settle();
    EXPECT_DOUBLE_EQ(row->splitView()->position(), before) << "a drag on the details";
    XQVanoListViewSplitView* split = row->splitView();
    const QPoint divider(int(before), split->height() / 2);
    ASSERT_TRUE(xdotool(moveTo(*split, divider) + QStringList{"mousedown", "1"} +
                        moveTo(*split, divider + QPoint(30, 0)) + moveTo(*split, divider + QPoint(60, 0)) +
                        QStringList{"mouseup", "1"}));
    ASSERT_TRUE(waitUntil([&] { return std::abs(split->position() - (before + 60)) <= 2; }, 10000))
        << split->position() << " from " << before;
    EXPECT_FALSE(TestSupport::keepScreenshot(*window, "window-list-row-divider-dragged").isEmpty());

    // A right click on a row's details opens the row's menu.
    XQVanoClipListRow* other = rowOf(clips[2]);
    ASSERT_TRUE(xdotool(moveTo(*other->rightSplit()->clipPathField()) + QStringList{"click", "3"}));
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 10000));
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshot(*window, "window-list-row-context-menu").isEmpty());
    QApplication::activePopupWidget()->close();
    settle();

    // A six-file span: an expanded row and a collapsed one, then the pane under its tile. Every row of facts
    // shows, whole; each line fits its field or ends in "…", and a field that left something out gives it all
    // as its tooltip.
    describeAsP2Span(*clips[1]);
    describeAsP2Span(*clips[2]);
    settle();
    const auto fitsOrSaysWhatItLeftOut = [](XQVanoClipFactsView& facts, const XQVanoSourceClipItem& clip) {
        for (QLabel* field : {facts.clipPathField(), facts.audioDetailsField()}) {
            EXPECT_LE(field->geometry().bottom(), facts.height()) << field->text().toStdString();
            for (const QString& line : field->text().split('\n'))
                EXPECT_LE(field->fontMetrics().horizontalAdvance(line), field->width()) << line.toStdString();
            const QString full = field == facts.clipPathField() ? clip.pathDetails() : clip.audioDetails();
            EXPECT_EQ(field->toolTip(), field->text() == full ? QString() : full);
        }
        EXPECT_LE(facts.durationField()->geometry().bottom(), facts.height()) << "the last row of facts shows";
    };
    fitsOrSaysWhatItLeftOut(*row->rightSplit(), *clips[1]);
    XQVanoClipFactsView* collapsed = rowOf(clips[2])->rightSplit();
    EXPECT_LE(collapsed->clipPathField()->geometry().bottom(), collapsed->height()) << "a collapsed row's path";
    EXPECT_EQ(collapsed->clipPathField()->toolTip(), clips[2]->pathDetails());
    EXPECT_FALSE(TestSupport::keepScreenshot(*window, "window-list-p2-span-rows").isEmpty());
    controller.switchClipListVsThumb();
    settle();
    auto& tiles = window->sourceClipThumbCollection()->thumbModel();
    tiles.showInfoPaneForItem(clips[1].get());
    ASSERT_TRUE(waitUntil(
        [&] {
            return window->sourceClipThumbCollection()->infoPane() &&
                   window->sourceClipThumbCollection()->infoPane()->height() > 200;
        },
        10000));
    settle();
    XQVanoClipInfoPane* pane = window->sourceClipThumbCollection()->infoPane();
    XQVanoClipFactsView* facts = pane->findChild<XQVanoClipFactsView*>();
    ASSERT_NE(facts, nullptr);
    fitsOrSaysWhatItLeftOut(*facts, *clips[1]);
    EXPECT_LE(facts->timecodeField()->geometry().bottom(), facts->height()) << "Timecode shows whole";
    EXPECT_FALSE(TestSupport::keepScreenshot(*window, "window-info-pane-p2-span").isEmpty());
}

TEST(MainWindowOnDisplay, ACardFolderDroppedGivesRowsWithPicturesThenTilesAndTheUpdateRibbon) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    CardWindow card;
    ASSERT_TRUE(card.built);
    const QDir& root = card.root;
    Platform::UserDefaults& defaults = card.defaults;
    WindowApplication& application = card.application;
    std::unique_ptr<XQVanoWindow>& window = card.window;
    XQVanoWindowController& controller = window->controller();
    ASSERT_TRUE(card.show());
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
    ASSERT_TRUE(waitUntil([&] { return controller.sourceClips().size() == 3; }, 10000)) << "the card's files listed";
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

// The clip menu on a tile and a clip's metadata window, by real pointer: a right click on a tile shows the menu,
// whose "Toggle Flag" flags that clip; Clip › Metadata opens the window of a clip whose two reels disagree, its
// conflict expanded and red, and a click on a reel's button makes it win, green (pictures kept).
TEST(MainWindowOnDisplay, TheTileMenuFlagsAndClipMetadataOpensTheConflictWindow) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // The application's own palette, as the program sets it.
    const TestSupport::ScopedApplicationPalette dark{TLVDesignSystem::darkPalette()};
    CardWindow card;
    ASSERT_TRUE(card.built);
    XQVanoWindow& window = *card.window;
    XQVanoWindowController& controller = window.controller();
    window.resize(1100, 700);
    ASSERT_TRUE(card.show());
    controller.appendNewSourceClipsWithURLArray({QUrl::fromLocalFile(card.root.filePath("CARD/CLIPS"))});
    ASSERT_TRUE(CardFolder::cardClipsListedAndOpened(controller));
    controller.switchToThumbView();
    settle();
    const auto clips = controller.sourceClips();
    ASSERT_EQ(clips.size(), 3);
    auto* tile = qobject_cast<XQVanoThumbnailTile*>(
        window.sourceClipThumbCollection()->thumbModel().controllerForItem(clips[0].get())->view());
    ASSERT_TRUE(tile);

    ASSERT_TRUE(xdotool(moveTo(*tile) + QStringList{"click", "3"}));
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 10000));
    settle();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* toggle = nullptr;
    for (QAction* item : menu->actions())
        if (item->text() == "Toggle Flag") toggle = item;
    ASSERT_TRUE(toggle) << "one clip under the pointer, nothing selected";
    EXPECT_FALSE(TestSupport::keepScreenshot(window, "window-tile-context-menu").isEmpty());
    ASSERT_TRUE(xdotool(moveTo(*menu, menu->actionGeometry(toggle).center()) + QStringList{"click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return clips[0]->flagged(); }, 10000));
    EXPECT_FALSE(clips[1]->flagged());
    settle();

    // Clip › Metadata for the second clip, given two disagreeing reels.
    clips[1]->setMetadata(MetadataFixtures::clipMetadata());
    controller.sourceArrayController().setSelectionIndexes(
        {controller.sourceArrayController().arrangedObjects().indexOf(clips[1])});
    settle();
    QAction* clipMenu = nullptr;
    for (QAction* item : window.menuBar()->actions())
        if (item->text() == "Clip") clipMenu = item;
    ASSERT_TRUE(clipMenu && clipMenu->menu());
    ASSERT_TRUE(xdotool(moveTo(*window.menuBar(), window.menuBar()->actionGeometry(clipMenu).center()) +
                        QStringList{"click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return clipMenu->menu()->isVisible(); }, 10000));
    settle();
    QAction* metadata = window.windowActions().action(XQVanoWindowActions::openMetadata);
    ASSERT_TRUE(metadata->isEnabled());
    ASSERT_TRUE(xdotool(moveTo(*clipMenu->menu(), clipMenu->menu()->actionGeometry(metadata).center()) +
                        QStringList{"click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return controller.metaWindows().size() == 1; }, 10000));
    auto shown = std::dynamic_pointer_cast<XQVanoMetadataClipWindow>(controller.metaWindows().first());
    ASSERT_TRUE(shown && shown->window());
    XQVanoMetadataWindow& metadataWindow = *shown->window();
    EXPECT_EQ(shown->shownClip(), clips[1]);
    EXPECT_EQ(metadataWindow.windowTitle(), clips[1]->clipName());
    ASSERT_TRUE(
        waitUntil([&] { return metadataWindow.windowHandle() && metadataWindow.windowHandle()->isExposed(); }, 10000));
    settle();
    XQMetadataListView& outline = *metadataWindow.metaDataTable();
    EXPECT_TRUE(outline.isExpanded(shown->controller().metadataTreeController().indexForIndexPath({0})));
    XQMetadataValueCellView* reel = outline.valueCellAt({0});
    ASSERT_TRUE(reel);
    EXPECT_EQ(reel->overrideImageName(), "metaconflict_red");
    EXPECT_EQ(clips[1]->reelName(), "Conflicting Values");
    EXPECT_FALSE(TestSupport::keepScreenshot(metadataWindow, "metadata-window-from-clip-menu-red").isEmpty());

    QToolButton* second = outline.valueCellAt({0, 1})->conflictOverrideBtn();
    ASSERT_TRUE(xdotool(moveTo(*second) + QStringList{"click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return reel->overrideImageName() == "metaconflict_green"; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return clips[1]->reelName() == "B002"; }, 10000));
    EXPECT_EQ(controller.undoManager().undoActionName(), "Override Conflict");
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshot(metadataWindow, "metadata-window-from-clip-menu-green").isEmpty());

    // Closing the window lets the main window go of it.
    metadataWindow.close();
    ASSERT_TRUE(waitUntil([&] { return controller.metaWindows().isEmpty(); }, 10000));
}

// The settings pane's overlay editor from the real window: opened by a press, raised by the next, one editor; a text
// box added and dragged with the pointer, undone and redone with the keys, the pane following every step.
TEST(MainWindowOnDisplay, TheOverlayEditorOpensOnceAndABoxIsDraggedUndoneAndRedone) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QTemporaryDir folder;
    Platform::UserDefaults defaults(folder.filePath("defaults.ini"));
    WindowApplication application;
    std::unique_ptr<XQVanoWindow> window = makeWindow(defaults, application);
    window->move(20, 20);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 10000));
    XQVanoBatchSettingsController& pane = window->batchSettingsController();
    pane.setEnableOverlayOptions(true);
    settle();
    // Turning the section on is a step of the window's own; what follows must add none.
    EXPECT_TRUE(window->controller().undoManager().canUndo());
    window->controller().undoManager().removeAllActions();
    auto* open = window->batchSettingsView()->viewAs<QPushButton>("openOverlayEditorButton");
    ASSERT_NE(open, nullptr);
    qobject_cast<QScrollArea*>(window->batchSettingsView()->parentWidget()->parentWidget())->ensureWidgetVisible(open);
    settle();
    ASSERT_TRUE(open->isVisible());

    const auto editors = [] {
        QList<XQVanoOverlayEditorWindow*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<XQVanoOverlayEditorWindow*>(widget)) found << editor;
        return found;
    };
    ASSERT_TRUE(xdotool(moveTo(*open) + QStringList{"click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return editors().size() == 1 && editors()[0]->isVisible(); }, 10000));
    XQVanoOverlayEditorWindow* editor = editors()[0];
    ASSERT_TRUE(waitUntil([&] { return editor->windowHandle() && editor->windowHandle()->isExposed(); }, 10000));
    // Over the right of the main window, wholly on the screen (1280 × 800).
    editor->move(editor->screen()->geometry().right() - editor->frameGeometry().width() - 10, 110);
    settle();
    EXPECT_NEAR(editor->canvasAspect(), 16.0 / 9.0, 1e-9) << "no scaling: 16:9";

    // The main window in front again; the next press brings the same editor back to the front, its canvas now in
    // the proportions of the frame Scaling names.
    pane.setEnableScalingOptions(true);
    pane.setSelectedFrameSize(kXQVKFrameFormatCustom);
    pane.setCustomFrameWidth(1000);
    pane.setCustomFrameHeight(500);
    window->controller().undoManager().removeAllActions();
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 5000));
    // Off the first press's point: xdotool's synchronous move waits long for a pointer that need not move.
    ASSERT_TRUE(xdotool(moveTo(*open, open->rect().center() + QPoint(4, 1)) + QStringList{"click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return editor->isActiveWindow(); }, 5000)) << "raised";
    EXPECT_EQ(editors().size(), 1) << "one editor per pane";
    EXPECT_NEAR(editor->canvasAspect(), 2.0, 1e-9) << "scaled to 1000 × 500";
    settle();

    // A text box added with its button, then dragged by the pointer on the canvas.
    auto* addText = editor->findChild<QPushButton*>("addTextBoxButton");
    ASSERT_NE(addText, nullptr);
    ASSERT_TRUE(xdotool(moveTo(*addText) + QStringList{"click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return pane.overlayItems().size() == 1; }, 5000)) << "the pane follows the add";
    XQVanoOverlayEditorWindowController& core = editor->controller();
    XQVanoOverlayView& canvas = *editor->overlayView();
    const QRectF placed = core.overlayItems()[0]->bounds();
    const QPoint from = core.overlayView().canvasRectForItem(*core.overlayItems()[0]).center().toPoint();
    const QPoint by(-120, -60);
    QStringList drag = moveTo(canvas, from) + QStringList{"mousedown", "1", "sleep", "0.1"};
    for (int step = 1; step <= 6; ++step) drag += moveTo(canvas, from + by * step / 6) + QStringList{"sleep", "0.05"};
    drag += QStringList{"mouseup", "1"};
    ASSERT_TRUE(xdotool(drag));
    settle();
    const QRectF dragged = core.overlayItems()[0]->bounds();
    EXPECT_NEAR(dragged.x(), placed.x() + by.x() / double(canvas.width()), 2.0 / canvas.width());
    EXPECT_NEAR(dragged.y(), placed.y() + by.y() / double(canvas.height()), 2.0 / canvas.height());
    EXPECT_EQ(dragged.size(), placed.size());
    EXPECT_EQ(core.undoManager().undoActionName(), "Move Overlay");
    EXPECT_EQ(pane.overlayItems(), core.overlayItemsDescription()) << "the pane follows the drag";
    EXPECT_FALSE(TestSupport::keepScreenshot(*editor, "overlay-editor-box-dragged").isEmpty());
    EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("window-with-overlay-editor").isEmpty());

    // One gesture, one step: undone and redone with the keys.
    ASSERT_TRUE(xdotool({"key", "ctrl+z"}));
    ASSERT_TRUE(waitUntil([&] { return core.overlayItems()[0]->bounds() == placed; }, 5000)) << "undone";
    EXPECT_EQ(pane.overlayItems(), core.overlayItemsDescription());
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+z"}));
    ASSERT_TRUE(waitUntil([&] { return core.overlayItems()[0]->bounds() == dragged; }, 5000)) << "redone";
    EXPECT_EQ(pane.overlayItems(), core.overlayItemsDescription());
    EXPECT_FALSE(window->controller().undoManager().canUndo()) << "the editor's steps stay out of the window's history";
}
