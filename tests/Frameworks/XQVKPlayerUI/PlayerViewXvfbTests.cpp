// The player view on a real display: a clip played by the system's clock, and the out handle dragged by real
// pointer input (xdotool). One test case: each costs an X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>
#include <memory>

#include "Frameworks/XQVKPlayerUI/XQVKPlayerView.h"
#include "tests/Frameworks/XQVKPlayer/PlayerTestSupport.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshot.h"

using namespace PlayerTest;

TEST(PlayerViewOnDisplay, PlaysAndTrimsByRealPointer) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QString path = clip(false, 640, 360);
    ASSERT_FALSE(path.isEmpty());
    XQVKPlayerView view(QRect(120, 100, 640, 400));
    view.setWindowTitle(QStringLiteral("Preview"));
    view.awakeFromNib();
    view.setAllowUserTrimming(true);
    auto player = std::make_shared<XQVKMoviePlayer>(readerOf(path));
    view.setPlayer(player);
    view.show();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return view.windowHandle()->isExposed(); }, 20000));
    ASSERT_TRUE(showsFrame(*player, 0));

    player->play();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return frameIndex(player->displayedTime()) >= 25; }, 20000));
    player->pause();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !player->isPlaying(); }));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage playing(TestSupport::keepScreenshot(view, QStringLiteral("player-view-xvfb-played")));
    ASSERT_FALSE(playing.isNull());
    // The picture fills the width at 16:9: its rows 10 pixels in from the top and bottom of the 360 it takes
    // are not black.
    const int pictureHeight = view.height() - view.playerControls()->height();
    const int top = (pictureHeight - 360) / 2;
    EXPECT_GT(qGray(playing.pixel(320, top + 10)), 40);
    EXPECT_GT(qGray(playing.pixel(320, top + 350)), 20);
    EXPECT_EQ(qGray(playing.pixel(320, std::max(0, top - 6))), 0);

    XQVKPlayHead* head = view.playerControls()->playHead();
    const QPoint from = head->mapToGlobal(QPoint(head->xForTime(player->outPointTime()), head->height() / 2));
    const QPoint to = head->mapToGlobal(QPoint(head->xForTime(seconds(1.5)), head->height() / 2));
    int ends = 0;
    QObject::connect(&view, &XQVKPlayerView::trimEndChanged, [&] { ++ends; });
    const TestSupport::ProcessResult dragged = TestSupport::runProcess(
        "xdotool",
        QStringList{"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1",
                    "mousemove", "--sync", QString::number((from.x() + to.x()) / 2), QString::number(to.y()),
                    "mousemove", "--sync", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"},
        30000);
    EXPECT_TRUE(dragged.finished && dragged.exitCode == 0) << dragged.standardError.toStdString();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return ends > 0 && CMTIME_IS_NUMERIC(view.trimEnd()); }, 20000));
    EXPECT_NEAR(CMTimeGetSeconds(view.trimEnd()), 1.5, 0.1);
    EXPECT_EQ(CMTimeCompare(view.trimEnd(), player->outPointTime()), 0);
    EXPECT_FALSE(CMTIME_IS_VALID(view.trimStart()));
    // The picture shown is the last one before the new out point.
    EXPECT_TRUE(showsFrame(*player, frameIndex(view.trimEnd()) - 1));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    TestSupport::keepScreenshot(view, QStringLiteral("player-view-xvfb-trimmed"));
    player->finishPlayer();
}
