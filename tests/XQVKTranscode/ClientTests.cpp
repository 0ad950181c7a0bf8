// The transcode client end to end: samples in, encoded samples and one final frame out on the delegate's
// queue; decode failures and early flushes.
#include <gtest/gtest.h>

#include <QDir>
#include <QRectF>
#include <QSizeF>
#include <QThread>
#include <atomic>
#include <mutex>

#include "Frameworks/XQVKTranscode/XQVKMovieFile.h"
#include "Frameworks/XQVKTranscode/XQVKTranscodeClient.h"
#include "tests/XQVKTranscode/FrameHelpers.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/TestSupport.h"

using namespace XQVKTranscode;

namespace {

// Keeps what the client delivers so that the test thread can judge it afterwards. Callbacks run on
// the delegate queue and write under the mutex. The tests read the lists without it, so they first
// wait for a final frame and then drain the queue.
class Collector : public XQVKTranscodeClientDelegate {
public:
    explicit Collector(Platform::DispatchQueuePtr queue) : queue_(std::move(queue)) {}
    void returnOneSampleFromTranscodeWithFormat(const XQVKTranscodeSample& sample,
                                                const XQVKTranscodeFormat& format) override {
        std::lock_guard lock(mutex);
        // Sticky: a single call from another queue leaves the flag false, whatever follows.
        onQueue &= queue_->isCurrent();
        samples.push_back(sample);
        // The latest format wins. The first test opens its movie writer with it, so it has to
        // match the samples collected.
        this->format = format;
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

    std::mutex mutex;
    std::vector<Sample> samples;
    VideoFormat format;
    // Atomic because the wait predicates poll it from the test thread without taking the mutex.
    std::atomic<int> finals{0};
    std::vector<Platform::ErrorRef> errors;
    bool onQueue = true;

private:
    Platform::DispatchQueuePtr queue_;
};

// Ten ProRes pictures of 320x180 without an audio track, so the number of samples read back equals
// the number of frames.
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

// Sets format only when the file opens. A failed open is recorded without stopping the caller,
// because GoogleTest's fatal assertions need a function returning void; the caller then gets an
// empty list.
std::vector<Sample> readAll(const QString& path, VideoFormat& format) {
    auto reader = MovieFileReader::open(path, nullptr);
    EXPECT_TRUE(reader);
    if (!reader) return {};
    format = reader->format();
    std::vector<Sample> samples;
    while (auto sample = reader->nextSample()) samples.push_back(*sample);
    return samples;
}

TEST(TranscodeClient, ReturnsOneSamplePerInputAndOneFinalFrame) {
    VideoFormat input;
    const std::vector<Sample> samples = readAll(sourceClip(), input);
    ASSERT_EQ(samples.size(), 10u);
    auto queue = Platform::DispatchQueue::serial(QStringLiteral("test delegate"));
    Collector collector(queue);
    // The rectangle carries insets, not a position and size: 40 sits in its x and width slots. A
    // 240 wide picture with 40 on both sides gives 240 + 40 + 40 = 320, the width expected of the
    // encoded file.
    const QVariantMap resize{
        {"filtertype", "filterResize"}, {"frameSize", QSizeF(240, 180)}, {"edgeInsets", QRectF(40, 0, 40, 0)}};
    QVariantMap settings{{kOutputVideoCodecKey, fourCC("avc1")},
                         {"com.vuvezezovuzu.vano.fxoptions", QVariantMap{{"filters", QVariantList{resize}}}}};
    {
        // The client lives in an inner scope, so it is gone before the results are judged. The
        // collector is declared outside because the client is handed a plain pointer to it.
        XQVKTranscodeClient client(std::nullopt, std::nullopt, settings);
        client.setDelegateWithQueue(&collector, queue);
        EXPECT_TRUE(client.isOutputFormatLongGOP());
        EXPECT_EQ(client.decodeService(), kXQVKTranscodeFFmpegService);
        for (const Sample& sample : samples) client.enqueueOneSampleForTranscodeWithFormatOptions(sample, input, {});
        client.flushFramesAndFinish();
        // A repeated flush must not produce a second final frame; the count of 1 below depends on
        // that.
        client.flushFramesAndFinish();
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return collector.finals > 0; }, 30000));
        // The wait can end while the final callback is still running, since the counter rises
        // inside it. An empty block on the serial queue returns once that callback and the work
        // queued before it are done, which makes the unlocked reads below sound.
        queue->sync([] {});
    }
    EXPECT_EQ(collector.finals, 1);
    EXPECT_TRUE(collector.errors.empty());
    EXPECT_TRUE(collector.onQueue);
    ASSERT_EQ(collector.samples.size(), 10u);

    // Writing the samples into a movie and probing it shows that samples and format belong
    // together: a muxer accepts them and an independent reader finds ten H.264 pictures.
    const QString path = QDir(TranscodeTest::scratchFolder()).filePath(QStringLiteral("client.mov"));
    auto writer = MovieFileWriter::create(path, collector.format, nullptr);
    ASSERT_TRUE(writer);
    for (const Sample& sample : collector.samples) ASSERT_TRUE(writer->write(sample, nullptr));
    ASSERT_TRUE(writer->finish(nullptr));
    const auto video = TestSupport::probe(path, true).first(QStringLiteral("video"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codecName, QLatin1String("h264"));
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->frameCount, 10);
    EXPECT_EQ(video->rFrameRate, QLatin1String("25/1"));
}

TEST(TranscodeClient, CorruptSampleGivesTheDecodeErrorThroughTheDelegate) {
    VideoFormat input;
    std::vector<Sample> samples = readAll(sourceClip(), input);
    ASSERT_EQ(samples.size(), 10u);
    // Overwrites the payload of the fifth sample but keeps its length and its other fields, so the
    // damage can show up only when the picture is decoded.
    samples[4].data = QByteArray(samples[4].data.size(), '\x5A');
    auto queue = Platform::DispatchQueue::serial(QStringLiteral("test delegate"));
    Collector collector(queue);
    XQVKTranscodeClient client(std::nullopt, std::nullopt, {{kOutputVideoCodecKey, fourCC("apcn")}});
    client.setDelegateWithQueue(&collector, queue);
    for (const Sample& sample : samples) client.enqueueOneSampleForTranscodeWithFormatOptions(sample, input, {});
    client.flushFramesAndFinish();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return collector.finals > 0; }, 30000));
    queue->sync([] {});
    // One error is expected even though five more samples follow the damaged one, and the stream
    // still ends with a single final frame.
    ASSERT_EQ(collector.errors.size(), 1u);
    EXPECT_TRUE(collector.errors[0]->localizedDescription().contains(QLatin1String("decode")));
    EXPECT_EQ(collector.finals, 1);
}

TEST(TranscodeClient, FlushMidStreamCompletesExactlyOnce) {
    VideoFormat input;
    const std::vector<Sample> samples = readAll(sourceClip(), input);
    auto queue = Platform::DispatchQueue::serial(QStringLiteral("test delegate"));
    Collector collector(queue);
    XQVKTranscodeClient client(std::nullopt, std::nullopt, {{kOutputVideoCodecKey, fourCC("apch")}});
    client.setDelegateWithQueue(&collector, queue);
    // Three of the ten samples go in before the flush, so exactly three must come out: the flush
    // drains what was accepted and drops nothing.
    for (int i = 0; i < 3; ++i) client.enqueueOneSampleForTranscodeWithFormatOptions(samples[size_t(i)], input, {});
    client.flushFramesAndFinish();
    client.enqueueOneSampleForTranscodeWithFormatOptions(samples[3], input, {});  // too late: ignored
    client.flushFramesAndFinish();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return collector.finals > 0; }, 30000));
    // A wrongly repeated final frame or a late fourth sample would come after the first final. The
    // pause gives it time to be queued, and the sync below then lets it be counted.
    QThread::msleep(200);
    queue->sync([] {});
    EXPECT_EQ(collector.finals, 1);
    EXPECT_EQ(collector.samples.size(), 3u);
    EXPECT_TRUE(collector.errors.empty());
}

TEST(TranscodeClient, CodeWithoutEncoderIsReportedNotCrashed) {
    VideoFormat input;
    const std::vector<Sample> samples = readAll(sourceClip(), input);
    auto queue = Platform::DispatchQueue::serial(QStringLiteral("test delegate"));
    Collector collector(queue);
    // Construction with an unknown code does not fail by itself; the problem reaches the delegate
    // as one error for all ten samples, followed by the final frame that ends the wait.
    XQVKTranscodeClient client(std::nullopt, std::nullopt, {{kOutputVideoCodecKey, fourCC("xyzw")}});
    client.setDelegateWithQueue(&collector, queue);
    for (const Sample& sample : samples) client.enqueueOneSampleForTranscodeWithFormatOptions(sample, input, {});
    client.flushFramesAndFinish();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return collector.finals > 0; }, 30000));
    queue->sync([] {});
    ASSERT_EQ(collector.errors.size(), 1u);
    // The message must quote the four-character code, so that a reader of the error can tell which
    // codec was asked for.
    EXPECT_TRUE(collector.errors[0]->localizedDescription().contains(QLatin1String("'xyzw'")));
    EXPECT_FALSE(shouldTryFFMpegFallback(fourCC("apcn")));
}

}  // namespace
