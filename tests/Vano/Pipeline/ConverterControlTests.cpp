// Pause, resume and cancel of a file converter at every stage of a conversion: how soon a cancel ends it, what
// the kept partial file holds, and that a paused and resumed conversion writes the same frames as one left
// alone. Times are checked only against generous bounds; bench/control_latency.sh measures them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "tests/Vano/Pipeline/ConverterTestSupport.h"
#include "tests/support/Process.h"

using namespace PipelineTests;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 25;
// Every control case stops its conversion after a few dozen frames (a cancel) or converts the whole clip (a pause
// and resume, twice): four seconds hold both, and the sources are made once for all cases.
constexpr int kSourceFrames = 100;
// A cancel is to end a conversion within half a second (bench/control_latency.sh measures it); a sanitizer build
// on a loaded machine gets far more, ThreadSanitizer's most.
#if defined(__SANITIZE_THREAD__)
constexpr qint64 kGenerousCancelMs = 30000;
#else
constexpr qint64 kGenerousCancelMs = 5000;
#endif

// A QuickTime writer that counts the video samples whose writing began after the test said the conversion was
// cancelled, and can cancel it itself at a video or sound sample.
constexpr int32_t kCountingWriterType = 0x7E59;

std::atomic<bool> cancelCalled{false};
std::atomic<int> videoWritesAfterCancel{0};
// A converter the writer cancels itself as the numbered sample of a kind comes (a frame count, however fast the
// machine converts), and when it did.
std::atomic<XQVanoFileConverter*> cancelAtWrite{nullptr};
std::atomic<FourCharCode> cancelAtWriteType{0};
std::atomic<int> cancelAtWriteNumber{0};
Clock::time_point cancelledAt;

bool countWrite(FourCharCode type, int number) {
    if (type == cancelAtWriteType && number == cancelAtWriteNumber) {
        if (XQVanoFileConverter* converter = cancelAtWrite.exchange(nullptr)) {
            cancelledAt = Clock::now();
            converter->cancel();
            cancelCalled = true;
        }
    }
    if (cancelCalled && type == kXQVKMediaTypeVideo) ++videoWritesAfterCancel;
    return true;
}

void registerCountingWriter() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerHookedWriter(
            kCountingWriterType, [](int number) { return countWrite(kXQVKMediaTypeVideo, number); },
            [](int number) { return countWrite(kXQVKMediaTypeSound, number); });
    });
}

// Pictures of 320 x 180: what a case checks (frames written, the moment of a cancel, the tracks' ends) is counted in
// frames, and a larger picture only makes each frame cost more to make and convert.
TestSupport::ClipSpec sourceSpec(const char* videoCodec, int frames, int width = 320, int height = 180) {
    TestSupport::ClipSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frames = frames;
    spec.videoCodec = QLatin1String(videoCodec);
    spec.proresProfile = 0;
    return spec;
}

// A source the cases convert, and its length in frames.
struct Source {
    QString path;
    int frames = 0;
};

Source made(const TestSupport::ClipSpec& spec) { return {TestSupport::makeClip(spec), spec.frames}; }

// Sixteen mono tracks of half a minute of sound: the silence analysis reads each to its end, which outlasts the
// cancel's delay many times over. One track is encoded and copied sixteen times (encoding sixteen took 8 s of the
// suite's time, a minute of them 20 s).
Source silenceScanSource() {
    constexpr int kSeconds = 30;
    constexpr int kTracks = 16;
    const QString path = TestSupport::makeShared(
        QStringLiteral("control-silence-scan-%1x%2s-aac.mov").arg(kTracks).arg(kSeconds), [](const QString& partial) {
            const QString one = partial + QStringLiteral(".one.mov");
            const QString pictures =
                QStringLiteral("testsrc2=size=64x48:rate=%1,trim=end_frame=%2").arg(kRate).arg(kSeconds * kRate);
            const QString sound = QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kSeconds);
            const QStringList encode = QStringList{"-f", "lavfi", "-i", pictures, "-f", "lavfi", "-i", sound} +
                                       QStringLiteral(
                                           "-map 0:v -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                                           "-map 1:a -c:a aac -ac 1 -f mov")
                                           .split(u' ') +
                                       QStringList{one};
            QStringList copy{"-i", one, "-map", "0:v"};
            for (int track = 0; track < kTracks; ++track) copy += QStringList{"-map", "0:a"};
            copy += QStringList{"-c", "copy", "-f", "mov", partial};
            const bool ok = TestSupport::runFFmpeg(encode) && TestSupport::runFFmpeg(copy);
            QFile::remove(one);
            return ok;
        });
    return {path, kSeconds * kRate};
}

// Stereo sound and no pictures, as long as the other sources.
TestSupport::ClipSpec soundOnlySpec() {
    TestSupport::ClipSpec spec;
    spec.videoCodec.clear();
    spec.frames = kSourceFrames;
    return spec;
}

XQVanoBatchSettingsPtr settingsFor(FourCharCode videocodec, bool stripSilence = false) {
    auto settings = std::make_shared<XQVanoBatchSettings>();
    settings->setVideocodec(videocodec);
    settings->setAudiocodec(XQVKFourCC("lpcm"));
    settings->setOutputType(0);
    settings->setEnableStripEmptyAudio(stripSilence);
    return settings;
}

// The video frames of a file as ffprobe counts them by decoding; 0 when there is no file or no video, -1 when
// the file cannot be read.
qint64 videoFrames(const QString& path) {
    if (!QFileInfo::exists(path)) return 0;
    const TestSupport::ProbeResult probe = TestSupport::probe(path, true);
    if (!probe.ok) return -1;
    const auto video = probe.first(QStringLiteral("video"));
    return video ? video->frameCount : 0;
}

// Checksums of every decoded video frame and sound packet of a file, as `ffmpeg -f framemd5` gives them.
QByteArray frameChecksums(const QString& path) {
    const TestSupport::ProcessResult run = TestSupport::runProcess(
        QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", path, "-map", "0", "-f", "framemd5", "-"}, 120000);
    return run.finished && run.exitCode == 0 ? run.standardOutput : QByteArray();
}

// Checksums as frameChecksums gives them with the video pictures' own sums left out: each picture's stream,
// timestamps, duration and size stay, and so do the sound packets' sums.
QByteArray withoutPictureSums(const QByteArray& checksums) {
    QByteArrayList lines = checksums.split('\n');
    for (QByteArray& line : lines) {
        if (line.startsWith("0,")) line.truncate(line.lastIndexOf(','));
    }
    return lines.join('\n');
}

// The lowest peak signal-to-noise ratio (dB) between two files' pictures, frame by frame as ffmpeg's psnr filter
// pairs them; a large number for identical pictures, -1 when it cannot be measured.
double lowestPictureMatch(const QString& first, const QString& second) {
    const TestSupport::ProcessResult run =
        TestSupport::runProcess(QStringLiteral("ffmpeg"),
                                {"-nostdin", "-v", "error", "-i", first, "-i", second, "-frames:v", "1000", "-lavfi",
                                 "[0:v][1:v]psnr=stats_file=-", "-f", "null", "-"},
                                120000);
    if (!run.finished || run.exitCode != 0) return -1;
    double lowest = -1;
    for (const QByteArray& line : run.standardOutput.split('\n')) {
        const qsizetype at = line.indexOf("psnr_avg:");
        if (at < 0) continue;
        const QByteArray value = line.mid(at + 9, line.indexOf(' ', at) - at - 9);
        const double psnr = value == "inf" ? 1000.0 : value.toDouble();
        lowest = lowest < 0 ? psnr : std::min(lowest, psnr);
    }
    return lowest;
}

double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

TEST(ConverterControl, CancelEndsTheConversionPromptlyAtEveryStage) {
    registerCountingWriter();
    enum class When { atStart, afterDelay, atFrames, whilePaused, atVideoWrite, atSoundWrite };
    const struct {
        const char* stage;
        Source source;
        FourCharCode videocodec;
        bool stripSilence;
        When when;
        double value;  // the delay in seconds, the frames shown converted, or the sample the writer cancels at
    } cases[] = {
        {"setting up", made(sourceSpec("h264", kSourceFrames)), XQVKFourCC("apco"), false, When::atStart, 0},
        {"the silence scan", silenceScanSource(), XQVKFourCC("apco"), true, When::afterDelay, 0.3},
        {"a second of a long-GOP H.264 source", made(sourceSpec("h264", kSourceFrames)), XQVKFourCC("apco"), false,
         When::atFrames, kRate},
        {"a second of an intra-frame source", made(sourceSpec("prores", kSourceFrames)), XQVKFourCC("avc1"), false,
         When::atFrames, kRate},
        {"paused", made(sourceSpec("h264", kSourceFrames)), XQVKFourCC("avc1"), false, When::whilePaused, kRate},
        // The writer cancels as the second block of sound comes, with the rest of the clip still to convert, however
        // fast the machine.
        {"sound only", made(soundOnlySpec()), XQVKFourCC("apco"), false, When::atSoundWrite, 2},
        // Thirty-six frames fit in H.264's look-ahead (its length in frames, whatever the picture's size): the first
        // encoded sample comes from the flush, which has most of the clip still to encode. The writer cancels as that
        // sample comes, however fast the encoder is.
        {"flushing", made(sourceSpec("h264", 36, 640, 360)), XQVKFourCC("avc1"), false, When::atVideoWrite, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        const QString& source = c.source.path;
        ASSERT_FALSE(source.isEmpty());
        ScratchFolder folder;
        EventRecorder events;
        DelegateRecorder delegate;
        const auto converter = converterForClip(loadedSourceClip(source), settingsFor(c.videocodec, c.stripSilence),
                                                folder.path(), "A001");
        ASSERT_TRUE(converter);
        converter->setOutputType(kCountingWriterType);
        converter->setDelegate(&delegate);
        cancelCalled = false;
        videoWritesAfterCancel = 0;
        const bool writerCancels = c.when == When::atVideoWrite || c.when == When::atSoundWrite;
        if (writerCancels) {
            cancelAtWriteType = c.when == When::atVideoWrite ? kXQVKMediaTypeVideo : kXQVKMediaTypeSound;
            cancelAtWriteNumber = int(c.value);
            cancelAtWrite = converter.get();
        }

        converter->start();
        const auto progressed = [&] { return !delegate.progressValues.empty(); };
        const auto framesShown = [&] { return progressed() ? delegate.progressValues.back() * c.source.frames : 0.0; };
        switch (c.when) {
            case When::atStart:
                break;
            case When::afterDelay:
                TestSupport::processEventsUntil([] { return false; }, int(c.value * 1000));
                break;
            case When::atFrames:
                ASSERT_TRUE(TestSupport::processEventsUntil([&] { return framesShown() >= c.value; }, 60000));
                break;
            case When::whilePaused:
                ASSERT_TRUE(TestSupport::processEventsUntil([&] { return framesShown() >= c.value; }, 60000));
                converter->pause();
                TestSupport::processEventsUntil([] { return false; }, 1000);
                break;
            case When::atVideoWrite:
            case When::atSoundWrite:
                ASSERT_TRUE(TestSupport::processEventsUntil([] { return cancelCalled.load(); }, 60000));
                break;
        }
        double shownSeconds = 0;
        if (!writerCancels) {
            ASSERT_EQ(delegate.finished, 0) << "the conversion ended before the cancel";
            // What had been written when the cancel came, by the last progress shown.
            if (progressed()) shownSeconds = delegate.progressValues.back() * double(c.source.frames) / kRate;
            cancelledAt = Clock::now();
            converter->cancel();
            cancelCalled = true;
        }
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return delegate.finished > 0; }, 60000));
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cancelledAt).count();

        EXPECT_EQ(converter->status(), int(XQVanoConverterStatus::cancelled));
        EXPECT_EQ(events.waitForEvents(1).size(), 1u);
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("A001.mov")));
        const QString kept = converter->destinationURL().toLocalFile();
        const qint64 frames = videoFrames(kept);
        std::printf("[ cancel   ] %-32s %5lld ms to the finish, %4lld frames kept (%.0f shown before)\n", c.stage,
                    static_cast<long long>(elapsed), static_cast<long long>(frames), shownSeconds * kRate);
        EXPECT_LT(elapsed, kGenerousCancelMs);
        // No more than what was written plus a second of pictures; nothing begins to be written after the cancel
        // but the one sample the channel may be handing over at that moment.
        EXPECT_GE(frames, 0) << "the partial file cannot be read";
        EXPECT_LE(frames, qint64(shownSeconds * kRate) + kRate);
        EXPECT_LE(videoWritesAfterCancel, 1);
        // A second of sound was written before the writer cancelled: it stays, under the partial name.
        if (frames > 0 || c.when == When::atSoundWrite) {
            EXPECT_EQ(kept, folder.filePath("A001 (partial).mov"));
        }
        converter->setDelegate(nullptr);
    }
}

// The sound of a conversion runs ahead of its pictures while both are converted; a cancelled one's partial file
// still ends its tracks together, within a frame, wherever the cancel came. (Into an encoder that reorders its
// pictures, the pictures may outlast the sound by its reordering, two frames: what was written stays.)
TEST(ConverterControl, ACancelledConversionsPartialFileEndsItsTracksTogether) {
    const struct {
        const char* source;
        FourCharCode videocodec;
    } sources[] = {{"prores", XQVKFourCC("apcs")}, {"h264", XQVKFourCC("apco")}};
    for (const auto& s : sources) {
        const QString source = TestSupport::makeClip(sourceSpec(s.source, kSourceFrames));
        ASSERT_FALSE(source.isEmpty());
        // Near the start, in the middle and near the end, where the sound may have been read to its end.
        for (const int at : {kSourceFrames / 10, kSourceFrames / 2, kSourceFrames * 9 / 10}) {
            SCOPED_TRACE(std::string(s.source) + " at frame " + std::to_string(at));
            ScratchFolder folder;
            DelegateRecorder delegate;
            const auto converter =
                converterForClip(loadedSourceClip(source), settingsFor(s.videocodec), folder.path(), "A001");
            ASSERT_TRUE(converter);
            converter->setDelegate(&delegate);
            converter->start();
            ASSERT_TRUE(TestSupport::processEventsUntil(
                [&] {
                    return !delegate.progressValues.empty() && delegate.progressValues.back() * kSourceFrames >= at;
                },
                60000));
            ASSERT_EQ(delegate.finished, 0) << "the conversion ended before the cancel";
            converter->cancel();
            ASSERT_TRUE(TestSupport::processEventsUntil([&] { return delegate.finished > 0; }, 60000));
            EXPECT_EQ(converter->status(), int(XQVanoConverterStatus::cancelled));
            const QString kept = converter->destinationURL().toLocalFile();
            ASSERT_EQ(kept, folder.filePath("A001 (partial).mov"));
            const TestSupport::ProbeResult probe = TestSupport::probe(kept);
            ASSERT_TRUE(probe.ok);
            const auto video = probe.first(QStringLiteral("video"));
            const auto audio = probe.first(QStringLiteral("audio"));
            ASSERT_TRUE(video && audio);
            std::printf("[ partial  ] %-6s at frame %3d: %.3f s of pictures, %.3f s of sound\n", s.source, at,
                        video->duration, audio->duration);
            EXPECT_GT(video->duration, 0);
            EXPECT_NEAR(audio->duration, video->duration, 1.0 / kRate);
            converter->setDelegate(nullptr);
        }
    }
}

TEST(ConverterControl, PausedAndResumedWritesTheSameFramesAndRestsWhilePaused) {
    const QString source = TestSupport::makeClip(sourceSpec("h264", kSourceFrames));
    ASSERT_FALSE(source.isEmpty());
    // Long-GOP output (its encoder holds pictures while paused) and intra-frame output.
    for (const FourCharCode videocodec : {XQVKFourCC("avc1"), XQVKFourCC("apcn")}) {
        SCOPED_TRACE(NSStringFromFourCC(videocodec).toStdString());
        ScratchFolder folder;
        std::vector<QByteArray> checksums;
        std::vector<QString> outputs;
        for (const bool pausing : {false, true}) {
            DelegateRecorder delegate;
            const auto converter =
                converterForClip(loadedSourceClip(source), settingsFor(videocodec), folder.path(), pausing ? "p" : "u");
            ASSERT_TRUE(converter);
            converter->setDelegate(&delegate);
            converter->start();
            if (pausing) {
                ASSERT_TRUE(TestSupport::processEventsUntil(
                    [&] {
                        return !delegate.progressValues.empty() &&
                               delegate.progressValues.back() * kSourceFrames >= kSourceFrames / 4;
                    },
                    60000));
                converter->pause();
                // Half a second to come to rest, then a second in which the process should do next to nothing.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                const double before = processorSeconds();
                std::this_thread::sleep_for(std::chrono::seconds(1));
                const double used = processorSeconds() - before;
                std::printf("[ paused   ] %.3f s of processor time in 1 s\n", used);
                EXPECT_LT(used, 0.25);
                TestSupport::processEventsUntil([] { return false; }, 200);
                EXPECT_EQ(delegate.finished, 0);
                EXPECT_EQ(converter->status(), int(XQVanoConverterStatus::paused));
                converter->resume();
            }
            ASSERT_TRUE(delegate.waitForFinish(120000));
            EXPECT_EQ(converter->status(), int(XQVanoConverterStatus::finished));
            EXPECT_EQ(converter->error(), nullptr);
            const QString output = converter->destinationURL().toLocalFile();
            EXPECT_EQ(videoFrames(output), kSourceFrames);
            checksums.push_back(frameChecksums(output));
            outputs.push_back(output);
            ASSERT_FALSE(checksums.back().isEmpty());
            converter->setDelegate(nullptr);
        }
        if (videocodec == XQVKFourCC("apcn")) {
            EXPECT_TRUE(checksums[0] == checksums[1])
                << "the paused output's frames differ from the uninterrupted one's";
        } else {
            // libx264's choices depend in small ways on what its fresh heap blocks happen to hold (with glibc's
            // MALLOC_PERTURB_ set, two encodes of one clip in one process are identical; without it they differ
            // from time to time whether paused or not). So the sound and every picture's timing must be the same,
            // and every picture must be the same picture: two encodes of one frame differ by no worse than 41 dB,
            // a neighbouring frame of this clip in its place comes to 26 dB at best.
            EXPECT_TRUE(withoutPictureSums(checksums[0]) == withoutPictureSums(checksums[1]))
                << "the paused output's sound or frame timing differs from the uninterrupted one's";
            const double lowest = lowestPictureMatch(outputs[0], outputs[1]);
            std::printf("[ paused   ] lowest picture match %.1f dB\n", lowest);
            EXPECT_GT(lowest, 35.0) << "the paused output's pictures differ from the uninterrupted one's";
        }
    }
}
