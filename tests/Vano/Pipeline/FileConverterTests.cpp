// The file converter end to end over fixture clips: each output checked with ffprobe, the observed state and
// the completion event of every outcome (finished, failed, restarted, cancelled).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <condition_variable>
#include <thread>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Platform/PowerAssertion.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQVanoSettingsKeys.h"
#include "ZEVEventScripting/AppEvent.h"
#include "tests/Vano/Pipeline/ConverterTestSupport.h"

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

// The pre-flight warns that an existing output will be overwritten; once the batch runs, it is.
TEST(FileConverter, ReplacesAnOutputThatExistsAlready) {
    const QString source = cameraClip();
    ScratchFolder folder;
    QFile old(folder.filePath("A001.mov"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older output");
    old.close();

    const Converted run =
        convert(converterForClip(loadedSourceClip(source), settingsFor(XQVKFourCC("apcn"), 0), folder.path(), "A001"));
    EXPECT_EQ(run.converter->error(), nullptr);
    const auto video = TestSupport::probe(folder.filePath("A001.mov"), true).first("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frameCount, 10);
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
        EXPECT_NE(run.converter->error(), nullptr);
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
