// The movie player on a clock advanced by hand: the picture shown at a time against the ffmpeg program's
// decode of it; seeking, stepping, looping and the play range; the display callback; damaged and unusual
// input; and finishing while pictures flow.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "Platform/Dispatch.h"
#include "tests/XQVKPlayer/PlayerTestSupport.h"

using namespace PlayerTest;

namespace {

// Plays clips through an XQVKMoviePlayer and checks which picture is up, whether it plays and what
// its display callback sees. Each action is a function over this pair of borrowed pointers, so a
// table can hold actions and run them one after another on the same player. With a ManualClock,
// time moves only when a test advances it, so play time turns into picture numbers at 25 a second:
// 2.0 s is picture 50. Results arrive asynchronously, so tests process events until the expected
// state shows before they check it.
struct Played {
    XQVKMoviePlayer* player;
    ManualClock* clock;
};

// The time is captured by value because the action runs long after this call has returned.
std::function<void(Played&)> seekTo(double time) {
    return [time](Played& p) { p.player->seekToTime(seconds(time)); };
}
std::function<void(Played&)> stepBy(int count) {
    return [count](Played& p) { p.player->stepByCount(count); };
}
// NaN leaves that point alone. The out point goes first, and the order shows in the results: the
// point set last gives way. With out 2.0 and then in 2.5, the in point moves to 1.96; the other
// way round, the out point would be the one to move.
std::function<void(Played&)> setPoints(double in, double out) {
    return [in, out](Played& p) {
        if (!std::isnan(out)) p.player->setOutPointTime(seconds(out));
        if (!std::isnan(in)) p.player->setInPointTime(seconds(in));
    };
}
// Starts playback and then advances the clock. The inner call is qualified because this function
// hides the helper of the same name.
std::function<void(Played&)> playFor(double time) {
    return [time](Played& p) {
        p.player->play();
        PlayerTest::playFor(*p.player, *p.clock, time);
    };
}

}  // namespace

TEST(MoviePlayer, AfterTwoSecondsShowsPictureFiftyAsFFmpegDecodesIt) {
    const QString path = clip();
    ASSERT_FALSE(path.isEmpty());
    auto clock = std::make_shared<ManualClock>();
    XQVKMoviePlayer player(readerOf(path), XQVKMoviePlayer::Options{clock});
    // Playback starts only after picture 0 is up, so the two seconds are counted from a known
    // picture.
    ASSERT_TRUE(showsFrame(player, 0));
    player.play();
    playFor(player, *clock, 2.0);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(frameIndex(player.displayedTime()), 50);
    // The comparison is exact, with no tolerance: a hand-driven clock leaves no jitter to allow
    // for.
    EXPECT_EQ(CMTimeCompare(player.currentTime(), seconds(2.0)), 0);

    const QImage shown = imageOf(player.displayedFrame());
    ASSERT_EQ(shown.size(), QSize(320, 180));
    // Both ends are included, so this gives pictures 49, 50 and 51, and index 1 is the one that
    // should be on screen.
    const std::vector<QImage> decoded = ffmpegFrames(path, 49, 51, 320, 180);
    ASSERT_EQ(decoded.size(), 3u);
    // The pictures next to it differ in the moving parts of the pattern; the conversions to RGB differ only
    // in rounding and in how they sample the chroma at colour edges.
    const double before = meanDifference(shown, decoded[0]);
    const double same = meanDifference(shown, decoded[1]);
    const double after = meanDifference(shown, decoded[2]);
    EXPECT_LT(same, 1.0) << before << " " << after;
    // The neighbours must be clearly worse, not just worse: with a difference of 0.8 for the right
    // picture, they need more than 2.6. The added 1 keeps the check meaningful when the right
    // picture matches almost perfectly.
    EXPECT_GT(before, 2 * same + 1) << same;
    EXPECT_GT(after, 2 * same + 1) << same;
    player.finishPlayer();
}

// One player runs through all the cases in order, and each case starts from the picture, range and
// playing state the last one left. Moving or inserting a case changes what the later ones must
// expect.
TEST(MoviePlayer, SeekStepLoopAndPlayRange) {
    const QString path = clip(false);
    ASSERT_FALSE(path.isEmpty());
    auto clock = std::make_shared<ManualClock>();
    XQVKMoviePlayer player(readerOf(path), XQVKMoviePlayer::Options{clock});
    Played played{&player, clock.get()};
    // Serves two purposes: a range value that is not checked, and a point that setPoints leaves as
    // it is. NaN is unequal even to itself, so it is tested with std::isnan.
    constexpr double kAny = NAN;
    struct Case {
        const char* what;
        std::function<void(Played&)> act;
        int frame;       // picture shown after it
        bool playing;    // after it
        double in, out;  // play range after it, seconds; NaN: not checked
    };
    // Picture numbers are time times 25, rounded down: 1.03 s is 25.75, so picture 25. The out
    // point is exclusive, so a range of 1.0 to 2.0 ends on picture 49. Setting points does not
    // move the picture, which is why 74 stays up through those cases.
    const Case cases[] = {
        {"a new player shows the first picture", [](Played&) {}, 0, false, 0, 3},
        {"a seek inside a picture shows that picture", seekTo(1.03), 25, false, kAny, kAny},
        {"a seek past the end shows the last picture", seekTo(10), 74, false, kAny, kAny},
        {"a seek before the start shows the first", seekTo(-1), 0, false, kAny, kAny},
        {"a step forward", stepBy(1), 1, false, kAny, kAny},
        {"three steps forward", stepBy(3), 4, false, kAny, kAny},
        {"a step back", stepBy(-1), 3, false, kAny, kAny},
        {"a step back past the start stays on the first", stepBy(-10), 0, false, kAny, kAny},
        {"a step past the end stays on the last",
         [](Played& p) {
             // 2.96 s is picture 74, the last of 75, so both steps have nowhere to go.
             p.player->seekToTime(seconds(2.96));
             p.player->stepByCount(2);
         },
         74, false, kAny, kAny},
        {"points outside the movie are moved into it", setPoints(-2, 100), 74, false, 0, 3},
        {"points fall on the picture grid", setPoints(1.01, 2.03), 74, false, 1.0, 2.04},
        {"an in point after the out point leaves one picture", setPoints(2.5, 2.0), 74, false, 1.96, 2.0},
        {"an out point before the in point leaves one picture", setPoints(kAny, 0.2), 74, false, 1.96, 2.0},
        {"playing from past the out point starts at the in point",
         [](Played& p) {
             // Picture 74 is still up and lies past the new out point, so play jumps to 1.0 s. The
             // clock does not advance here, so picture 25 stays.
             setPoints(1.0, 2.0)(p);
             p.player->play();
         },
         25, true, 1.0, 2.0},
        {"playing stops on the last picture before the out point",
         [](Played& p) { PlayerTest::playFor(*p.player, *p.clock, 1.2); }, 49, false, 1.0, 2.0},
        {"playing again at the out point starts at the in point", playFor(0.4), 35, true, 1.0, 2.0},
        {"pausing keeps the picture", [](Played& p) { p.player->pause(); }, 35, false, kAny, kAny},
        {"a step while playing pauses",
         [](Played& p) {
             // From picture 35, 0.2 s of play leads to 40 and the step to 41.
             p.player->play();
             PlayerTest::playFor(*p.player, *p.clock, 0.2);
             p.player->stepByCount(1);
         },
         41, false, kAny, kAny},
        {"looping plays the range again",
         [](Played& p) {
             p.player->setLoops(true);
             // The in point goes first here because the range is still 1.0 to 2.0: an out point of
             // 0.8 would fall before the old in point and be moved. The new range holds pictures
             // 10 to 19, so 15 pictures of play from 10 wrap round to 15.
             p.player->setInPointTime(seconds(0.4));
             p.player->setOutPointTime(seconds(0.8));
             p.player->seekToTime(seconds(0.4));
             p.player->play();
             PlayerTest::playFor(*p.player, *p.clock, 0.6);
         },
         15, true, 0.4, 0.8},
        {"a seek while playing plays on from there",
         [](Played& p) {
             // The range is widened before the seek because 2.0 s lies outside 0.4 to 0.8. The
             // player is still playing from the last case, so 0.4 s takes it from picture 50 to
             // 60.
             p.player->setLoops(false);
             setPoints(0, 3)(p);
             p.player->seekToTime(seconds(2.0));
             PlayerTest::playFor(*p.player, *p.clock, 0.4);
         },
         60, true, 0, 3},
        {"playing to the end of the movie stops on its last picture",
         [](Played& p) { PlayerTest::playFor(*p.player, *p.clock, 1.0); }, 74, false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act(played);
        // Picture and playing state must hold at the same moment. A failure ends the test, since
        // the later cases build on this state.
        ASSERT_TRUE(TestSupport::processEventsUntil(
            [&] { return frameIndex(player.displayedTime()) == c.frame && player.isPlaying() == c.playing; }, 20000))
            << "shows " << frameIndex(player.displayedTime()) << ", playing " << player.isPlaying();
        if (!std::isnan(c.in)) {
            EXPECT_DOUBLE_EQ(CMTimeGetSeconds(player.inPointTime()), c.in);
        }
        if (!std::isnan(c.out)) {
            EXPECT_DOUBLE_EQ(CMTimeGetSeconds(player.outPointTime()), c.out);
        }
    }
    // Seeks, steps and points outside the movie are moved into range, not reported as errors.
    EXPECT_FALSE(player.error());
}

TEST(MoviePlayer, ReplacingCallbackDecidesWhatIsShown) {
    const QString path = clip(false);
    ASSERT_FALSE(path.isEmpty());
    auto clock = std::make_shared<ManualClock>();
    XQVKMoviePlayer player(readerOf(path), XQVKMoviePlayer::Options{clock});
    ASSERT_TRUE(showsFrame(player, 0));
    std::atomic<int> calls{0};
    const auto green = solidPictureCallback(QSize(16, 8), QColor(10, 200, 30));
    // The callback receives sample and description by reference and may replace both; this one
    // counts the call and passes them on to the green picture.
    player.setDisplayCallback([&calls, green](XQVKSampleDataPtr& sample, XQVKVideoDescriptionPtr& description) {
        ++calls;
        green(sample, description);
    });
    player.stepByCount(1);
    ASSERT_TRUE(showsFrame(player, 1));
    // Exactly one call: installing the callback does not run it for picture 0, which was already
    // up.
    EXPECT_EQ(calls.load(), 1);
    const QImage shown = imageOf(player.displayedFrame());
    // The clip is 320 by 180, so this size can only come from the replacement.
    ASSERT_EQ(shown.size(), QSize(16, 8));
    EXPECT_EQ(shown.pixelColor(3, 3), QColor(10, 200, 30));
    // Removed, the pictures show as decoded.
    player.setDisplayCallback(nullptr);
    player.stepByCount(1);
    ASSERT_TRUE(showsFrame(player, 2));
    EXPECT_EQ(imageOf(player.displayedFrame()).size(), QSize(320, 180));
    EXPECT_EQ(calls.load(), 1);
}

TEST(MoviePlayer, WithoutReaderNeverPlaysNorCallsBack) {
    XQVKMoviePlayer player(nullptr);
    int changes = 0, frames = 0;
    QObject::connect(&player, &XQVKMoviePlayer::isPlayingChanged, [&] { ++changes; });
    QObject::connect(&player, &XQVKMoviePlayer::frameDisplayed, [&] { ++frames; });
    bool called = false;
    player.setDisplayCallback([&called](XQVKSampleDataPtr&, XQVKVideoDescriptionPtr&) { called = true; });
    player.play();
    player.seekToTime(seconds(1));
    player.stepByCount(1);
    // The condition is never true, so this waits out the full time and gives any wrongly queued
    // signal or callback a chance to arrive before the checks.
    TestSupport::processEventsUntil([] { return false; }, 200);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(frames, 0);
    EXPECT_FALSE(called);
    EXPECT_FALSE(player.displayedFrame().sample);
    // Finishing is allowed without a reader, and more than once.
    player.finishPlayer();
    player.finishPlayer();
}

TEST(MoviePlayer, ClipCutOffHalfWayStopsOnItsError) {
    // 8 seconds of MPEG-2 and sound declared in an MXF header, cut at half its length: the file opens and its
    // tracks end on a read error half-way.
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frames = 200;
    spec.videoCodec = QStringLiteral("mpeg2video");
    spec.audioChannels = 1;
    spec.container = QStringLiteral("mxf");
    const QString whole = TestSupport::makeClip(spec);
    ASSERT_FALSE(whole.isEmpty());
    QTemporaryDir folder;
    const QString cut = folder.filePath(QStringLiteral("cut.mxf"));
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    QFile target(cut);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    // The header at the front still declares all 200 pictures, while the data for the later ones
    // is gone.
    target.write(bytes.left(bytes.size() / 2));
    target.close();

    auto clock = std::make_shared<ManualClock>();
    XQVKMoviePlayer player(readerOf(cut), XQVKMoviePlayer::Options{clock});
    ASSERT_TRUE(player.movieReader());
    ASSERT_TRUE(showsFrame(player, 0));
    int errorSignals = 0;
    // Connected before play, so that a second report of the same error would be counted too.
    QObject::connect(&player, &XQVKMoviePlayer::errorChanged, [&] { ++errorSignals; });
    player.play();
    // Each step is 40 ms, one picture. Waiting for the player to catch up keeps the clock from
    // running ahead of the decoder, so no picture is skipped. The limit of 250 is above the 200
    // pictures declared, so a player that fails to stop cannot hang the test.
    for (int step = 0; step < 250 && player.isPlaying(); ++step) {
        clock.get()->advance(40'000'000);
        TestSupport::processEventsUntil([&] { return caughtUp(player); }, 20000);
        QCoreApplication::processEvents();
    }
    // The stop reaches the main thread after the last picture.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !player.isPlaying(); }));
    ASSERT_TRUE(player.error());
    EXPECT_EQ(errorSignals, 1);
    // Every picture before the damage was shown; the end of the movie was never reached.
    const int last = frameIndex(player.displayedTime());
    // The limits are loose because half of the bytes need not hold half of the pictures; 199 would
    // be the last picture of the whole clip.
    EXPECT_GT(last, 50);
    EXPECT_LT(last, 199);
    // A stopped player stays stopped on its error.
    player.play();
    EXPECT_FALSE(player.isPlaying());
}

TEST(MoviePlayer, CallbacksSwappedAndPlayerFinishedWhilePlaying) {
    const QString path = clip(false);
    ASSERT_FALSE(path.isEmpty());
    auto player = std::make_unique<XQVKMoviePlayer>(readerOf(path));  // the steady clock: pictures flow freely
    std::atomic<int> started{0}, first{0}, second{0};
    // Makes a callback that adds to the shared total and to its own counter. The counters are
    // captured by reference and belong to the test, so they outlive this helper's call.
    auto counting = [&started](std::atomic<int>& counter) {
        return [&started, &counter](XQVKSampleDataPtr& sample, XQVKVideoDescriptionPtr& description) {
            ++started;
            ++counter;
            EXPECT_TRUE(sample && description);
        };
    };
    // Looping keeps pictures coming however long the swaps and the wait below take.
    player->setLoops(true);
    player->play();
    // Swapped at uneven times, so both see pictures whatever the rate.
    for (int swap = 0; swap < 30; ++swap) {
        player->setDisplayCallback(counting(swap % 2 ? second : first));
        // The waits go through 20, 33 and 46 in turn.
        TestSupport::processEventsUntil([] { return false; }, 20 + 13 * (swap % 3));
    }
    EXPECT_GT(first.load(), 0);
    EXPECT_GT(second.load(), 0);

    // A callback that waits for the main thread; the main thread finishes the player meanwhile.
    std::atomic<bool> waiting{false};
    player->setDisplayCallback([&](XQVKSampleDataPtr&, XQVKVideoDescriptionPtr&) {
        ++started;
        // Set before the blocking call, so the main thread can see that the callback is about to
        // wait for it.
        waiting = true;
        Platform::DispatchQueue::main()->sync([] {});
    });
    // Sleeps instead of processing events: running the main queue here would release the callback,
    // and finishPlayer would no longer meet one that is blocked.
    for (int wait = 0; wait < 20000 && !waiting; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(waiting.load());
    player->finishPlayer();  // returns although the callback waits for this thread
    // Taken once finishPlayer has returned; from here on the count must not change.
    const int atFinish = started.load();
    player->finishPlayer();
    EXPECT_FALSE(player->isPlaying());
    // The waiting callback ends here; no other starts.
    TestSupport::processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(started.load(), atFinish);
    player.reset();
    // Work still queued when the player is destroyed gets time to run, and it must not start a
    // callback either.
    TestSupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(started.load(), atFinish);
}
