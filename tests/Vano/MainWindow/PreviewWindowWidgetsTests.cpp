// The preview window offscreen, opened by a main window's controller over real clips with the kit's player view:
// its controls as assistive tools find them, the flag button (on and off apart at a glance), rotation, and the trim
// handles dragged with the pointer, then converted: the output holds the trimmed range. Through a LUT the window shows
// what a conversion with that LUT writes, as the ffmpeg program decodes it. Playing, switching LUTs and closing while
// pictures flow (the run ThreadSanitizer checks).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "Frameworks/XQVKPlayerUI/XQVKPlayerView.h"
#include "Frameworks/XQVKTranscode/XQVKLutParser.h"
#include "Platform/UserDefaults.h"
#include "TLVDesignSystem/Appearance.h"
#include "Vano/MainWindow/XQVanoPreviewWindow.h"
#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vano/Settings/Core/XQVanoLutErrorAlert.h"
#include "tests/Frameworks/XQVKPlayer/PlayerTestSupport.h"
#include "tests/Frameworks/XQVKPlayerUI/PlayHeadInput.h"
#include "tests/support/CubeLuts.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace PreviewWindowWidgets {

using PlayerTest::meanDifference;

// A main window's controller with the program's queues and clock whose factory makes real preview windows.
class PreviewWindowWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<Platform::UserDefaults>(folder.filePath("defaults.ini"));
        XQVanoLutErrorAlert::registerDefaults(*defaults);
        main = std::make_unique<XQVanoWindowController>(XQVanoWindowPorts::standard());
        main->setUserDefaults(defaults.get());
        main->setThumbnailDrawer([](const XQVKMovieReaderPtr&, const auto&, auto) { return false; });
        main->setClipWindowFactory(XQVanoClipWindowController::Kind::preview,
                                   [this](XQVanoClipWindowController::Kind kind) -> XQVanoClipWindowControllerPtr {
                                       if (kind != XQVanoClipWindowController::Kind::preview) return nullptr;
                                       return XQVanoPreviewWindow::makeController(main->ports(), defaults.get());
                                   });
    }
    void TearDown() override {
        main->windowWillClose();
        main.reset();
        TestSupport::processEventsUntil([] { return !previewWindow(); }, 2000);
    }

    static XQVanoPreviewWindow* previewWindow() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<XQVanoPreviewWindow*>(widget); window && window->isVisible()) return window;
        return nullptr;
    }
    // Previews the clip as the main window does for its selection; the window once its first picture is shown.
    XQVanoPreviewWindow* open(const XQVanoSourceClipItemPtr& clip) {
        main->addClipsInArray({clip}, {});
        // Opened by the window first, as a user sees the clip's tile before previewing it.
        if (!TestSupport::processEventsUntil([&] { return clip->clipLoaded(); }, 20000)) return nullptr;
        main->sourceArrayController().setSelectionIndexes(
            {main->sourceArrayController().arrangedObjects().indexOf(clip)});
        main->openPreview();
        XQVanoPreviewWindow* window = previewWindow();
        if (!window || !window->playerView()->player()) return nullptr;
        if (!PlayerTest::showsFrame(*window->playerView()->player(), 0)) return nullptr;
        return window;
    }
    XQVanoPreviewWindowControllerPtr controllerOf(const XQVanoPreviewWindow*) const {
        return main->previewWindows().isEmpty()
                   ? nullptr
                   : std::dynamic_pointer_cast<XQVanoPreviewWindowController>(main->previewWindows().last());
    }
    QUrl lutFile(const QString& name, const QByteArray& contents) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
        return QUrl::fromLocalFile(file.fileName());
    }
    // Converts the clips with the preset into a folder of the test's, through the main window's batch start.
    QString convert(const QList<XQVanoSourceClipItemPtr>& clips, const QString& preset, const XQVKLutPtr& lut) {
        const XQVanoBatchPresetPtr found = XQVanoBatchPreset::presetWithNameOrUUID(preset);
        EXPECT_TRUE(found);
        if (!found) return {};
        const XQVanoBatchSettingsPtr settings = found->getBatchSettings();
        const QString out = folder.filePath(QStringLiteral("out-%1").arg(++batches));
        QDir().mkpath(out);
        settings->setDestinationFolderURL(QUrl::fromLocalFile(out));
        if (lut) settings->setLUT(lut);
        main->batchStarter().startBatchForClipsWithSettings(clips, settings);
        TestSupport::processEventsUntil(
            [&] { return main->scheduler().batchProgressDescription().startsWith("Conversion"); }, 3 * 60 * 1000);
        EXPECT_EQ(main->scheduler().batchProgressDescription(), "Conversion complete.");
        return out;
    }

    QTemporaryDir folder;
    std::unique_ptr<Platform::UserDefaults> defaults;
    std::unique_ptr<XQVanoWindowController> main;
    int batches = 0;
};

XQVanoSourceClipItemPtr clipAt(const QString& path) {
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
    return clip;
}

// 2 seconds of 25 fps H.264 at 320x180 with sound.
QString fixtureClip() {
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 50;
    return TestSupport::makeClip(spec);
}

TEST_F(PreviewWindowWidgets, ControlsAreNamedTheFlagAndRotationFollowTheClipAndHandlesTrimIt) {
    // The fixture clip, turned a quarter clockwise by its display matrix (FFmpeg's tag counts the other way).
    const QString plain = fixtureClip();
    ASSERT_FALSE(plain.isEmpty());
    const QString path =
        TestSupport::makeShared(QStringLiteral("preview-turned-clockwise.mov"), [&](const QString& partial) {
            return TestSupport::runFFmpeg(
                {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=270", "-f", "mov", partial});
        });
    ASSERT_FALSE(path.isEmpty());
    const XQVanoSourceClipItemPtr clip = clipAt(path);
    XQVanoPreviewWindow* window = open(clip);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), clip->clipName());

    // Every control a user reaches is named, with its role.
    struct Named {
        QWidget* widget;
        const char* name;
        QAccessible::Role role;
    };
    XQVKPlayerControls* controls = window->playerView()->playerControls();
    const Named named[] = {
        {window->flagButton(), "Flag", QAccessible::CheckBox},
        {window->lutButton(), "Choose LUT", QAccessible::Button},
        {controls->findChild<QToolButton*>(), "Play", QAccessible::Button},
        {controls->playHead(), "Play head", QAccessible::Slider},
        {controls->findChild<QLabel*>(), "Time", QAccessible::StaticText},
    };
    for (const Named& control : named) {
        SCOPED_TRACE(control.name);
        ASSERT_TRUE(control.widget);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control.widget);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->text(QAccessible::Name), control.name);
        EXPECT_EQ(face->role(), control.role);
    }
    QAccessibleInterface* head = QAccessible::queryAccessibleInterface(controls->playHead());
    ASSERT_TRUE(head->valueInterface());
    EXPECT_DOUBLE_EQ(head->valueInterface()->maximumValue().toDouble(), 2.0);
    EXPECT_EQ(head->text(QAccessible::Description), "In 0.00 s, out 2.00 s");

    // The flag button turns the clip's flag over and shows it, also when the main window changes it.
    EXPECT_FALSE(window->flagButton()->isChecked());
    window->flagButton()->click();
    EXPECT_TRUE(clip->flagged());
    EXPECT_TRUE(window->flagButton()->isChecked());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(window->flagButton())->state().checkable);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(window->flagButton())->state().checked);
    clip->setFlagged(false);
    EXPECT_FALSE(window->flagButton()->isChecked());
    // On and off look clearly apart, in the light look and the dark one: the button's pixels differ by a good
    // part of their range on average, not by a shade.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        window->setPalette(dark ? TLVDesignSystem::darkPalette() : QPalette());
        QPushButton* flag = window->flagButton();
        // As the window shows it, on the window's ground.
        const auto shown = [&] {
            return window->grab(QRect(flag->mapTo(window, QPoint()), flag->size()))
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const QImage off = shown();
        clip->setFlagged(true);
        const QImage on = shown();
        TestSupport::keepScreenshot(*flag,
                                    dark ? QStringLiteral("preview-flag-on-dark") : QStringLiteral("preview-flag-on"));
        clip->setFlagged(false);
        ASSERT_EQ(on.size(), off.size());
        double difference = 0;
        for (int y = 0; y < on.height(); ++y) {
            for (int x = 0; x < on.width(); ++x) {
                const QColor a = on.pixelColor(x, y), b = off.pixelColor(x, y);
                difference +=
                    std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            }
        }
        EXPECT_GT(difference / (3.0 * on.width() * on.height()), 40.0);
        window->setPalette(QPalette());
    }

    // The clip's rotation, and a change of it made in the main window.
    EXPECT_EQ(clip->rotation(), 90);
    EXPECT_EQ(window->playerView()->rotation(), 90.0f);
    TestSupport::keepScreenshot(*window, QStringLiteral("preview-rotated-90"));
    clip->setRotation(180);
    EXPECT_EQ(window->playerView()->rotation(), 180.0f);

    // Moving the handles with the pointer sets the clip's in and out points.
    XQVKPlayHead* playHead = controls->playHead();
    PlayerTest::drag(playHead, playHead->xForTime(kCMTimeZero), playHead->xForTime(PlayerTest::seconds(0.4)));
    PlayerTest::drag(playHead, playHead->xForTime(PlayerTest::seconds(2.0)),
                     playHead->xForTime(PlayerTest::seconds(1.2)));
    EXPECT_TRUE(clip->trimEnabled());
    EXPECT_NEAR(CMTimeGetSeconds(clip->trimStart()), 0.4, 0.041);
    EXPECT_NEAR(CMTimeGetSeconds(clip->trimEnd()), 1.2, 0.041);
    TestSupport::keepScreenshot(*window, QStringLiteral("preview-trimmed"));

    // Closing lets the window go.
    const QPointer<XQVanoPreviewWindow> closing = window;
    window->close();
    EXPECT_TRUE(main->previewWindows().isEmpty());
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return closing.isNull(); }, 2000));
}

TEST_F(PreviewWindowWidgets, TrimmedInThePreviewTheConversionHoldsTheTrimmedRange) {
    const QString path = fixtureClip();
    ASSERT_FALSE(path.isEmpty());
    const XQVanoSourceClipItemPtr clip = clipAt(path);
    XQVanoPreviewWindow* window = open(clip);
    ASSERT_TRUE(window);
    XQVKPlayHead* head = window->playerView()->playerControls()->playHead();
    PlayerTest::drag(head, head->xForTime(kCMTimeZero), head->xForTime(PlayerTest::seconds(0.4)));
    PlayerTest::drag(head, head->xForTime(PlayerTest::seconds(2.0)), head->xForTime(PlayerTest::seconds(1.6)));
    const double in = CMTimeGetSeconds(clip->trimStart()), out = CMTimeGetSeconds(clip->trimEnd());
    ASSERT_LT(in, out);
    const int frames = int(std::lround((out - in) * 25));
    ASSERT_GE(frames, 25);
    ASSERT_LE(frames, 35);

    const QString folderOut = convert({clip}, QStringLiteral("ProRes 422 (Proxy)"), nullptr);
    const TestSupport::ProbeResult probed =
        TestSupport::probe(QDir(folderOut).filePath(clip->clipName() + ".mov"), true);
    ASSERT_TRUE(probed.ok) << probed.error.toStdString();
    ASSERT_TRUE(probed.first("video"));
    EXPECT_EQ(probed.first("video")->frameCount, frames);
}

TEST_F(PreviewWindowWidgets, ThroughALutTheWindowShowsWhatTheConversionWrites) {
    // ProRes 4444 in and out: no chroma is shared, so the two roads differ only in rounding.
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 10;
    spec.audioChannels = 0;
    spec.videoCodec = QStringLiteral("prores");
    spec.proresProfile = 4;
    spec.pixelFormat = QStringLiteral("yuv444p10le");
    spec.extraArgs =
        QStringList{"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"};
    const QString path = TestSupport::makeClip(spec);
    ASSERT_FALSE(path.isEmpty());
    const XQVanoSourceClipItemPtr clip = clipAt(path);
    XQVanoPreviewWindow* window = open(clip);
    ASSERT_TRUE(window);
    const XQVKMoviePlayerPtr player = window->playerView()->player();
    const QImage plain = PlayerTest::imageOf(player->displayedFrame());
    TestSupport::keepScreenshot(*window, QStringLiteral("preview-lut-off"));

    const QUrl swap = lutFile("swap.cube", TestSupport::kSwapRedBlueCube);
    controllerOf(window)->setLUTURL(swap);
    // The next picture shown goes through the table: the first one again, once the table is in place.
    bool shownThroughLut = false;
    for (int attempt = 0; attempt < 50 && !shownThroughLut; ++attempt) {
        player->seekToTime(kCMTimeZero);
        shownThroughLut = TestSupport::processEventsUntil(
            [&] { return meanDifference(PlayerTest::imageOf(player->displayedFrame()), plain) > 5; }, 200);
    }
    ASSERT_TRUE(shownThroughLut);
    ASSERT_TRUE(PlayerTest::showsFrame(*player, 0));
    const QImage throughLut = PlayerTest::imageOf(player->displayedFrame());
    QCoreApplication::processEvents();
    TestSupport::keepScreenshot(*window, QStringLiteral("preview-lut-on"));

    const XQVKLutPtr lut = XQVKLutParser::lutParserOfType("cube")->parseLutAtURL(swap);
    ASSERT_TRUE(lut);
    const QString out = convert({clip}, QStringLiteral("ProRes 4444"), lut);
    const std::vector<QImage> written =
        PlayerTest::ffmpegFrames(QDir(out).filePath(clip->clipName() + ".mov"), 0, 0, 320, 180);
    ASSERT_EQ(written.size(), 1u);
    // The same picture within the codec's tolerance, where the plain picture is far from it.
    EXPECT_LT(meanDifference(throughLut, written[0]), 1.5);
    EXPECT_GT(meanDifference(plain, written[0]), 20);
    for (const QPoint probe : {QPoint(20, 20), QPoint(160, 90), QPoint(300, 160), QPoint(80, 150)}) {
        SCOPED_TRACE(probe.x());
        const QColor shown = throughLut.pixelColor(probe), converted = written[0].pixelColor(probe);
        EXPECT_NEAR(shown.red(), converted.red(), 4);
        EXPECT_NEAR(shown.green(), converted.green(), 4);
        EXPECT_NEAR(shown.blue(), converted.blue(), 4);
    }
}

TEST_F(PreviewWindowWidgets, PlayingSwitchingLutsAndClosingWhilePicturesFlow) {
    const QString path = fixtureClip();
    ASSERT_FALSE(path.isEmpty());
    const XQVanoSourceClipItemPtr clip = clipAt(path);
    XQVanoPreviewWindow* window = open(clip);
    ASSERT_TRUE(window);
    const XQVanoPreviewWindowControllerPtr controller = controllerOf(window);
    const QUrl swap = lutFile("swap.cube", TestSupport::kSwapRedBlueCube);
    const QUrl identity =
        lutFile("identity.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const XQVKMoviePlayerPtr player = window->playerView()->player();
    player->setLoops(true);
    player->play();
    // LUTs chosen one after another while pictures flow, some before the last parse ended.
    for (int choice = 0; choice < 12; ++choice) {
        controller->setLUTURL(choice % 3 == 2 ? QUrl() : choice % 2 ? swap : identity);
        TestSupport::processEventsUntil([] { return false; }, 40);
    }
    EXPECT_TRUE(player->isPlaying());
    // Closed while a parse may still run and pictures flow.
    controller->setLUTURL(swap);
    window->close();
    EXPECT_FALSE(player->isPlaying());
    TestSupport::processEventsUntil([] { return false; }, 300);
}

}  // namespace PreviewWindowWidgets
