#include <gtest/gtest.h>

#include "tests/support/MediaMaker.h"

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
    const ProbeResult result = probe(makeClip(spec));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.first("video")->codecTag, "apch");
    EXPECT_NEAR(result.first("video")->frameRate(), 29.97, 0.001);
    EXPECT_EQ(result.streamsOfType("audio").size(), 2u);
    EXPECT_FALSE(probePackets(makeClip(spec)).empty());
}

TEST(MediaMaker, ProbeOfMissingFileReportsError) {
    const ProbeResult result = probe("/nonexistent/clip.mov");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
}
