// What a conversion puts into its output, end to end over clips made with ffmpeg and read back with ffprobe
// and ffmpeg: sound tracks of different lengths and start times mixed into one, the burnt-in timecode of a
// retimed clip, overlay texts made from the batch's computed values, an anamorphic picture fitted into a
// target, the program's version in the file, and AAC sound as long as its source says.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Vano/Pipeline/XQVanoSettingsKeys.h"
#include "tests/Vano/Pipeline/ConverterTestSupport.h"
#include "tests/support/AudioMeasure.h"

using namespace PipelineTests;

namespace {

// A clip made once per test run by ffmpeg from lavfi sources; `inputs` come before the output name.
QString lavfiClip(const QString& name, const QStringList& inputs) {
    // ffmpeg takes the output name last, so the partial path is appended to the arguments. On
    // failure the reason goes to stderr, and the tests check the returned path for being empty
    // before they use it.
    return TestSupport::makeShared(name, [&](const QString& partial) {
        QString error;
        if (TestSupport::runFFmpeg(inputs + QStringList{partial}, &error)) return true;
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(error));
        return false;
    });
}

// Small pictures for `seconds`, then the given sound inputs, each mapped to a track of its own.
QStringList picturesAndSound(double seconds, const QStringList& soundInputs, int soundTracks) {
    QStringList arguments{"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=64x36:rate=25:duration=%1").arg(seconds)};
    // Once a -map is given, ffmpeg stops choosing streams by itself, so the pictures have to be
    // mapped as well as the sound.
    arguments << soundInputs << "-map"
              << "0:v";
    // Input 0 is the pictures, so sound inputs count from 1: two tracks give "-map 1 -map 2",
    // which also fixes their order in the file. Callers append the sound codec afterwards.
    for (int track = 1; track <= soundTracks; ++track) arguments << "-map" << QString::number(track);
    arguments << "-c:v"
              << "libx264"
              << "-preset"
              << "ultrafast"
              << "-pix_fmt"
              << "yuv420p";
    return arguments;
}

// 320 x 180 pictures at 25 fps from 01:00:00:00, on reel A003, without sound.
QString reelClip() {
    // Two seconds at 25 a second make 50 pictures. The start timecode and the reel name are what
    // the {{timecode}} and {{reel}} tokens resolve from in the tests below.
    return lavfiClip("correctness-reel.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=2", "-c:v",
                                              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-timecode",
                                              "01:00:00:00", "-metadata:s:v:0", "reel_name=A003"});
}

XQVanoBatchSettingsPtr proxySettings(qint64 audiocodec = XQVKFourCC("lpcm")) {
    // A new object on each call, so a test that adds overlays or scaling does not change the
    // settings of another. Rows whose source has no sound pass "none" as the audio codec.
    auto settings = std::make_shared<XQVanoBatchSettings>();
    settings->setVideocodec(XQVKFourCC("apco"));
    settings->setAudiocodec(audiocodec);
    settings->setOutputType(0);
    return settings;
}

// A text overlay across the top quarter of the picture.
QVariantMap textOverlay(const QString& text) {
    // The bounds are fractions of the picture: origin 0, 0, full width and a quarter of the
    // height. expectBurntText compares just that quarter, so the two must change together.
    return {{"overlayType", "textOverlay"},
            {"bounds", "{{0, 0}, {1, 0.25}}"},
            {"tokenString", text},
            {"fontName", "DejaVu Sans"},
            {"fontColor", "rgba(1.000000,1.000000,0.000000,1.000000)"},
            {"backgroundColor", "rgba(0.000000,0.000000,0.500000,1.000000)"},
            {"textAlignment", 0},
            {"fontSizePercentage", 0.2}};
}

struct Converted {
    XQVanoFileConverterPtr converter;
    QString path;
    TestSupport::ProbeResult probe;
};

Converted run(const XQVanoFileConverterPtr& converter) {
    Converted result{converter, {}, {}};
    // A null converter gives a result with an empty path and no probe, and nothing is started.
    if (!converter) return result;
    DelegateRecorder delegate;
    converter->setDelegate(&delegate);
    converter->start();
    EXPECT_TRUE(delegate.waitForFinish(120000));
    // The recorder is a local while the converter lives on in the result, so the pointer has to be
    // cleared before returning.
    converter->setDelegate(nullptr);
    EXPECT_EQ(converter->error(), nullptr) << converter->error()->localizedDescription().toStdString();
    result.path = converter->destinationURL().toLocalFile();
    result.probe = TestSupport::probe(result.path, true);
    EXPECT_TRUE(result.probe.ok) << result.probe.error.toStdString();
    return result;
}

Converted convert(const QString& source, const XQVanoBatchSettingsPtr& settings, const ScratchFolder& folder,
                  const QString& name = QStringLiteral("out")) {
    // The output lands in the caller's folder, which therefore has to outlive the use of the
    // returned path.
    return run(converterForClip(loadedSourceClip(source), settings, folder.path(), name));
}

// The luma of picture `index` of the file, as ffmpeg decodes it; empty when it cannot.
QByteArray lumaOfPicture(const QString& path, int index) {
    // The index is part of the name, so two pictures taken from one file do not overwrite each
    // other.
    const QString raw = path + QStringLiteral(".%1.y").arg(index);
    // The backslash keeps ffmpeg's filter parser from reading the comma as the start of another
    // filter. Pictures count from 0, and gray output is one byte a pixel, so a 320 x 180 picture
    // gives 57,600 bytes.
    if (!TestSupport::runFFmpeg({"-i", path, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(index), "-frames:v", "1",
                                 "-f", "rawvideo", "-pix_fmt", "gray", raw}))
        return {};
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How many pixels of the first `rows` rows differ by more than a coding error.
int differingPixels(const QByteArray& a, const QByteArray& b, int width, int rows) {
    // Buffers of unequal size, or too short, count as wholly different. A picture that could not
    // be decoded thus fails the comparison, even when both sides are empty.
    if (a.size() != b.size() || a.size() < width * rows) return width * rows;
    // The bytes go through uint8_t because char may be signed, which would turn 200 into -56.
    // Lumas of 200 and 176 differ by 24 and still count as equal; 200 and 175 do not.
    int differing = 0;
    for (int index = 0; index < width * rows; ++index)
        differing += std::abs(int(uint8_t(a[index])) - int(uint8_t(b[index]))) > 24 ? 1 : 0;
    return differing;
}

// Checks the overlay drawn at picture `index` of `converted` against the same conversion of the same clip with
// the text `expected` written out.
void expectBurntText(const Converted& converted, int index, const XQVanoSourceClipItemPtr& clip,
                     const XQVanoBatchSettingsPtr& settings, const QString& expected) {
    ScratchFolder folder;
    // This changes the caller's settings object, replacing its overlays with the literal text, so
    // the conversion under test must already be finished. Its other settings, such as the frame
    // rate, carry over to the reference.
    settings->setEnableOverlayOptions(true);
    settings->setOverlayItems({textOverlay(expected)});
    const Converted reference = run(converterForClip(clip, settings, folder.path(), "reference"));
    const auto video = converted.probe.first("video");
    ASSERT_TRUE(video);
    const QByteArray burnt = lumaOfPicture(converted.path, index);
    ASSERT_FALSE(burnt.isEmpty());
    // For a 320 x 180 picture this compares the top 45 rows, 14,400 pixels, and tolerates 8 that
    // differ.
    EXPECT_LE(differingPixels(burnt, lumaOfPicture(reference.path, index), video->width, video->height / 4), 8)
        << "the overlay at picture " << index << " does not read " << expected.toStdString();
}

using Row = std::function<void()>;

}  // namespace

TEST(ConversionCorrectness, WhatTheOutputHolds) {
    // Each row is a name and a lambda returning void, as ASSERT macros require. A failed ASSERT
    // leaves just its own lambda, so the remaining rows still run.
    const std::vector<std::pair<const char*, Row>> rows = {
        {"sound tracks of 3 s and 1 s: the mix lasts as long as the longest",
         [] {
             const QString source = lavfiClip(
                 "correctness-mixed-lengths.mov",
                 picturesAndSound(
                     3, {"-f", "lavfi", "-i", "sine=f=440:d=3:r=48000", "-f", "lavfi", "-i", "sine=f=880:d=1:r=48000"},
                     2) +
                     QStringList{"-c:a", "pcm_s16le"});
             ASSERT_FALSE(source.isEmpty());
             ScratchFolder folder;
             const Converted out = convert(source, proxySettings(), folder);
             const auto audio = out.probe.streamsOfType("audio");
             // The two mono tracks come out as the left and right channels of a single stereo
             // track.
             ASSERT_EQ(audio.size(), 1u);
             EXPECT_EQ(audio[0].channels, 2);
             EXPECT_NEAR(audio[0].duration, 3.0, 1.0 / 48000);
             const auto channels = TestSupport::decodedFirstChannels(out.path, 0, 2);
             // Three seconds at 48,000 samples a second make 144,000 in each channel, the shorter
             // one included.
             ASSERT_EQ(channels[0].size(), 144000u);
             ASSERT_EQ(channels[1].size(), 144000u);
             EXPECT_NEAR(TestSupport::sineFrequency(channels[0], 48000), 440, 2);
             // The first second holds the 880 Hz tone. The silence check starts 100 samples later,
             // about 2 ms, to stay clear of the edge where the tone ends.
             const std::vector<float> shortOne(channels[1].begin(), channels[1].begin() + 48000);
             const std::vector<float> after(channels[1].begin() + 48100, channels[1].end());
             EXPECT_NEAR(TestSupport::sineFrequency(shortOne, 48000), 880, 2);
             EXPECT_EQ(TestSupport::peakLevel(after), 0.0f) << "the ended track is padded with silence";
         }},
        {"sound tracks starting 0.5 s apart keep their places",
         [] {
             // Each track holds a tone from 1.0 s of the movie; the second starts at 0.5 s (an edit list).
             const QString source =
                 lavfiClip("correctness-offset-starts.mov",
                           {"-f",         "lavfi",
                            "-i",         "testsrc2=size=64x36:rate=25:duration=3",
                            "-f",         "lavfi",
                            "-i",         "aevalsrc=exprs='if(gte(t,1),sin(880*PI*t),0)':s=48000:d=3",
                            "-itsoffset", "0.5",
                            "-f",         "lavfi",
                            "-i",         "aevalsrc=exprs='if(gte(t,0.5),sin(880*PI*t),0)':s=48000:d=2.5",
                            "-map",       "0:v",
                            "-map",       "1:a",
                            "-map",       "2:a",
                            "-c:v",       "libx264",
                            "-preset",    "ultrafast",
                            "-pix_fmt",   "yuv420p",
                            "-c:a",       "pcm_s16le"});
             ASSERT_FALSE(source.isEmpty());
             ScratchFolder folder;
             const Converted out = convert(source, proxySettings(), folder);
             const auto audio = out.probe.first("audio");
             ASSERT_TRUE(audio);
             EXPECT_NEAR(audio->startTime, 0.0, 1e-6);
             // The second track is 2.5 s long and starts at 0.5 s, so both tracks end at 3.0 s.
             EXPECT_NEAR(audio->duration, 3.0, 1.0 / 48000);
             const auto channels = TestSupport::decodedFirstChannels(out.path, 0, 2);
             // sin(880*PI*t) is a 440 Hz tone. The second input switches on at 0.5 s of its own
             // time and is shifted by another 0.5 s, so both are heard from 1.0 s. If the offset
             // were lost, channel 1 would start at 0.5 s.
             for (size_t channel = 0; channel < 2; ++channel)
                 EXPECT_NEAR(TestSupport::soundOnset(channels[channel], 48000, 440), 1.0, 0.001) << channel;
         }},
        {"a 25 fps clip retimed to 24 burns in the timecode its track says",
         [] {
             const QString source = reelClip();
             ASSERT_FALSE(source.isEmpty());
             const XQVanoSourceClipItemPtr clip = loadedSourceClip(source);
             ASSERT_TRUE(clip);
             auto settings = proxySettings(XQVKFourCC("none"));
             settings->setFramerate(kXQVKFrameRate24);
             settings->setEnableOverlayOptions(true);
             settings->setOverlayItems({textOverlay("{{timecode}}")});
             ScratchFolder folder;
             const Converted out = run(converterForClip(clip, settings, folder.path(), "retimed"));
             const auto video = out.probe.first("video");
             ASSERT_TRUE(video);
             EXPECT_EQ(video->rFrameRate, "24/1");
             // Retiming keeps the 50 source pictures and plays them at 24 a second; a resampled
             // clip of the same two seconds would have 48.
             EXPECT_EQ(video->frameCount, 50);
             // What the timecode track says of output picture 48: two seconds at 24 fps after its start.
             const auto start =
                 XQVKTimeCodeDescription::timecodeWithStringFramerate(out.probe.timecode(), kXQVKFrameRate24);
             ASSERT_TRUE(start) << out.probe.timecode().toStdString();
             // 48 / 24 is exactly two seconds. Counted at the source's 25 a second, picture 48
             // would read 01:00:01:23, so this picture tells the two rates apart.
             const QString atPicture48 = start->timecodeByAddingFrames(48)->timecodeString();
             EXPECT_EQ(atPicture48, "01:00:02:00");
             // Comes last because the helper overwrites the overlay items in settings.
             expectBurntText(out, 48, clip, settings, atPicture48);
         }},
        {"overlay tokens come from the computed metadata, as the names do",
         [] {
             const QString source = reelClip();
             ASSERT_FALSE(source.isEmpty());
             XQVanoBatchBuilder::SourceClips clips;
             // Twelve clips take the counter past one digit, so its zero padding shows in the
             // names.
             for (int index = 0; index < 12; ++index) clips.push_back(loadedSourceClip(source));
             ASSERT_TRUE(clips.back());
             auto settings = proxySettings(XQVKFourCC("none"));
             ScratchFolder folder;
             settings->setDestinationFolderURL(QUrl::fromLocalFile(folder.path()));
             settings->setFileNameTemplate("{{reel}}_{{autoincrement}}");
             settings->setEnableOverlayOptions(true);
             settings->setOverlayItems({textOverlay("{{reel}}_{{autoincrement}} {{outputDimensions}}")});
             XQVanoBatchBuilder builder;
             builder.setSourceClips(clips);
             builder.setBatchSettings(settings);
             EXPECT_TRUE(builder.testOutputFiles()) << builder.errorList().size();
             const auto converters = builder.arrayOfFileConverters();
             ASSERT_EQ(converters.size(), 12u);
             // Looks at the resolved text inside the video settings of each converter, without
             // rendering: a token that found no value would leave the word "undefined".
             for (const auto& converter : converters) {
                 const QVariantList overlays = converter->videoSettings()
                                                   .value(kXQVanoFxOptionsKey)
                                                   .toMap()
                                                   .value(kXQVanoFxOverlayItemsKey)
                                                   .toList();
                 ASSERT_EQ(overlays.size(), 1);
                 EXPECT_FALSE(overlays[0].toMap().value("tokenString").toString().contains("undefined"))
                     << overlays[0].toMap().value("tokenString").toString().toStdString();
             }
             // One conversion stands for the batch. Index 3 gives "03", so the counter starts at 0
             // and is two digits wide.
             const Converted fourth = run(converters[3]);
             EXPECT_EQ(QFileInfo(fourth.path).fileName(), "A003_03.mov");
             // Passes fresh settings, since the helper replaces overlay items and the batch's own
             // object holds the token text.
             expectBurntText(fourth, 0, clips[3], proxySettings(XQVKFourCC("none")), "A003_03 320x180");
         }},
        {"an anamorphic 16:9 picture fitted into a square keeps its shape",
         [] {
             // 1440 x 1080 with 4:3 pixels, small: 144 x 108 shown as 192 x 108.
             const QString source =
                 lavfiClip("correctness-anamorphic.mov",
                           {"-f", "lavfi", "-i", "color=c=white:size=144x108:rate=25:duration=0.2", "-vf", "setsar=4/3",
                            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
             ASSERT_FALSE(source.isEmpty());
             auto settings = proxySettings(XQVKFourCC("none"));
             settings->setEnableScalingOptions(true);
             settings->setScalingMode(1);
             // Encoded and display sizes are equal, so the target has square pixels and the shape
             // can be measured by counting rows.
             settings->setScaledEncodedFrameSize(QSizeF(256, 256));
             settings->setScaledDisplayFrameSize(QSizeF(256, 256));
             ScratchFolder folder;
             const Converted out = convert(source, settings, folder);
             const auto video = out.probe.first("video");
             ASSERT_TRUE(video);
             ASSERT_EQ(video->width, 256);
             ASSERT_EQ(video->height, 256);
             const QByteArray luma = lumaOfPicture(out.path, 0);
             ASSERT_EQ(luma.size(), 256 * 256);
             int pictureRows = 0;
             // Walks down column 128, the middle of the picture, where the white source stands out
             // from the dark bars above and below.
             for (int row = 0; row < 256; ++row) pictureRows += uint8_t(luma[row * 256 + 128]) > 128 ? 1 : 0;
             // Shown as 192 x 108, the picture grows by 256 / 192 to 144 rows, and 256 / 144 is
             // 16:9. Taken as 144 x 108 with square pixels, it would fill 192 rows and give 1.33.
             // The tolerance admits 142 to 146 rows.
             EXPECT_NEAR(256.0 / pictureRows, 16.0 / 9.0, 0.03) << pictureRows << " rows of picture between the bars";
         }},
        {"the program's version is written into the file",
         [] {
             const QString source = reelClip();
             ASSERT_FALSE(source.isEmpty());
             ScratchFolder folder;
             const Converted out = convert(source, proxySettings(XQVKFourCC("none")), folder);
             const QString version = out.probe.formatTags.value("com.vuvezezovuzu.vellorin.version").toString();
             // Anchored at both ends: three dotted numbers, a comma, a space and one word without
             // spaces. A missing tag reads as an empty string and does not match.
             EXPECT_TRUE(QRegularExpression("^Vellorin \\d+\\.\\d+\\.\\d+, \\S+$").match(version).hasMatch())
                 << version.toStdString();
         }},
        {"AAC sound decoded without its end padding",
         [] {
             // One second at 48 kHz: 48,000 samples, which AAC codes as 48 packets of 1,024 with its priming.
             const QString source = lavfiClip(
                 "correctness-aac.mov",
                 picturesAndSound(1, {"-f", "lavfi", "-i", "sine=f=440:d=1:r=48000"}, 1) + QStringList{"-c:a", "aac"});
             ASSERT_FALSE(source.isEmpty());
             const auto sourceAudio = TestSupport::probe(source).first("audio");
             ASSERT_TRUE(sourceAudio);
             // Checks the source first: its own duration must say 48,000 for the output length
             // below to prove anything.
             ASSERT_EQ(sourceAudio->raw.value("duration_ts").toInteger(), 48000);
             ScratchFolder folder;
             const Converted out = convert(source, proxySettings(), folder);
             const auto audio = out.probe.first("audio");
             ASSERT_TRUE(audio);
             EXPECT_EQ(audio->codecName, "pcm_s24le");
             // The 48 packets hold 49,152 samples, so a decode that kept priming or padding would
             // come out longer than 48,000.
             EXPECT_EQ(TestSupport::decodedChannel(out.path).size(), 48000u);
         }},
    };
    for (const auto& [name, row] : rows) {
        // The trace adds the row's name to failures reported inside it, since the rows share one
        // test.
        SCOPED_TRACE(name);
        row();
    }
}
