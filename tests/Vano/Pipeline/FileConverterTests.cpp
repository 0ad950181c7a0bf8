// The file converter end to end over fixture clips: each output checked with ffprobe or decoded by ffmpeg,
// the observed state and the completion event of every outcome (finished, failed, restarted, cancelled).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <thread>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Platform/PowerAssertion.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQVanoSettingsKeys.h"
#include "ZEVEventScripting/AppEvent.h"
#include "tests/Vano/Pipeline/ConverterTestSupport.h"
#include "tests/support/TrimmedMedia.h"

using namespace PipelineTests;

namespace {

// H.264 with a start timecode and stereo sound: what a camera card holds, small.
TestSupport::ClipSpec cameraSpec() {
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 10;
    spec.timecode = QStringLiteral("01:00:00:00");
    return spec;
}

QString cameraClip() { return TestSupport::makeClip(cameraSpec()); }

// Settings that leave the audio out: these tests are about the pictures.
XQVanoBatchSettingsPtr settingsFor(FourCharCode videocodec, int32_t outputType) {
    auto settings = std::make_shared<XQVanoBatchSettings>();
    settings->setVideocodec(videocodec);
    settings->setAudiocodec(XQVKFourCC("none"));
    settings->setOutputType(outputType);
    return settings;
}

}  // namespace

TEST(FileConverter, ConvertsCameraClipsToEachOutputWithoutAudio) {
    const struct {
        FourCharCode videocodec;
        int32_t outputType;
        const char* name;  // of the output, from the naming template and the output type
        const char* codecName;
        const char* profile;
    } cases[] = {
        {XQVKFourCC("apch"), 0, "A001.mov", "prores", "HQ"},
        {XQVKFourCC("dhsq"), 1, "A001.mxf", "dnxhd", "DNXHR SQ"},
        {XQVKFourCC("avc1"), 3, "A001.mp4", "h264", nullptr},
        {0, 0, "A001.mov", "h264", nullptr},  // passthrough
    };
    const QString source = cameraClip();
    ASSERT_FALSE(source.isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.videocodec ? NSStringFromFourCC(c.videocodec).toStdString() : "passthrough");
        ScratchFolder folder;
        EventRecorder events;
        DelegateRecorder delegate;
        const auto settings = settingsFor(c.videocodec, c.outputType);
        const auto converter = converterForClip(loadedSourceClip(source), settings, folder.path(), "A001");
        converter->setDelegate(&delegate);
        converter->start();
        ASSERT_TRUE(delegate.waitForFinish());

        EXPECT_EQ(converter->status(), int(XQVanoConverterStatus::finished));
        EXPECT_EQ(converter->error(), nullptr) << converter->error()->localizedDescription().toStdString();
        EXPECT_FLOAT_EQ(converter->progress(), 1.0f);
        EXPECT_EQ(delegate.finished, 1);
        EXPECT_TRUE(delegate.onMainThread);
        ASSERT_FALSE(delegate.progressValues.empty());
        EXPECT_TRUE(std::is_sorted(delegate.progressValues.begin(), delegate.progressValues.end()));
        EXPECT_EQ(converter->destinationURL(), folder.fileURL(c.name));

        const TestSupport::ProbeResult probe = TestSupport::probe(folder.filePath(c.name), true);
        ASSERT_TRUE(probe.ok) << probe.error.toStdString();
        const auto video = probe.first(QStringLiteral("video"));
        ASSERT_TRUE(video);
        EXPECT_EQ(video->codecName, c.codecName);
        if (c.profile) {
            EXPECT_EQ(video->profile, c.profile);
        }
        EXPECT_EQ(video->width, 320);
        EXPECT_EQ(video->height, 180);
        EXPECT_DOUBLE_EQ(video->frameRate(), 25.0);
        EXPECT_EQ(video->frameCount, 10);
        EXPECT_EQ(probe.timecode(), QStringLiteral("01:00:00:00"));
        // The sound was asked to be left out.
        EXPECT_TRUE(probe.streamsOfType(QStringLiteral("audio")).empty());

        const auto raised = events.waitForEvents(1);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].value(QStringLiteral("status")), QStringLiteral("Success"));
        EXPECT_EQ(raised[0].value(QStringLiteral("sourcePath")), source);
        EXPECT_EQ(raised[0].value(QStringLiteral("destinationPath")), folder.filePath(c.name));
        EXPECT_EQ(raised[0].value(QStringLiteral("error")), QStringLiteral("none"));
    }
}

namespace {

// The first picture's luma, read back with ffmpeg; empty when it could not be read.
QByteArray firstLuma(const QString& path) {
    const QString raw = path + QStringLiteral(".y");
    if (!TestSupport::runFFmpeg({"-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", raw})) return {};
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A 2-point cube that turns every colour into its opposite.
XQVKLutPtr invertingLut() {
    std::vector<float> rgb;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) rgb.insert(rgb.end(), {1.0f - r, 1.0f - g, 1.0f - b});
    return XQVKLut::make(2, true, rgb);
}

struct Converted {
    XQVanoFileConverterPtr converter;
    std::vector<QVariantMap> events;
    int finished = 0;
};

// Runs one converter to its finish.
Converted convert(const XQVanoFileConverterPtr& converter) {
    EventRecorder events;
    DelegateRecorder delegate;
    converter->setDelegate(&delegate);
    converter->start();
    EXPECT_TRUE(delegate.waitForFinish());
    Converted result{converter, events.waitForEvents(1), delegate.finished};
    converter->setDelegate(nullptr);
    return result;
}

}  // namespace

// A file at the destination when the output is finished (another run's, made after the pre-flight looked) is
// replaced only when the user accepted the pre-flight's warning about it. Otherwise it stays as it was, the
// converted clip is kept beside it under a numbered name, and the conversion fails naming both.
TEST(FileConverter, ReplacesAnOutputThatExistsAlreadyOnlyWhenTheUserAcceptedIt) {
    const QString source = cameraClip();
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "not accepted");
        ScratchFolder folder;
        QFile old(folder.filePath("A001.mov"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older output");
        old.close();

        const auto converter =
            converterForClip(loadedSourceClip(source), settingsFor(XQVKFourCC("apcn"), 0), folder.path(), "A001");
        converter->setDestinationReplacementAccepted(accepted);
        const Converted run = convert(converter);
        const QString kept = accepted ? folder.filePath("A001.mov") : folder.filePath("A001 (1).mov");
        if (accepted) {
            EXPECT_EQ(run.converter->error(), nullptr);
        } else {
            ASSERT_NE(run.converter->error(), nullptr);
            EXPECT_TRUE(run.converter->error()->localizedDescription().contains(folder.filePath("A001.mov")));
            EXPECT_TRUE(run.converter->error()->localizedDescription().contains(kept));
            EXPECT_EQ(run.converter->destinationURL(), QUrl::fromLocalFile(kept));
            QFile file(folder.filePath("A001.mov"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("an older output"));
        }
        const auto video = TestSupport::probe(kept, true).first("video");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->frameCount, 10);
        // No working file is left behind.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), accepted ? 1 : 2);
    }
}

// Without a recorder in its place, the event reaches the handlers registered with the application's listener.
TEST(FileConverter, RaisesTheCompletedEventThroughTheApplicationsListener) {
    struct Handler : ZEVEventScripting::AppEventHandler {
        std::mutex mutex;
        std::vector<QVariantMap> infos;
        void handle(const ZEVEventScripting::AppEvent&, const ZEVEventScripting::EventInfo& info) override {
            std::lock_guard lock(mutex);
            infos.push_back(info);
        }
    };
    const auto handler = std::make_shared<Handler>();
    const ZEVEventScripting::AppEvent& event = ZEVEventScripting::AppEvent::vlrFileConversionCompleted();
    ZEVEventScripting::AppEventListener::shared().handlers().add(handler, event);
    const QString source = cameraClip();
    ScratchFolder folder;
    const auto converter = converterForClip(loadedSourceClip(source), settingsFor(0, 0), folder.path(), "A001");
    DelegateRecorder delegate;
    converter->setDelegate(&delegate);
    converter->start();
    ASSERT_TRUE(delegate.waitForFinish());
    TestSupport::processEventsUntil(
        [&] {
            std::lock_guard lock(handler->mutex);
            return !handler->infos.empty();
        },
        10000);
    ZEVEventScripting::AppEventListener::shared().handlers().remove(handler, event);
    converter->setDelegate(nullptr);
    std::lock_guard lock(handler->mutex);
    ASSERT_EQ(handler->infos.size(), 1u);
    EXPECT_EQ(handler->infos[0].value("status"), QStringLiteral("Success"));
    EXPECT_EQ(handler->infos[0].value("destinationPath"), folder.filePath("A001.mov"));
}

TEST(FileConverter, ScalesRetimesAndAppliesTheLut) {
    const QString source = cameraClip();
    ASSERT_FALSE(source.isEmpty());
    ScratchFolder folder;

    // Stretched to a quarter of the size: decoding may then work at half the size.
    auto scaled = settingsFor(XQVKFourCC("apcn"), 0);
    scaled->setScalingMode(2);
    scaled->setScaledEncodedFrameSize(QSizeF(160, 90));
    scaled->setScaledDisplayFrameSize(QSizeF(160, 90));
    scaled->setScalingQuality(1);
    // Every frame kept at 24 instead of 25 frames per second.
    auto retimed = settingsFor(XQVKFourCC("apcn"), 0);
    retimed->setFramerate(XQVKFourCC("f24p"));
    auto plain = settingsFor(XQVKFourCC("apcn"), 0);
    auto looked = settingsFor(XQVKFourCC("apcn"), 0);
    looked->setLUT(invertingLut());

    const Converted scaledRun = convert(converterForClip(loadedSourceClip(source), scaled, folder.path(), "s"));
    const Converted retimedRun = convert(converterForClip(loadedSourceClip(source), retimed, folder.path(), "r"));
    convert(converterForClip(loadedSourceClip(source), plain, folder.path(), "p"));
    const Converted lookedRun = convert(converterForClip(loadedSourceClip(source), looked, folder.path(), "l"));
    for (const Converted* run : {&scaledRun, &retimedRun, &lookedRun}) {
        EXPECT_EQ(run->converter->error(), nullptr);
        EXPECT_FLOAT_EQ(run->converter->progress(), 1.0f);
    }

    const auto scaledVideo = TestSupport::probe(folder.filePath("s.mov")).first("video");
    ASSERT_TRUE(scaledVideo);
    EXPECT_EQ(scaledVideo->width, 160);
    EXPECT_EQ(scaledVideo->height, 90);
    EXPECT_EQ(scaledRun.converter->videoSettings().value(kXQVanoOutputScaleFactorKey), 2);

    const TestSupport::ProbeResult retimedProbe = TestSupport::probe(folder.filePath("r.mov"), true);
    const auto retimedVideo = retimedProbe.first("video");
    ASSERT_TRUE(retimedVideo);
    EXPECT_DOUBLE_EQ(retimedVideo->frameRate(), 24.0);
    EXPECT_EQ(retimedVideo->frameCount, 10);
    // The retiming's scale is 25/24: ten frames now last 10/24 of a second instead of 10/25.
    EXPECT_NEAR(retimedVideo->duration, 10.0 / 24.0, 0.002);
    EXPECT_EQ(retimedProbe.timecode(), QStringLiteral("01:00:00:00"));

    // Each pixel turned to its opposite: far from the plain output, and the two add up to white.
    const QByteArray plainLuma = firstLuma(folder.filePath("p.mov"));
    const QByteArray lookedLuma = firstLuma(folder.filePath("l.mov"));
    ASSERT_FALSE(plainLuma.isEmpty());
    ASSERT_EQ(plainLuma.size(), lookedLuma.size());
    double difference = 0, sumToWhite = 0;
    for (qsizetype i = 0; i < plainLuma.size(); ++i) {
        const int plain = uint8_t(plainLuma[i]), looked = uint8_t(lookedLuma[i]);
        difference += std::abs(looked - plain);
        sumToWhite += std::abs(looked + plain - 255);
    }
    EXPECT_GT(difference / plainLuma.size(), 80);
    EXPECT_LT(sumToWhite / plainLuma.size(), 40);
}

namespace {

// A movie as ffmpeg decodes it, in one run: its pictures as 8-bit grey and its first sound channel at 48 kHz.
struct DecodedByFFmpeg {
    std::vector<QByteArray> pictures;
    std::vector<float> sound;
};

DecodedByFFmpeg decodeWithFFmpeg(const QString& path, int width, int height, bool sound) {
    QTemporaryDir folder;
    const QString pictures = folder.filePath(QStringLiteral("pictures.y"));
    const QString samples = folder.filePath(QStringLiteral("sound.f32"));
    QStringList arguments{"-i", path, "-map", "0:v:0", "-pix_fmt", "gray", "-f", "rawvideo", pictures};
    if (sound) arguments += {"-map", "0:a:0", "-af", "pan=mono|c0=c0", "-ar", "48000", "-f", "f32le", samples};
    DecodedByFFmpeg decoded;
    if (!TestSupport::runFFmpeg(arguments)) return decoded;
    auto read = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray grey = read(pictures);
    const qsizetype size = qsizetype(width) * height;
    for (qsizetype offset = 0; offset + size <= grey.size(); offset += size)
        decoded.pictures.push_back(grey.mid(offset, size));
    const QByteArray floats = read(samples);
    decoded.sound.resize(size_t(floats.size()) / sizeof(float));
    if (!decoded.sound.empty())
        std::memcpy(decoded.sound.data(), floats.constData(), decoded.sound.size() * sizeof(float));
    return decoded;
}

double meanSquaredError(const QByteArray& a, const QByteArray& b) {
    const auto* x = reinterpret_cast<const uint8_t*>(a.constData());
    const auto* y = reinterpret_cast<const uint8_t*>(b.constData());
    const qsizetype size = std::min(a.size(), b.size());
    int64_t sum = 0;
    for (qsizetype i = 0; i < size; ++i) sum += (int(x[i]) - int(y[i])) * (int(x[i]) - int(y[i]));
    return double(sum) / double(std::max<qsizetype>(size, 1));
}

double meanLevel(const QByteArray& picture) {
    int64_t sum = 0;
    for (const char value : picture) sum += uint8_t(value);
    return double(sum) / double(std::max<qsizetype>(picture.size(), 1));
}

// The source picture (among `candidates`) that the output picture shows: the one it differs least from.
size_t nearestPicture(const QByteArray& picture, const std::vector<QByteArray>& source,
                      std::initializer_list<size_t> candidates) {
    size_t nearest = *candidates.begin();
    for (const size_t index : candidates) {
        if (index < source.size() &&
            meanSquaredError(picture, source[index]) < meanSquaredError(picture, source[nearest]))
            nearest = index;
    }
    return nearest;
}

// By how many samples the output's sound comes later than the source's (negative: earlier), found where the
// two match best within 20 ms. The source's tone rises in pitch all along, so only one shift matches.
int soundShift(const std::vector<float>& source, const std::vector<float>& output) {
    constexpr int kFrom = 4800, kLength = 4800, kMostShift = 960;
    if (source.size() < size_t(kFrom + kLength) || output.size() < size_t(kFrom + kLength + kMostShift)) return INT_MIN;
    const float* expected = source.data() + kFrom;
    int best = 0;
    double bestScore = -1e300;
    for (int shift = -kMostShift; shift <= kMostShift; ++shift) {
        const float* shifted = output.data() + kFrom + shift;
        double score = 0;
        for (int i = 0; i < kLength; ++i) score += double(expected[i]) * shifted[i];
        if (score > bestScore) bestScore = score, best = shift;
    }
    return best;
}

// A 320x180 movie of 16-bit RGB pictures in PNG, all of one mid grey: 39449 of 65535 in each component.
QString midGreyPNGMovie() {
    return TestSupport::makeShared(QStringLiteral("mid-grey-rgb48.mov"), [](const QString& partial) {
        return TestSupport::runFFmpeg({"-f", "lavfi", "-i", "color=size=320x180:rate=25:duration=0.2", "-vf",
                                       "format=rgb48be,geq=r=39449:g=39449:b=39449", "-c:v", "png", "-pix_fmt",
                                       "rgb48be", partial});
    });
}

// The converted pictures are those of the source, one for one, and so is the sound (when `sound`). The
// output is coded anew, so its pictures are matched to the source's rather than summed: each is nearest the
// source picture a player shows at its place, the first among those of the first second.
void expectShowsTheSource(const DecodedByFFmpeg& source, const DecodedByFFmpeg& converted, bool sound) {
    const std::vector<QByteArray>& expected = source.pictures;
    const std::vector<QByteArray>& pictures = converted.pictures;
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(pictures.size(), expected.size());
    ASSERT_FALSE(pictures.empty());
    size_t first = 0;
    for (size_t index = 1; index < std::min<size_t>(expected.size(), 26); ++index) {
        if (meanSquaredError(pictures[0], expected[index]) < meanSquaredError(pictures[0], expected[first]))
            first = index;
    }
    EXPECT_EQ(first, 0u);
    EXPECT_GT(10 * std::log10(255.0 * 255.0 / std::max(meanSquaredError(pictures[0], expected[0]), 1e-9)), 28.0);
    // The same levels: a picture read in another range or through another curve is lighter or darker.
    EXPECT_NEAR(meanLevel(pictures[0]), meanLevel(expected[0]), 1.0);
    for (size_t index = 1; index + 1 < std::min(pictures.size(), expected.size()); ++index)
        EXPECT_EQ(nearestPicture(pictures[index], expected, {index, index - 1, index + 1}), index) << index;
    if (sound) {
        EXPECT_EQ(soundShift(source.sound, converted.sound), 0);
    }
}

}  // namespace

// What a player shows of a source is what the output holds: a trimmed source's pictures from its edit on
// (decoded from the key frame before it), in step with its sound, and the sources whose decoders need the
// track's own pixel layout. ProRes cannot say its samples are full range, so a full-range source's grey
// stays the grey ffmpeg makes of it.
TEST(FileConverter, HoldsEveryPictureAPlayerShowsOfTrimmedAndRGBSources) {
    const auto clip = [](const char* codec, const char* pixelFormat) {
        TestSupport::ClipSpec spec;
        spec.width = 320;
        spec.height = 180;
        spec.frames = 10;
        spec.audioChannels = 0;
        spec.videoCodec = QLatin1String(codec);
        spec.pixelFormat = QLatin1String(pixelFormat);
        return TestSupport::makeClip(spec);
    };
    using TestSupport::TrimmedMovie;
    const QString oneKeyFrame = TestSupport::trimmedMovie(TrimmedMovie::keyFrameOnlyAtStart);
    const QString keyFrameEverySecond = TestSupport::trimmedMovie(TrimmedMovie::keyFrameEverySecond);
    const QString belowZero = TestSupport::trimmedMovie(TrimmedMovie::timesBelowZero);
    // As the presets "ProRes 422 (Proxy)", "H.264 MP4", "DNxHR HQ MXF" and "ProRes 4444" ask.
    struct Preset {
        FourCharCode videocodec;
        int32_t outputType;
        FourCharCode audiocodec;
        const char* extension;
    };
    const Preset proxy{XQVKFourCC("apco"), 0, XQVKFourCC("lpcm"), "mov"};
    const Preset h264{XQVKFourCC("avc1"), 3, XQVKFourCC("aac "), "mp4"};
    const Preset dnxhr{XQVKFourCC("dh08"), 1, XQVKFourCC("lpcm"), "mxf"};
    const Preset prores4444{XQVKFourCC("ap4h"), 0, XQVKFourCC("lpcm"), "mov"};
    const struct {
        const char* name;
        QString source;
        Preset preset;
        bool sound;
    } rows[] = {
        {"one key frame, cut at 1 s, ProRes Proxy", oneKeyFrame, proxy, true},
        {"one key frame, cut at 1 s, H.264 MP4", oneKeyFrame, h264, true},
        {"one key frame, cut at 1 s, DNxHR HQ MXF", oneKeyFrame, dnxhr, true},
        {"a key frame a second, cut at 0.5 s, ProRes Proxy", keyFrameEverySecond, proxy, true},
        {"a key frame a second, cut at 0.5 s, H.264 MP4", keyFrameEverySecond, h264, true},
        {"a key frame a second, cut at 0.5 s, DNxHR HQ MXF", keyFrameEverySecond, dnxhr, true},
        {"times from -1 s, ProRes Proxy", belowZero, proxy, false},
        {"times from -1 s, H.264 MP4", belowZero, h264, false},
        {"times from -1 s, DNxHR HQ MXF", belowZero, dnxhr, false},
        {"QuickTime Animation, 16 bits", clip("qtrle", "rgb555be"), prores4444, false},
        {"QuickTime Animation, 24 bits", clip("qtrle", "rgb24"), prores4444, false},
        {"QuickTime Animation, 32 bits", clip("qtrle", "argb"), prores4444, false},
        {"uncompressed RGBA", clip("rawvideo", "rgba"), prores4444, false},
        // Its grey reads back as 153 of 255, as from ffmpeg's own ProRes 4444; full-range samples read as
        // video range made it 160.
        {"16-bit RGB in PNG, mid grey", midGreyPNGMovie(), prores4444, false},
    };
    ScratchFolder folder;
    std::map<QString, DecodedByFFmpeg> sources;
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.source.isEmpty());
        const QString name = QStringLiteral("out%1").arg(++number);
        auto settings = settingsFor(row.preset.videocodec, row.preset.outputType);
        settings->setAudiocodec(row.preset.audiocodec);
        const Converted run = convert(converterForClip(loadedSourceClip(row.source), settings, folder.path(), name));
        if (const Platform::ErrorRef error = run.converter->error()) {
            ADD_FAILURE() << error->localizedDescription().toStdString();
            continue;
        }
        const QString output = folder.filePath(name + u'.' + QLatin1String(row.preset.extension));

        if (!sources.count(row.source)) {
            sources[row.source] = decodeWithFFmpeg(row.source, 320, 180, row.sound);
            ASSERT_EQ(sources[row.source].pictures.size(), size_t(TestSupport::framesAPlayerShows(row.source).size()));
        }
        expectShowsTheSource(sources[row.source], decodeWithFFmpeg(output, 320, 180, row.sound), row.sound);
    }
}

namespace {

// QuickTime writers whose video track does something at its n-th sample: one stops taking samples there,
// like a disk that fills up; the other waits there until the test opens its gate.
constexpr int32_t kFailingWriterType = 0x7E57;
constexpr int32_t kGatedWriterType = 0x7E58;
constexpr int kSamplesBeforeFailure = 4;
constexpr int kSampleAtGate = 5;

class Gate {
public:
    void arriveAndWait() {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    bool hasArrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void reset() {
        std::lock_guard lock(mutex_);
        arrived_ = open_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

Gate& videoGate() {
    static Gate gate;
    return gate;
}

// The converter as the builder made it, writing its QuickTime movie through one of the scripted writers.
XQVanoFileConverterPtr throughWriter(const XQVanoFileConverterPtr& converter, int32_t writerType) {
    converter->setOutputType(writerType);
    return converter;
}

void registerScriptedWriters() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerHookedWriter(kFailingWriterType, [](int number) { return number <= kSamplesBeforeFailure; });
        registerHookedWriter(kGatedWriterType, [](int number) {
            if (number == kSampleAtGate) videoGate().arriveAndWait();
            return true;
        });
    });
}

}  // namespace

TEST(FileConverter, KeepsWhatAFailedWriteLeftUnderAPartialName) {
    registerScriptedWriters();
    const QString source = cameraClip();
    ASSERT_FALSE(source.isEmpty());
    ScratchFolder folder;
    // Re-encoded, then copied: both channel kinds stop at the failed write.
    const struct {
        FourCharCode videocodec;
        const char* partialName;
    } cases[] = {{XQVKFourCC("apcn"), "A001 (partial).mov"}, {0, "A001 (partial)-1.mov"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.partialName);
        const auto settings = settingsFor(c.videocodec, 0);
        const Converted run = convert(throughWriter(
            converterForClip(loadedSourceClip(source), settings, folder.path(), "A001"), kFailingWriterType));

        EXPECT_EQ(run.converter->status(), int(XQVanoConverterStatus::finished));
        ASSERT_NE(run.converter->error(), nullptr);
        EXPECT_EQ(run.converter->error()->domain(), kXQVanoClipFatal);
        EXPECT_EQ(run.converter->error()->code(), -5);
        EXPECT_EQ(run.converter->error()->localizedDescription(), QStringLiteral("Error writing to output movie."));
        EXPECT_LT(run.converter->progress(), 1.0f);
        EXPECT_EQ(run.converter->destinationURL(), folder.fileURL(c.partialName));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("A001.mov")));
        // What was written stays readable.
        const auto video = TestSupport::probe(folder.filePath(c.partialName), true).first("video");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->frameCount, kSamplesBeforeFailure);

        ASSERT_EQ(run.events.size(), 1u);
        EXPECT_EQ(run.events[0].value("status"), QStringLiteral("Failed"));
        EXPECT_EQ(run.events[0].value("destinationPath"), folder.filePath(c.partialName));
        EXPECT_EQ(run.events[0].value("error"), QStringLiteral("Error writing to output movie."));
    }
}

TEST(FileConverter, KeepsTheFileNameWhenThePartialNameCannotBeUsed) {
    registerScriptedWriters();
    const QString source = cameraClip();
    ScratchFolder folder;
    // Long enough to be a file name, too long once " (partial)" is added.
    const QString base = QString(250, u'A');
    const QString name = base + QStringLiteral(".mov");
    const auto settings = settingsFor(0, 0);
    const Converted run = convert(
        throughWriter(converterForClip(loadedSourceClip(source), settings, folder.path(), base), kFailingWriterType));

    ASSERT_NE(run.converter->error(), nullptr);
    EXPECT_EQ(run.converter->destinationURL(), folder.fileURL(name));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(name)));
    ASSERT_EQ(run.events.size(), 1u);
    EXPECT_EQ(run.events[0].value("destinationPath"), folder.filePath(name));
}

TEST(FileConverter, RefusesWhatItCannotOpenOrConvert) {
    TestSupport::ClipSpec silentSpec = cameraSpec();
    silentSpec.audioChannels = 0;
    const QString source = cameraClip();
    ScratchFolder folder;
    QFile blocker(folder.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const struct {
        const char* what;
        QString path;
        std::optional<qint64> audiocodec;
        QString destinationFolder;
        QString name;
        const char* domain;
        qint64 code;
        const char* description;
    } cases[] = {
        {"missing source", folder.filePath("missing.mov"), XQVKFourCC("none"), folder.path(), "out", "XQVanoClipFatal",
         -11, "Could not open movie file"},
        {"folder that is a file", source, XQVKFourCC("none"), folder.filePath("blocker"), "out", "XQVanoBatchFatal",
         -11, "Could not create output file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto settings = settingsFor(XQVKFourCC("apcn"), 0);
        settings->setAudiocodec(c.audiocodec);
        auto clip = loadedSourceClip(c.path);
        if (!clip) clip = sourceClip(c.path);
        const Converted run = convert(converterForClip(clip, settings, c.destinationFolder, c.name));

        EXPECT_EQ(run.converter->status(), int(XQVanoConverterStatus::finished));
        ASSERT_NE(run.converter->error(), nullptr);
        EXPECT_EQ(run.converter->error()->domain(), c.domain);
        EXPECT_EQ(run.converter->error()->code(), c.code);
        EXPECT_EQ(run.converter->error()->localizedDescription(), c.description);
        // Nothing was made: no file, no partial file.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"blocker"});
        ASSERT_EQ(run.events.size(), 1u);
        EXPECT_EQ(run.events[0].value("status"), QStringLiteral("Failed"));
        EXPECT_EQ(run.events[0].value("error"), run.converter->error()->localizedDescription());
    }
}

TEST(FileConverter, NeverTurnsADamagedSourceIntoASuccess) {
    TestSupport::ClipSpec spec = cameraSpec();
    spec.videoCodec = QStringLiteral("prores");
    spec.frames = 20;
    spec.audioChannels = 0;
    spec.extraArgs = {QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    const QString whole = TestSupport::makeClip(spec);
    ASSERT_FALSE(whole.isEmpty());
    ScratchFolder folder;
    // The index promises twenty frames; the data of the last ones is gone.
    const QString damaged = folder.filePath("damaged.mov");
    ASSERT_TRUE(QFile::copy(whole, damaged));
    QFile file(damaged);
    ASSERT_TRUE(file.resize(file.size() * 6 / 10));

    for (const FourCharCode videocodec : {XQVKFourCC("apcn"), FourCharCode(0)}) {
        SCOPED_TRACE(videocodec);
        const auto settings = settingsFor(videocodec, 0);
        auto clip = loadedSourceClip(damaged);
        if (!clip) clip = sourceClip(damaged);
        const Converted run = convert(converterForClip(clip, settings, folder.path(), "out"));
        EXPECT_EQ(run.converter->status(), int(XQVanoConverterStatus::finished));
        ASSERT_NE(run.converter->error(), nullptr);
        EXPECT_EQ(run.converter->error()->domain(), kXQVanoClipFatal);
        ASSERT_EQ(run.events.size(), 1u);
        EXPECT_EQ(run.events[0].value("status"), QStringLiteral("Failed"));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("out.mov")));
        QFile::remove(run.converter->destinationURL().toLocalFile());
    }
}

namespace {

// A transcode client over a decode service that is not FFmpeg's (until FFmpeg decoding is asked for), whose
// decoder is handed a damaged picture: the decode failure that FFmpeg decoding might cure.
class DamagingClient : public XQVanoTranscodeClient {
public:
    DamagingClient(const QVariantMap& settings, bool damage) : XQVanoTranscodeClient(settings), damage_(damage) {}

    void enqueueOneSampleForTranscodeWithFormatOptions(const XQVKSampleDataPtr& sample,
                                                       const XQVKMediaDescriptionPtr& format,
                                                       const QVariantMap& options) override {
        if (damage_ && ++samples_ == 3) {
            auto damaged = std::make_shared<XQVKSampleData>(*sample);
            damaged->setBytes(QByteArray(sample->bytes().size(), '\0'));
            return XQVanoTranscodeClient::enqueueOneSampleForTranscodeWithFormatOptions(damaged, format, options);
        }
        XQVanoTranscodeClient::enqueueOneSampleForTranscodeWithFormatOptions(sample, format, options);
    }
    QString currentDecodeService() const override {
        return outputSettings().value(kXQVanoInputForceFFmpegKey).toBool()
                   ? kXQVKTranscodeFFmpegService
                   : QStringLiteral("com.vuvezezovuzu.XQVKTranscodeHardware");
    }
    bool shouldTryFFMpegFallbackForCodec(FourCharCode) const override { return true; }

private:
    const bool damage_;
    int samples_ = 0;
};

QString proresClip(int frames) {
    TestSupport::ClipSpec spec = cameraSpec();
    spec.videoCodec = QStringLiteral("prores");
    spec.frames = frames;
    spec.audioChannels = 0;
    return TestSupport::makeClip(spec);
}

}  // namespace

TEST(FileConverter, DecodesAgainWithFFmpegOnceWhenDecodingFails) {
    const QString source = proresClip(10);
    ASSERT_FALSE(source.isEmpty());
    // Damaged for the first client only (FFmpeg decoding then succeeds), or for every client.
    for (const bool damageEveryRun : {false, true}) {
        SCOPED_TRACE(damageEveryRun);
        ScratchFolder folder;
        const auto settings = settingsFor(XQVKFourCC("apcn"), 0);
        const auto converter = converterForClip(loadedSourceClip(source), settings, folder.path(), "A001");
        std::vector<QVariantMap> clientSettings;
        converter->setTranscodeClientFactory([&](const QVariantMap& videoSettings) {
            clientSettings.push_back(videoSettings);
            return std::make_shared<DamagingClient>(videoSettings, damageEveryRun || clientSettings.size() == 1);
        });
        const Converted run = convert(converter);

        ASSERT_EQ(clientSettings.size(), 2u);
        EXPECT_FALSE(clientSettings[0].contains(kXQVanoInputForceFFmpegKey));
        EXPECT_EQ(clientSettings[1].value(kXQVanoInputForceFFmpegKey), true);
        EXPECT_EQ(run.finished, 1);
        ASSERT_EQ(run.events.size(), 1u);
        EXPECT_EQ(run.converter->status(), int(XQVanoConverterStatus::finished));
        if (damageEveryRun) {
            ASSERT_NE(run.converter->error(), nullptr);
            EXPECT_TRUE(run.converter->error()->localizedDescription().contains("decode"));
            // The video kit's decode failure is the clip's fatal error, which the progress row colours.
            EXPECT_EQ(run.converter->error()->domain(), kXQVanoClipFatal);
            EXPECT_EQ(run.converter->error()->code(), -10);
            // Not one picture could be decoded. Whatever the other tracks wrote before that (how much depends on
            // the threads' timing) is kept under the partial name; never a file under the finished name.
            const QStringList left = QDir(folder.path()).entryList(QDir::Files);
            EXPECT_TRUE(left.isEmpty() || left == QStringList{"A001 (partial).mov"}) << left.join(", ").toStdString();
            EXPECT_EQ(run.events[0].value("status"), QStringLiteral("Failed"));
        } else {
            // The restart's success leaves no error of the run before it.
            EXPECT_EQ(run.converter->error(), nullptr);
            EXPECT_FLOAT_EQ(run.converter->progress(), 1.0f);
            EXPECT_EQ(run.converter->destinationURL(), folder.fileURL("A001.mov"));
            EXPECT_EQ(TestSupport::probe(folder.filePath("A001.mov"), true).first("video")->frameCount, 10);
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"A001.mov"});
            EXPECT_EQ(run.events[0].value("status"), QStringLiteral("Success"));
        }
    }
}

namespace {

constexpr int kLongClipFrames = 200;

// Long enough that pausing and resuming happen while it converts, with key frames often enough that the
// video channel keeps only a part of it in flight.
QString longClip() {
    TestSupport::ClipSpec spec;
    spec.width = 160;
    spec.height = 90;
    spec.frames = kLongClipFrames;
    spec.audioChannels = 0;
    spec.extraArgs = {QStringLiteral("-g"), QStringLiteral("10")};
    return TestSupport::makeClip(spec);
}

// Runs the operations on a thread of their own, one after the other, and waits for them.
void fromAnotherThread(const std::function<void()>& operations) {
    std::thread thread(operations);
    thread.join();
}

}  // namespace

TEST(FileConverter, PausedFromAnotherThreadWaitsAndResumesWithoutLosingFrames) {
    const QString source = longClip();
    ASSERT_FALSE(source.isEmpty());
    ScratchFolder folder;
    EventRecorder events;
    DelegateRecorder delegate;
    const auto settings = settingsFor(XQVKFourCC("apcn"), 0);
    const auto converter = converterForClip(loadedSourceClip(source), settings, folder.path(), "long");
    converter->setDelegate(&delegate);

    converter->start();
    fromAnotherThread([&] { converter->pause(); });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return converter->status() == 4; }));
    TestSupport::processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(converter->status(), int(XQVanoConverterStatus::paused));
    EXPECT_EQ(delegate.finished, 0);
    // The system stays awake while a conversion is under way, paused or not.
    EXPECT_EQ(Platform::PowerAssertion::heldCount(), 1);

    // Pausing and resuming in quick turns, as a user clicking may.
    fromAnotherThread([&] {
        for (int i = 0; i < 20; ++i) {
            converter->resume();
            converter->pause();
        }
        converter->resume();
    });
    ASSERT_TRUE(delegate.waitForFinish());
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(events.waitForEvents(1).size(), 1u);
    EXPECT_EQ(converter->status(), int(XQVanoConverterStatus::finished));
    EXPECT_EQ(converter->error(), nullptr);
    EXPECT_FLOAT_EQ(converter->progress(), 1.0f);
    EXPECT_EQ(Platform::PowerAssertion::heldCount(), 0);
    EXPECT_EQ(TestSupport::probe(folder.filePath("long.mov"), true).first("video")->frameCount, kLongClipFrames);
}

TEST(FileConverter, CancelledFromAnotherThreadEndsOnceAsAFailureWithAPartialFile) {
    registerScriptedWriters();
    const QString source = longClip();
    ASSERT_FALSE(source.isEmpty());
    // Re-encoded and copied channels.
    for (const FourCharCode videocodec : {XQVKFourCC("apcn"), FourCharCode(0)}) {
        SCOPED_TRACE(videocodec);
        ScratchFolder folder;
        EventRecorder events;
        DelegateRecorder delegate;
        const auto settings = settingsFor(videocodec, 0);
        const auto converter = throughWriter(
            converterForClip(loadedSourceClip(source), settings, folder.path(), "A001"), kGatedWriterType);
        converter->setDelegate(&delegate);
        videoGate().reset();

        converter->start();
        // Halfway through the clip the writer holds the video channel at its gate.
        ASSERT_TRUE(TestSupport::processEventsUntil([] { return videoGate().hasArrived(); }));
        fromAnotherThread([&] {
            for (int i = 0; i < 20; ++i) {
                converter->pause();
                converter->resume();
            }
            converter->cancel();
            // Too late to matter once cancelled.
            converter->resume();
            converter->pause();
            converter->cancel();
            converter->start();
        });
        videoGate().open();
        ASSERT_TRUE(delegate.waitForFinish());
        TestSupport::processEventsUntil([] { return false; }, 200);

        EXPECT_EQ(delegate.finished, 1);
        const auto raised = events.waitForEvents(1);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(converter->status(), int(XQVanoConverterStatus::cancelled));
        EXPECT_LT(converter->progress(), 1.0f);
        EXPECT_EQ(raised[0].value("status"), QStringLiteral("Failed"));
        EXPECT_EQ(raised[0].value("error"), XQVanoFileConverter::cancelledErrorText);
        // What was written is kept, never under the name of a complete file.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("A001.mov")));
        EXPECT_EQ(converter->destinationURL(), folder.fileURL("A001 (partial).mov"));
        EXPECT_EQ(raised[0].value("destinationPath"), folder.filePath("A001 (partial).mov"));
        const auto video = TestSupport::probe(folder.filePath("A001 (partial).mov"), true).first("video");
        ASSERT_TRUE(video);
        EXPECT_GE(video->frameCount, kSampleAtGate);
        EXPECT_LT(video->frameCount, kLongClipFrames);
    }
}
