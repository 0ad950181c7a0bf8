// The frame pump on clips the ffmpeg program made, over the kit's reader and writer, against ffmpeg's own conversion
// of the same clip with the same rate settings: codec, size, pixel format, frame and sound sample counts, duration
// and PSNR against the source scaled by ffmpeg; anamorphic sources, and sources and destinations that fail.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "PellixKit/Media/FileConverter.h"
#include "PellixKit/Media/PLXSampleCoreVideoBuffer.h"
#include "PellixKit/Media/PLXVideoKitMovieReader.h"
#include "PellixKit/Media/PLXVideoKitMovieWriter.h"
#include "Platform/ThreadBudget.h"
#include "tests/PellixKit/Media/FFmpegComparisons.h"

namespace PellixKit::FileConverterAgainstFFmpegTesting {

using namespace FFmpegComparisons;
using Codec = TranscodePreset::OutputCodec;
using Format = TranscodePreset::OutputFormat;

namespace {

constexpr std::int64_t kBitrate = 4000000;
// The box the sources are scaled into, two thirds of their size.
constexpr int kBoxWidth = 640, kBoxHeight = 360;

// 960 × 540 ProRes 422 HQ, ten frames (0.4 s: enough for the encoders' frame types and the sound's priming and end),
// with stereo sound in the codec given.
QString proResClip(const QString& audioCodec) {
    return sharedClip("pump-prores-540p-10f-" + audioCodec + ".mov", {"-f",
                                                                      "lavfi",
                                                                      "-i",
                                                                      "testsrc2=size=960x540:rate=25",
                                                                      "-f",
                                                                      "lavfi",
                                                                      "-i",
                                                                      "sine=frequency=440:sample_rate=48000",
                                                                      "-filter_complex",
                                                                      "[1]aformat=channel_layouts=stereo",
                                                                      "-t",
                                                                      "0.4",
                                                                      "-c:v",
                                                                      "prores_ks",
                                                                      "-profile:v",
                                                                      "3",
                                                                      "-pix_fmt",
                                                                      "yuv422p10le",
                                                                      "-c:a",
                                                                      audioCodec});
}

TranscodePreset preset(Codec codec, Format format, std::optional<TranscodePreset::PresetSize> box) {
    TranscodePreset p;
    p.name = "pump";
    p.codec = codec;
    p.format = format;
    p.scaledSize = box;
    p.targetBitrate = kBitrate;
    return p;
}

void convert(const QString& source, const QString& destination, const TranscodePreset& p) {
    auto reader = PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(source));
    auto writer = PLXVideoKitMovieWriter::withURL(QUrl::fromLocalFile(destination), p.format);
    FileConverter converter(reader, writer, p);
    converter.process();
}

// The mean squared error of each frame of `movie` against the source scaled by ffmpeg, as PSNR.
double psnrAgainstScaledSource(const QString& movie, const QString& source, int width, int height) {
    QTemporaryDir folder;
    const QString stats = folder.filePath("psnr.log");
    const QString filter = QStringLiteral(
                               "[1:v]scale=%1:%2:flags=bicubic+accurate_rnd,format=yuv420p[r];"
                               "[0:v]format=yuv420p[o];[o][r]psnr=stats_file=%3")
                               .arg(width)
                               .arg(height)
                               .arg(stats);
    QString error;
    if (!TestSupport::runFFmpeg({"-i", movie, "-i", source, "-lavfi", filter, "-f", "null", "-"}, &error)) {
        ADD_FAILURE() << error.toStdString();
        return 0;
    }
    double mse = 0;
    int frames = 0;
    for (const QByteArray& line : readAll(stats).split('\n')) {
        const int at = line.indexOf("mse_avg:");
        if (at < 0) continue;
        mse += line.mid(at + 8).split(' ').first().toDouble();
        ++frames;
    }
    return frames ? 10 * std::log10(255.0 * 255.0 / (mse / frames)) : 0;
}

qint64 durationTicks(const TestSupport::ProbeStream& stream) {
    return stream.raw.value("duration_ts").toVariant().toLongLong();
}

// Ours and ffmpeg's conversion of the source agree in what ffprobe says and in quality.
void compareWithFFmpeg(const QString& source, Codec codec, Format format, const QStringList& ffmpegVideo) {
    QTemporaryDir folder;
    const QString extension = format == Format::mov ? ".mov" : ".mp4";
    const QString ours = folder.filePath("ours" + extension), theirs = folder.filePath("theirs" + extension);
    convert(source, ours, preset(codec, format, TranscodePreset::PresetSize{kBoxWidth, kBoxHeight}));
    ASSERT_TRUE(TestSupport::runFFmpeg(
        QStringList{
            "-i", source, "-vf",
            QStringLiteral("scale=%1:%2:flags=bicubic+accurate_rnd,format=yuv420p").arg(kBoxWidth).arg(kBoxHeight)} +
        ffmpegVideo + QStringList{"-b:v", "4M", "-c:a", "copy", theirs}));
    const TestSupport::ProbeResult a = TestSupport::probe(ours, true), b = TestSupport::probe(theirs, true);
    ASSERT_TRUE(a.ok && b.ok) << a.error.toStdString() << b.error.toStdString();
    const TestSupport::ProbeStream va = *a.first("video"), vb = *b.first("video");
    EXPECT_EQ(va.codecName, vb.codecName);
    EXPECT_EQ(va.width, kBoxWidth);
    EXPECT_EQ(va.height, kBoxHeight);
    EXPECT_EQ(va.pixelFormat, "yuv420p");
    EXPECT_EQ(va.frameCount, vb.frameCount);
    EXPECT_NEAR(va.duration, vb.duration, 1.0 / 25 + 1e-6);
    ASSERT_TRUE(a.first("audio") && b.first("audio"));
    EXPECT_EQ(a.first("audio")->codecName, b.first("audio")->codecName);
    EXPECT_EQ(a.first("audio")->channels, 2);
    EXPECT_EQ(durationTicks(*a.first("audio")), durationTicks(*b.first("audio")));
    const double ourDB = psnrAgainstScaledSource(ours, source, kBoxWidth, kBoxHeight);
    const double theirDB = psnrAgainstScaledSource(theirs, source, kBoxWidth, kBoxHeight);
    EXPECT_GE(ourDB, theirDB - 0.3);
    std::fprintf(stderr,
                 "%s against the source scaled by ffmpeg: ours %.2f dB, ffmpeg's %.2f dB; %lld and %lld bytes\n",
                 qPrintable(va.codecName), ourDB, theirDB, QFileInfo(ours).size(), QFileInfo(theirs).size());
}

}  // namespace

TEST(FileConverterAgainstFFmpeg, ProResWithPCMToH264Movie) {
    // The encoder's threads as the writer's encoder has them (one and a half a core for x264): x264's output
    // depends on its thread count (0.33 dB here between 6 and 12 threads).
    const QString threads = QString::number(std::max(1, Platform::codecThreadCount() * 3 / 2));
    compareWithFFmpeg(proResClip("pcm_s16le"), Codec::h264, Format::mov, {"-c:v", "libx264", "-threads", threads});
}

TEST(FileConverterAgainstFFmpeg, ProResWithAACToHEVCMP4) {
    compareWithFFmpeg(proResClip("aac"), Codec::h265, Format::mp4,
                      {"-c:v", "libx265", "-tag:v", "hvc1", "-threads", QString::number(Platform::codecThreadCount())});
}

TEST(FileConverterAgainstFFmpeg, AnamorphicSourceGetsSquarePixels) {
    const QString source = sharedClip("pump-anamorphic-1440x1080.mov",
                                      {"-f", "lavfi", "-i", "testsrc2=size=1440x1080:rate=25", "-frames:v", "5", "-vf",
                                       "setsar=4/3", "-c:v", "prores_ks", "-profile:v", "0"});
    QTemporaryDir folder;
    const QString out = folder.filePath("square.mov");
    // Shown 1920 × 1080, boxed at half that: the 1440 stored columns become 960 square pixels, not 720.
    convert(source, out, preset(Codec::h264, Format::mov, TranscodePreset::PresetSize{960, 540}));
    const TestSupport::ProbeResult probe = TestSupport::probe(out, true);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    const TestSupport::ProbeStream video = *probe.first("video");
    EXPECT_EQ(video.width, 960);
    EXPECT_EQ(video.height, 540);
    EXPECT_TRUE(video.sampleAspectRatio.isEmpty() || video.sampleAspectRatio == "1:1" ||
                video.sampleAspectRatio == "0:1")
        << video.sampleAspectRatio.toStdString();
    EXPECT_EQ(video.frameCount, 5);
}

TEST(FileConverterAgainstFFmpeg, SourcesAndDestinationsThatFail) {
    QTemporaryDir folder;
    const QString source = proResClip("pcm_s16le");
    // PCM into MP4: the writer's reason reaches the caller, the sound is never dropped silently.
    EXPECT_ANY_THROW(convert(source, folder.filePath("pcm.mp4"), preset(Codec::h264, Format::mp4, {})));
    // A destination that exists is refused before anything is written.
    const QString existing = folder.filePath("existing.mov");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    EXPECT_ANY_THROW(convert(source, existing, preset(Codec::h264, Format::mov, {})));
    EXPECT_EQ(readAll(existing), "keep");
    // A source cut short in the middle of its pictures: the reader's error, never a shorter movie as a success.
    const QString cut = folder.filePath("cut.mov");
    {
        const QByteArray whole = readAll(
            sharedClip("pump-h264-cut-source.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-frames:v",
                                                    "50", "-c:v", "libx264", "-movflags", "+faststart"}));
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(whole.left(whole.size() * 2 / 3));
    }
    EXPECT_ANY_THROW(convert(cut, folder.filePath("from-cut.mov"), preset(Codec::h264, Format::mov, {})));
    // Sound only and pictures only convert.
    const QString sound =
        sharedClip("pump-sound-only.mov", {"-f", "lavfi", "-i", "sine=duration=0.5", "-c:a", "pcm_s16le"});
    const QString soundOut = folder.filePath("sound.mov");
    convert(sound, soundOut, preset(Codec::h264, Format::mov, {}));
    const TestSupport::ProbeResult soundProbe = TestSupport::probe(soundOut);
    EXPECT_TRUE(soundProbe.first("audio") && !soundProbe.first("video"));
    const QString pictures = sharedClip("pump-pictures-only.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25",
                                                                   "-frames:v", "10", "-c:v", "prores_ks"});
    const QString picturesOut = folder.filePath("pictures.mov");
    convert(pictures, picturesOut, preset(Codec::h265, Format::mov, TranscodePreset::PresetSize{160, 160}));
    const TestSupport::ProbeResult picturesProbe = TestSupport::probe(picturesOut, true);
    ASSERT_TRUE(picturesProbe.first("video"));
    EXPECT_EQ(picturesProbe.first("video")->codecName, "hevc");
    EXPECT_EQ(picturesProbe.first("video")->width, 160);
    EXPECT_EQ(picturesProbe.first("video")->height, 90);
    EXPECT_EQ(picturesProbe.first("video")->frameCount, 10);
}

}  // namespace PellixKit::FileConverterAgainstFFmpegTesting
