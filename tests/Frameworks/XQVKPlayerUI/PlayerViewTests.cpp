// The player view offscreen: the picture at its display size's aspect and turned by the rotation, an error in its
// place, a picture a display callback replaced, the trim handles moved by the pointer, and the view and its
// player let go of in either order. Screenshots go to the test artefacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>
#include <memory>

#include "Frameworks/XQVKPlayerUI/XQVKPlayerView.h"
#include "tests/Frameworks/XQVKPlayer/PlayerTestSupport.h"
#include "tests/Frameworks/XQVKPlayerUI/PlayHeadInput.h"
#include "tests/support/Screenshot.h"

using namespace PlayerTest;

namespace {

// A view of the given size on screen, built as code builds it: made with a frame, then awakeFromNib.
std::unique_ptr<XQVKPlayerView> shownView(int width, int height) {
    auto view = std::make_unique<XQVKPlayerView>(QRect(0, 0, width, height));
    view->awakeFromNib();
    view->show();
    return view;
}

// The box of the pixels that are not black in the view's picture (the part above the controls).
QRect pictureBox(XQVKPlayerView& view) {
    QCoreApplication::processEvents();
    const QImage image = view.grab().toImage();
    const int pictureHeight = view.height() - view.playerControls()->height();
    QRect box;
    for (int y = 0; y < pictureHeight; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            if (color.red() + color.green() + color.blue() > 60) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

double aspectOf(const QRect& box) { return box.height() > 0 ? double(box.width()) / box.height() : 0; }

}  // namespace

TEST(PlayerView, PictureAtItsDisplayAspectTurnedByRotationOrAnErrorInstead) {
    const QString landscape = clip(false);
    // 480x360 stored, pixels 4:3 wide: shown 640x360.
    TestSupport::ClipSpec spec;
    spec.width = 480;
    spec.height = 360;
    spec.frames = 5;
    spec.audioChannels = 0;
    spec.extraArgs = QStringList{"-vf", "setsar=4/3"};
    const QString anamorphic = TestSupport::makeClip(spec);
    ASSERT_FALSE(landscape.isEmpty());
    ASSERT_FALSE(anamorphic.isEmpty());
    auto clock = std::make_shared<ManualClock>();

    auto view = shownView(400, 340);
    auto player = std::make_shared<XQVKMoviePlayer>(readerOf(landscape), XQVKMoviePlayer::Options{clock});
    view->setPlayer(player);
    ASSERT_TRUE(showsFrame(*player, 0));
    const QRect wide = pictureBox(*view);
    TestSupport::keepScreenshot(*view, QStringLiteral("player-view-landscape"));
    EXPECT_NEAR(aspectOf(wide), 16.0 / 9, 0.05);
    EXPECT_EQ(wide.width(), 400);

    view->setRotation(90);
    const QRect turned = pictureBox(*view);
    TestSupport::keepScreenshot(*view, QStringLiteral("player-view-rotated-90"));
    EXPECT_NEAR(aspectOf(turned), 9.0 / 16, 0.05);
    EXPECT_LT(turned.width(), turned.height());
    // The top of the picture (testsrc2's bright top rows) now lies on the right.
    view->setRotation(0);

    view->setError(
        Platform::makeError(QStringLiteral("XQVanoClipFatal"), -11, QStringLiteral("Could not open movie file")));
    const QImage withError = view->grab().toImage();
    TestSupport::keepScreenshot(*view, QStringLiteral("player-view-error"));
    const QRect errorBox = pictureBox(*view);
    // Only the sign and the text: a small box in the middle, no picture.
    EXPECT_LT(errorBox.width(), 300);
    EXPECT_LT(errorBox.height(), 120);
    view->setError(nullptr);
    EXPECT_EQ(pictureBox(*view), wide);

    auto widened = std::make_shared<XQVKMoviePlayer>(readerOf(anamorphic), XQVKMoviePlayer::Options{clock});
    view->setPlayer(widened);
    ASSERT_TRUE(showsFrame(*widened, 0));
    const QRect anamorphicBox = pictureBox(*view);
    TestSupport::keepScreenshot(*view, QStringLiteral("player-view-anamorphic"));
    EXPECT_NEAR(aspectOf(anamorphicBox), 16.0 / 9, 0.05);
    EXPECT_EQ(widened->displayedFrame().description->encodedSize(), QSizeF(480, 360));

    // A missing file: no reader, a player without one, and the error the window gives the view.
    auto none = std::make_shared<XQVKMoviePlayer>(readerOf(QStringLiteral("/nonexistent/clip.mov")));
    EXPECT_FALSE(none->movieReader());
    view->setPlayer(none);
    view->setError(
        Platform::makeError(QStringLiteral("XQVanoClipFatal"), -11, QStringLiteral("Could not open movie file")));
    TestSupport::keepScreenshot(*view, QStringLiteral("player-view-missing-file"));
    EXPECT_FALSE(view->playerControls()->findChild<QToolButton*>()->isEnabled());
    view->setPlayer(nullptr);
    view->setError(nullptr);
    EXPECT_TRUE(pictureBox(*view).isEmpty());
}

TEST(PlayerView, MovingTheHandlesSetsTrimStartAndEnd) {
    const QString path = clip(false);
    ASSERT_FALSE(path.isEmpty());
    auto view = shownView(520, 300);
    auto player =
        std::make_shared<XQVKMoviePlayer>(readerOf(path), XQVKMoviePlayer::Options{std::make_shared<ManualClock>()});
    view->setPlayer(player);
    ASSERT_TRUE(showsFrame(*player, 0));
    XQVKPlayHead* head = view->playerControls()->playHead();
    int starts = 0, ends = 0;
    QObject::connect(view.get(), &XQVKPlayerView::trimStartChanged, [&] { ++starts; });
    QObject::connect(view.get(), &XQVKPlayerView::trimEndChanged, [&] { ++ends; });

    // Without trimming allowed, a press on the in handle's place moves the picture.
    const int inX = head->xForTime(player->inPointTime());
    drag(head, inX, head->xForTime(seconds(1.0)));
    EXPECT_EQ(starts, 0);
    // A pixel of the play head spans more than a picture's time.
    EXPECT_TRUE(
        TestSupport::processEventsUntil([&] { return std::abs(frameIndex(player->displayedTime()) - 25) <= 1; }));

    // Points set in seconds (half way between pictures here) move the handles and do not count as the user's.
    view->setAllowUserTrimming(true);
    head->setInPointTime(0.5f);
    head->setOutPointTime(2.5f);
    EXPECT_FLOAT_EQ(head->inPointTime(), 0.52f);
    EXPECT_FLOAT_EQ(head->outPointTime(), 2.52f);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(ends, 0);

    drag(head, head->xForTime(player->inPointTime()), head->xForTime(seconds(1.2)));
    EXPECT_GE(starts, 1);
    const CMTime start = view->trimStart();
    ASSERT_TRUE(CMTIME_IS_NUMERIC(start));
    EXPECT_NEAR(CMTimeGetSeconds(start), 1.2, 0.05);
    EXPECT_EQ(CMTimeCompare(start, player->inPointTime()), 0);
    // On the picture grid of the clip's time scale.
    EXPECT_EQ(start.value % player->frameDuration().value, 0);
    EXPECT_EQ(start.timescale, player->duration().timescale);
    EXPECT_TRUE(showsFrame(*player, frameIndex(start)));
    EXPECT_FALSE(CMTIME_IS_VALID(view->trimEnd()));
    TestSupport::keepScreenshot(*view, QStringLiteral("player-view-trimmed-in"));

    // The out handle dragged before the in point stops one picture after it.
    drag(head, head->xForTime(player->outPointTime()), head->xForTime(seconds(0.2)));
    EXPECT_GE(ends, 1);
    EXPECT_EQ(CMTimeCompare(view->trimEnd(), CMTimeAdd(start, player->frameDuration())), 0);
    TestSupport::keepScreenshot(*view, QStringLiteral("player-view-trimmed-out"));
}

TEST(PlayerView, ShowsWhatTheCallbackLeavesAndLetsGoInEitherOrder) {
    const QString path = clip(false);
    ASSERT_FALSE(path.isEmpty());
    auto clock = std::make_shared<ManualClock>();
    auto view = shownView(320, 240);
    auto player = std::make_shared<XQVKMoviePlayer>(readerOf(path), XQVKMoviePlayer::Options{clock});
    view->setPlayer(player);
    ASSERT_TRUE(showsFrame(*player, 0));
    view->setDisplayCallback(solidPictureCallback(QSize(64, 36), QColor(20, 220, 40)));
    player->stepByCount(1);
    ASSERT_TRUE(showsFrame(*player, 1));
    QCoreApplication::processEvents();
    const QImage shown = view->grab().toImage();
    TestSupport::keepScreenshot(*view, QStringLiteral("player-view-replaced-picture"));
    const QColor middle = shown.pixelColor(160, 100);
    EXPECT_NEAR(middle.green(), 220, 3);
    EXPECT_NEAR(middle.red(), 20, 3);

    // The window lets go of its player first: the view keeps it going until the view goes.
    std::weak_ptr<XQVKMoviePlayer> weak = player;
    player->play();
    player.reset();
    clock->advance(200'000'000);
    TestSupport::processEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(weak.expired());
    view.reset();
    EXPECT_TRUE(weak.expired());

    // The view goes first: the player plays on without it.
    auto second = std::make_shared<XQVKMoviePlayer>(readerOf(path), XQVKMoviePlayer::Options{clock});
    auto other = shownView(200, 150);
    other->setPlayer(second);
    ASSERT_TRUE(showsFrame(*second, 0));
    other.reset();
    second->play();
    PlayerTest::playFor(*second, *clock, 0.4);
    EXPECT_EQ(frameIndex(second->displayedTime()), 10);
    second->finishPlayer();
}
