// The transcode client end to end: samples in, encoded samples and one final frame out on the delegate's
// queue; decode failures and early flushes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRectF>
#include <QSizeF>
#include <atomic>
#include <mutex>
#include <optional>

#include "Frameworks/XQVKTranscode/XQVKTranscodeClient.h"
#include "Platform/ThreadBudget.h"
#include "tests/Frameworks/XQVKTranscode/FrameHelpers.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/ScopedUserDefault.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TrimmedMedia.h"

using namespace XQVKTranscode;

namespace {

// Feeds short generated clips through the transcode client and checks what its delegate gets back
// against the input, against files made by the ffmpeg program, or against an undisturbed run. A
// test reads a clip into samples and a parallel list of timed descriptions, enqueues them in
// pairs, flushes, then runs the event loop until the Collector has counted a final frame. The
// Collector files samples, formats and errors under one mutex. Its lists are read directly only
// after that final frame and an empty sync on the delegate's queue. Queue and Collector are
// declared before the client, so they outlive it.
class Collector : public XQVKTranscodeClientDelegate {
public:
    explicit Collector(Platform::DispatchQueuePtr queue) : queue_(std::move(queue)) {}
    void returnOneSampleFromTranscodeWithFormat(const XQVKSampleDataPtr& sample,
                                                const XQVKVideoDescriptionPtr& format) override {
        std::lock_guard lock(mutex);
        onQueue &= queue_->isCurrent();
        // Both lists grow under the same lock, so formats[i] always belongs to samples[i]; the
        // tests and writeVideo rely on that pairing.
        samples.push_back(sample);
        formats.push_back(format);
    }
    void finalFrameTranscoded() override {
        std::lock_guard lock(mutex);
        onQueue &= queue_->isCurrent();
        ++finals;
    }
    void returnedError(const Platform::ErrorRef& error) override {
        std::lock_guard lock(mutex);
        errors.push_back(error);
    }
    void sampleTakenForTranscode() override { ++taken; }
    // Takes the lock because it is called while samples may still be arriving; once the queue is
    // drained, the tests read the vector itself.
    size_t sampleCount() {
        std::lock_guard lock(mutex);
        return samples.size();
    }

    std::mutex mutex;
    std::vector<XQVKSampleDataPtr> samples;
    std::vector<XQVKVideoDescriptionPtr> formats;
    // Atomic, because the tests poll these two counters in their wait conditions without taking
    // the mutex.
    std::atomic<int> finals{0};
    std::atomic<int> taken{0};
    std::vector<Platform::ErrorRef> errors;
    // Starts true and is only ever and-ed, so a single sample or final frame delivered off the
    // queue leaves it false for good.
    bool onQueue = true;

private:
    Platform::DispatchQueuePtr queue_;
};

// Ten ProRes pictures of 320x180 without sound. The tests count on these numbers: ten samples in,
// code 'apcn' as the input codec, and 25 pictures a second. ProRes codes each picture by itself,
// so one sample can be spoilt or left out without touching the others.
QString sourceClip() {
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.videoCodec = QStringLiteral("prores");
    spec.proresProfile = 2;
    spec.frames = 10;
    spec.audioChannels = 0;
    return TestSupport::makeClip(spec);
}

// Each sample of a clip and its description, as the kit's reader hands them out.
std::vector<XQVKSampleDataPtr> readAll(const QString& path, XQVKVideoDescriptionPtr& format,
                                       std::vector<XQVKMediaDescriptionPtr>& descriptions) {
    TranscodeTest::VideoTrack track = TranscodeTest::readVideo(path);
    // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which a function
    // returning a vector does not allow. Callers that depend on the count check it themselves.
    EXPECT_TRUE(track.format) << path.toStdString();
    format = track.format;
    descriptions = track.descriptions;
    return track.samples;
}

// Feeds every sample, flushes and waits until the final frame has reached the delegate's queue.
// One conversion at a time, whose codecs get every core. The share is decided once per process, by whichever test
// asks first: it is decided anew with the setting, and again once the setting is gone.
class OneConversionAtATime {
public:
    // The member setting_ is built before this body runs, so the share is forgotten with the
    // setting already in place, and the next one to ask decides it from a maxThreadCount of 1.
    OneConversionAtATime() { Platform::forgetConcurrentConversionCount(); }
    ~OneConversionAtATime() {
        // Members are destroyed only after a destructor's body, so the setting has to be taken
        // back by hand first. Otherwise the share would be forgotten while the setting still held,
        // and could be decided from it again.
        setting_.reset();
        Platform::forgetConcurrentConversionCount();
    }

private:
    // An optional so that the destructor can end the setting early; std::in_place builds it right
    // there, with no copy or move.
    std::optional<TestSupport::ScopedUserDefault> setting_{std::in_place, QStringLiteral("maxThreadCount"), 1};
};

// Returns whether a final frame came within 30 seconds; errors do not make it false, so callers
// look at collector.errors themselves. `timed` must be at least as long as `samples`, since both
// are read with the same index.
bool transcodeAll(XQVKTranscodeClient& client, const Platform::DispatchQueuePtr& queue, const Collector& collector,
                  const std::vector<XQVKSampleDataPtr>& samples, const std::vector<XQVKMediaDescriptionPtr>& timed) {
    for (size_t i = 0; i < samples.size(); ++i)
        client.enqueueOneSampleForTranscodeWithFormatOptions(samples[i], timed[i], {});
    client.flushFramesAndFinish();
    const bool finished = TestSupport::processEventsUntil([&] { return collector.finals > 0; }, 30000);
    // The count goes up inside the delegate call, so the wait can end while that call is still
    // running. An empty block on the serial queue returns only after it and anything queued before
    // it are done, and the lists can then be read without the lock.
    queue->sync([] {});
    return finished;
}

TEST(TranscodeClient, ReturnsOneSamplePerInputAndOneFinalFrame) {
    XQVKVideoDescriptionPtr input;
    std::vector<XQVKMediaDescriptionPtr> timed;
    const std::vector<XQVKSampleDataPtr> samples = readAll(sourceClip(), input, timed);
    ASSERT_EQ(samples.size(), 10u);
    auto queue = Platform::DispatchQueue::serial(QStringLiteral("test delegate"));
    Collector collector(queue);
    // The picture is scaled to 240x180 and the insets add 40 on two sides: 240 + 40 + 40 = 320
    // wide and 180 + 0 + 0 = 180 high, the encoded size expected of every format below.
    const QVariantMap resize{
        {"filtertype", "filterResize"}, {"frameSize", QSizeF(240, 180)}, {"edgeInsets", QRectF(40, 0, 40, 0)}};
    QVariantMap settings{{kOutputVideoCodecKey, XQVKFourCC("avc1")},
                         {"com.vuvezezovuzu.vano.fxoptions", QVariantMap{{"filters", QVariantList{resize}}}}};
    {
        // The inner scope ends the client before the results are checked, so the counts below are
        // final.
        XQVKTranscodeClient client(nullptr, nullptr, settings);
        client.setDelegateWithQueue(&collector, queue);
        EXPECT_TRUE(client.isOutputFormatLongGOP());
        EXPECT_EQ(client.decodeService(), kXQVKTranscodeFFmpegService);
        for (size_t i = 0; i < samples.size(); ++i)
            client.enqueueOneSampleForTranscodeWithFormatOptions(samples[i], timed[i], {});
        client.flushFramesAndFinish();
        // Flushed twice on purpose: the second flush must not bring a second final frame, which
        // the count of exactly 1 below confirms.
        client.flushFramesAndFinish();
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return collector.finals > 0; }, 30000));
        queue->sync([] {});
    }
    EXPECT_EQ(collector.finals, 1);
    EXPECT_TRUE(collector.errors.empty());
    EXPECT_TRUE(collector.onQueue);
    ASSERT_EQ(collector.samples.size(), 10u);

    const QString path = QDir(TranscodeTest::scratchFolder()).filePath(QStringLiteral("client.mov"));
    // Each description is the output format with that sample's times, and it carries what a writer needs.
    for (size_t i = 0; i < collector.samples.size(); ++i) {
        const XQVKVideoDescription& format = *collector.formats[i];
        EXPECT_EQ(format.codec(), XQVKFourCC("avc1"));
        EXPECT_TRUE(format.isInterframeCompression());
        EXPECT_EQ(format.encodedSize(), QSizeF(320, 180));
        EXPECT_EQ(format.pts(), collector.samples[i]->pts());
        EXPECT_EQ(format.dts(), collector.samples[i]->dts());
        EXPECT_TRUE(format.codecParameters());
        // In a QuickTime file the H.264 parameter sets live in the avcC atom of the sample
        // description and not in the samples, so without it the written file could not be decoded.
        EXPECT_FALSE(format.mediaExtension(kXQVKSampleDescriptionExtensionAtoms).toMap().value("avcC").isNull());
    }
    ASSERT_TRUE(TranscodeTest::writeVideo(path, collector.samples, collector.formats, nullptr));
    // Reads the written file back with a separate probe, so the samples, their times and their
    // descriptions are checked as another program sees them: ten frames at 25/1.
    const auto video = TestSupport::probe(path, true).first(QStringLiteral("video"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codecName, QLatin1String("h264"));
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->frameCount, 10);
    EXPECT_EQ(video->rFrameRate, QLatin1String("25/1"));
}

TEST(TranscodeClient, FollowsAGivenOutputDescription) {
    XQVKVideoDescriptionPtr input;
    std::vector<XQVKMediaDescriptionPtr> timed;
    const std::vector<XQVKSampleDataPtr> samples = readAll(sourceClip(), input, timed);
    ASSERT_FALSE(samples.empty());
    // Derived from the input, as a subclass does before the first sample: anamorphic, 4:3 stored.
    XQVKVideoDescriptionPtr output = input->videoCopy();
    output->setCodec(XQVKFourCC("apch"));
    // Stored 240 wide but shown 320 wide, so each pixel is 320 / 240 = 4/3 as wide as it is high.
    // The two sizes differ so that a client which mixed them up would fail the checks below.
    output->setEncodedSize(QSizeF(240, 180));
    output->setDisplaySize(QSizeF(320, 180));
    auto queue = Platform::DispatchQueue::serial(QStringLiteral("test delegate"));
    Collector collector(queue);
    XQVKTranscodeClient client(nullptr, output, {});
    client.setDelegateWithQueue(&collector, queue);
    // ProRes has no pictures that depend on others, unlike the H.264 output of the test before,
    // for which this is true.
    EXPECT_FALSE(client.isOutputFormatLongGOP());
    ASSERT_TRUE(transcodeAll(client, queue, collector, samples, timed));
    ASSERT_TRUE(collector.errors.empty()) << collector.errors[0]->localizedDescription().toStdString();
    ASSERT_EQ(collector.samples.size(), samples.size());
    ASSERT_TRUE(client.inputFormat());
    // Only an output description was handed to the client, so the input codec it reports was
    // learnt from what was enqueued. It is still 'apcn' although the output is 'apch', which shows
    // the two are kept apart.
    EXPECT_EQ(client.inputFormat()->codec(), XQVKFourCC("apcn"));
    const XQVKVideoDescription& format = *collector.formats.front();
    EXPECT_EQ(format.codec(), XQVKFourCC("apch"));
    EXPECT_EQ(format.encodedSize(), QSizeF(240, 180));
    EXPECT_EQ(format.displaySize(), QSizeF(320, 180));
    EXPECT_EQ(format.videoFrameRate(), XQVKFourCC("f25p"));

    const QString path = QDir(TranscodeTest::scratchFolder()).filePath(QStringLiteral("client-anamorphic.mov"));
    ASSERT_TRUE(TranscodeTest::writeVideo(path, collector.samples, collector.formats, nullptr));
    const auto video = TestSupport::probe(path, true).first(QStringLiteral("video"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codecName, QLatin1String("prores"));
    EXPECT_EQ(video->width, 240);
    EXPECT_EQ(video->frameCount, int(samples.size()));
}

TEST(TranscodeClient, PicturesAreTheOnesTheFFmpegProgramMakesWithTheSameEncoder) {
    // Chroma resampled where it sits (4:2:0 between lines, 4:2:2 on them), 8 bits to 10 and back, and x264 with
    // the threads it chooses for the cores it may use: the same pictures, so at least the same fidelity.
    OneConversionAtATime oneAtATime;
    TestSupport::ClipSpec fourTwoZero;
    fourTwoZero.width = 320;
    fourTwoZero.height = 240;
    fourTwoZero.frames = 10;
    fourTwoZero.audioChannels = 0;
    fourTwoZero.pixelFormat = QStringLiteral("yuv420p");
    // A copy, so size, length and the missing sound stay the same and only the codec and the
    // chroma layout differ.
    TestSupport::ClipSpec fourTwoTwo = fourTwoZero;
    fourTwoTwo.videoCodec = QStringLiteral("prores");
    fourTwoTwo.pixelFormat = QStringLiteral("yuv422p10le");
    // Each row pairs the code given to the client with the ffmpeg options that choose the same
    // encoder, profile and pixel format. The two must be changed together, or the pictures
    // compared below differ for reasons that have nothing to do with the client.
    const struct {
        const char* what;
        TestSupport::ClipSpec source;
        FourCharCode code;
        QStringList ffmpeg;
    } cases[] = {
        {"4:2:0 8-bit to ProRes 422 HQ",
         fourTwoZero,
         XQVKFourCC("apch"),
         {"-c:v", "prores_ks", "-profile:v", "3", "-vendor", "apl0", "-pix_fmt", "yuv422p10le"}},
        {"4:2:0 8-bit to DNxHR HQX",
         fourTwoZero,
         XQVKFourCC("dh10"),
         {"-c:v", "dnxhd", "-profile:v", "dnxhr_hqx", "-pix_fmt", "yuv422p10le"}},
        {"4:2:2 10-bit to H.264", fourTwoTwo, XQVKFourCC("avc1"), {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = TestSupport::makeClip(c.source);
        ASSERT_FALSE(source.isEmpty());
        XQVKVideoDescriptionPtr input;
        std::vector<XQVKMediaDescriptionPtr> timed;
        const std::vector<XQVKSampleDataPtr> samples = readAll(source, input, timed);
        auto queue = Platform::DispatchQueue::serial(QStringLiteral("test delegate"));
        Collector collector(queue);
        XQVKTranscodeClient client(nullptr, nullptr, {{kOutputVideoCodecKey, c.code}});
        client.setDelegateWithQueue(&collector, queue);
        ASSERT_TRUE(transcodeAll(client, queue, collector, samples, timed));
        ASSERT_TRUE(collector.errors.empty()) << collector.errors[0]->localizedDescription().toStdString();
        const QString folder = TranscodeTest::scratchFolder();
        // The code in the name keeps the files of the three cases apart, and the second name keeps
        // ffmpeg's file apart from the client's.
        const QString ours = QDir(folder).filePath(QStringLiteral("fidelity-%1.mov").arg(NSStringFromFourCC(c.code)));
        ASSERT_TRUE(TranscodeTest::writeVideo(ours, collector.samples, collector.formats, nullptr));
        const QString theirs =
            QDir(folder).filePath(QStringLiteral("fidelity-%1-ffmpeg.mov").arg(NSStringFromFourCC(c.code)));
        ASSERT_TRUE(TestSupport::runFFmpeg(QStringList{"-i", source} + c.ffmpeg + QStringList{"-an", theirs}));
        const QStringList expected = TestSupport::framesAPlayerShows(theirs);
        // Without this count, two files that both showed nothing would compare as equal empty
        // lists and the test would pass.
        EXPECT_EQ(expected.size(), 10);
        EXPECT_EQ(TestSupport::framesAPlayerShows(ours), expected);
    }
}

TEST(TranscodeClient, CorruptSampleGivesTheDecodeErrorThroughTheDelegate) {
    XQVKVideoDescriptionPtr input;
    std::vector<XQVKMediaDescriptionPtr> timed;
    std::vector<XQVKSampleDataPtr> samples = readAll(sourceClip(), input, timed);
    ASSERT_EQ(samples.size(), 10u);
    // The vector holds shared pointers, so the sample is copied before it is changed; the one
    // first read stays as it was.
    samples[4] = std::make_shared<XQVKSampleData>(*samples[4]);
    // Keeps the length and replaces the contents, so the sample still looks plausible by size and
    // fails only when it is decoded.
    samples[4]->setBytes(QByteArray(samples[4]->bytes().size(), '\x5A'));
    auto queue = Platform::DispatchQueue::serial(QStringLiteral("test delegate"));
    Collector collector(queue);
    XQVKTranscodeClient client(nullptr, nullptr, {{kOutputVideoCodecKey, XQVKFourCC("apcn")}});
    client.setDelegateWithQueue(&collector, queue);
    ASSERT_TRUE(transcodeAll(client, queue, collector, samples, timed));
    // All ten samples are enqueued and flushed, the spoilt fifth among them. That must give one
    // error, not one for each later sample, and the final frame must still come, or whoever waits
    // for it would hang.
    ASSERT_EQ(collector.errors.size(), 1u);
    EXPECT_TRUE(collector.errors[0]->localizedDescription().contains(QLatin1String("decode")));
    EXPECT_EQ(collector.finals, 1);
}

TEST(TranscodeClient, FlushMidStreamCompletesExactlyOnce) {
    XQVKVideoDescriptionPtr input;
    std::vector<XQVKMediaDescriptionPtr> timed;
    const std::vector<XQVKSampleDataPtr> samples = readAll(sourceClip(), input, timed);
    auto queue = Platform::DispatchQueue::serial(QStringLiteral("test delegate"));
    Collector collector(queue);
    // Held by a pointer so that the test can end the client at a chosen moment, before the
    // Collector's results are checked.
    auto client = std::make_unique<XQVKTranscodeClient>(nullptr, nullptr,
                                                        QVariantMap{{kOutputVideoCodecKey, XQVKFourCC("apch")}});
    client->setDelegateWithQueue(&collector, queue);
    for (int i = 0; i < 3; ++i) {
        client->enqueueOneSampleForTranscodeWithFormatOptions(samples[size_t(i)], timed[size_t(i)], {});
    }
    client->flushFramesAndFinish();
    client->enqueueOneSampleForTranscodeWithFormatOptions(samples[3], timed[3], {});  // too late: ignored
    client->flushFramesAndFinish();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return collector.finals > 0; }, 30000));
    queue->sync([] {});
    // No delegate call comes after the client's end: what has arrived once the delegate's queue is drained is
    // all that ever will.
    client.reset();
    queue->sync([] {});
    EXPECT_EQ(collector.finals, 1);
    // The three samples enqueued before the first flush; the fourth, enqueued after it, must
    // neither appear nor raise an error.
    EXPECT_EQ(collector.samples.size(), 3u);
    EXPECT_TRUE(collector.errors.empty());
}

TEST(TranscodeClient, SuspendedHoldsItsWorkAndResumesWithTheSameSamples) {
    XQVKVideoDescriptionPtr input;
    std::vector<XQVKMediaDescriptionPtr> timed;
    const std::vector<XQVKSampleDataPtr> samples = readAll(sourceClip(), input, timed);
    ASSERT_EQ(samples.size(), 10u);
    // Every core for the codecs: ProRes then encodes with frame threads, whose pictures are made only once the
    // encoder can take them.
    OneConversionAtATime oneConversion;
    // H.264 output: its encoder holds pictures of its own until the flush.
    for (const uint32_t codec : {XQVKFourCC("avc1"), XQVKFourCC("apch")}) {
        SCOPED_TRACE(NSStringFromFourCC(codec).toStdString());
        const QVariantMap settings{{kOutputVideoCodecKey, codec}};
        // An undisturbed run with the same settings, whose samples are the yardstick for the
        // suspended run below.
        auto plainQueue = Platform::DispatchQueue::serial(QStringLiteral("test delegate"));
        Collector plain(plainQueue);
        XQVKTranscodeClient plainClient(nullptr, nullptr, settings);
        plainClient.setDelegateWithQueue(&plain, plainQueue);
        ASSERT_TRUE(transcodeAll(plainClient, plainQueue, plain, samples, timed));
        EXPECT_EQ(plain.taken, 10);

        auto queue = Platform::DispatchQueue::serial(QStringLiteral("test delegate"));
        Collector collector(queue);
        XQVKTranscodeClient client(nullptr, nullptr, settings);
        client.setDelegateWithQueue(&collector, queue);
        // Runs the event loop for the whole time given and returns true if no sample was taken or
        // returned and no final frame came; it stops early with false as soon as one of these
        // happens.
        const auto nothingFor = [&](int ms) {
            return !TestSupport::processEventsUntil(
                [&] { return collector.taken > 0 || collector.sampleCount() > 0 || collector.finals > 0; }, ms);
        };
        // Suspended before anything is enqueued, so not even the first sample may be taken until
        // the client is resumed.
        client.suspendTranscoding();
        for (size_t i = 0; i < 5; ++i) client.enqueueOneSampleForTranscodeWithFormatOptions(samples[i], timed[i], {});
        EXPECT_TRUE(nothingFor(300));
        client.resumeTranscoding();
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return collector.taken == 5; }, 30000));
        // Suspended again with the rest and the flush queued behind work under way.
        for (size_t i = 5; i < samples.size(); ++i)
            client.enqueueOneSampleForTranscodeWithFormatOptions(samples[i], timed[i], {});
        client.flushFramesAndFinish();
        client.suspendTranscoding();
        client.suspendTranscoding();
        // The condition is never met, so this simply runs the event loop for 300 ms and lets work
        // already under way come to rest. Only then are the counts noted, and a second 300 ms must
        // leave them unchanged.
        TestSupport::processEventsUntil([] { return false; }, 300);
        const int takenWhileSuspended = collector.taken;
        const size_t returnedWhileSuspended = collector.sampleCount();
        TestSupport::processEventsUntil([] { return false; }, 300);
        EXPECT_EQ(collector.taken, takenWhileSuspended);
        EXPECT_EQ(collector.sampleCount(), returnedWhileSuspended);
        // The flush was enqueued before the suspension, yet it has to wait as well.
        EXPECT_EQ(collector.finals, 0);
        // Two resumes for the two suspends above. The test does not tell after which of them work
        // goes on, so it says nothing about whether the calls are counted.
        client.resumeTranscoding();
        client.resumeTranscoding();
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return collector.finals > 0; }, 30000));
        queue->sync([] {});

        EXPECT_EQ(collector.finals, 1);
        EXPECT_EQ(collector.taken, 10);
        EXPECT_TRUE(collector.errors.empty());
        ASSERT_EQ(collector.samples.size(), plain.samples.size());
        for (size_t i = 0; i < plain.samples.size(); ++i) {
            // Compared byte for byte, so a suspension may not change how the encoder works, for
            // instance by flushing it early or by dropping a picture.
            EXPECT_EQ(collector.samples[i]->bytes(), plain.samples[i]->bytes()) << "sample " << i;
            EXPECT_EQ(collector.samples[i]->dts(), plain.samples[i]->dts()) << "sample " << i;
        }
    }
}

TEST(TranscodeClient, AbandonedReturnsNothingMoreAndOneFinalFrame) {
    XQVKVideoDescriptionPtr input;
    std::vector<XQVKMediaDescriptionPtr> timed;
    const std::vector<XQVKSampleDataPtr> samples = readAll(sourceClip(), input, timed);
    ASSERT_EQ(samples.size(), 10u);
    // The flags say what happens between the first samples being taken and the abandoning:
    // nothing, a suspension, or a suspension followed by a flush that is then held.
    const struct {
        const char* when;
        bool suspend;
        bool flush;
    } cases[] = {{"in flight", false, false}, {"while suspended", true, false}, {"with a flush held", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        auto queue = Platform::DispatchQueue::serial(QStringLiteral("test delegate"));
        Collector collector(queue);
        // H.264's look-ahead is longer than the clip: only a flush would bring a sample out.
        auto client = std::make_unique<XQVKTranscodeClient>(nullptr, nullptr,
                                                            QVariantMap{{kOutputVideoCodecKey, XQVKFourCC("avc1")}});
        client->setDelegateWithQueue(&collector, queue);
        for (size_t i = 0; i < 6; ++i) client->enqueueOneSampleForTranscodeWithFormatOptions(samples[i], timed[i], {});
        // Waits for two of the six samples to be taken, so that the client is abandoned with work
        // truly begun and not while still idle.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return collector.taken >= 2; }, 30000));
        if (c.suspend) client->suspendTranscoding();
        if (c.flush) client->flushFramesAndFinish();
        client->abandonFramesAndFinish();
        // Abandoning again, enqueuing and flushing after the end must all come to nothing: no
        // sample, no error and no second final frame.
        client->abandonFramesAndFinish();
        client->enqueueOneSampleForTranscodeWithFormatOptions(samples[6], timed[6], {});
        client->flushFramesAndFinish();
        // In the suspended cases the client has not been resumed yet, so the final frame must come
        // through in spite of the suspension.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return collector.finals > 0; }, 10000));
        client->resumeTranscoding();
        // Ended before the queue is drained, so that a late call caused by the resume or by the
        // client's end would still be counted below.
        client.reset();
        queue->sync([] {});
        EXPECT_EQ(collector.finals, 1);
        EXPECT_EQ(collector.samples.size(), 0u);
        EXPECT_TRUE(collector.errors.empty());
    }
}

TEST(TranscodeClient, CodeWithoutEncoderIsReportedNotCrashed) {
    XQVKVideoDescriptionPtr input;
    std::vector<XQVKMediaDescriptionPtr> timed;
    const std::vector<XQVKSampleDataPtr> samples = readAll(sourceClip(), input, timed);
    auto queue = Platform::DispatchQueue::serial(QStringLiteral("test delegate"));
    Collector collector(queue);
    XQVKTranscodeClient client(nullptr, nullptr, {{kOutputVideoCodecKey, XQVKFourCC("xyzw")}});
    client.setDelegateWithQueue(&collector, queue);
    // The final frame has to arrive even though nothing can be encoded; otherwise this would wait
    // out its 30 seconds and fail.
    ASSERT_TRUE(transcodeAll(client, queue, collector, samples, timed));
    // One error for the whole run, although several samples were enqueued, and its text names the
    // code so that a user can tell which format was asked for.
    ASSERT_EQ(collector.errors.size(), 1u);
    EXPECT_TRUE(collector.errors[0]->localizedDescription().contains(QLatin1String("'xyzw'")));
    EXPECT_FALSE(shouldTryFFMpegFallback(XQVKFourCC("apcn")));
}

}  // namespace
