// The video and passthrough channels on their own: how they end when the reader fails, when the transcoder
// stops answering, and when they are cancelled.
#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <mutex>
#include <thread>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Vano/Pipeline/XQVanoChannelPassthrough.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQVanoSettingsKeys.h"
#include "Vano/Pipeline/XQVanoVideoChannelConverter.h"
#include "tests/Vano/Pipeline/ConverterTestSupport.h"

using namespace PipelineTests;

namespace {

QString proresClip(int frames) {
    TestSupport::ClipSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = frames;
    spec.videoCodec = QStringLiteral("prores");
    spec.audioChannels = 0;
    return TestSupport::makeClip(spec);
}

// The ending of a channel, as its completion handler reports it.
struct Ending {
    std::mutex mutex;
    std::vector<Platform::ErrorRef> errors;

    XQVanoChannelHandler::CompletionHandler handler() {
        return [this](Platform::ErrorRef error) {
            std::lock_guard lock(mutex);
            errors.push_back(error);
        };
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return errors.size();
    }
    bool wait(int timeoutMs = 20000) {
        return TestSupport::processEventsUntil([this] { return count() > 0; }, timeoutMs);
    }
};

// A reader track over the clip item and a video track of a new movie in the folder.
struct Tracks {
    XQVKMovieReaderPtr reader;
    XQVKMovieReaderTrackPtr input;
    XQVKMovieWriterPtr writer;
    XQVKMovieWriterTrackPtr output;
};

Tracks tracksFor(const XQVKClipItemPtr& clip, const QString& outputPath) {
    Tracks tracks;
    tracks.reader = XQVKMovieReader::movieReaderForSourceClip(clip);
    if (!tracks.reader) return tracks;
    tracks.input = tracks.reader->findTrackOfType(kXQVKMediaTypeVideo);
    tracks.writer = XQVKMovieWriter::writerOfTypeWithPath(0, outputPath);
    if (tracks.writer) tracks.output = tracks.writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
    return tracks;
}

// Takes samples and never gives anything back, like a transcode service that hangs.
class SilentClient : public XQVanoTranscodeClient {
public:
    using XQVanoTranscodeClient::XQVanoTranscodeClient;
    void enqueueOneSampleForTranscodeWithFormatOptions(const XQVKSampleDataPtr&, const XQVKMediaDescriptionPtr&,
                                                       const QVariantMap&) override {
        ++taken;
    }
    std::atomic<int> taken{0};
};

// A video channel over a ProRes clip of 60 frames whose transcoder never answers, started.
struct SilentRun {
    ScratchFolder folder;
    Tracks tracks;
    std::shared_ptr<SilentClient> client =
        std::make_shared<SilentClient>(QVariantMap{{kXQVanoOutputVideoCodecKey, XQVKFourCC("apcn")}});
    Ending ending;
    std::shared_ptr<XQVanoVideoChannelConverter> channel;

    explicit SilentRun(std::optional<std::chrono::milliseconds> stallTimeout = std::nullopt) {
        tracks =
            tracksFor(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(proresClip(60))), folder.filePath("o.mov"));
        if (!tracks.input || !tracks.output) return;
        channel = std::make_shared<XQVanoVideoChannelConverter>(tracks.input, tracks.output);
        channel->setTranscoder(client);
        if (stallTimeout) channel->setStallTimeout(*stallTimeout);
        channel->prerollConversion();
        channel->startWithCompletionHandler(ending.handler());
    }
};

}  // namespace

TEST(VideoChannel, EndsWithAnErrorWhenTheTranscoderStopsAnswering) {
    SilentRun run(std::chrono::milliseconds(300));
    ASSERT_TRUE(run.channel);
    ASSERT_TRUE(run.ending.wait());
    TestSupport::processEventsUntil([] { return false; }, 100);
    ASSERT_EQ(run.ending.count(), 1u);
    ASSERT_NE(run.ending.errors[0], nullptr);
    EXPECT_EQ(run.ending.errors[0]->domain(), kXQVanoClipFatal);
    EXPECT_EQ(run.ending.errors[0]->localizedDescription(), QStringLiteral("The video transcoder stopped responding."));
    // It stopped sending once a few samples waited for a decoder that never took them.
    EXPECT_EQ(run.client->taken, 4);
}

TEST(VideoChannel, CancelledWhileThrottledEndsOnceWithoutAnError) {
    SilentRun run;
    ASSERT_TRUE(run.channel);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return run.client->taken == 4; }));
    run.channel->cancel();
    run.channel->cancel();
    ASSERT_TRUE(run.ending.wait());
    TestSupport::processEventsUntil([] { return false; }, 100);
    ASSERT_EQ(run.ending.count(), 1u);
    EXPECT_EQ(run.ending.errors[0], nullptr);
}

namespace {

// A decoder that takes each sample at once, except while frozen: then it keeps them and takes them all when
// thawed. It gives nothing back.
class FreezableClient : public XQVanoTranscodeClient {
public:
    using XQVanoTranscodeClient::XQVanoTranscodeClient;
    void enqueueOneSampleForTranscodeWithFormatOptions(const XQVKSampleDataPtr&, const XQVKMediaDescriptionPtr&,
                                                       const QVariantMap&) override {
        std::lock_guard lock(mutex);
        ++pending;
        if (!frozen) takePending();
    }
    void thaw() {
        std::lock_guard lock(mutex);
        frozen = false;
        takePending();
    }
    int waiting() {
        std::lock_guard lock(mutex);
        return pending;
    }

    std::weak_ptr<XQVanoVideoChannelConverter> channel;
    bool frozen = true;

private:
    void takePending() {
        const auto strong = channel.lock();
        for (; strong && pending > 0; --pending) {
            strong->serializationQueue()->async([strong] { strong->sampleTakenForTranscode(); });
        }
    }
    std::mutex mutex;
    int pending = 0;
};

}  // namespace

// A process stopped by the user (SIGTSTP) and continued later does not run while stopped, and neither does its
// transcoder: on waking, the channel must not take the time it slept for a stalled transcoder.
TEST(VideoChannel, TimeTheProcessDidNotRunIsNotTakenForAStall) {
    ScratchFolder folder;
    const Tracks tracks =
        tracksFor(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(proresClip(60))), folder.filePath("o.mov"));
    ASSERT_TRUE(tracks.input && tracks.output);
    auto client = std::make_shared<FreezableClient>(QVariantMap{{kXQVanoOutputVideoCodecKey, XQVKFourCC("apcn")}});
    auto channel = std::make_shared<XQVanoVideoChannelConverter>(tracks.input, tracks.output);
    client->channel = channel;
    channel->setTranscoder(client);
    channel->setStallTimeout(std::chrono::milliseconds(600));
    Ending ending;
    channel->prerollConversion();
    channel->startWithCompletionHandler(ending.handler());
    // Throttled: a few samples wait for the frozen decoder.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return client->waiting() == 4; }));
    // The channel's queue does not run for longer than the stall time-out, as if the process were stopped;
    // when it runs again, so does the decoder.
    channel->serializationQueue()->async([client] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        client->thaw();
    });
    ASSERT_TRUE(ending.wait());
    ASSERT_EQ(ending.count(), 1u);
    EXPECT_EQ(ending.errors[0], nullptr) << ending.errors[0]->localizedDescription().toStdString();
}

TEST(Channels, EndWithTheReadersErrorWhenASourceFileCannotBeRead) {
    const QString first = proresClip(5);
    ASSERT_FALSE(first.isEmpty());
    for (const bool reencode : {true, false}) {
        SCOPED_TRACE(reencode);
        ScratchFolder folder;
        // Two files read as one clip; the second goes away once the clip is open.
        const QString second = folder.filePath("second.mov");
        ASSERT_TRUE(QFile::copy(first, second));
        auto timeline = std::make_shared<XQVKTimelineClipItem>();
        timeline->addSourceClipToTimeline(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(first)));
        timeline->addSourceClipToTimeline(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(second)));
        const Tracks tracks = tracksFor(timeline, folder.filePath("o.mov"));
        ASSERT_TRUE(tracks.input && tracks.output);
        ASSERT_TRUE(QFile::remove(second));

        XQVanoChannelHandlerPtr channel;
        if (reencode) {
            auto video = std::make_shared<XQVanoVideoChannelConverter>(tracks.input, tracks.output);
            video->setTranscoder(
                std::make_shared<XQVanoTranscodeClient>(QVariantMap{{kXQVanoOutputVideoCodecKey, XQVKFourCC("apcn")}}));
            channel = video;
        } else {
            channel = std::make_shared<XQVanoChannelPassthrough>(tracks.input, tracks.output);
        }
        Ending ending;
        channel->prerollConversion();
        channel->startWithCompletionHandler(ending.handler());
        ASSERT_TRUE(ending.wait());
        ASSERT_EQ(ending.count(), 1u);
        ASSERT_NE(ending.errors[0], nullptr);
        EXPECT_EQ(ending.errors[0], tracks.input->lastError());
    }
}
