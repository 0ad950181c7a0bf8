// The audio path of the file converter end to end: each output checked with ffprobe, and its sound decoded by
// ffmpeg to measure the sine that went in.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

#include "Frameworks/XQVK/XQVKFFmpegMovieWriter.h"
#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Vano/Pipeline/XQVanoAudioChannelConverter.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "tests/Vano/Pipeline/ConverterTestSupport.h"
#include "tests/support/AudioMeasure.h"
#include "tests/support/ScopedUserDefault.h"

using namespace PipelineTests;

namespace {

// One second of small H.264 pictures with a 440 Hz sine in every channel.
TestSupport::ClipSpec soundSpec(int channels, int sampleRate = 48000, const QString& codec = "pcm_s16le") {
    TestSupport::ClipSpec spec;
    spec.width = 64;
    spec.height = 36;
    spec.frames = 25;
    spec.audioChannels = channels;
    spec.sampleRate = sampleRate;
    spec.audioCodec = codec;
    return spec;
}

// A clip of small pictures whose sound is made by aevalsrc from one expression per channel.
QString evaluatedSoundClip(const QString& name, const QString& expressions, int sampleRate, double seconds) {
    const QString media = qEnvironmentVariable("VELLORIN_TEST_MEDIA_DIR");
    const QString folder = media.isEmpty() ? QDir::temp().filePath(QStringLiteral("vellorin-audio-fixtures")) : media;
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    if (QFileInfo::exists(path)) return path;
    // Made under a name of its own and renamed, so test processes running at once never read a half-made file.
    const QString partial = path + QStringLiteral(".%1.part.mov").arg(QCoreApplication::applicationPid());
    const bool made = TestSupport::runFFmpeg(
        {"-f",       "lavfi",
         "-i",       QStringLiteral("testsrc2=size=64x36:rate=5:duration=%1").arg(seconds),
         "-f",       "lavfi",
         "-i",       QStringLiteral("aevalsrc=exprs=%1:s=%2:d=%3").arg(expressions).arg(sampleRate).arg(seconds),
         "-map",     "0:v",
         "-map",     "1:a",
         "-c:v",     "libx264",
         "-preset",  "ultrafast",
         "-pix_fmt", "yuv420p",
         "-c:a",     "pcm_s16le",
         partial});
    if (!made || !QFile::rename(partial, path)) return QString();
    return path;
}

// One second with a 440 Hz sine in each of `channels` channels (ffmpeg's own upmix of a mono sine fills only
// the centre of most layouts).
QString everyChannelSounding(int channels) {
    QStringList expressions;
    for (int channel = 0; channel < channels; ++channel) expressions << QStringLiteral("sin(880*PI*t)");
    return evaluatedSoundClip(QStringLiteral("sine-%1.mov").arg(channels), expressions.join('|'), 48000, 1.0);
}

XQVanoBatchSettingsPtr audioSettings(qint64 audiocodec, int32_t outputType) {
    auto settings = std::make_shared<XQVanoBatchSettings>();
    settings->setVideocodec(0);  // the pictures are copied: only the sound is under test
    settings->setAudiocodec(audiocodec);
    settings->setOutputType(outputType);
    return settings;
}

struct Outcome {
    XQVanoFileConverterPtr converter;
    QString path;
    TestSupport::ProbeResult probe;
};

Outcome convertClip(const QString& source, const XQVanoBatchSettingsPtr& settings, const ScratchFolder& folder,
                    int timeoutMs = 60000) {
    Outcome outcome;
    outcome.converter = converterForClip(loadedSourceClip(source), settings, folder.path(), "out");
    EXPECT_TRUE(outcome.converter);
    if (!outcome.converter) return outcome;
    DelegateRecorder delegate;
    outcome.converter->setDelegate(&delegate);
    outcome.converter->start();
    EXPECT_TRUE(delegate.waitForFinish(timeoutMs));
    outcome.converter->setDelegate(nullptr);
    outcome.path = outcome.converter->destinationURL().toLocalFile();
    outcome.probe = TestSupport::probe(outcome.path);
    return outcome;
}

}  // namespace

// Four seconds whose sound the file keeps in samples of three seconds: more than the audio path buffers ahead.
TestSupport::ClipSpec longSamplesSpec() {
    TestSupport::ClipSpec spec = soundSpec(2);
    spec.frames = 100;
    spec.container = QStringLiteral("mkv");
    spec.extraArgs = {"-af", "asetnsamples=n=144000:p=0"};
    return spec;
}

TEST(AudioConversion, EachCodecKeepsTheSineAndTheLengthOfThePictures) {
    const struct {
        const char* what;
        TestSupport::ClipSpec spec;
        qint64 audiocodec;
        int32_t outputType;
        int tracks;  // audio streams in the output
        const char* codecName;
        int channels;
        int sampleRate;
    } cases[] = {
        {"24-bit PCM from 48 kHz", soundSpec(2), XQVKFourCC("lpcm"), 0, 1, "pcm_s24le", 2, 48000},
        {"24-bit PCM from 44.1 kHz", soundSpec(2, 44100), XQVKFourCC("lpcm"), 0, 1, "pcm_s24le", 2, 48000},
        {"24-bit PCM from three-second samples", longSamplesSpec(), XQVKFourCC("lpcm"), 0, 1, "pcm_s24le", 2, 48000},
        {"AAC stereo in MPEG-4", soundSpec(2), XQVKFourCC("aac "), 3, 1, "aac", 2, 48000},
        {"24-bit PCM from AAC at 44.1 kHz", soundSpec(2, 44100, "aac"), XQVKFourCC("lpcm"), 0, 1, "pcm_s24le", 2,
         48000},
        {"AAC mixdown of 5.1", soundSpec(6), XQVKFourCC("aacm"), 0, 1, "aac", 2, 48000},
        {"passthrough keeps the source codec", soundSpec(2, 44100), 0, 0, 1, "pcm_s16le", 2, 44100},
        {"none", soundSpec(2), XQVKFourCC("none"), 0, 0, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = TestSupport::makeClip(c.spec);
        ASSERT_FALSE(source.isEmpty());
        ScratchFolder folder;
        const Outcome run = convertClip(source, audioSettings(c.audiocodec, c.outputType), folder);
        ASSERT_TRUE(run.converter);
        EXPECT_EQ(run.converter->error(), nullptr) << run.converter->error()->localizedDescription().toStdString();
        ASSERT_TRUE(run.probe.ok) << run.probe.error.toStdString();
        const auto audio = run.probe.streamsOfType(QStringLiteral("audio"));
        ASSERT_EQ(int(audio.size()), c.tracks);
        // What the ALE lists: the channels written (a passed-through or mixed-down track's too).
        EXPECT_EQ(run.converter->audioTrackCount(), c.tracks * c.channels);
        if (c.tracks == 0) continue;
        EXPECT_EQ(audio[0].codecName, c.codecName);
        EXPECT_EQ(audio[0].channels, c.channels);
        EXPECT_EQ(audio[0].sampleRate, c.sampleRate);
        const auto video = run.probe.first(QStringLiteral("video"));
        ASSERT_TRUE(video);
        if (QString(c.codecName).startsWith("pcm") && c.spec.audioCodec.startsWith("pcm")) {
            // Uncompressed sound ends with the last picture, to the sample.
            EXPECT_NEAR(audio[0].duration, video->duration, 1.0 / c.sampleRate) << audio[0].duration;
        } else if (c.spec.audioCodec.startsWith("pcm")) {
            // AAC fills its last packet; its priming is hidden by the edit list.
            EXPECT_NEAR(audio[0].duration, video->duration, 1024.0 / c.sampleRate) << audio[0].duration;
            EXPECT_NEAR(audio[0].startTime, video->startTime, 1.0 / c.sampleRate);
        } else {
            // An AAC source brings its own priming and padding.
            EXPECT_NEAR(audio[0].duration, video->duration, 2 * 1024.0 / c.sampleRate) << audio[0].duration;
        }
        const auto decoded = TestSupport::decodedFirstChannels(run.path, 0, c.channels);
        for (int channel = 0; channel < c.channels; ++channel) {
            EXPECT_NEAR(TestSupport::sineFrequency(decoded[size_t(channel)], 48000), 440.0, 1.0)
                << "channel " << channel;
        }
    }
}

TEST(AudioConversion, MultichannelAACIsRoundedToEightOrSixteenChannelsAtItsBitRate) {
    const struct {
        int channels;
        int written;
        uint bitRate;
    } cases[] = {{7, 8, 640000}, {12, 16, 1024000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        auto format = XQVanoFileConverter::outputAudioFormat(XQVKFourCC("aac "), c.channels, true);
        EXPECT_EQ(format->channelCount(), uint32_t(c.written));
        EXPECT_EQ(format->mediaExtension(kXQVanoIconikAACBitrateKey).toUInt(), c.bitRate);

        const QString source = everyChannelSounding(c.channels);
        ASSERT_FALSE(source.isEmpty());
        ScratchFolder folder;
        auto settings = audioSettings(XQVKFourCC("aac "), 0);
        settings->setEnableIconikMultichannelAACMode(true);
        const Outcome run = convertClip(source, settings, folder);
        ASSERT_TRUE(run.converter);
        EXPECT_EQ(run.converter->error(), nullptr) << run.converter->error()->localizedDescription().toStdString();
        const auto audio = run.probe.first(QStringLiteral("audio"));
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->codecName, QStringLiteral("aac"));
        EXPECT_EQ(audio->channels, c.written);
        EXPECT_EQ(run.converter->audioTrackCount(), c.written);
        const auto decoded = TestSupport::decodedChannels(run.path, 0, {0, c.written - 1});
        EXPECT_NEAR(TestSupport::sineFrequency(decoded[0], 48000), 440.0, 1.0);
        // The channels added by the rounding are silence.
        ASSERT_FALSE(decoded[1].empty());
        EXPECT_LT(TestSupport::peakLevel(decoded[1]), 0.01f);
    }
}

namespace {

// The level of the tone in channel `channel` (counted over all tracks) of the separate-channel sources: 2 dB apart,
// so that a channel in another's place is off by more than the 1 dB a lossy coding may change it.
double separateChannelLevel(int channel) { return 0.5 * std::pow(10.0, -2.0 * channel / 20); }

// 0.6 s of small pictures beside one sound track of each layout, every channel a 1 kHz tone at its own level, but
// the low-frequency channel of a 5.1 track, which is a 60 Hz tone.
QString separateChannelsClip(const QString& name, const QStringList& trackLayouts) {
    return TestSupport::makeShared(name, [&](const QString& partial) {
        QStringList arguments{"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=25:duration=0.6"};
        QStringList maps{"-map", "0:v"};
        int channel = 0;
        for (int track = 0; track < trackLayouts.size(); ++track) {
            const QString& layout = trackLayouts[track];
            const int count = layout == "mono" ? 1 : layout == "stereo" ? 2 : 6;
            QStringList expressions;
            for (int index = 0; index < count; ++index, ++channel) {
                const int frequency = layout == "5.1" && index == 3 ? 60 : 1000;
                expressions
                    << QStringLiteral("%1*sin(2*PI*%2*t)").arg(separateChannelLevel(channel), 0, 'f', 6).arg(frequency);
            }
            arguments << "-f"
                      << "lavfi"
                      << "-i"
                      << QStringLiteral("aevalsrc=exprs=%1:s=48000:d=0.6:c=%2").arg(expressions.join('|'), layout);
            maps << "-map" << QStringLiteral("%1:a").arg(track + 1);
        }
        return TestSupport::runFFmpeg(arguments + maps +
                                      QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                                  "-c:a", "pcm_s16le", "-f", "mov", partial});
    });
}

}  // namespace

// Channels of no known place (separate microphones, a recorder's tracks) are separate sounds: in AAC none of them
// becomes a low-frequency channel, which the encoder cuts to its lowest band, and ffprobe names their layout. A
// track that is a 5.1 mix keeps its layout. Each source goes into QuickTime and MPEG-4, once with and once without
// the multichannel mode.
TEST(AudioConversion, SeparateChannelsIntoAACKeepTheirWholeBandAndPlace) {
    const struct {
        const char* name;
        QStringList tracks;
        int channels;
        const char* layout;  // as ffprobe names it, plain and in the multichannel mode
        const char* multichannelLayout;
        int multichannelChannels;      // the rounded count
        bool multichannelInQuickTime;  // else in MPEG-4
    } sources[] = {
        {"two-stereo.mov", QStringList(2, QStringLiteral("stereo")), 4, "quad", "quad", 4, true},
        {"six-mono.mov", QStringList(6, QStringLiteral("mono")), 6, "hexagonal", "hexagonal", 6, false},
        {"three-stereo.mov", QStringList(3, QStringLiteral("stereo")), 6, "hexagonal", "hexagonal", 6, true},
        {"seven-mono.mov", QStringList(7, QStringLiteral("mono")), 7, "7.0", "octagonal", 8, false},
        {"eight-mono.mov", QStringList(8, QStringLiteral("mono")), 8, "octagonal", "octagonal", 8, true},
        {"five-one.mov", QStringList{"5.1"}, 6, "5.1", "5.1", 6, false},
    };
    struct Converted {
        QString what, path;
        int sourceChannels = 0, channels = 0;
        bool fiveOne = false;
    };
    std::vector<Converted> converted;
    std::vector<TestSupport::FileChannel> asked;
    std::vector<std::unique_ptr<ScratchFolder>> folders;
    for (const auto& source : sources) {
        const QString path = separateChannelsClip(QStringLiteral("separate-channels-") + source.name, source.tracks);
        ASSERT_FALSE(path.isEmpty()) << source.name;
        for (const int32_t outputType : {0, 3}) {
            const bool multichannel = (outputType == 0) == source.multichannelInQuickTime;
            const QString what = QStringLiteral("%1 into %2%3")
                                     .arg(source.name, outputType == 0 ? "QuickTime" : "MPEG-4",
                                          multichannel ? " (multichannel mode)" : "");
            SCOPED_TRACE(what.toStdString());
            folders.push_back(std::make_unique<ScratchFolder>());
            auto settings = audioSettings(XQVKFourCC("aac "), outputType);
            settings->setEnableIconikMultichannelAACMode(multichannel);
            const Outcome run = convertClip(path, settings, *folders.back());
            ASSERT_TRUE(run.converter);
            ASSERT_EQ(run.converter->error(), nullptr) << run.converter->error()->localizedDescription().toStdString();
            const auto audio = run.probe.streamsOfType(QStringLiteral("audio"));
            ASSERT_EQ(audio.size(), 1u);
            EXPECT_EQ(audio[0].codecName, QStringLiteral("aac"));
            const int channels = multichannel ? source.multichannelChannels : source.channels;
            EXPECT_EQ(audio[0].channels, channels);
            EXPECT_EQ(audio[0].channelLayout,
                      QString::fromLatin1(multichannel ? source.multichannelLayout : source.layout));
            converted.push_back({what, run.path, source.channels, channels, source.tracks == QStringList{"5.1"}});
            for (int channel = 0; channel < channels; ++channel) asked.push_back({run.path, 0, channel});
        }
    }
    // One run of ffmpeg decodes every channel of every output.
    const auto decoded = TestSupport::decodedFileChannels(asked);
    size_t next = 0;
    for (const Converted& output : converted) {
        SCOPED_TRACE(output.what.toStdString());
        for (int channel = 0; channel < output.channels; ++channel, ++next) {
            const std::vector<float>& samples = decoded[next];
            ASSERT_GE(samples.size(), size_t(28800 - 480)) << "channel " << channel;
            if (channel >= output.sourceChannels) {
                EXPECT_LT(TestSupport::peakLevel(samples), 0.01) << "the channel the rounding added, " << channel;
                continue;
            }
            const double frequency = output.fiveOne && channel == 3 ? 60 : 1000;
            // Half a second after the encoder's start-up: whole periods of both tones.
            const double level = TestSupport::toneLevel(samples, frequency, 48000, 4800, 24000);
            EXPECT_NEAR(20 * std::log10(level / separateChannelLevel(channel)), 0.0, 1.0)
                << "channel " << channel << " at " << level << " for " << separateChannelLevel(channel);
        }
    }
}

TEST(AudioConversion, KeepsTheFirstChannelsAndStripsSilentOnes) {
    const QString quietEnd = evaluatedSoundClip(QStringLiteral("quiet-end.mov"),
                                                QStringLiteral("sin(880*PI*t)|sin(880*PI*t)|0|0"), 48000, 1.0);
    ASSERT_FALSE(quietEnd.isEmpty());
    const QString fourChannels = everyChannelSounding(4);
    ASSERT_FALSE(fourChannels.isEmpty());
    const struct {
        const char* what;
        QString source;
        bool strip;
        std::optional<quint64> keepFirst;
        int channels;
    } cases[] = {
        {"silent channels 3 and 4 stripped", quietEnd, true, std::nullopt, 2},
        {"nothing stripped where every channel sounds", fourChannels, true, std::nullopt, 4},
        {"first 2 of 4 kept", fourChannels, false, 2, 2},
        {"first 6 of 4 keeps all", fourChannels, false, 6, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        auto settings = audioSettings(XQVKFourCC("lpcm"), 0);
        settings->setEnableStripEmptyAudio(c.strip);
        if (c.keepFirst) {
            settings->setEnablePreserveFirstAudioTracks(true);
            settings->setPreserveFirstAudioTracksCount(c.keepFirst);
        }
        const Outcome run = convertClip(c.source, settings, folder);
        ASSERT_TRUE(run.converter);
        EXPECT_EQ(run.converter->error(), nullptr);
        const auto audio = run.probe.streamsOfType(QStringLiteral("audio"));
        ASSERT_EQ(audio.size(), 1u);
        EXPECT_EQ(audio[0].channels, c.channels);
        EXPECT_EQ(audio[0].codecName, QStringLiteral("pcm_s24le"));
        const auto decoded = TestSupport::decodedFirstChannels(run.path, 0, c.channels);
        for (int channel = 0; channel < c.channels; ++channel) {
            EXPECT_NEAR(TestSupport::sineFrequency(decoded[size_t(channel)], 48000), 440.0, 1.0)
                << "channel " << channel;
        }
    }
}

TEST(AudioConversion, SoundAfterTheFirstMinuteInAStrippedChannelRestartsKeepingEveryChannel) {
    // Channel 4 is silent for the first 65 seconds: the analysis, which reads one minute, plans to drop it.
    const QString source = evaluatedSoundClip(
        QStringLiteral("late-sound.mov"),
        QStringLiteral("sin(880*PI*t)|sin(880*PI*t)|sin(880*PI*t)|if(gt(t\\,65)\\,sin(880*PI*t)\\,0)"), 8000, 70.0);
    ASSERT_FALSE(source.isEmpty());
    ScratchFolder folder;
    EventRecorder events;
    auto settings = audioSettings(XQVKFourCC("lpcm"), 0);
    settings->setEnableStripEmptyAudio(true);
    const Outcome run = convertClip(source, settings, folder, 180000);
    ASSERT_TRUE(run.converter);
    EXPECT_EQ(run.converter->status(), int(XQVanoConverterStatus::finished));
    EXPECT_EQ(run.converter->error(), nullptr);
    const auto audio = run.probe.streamsOfType(QStringLiteral("audio"));
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0].channels, 4);
    EXPECT_NEAR(audio[0].duration, 70.0, 0.01);
    const std::vector<float> late = TestSupport::decodedChannel(run.path, 0, 3);
    ASSERT_GT(late.size(), size_t(69 * 48000));
    EXPECT_LT(TestSupport::peakLevel(std::vector<float>(late.begin(), late.begin() + 60 * 48000)), 0.001f);
    EXPECT_GT(TestSupport::peakLevel(std::vector<float>(late.begin() + 66 * 48000, late.end())), 0.5f);
    // One file, one completion: the restart is not a second conversion.
    const auto raised = events.waitForEvents(1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].value("status"), QStringLiteral("Success"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"out.mov"});
}

TEST(AudioConversion, SourceTracksAreGatheredOrKeptApartByContainerAndCodec) {
    TestSupport::ClipSpec spec = soundSpec(2);
    spec.videoCodec = QStringLiteral("mpeg2video");
    spec.audioTracks = 2;  // 440 Hz and 550 Hz
    const QString source = TestSupport::makeClip(spec);
    ASSERT_FALSE(source.isEmpty());
    const struct {
        const char* what;
        int32_t outputType;
        qint64 audiocodec;
        bool disableConsolidation;
        int tracks;
        int channels;  // per track
        const char* codecName;
    } cases[] = {
        {"MXF converts passthrough into one PCM track", 1, 0, false, 1, 4, "pcm_s24le"},
        {"QuickTime gathers converted tracks", 0, XQVKFourCC("lpcm"), false, 1, 4, "pcm_s24le"},
        // Without consolidation a PCM track asked to be PCM is already what is asked for, and is copied.
        {"QuickTime keeps tracks apart without consolidation", 0, XQVKFourCC("lpcm"), true, 2, 2, "pcm_s16le"},
        {"MPEG-4 keeps AAC tracks apart without consolidation", 3, XQVKFourCC("aac "), true, 2, 2, "aac"},
        {"QuickTime passes every track through", 0, 0, false, 2, 2, "pcm_s16le"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::ScopedUserDefault consolidation(QStringLiteral("disableAudioConsolidation"),
                                                     c.disableConsolidation);
        ScratchFolder folder;
        const Outcome run = convertClip(source, audioSettings(c.audiocodec, c.outputType), folder);
        ASSERT_TRUE(run.converter);
        EXPECT_EQ(run.converter->error(), nullptr) << run.converter->error()->localizedDescription().toStdString();
        ASSERT_TRUE(run.probe.ok) << run.probe.error.toStdString();
        const auto audio = run.probe.streamsOfType(QStringLiteral("audio"));
        ASSERT_EQ(int(audio.size()), c.tracks);
        EXPECT_EQ(run.converter->audioTrackCount(), c.tracks * c.channels);
        for (const auto& stream : audio) {
            EXPECT_EQ(stream.codecName, c.codecName);
            EXPECT_EQ(stream.channels, c.channels);
        }
        // The second source track's sine is in the last channel of the last track.
        const auto decoded = TestSupport::decodedStreamChannels(run.path, {{0, 0}, {c.tracks - 1, c.channels - 1}});
        EXPECT_NEAR(TestSupport::sineFrequency(decoded[0], 48000), 440.0, 1.0);
        EXPECT_NEAR(TestSupport::sineFrequency(decoded[1], 48000), 550.0, 1.0);
    }
}

TEST(AudioConversion, ADamagedSourceNeverBecomesAShorterSuccess) {
    TestSupport::ClipSpec spec = soundSpec(2, 48000, QStringLiteral("aac"));
    spec.frames = 50;
    spec.extraArgs = {QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    const QString whole = TestSupport::makeClip(spec);
    ASSERT_FALSE(whole.isEmpty());
    ScratchFolder sources;
    const QString truncated = sources.filePath("truncated.mov");
    ASSERT_TRUE(QFile::copy(whole, truncated));
    {
        // The index promises two seconds; the data of the last part is gone.
        QFile file(truncated);
        ASSERT_TRUE(file.resize(file.size() * 6 / 10));
    }
    const QString garbled = sources.filePath("garbled.mov");
    ASSERT_TRUE(QFile::copy(whole, garbled));
    {
        // The samples of the second half are noise to the decoders.
        QFile file(garbled);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        ASSERT_TRUE(file.seek(size / 2));
        file.write(QByteArray(int(size * 4 / 10), char(0xFF)));
    }
    for (const QString& damaged : {truncated, garbled}) {
        for (const qint64 audiocodec : {qint64(XQVKFourCC("lpcm")), qint64(XQVKFourCC("aac "))}) {
            SCOPED_TRACE(QFileInfo(damaged).fileName().toStdString() + " " + std::to_string(audiocodec));
            ScratchFolder folder;
            EventRecorder events;
            auto clip = loadedSourceClip(damaged);
            if (!clip) clip = sourceClip(damaged);
            const auto converter = converterForClip(clip, audioSettings(audiocodec, 0), folder.path(), "out");
            ASSERT_TRUE(converter);
            DelegateRecorder delegate;
            converter->setDelegate(&delegate);
            converter->start();
            ASSERT_TRUE(delegate.waitForFinish());
            converter->setDelegate(nullptr);
            EXPECT_EQ(converter->status(), int(XQVanoConverterStatus::finished));
            EXPECT_NE(converter->error(), nullptr);
            const auto raised = events.waitForEvents(1);
            ASSERT_EQ(raised.size(), 1u);
            EXPECT_EQ(raised[0].value("status"), QStringLiteral("Failed"));
            EXPECT_FALSE(QFileInfo::exists(folder.filePath("out.mov")));
        }
    }
}

TEST(AudioConversion, RetimedPicturesTakeTheSoundAlong) {
    // 25 frames played at 24 fps last 25/24 s; the sound is stretched with them, so 440 Hz becomes
    // 440 × 24/25. A minute at 29.97 fps played at 24 takes its sound from 48 kHz to 38438.4 Hz: rounded to a
    // whole rate, it ran 38 samples past the pictures after 75 s.
    TestSupport::ClipSpec minute = soundSpec(1);
    minute.rate = QStringLiteral("30000/1001");
    minute.frames = 1800;
    const struct {
        const char* what;
        TestSupport::ClipSpec spec;
        double scale;  // of the source's rate to the new one
    } cases[] = {
        {"25 fps at 24", soundSpec(2), 25.0 / 24.0},
        {"a minute at 29.97 fps played at 24", minute, 30000.0 / 1001 / 24},
    };
    for (const auto& c : cases) {
        const QString source = TestSupport::makeClip(c.spec);
        ASSERT_FALSE(source.isEmpty());
        for (const qint64 audiocodec : {qint64(XQVKFourCC("lpcm")), qint64(0)}) {
            SCOPED_TRACE(std::string(c.what) + ", codec " + std::to_string(audiocodec));
            ScratchFolder folder;
            auto settings = audioSettings(audiocodec, 0);
            settings->setFramerate(XQVKFourCC("f24p"));
            const Outcome run = convertClip(source, settings, folder);
            ASSERT_TRUE(run.converter);
            EXPECT_EQ(run.converter->error(), nullptr);
            ASSERT_TRUE(run.probe.ok) << run.probe.error.toStdString();
            const auto audio = run.probe.first(QStringLiteral("audio"));
            const auto video = run.probe.first(QStringLiteral("video"));
            ASSERT_TRUE(audio && video);
            // Retiming is never a passthrough: the sound is converted to PCM at 48 kHz.
            EXPECT_EQ(audio->codecName, QStringLiteral("pcm_s24le"));
            EXPECT_EQ(audio->sampleRate, 48000);
            EXPECT_NEAR(video->duration, c.spec.frames / 24.0, 0.001);
            EXPECT_NEAR(audio->duration, video->duration, 2.0 / 48000);
            // As many samples as the pictures last, within one, however long the clip.
            EXPECT_NEAR(double(audio->frameCount), c.spec.frames / 24.0 * 48000, 1.0);
            EXPECT_NEAR(TestSupport::sineFrequency(TestSupport::decodedChannel(run.path), 48000), 440.0 / c.scale, 1.0);
        }
    }
}

TEST(AudioConversion, PausedResumedAndCancelledFromAnotherThreadEndsOnce) {
    const QString source = evaluatedSoundClip(
        QStringLiteral("late-sound.mov"),
        QStringLiteral("sin(880*PI*t)|sin(880*PI*t)|sin(880*PI*t)|if(gt(t\\,65)\\,sin(880*PI*t)\\,0)"), 8000, 70.0);
    ASSERT_FALSE(source.isEmpty());
    ScratchFolder folder;
    EventRecorder events;
    DelegateRecorder delegate;
    const auto converter =
        converterForClip(loadedSourceClip(source), audioSettings(XQVKFourCC("aac "), 0), folder.path(), "out");
    ASSERT_TRUE(converter);
    converter->setDelegate(&delegate);
    converter->start();
    std::thread control([&] {
        for (int i = 0; i < 20; ++i) {
            converter->pause();
            converter->resume();
        }
        converter->cancel();
        converter->cancel();
    });
    control.join();
    ASSERT_TRUE(delegate.waitForFinish(180000));
    converter->setDelegate(nullptr);
    TestSupport::processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(converter->status(), int(XQVanoConverterStatus::cancelled));
    const auto raised = events.waitForEvents(1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].value("status"), QStringLiteral("Failed"));
    // Whatever was written is never left under the name of a complete file.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("out.mov")));
}

TEST(AudioConversion, SoundNeverQueuesForTheFileBeyondTheWritersWindow) {
    // 10 s of pictures re-encoded beside their sound: the sound converts far faster, and without a bound the
    // whole of it would wait in front of the writer (memory growing with the clip's length), several times the
    // window.
    TestSupport::ClipSpec spec = soundSpec(2);
    spec.width = 320;
    spec.height = 180;
    spec.frames = 250;
    const QString source = TestSupport::makeClip(spec);
    ASSERT_FALSE(source.isEmpty());
    // The QuickTime writer, kept where the test can read its counter once the converter has let it go.
    std::shared_ptr<XQVKFFmpegMovieWriter> writer;
    std::mutex made;
    XQVKMovieWriter::appendRegisteredMovieWriterClass(0, [&] {
        std::lock_guard lock(made);
        writer = std::make_shared<XQVKFFmpegMovieWriter>(0);
        return writer;
    });
    ScratchFolder folder;
    auto settings = audioSettings(XQVKFourCC("lpcm"), 0);
    settings->setVideocodec(XQVKFourCC("apch"));
    const Outcome run = convertClip(source, settings, folder, 180000);
    XQVKMovieWriter::appendRegisteredMovieWriterClass(0, [] { return std::make_shared<XQVKFFmpegMovieWriter>(0); });
    ASSERT_TRUE(run.converter);
    EXPECT_EQ(run.converter->error(), nullptr);
    ASSERT_TRUE(run.probe.ok) << run.probe.error.toStdString();
    const auto audio = run.probe.first(QStringLiteral("audio"));
    ASSERT_TRUE(audio);
    EXPECT_NEAR(audio->duration, 10.0, 1.0 / 48000);
    std::lock_guard lock(made);
    ASSERT_TRUE(writer);
    // What one sound track held queued at most: the window, the one-second sample handed in last and one
    // picture (by then written, as its end is what the sound is measured against).
    EXPECT_GT(writer->peakQueuedSoundDuration(), 0.0);
    EXPECT_LE(writer->peakQueuedSoundDuration(), XQVKFFmpegMovieWriter::kInterleavingWindow + 1.0 + 1.0 / 25);
}

TEST(AudioConversion, AACLastsAsLongAsTheSourcesSoundToTheSample) {
    // 2.52 s of sound is 118.125 packets of AAC: the padding of the last packet and the priming stay out of the
    // edit list, in MPEG-4 and in QuickTime movies, also when the sound is resampled to 48 kHz.
    const struct {
        const char* what;
        int sampleRate;
        int32_t outputType;
    } cases[] = {
        {"MPEG-4 from 48 kHz", 48000, 3}, {"QuickTime from 48 kHz", 48000, 0}, {"MPEG-4 from 44.1 kHz", 44100, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::ClipSpec spec = soundSpec(2, c.sampleRate);
        spec.frames = 63;
        const QString source = TestSupport::makeClip(spec);
        ASSERT_FALSE(source.isEmpty());
        const auto sourceAudio = TestSupport::probe(source).first(QStringLiteral("audio"));
        ASSERT_TRUE(sourceAudio);
        ASSERT_NEAR(sourceAudio->duration, 2.52, 1.0 / c.sampleRate);
        ScratchFolder folder;
        const Outcome run = convertClip(source, audioSettings(XQVKFourCC("aac "), c.outputType), folder);
        ASSERT_TRUE(run.converter);
        EXPECT_EQ(run.converter->error(), nullptr);
        const auto audio = run.probe.first(QStringLiteral("audio"));
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->codecName, QStringLiteral("aac"));
        EXPECT_NEAR(audio->duration, sourceAudio->duration, 1.0 / 48000) << audio->duration;
        EXPECT_NEAR(audio->startTime, 0.0, 1.0 / 48000);
    }
}
