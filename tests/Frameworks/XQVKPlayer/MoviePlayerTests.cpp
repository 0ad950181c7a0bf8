// The movie player on a clock advanced by hand, its sound going to a null port that plays by that clock: the
// picture shown at a time against the ffmpeg program's decode of it, with the sound in step; seeking, stepping,
// looping and the play range; the display callback; damaged and unusual input; and finishing while pictures
// flow.
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "Frameworks/XQVKPlayer/XQVKAudioPort.h"
#include "Platform/Dispatch.h"
#include "tests/Frameworks/XQVKPlayer/PlayerTestSupport.h"

using namespace PlayerTest;

namespace {

// A null port that keeps the first second of what was written since its last reset.
class RecordingPort final : public XQVKAudioPort {
public:
    // The wrapped null port runs on the clock handed in, so the sound here advances only when the
    // test moves that clock.
    explicit RecordingPort(XQVKPlayerClockPtr clock) : port_(std::move(clock)) {}
    bool open(int channels, Platform::ErrorRef* error) override { return port_.open(channels, error); }
    int sampleRate() const override { return port_.sampleRate(); }
    int64_t framesFree() override { return port_.framesFree(); }
    int64_t framesQueued() override { return port_.framesQueued(); }
    // Takes two floats per frame. The samples are copied under the lock, which is let go before
    // the wrapped port is called, so recorded() waits only for the copy and not for the port.
    void write(const float* interleaved, int64_t frames) override {
        {
            std::lock_guard lock(mutex_);
            // The size is tested before the insert, not after, so the last write kept is kept
            // whole and the vector can end above 96000 floats (48000 frames of two sides). Later
            // writes still reach the port but are not recorded.
            if (recorded_.size() < 96000) recorded_.insert(recorded_.end(), interleaved, interleaved + 2 * frames);
        }
        port_.write(interleaved, frames);
    }
    void endOfStream() override { port_.endOfStream(); }
    void start() override { port_.start(); }
    void pause() override { port_.pause(); }
    // Forgetting the old samples is what makes recorded()[0] the first sample after a move: sound
    // queued for the old position must not stay in front of it.
    void reset() override {
        {
            std::lock_guard lock(mutex_);
            recorded_.clear();
        }
        port_.reset();
    }
    int64_t framesPlayed() override { return port_.framesPlayed(); }
    int underruns() { return port_.underruns(); }
    // Returns a copy made under the lock, so a test can look at it while further sound is written.
    std::vector<float> recorded() {
        std::lock_guard lock(mutex_);
        return recorded_;
    }

private:
    XQVKNullAudioPort port_;
    std::mutex mutex_;
    std::vector<float> recorded_;
};

// What a case acts on. Both pointers are borrowed from the test, whose player and clock must
// outlive the cases.
struct Played {
    XQVKMoviePlayer* player;
    ManualClock* clock;
};

std::function<void(Played&)> seekTo(double time) {
    return [time](Played& p) { p.player->seekToTime(seconds(time)); };
}
std::function<void(Played&)> stepBy(int count) {
    return [count](Played& p) { p.player->stepByCount(count); };
}
// A NaN leaves that point as it is. Both times go to the player unchecked, because the cases also
// hand in crossed points and points outside the movie.
std::function<void(Played&)> setPoints(double in, double out) {
    return [in, out](Played& p) {
        // The out point goes first, which matters when the two cross: with 2.5 and 2.0 the out
        // point is already 2.0 when the in point arrives, and the in point is moved to 1.96, one
        // picture before it.
        if (!std::isnan(out)) p.player->setOutPointTime(seconds(out));
        if (!std::isnan(in)) p.player->setInPointTime(seconds(in));
    };
}
// With one argument this builds an action for a case; the calls with a player and a clock go to
// PlayerTest::playFor. Playing goes on afterwards unless the range has ended.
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
    auto sink = std::make_shared<XQVKNullAudioPort>(clock);
    XQVKMoviePlayer player(readerOf(path), XQVKMoviePlayer::Options{clock, sink});
    ASSERT_TRUE(showsFrame(player, 0));
    // The sound ahead fills the port (half a second) before playing starts.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return sink->framesQueued() == 24000; }));
    player.play();
    // 50 steps of 40 ms. Picture 50 covers 2.00 to 2.04 s, so the clock stops exactly on its
    // start, where an error of one picture in either direction shows.
    playFor(player, *clock, 2.0);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(frameIndex(player.displayedTime()), 50);
    EXPECT_EQ(CMTimeCompare(player.currentTime(), seconds(2.0)), 0);
    // The sound leads: two seconds of it were played, none missing, and it is the tone (the sine filter's
    // level of 1/8, on both sides).
    EXPECT_EQ(sink->framesPlayed(), 96000);
    // More may be written than played, since the port is kept filled ahead of the clock.
    EXPECT_GE(sink->framesWritten(), 96000);
    EXPECT_EQ(sink->underruns(), 0);
    EXPECT_NEAR(sink->peakLevel(), 0.125, 0.002);

    const QImage shown = imageOf(player.displayedFrame());
    ASSERT_EQ(shown.size(), QSize(320, 180));
    // Three pictures come back: index 0 is picture 49, index 1 is picture 50 and index 2 is
    // picture 51. The count is asserted before they are indexed.
    const std::vector<QImage> decoded = ffmpegFrames(path, 49, 51, 320, 180);
    ASSERT_EQ(decoded.size(), 3u);
    // The pictures next to it differ in the moving parts of the pattern; the conversions to RGB differ only
    // in rounding and in how they sample the chroma at colour edges.
    const double before = meanDifference(shown, decoded[0]);
    const double same = meanDifference(shown, decoded[1]);
    const double after = meanDifference(shown, decoded[2]);
    EXPECT_LT(same, 1.0) << before << " " << after;
    // The neighbours must be clearly further away than the match: if picture 50 differs by 0.4,
    // pictures 49 and 51 have to differ by more than 1.8. Without this a nearly still clip would
    // pass with the wrong picture.
    EXPECT_GT(before, 2 * same + 1) << same;
    EXPECT_GT(after, 2 * same + 1) << same;
    player.finishPlayer();
}

// One player goes through all the cases, and each case starts from the picture, range and playing
// state the one before it left. A case moved, added or removed changes what the following ones
// must expect.
TEST(MoviePlayer, SeekStepLoopAndPlayRange) {
    const QString path = clip(false);
    ASSERT_FALSE(path.isEmpty());
    auto clock = std::make_shared<ManualClock>();
    XQVKMoviePlayer player(readerOf(path), XQVKMoviePlayer::Options{clock});
    Played played{&player, clock.get()};
    // NaN has two uses in the table: as an expected point it means not checked, and as an argument
    // of setPoints it means not set.
    constexpr double kAny = NAN;
    struct Case {
        const char* what;
        std::function<void(Played&)> act;
        int frame;       // picture shown after it
        bool playing;    // after it
        double in, out;  // play range after it, seconds; NaN: not checked
    };
    // Times turn into pictures at 25 a second. A seek takes the picture that contains the time:
    // 1.03 s is 25.75 pictures, so 25. A point goes to the nearest picture edge: 1.01 s becomes
    // 1.0 (edge 25) and 2.03 s becomes 2.04 (edge 51). The out point is exclusive, so an out point
    // of 2.0 ends on picture 49.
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
             // 2.96 s is the start of picture 74, the last. The step follows without waiting for
             // that picture, so it has to count from the time sought; counted from picture 0,
             // shown before, it would give picture 2.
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
             // The position is still on picture 74 from the cases before, beyond the new out
             // point, so play has to go back to 1.0 s. The clock is not moved here, which leaves
             // picture 25 on show while playing.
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
             // Goes on from picture 35: 0.2 s are five pictures, giving 40, and the step adds one
             // and stops the playing.
             p.player->play();
             PlayerTest::playFor(*p.player, *p.clock, 0.2);
             p.player->stepByCount(1);
         },
         41, false, kAny, kAny},
        {"looping plays the range again",
         [](Played& p) {
             // The range 0.4 to 0.8 s holds pictures 10 to 19. Playing 0.6 s is 15 pictures: ten
             // reach the out point, and the other five lead from picture 10 again to picture 15.
             p.player->setLoops(true);
             p.player->setInPointTime(seconds(0.4));
             p.player->setOutPointTime(seconds(0.8));
             p.player->seekToTime(seconds(0.4));
             p.player->play();
             PlayerTest::playFor(*p.player, *p.clock, 0.6);
         },
         15, true, 0.4, 0.8},
        {"a seek while playing plays on from there",
         [](Played& p) {
             // The player is still playing the loop. The range is opened to the whole movie before
             // the seek, since 2.0 s lies outside the old one; 0.4 s later picture 60 is due.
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
        // Picture and playing state are awaited together, because a stop can arrive later than the
        // last picture. A failure ends the test, as the later cases build on this state.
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
    // Times outside the movie and crossed points are adjusted, not reported as errors.
    EXPECT_FALSE(player.error());
}

TEST(MoviePlayer, ReplacingCallbackDecidesWhatIsShown) {
    const QString path = clip(false);
    ASSERT_FALSE(path.isEmpty());
    auto clock = std::make_shared<ManualClock>();
    XQVKMoviePlayer player(readerOf(path), XQVKMoviePlayer::Options{clock});
    ASSERT_TRUE(showsFrame(player, 0));
    std::atomic<int> calls{0};
    // A size unlike the clip's 320x180 tells a replaced picture from a decoded one even before its
    // colour is looked at.
    const auto green = solidPictureCallback(QSize(16, 8), QColor(10, 200, 30));
    player.setDisplayCallback([&calls, green](XQVKSampleDataPtr& sample, XQVKVideoDescriptionPtr& description) {
        ++calls;
        green(sample, description);
    });
    // Picture 0 was shown before the callback was set, so a new picture is needed to see its
    // effect. The count of one below also shows that picture 0 is not handed to it afterwards.
    player.stepByCount(1);
    ASSERT_TRUE(showsFrame(player, 1));
    EXPECT_EQ(calls.load(), 1);
    const QImage shown = imageOf(player.displayedFrame());
    ASSERT_EQ(shown.size(), QSize(16, 8));
    EXPECT_EQ(shown.pixelColor(3, 3), QColor(10, 200, 30));
    // Removed, the pictures show as decoded.
    player.setDisplayCallback(nullptr);
    // Picture 2 is the first shown after the removal: it has the decoded size again and the count
    // stays at one.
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
    // The condition is never true, so events run for the full 200 ms. Signals still queued get
    // their chance to arrive; without the wait the zero counts would prove little.
    TestSupport::processEventsUntil([] { return false; }, 200);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(frames, 0);
    EXPECT_FALSE(called);
    EXPECT_FALSE(player.displayedFrame().sample);
    player.finishPlayer();
    // Finishing twice is allowed, also for a player that never had a reader.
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
    // The file name is part of the test: the error text checked below has to contain it.
    const QString cut = folder.filePath(QStringLiteral("cut.mxf"));
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    QFile target(cut);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(bytes.left(bytes.size() / 2));
    // Closing writes out what is still buffered, so the reader opened next sees the whole half.
    target.close();

    auto clock = std::make_shared<ManualClock>();
    auto port = std::make_shared<XQVKNullAudioPort>(clock);
    XQVKMoviePlayer player(readerOf(cut), XQVKMoviePlayer::Options{clock, port});
    ASSERT_TRUE(player.movieReader());
    ASSERT_TRUE(showsFrame(player, 0));
    // The clock starts with the sound there.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return port->framesQueued() == 24000; }));
    int errorSignals = 0;
    QObject::connect(&player, &XQVKMoviePlayer::errorChanged, [&] { ++errorSignals; });
    player.play();
    // 250 steps are 10 s, more than the 8 s declared, so the loop ends even if the player never
    // stops. The result of the wait is not checked here, since the stop may come at any step.
    for (int step = 0; step < 250 && player.isPlaying(); ++step) {
        clock.get()->advance(40'000'000);
        TestSupport::processEventsUntil([&] { return caughtUp(player); }, 20000);
        // Gives queued events a turn even when the wait returned at once.
        QCoreApplication::processEvents();
    }
    // The stop reaches the main thread after the last picture.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !player.isPlaying(); }));
    ASSERT_TRUE(player.error());
    EXPECT_TRUE(player.error()->localizedDescription().contains(QStringLiteral("“cut.mxf” is incomplete")))
        << player.error()->localizedDescription().toStdString();
    // Sound and pictures both end on the damage, but the player reports one error, once.
    EXPECT_EQ(errorSignals, 1);
    // Every picture before the damage was shown; the end of the movie was never reached.
    const int last = frameIndex(player.displayedTime());
    // Half of the bytes is not exactly half of the pictures, so the bounds are wide. Picture 199
    // would be the last of the 200.
    EXPECT_GT(last, 50);
    EXPECT_LT(last, 199);
    // A stopped player stays stopped on its error.
    player.play();
    EXPECT_FALSE(player.isPlaying());
}

TEST(MoviePlayer, SoundStartsAtTheTimeSoughtAndLeadsThePictures) {
    // Pictures with a mono sound whose samples say their time (a tenth of the seconds), as floats.
    const QString path = TestSupport::makeShared(QStringLiteral("player-timed-sound.mov"), [](const QString& partial) {
        // The sample value is a tenth of its time, so any sample tells where it comes from: 0.1
        // belongs to 1 s. Float PCM keeps these small steps, which a lossy codec would blur.
        return TestSupport::runFFmpeg({"-f",      "lavfi",     "-i",       "testsrc2=size=160x90:rate=25",
                                       "-f",      "lavfi",     "-i",       "aevalsrc=0.1*t:s=48000:d=3",
                                       "-t",      "3",         "-map",     "0:v",
                                       "-map",    "1:a",       "-c:v",     "libx264",
                                       "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                       "-c:a",    "pcm_f32le", "-f",       "mov",
                                       partial});
    });
    ASSERT_FALSE(path.isEmpty());
    auto clock = std::make_shared<ManualClock>();
    auto sink = std::make_shared<RecordingPort>(clock);
    XQVKMoviePlayer player(readerOf(path), XQVKMoviePlayer::Options{clock, sink});
    ASSERT_TRUE(showsFrame(player, 0));
    // Sound from the start of the movie may already be queued at this point. The seek has to drop
    // it, or the recording would begin with a sample near 0 instead of 0.1.
    player.seekToTime(seconds(1.0));
    ASSERT_TRUE(showsFrame(player, 25));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return sink->framesQueued() == 24000; }));
    const std::vector<float> first = sink->recorded();
    // Two frames of two sides are needed for the comparisons that follow.
    ASSERT_GE(first.size(), 4u);
    // The first frame is the one at 1 s, to the sample, on both sides.
    EXPECT_NEAR(first[0], 0.1f, 0.1f / 48000);
    EXPECT_EQ(first[0], first[1]);
    // Index 2 is the same side one frame later. Neighbouring samples differ by about 0.0000021, so
    // a skipped or repeated frame breaks the tolerance.
    EXPECT_NEAR(first[2] - first[0], 0.1f / 48000, 1e-7);
    player.play();
    playFor(player, *clock, 0.4);
    EXPECT_EQ(frameIndex(player.displayedTime()), 35);
    // 0.4 s at 48000 frames a second are 19200, while the pictures went from 25 to 35 in the same
    // time.
    EXPECT_EQ(sink->framesPlayed(), 19200);
    EXPECT_EQ(sink->underruns(), 0);
}

TEST(MoviePlayer, FileWithoutVideoAndClipWithoutSoundPlayToTheirEnd) {
    TestSupport::ClipSpec soundOnly;
    soundOnly.videoCodec.clear();
    soundOnly.frames = 25;  // one second
    soundOnly.audioChannels = 2;
    soundOnly.container = QStringLiteral("wav");
    const QString wav = TestSupport::makeClip(soundOnly);
    ASSERT_FALSE(wav.isEmpty());
    auto clock = std::make_shared<ManualClock>();
    auto sink = std::make_shared<XQVKNullAudioPort>(clock);
    XQVKMoviePlayer player(readerOf(wav), XQVKMoviePlayer::Options{clock, sink});
    ASSERT_TRUE(player.movieReader());
    // There is no picture to wait for, so a full port tells that the player is ready.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return sink->framesQueued() == 24000; }));
    player.play();
    // playFor waits for a displayed picture, which this file never gives, so the sound paces the
    // loop. A step plays 1920 frames and then waits for a quarter of a second ahead: after five
    // steps 9600 are played and 21600 must be written, capped at the file's 48000. The 30 steps
    // last 1.2 s and so run past the end.
    for (int step = 0; step < 30; ++step) {
        clock->advance(40'000'000);
        // The sound ahead is refilled before the clock moves on.
        ASSERT_TRUE(TestSupport::processEventsUntil(
            [&] { return sink->framesWritten() >= std::min<int64_t>(48000, sink->framesPlayed() + 12000); }));
    }
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !player.isPlaying(); }));
    // The clock went on for 0.2 s after the last sample, but the count stays at the length of the
    // file, and the silence after the end is no underrun.
    EXPECT_EQ(sink->framesPlayed(), 48000);
    EXPECT_EQ(sink->underruns(), 0);
    EXPECT_FALSE(player.displayedFrame().sample);
    EXPECT_FALSE(player.error());

    // Pictures only: the clock given plays them.
    XQVKMoviePlayer silent(readerOf(clip(false)), XQVKMoviePlayer::Options{clock, sink});
    ASSERT_TRUE(showsFrame(silent, 0));
    silent.play();
    playFor(silent, *clock, 1.0);
    // The shared clock had already run 1.2 s before this player started, so the player has to
    // measure from its own start: one second gives picture 25.
    EXPECT_EQ(frameIndex(silent.displayedTime()), 25);
}

TEST(MoviePlayer, WithoutAnAudioDeviceMoviesPlaySilentlyAndSayItOnce) {
    // With an output present the message would not be due, so the test only makes sense on a
    // machine without one.
    if (!QMediaDevices::defaultAudioOutput().isNull()) GTEST_SKIP() << "this machine has an audio output";
    const QString path = clip();
    ASSERT_FALSE(path.isEmpty());
    auto clock = std::make_shared<ManualClock>();
    // The capture begins before the first player exists, so that nothing written while it is made
    // is missed. The block below ends both players before the text is read.
    testing::internal::CaptureStderr();
    {
        XQVKMoviePlayer player(readerOf(path), XQVKMoviePlayer::Options{clock});
        ASSERT_TRUE(showsFrame(player, 0));
        player.play();
        playFor(player, *clock, 0.4);
        EXPECT_EQ(frameIndex(player.displayedTime()), 10);
        // A second player without a port meets the same lack of a device but must not repeat the
        // message.
        XQVKMoviePlayer second(readerOf(path), XQVKMoviePlayer::Options{clock});
        ASSERT_TRUE(showsFrame(second, 0));
        EXPECT_FALSE(player.error());
    }
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(log.count(QStringLiteral("movies play without sound")), 1) << log.toStdString();
}

TEST(MoviePlayer, CallbacksSwappedAndPlayerFinishedWhilePlaying) {
    const QString path = clip(false);
    ASSERT_FALSE(path.isEmpty());
    auto player = std::make_unique<XQVKMoviePlayer>(readerOf(path));  // the steady clock: pictures flow freely
    std::atomic<int> started{0}, first{0}, second{0};
    // The callbacks made here hold references to the counters, so the counters must live until the
    // last call has ended. They are atomic because callbacks run off the main thread.
    auto counting = [&started](std::atomic<int>& counter) {
        return [&started, &counter](XQVKSampleDataPtr& sample, XQVKVideoDescriptionPtr& description) {
            ++started;
            ++counter;
            EXPECT_TRUE(sample && description);
        };
    };
    // Looping keeps pictures coming past the three seconds of the clip, however long the swaps and
    // the wait for the blocked callback take.
    player->setLoops(true);
    player->play();
    // Swapped at uneven times, so both see pictures whatever the rate.
    for (int swap = 0; swap < 30; ++swap) {
        player->setDisplayCallback(counting(swap % 2 ? second : first));
        // The waits are 20, 33 and 46 ms in turn. As the callbacks alternate, each of them gets
        // all three lengths within six swaps.
        TestSupport::processEventsUntil([] { return false; }, 20 + 13 * (swap % 3));
    }
    EXPECT_GT(first.load(), 0);
    EXPECT_GT(second.load(), 0);

    // A callback that waits for the main thread; the main thread finishes the player meanwhile.
    std::atomic<bool> waiting{false};
    player->setDisplayCallback([&](XQVKSampleDataPtr&, XQVKVideoDescriptionPtr&) {
        ++started;
        waiting = true;
        // The empty block can run only when the main thread processes its events, so the callback
        // stays blocked here until then.
        Platform::DispatchQueue::main()->sync([] {});
    });
    // Sleeps instead of processing events: handling them would run the block and release the
    // callback, and finishPlayer would no longer meet a waiting one. Gives up after about 20 s.
    for (int wait = 0; wait < 20000 && !waiting; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(waiting.load());
    player->finishPlayer();  // returns although the callback waits for this thread
    // Taken right after finishing, this count is the limit: any callback started later would raise
    // it.
    const int atFinish = started.load();
    player->finishPlayer();
    EXPECT_FALSE(player->isPlaying());
    // The waiting callback ends here; no other starts.
    TestSupport::processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(started.load(), atFinish);
    // Destroying a finished player must not start a callback either, which the last wait and count
    // check.
    player.reset();
    TestSupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(started.load(), atFinish);
}
