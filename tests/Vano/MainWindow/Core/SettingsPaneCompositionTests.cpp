// The window's core and the settings pane it owns, on fake ports: the pane sees the window's clips, the menu's
// Convert goes through the pane's LUT question as its button does, and the thumbnails follow its colour target.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <memory>

#include "FakePorts.h"
#include "Platform/UserDefaults.h"
#include "Vano/MainWindow/Core/XQVanoWindowActions.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Presets/XQVanoBatchPreset.h"

namespace SettingsPaneCompositionTests {

// Drives the window's controller and its settings pane together, changing one side and reading the
// result on the other. Each test builds a PaneWindow, lists clips in it and loads the pane, in the
// order its scenario needs. Pending events are run after a change whose effect may arrive later,
// while checks without that step expect the effect at once. Work given to the fake executors is
// counted or run by the test itself, and alerts are answered through the fake port.
const QByteArray kCube = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
// Both cubes have 2 x 2 x 2 = 8 rows and differ in the last alone: the first maps every corner to
// itself, this one takes 1 1 1 to 0.5 0.5 0.5. Both are well formed, so only their contents tell
// them apart.
const QByteArray kOtherCube = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n0.5 0.5 0.5\n";
const QString kLutQuestion =
    QStringLiteral("The LUT saved in this preset does not match the LUT saved on disk.  Which would you like to use?");

// Member order matters here: the folder comes before the defaults, whose file lies in it, and the
// controller comes last, so it is destroyed first, while the ports and defaults it was given still
// exist.
struct PaneWindow {
    PaneWindow() : defaults(folder.filePath("defaults.ini")) {
        controller = std::make_unique<XQVanoWindowController>(ports.windowPorts());
        controller->setUserDefaults(&defaults);
        controller->setThumbnailDrawer([](const XQVKMovieReaderPtr&, const auto&, auto) { return false; });
        controller->windowDidLoad();
    }
    // The clip only names a path in the temporary folder; no movie is written there, so a test
    // that needs a picture size sets it on the clip.
    XQVanoSourceClipItemPtr clipAt(const QString& name) {
        auto clip = std::make_shared<XQVanoSourceClipItem>();
        clip->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(folder.filePath(name))));
        return clip;
    }
    static void endEvent() { QCoreApplication::processEvents(); }

    QTemporaryDir folder;
    Platform::UserDefaults defaults;
    FakePorts::Ports ports;
    std::unique_ptr<XQVanoWindowController> controller;
};

}  // namespace SettingsPaneCompositionTests

using namespace SettingsPaneCompositionTests;

TEST(SettingsPaneComposition, ThePaneIsMadeOnceWithTheWindowsHistoryAndSeesItsClips) {
    PaneWindow window;
    EXPECT_EQ(window.controller->batchSettingsPane(), nullptr) << "made when the settings tab loads";
    const auto a = window.clipAt("a.mov");
    window.controller->addClipsInArray({a}, {});
    PaneWindow::endEvent();

    XQVanoBatchSettingsController& pane = window.controller->loadBatchSettingsPane();
    // Addresses are compared, so a second load that built an equal but separate pane would fail.
    EXPECT_EQ(&window.controller->loadBatchSettingsPane(), &pane);
    EXPECT_EQ(window.controller->batchSettingsPane(), &pane);
    EXPECT_EQ(pane.sourceClipController().content(), Platform::ObjectList{a}) << "the clips listed before it";

    // Added, removed, and back by the window's undo.
    const auto b = window.clipAt("b.mov");
    window.controller->addClipsInArray({b}, {});
    PaneWindow::endEvent();
    EXPECT_EQ(pane.sourceClipController().content(), (Platform::ObjectList{a, b}));
    window.controller->removeClipsInArray({a});
    PaneWindow::endEvent();
    EXPECT_EQ(pane.sourceClipController().content(), Platform::ObjectList{b});
    window.controller->undoManager().undo();
    EXPECT_EQ(pane.sourceClipController().content().size(), 2);

    // The pane's edits are steps of the window's history.
    window.controller->undoManager().removeAllActions();
    pane.setFileNameTemplate(QStringLiteral("{{sourcename}}_edit"));
    PaneWindow::endEvent();
    EXPECT_TRUE(window.controller->undoManager().canUndo());
}

TEST(SettingsPaneComposition, TheThumbnailsFollowThePanesColourTarget) {
    PaneWindow window;
    window.controller->addClipsInArray({window.clipAt("a.mov")}, {});
    PaneWindow::endEvent();
    // Counts what is queued under the thumbnail label. The test never runs that queue, so new
    // drawing shows as a rise over the count taken before.
    const auto thumbnailWork = [&window] {
        return window.ports.executors->waiting(XQVanoWindowController::thumbnailQueueLabel);
    };
    qsizetype waiting = thumbnailWork();
    EXPECT_EQ(window.controller->thumbColorTarget(), XQVanoWindowController::ThumbColorTarget{});

    XQVanoBatchSettingsController& pane = window.controller->loadBatchSettingsPane();
    // Reads the pane afresh at each call, so the same check serves after every edit.
    const auto paneTarget = [&pane] {
        return XQVanoWindowController::ThumbColorTarget{int32_t(pane.targetColorPrimaries()),
                                                        int32_t(pane.targetColorTransfer()),
                                                        int32_t(pane.targetColorMatrix())};
    };
    EXPECT_EQ(window.controller->thumbColorTarget(), paneTarget()) << "from the start";
    EXPECT_GT(thumbnailWork(), waiting) << "a new target draws the clips again";

    const struct {
        const char* name;
        void (XQVanoBatchSettingsController::*set)(quint64);
    } edits[] = {
        {"primaries", &XQVanoBatchSettingsController::setTargetColorPrimaries},
        {"transfer", &XQVanoBatchSettingsController::setTargetColorTransfer},
        {"matrix", &XQVanoBatchSettingsController::setTargetColorMatrix},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        // The baseline is taken again for each edit; otherwise work queued for the primaries would
        // also satisfy the checks for the transfer and the matrix.
        waiting = thumbnailWork();
        (pane.*edit.set)(1);
        EXPECT_EQ(window.controller->thumbColorTarget(), paneTarget());
        EXPECT_GT(thumbnailWork(), waiting);
    }
}

TEST(SettingsPaneComposition, TheMenusConvertAsksTheLutQuestionAsTheButtonDoes) {
    PaneWindow window;
    // A preset whose LUT differs from the file it names: saved with the file's bytes, which changed since.
    const QString lutPath = window.folder.filePath("look.cube");
    // True only if the whole text was written; the file is closed as the lambda returns, so its
    // new contents are on disk for whatever reads it next.
    const auto writeLut = [&lutPath](const QByteArray& bytes) {
        QFile lut(lutPath);
        return lut.open(QIODevice::WriteOnly | QIODevice::Truncate) && lut.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(writeLut(kCube));
    XQVanoBatchPreset preset;
    preset.setPresetName(QStringLiteral("Composition Look"));
    preset.setVideocodec(XQVKFourCC("apch"));
    preset.setLutURL(QUrl::fromLocalFile(lutPath));
    ASSERT_TRUE(preset.saveWithError());
    // Runs on every way out of the test, including a failed ASSERT, which returns early, so the
    // saved preset is not left behind for other tests.
    const auto removePreset = qScopeGuard([&preset] { QFile::remove(preset.presetPath().toLocalFile()); });
    ASSERT_TRUE(writeLut(kOtherCube));

    window.controller->addClipsInArray({window.clipAt("a.mov")}, {});
    PaneWindow::endEvent();
    XQVanoWindowActions actions(*window.controller);
    // Loaded after the preset was saved, so that the pane's list can include it.
    XQVanoBatchSettingsController& pane = window.controller->loadBatchSettingsPane();
    // The preset's place depends on what else is in the list, so it is found by name; -1 remains
    // when it is absent, and the assertion stops the test before it is selected.
    qint64 index = -1;
    for (qsizetype i = 0; i < pane.presetArray().size(); ++i)
        if (pane.presetArray()[i]->presetName() == preset.presetName()) index = i;
    ASSERT_GE(index, 0);
    pane.setSelectedPreset(index);

    const struct {
        const char* name;
        std::function<void()> start;
    } starts[] = {
        {"the pane's button", [&pane] { pane.startBatchForAllClips(); }},
        {"the menu's Convert All",
         [&actions] { actions.action(XQVanoWindowActions::startBatchForAllClips)->trigger(); }},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        // Counted anew for each way of starting, since converters from the first round may still
        // be enqueued in the second. That round also shows that an answer given once does not
        // silence the question next time.
        const size_t before = window.controller->enqueuedFileConverters().size();
        start.start();
        PaneWindow::endEvent();
        window.ports.executors->runMain();
        // An ASSERT, because the next line dereferences the details.
        ASSERT_TRUE(window.ports.alerts->details());
        EXPECT_EQ(window.ports.alerts->details()->message(), kLutQuestion);
        EXPECT_EQ(window.controller->enqueuedFileConverters().size(), before) << "no batch before the answer";
        ASSERT_TRUE(FakePorts::pressAlertButton(*window.ports.alerts, QStringLiteral("LUT from Disk")));
        PaneWindow::endEvent();
        window.ports.executors->runMain();
        EXPECT_GT(window.controller->enqueuedFileConverters().size(), before) << "the batch starts with the answer";
    }
}

// The widgets hand the core the maker of the overlay editor's window; the pane it owns opens that one, once, and
// gives it the frame of the window's selected clip, again as the selection, the clips and Scaling change.
TEST(SettingsPaneComposition, ThePaneOpensTheOverlayEditorTheWindowMakes) {
    // The factory gives the editor away, so it records into variables of the test, which can be
    // read without holding the editor.
    struct Editor : XQVanoOverlayEditor {
        explicit Editor(int& shows, XQVanoOverlayFrame& frame) : shows(shows), frame(frame) {}
        void showWindow() override { ++shows; }
        void loadOverlayItemsDescription(const QVariantList&) override {}
        QVariantList overlayItemsDescription() const override { return {}; }
        void setChangedHandler(std::function<void()>) override {}
        void setOutputFrame(const XQVanoOverlayFrame& given) override { frame = given; }
        int& shows;
        XQVanoOverlayFrame& frame;
    };
    PaneWindow window;
    int made = 0;
    int shows = 0;
    XQVanoOverlayFrame frame;
    window.controller->setOverlayEditorFactory([&]() -> std::unique_ptr<XQVanoOverlayEditor> {
        ++made;
        return std::make_unique<Editor>(shows, frame);
    });
    const auto wide = window.clipAt("wide.mov");
    wide->setDisplaySize(QSizeF(1920, 1080));
    const auto phone = window.clipAt("phone.mov");  // still opening
    window.controller->addClipsInArray({wide, phone}, {});
    PaneWindow::endEvent();
    Platform::ArrayController& clips = window.controller->sourceArrayController();
    // With nothing selected, the frame has to come from the listed clips; only the wide one has a
    // size yet, so it is 1920 x 1080 with no note.
    clips.setSelectionIndexes({});
    XQVanoBatchSettingsController& pane = window.controller->loadBatchSettingsPane();
    // Opened twice on purpose: the factory must run once while showWindow() runs both times.
    pane.openOverlayEditor();
    pane.openOverlayEditor();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(frame.size, QSizeF(1920, 1080));
    EXPECT_TRUE(frame.note.isEmpty());

    // The phone's clip opens: the frames differ, and the canvas shows the first clip's until the phone's is selected.
    phone->setDisplaySize(QSizeF(1080, 1920));
    PaneWindow::endEvent();
    EXPECT_EQ(frame.size, QSizeF(1920, 1080));
    EXPECT_TRUE(frame.note.contains("first clip")) << frame.note.toStdString();
    // Selection goes by position in the arranged list, so the index is looked up there. No events
    // are run before the checks: the editor must have the new frame as soon as the selection
    // changes.
    clips.setSelectionIndexes({clips.arrangedObjects().indexOf(phone)});
    EXPECT_EQ(frame.size, QSizeF(1080, 1920));
    EXPECT_TRUE(frame.note.contains("selected clip")) << frame.note.toStdString();

    // Letterboxed into the size Scaling names, every output has that frame.
    pane.setEnableScalingOptions(true);
    pane.setSelectedScalingMode(1);
    // The width and height are set one at a time, and only the frame after both is checked: 1000 x
    // 500, with no note although the clips' own sizes still differ.
    pane.setSelectedFrameSize(kXQVKFrameFormatCustom);
    pane.setCustomFrameWidth(1000);
    pane.setCustomFrameHeight(500);
    EXPECT_EQ(frame.size, QSizeF(1000, 500));
    EXPECT_TRUE(frame.note.isEmpty());
    // Scaling off and the phone's clip gone, the wide clip is the only source of a frame left, so
    // 1920 x 1080 must replace the custom 1000 x 500.
    pane.setEnableScalingOptions(false);
    window.controller->removeClipsInArray({phone});
    PaneWindow::endEvent();
    EXPECT_EQ(frame.size, QSizeF(1920, 1080));
}
