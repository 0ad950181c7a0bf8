// The list mode on a real display with real clips and the real kit: rows with thumbnail, duration and timecode;
// a row expanded by its info button playing the clip, its picture at 2 s probed on screen against the ffmpeg
// program's decode; a clip turned a quarter clockwise; a clip whose file is gone; scrolling away from a row that
// holds the focus; a row let go far from sight and made again. One test case: each costs an X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Vano/MainWindow/XQVanoClipListCollectionView.h"
#include "Vano/Pipeline/XQErrorUtils.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "tests/Vano/MainWindow/ClipViewsOnDisplay.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/Screenshot.h"

using ClipViewsOnDisplay::clipOver;
using ClipViewsOnDisplay::settle;
using ClipViewsOnDisplay::waitFor;

namespace {

// Two seconds of blue, then one of orange: the picture at 2 s is the first orange one.
QString blueThenOrange() {
    return TestSupport::makeShared(QStringLiteral("row-blue-then-orange.mov"), [](const QString& partial) {
        return TestSupport::runFFmpeg({"-f", "lavfi", "-i", "color=c=0x2050A0:s=320x240:r=25:d=2", "-f", "lavfi", "-i",
                                       "color=c=0xE07020:s=320x240:r=25:d=1", "-filter_complex",
                                       "[0:v][1:v]concat=n=2:v=1:a=0", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                       "-timecode", "01:00:00:00", partial});
    });
}

// The largest child of the player view that is not its control bar: where the picture is drawn.
QWidget* pictureOf(XQVKPlayerView* view) {
    QWidget* best = nullptr;
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == view->playerControls()) continue;
        if (!best || child->width() * child->height() > best->width() * best->height()) best = child;
    }
    return best;
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST(ClipListViewsOnDisplay, RowsExpandPlayAndShowErrors) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QString movie = blueThenOrange();
    ASSERT_FALSE(movie.isEmpty());
    QTemporaryDir dir;
    const QString firstFrame = dir.filePath("first.png"), atTwo = dir.filePath("at-two.png");
    ASSERT_TRUE(TestSupport::runFFmpeg({"-i", movie, "-frames:v", "1", firstFrame}));
    ASSERT_TRUE(TestSupport::runFFmpeg({"-i", movie, "-vf", "select=eq(n\\,50)", "-frames:v", "1", atTwo}));
    const QImage thumbnail(firstFrame), decodedAtTwo(atTwo);
    ASSERT_FALSE(thumbnail.isNull());
    ASSERT_FALSE(decodedAtTwo.isNull());
    const QColor orange = decodedAtTwo.pixelColor(decodedAtTwo.rect().center());

    const QImage halves = ClipViewsOnDisplay::redOverBlue();
    auto plain = clipOver(movie, thumbnail);
    auto turned = clipOver(movie, halves);
    auto gone = clipOver(dir.filePath("gone.mov"), thumbnail);

    QScrollArea area;
    area.setWindowTitle(QStringLiteral("Clips"));
    auto* view = new XQVanoClipListCollectionView;
    area.setWidget(view);
    area.setWidgetResizable(true);
    view->awakeFromNib();
    auto& model = view->model();
    for (const auto& clip : {plain, turned, gone}) model.addItem(clip);
    area.resize(900, 640);
    area.show();
    settle();

    const auto rowOf = [&](const std::shared_ptr<XQVanoSourceClipItem>& clip) {
        return qobject_cast<XQVanoClipListRow*>(model.controllerForItem(clip.get())->view());
    };
    const auto controllerOf = [&](const std::shared_ptr<XQVanoSourceClipItem>& clip) {
        return static_cast<XQVanoClipListItemViewController*>(model.controllerForItem(clip.get()));
    };
    ASSERT_TRUE(rowOf(plain) && rowOf(turned) && rowOf(gone));
    XQVanoClipListRow* row = rowOf(plain);
    EXPECT_EQ(row->height(), 80);
    EXPECT_EQ(row->width(), view->width() - 14);
    ASSERT_NE(row->thumbnailView(), nullptr);
    EXPECT_FALSE(row->thumbnailView()->image().isNull());
    EXPECT_EQ(row->playerView(), nullptr);
    EXPECT_EQ(row->rightSplit()->clipNameField()->text(), plain->clipName());
    EXPECT_EQ(row->rightSplit()->timecodeField()->text(), "01:00:00:00");
    EXPECT_EQ(row->rightSplit()->durationField()->text(), plain->duration());
    EXPECT_FALSE(plain->duration().isEmpty());

    // A quarter turn clockwise: red on the right, blue on the left.
    turned->setRotation(90);
    settle();
    const QImage turnedPicture = rowOf(turned)->thumbnailView()->grab().toImage();
    const QPoint middle = turnedPicture.rect().center();
    EXPECT_EQ(QColor(turnedPicture.pixel(middle + QPoint(15, 0))).red(), 255);
    EXPECT_EQ(QColor(turnedPicture.pixel(middle - QPoint(15, 0))).blue(), 255);
    TestSupport::keepScreenshot(area, QStringLiteral("list-rows"));

    // Expand the first row: 300 high, the player in a wider left pane once the animation ends.
    row->rightSplit()->infoBtn()->click();
    ASSERT_TRUE(waitFor([&] { return controllerOf(plain)->animationCount() == 0 && row->playerView(); }));
    settle();
    EXPECT_EQ(row->height(), 300);
    EXPECT_EQ(row->thumbnailView(), nullptr);
    EXPECT_FALSE(row->splitView()->isCollapsed());
    EXPECT_NEAR(row->splitView()->position(), 0.4 * row->width(), 1);
    const auto player = row->playerView()->player();
    ASSERT_NE(player, nullptr);
    player->seekToTime(CMTimeMake(2, 1));
    ASSERT_TRUE(waitFor([&] { return CMTimeCompare(player->displayedTime(), CMTimeMake(2, 1)) == 0; }));
    settle();
    QWidget* picture = pictureOf(row->playerView());
    ASSERT_NE(picture, nullptr);
    const QImage screen = area.screen()->grabWindow(area.winId()).toImage();
    const QPoint probe = picture->mapTo(&area, picture->rect().center());
    const QColor shown = screen.pixelColor(probe);
    EXPECT_TRUE(near(shown, orange, 12)) << shown.name().toStdString() << " on screen, ffmpeg decodes "
                                         << orange.name().toStdString();
    TestSupport::keepScreenshot(area, QStringLiteral("list-row-expanded-at-2s"));

    // A clip whose file is gone expands to its thumbnail with the error icon and the fatal colour: no player.
    XQVanoClipListRow* goneRow = rowOf(gone);
    goneRow->rightSplit()->infoBtn()->click();
    ASSERT_TRUE(waitFor([&] { return gone->error() != nullptr && controllerOf(gone)->animationCount() == 0; }));
    settle();
    EXPECT_EQ(gone->error()->domain(), kXQVanoClipFatal);
    EXPECT_EQ(gone->error()->code(), -11);
    EXPECT_EQ(goneRow->height(), 300);
    ASSERT_NE(goneRow->thumbnailView(), nullptr);
    EXPECT_TRUE(goneRow->thumbnailView()->showsCautionIcon());
    EXPECT_EQ(goneRow->playerView(), nullptr);
    EXPECT_EQ(goneRow->rightSplit()->errorField()->text(), "Could not open movie file");
    EXPECT_EQ(controllerOf(gone)->errorOverrideColor(), XQErrorUtils::displayColorForError(gone->error()));
    view->model().scrollToDisplayItem(gone.get());
    settle();
    TestSupport::keepScreenshot(area, QStringLiteral("list-row-missing-file"));

    // Collapsing the first row again: the player goes before the row shrinks, the thumbnail comes back.
    row->rightSplit()->infoBtn()->click();
    EXPECT_EQ(row->playerView(), nullptr);
    ASSERT_TRUE(waitFor([&] { return controllerOf(plain)->animationCount() == 0 && row->height() == 80; }));
    EXPECT_NE(row->thumbnailView(), nullptr);
    EXPECT_TRUE(row->splitView()->isCollapsed());

    // Scrolling a row that holds the focus out of sight keeps the scrolling where it went.
    for (int i = 0; i < 12; ++i) model.addItem(clipOver(movie, thumbnail));
    settle();
    area.activateWindow();
    row->rightSplit()->flagBtn()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitFor([&] { return row->rightSplit()->flagBtn()->hasFocus(); }));
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 400);
    bar->setValue(bar->maximum());
    settle();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(view->hasFocus());

    // A row scrolled far out of sight is let go and made again as it was: expanded with its player, flagged,
    // selected.
    for (int i = 0; i < 12; ++i) model.addItem(clipOver(movie, thumbnail));
    bar->setValue(0);
    settle();
    row = rowOf(plain);
    row->rightSplit()->infoBtn()->click();
    ASSERT_TRUE(waitFor([&] { return controllerOf(plain)->animationCount() == 0 && row->playerView(); }));
    ASSERT_TRUE(waitFor([&] { return CMTIME_IS_NUMERIC(row->playerView()->player()->displayedTime()); }));
    row->rightSplit()->flagBtn()->click();
    model.setSelectionIndexes(Platform::IndexSet{0});
    settle();
    ASSERT_TRUE(plain->flagged() && plain->isExpandedRow());
    bar->setValue(bar->maximum());
    settle();
    EXPECT_FALSE(controllerOf(plain)->hasLoadedView()) << "let go far from sight";
    EXPECT_EQ(controllerOf(plain)->viewIfLoaded(), nullptr);
    EXPECT_TRUE(controllerOf(plain)->selected());
    bar->setValue(0);
    settle();
    ASSERT_TRUE(controllerOf(plain)->hasLoadedView());
    row = rowOf(plain);
    ASSERT_TRUE(waitFor([&] { return row->playerView() != nullptr; }));
    settle();
    EXPECT_EQ(row->height(), 300);
    EXPECT_FALSE(row->splitView()->isCollapsed());
    EXPECT_TRUE(row->rightSplit()->flagBtn()->isChecked());
    EXPECT_TRUE(controllerOf(plain)->selected());
    // The player's picture (the first, blue) is shown again.
    picture = pictureOf(row->playerView());
    ASSERT_NE(picture, nullptr);
    const QImage again = area.screen()->grabWindow(area.winId()).toImage();
    const QColor shownAgain = again.pixelColor(picture->mapTo(&area, picture->rect().center()));
    EXPECT_TRUE(near(shownAgain, QColor(0x20, 0x50, 0xA0), 12)) << shownAgain.name().toStdString();
    TestSupport::keepScreenshot(area, QStringLiteral("list-row-made-again"));
}
