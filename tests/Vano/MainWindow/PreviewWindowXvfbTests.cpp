// The preview window from the real main window on a real display: a double click on a clip's tile (real pointer
// input) opens one preview of it, which shows the clip plainly and then through a LUT that swaps red and blue
// (pictures kept). One test case: each costs an X server.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include "Platform/UserDefaults.h"
#include "Vano/MainWindow/Core/XQVanoWindowActions.h"
#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"
#include "Vano/MainWindow/XQVanoPreviewWindow.h"
#include "Vano/MainWindow/XQVanoWindow.h"
#include "tests/Frameworks/XQVKPlayer/PlayerTestSupport.h"
#include "tests/support/CubeLuts.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshot.h"

namespace PreviewOnDisplayTests {

// The waits for exposure, loading and closing share the 15 second default; the LUT loop passes 200
// ms so that it can retry often.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000) {
    return TestSupport::processEventsUntil(condition, timeoutMs);
}

// For follow-up work that has no condition to wait on. Each round handles events for at most 20 ms
// and returns early when none are pending, so this takes at most about 300 ms and is no fixed
// delay.
void settle() {
    for (int i = 0; i < 15; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Built from the application's own widgets rather than the controller's list, so that the test can
// hold one against the other. Hidden windows are left out: a closed one that still exists does not
// count.
QList<XQVanoPreviewWindow*> previewWindows() {
    QList<XQVanoPreviewWindow*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<XQVanoPreviewWindow*>(widget); window && window->isVisible()) shown << window;
    return shown;
}

TEST(PreviewOnDisplay, ADoubleClickOnATileOpensOnePreviewShownPlainlyAndThroughALut) {
    // xdotool moves the pointer of an X server, so on any other platform plugin the click would
    // never reach the window.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 25;
    spec.audioChannels = 0;
    const QString movie = TestSupport::makeClip(spec);
    ASSERT_FALSE(movie.isEmpty());
    QTemporaryDir folder;
    // The settings live in the temporary folder, apart from the user's own. The controller gets
    // only a pointer, so this object is declared before the window and outlives it.
    Platform::UserDefaults defaults(folder.filePath("defaults.ini"));
    auto made = std::make_unique<XQVanoWindowController>(XQVanoWindowPorts::standard());
    made->setUserDefaults(&defaults);
    XQVanoWindow window(std::move(made));
    window.installWindowMenus();
    XQVanoWindowController& controller = window.controller();
    window.move(20, 20);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    controller.switchToThumbView();
    controller.appendNewSourceClipsWithURLArray({QUrl::fromLocalFile(movie)});
    // The size is tested first, so that the first element is not read while the list is still
    // empty.
    ASSERT_TRUE(
        waitUntil([&] { return controller.sourceClips().size() == 1 && controller.sourceClips()[0]->clipLoaded(); }));
    const XQVanoSourceClipItemPtr clip = controller.sourceClips()[0];
    settle();

    // Preview is offered for the selected clip.
    auto* actions = window.findChild<XQVanoWindowActions*>();
    ASSERT_NE(actions, nullptr);
    controller.sourceArrayController().setSelectionIndexes({0});
    settle();
    actions->validateActions();
    ASSERT_NE(actions->action(XQVanoWindowActions::openPreview), nullptr);
    EXPECT_TRUE(actions->action(XQVanoWindowActions::openPreview)->isEnabled());

    // A double click on the tile's picture with the real pointer: one preview of the clip.
    auto* tile = qobject_cast<XQVanoThumbnailTile*>(
        window.sourceClipThumbCollection()->thumbModel().controllerForItem(clip.get())->view());
    ASSERT_NE(tile, nullptr);
    // Above the centre by a sixth of the height: in a tile 120 high the centre is at y 59 and the
    // click lands at 39. xdotool needs screen coordinates, hence the mapping.
    const QPoint target = tile->mapToGlobal(tile->rect().center() - QPoint(0, tile->height() / 6));
    const TestSupport::ProcessResult clicked =
        TestSupport::runProcess("xdotool",
                                {"mousemove", "--sync", QString::number(target.x()), QString::number(target.y()),
                                 "click", "--repeat", "2", "--delay", "80", "1"},
                                30000);
    ASSERT_TRUE(clicked.finished && clicked.exitCode == 0) << clicked.standardError.toStdString();
    ASSERT_TRUE(waitUntil([] { return !previewWindows().isEmpty(); }));
    settle();
    // Counted after settling, so that a second preview opened late by the same double click would
    // be noticed.
    ASSERT_EQ(previewWindows().size(), 1);
    EXPECT_EQ(controller.previewWindows().size(), 1);
    XQVanoPreviewWindow* shown = previewWindows().front();
    EXPECT_EQ(shown->windowTitle(), clip->clipName());
    const XQVKMoviePlayerPtr player = shown->playerView()->player();
    ASSERT_TRUE(player);
    // The reference picture must be of frame 0; otherwise a later difference could come from
    // another frame instead of the LUT.
    ASSERT_TRUE(PlayerTest::showsFrame(*player, 0));
    ASSERT_TRUE(waitUntil([&] { return shown->windowHandle() && shown->windowHandle()->isExposed(); }));
    settle();
    const QImage plain = shown->playerView()->grab().toImage();
    EXPECT_FALSE(TestSupport::keepScreenshot(*shown, "preview-on-display-lut-off").isEmpty());

    // Through the LUT the picture changes: the same first frame, red and blue swapped.
    QFile cube(folder.filePath("swap.cube"));
    ASSERT_TRUE(cube.open(QIODevice::WriteOnly) && cube.write(TestSupport::kSwapRedBlueCube) > 0);
    // Closing flushes the buffered text to disk before the path is handed to the preview.
    cube.close();
    auto previewController = std::dynamic_pointer_cast<XQVanoPreviewWindowController>(controller.previewWindows()[0]);
    ASSERT_TRUE(previewController);
    previewController->setLUTURL(QUrl::fromLocalFile(cube.fileName()));
    bool changed = false;
    // Each round seeks to the start again and gives the view 200 ms to differ from the plain
    // picture by a mean of more than 5. Fifty rounds allow about ten seconds.
    for (int attempt = 0; attempt < 50 && !changed; ++attempt) {
        player->seekToTime(kCMTimeZero);
        changed = waitUntil(
            [&] { return PlayerTest::meanDifference(shown->playerView()->grab().toImage(), plain) > 5; }, 200);
    }
    ASSERT_TRUE(changed);
    ASSERT_TRUE(PlayerTest::showsFrame(*player, 0));
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshot(*shown, "preview-on-display-lut-on").isEmpty());

    shown->close();
    EXPECT_TRUE(waitUntil([] { return previewWindows().isEmpty(); }));
    EXPECT_TRUE(controller.previewWindows().isEmpty());
    window.close();
}

}  // namespace PreviewOnDisplayTests
