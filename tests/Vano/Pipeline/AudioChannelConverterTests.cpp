// The audio channel converter and its track output on their own: how PCM and AAC are cut into writer
// samples, the "esds" atom of AAC, the canonical format of a retimed conversion, and set-up failures that
// end the converter with a clear error instead of writing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Vano/Pipeline/XQVanoAudioChannelConverter.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "tests/Frameworks/XQVK/XQVKTestHelpers.h"
#include "tests/Vano/Pipeline/PipelineTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace {

// The movie the recording tracks belong to (they hold it weakly).
std::shared_ptr<XQVKMovieWriter> recordingMovie() {
    // Static, so that the movie outlives the tracks made from it: one created per call would be
    // gone as soon as the track's constructor had returned.
    static const auto movie = std::make_shared<XQVKMovieWriter>();
    return movie;
}

// A writer track that keeps what it is given.
class RecordingTrack : public XQVKMovieWriterTrack {
public:
    RecordingTrack() : XQVKMovieWriterTrack(recordingMovie()) {}
    // Keeps the size and timing of each sample, not its sound, and accepts it by returning true.
    // The lock covers only the writing: the tests read `samples` directly, after the writing calls
    // have returned or the converter has completed.
    bool writeSampleDescription(const XQVKSampleDataPtr& sample, const XQVKMediaDescriptionPtr& description) override {
        std::lock_guard lock(mutex_);
        samples.push_back(
            {sample->getSampleLength(), description->pts(), description->sampleDuration(), description->timeScale()});
        return true;
    }
    struct Written {
        // `pts` and `duration` count in units of `timeScale`: at 48000, a duration of 48000 is one
        // second. The order of the fields matters, because writeSampleDescription fills them by
        // position.
        int64_t bytes, pts, duration;
        int32_t timeScale;
    };
    std::vector<Written> samples;

private:
    std::mutex mutex_;
};

XQVKAudioDescriptionPtr aacFormat(uint32_t channels) {
    AudioStreamBasicDescription asbd;
    asbd.mSampleRate = 48000;
    asbd.mFormatID = kAudioFormatMPEG4AAC;
    asbd.mFramesPerPacket = 1024;
    asbd.mChannelsPerFrame = channels;
    auto format = std::make_shared<XQVKAudioDescription>();
    format->setAsbd(asbd);
    format->setFramesPerPacket(1024);
    return format;
}

// Planar float sound, one plane of 4-byte samples per channel, the same sine in each. The phase
// starts at zero in every block; 24000 frames hold exactly 220 periods, so two such blocks join
// without a step.
std::unique_ptr<CABufferList> sineBlock(uint32_t channels, uint32_t frames) {
    auto list = CABufferList::allocate(QStringLiteral("block"), channels, 1, frames * 4);
    for (uint32_t plane = 0; plane < channels; ++plane) {
        for (uint32_t frame = 0; frame < frames; ++frame)
            list->plane(plane)[frame] = float(0.25 * std::sin(2 * M_PI * 440 * frame / 48000.0));
    }
    return list;
}

// Sets only the pictures; the sound is whatever ClipSpec gives by default. Callers check for an
// empty path before they use the clip.
QString stereoClip() {
    TestSupport::ClipSpec spec;
    spec.width = 64;
    spec.height = 36;
    spec.frames = 5;
    return TestSupport::makeClip(spec);
}

}  // namespace

TEST(AudioTrackOutput, PCMIsWrittenASecondAtATimeAndTheRestAtTheEnd) {
    auto track = std::make_shared<RecordingTrack>();
    XQVanoAudioConverterTrackOutput output(track);
    output.setOutputFormat(KitTest::pcmOutput(2, 24));
    // The output format has to be in place before this call. The format given here is also the one
    // the blocks must have: planar float at 48 kHz with two channels, as sineBlock makes them.
    ASSERT_TRUE(output.setupWithCanonicalFormat(CAStreamBasicDescription::canonicalFloatPlanar(48000, 2)));
    const auto half = sineBlock(2, 24000);
    ASSERT_TRUE(output.writeBufferList(half.get()));
    // Half a second is held back; the next block completes 48000 frames and brings the sample out
    // within that same call.
    EXPECT_TRUE(track->samples.empty());
    ASSERT_TRUE(output.writeBufferList(half.get()));
    ASSERT_EQ(track->samples.size(), 1u);
    EXPECT_EQ(track->samples[0].duration, 48000);
    EXPECT_EQ(track->samples[0].timeScale, 48000);
    // 48000 frames of 2 channels at 3 bytes each make 288000 bytes.
    EXPECT_EQ(track->samples[0].bytes, 48000 * 2 * 3);
    const auto tail = sineBlock(2, 300);
    ASSERT_TRUE(output.writeBufferList(tail.get()));
    ASSERT_TRUE(output.finishWriting());
    ASSERT_EQ(track->samples.size(), 2u);
    // The 300 frames fall short of a second, so only finishWriting brings them out, starting where
    // the first sample ended.
    EXPECT_EQ(track->samples[1].pts, 48000);
    EXPECT_EQ(track->samples[1].duration, 300);
    EXPECT_TRUE(track->isFinishedWriting());
}

TEST(AudioTrackOutput, AACIsWrittenAPacketPerSampleWithItsConfigurationAsAnEsdsAtom) {
    auto track = std::make_shared<RecordingTrack>();
    XQVanoAudioConverterTrackOutput output(track);
    auto format = aacFormat(2);
    format->setMediaExtension(kXQVanoIconikAACBitrateKey, 256000u);
    output.setOutputFormat(format);
    ASSERT_TRUE(output.setupWithCanonicalFormat(CAStreamBasicDescription::canonicalFloatPlanar(48000, 2)));
    // Read from the output's own format after the set-up. A missing atom gives an empty array,
    // which stops the test at the size check. The four zero bytes are the version and flags that
    // open an "esds" atom; the configuration follows them.
    const QByteArray esds =
        output.outputFormat()->mediaExtension(kXQVKSampleDescriptionExtensionAtoms).toMap().value("esds").toByteArray();
    ASSERT_GT(esds.size(), 4);
    EXPECT_EQ(esds.left(4), QByteArray(4, '\0'));
    const auto block = sineBlock(2, 48000);
    ASSERT_TRUE(output.writeBufferList(block.get()));
    ASSERT_TRUE(output.finishWriting());
    // 48000 / 1024 is 46.875, so the sound alone needs 47 packets, before the priming is counted.
    ASSERT_GE(track->samples.size(), 47u);
    // Worked through: the priming packet lies at -1024, 46 full packets run from 0 to 47104, and
    // the last carries the remaining 896 frames, 49024 in all.
    int64_t frames = 0;
    for (size_t index = 0; index < track->samples.size(); ++index) {
        // Each packet lasts the frames it stands for: 1024, and the last one only what is left of the sound.
        if (index + 1 < track->samples.size()) {
            EXPECT_EQ(track->samples[index].duration, 1024) << index;
        }
        // The encoder's priming packet comes before the start.
        EXPECT_EQ(track->samples[index].pts, (int64_t(index) - 1) * 1024) << index;
        frames += track->samples[index].duration;
    }
    // The priming and the second handed in, no padding: the sound ends where its source does.
    EXPECT_EQ(frames, 1024 + 48000);
    // The position leaves the priming out: 47104 + 896 is 48000.
    EXPECT_EQ(output.currentPts(), 48000);
}

TEST(AudioChannelConverter, OutputsThatCannotBeEncodedEndTheConverterWithAnError) {
    const QString source = stereoClip();
    ASSERT_FALSE(source.isEmpty());
    auto mismatched = KitTest::pcmOutput(2, 24);
    // The tag describes six channels while the format has two.
    mismatched->setChannelLayoutTag(kAudioChannelLayoutTag_MPEG_5_1_A);
    auto noRate = KitTest::pcmOutput(2, 24);
    AudioStreamBasicDescription asbd = noRate->asbd();
    asbd.mSampleRate = 0;
    noRate->setAsbd(asbd);
    const struct {
        const char* what;
        XQVKAudioDescriptionPtr format;
    } cases[] = {
        {"12-bit PCM", KitTest::pcmOutput(2, 12)},
        {"a layout of other channels", mismatched},
        {"no sample rate", noRate},
        {"no format", nullptr},
    };
    // Each case gets its own reader, track and converter, so one failure cannot colour the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reader = XQVKMovieReader::movieReaderForSourceClip(PipelineTests::sourceClip(source)->clipitem());
        ASSERT_TRUE(reader);
        auto track = std::make_shared<RecordingTrack>();
        auto converter =
            std::make_shared<XQVanoAudioChannelConverter>(reader->findTrackOfType(kXQVKMediaTypeSound), track);
        converter->setOutputFormat(c.format);
        converter->prerollConversion();
        std::mutex mutex;
        std::vector<Platform::ErrorRef> completions;
        // Handed over after the preroll failed, as the file converter does: the error still arrives.
        converter->startWithCompletionHandler([&](Platform::ErrorRef error) {
            std::lock_guard lock(mutex);
            completions.push_back(error);
        });
        // Cancelling after the failure must neither replace the error with the null one of a plain
        // cancellation nor add a second completion.
        converter->cancel();
        ASSERT_TRUE(TestSupport::processEventsUntil([&] {
            std::lock_guard lock(mutex);
            return !completions.empty();
        }));
        // The condition is never true, so this just keeps events running for 100 ms, time for a
        // wrong second completion to show up. The lock is taken only afterwards, as the handler
        // needs it too.
        TestSupport::processEventsUntil([] { return false; }, 100);
        std::lock_guard lock(mutex);
        ASSERT_EQ(completions.size(), 1u);
        ASSERT_TRUE(completions[0]);
        EXPECT_EQ(completions[0]->domain(), kXQVanoClipFatal);
        EXPECT_EQ(completions[0]->code(), -5);
        EXPECT_FALSE(completions[0]->localizedDescription().isEmpty());
        EXPECT_TRUE(track->samples.empty());
    }
}

TEST(AudioChannelConverter, RetimingChangesTheCanonicalRateAndCancelEndsOnce) {
    const QString source = stereoClip();
    ASSERT_FALSE(source.isEmpty());
    const auto reader = XQVKMovieReader::movieReaderForSourceClip(PipelineTests::sourceClip(source)->clipitem());
    ASSERT_TRUE(reader);
    auto track = std::make_shared<RecordingTrack>();
    auto converter = std::make_shared<XQVanoAudioChannelConverter>(reader->findTrackOfType(kXQVKMediaTypeSound), track);
    converter->setOutputFormat(KitTest::pcmOutput(2, 24));
    converter->setAudioRetimingScaleFactor(1.001);
    // Holds the conversion back so that the short clip is not finished before the cancels below; a
    // completion should come from them.
    converter->pause();
    converter->prerollConversion();
    // 48000 / 1.001 is about 47952.05; the canonical format carries the whole rate, compared
    // exactly.
    EXPECT_EQ(converter->canonicalFormat().mSampleRate, 47952.0);
    std::atomic<int> completions{0};
    // Starts as a real error, so that the null expected at the end can only have come from the
    // handler.
    Platform::ErrorRef received = Platform::makeError("unset", 1, "unset");
    std::mutex mutex;
    converter->startWithCompletionHandler([&](Platform::ErrorRef error) {
        std::lock_guard lock(mutex);
        received = error;
        ++completions;
    });
    converter->cancel();
    // A repeated cancel must not complete a second time.
    converter->cancel();
    // The counter is atomic, so it can be polled without the lock; it is raised after `received`
    // is set.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return completions > 0; }));
    TestSupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(completions, 1);
    std::lock_guard lock(mutex);
    // Unlike a failed set-up, a cancellation arrives without an error.
    EXPECT_EQ(received, nullptr);
}
