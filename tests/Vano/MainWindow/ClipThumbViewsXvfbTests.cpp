// The thumbnail mode on a real display with real clips and the real kit: tiles with their pictures, the pane
// opened under a tile with its arrow at the tile's centre and the clip playing in it, a clip turned a quarter
// clockwise, and a clip whose file is gone. One test case: each costs an X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTemporaryDir>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"
#include "Vano/Pipeline/XQErrorUtils.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "tests/Vano/MainWindow/ClipViewsOnDisplay.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/Screenshot.h"

using ClipViewsOnDisplay::clipOver;
using ClipViewsOnDisplay::settle;
using ClipViewsOnDisplay::waitFor;

TEST(ClipThumbViewsOnDisplay, TilesPaneRotationAndAMissingFile) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frames = 75;
    spec.timecode = QStringLiteral("01:00:00:00");
    const QString movie = TestSupport::makeClip(spec);
    ASSERT_FALSE(movie.isEmpty());
    QTemporaryDir dir;
    const QString firstFrame = dir.filePath("first.png");
    ASSERT_TRUE(TestSupport::runFFmpeg({"-i", movie, "-frames:v", "1", firstFrame}));
    const QImage thumbnail(firstFrame);
    ASSERT_FALSE(thumbnail.isNull());

    const QImage halves = ClipViewsOnDisplay::redOverBlue();
    auto plain = clipOver(movie, thumbnail);
    auto turned = clipOver(movie, halves);
    auto gone = clipOver(dir.filePath("gone.mov"), thumbnail);

    QScrollArea area;
    area.setWindowTitle(QStringLiteral("Clips"));
    auto* view = new XQVanoClipThumbCollectionView;
    area.setWidget(view);
    area.setWidgetResizable(true);
    view->awakeFromNib();
    auto& model = view->thumbModel();
    for (const auto& clip : {plain, turned, gone}) model.addItem(clip);
    area.resize(760, 640);
    area.show();
    settle();

    const auto tileOf = [&](const std::shared_ptr<XQVanoSourceClipItem>& clip) {
        return qobject_cast<XQVanoThumbnailTile*>(model.controllerForItem(clip.get())->view());
    };
    ASSERT_TRUE(tileOf(plain) && tileOf(turned) && tileOf(gone));
    EXPECT_EQ(tileOf(plain)->thumbLabel()->text(), plain->clipName());
    EXPECT_FALSE(tileOf(plain)->thumbnailView()->image().isNull());

    // The turned tile (after the metadata's own rotation has been read): red on the right, blue on the left.
    turned->setRotation(90);
    settle();
    const QImage turnedPicture = tileOf(turned)->thumbnailView()->grab().toImage();
    const QPoint middle = turnedPicture.rect().center();
    EXPECT_EQ(QColor(turnedPicture.pixel(middle + QPoint(15, 0))).red(), 255);
    EXPECT_EQ(QColor(turnedPicture.pixel(middle - QPoint(15, 0))).blue(), 255);

    // Open the first tile's pane: the arrow at the tile's centre, the clip's player in it.
    tileOf(plain)->showInfoBtn()->click();
    XQVanoClipInfoPane* pane = view->infoPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitFor([&] { return pane->controller().player() != nullptr && model.animationCount() == 0; }));
    settle();
    QWidget* tile = tileOf(plain);
    EXPECT_NEAR(pane->x() + pane->arrowPoint().x(), tile->geometry().center().x() + 0.5, 1);
    EXPECT_EQ(pane->geometry().top(), tile->geometry().bottom() + 1);
    EXPECT_EQ(pane->height(), 300);
    EXPECT_EQ(tileOf(plain)->showInfoBtn()->property("tag").toInt(), 1);
    EXPECT_EQ(pane->clipNameField()->text(), plain->clipName());
    EXPECT_EQ(pane->timecodeField()->text(), "01:00:00:00");
    EXPECT_TRUE(pane->isVisible());
    TestSupport::keepScreenshot(area, QStringLiteral("pane-open"));

    // The turned clip plays turned in the pane too; the first clip's player was finished before.
    const auto firstPlayer = pane->controller().player();
    tileOf(turned)->showInfoBtn()->click();
    ASSERT_TRUE(waitFor([&] { return pane->controller().player() && pane->controller().player() != firstPlayer; }));
    EXPECT_EQ(pane->playerView()->rotation(), 90.0f);
    EXPECT_EQ(pane->playerView()->player(), pane->controller().player());

    // A clip whose file is gone: the fatal error, the caution icon on its tile, no player.
    tileOf(gone)->showInfoBtn()->click();
    ASSERT_TRUE(waitFor([&] { return gone->error() != nullptr; }));
    settle();
    EXPECT_EQ(gone->error()->domain(), kXQVanoClipFatal);
    EXPECT_EQ(gone->error()->code(), -11);
    EXPECT_EQ(gone->error()->localizedDescription(), "Could not open movie file");
    EXPECT_TRUE(tileOf(gone)->thumbnailView()->showsCautionIcon());
    EXPECT_EQ(pane->controller().player(), nullptr);
    EXPECT_EQ(pane->controller().errorOverrideColor(), XQErrorUtils::displayColorForError(gone->error()));
    EXPECT_EQ(pane->errorField()->text(), "Could not open movie file");
    // The arrow slides to the new tile.
    EXPECT_TRUE(waitFor(
        [&] { return qAbs(pane->x() + pane->arrowPoint().x() - (tileOf(gone)->geometry().center().x() + 0.5)) < 1; }));
    TestSupport::keepScreenshot(area, QStringLiteral("pane-missing-file"));

    // Closing from the pane's own button.
    tileOf(gone)->showInfoBtn()->click();
    ASSERT_TRUE(waitFor([&] { return model.animationCount() == 0 && !pane->controller().representedObject(); }));
    EXPECT_EQ(tileOf(gone)->showInfoBtn()->property("tag").toInt(), 0);
    settle();
    TestSupport::keepScreenshot(area, QStringLiteral("pane-closed"));
}
