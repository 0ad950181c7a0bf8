// The frame pump over in-memory readers and writers: the size pictures are fitted to, the curve linear camera RAW
// gets, each converter's steps, progress and end, the multiplexed converter's routing, and the file converter's
// calling order, metadata, progress reports, log lines and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "PellixKit/Media/FileConverter.h"
#include "PellixKit/Media/PLXColorScience.h"
#include "tests/PellixKit/Media/PipelineFakes.h"
#include "tests/PellixKit/Media/SampleHelpers.h"

namespace PellixKit::ChannelConverterTesting {

using namespace PipelineFakes;
using C = PLXCodecFourCC;
using T = PLXColorTransfer;
using E = PLXMovieReaderError;

namespace {

// An empty box means that pictures keep their own size. It is different from a box of zero or
// negative size, which is refused.
TranscodePreset presetWithBox(std::optional<TranscodePreset::PresetSize> box,
                              TranscodePreset::OutputCodec codec = TranscodePreset::OutputCodec::h264) {
    TranscodePreset preset;
    preset.name = "test";
    preset.codec = codec;
    preset.scaledSize = box;
    return preset;
}

// The encoded size is the stored pixels and the display size the shape they are shown at; the two
// differ for anamorphic material. Tests that need no such difference pass the same size twice.
PLXVideoMediaDescription trackDescription(C codec, QSizeF encoded, QSizeF display,
                                          PLXMediaVideoColor colorspace = color(T::ituR709_2)) {
    return PLXVideoMediaDescription(PLXMediaTimingDescription{0, 0, 1, 25}, codec, encoded, display, 0, colorspace);
}

// Makes R, G and B equal, so colour cannot disturb the luma checks. The value is a float and may
// lie outside 0 to 1, which the RAW curve cases use. pts counts in 1/25 s: 10 is 0.4 s.
std::shared_ptr<PLXVideoSample> greyFrame(int width, int height, float value, T transfer, std::int64_t pts = 0,
                                          QSizeF display = {}) {
    return floatFrame(
        width, height, color(transfer, PLXColorPrimaries::ituR709_2),
        [value](int, int) { return RGBA<float>(value, value, value); }, pts, 25, display);
}

// The luma of the top-left pixel of a "y420" sample.
int topLeftLuma(const PLXVideoSample& sample) {
    // Only the first byte of the luma plane is read, so the other planes and the strides play no
    // part. The int is taken inside the callback, and no pointer leaves it.
    return sample.lockedAccessPlanarReadOnly([](const std::uint8_t* luma, const std::uint8_t*, const std::uint8_t*,
                                                const std::uint8_t*, std::int64_t, std::int64_t, std::int64_t,
                                                std::int64_t) { return int(luma[0]); });
}

}  // namespace

// The picture keeps its display shape, grows or shrinks until it touches the box, and has both
// sides cut down to even numbers. In the square box 1920×1080 becomes 1000×562.5, so 1000×562. In
// the box 1279×719 the height is the tighter limit: 719 × 1920 / 1080 is about 1278.2, giving
// 1278×718. Without a display size the encoded one is used.
TEST(ChannelConverter, TargetSizes) {
    using Box = TranscodePreset::PresetSize;
    // Gives the empty result a name, so that table rows read as refusals. These rows do not get
    // nullopt back: the call throws.
    const std::optional<PLXPixelSize> refused;
    const struct {
        const char* name;
        QSizeF encoded, display;
        std::optional<Box> box;
        std::optional<PLXPixelSize> expected;  // none with a box: refused
    } cases[] = {
        {"720p box", {1920, 1080}, {1920, 1080}, Box{1280, 720}, PLXPixelSize{1280, 720}},
        {"square box", {1920, 1080}, {1920, 1080}, Box{1000, 1000}, PLXPixelSize{1000, 562}},
        {"larger box", {1280, 720}, {1280, 720}, Box{1920, 1080}, PLXPixelSize{1920, 1080}},
        {"equal box", {1920, 1080}, {1920, 1080}, Box{1920, 1080}, PLXPixelSize{1920, 1080}},
        {"odd box", {1920, 1080}, {1920, 1080}, Box{1279, 719}, PLXPixelSize{1278, 718}},
        {"no display size", {720, 576}, {0, 0}, Box{1000, 1000}, PLXPixelSize{1000, 800}},
        {"anamorphic", {1440, 1080}, {1920, 1080}, Box{1920, 1080}, PLXPixelSize{1920, 1080}},
        {"box 1 × 1", {1920, 1080}, {1920, 1080}, Box{1, 1}, refused},
        {"box 0 × 720 (NaN in YAML)", {1920, 1080}, {1920, 1080}, Box{0, 720}, refused},
        {"negative box", {1920, 1080}, {1920, 1080}, Box{-1280, -720}, refused},
        {"box 65,536", {1920, 1080}, {1920, 1080}, Box{65536, 65536}, refused},
        {"empty base", {0, 0}, {0, 0}, Box{1280, 720}, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PLXVideoMediaDescription d = trackDescription(C::proRes422HQ, c.encoded, c.display);
        const TranscodePreset preset = presetWithBox(c.box);
        if (c.expected) {
            EXPECT_EQ(ChannelConverter::scaledTargetSize(d, preset), c.expected);
            continue;
        }
        // A refusal has to show up twice, as a thrown error and as a log line, so the try block
        // runs inside the log capture.
        const std::string log = Testing::loggedBy([&] {
            try {
                (void)ChannelConverter::scaledTargetSize(d, preset);
                // Reached only when the call returns normally; without it a missing error would
                // slip through, as the check in the catch block would not run.
                ADD_FAILURE() << "no error";
            } catch (E error) {
                EXPECT_EQ(error, E::notSupported);
            }
        });
        EXPECT_NE(log.find("error"), std::string::npos) << log;
        EXPECT_NE(log.find("can't fit"), std::string::npos) << log;
    }
    // Without a box even an empty picture is no error: nullopt says that no scaling was asked for,
    // while a box that cannot be met throws.
    EXPECT_EQ(ChannelConverter::scaledTargetSize(trackDescription(C::proRes422HQ, {0, 0}, {0, 0}), presetWithBox({})),
              std::nullopt);
}

// Covers the step between reader and writer: each frame comes out as 8-bit planar 4:2:0, sized by
// the preset and the track. Whether a curve is applied depends on two things together, the codec
// of the track and the transfer of the frame.
TEST(ChannelConverter, PostProcessingScalesToTheTrackAndCurvesLinearRAWByTheTracksCodec) {
    // An anamorphic frame boxed to its display size: square pixels of the output track's size.
    const auto anamorphic = ChannelConverter::postProcessSample(
        greyFrame(144, 108, 0.5f, T::ituR709_2, 0, {192, 108}), presetWithBox(TranscodePreset::PresetSize{192, 108}),
        trackDescription(C::proRes422HQ, {144, 108}, {192, 108}));
    EXPECT_EQ(anamorphic->description().codec(), C::uncompressedYCbCr8bit420Planar);
    // The 144 stored columns are stretched to the 192 shown, so the output needs no pixel aspect
    // ratio of its own.
    EXPECT_EQ(anamorphic->description().encodedSize(), QSizeF(192, 108));
    // A frame decoded at a reduced size fills the track's size.
    const auto reduced = ChannelConverter::postProcessSample(greyFrame(96, 54, 0.5f, T::ituR709_2),
                                                             presetWithBox(TranscodePreset::PresetSize{150, 150}),
                                                             trackDescription(C::avc1, {192, 108}, {192, 108}));
    // The box of 150×150 is fitted to the track's 192×108: 108 × 150 / 192 = 84.375 lines, cut to
    // the even 84. The frame itself has only 96×54 pixels and is scaled up to that.
    EXPECT_EQ(reduced->description().encodedSize(), QSizeF(150, 84));
    // No box: the frame's own size.
    EXPECT_EQ(ChannelConverter::postProcessSample(greyFrame(6, 4, 0.5f, T::ituR709_2), presetWithBox({}),
                                                  trackDescription(C::avc1, {6, 4}, {6, 4}))
                  ->description()
                  .encodedSize(),
              QSizeF(6, 4));

    // The curve by the track's codec and the frame's transfer; video-range luma of grey v is 16 + 219 v.
    const auto luma = [](float v) { return 16 + 219 * v; };
    // Linear Sony frames and linear ProRes RAW frames each get their own curve. Linear 0.18 from
    // sonyRAW becomes 0.3995, a luma of about 103.5; uncurved, it would be 16 + 219 × 0.18, about
    // 55.4. The last three rows expect that uncurved value, because either the frame is not linear
    // or the track is not RAW. The values 250 and -1 must stop at 235 and 16, the ends of video
    // range.
    const struct {
        C trackCodec;
        T transfer;
        float value;
        float expectedLuma;
    } curves[] = {
        {C::sonyRAW, T::linear, 0.18f, luma(0.3995f)},
        {C::sonyXOCN, T::linear, 0, luma(95.0f / 1023)},
        {C::proResRAW, T::linear, 100, 235},
        {C::proResRAWHQ, T::linear, 250, 235},
        {C::proResRAW, T::linear, 1, luma(PLXColorScience::pqEncode(1))},
        {C::proResRAW, T::linear, -1, 16},
        {C::proResRAW, T::ituR709_2, 0.18f, luma(0.18f)},
        {C::sonyRAW, T::sonySLog3, 0.18f, luma(0.18f)},
        {C::avc1, T::linear, 0.18f, luma(0.18f)},
    };
    for (const auto& c : curves) {
        SCOPED_TRACE(std::string(caseNameView(c.trackCodec)) + " " + std::string(caseNameView(c.transfer)) + " " +
                     std::to_string(c.value));
        const auto out = ChannelConverter::postProcessSample(greyFrame(4, 2, c.value, c.transfer), presetWithBox({}),
                                                             trackDescription(c.trackCodec, {4, 2}, {4, 2}));
        // The stored luma is a whole number and the expected one is not, so the tolerance allows a
        // difference of one code value and a little for float error.
        EXPECT_NEAR(topLeftLuma(*out), c.expectedLuma, 1.01f);
    }
}

// Steps the single-track converters by hand, so that each sample, error and end can be checked on
// its own. The presentation times 10, 5 and 75 are chosen to go forward, then back, then past the
// duration.
TEST(ChannelConverter, VideoAndAudioStepsProgressAndEnd) {
    const Journal journal = makeJournal();
    const PLXVideoMediaDescription d = trackDescription(C::avc1, {4, 2}, {4, 2});
    auto reader = std::make_shared<FakeVideoTrack>(
        "video", d,
        std::vector<std::shared_ptr<PLXVideoSample>>{greyFrame(4, 2, 0.5f, T::ituR709_2, 10),
                                                     greyFrame(4, 2, 0.5f, T::ituR709_2, 5),
                                                     greyFrame(4, 2, 0.5f, T::ituR709_2, 75)},
        journal);
    // Two seconds, so the first frame at 10/25 = 0.4 s gives a progress of 0.2.
    reader->durationValue = PLXTime(2, 1);
    auto writer = std::make_shared<FakeVideoTrackWriter>("out", journal);
    VideoChannelConverter video(reader, writer);
    const TranscodePreset preset = presetWithBox({});
    video.start();
    video.processSample(preset);
    EXPECT_DOUBLE_EQ(video.progress(), 0.2);
    // A frame presented earlier than the last one does not move the progress back.
    video.processSample(preset);
    EXPECT_DOUBLE_EQ(video.progress(), 0.2);
    // A writer's error leaves the converter as it was.
    writer->failure = PLXMovieWriterError::notSupported;
    EXPECT_THROW(video.processSample(preset), PLXMovieWriterError);
    EXPECT_DOUBLE_EQ(video.progress(), 0.2);
    EXPECT_FALSE(video.endOfFile());
    writer->failure.reset();
    // Puts the reader at index 2, the frame at 75, so the next step gets it whether or not the
    // failed step had taken it. That frame is at 3 s of a 2 s track, a raw fraction of 1.5, and is
    // capped at 1.
    reader->next = 2;
    // Past the duration: within 1.
    video.processSample(preset);
    EXPECT_DOUBLE_EQ(video.progress(), 1);
    // The first round finds the end and the second steps a converter that has already ended. Both
    // must be harmless, as a caller may step once too often.
    for (int again = 0; again < 2; ++again) {
        video.processSample(preset);
        EXPECT_TRUE(video.endOfFile());
        EXPECT_DOUBLE_EQ(video.progress(), 1);
    }
    video.finish();
    // There were four attempts to write but there are three entries: the write that failed left
    // none, and the two steps at the end added none.
    EXPECT_EQ(*journal, (std::vector<std::string>{"video start 0", "out write y420 4x2", "out write y420 4x2",
                                                  "out write y420 4x2", "out finishTrack"}));

    // A duration of 0 or none gives no fraction; nilSample ends the track too; a reader's error passes.
    for (PLXTime duration : {PLXTime(0, 1), PLXTime()}) {
        auto track = std::make_shared<FakeVideoTrack>(
            "video", d, std::vector<std::shared_ptr<PLXVideoSample>>{greyFrame(4, 2, 0.5f, T::ituR709_2, 10)});
        track->durationValue = duration;
        // Replaces the error by which the fake reports its end, so this loop covers the second way
        // a track may finish.
        track->end = E::nilSample;
        VideoChannelConverter converter(track, std::make_shared<FakeVideoTrackWriter>("out", nullptr));
        converter.processSample(preset);
        EXPECT_EQ(converter.progress(), 0);
        converter.processSample(preset);
        EXPECT_TRUE(converter.endOfFile());
    }
    auto failing = std::make_shared<FakeVideoTrack>("video", d, std::vector<std::shared_ptr<PLXVideoSample>>{});
    // nilReader is not one of the errors that mean the end. It must come out of processSample, and
    // endOfFile must stay false, or a broken reader would look like a finished track.
    failing->failure = E::nilReader;
    VideoChannelConverter broken(failing, std::make_shared<FakeVideoTrackWriter>("out", nullptr));
    EXPECT_THROW(broken.processSample(preset), E);
    EXPECT_FALSE(broken.endOfFile());

    // Audio passes the very samples and never moves its progress.
    const auto samples = std::vector<std::shared_ptr<PLXAudioSample>>{pcmSample(0), pcmSample(0, 1024)};
    auto audioReader = std::make_shared<FakeAudioTrack>("audio", pcmDescription(0), samples);
    auto audioWriter = std::make_shared<FakeAudioTrackWriter>("out", nullptr);
    AudioChannelConverter audio(audioReader, audioWriter);
    // Four steps for two samples: two that write, one that finds the end and one beyond it.
    for (int step = 0; step < 4; ++step) audio.processSample(preset);
    EXPECT_TRUE(audio.endOfFile());
    EXPECT_EQ(audio.progress(), 0);
    // This compares the shared pointers, not their contents, so a converter that copied or
    // re-encoded the audio would fail here.
    EXPECT_EQ(audioWriter->audioSamples, samples);
}

// One reader hands out video and audio through two callbacks, and the converter sends each sample
// to a writer by its kind and channel. The scripted steps mix real samples, null pointers, end
// markers and indexes with no writer, and the journal then shows which of them got through.
TEST(ChannelConverter, InterleavedRoutesByChannelIndex) {
    const Journal journal = makeJournal();
    const PLXVideoMediaDescription d = trackDescription(C::proRes422HQ, {4, 2}, {4, 2});
    const auto videoStream = std::make_shared<FakeVideoTrack>("v", d, std::vector<std::shared_ptr<PLXVideoSample>>{});
    const auto audioStream =
        std::make_shared<FakeAudioTrack>("a", pcmDescription(0), std::vector<std::shared_ptr<PLXAudioSample>>{});
    using V = PLXMovieInterleavedTrackReader::VideoHandler;
    using A = PLXMovieInterleavedTrackReader::AudioHandler;
    const auto frame = [](std::int64_t pts) { return greyFrame(4, 2, 0.5f, T::ituR709_2, pts); };
    // Each entry plays one read of the multiplexed stream. Entries that capture by reference use
    // the frame helper above, so it must live as long as the script does.
    std::deque<InterleavedStep> steps{
        // Audio only: progress stays 0.
        [](const V&, const A& audio) { audio(pcmSample(0)); },
        [&](const V& video, const A& audio) {
            // A null audio sample names no channel and so ends none: the audio goes on in later
            // steps. A null video sample, used further down, does end the video.
            video(frame(1));
            audio(pcmSample(1));
            audio(nullptr);
        },
        // Audio only after a frame: the progress stays. End marker 7 and a sample for channel 5 change nothing.
        [](const V&, const A& audio) {
            audio(endMarker(7));
            audio(pcmSample(5));
            // The index is checked at its lower end as well: -1 must be dropped and not be used to
            // look up a writer.
            audio(pcmSample(-1));
        },
        [&](const V& video, const A& audio) {
            // Ends the video and channel 0 in one read. Channel 1 is still open, so the converter
            // as a whole is not finished until the marker in the last step.
            video(frame(2));
            video(nullptr);
            audio(endMarker(0));
        },
        [](const V&, const A& audio) { audio(endMarker(1)); },
    };
    // Audio is listed before video, so the converter has to find its video stream by kind and not
    // by position.
    auto reader = std::make_shared<FakeInterleavedTrack>(
        std::vector<std::shared_ptr<PLXMovieTrackReader>>{audioStream, videoStream}, steps, journal);
    FakeWriter writer(journal);
    // The writers are mixed on purpose. The converter takes the first video writer and leaves
    // video2 alone, and it numbers the audio writers among themselves, so channel 1 goes to audio2
    // although that is the fourth track.
    const auto video1 = writer.addVideoTrack(d);
    const auto audio1 = writer.addAudioTrack(pcmDescription(0));
    const auto video2 = writer.addVideoTrack(d);
    const auto audio2 = writer.addAudioTrack(pcmDescription(1));
    // Drops the entries made by adding tracks, so the comparison below covers only what the
    // converter does.
    journal->clear();
    InterleavedChannelConverter converter(reader, writer.tracks());
    EXPECT_EQ(converter.writerVideoTrack(), video1);
    EXPECT_EQ(converter.writerAudioTracks(), (std::vector<std::shared_ptr<PLXMovieAudioTrackWriter>>{audio1, audio2}));
    EXPECT_EQ(converter.audioTracksEOF(), (std::vector<bool>{false, false}));
    EXPECT_FALSE(converter.videoTrackEOF());
    converter.start();
    ASSERT_TRUE(converter.videoDescription());
    EXPECT_EQ(converter.videoDescription()->codec(), C::proRes422HQ);

    const TranscodePreset preset = presetWithBox({});
    // Progress follows the video alone: the frame at 1 gives 0.25, the frame at 2 gives 0.5, and
    // steps with audio only leave it where it was. The last step brings no frame; it jumps to 1
    // because every track has now ended.
    const double expected[] = {0, 0.25, 0.25, 0.5, 1};
    for (double progress : expected) {
        // Checked before each step, so an end reported too early fails at the step where it
        // happens.
        EXPECT_FALSE(converter.endOfFile());
        converter.processSample(preset);
        EXPECT_DOUBLE_EQ(converter.progress(), progress);
    }
    EXPECT_TRUE(converter.endOfFile());
    EXPECT_TRUE(converter.videoTrackEOF());
    // Stepped again: the reader's end of stream, the state unchanged.
    converter.processSample(preset);
    EXPECT_DOUBLE_EQ(converter.progress(), 1);
    converter.finish();
    // The sample for channel 5, the one for -1 and the null one have no entry. Finishing goes to
    // the video first and then to the audio in channel order; the unused video2 is not finished.
    EXPECT_EQ(*journal,
              (std::vector<std::string>{"interleaved start 0", "audio1 write audio 0", "video1 write y420 4x2",
                                        "audio2 write audio 1", "video1 write y420 4x2", "video1 finishTrack",
                                        "audio1 finishTrack", "audio2 finishTrack"}));

    // Without a video writer the video counts as ended from the start; without a video stream a frame is dropped.
    std::deque<InterleavedStep> audioSteps{
        [&](const V& video, const A& audio) {
            video(frame(1));
            audio(endMarker(0));
        },
    };
    auto audioOnly = std::make_shared<FakeInterleavedTrack>(
        std::vector<std::shared_ptr<PLXMovieTrackReader>>{audioStream}, audioSteps);
    FakeWriter audioWriter(nullptr);
    InterleavedChannelConverter audioConverter(audioOnly, {audioWriter.addAudioTrack(pcmDescription(0))});
    EXPECT_TRUE(audioConverter.videoTrackEOF());
    audioConverter.start();
    EXPECT_FALSE(audioConverter.videoDescription());
    audioConverter.processSample(preset);
    // The marker for channel 0 is enough to end everything, because the video was counted as ended
    // already. Progress still reaches 1 with no video to measure it by.
    EXPECT_TRUE(audioConverter.endOfFile());
    EXPECT_EQ(audioConverter.progress(), 1);

    // A handler's error passes out; a finishing error stops at the first writer that fails.
    std::deque<InterleavedStep> failingSteps{[&](const V& video, const A&) { video(frame(1)); }};
    auto failing = std::make_shared<FakeInterleavedTrack>(
        std::vector<std::shared_ptr<PLXMovieTrackReader>>{videoStream}, failingSteps, journal);
    FakeWriter failingWriter(journal);
    InterleavedChannelConverter failingConverter(
        failing, {failingWriter.addVideoTrack(d), failingWriter.addAudioTrack(pcmDescription(0))});
    failingConverter.start();
    // The fault is planted after start(), through the list the fake keeps, because the converter
    // holds only the abstract writer.
    failingWriter.videoWriters[0]->failure = PLXMovieWriterError::nilSample;
    EXPECT_THROW(failingConverter.processSample(preset), PLXMovieWriterError);
    EXPECT_FALSE(failingConverter.endOfFile());
    failingWriter.videoWriters[0]->finishFailure = PLXMovieWriterError::notSupported;
    journal->clear();
    EXPECT_THROW(failingConverter.finish(), PLXMovieWriterError);
    // The audio writer was added too but has no entry: finish() gives up at the first error
    // instead of trying the rest.
    EXPECT_EQ(*journal, std::vector<std::string>{"video1 finishTrack"});
}

namespace {

// Bundles the fakes of one input movie. Tests keep handles to the single tracks so that they can
// plant faults after a converter was built on the reader. All of them write into one journal,
// which makes the order between reader and writer visible. video stays null when the movie has no
// frames.
struct Source {
    Journal journal = makeJournal();
    std::shared_ptr<FakeMetadataReader> reader;
    std::shared_ptr<FakeVideoTrack> video;
    std::vector<std::shared_ptr<FakeAudioTrack>> audio;
};

// One video track of `frames` frames (four frames make the duration) and audio tracks of `audioSamples` samples.
Source source(int frames, std::vector<int> audioSamples, QSizeF size = {4, 2}) {
    Source s;
    std::vector<std::shared_ptr<PLXMovieTrackReader>> tracks;
    // With no frames there is no video track at all, which differs from a track that is empty.
    if (frames > 0) {
        std::vector<std::shared_ptr<PLXVideoSample>> samples;
        for (int i = 0; i < frames; ++i)
            samples.push_back(greyFrame(int(size.width()), int(size.height()), 0.5f, T::ituR709_2, i));
        s.video =
            std::make_shared<FakeVideoTrack>("video", trackDescription(C::proRes422HQ, size, size), samples, s.journal);
        // Fixed at four frames whatever the number of samples, so the second frame, at 1/25 s,
        // stands for a progress of 0.25 and a movie of two frames never gets past that by itself.
        s.video->durationValue = PLXTime(4, 25);
        tracks.push_back(s.video);
    }
    for (std::size_t index = 0; index < audioSamples.size(); ++index) {
        std::vector<std::shared_ptr<PLXAudioSample>> samples;
        // Samples start 1024 ticks apart, which at 48,000 a second is 21.3 ms; the time-order
        // tests rest on this spacing. The track's index serves as its channel number.
        for (int i = 0; i < audioSamples[index]; ++i) samples.push_back(pcmSample(std::int64_t(index), i * 1024));
        auto track = std::make_shared<FakeAudioTrack>("audio" + std::to_string(index + 1),
                                                      pcmDescription(std::int64_t(index)), samples, s.journal);
        s.audio.push_back(track);
        tracks.push_back(track);
    }
    // Audio first in the file: the converters still put video first.
    std::rotate(tracks.begin(), tracks.begin() + (frames > 0 ? 1 : 0), tracks.end());
    s.reader = std::make_shared<FakeMetadataReader>(tracks, s.journal);
    return s;
}

}  // namespace

// Follows one conversion from construction to the last call on the writer. The constructor already
// chooses the size, adds the tracks and configures the writer; process() then starts the tracks,
// copies the metadata, pumps the samples and finishes.
TEST(FileConverter, CallingOrderProgressAndLogLines) {
    // Three samples against one make the audio tracks end in different passes, so the converter
    // must go on with the rest after one has ended.
    Source s = source(2, {3, 1}, {8, 4});
    s.reader->metadata.addItem(PLXMetadataItem("key", std::nullopt, PLXMetadataItem::MetadataType::string("value")));
    auto writer = std::make_shared<FakeMetadataWriter>(s.journal);
    TranscodePreset preset = presetWithBox(TranscodePreset::PresetSize{4, 4}, TranscodePreset::OutputCodec::h265);
    preset.fastStart = true;
    preset.targetBitrate = 5000000;
    FileConverter converter(s.reader, writer, preset);
    ASSERT_EQ(converter.channelConverters().size(), 3u);
    EXPECT_TRUE(dynamic_cast<VideoChannelConverter*>(converter.channelConverters()[0].get()));
    ASSERT_EQ(s.reader->contexts.size(), 1u);
    // The reader is told the fitted size, 8×4 in a 4×4 box giving 4×2, before any frame is read,
    // so it may decode at a reduced size.
    EXPECT_EQ(s.reader->contexts[0].preferedFrameSize, QSizeF(4, 2));
    EXPECT_FALSE(s.reader->contexts[0].isThumbnailing);
    // Read before process() is called: the tracks are added while the converter is being built.
    const PLXVideoMediaDescription& out = writer->videoDescriptions.at(0);
    EXPECT_EQ(out.codec(), C::h265);
    EXPECT_EQ(out.displaySize(), QSizeF(4, 2));
    // The row sizes of the source do not describe the encoded output, so they are cleared, while
    // timing and transfer are carried over.
    EXPECT_EQ(out.rowBytes(), 0);
    EXPECT_FALSE(out.rowBytes2());
    EXPECT_EQ(out.timing().timeScale, 25);
    EXPECT_EQ(out.colorspace().colorTransfer, T::ituR709_2);

    std::vector<double> reports;
    // The first two passes report 0, as only the frame at time 0 has been written. The second
    // frame lifts the third and fourth reports to 0.25, and the closing 1.0 is sent although the
    // frames alone never reach it.
    converter.setProgressCallback([&](double fraction) { reports.push_back(fraction); });
    const std::string log = Testing::loggedBy([&] { converter.process(); });
    // The metadata is copied after the tracks have started and before the first sample is written.
    // "writeMetadata 1" counts the single item added above.
    EXPECT_EQ(*s.journal, (std::vector<std::string>{"writer configure true 5000000",
                                                    "add video1 hvc1 4x2",
                                                    "add audio1 channel 0",
                                                    "add audio2 channel 1",
                                                    "configure",
                                                    "video start 0",
                                                    "audio1 start 0",
                                                    "audio2 start 0",
                                                    "readMetadata",
                                                    "writeMetadata 1",
                                                    "video1 write y420 4x2",
                                                    "audio1 write audio 0",
                                                    "audio2 write audio 1",
                                                    "audio1 write audio 0",
                                                    "video1 write y420 4x2",
                                                    "audio1 write audio 0",
                                                    "video1 finishTrack",
                                                    "audio1 finishTrack",
                                                    "audio2 finishTrack",
                                                    "finishWriting"}));
    // In time order: a frame ends at 40 ms, an audio sample at 21.3 ms, so the second frame waits for the second
    // audio sample. One report a pass, a pass counted by the track that needed most steps.
    EXPECT_EQ(reports, (std::vector<double>{0, 0, 0.25, 0.25, 1.0}));
    // Four passes: the longest track's three samples and the step that found its end.
    const std::regex finished(R"(error [^\n]*finished \(4\) frames, elapsed time [0-9.e-]+\)\n)");
    EXPECT_TRUE(std::regex_search(log, finished)) << log;
    EXPECT_NE(log.find("info"), std::string::npos);
    // The line with the frame count comes before the one about finalizing, so a log that stops
    // between them points to the finishing stage.
    EXPECT_LT(log.find("finished ("), log.find("finalize\n")) << log;
}

// Audio samples of 21.3 ms beside frames of 40 ms: the writer gets them in time order all through a 4 s clip, so
// it never holds more than a sample or two of one track waiting for the other, however long the clip.
TEST(FileConverter, FeedsTheWriterInTimeOrder) {
    // 100 frames of 40 ms make 4 s, and 188 samples of 21.3 ms make about 4.01 s, so neither track
    // runs out long before the other and the balance can be checked up to the end.
    Source s = source(100, {188});
    auto writer = std::make_shared<FakeWriter>(s.journal);
    FileConverter converter(s.reader, writer, presetWithBox({}));
    converter.process();
    int frames = 0, audio = 0;
    double widest = 0;
    for (const std::string& entry : *s.journal) {
        // starts_with gives a bool that adds 0 or 1. Other entries change neither count, so the
        // gap computed for them is the one already seen.
        frames += entry.starts_with("video1 write");
        audio += entry.starts_with("audio1 write");
        // The media time written so far on each side: after one frame and one audio sample it is
        // 40 ms against 21.3 ms, a gap of 18.7 ms.
        widest = std::max(widest, std::abs(frames * 0.04 - audio * 1024 / 48000.0));
    }
    EXPECT_EQ(frames, 100);
    EXPECT_EQ(audio, 188);
    // The gap may reach one frame, as after the very first write, but not more. The tiny extra
    // absorbs rounding in the double arithmetic.
    EXPECT_LE(widest, 0.04 + 1e-9);
}

TEST(FileConverter, MetadataAudioOnlyAndRefusals) {
    // A failing metadata read is swallowed without a word; a writer without metadata gets no read at all.
    {
        Source s = source(1, {});
        s.reader->readFailure = E::notSupported;
        auto writer = std::make_shared<FakeMetadataWriter>(s.journal);
        FileConverter converter(s.reader, writer, presetWithBox({}));
        const std::string log = Testing::loggedBy([&] { converter.process(); });
        EXPECT_EQ(s.reader->reads, 1);
        // After a failed read nothing is written, not even an empty set of metadata.
        EXPECT_EQ(std::count(s.journal->begin(), s.journal->end(), "writeMetadata 0"), 0);
        // Two lines are the normal log of a conversion, the frame count and the finalizing, so a
        // third would be a report of the failed read.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
        // With no box there is no smaller size to ask for, and the reader is not sent a context.
        EXPECT_TRUE(s.reader->contexts.empty());
    }
    {
        Source s = source(1, {});
        FileConverter converter(s.reader, std::make_shared<FakeWriter>(s.journal), presetWithBox({}));
        converter.process();
        // FakeWriter, unlike the fake used above, takes no metadata, so reading any would be
        // wasted work.
        EXPECT_EQ(s.reader->reads, 0);
    }
    // Audio only: every report 0, then 1.
    {
        Source s = source(0, {2});
        FileConverter converter(s.reader, std::make_shared<FakeWriter>(s.journal), presetWithBox({}));
        std::vector<double> reports;
        converter.setProgressCallback([&](double fraction) { reports.push_back(fraction); });
        converter.process();
        // Two passes write a sample and a third finds the end, which makes three reports of 0; the
        // 1.0 follows once the work is done.
        EXPECT_EQ(reports, (std::vector<double>{0, 0, 0, 1.0}));
    }
    // No track at all: an error, not an empty movie.
    {
        Source s = source(0, {});
        auto writer = std::make_shared<FakeWriter>(s.journal);
        FileConverter converter(s.reader, writer, presetWithBox({}));
        EXPECT_THROW(converter.process(), E);
        // The last entry is still the writer's own setup: no track was added and nothing was
        // started before the error.
        EXPECT_EQ(s.journal->back(), "writer configure none none");
    }
    // A box no picture fits: no zero-sized track, and process() fails before anything is read.
    for (auto box :
         {TranscodePreset::PresetSize{1, 1}, TranscodePreset::PresetSize{0, 0}, TranscodePreset::PresetSize{-4, 4}}) {
        Source s = source(2, {1});
        auto writer = std::make_shared<FakeWriter>(s.journal);
        // The optional lets the converter be built inside the log capture and still be there
        // afterwards for process().
        std::optional<FileConverter> converter;
        // Construction only logs the refusal and does not throw; the error is kept back until
        // process().
        const std::string log = Testing::loggedBy([&] { converter.emplace(s.reader, writer, presetWithBox(box)); });
        EXPECT_NE(log.find("can't fit"), std::string::npos);
        try {
            converter->process();
            ADD_FAILURE() << "no error";
        } catch (E error) {
            EXPECT_EQ(error, E::notSupported);
        }
        // The audio track would have been usable, but it is not added either: one refused box
        // stops the whole conversion.
        EXPECT_EQ(*s.journal, std::vector<std::string>{"writer configure none none"});
    }
}

TEST(FileConverter, FailuresStopEverything) {
    // Runs one conversion with one planted fault and returns the journal and the log, so each case
    // below needs to state only its fault and its trace.
    const auto run = [](const std::function<void(Source&, FakeWriter&)>& breakIt) {
        Source s = source(2, {2});
        auto writer = std::make_shared<FakeWriter>(s.journal);
        FileConverter converter(s.reader, writer, presetWithBox({}));
        // This must come after the converter is built: the faults reach into videoWriters[0] and
        // audioWriters[0], which exist only once the constructor has added the tracks.
        breakIt(s, *writer);
        std::string log;
        bool thrown = false;
        log = Testing::loggedBy([&] {
            try {
                // Reader and writer throw different error types, so anything thrown is caught and
                // only noted; the traces tell the cases apart.
                converter.process();
            } catch (...) {
                thrown = true;
            }
        });
        EXPECT_TRUE(thrown);
        // The journal is copied, since the Source that holds it ends with this call.
        return std::make_pair(*s.journal, log);
    };
    // A corrupt frame in the middle: the reader's error reaches the caller; nothing is finished, no line logged.
    auto [journal, log] = run([](Source& s, FakeWriter&) {
        s.video->failure = E::notSupported;
        // Counted from 0, so the first frame gets through and the failure comes with the pump
        // already running.
        s.video->failAt = 1;
    });
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "video1 finishTrack"), 0);
    EXPECT_EQ(log, "");
    std::tie(journal, log) =
        run([](Source&, FakeWriter& w) { w.audioWriters[0]->failure = PLXMovieWriterError::notSupported; });
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "finishWriting"), 0);
    EXPECT_EQ(log, "");
    // A track that cannot be finished: the first error, the second track left alone, the writer not finished.
    std::tie(journal, log) =
        run([](Source&, FakeWriter& w) { w.videoWriters[0]->finishFailure = PLXMovieWriterError::notSupported; });
    EXPECT_EQ(journal.back(), "video1 finishTrack");
    // The samples were all pumped, so the frame count is logged; the finalizing line is missing
    // because finishing the tracks failed before it.
    EXPECT_NE(log.find("finished ("), std::string::npos);
    EXPECT_EQ(log.find("finalize"), std::string::npos);
    std::tie(journal, log) = run([](Source&, FakeWriter& w) { w.finishFailure = PLXMovieWriterError::noVideoTrack; });
    // The call itself is in the journal even though it threw: both tracks were finished first, and
    // the error came from the very last step.
    EXPECT_EQ(journal.back(), "finishWriting");
}

// A multiplexed source offers two video and two audio streams. The output gets one video track and
// both audio tracks, served by a single converter instead of one for each track.
TEST(FileConverter, InterleavedSourcesGetOneVideoTrack) {
    const Journal journal = makeJournal();
    const PLXVideoMediaDescription d = trackDescription(C::proRes422HQ, {8, 4}, {8, 4});
    const auto stream = [&](const char* name) {
        return std::make_shared<FakeVideoTrack>(name, d, std::vector<std::shared_ptr<PLXVideoSample>>{});
    };
    const auto audio = [&](std::int64_t index) {
        return std::make_shared<FakeAudioTrack>("a", pcmDescription(index),
                                                std::vector<std::shared_ptr<PLXAudioSample>>{});
    };
    using V = PLXMovieInterleavedTrackReader::VideoHandler;
    using A = PLXMovieInterleavedTrackReader::AudioHandler;
    std::deque<InterleavedStep> steps{[](const V& video, const A& audio) {
                                          video(greyFrame(8, 4, 0.5f, T::ituR709_2, 2));
                                          audio(pcmSample(0));
                                      },
                                      [](const V& video, const A& audio) {
                                          video(nullptr);
                                          audio(endMarker(0));
                                          // Channel 1 never delivered a sample, but its end must
                                          // still be announced, or the converter would go on
                                          // waiting for it.
                                          audio(endMarker(1));
                                      }};
    auto interleaved = std::make_shared<FakeInterleavedTrack>(
        std::vector<std::shared_ptr<PLXMovieTrackReader>>{stream("v1"), audio(0), stream("v2"), audio(1)}, steps,
        journal);
    // The reader lists no separate tracks, so everything written has to come through the
    // multiplexed one.
    auto reader = std::make_shared<FakeReader>(std::vector<std::shared_ptr<PLXMovieTrackReader>>{}, journal);
    reader->interleaved = interleaved;
    auto writer = std::make_shared<FakeWriter>(journal);
    FileConverter converter(reader, writer, presetWithBox(TranscodePreset::PresetSize{4, 4}));
    ASSERT_EQ(converter.channelConverters().size(), 1u);
    std::vector<double> reports;
    converter.setProgressCallback([&](double fraction) { reports.push_back(fraction); });
    converter.process();
    // The add entries show the choice made at construction: the second video stream gets no track,
    // and both audio channels keep their order. The 8×4 source is announced at its fitted size,
    // 4×2. Channel 1 has no write entry but is finished like the others.
    EXPECT_EQ(*journal,
              (std::vector<std::string>{"writer configure none none", "add video1 avc1 4x2", "add audio1 channel 0",
                                        "add audio2 channel 1", "configure", "interleaved start 0",
                                        "video1 write y420 4x2", "audio1 write audio 0", "video1 finishTrack",
                                        "audio1 finishTrack", "audio2 finishTrack", "finishWriting"}));
    // The frame at 2 gives 0.5, the pass that ends all tracks gives 1, and the closing report
    // repeats it, so a callback must accept 1 more than once.
    EXPECT_EQ(reports, (std::vector<double>{0.5, 1, 1.0}));
}

}  // namespace PellixKit::ChannelConverterTesting
