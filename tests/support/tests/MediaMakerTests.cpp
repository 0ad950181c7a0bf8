/*
 * Checks the clip maker against the real ffmpeg by making clips and comparing what probing them
 * reports with the ClipSpec asked for. The last test checks sharing between processes: it starts
 * this same executable several times on the first test, with a counting ffmpeg and a media folder
 * of its own. The first test thus also serves as the workload of the last one, and must pass when
 * run alone.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <future>
#include <vector>

#include "tests/support/MediaMaker.h"
#include "tests/support/Process.h"

using namespace TestSupport;

TEST(MediaMaker, MakesH264WithStereoAudioAndTimecode) {
    ClipSpec spec;
    spec.timecode = "01:00:00:00";
    const QString path = makeClip(spec);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(makeClip(spec), path) << "the same spec is made once";

    const ProbeResult result = probe(path, true);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const auto video = result.first("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codecName, "h264");
    EXPECT_EQ(video->width, 1280);
    // The spec sets no frame count, size or rate here, so these expectations pin the defaults of
    // ClipSpec.
    EXPECT_EQ(video->frameCount, 10);
    EXPECT_DOUBLE_EQ(video->frameRate(), 25.0);
    const auto audio = result.first("audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_EQ(result.timecode(), "01:00:00:00");
}

TEST(MediaMaker, MakesProResAtNtscRateWithMonoTracks) {
    ClipSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.rate = "30000/1001";
    spec.videoCodec = "prores";
    spec.proresProfile = 3;
    spec.audioChannels = 1;
    spec.audioTracks = 2;
    spec.frames = 5;
    // No timecode or packets are asked about in this probe; the packets are read by a separate
    // call below, on the clip the same spec names.
    const ProbeResult result = probe(makeClip(spec));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.first("video")->codecTag, "apch");
    // 30000/1001 is 29.97003, within the tolerance of 0.001.
    EXPECT_NEAR(result.first("video")->frameRate(), 29.97, 0.001);
    EXPECT_EQ(result.streamsOfType("audio").size(), 2u);
    EXPECT_FALSE(probePackets(makeClip(spec)).empty());
}

TEST(MediaMaker, ProbeOfMissingFileReportsError) {
    const ProbeResult result = probe("/nonexistent/clip.mov");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
}

// Test cases run as processes of their own and often want the same clip at once: ffmpeg runs once for it.
TEST(MediaMaker, MakesAClipOnceWhenManyProcessesAskAtOnce) {
    const QString realFFmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(realFFmpeg.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString bin = folder.filePath(QStringLiteral("bin"));
    const QString media = folder.filePath(QStringLiteral("media"));
    const QString runs = folder.filePath(QStringLiteral("runs"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // An ffmpeg that notes each run before doing the real work.
    QFile counting(bin + QStringLiteral("/ffmpeg"));
    ASSERT_TRUE(counting.open(QIODevice::WriteOnly));
    // The script adds one line per start and then replaces itself with the real ffmpeg by its full
    // path. A bare name would find the script again, as its folder comes first in PATH.
    counting.write(QStringLiteral("#!/bin/sh\necho run >> '%1'\nexec '%2' \"$@\"\n").arg(runs, realFFmpeg).toUtf8());
    counting.close();
    counting.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Four copies of this executable run a test that makes one clip, all at the same time.
    const QStringList arguments{QStringLiteral("PATH=") + bin + u':' + qEnvironmentVariable("PATH"),
                                QStringLiteral("VELLORIN_TEST_MEDIA_DIR=") + media,
                                QCoreApplication::applicationFilePath(),
                                QStringLiteral("--gtest_filter=MediaMaker.MakesH264WithStereoAudioAndTimecode")};
    // env changes PATH and the media folder for the children only. The folder is new, so no clip
    // made earlier can hide a missing run. The filter names the first test literally: if that test
    // is renamed and nothing matches, no ffmpeg starts and the runs file read below does not
    // exist.
    std::vector<std::future<ProcessResult>> makers;
    for (int i = 0; i < 4; ++i) {
        // The async policy gives each child a thread of its own; a deferred one would run them one
        // after another inside get(), and they would not compete. The arguments are captured by
        // reference, which holds because each future is waited for in this scope.
        makers.push_back(std::async(std::launch::async, [&arguments] {
            return runProcess(QStringLiteral("/usr/bin/env"), arguments, 120000);
        }));
    }
    for (auto& maker : makers) {
        const ProcessResult run = maker.get();
        EXPECT_TRUE(run.finished && run.exitCode == 0) << run.standardOutput.toStdString();
    }

    QFile ranFile(runs);
    ASSERT_TRUE(ranFile.open(QIODevice::ReadOnly));
    // Each start appends "run" and a newline, so a second ffmpeg would make this "run\nrun\n".
    EXPECT_EQ(ranFile.readAll().toStdString(), "run\n") << "ffmpeg ran once";
    const QStringList left = QDir(media).entryList(QDir::Files);
    // An assertion and not an expectation, because first() below needs a list that is not empty.
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString() << ": no lock or partial file left behind";
    EXPECT_TRUE(left.first().endsWith(QLatin1String(".mov")));
}
