// Writing movies: remux round trips into QuickTime, MXF and MPEG-4 checked with ffprobe, containers that
// refuse a codec, tracks written from two threads at once, metadata and timecode, the writer registry,
// the "disableELST" and "disableXvycc" defaults, files that cannot be written and files already there.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <tuple>

#include "Frameworks/XQVK/XQVKError.h"
#include "Frameworks/XQVK/XQVKFFmpegMovieWriter.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Frameworks/XQVK/XQVanoFrameRetiming.h"
#include "tests/Frameworks/XQVK/XQVKTestHelpers.h"
#include "tests/support/ScopedUserDefault.h"

using namespace KitTest;
using TestSupport::ClipSpec;
using TestSupport::makeClip;
using TestSupport::probe;

namespace {

// Output type codes handed to writerOfTypeWithPath. Code 2 is absent here because a test further
// down registers its own writer for it, and 7 serves there as a type that no writer takes.
constexpr int32_t kQuickTime = 0, kMXF = 1, kMPEG4 = 3;

// The base clip: the other sources below copy it and change a few fields, so a change here reaches
// nearly every test. At 25 frames per second its ten frames last 0.4 s, which keeps encoding and
// probing short.
ClipSpec h264Stereo() {
    ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frames = 10;
    spec.timecode = "01:00:00:00";
    return spec;
}

// The start timecode sits just before an hour boundary. At 25 frames per second the ten frames run
// from 10:59:59:20 through 10:59:59:24 and on to 11:00:00:04, so the clip crosses a change of
// hours, minutes and seconds.
ClipSpec proResMono() {
    ClipSpec spec = h264Stereo();
    spec.videoCodec = "prores";
    spec.audioChannels = 1;
    spec.audioCodec = "pcm_s24le";
    spec.timecode = "10:59:59:20";
    return spec;
}

// With no sound track in the clip, a refusal can only come from the pictures. The MPEG-4 case
// relies on this and expects the error to name the video format.
ClipSpec proResSilent() {
    ClipSpec spec = proResMono();
    spec.audioChannels = 0;
    return spec;
}

// Reordered frames: decoding times run ahead of presentation times.
ClipSpec h264BFrames() {
    ClipSpec spec = h264Stereo();
    spec.frames = 20;
    // At most two B-frames stand between reference frames, and a key frame comes at least every
    // ten frames, so the 20 frames hold more than one group of pictures.
    spec.extraArgs = {"-bf", "2", "-g", "10"};
    return spec;
}

// Differs from h264Stereo only in the sound codec and the start timecode. The MPEG-4 case succeeds
// with this clip and is refused with the base clip.
ClipSpec h264Aac() {
    ClipSpec spec = h264Stereo();
    spec.audioCodec = "aac";
    spec.timecode = "00:10:00:00";
    return spec;
}

}  // namespace

// One row of the table of cases. The source is a function rather than a finished ClipSpec, so the
// spec is built when the test runs and not while the table is being set up at program start.
struct RoundTrip {
    const char* name;
    ClipSpec (*source)();
    int32_t type;
    const char* extension;
    const char* refusal;  // words of the error when the container refuses, else null
};

// The fixture holds no state of its own. It only carries the RoundTrip parameter, so every case
// builds its own reader, folder and output.
class Remux : public ::testing::TestWithParam<RoundTrip> {};

// Remuxing keeps what ffprobe sees of the source: codecs, frames, rate, duration, timecode and sound.
TEST_P(Remux, KeepsWhatFFprobeSeesOrRefusesWithAReason) {
    const RoundTrip& c = GetParam();
    const QString source = makeClip(c.source());
    ASSERT_FALSE(source.isEmpty());
    auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(source));
    ASSERT_TRUE(reader);
    QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("out.%1").arg(c.extension));
    Platform::ErrorRef error;
    const bool written = remux(reader, c.type, output, &error);
    // A refusing container ends the test here. The write must fail, the error must contain the
    // expected words as a substring, and no output may remain. The checks below would have no file
    // to probe.
    if (c.refusal) {
        EXPECT_FALSE(written);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->localizedDescription().contains(QString::fromLatin1(c.refusal)))
            << qPrintable(error->localizedDescription());
        EXPECT_FALSE(QFileInfo::exists(output)) << "a write refused before its first sample leaves no file";
        return;
    }
    ASSERT_TRUE(written) << (error ? qPrintable(error->localizedDescription()) : "");
    EXPECT_FALSE(error);

    // The second argument is true wherever these tests go on to read frameCount. Source and output
    // are probed in the same way, so the comparison is between two readings by ffprobe and not
    // against numbers from the ClipSpec.
    const auto before = probe(source, true);
    const auto after = probe(output, true);
    ASSERT_TRUE(after.ok) << qPrintable(after.error);
    const auto videoIn = before.first("video"), videoOut = after.first("video");
    // Both streams are dereferenced below, so a missing one has to stop the test here.
    ASSERT_TRUE(videoIn && videoOut);
    EXPECT_EQ(videoOut->codecName, videoIn->codecName);
    EXPECT_EQ(videoOut->frameCount, videoIn->frameCount);
    EXPECT_EQ(videoOut->width, videoIn->width);
    // The rate is compared far more tightly than the duration. A rate off by one part in a
    // thousand, such as 24 against 24000/1001, would fail here although the lengths of so short a
    // clip differ by less than half a millisecond.
    EXPECT_NEAR(videoOut->frameRate(), videoIn->frameRate(), 1e-6);
    EXPECT_NEAR(videoOut->duration, videoIn->duration, 0.001);
    EXPECT_EQ(after.timecode(), before.timecode());
    if (c.type == kMXF) {
        // The identification is dated when the file is made.
        const QString date = after.formatTags.value("modification_date").toString();
        const QDateTime made = QDateTime::fromString(date, Qt::ISODateWithMs);
        // The difference is taken as an absolute value, so a clock reading slightly ahead passes
        // too. The limit stays below 3600 s, so a local time written as UTC fails wherever the
        // zone is a whole hour or more away.
        EXPECT_TRUE(made.isValid() && std::abs(made.secsTo(QDateTime::currentDateTimeUtc())) < 3600)
            << date.toStdString();
    }
    const auto audioIn = before.first("audio"), audioOut = after.first("audio");
    // Sound must be present in both files or in neither, so a dropped track fails just as an
    // invented one does. Only after this is it enough to test audioIn before using both.
    ASSERT_EQ(bool(audioIn), bool(audioOut));
    if (!audioIn) return;
    EXPECT_EQ(audioOut->codecName, audioIn->codecName);
    EXPECT_EQ(audioOut->channels, audioIn->channels);
    EXPECT_EQ(audioOut->sampleRate, audioIn->sampleRate);
    // The tolerance is wider than for video because compressed sound comes in whole frames. An AAC
    // frame of 1024 samples at 48 kHz lasts about 21.3 ms, which fits within 25 ms.
    EXPECT_NEAR(audioOut->duration, audioIn->duration, 0.025);
}

// The name of each row becomes the last part of the test's name, as in
// Containers/Remux.KeepsWhatFFprobeSeesOrRefusesWithAReason/H264StereoToMov. GoogleTest needs
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Containers, Remux,
    ::testing::Values(RoundTrip{"H264StereoToMov", h264Stereo, kQuickTime, "mov", nullptr},
                      RoundTrip{"H264StereoToMxf", h264Stereo, kMXF, "mxf", "H.264 video other than AVC-Intra"},
                      RoundTrip{"H264StereoToMp4", h264Stereo, kMPEG4, "mp4", "cannot be written to an MPEG-4 file"},
                      RoundTrip{"ProResMonoToMov", proResMono, kQuickTime, "mov", nullptr},
                      RoundTrip{"ProResMonoToMxf", proResMono, kMXF, "mxf", nullptr},
                      RoundTrip{"ProResMonoToMp4", proResMono, kMPEG4, "mp4", "cannot be written to an MPEG-4 file"},
                      RoundTrip{"ProResSilentToMp4", proResSilent, kMPEG4, "mp4",
                                "Apple ProRes 422 video cannot be written"},
                      RoundTrip{"H264BFramesToMov", h264BFrames, kQuickTime, "mov", nullptr},
                      RoundTrip{"H264AacToMp4", h264Aac, kMPEG4, "mp4", nullptr},
                      RoundTrip{"H264AacToMov", h264Aac, kQuickTime, "mov", nullptr},
                      RoundTrip{"H264AacToMxf", h264Aac, kMXF, "mxf", "cannot be written to an MXF file"}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(MovieWriter, InterleavesTracksWrittenFromTwoQueuesAtOnce) {
    ClipSpec spec = h264Stereo();
    spec.videoCodec = "prores";
    spec.frames = 50;
    const QString source = makeClip(spec);
    auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(source));
    ASSERT_TRUE(reader);
    QTemporaryDir folder;
    const QString output = folder.filePath("interleaved.mov");
    auto writer = XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, output);
    ASSERT_TRUE(writer);
    // Both tracks are made before either thread starts, because the writer hands out no new track
    // once the file has begun. Pictures come first and so become stream 0 in the packet listing.
    auto videoOut = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
    auto soundOut = writer->newMovieTrackOfType(kXQVKMediaTypeSound);

    // The picture thread runs flat out; the sound thread dawdles, so only the writer keeps them in step.
    // (Plain threads stand for the pipeline's serial queues: one writer of each track at a time.)
    std::atomic<int> failures{0};
    // The thread holds its own shared pointers to reader track and writer track, but only a
    // reference to failures. The counter must therefore outlive the threads, which the two joins
    // ensure.
    auto copy = [&failures](XQVKMovieReaderTrackPtr input, XQVKMovieWriterTrackPtr track, bool slow) {
        return std::thread([&failures, input, track, slow] {
            while (true) {
                auto [sample, description] = input->retrieveNextSample();
                if (!sample) break;
                if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                // A refused sample is counted and the loop goes on, so the thread still reaches
                // finishWriting. The count is checked on the main thread after the joins.
                if (!track->writeSampleDescription(sample, description)) ++failures;
            }
            // Each thread finishes its own track. A track that is done no longer holds the other
            // back, so whichever thread ends later can still get its samples out.
            track->finishWriting();
        });
    };
    std::thread pictures = copy(reader->findTrackOfType(kXQVKMediaTypeVideo), videoOut, false);
    std::thread sound = copy(reader->findTrackOfType(kXQVKMediaTypeSound), soundOut, true);
    pictures.join();
    sound.join();
    // The movie is finished only after both joins, when no thread can still be handing over
    // samples. A write after finishMovie would be refused.
    EXPECT_EQ(failures.load(), 0);
    ASSERT_TRUE(writer->finishMovie()) << qPrintable(writer->error()->localizedDescription());

    const auto packets = TestSupport::probePackets(output);
    ASSERT_FALSE(packets.empty());
    int videoPackets = 0, soundPackets = 0, switches = 0;
    // Starts below any expected time, so the first packet passes even with a decoding time
    // somewhat below zero, down to -1.5 s.
    double latest = -1;
    for (size_t i = 0; i < packets.size(); ++i) {
        (packets[i].streamIndex == 0 ? videoPackets : soundPackets)++;
        if (i > 0 && packets[i].streamIndex != packets[i - 1].streamIndex) ++switches;
        // In file order, no packet lies more than a chunk behind what came before it.
        EXPECT_GE(packets[i].dtsTime, latest - 0.5) << "packet " << i;
        latest = std::max(latest, packets[i].dtsTime);
    }
    EXPECT_EQ(videoPackets, 50);
    EXPECT_GT(soundPackets, 0);
    // Writing all of one track and then all of the other gives exactly one switch. Two is
    // therefore the smallest count that shows any interleaving.
    EXPECT_GE(switches, 2);  // the tracks alternate rather than one after the other
    const auto probed = probe(output, true);
    EXPECT_EQ(probed.first("video")->frameCount, 50);
    // 50 frames at 25 per second make 2 s of pictures, and the sound must cover the same span.
    EXPECT_NEAR(probed.first("audio")->duration, 2.0, 0.05);
}

TEST(MovieWriter, ATrackTooFarAheadOfTheOthersIsNotReadyAndPCMGoesOutInShortPackets) {
    ClipSpec spec = h264Stereo();
    spec.videoCodec = "prores";
    spec.frames = 50;  // 2 s at 25 frames per second
    spec.audioChannels = 0;
    auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(makeClip(spec)));
    ASSERT_TRUE(reader);
    const XQVKMovieReaderTrackPtr pictures = reader->findTrackOfType(kXQVKMediaTypeVideo);
    QTemporaryDir folder;
    const QString output = folder.filePath("ahead.mov");
    // The cast reaches peakQueuedSoundDuration, which is read through the FFmpeg writer's own
    // type. It also shows that QuickTime output is handled by that class.
    auto writer =
        std::dynamic_pointer_cast<XQVKFFmpegMovieWriter>(XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, output));
    ASSERT_TRUE(writer);
    auto videoOut = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
    auto soundOut = writer->newMovieTrackOfType(kXQVKMediaTypeSound);
    auto timecode = writer->newMovieTrackOfType(kXQVKMediaTypeTimeCode);  // never holds anything back
    ASSERT_TRUE(videoOut && soundOut && timecode);

    // One second of sound in one sample, as the audio converter writes linear PCM.
    auto second = pcmOutput(2, 24);
    // With a time scale of 48000, a duration of 48000 units is one second. Stereo at 24 bits takes
    // 2 × 3 = 6 bytes a frame, so the sample handed over below holds 48000 × 6 = 288000 bytes.
    second->setTimeScale(48000);
    second->setPts(0);
    second->setDts(0);
    second->setSampleDuration(48000);

    EXPECT_TRUE(soundOut->isReadyForMoreSamples());  // nothing queued
    ASSERT_TRUE(
        soundOut->writeSampleDescription(std::make_shared<XQVKSampleData>(QByteArray(48000 * 6, '\1')), second));
    // The pictures have not begun: their place is unknown, so the sound waits for them.
    EXPECT_FALSE(soundOut->isReadyForMoreSamples());

    // The sound ends at 1 s: it may go on once the pictures are within half a second of that.
    for (int frame = 0; frame < 50; ++frame) {
        auto [sample, description] = pictures->retrieveNextSample();
        ASSERT_TRUE(sample);
        // The write succeeds even after the track has reported that it is not ready. Readiness is
        // advice to the caller, and frames past the window are queued, not refused.
        ASSERT_TRUE(videoOut->writeSampleDescription(sample, description));
        const double picturesEnd = (frame + 1) / 25.0;
        // With a window of 0.5 s, the sound is still held after frame 11, where the pictures end
        // at 0.48 s and the gap is 0.52 s. After frame 12 they end at 0.52 s, the gap is 0.48 s,
        // and the sound may go on.
        EXPECT_EQ(soundOut->isReadyForMoreSamples(), 1.0 - picturesEnd <= XQVKFFmpegMovieWriter::kInterleavingWindow)
            << "frame " << frame;
        // Pictures past the sound wait for it in the queue, up to the window.
        EXPECT_EQ(videoOut->isReadyForMoreSamples(), picturesEnd - 1.0 <= XQVKFFmpegMovieWriter::kInterleavingWindow)
            << "frame " << frame;
    }
    // A finished track holds no other back.
    soundOut->finishWriting();
    // The pictures end at 2 s here, a full second past the sound, so only the finishing of the
    // sound track can have made them ready again.
    EXPECT_TRUE(videoOut->isReadyForMoreSamples());
    videoOut->finishWriting();
    // The whole second of sound was queued before the first picture arrived, and no more sound
    // followed, so the peak is exactly that second.
    EXPECT_NEAR(writer->peakQueuedSoundDuration(), 1.0, 1e-9);
    ASSERT_TRUE(writer->finishMovie()) << qPrintable(writer->error()->localizedDescription());

    // The second of sound went to the file in packets of 1024 frames at most, and all of it.
    int soundPackets = 0;
    for (const auto& packet : TestSupport::probePackets(output)) {
        // Sound was the second track made, hence stream 1.
        if (packet.streamIndex != 1) continue;
        ++soundPackets;
        EXPECT_LE(packet.durationTime, 1024 / 48000.0 + 1e-9);
    }
    // 46 × 1024 = 47104 frames, which leaves 896 of the 48000 for the last packet. A different
    // count would mean that sound was lost or cut at other places.
    EXPECT_EQ(soundPackets, 47);  // 46 of 1024 frames and one of 896
    const auto probed = probe(output, true);
    EXPECT_NEAR(probed.first("audio")->duration, 1.0, 1e-6);
    EXPECT_EQ(probed.first("video")->frameCount, 50);
}

TEST(MovieWriter, WritesSoundFromAHandMadeDescriptionAndMetadata) {
    QTemporaryDir folder;
    const QString output = folder.filePath("tone.mov");
    auto writer = XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, output);
    ASSERT_TRUE(writer);
    auto metadata = XQMetadataContainer::container();
    metadata->addValue(
        std::make_shared<XQMetadataItemString>("com.vuvezezovuzu.vellorin.version", "mdta", "Vellorin 1.0, 100"));
    metadata->addValue(std::make_shared<XQMetadataItemString>("reel", "tmcd", "not written: not QuickTime metadata"));
    // The metadata is given to the writer before any track is made or sample written.
    writer->setMetadata(metadata);
    auto track = writer->newMovieTrackOfType(kXQVKMediaTypeSound);
    ASSERT_TRUE(track);

    // 24-bit packed little-endian stereo at 48 kHz, one second per sample, as the audio converter writes.
    auto format = pcmOutput(2, 24);
    format->setChannelLayoutTag(kAudioChannelLayoutTag_Stereo);
    for (int second = 0; second < 2; ++second) {
        // Each sample gets its own copy of the description, so setting the times for one second
        // leaves the shared format and the descriptions already handed over untouched.
        auto description = format->audioCopy();
        description->setTimeScale(48000);
        // Times count in units of 1/48000 s. The second sample starts at 48000, exactly where the
        // first one ends, so the track has neither gap nor overlap.
        description->setPts(second * 48000);
        description->setDts(second * 48000);
        description->setSampleDuration(48000);
        ASSERT_TRUE(
            track->writeSampleDescription(std::make_shared<XQVKSampleData>(QByteArray(48000 * 6, '\0')), description));
    }
    track->finishWriting();
    // The duration can be asked for in any base: 96000 units of 1/48000 s are 2000 units of 1/1000
    // s.
    EXPECT_EQ(track->trackDurationInBase(1000), 2000u);
    ASSERT_TRUE(writer->finishMovie());

    const auto probed = probe(output);
    const auto audio = probed.first("audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->codecName, "pcm_s24le");
    EXPECT_EQ(audio->channels, 2);
    EXPECT_NEAR(audio->duration, 2.0, 0.001);
    // The value comes back under its full key. The comma and spaces in it show that the text is
    // stored whole.
    EXPECT_EQ(probed.formatTags.value("com.vuvezezovuzu.vellorin.version").toString(), "Vellorin 1.0, 100");
}

namespace {

// The types of a file's top-level atoms, in order, with their sizes.
std::vector<std::pair<QByteArray, qint64>> topLevelAtoms(const QString& path) {
    std::vector<std::pair<QByteArray, qint64>> atoms;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return atoms;
    const QByteArray bytes = file.readAll();
    // An atom starts with a four-byte big-endian size, which counts the header too, and a
    // four-letter type. A size of 20 at offset 0 thus puts the next atom at offset 20. Fewer than
    // eight bytes left cannot hold a header, and the walk ends.
    for (qint64 at = 0; at + 8 <= bytes.size();) {
        // The byte goes through uint8_t before it is widened. Where char is signed, a value such
        // as 0xF0 would otherwise turn negative and spoil the size put together from it.
        const auto byte = [&](qint64 index) { return qint64(uint8_t(bytes[index])); };
        qint64 size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        // A size of 1 marks a large atom whose real size is in the eight bytes after the type,
        // again big-endian. The second test makes sure that those bytes are there before they are
        // read.
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int index = 8; index < 16; ++index) size = size << 8 | byte(at + index);
        }
        atoms.emplace_back(bytes.mid(at + 4, 4), size);
        // A size of 0 means that the atom runs to the end of the file, and any other size below 8
        // cannot cover its own header. Stopping here keeps the walk from standing still. The atom
        // has already been listed by then.
        if (size < 8) break;
        at += size;
    }
    return atoms;
}

// Drops the sizes, which depend on the media and the index, so that a test can compare the order
// of the atoms alone.
std::vector<QByteArray> typesOf(const std::vector<std::pair<QByteArray, qint64>>& atoms) {
    std::vector<QByteArray> types;
    for (const auto& atom : atoms) types.push_back(atom.first);
    return types;
}

}  // namespace

TEST(MovieWriter, TheIndexGoesIntoTheRoomKeptAtTheStartOrElseAtTheEnd) {
    const auto format = pcmOutput(1, 16);
    const struct {
        const char* what;
        int samples;
        std::vector<QByteArray> atoms;
    } cases[] = {
        {"an index that fits the room", 100, {"ftyp", "moov", "free", "wide", "mdat"}},
        // Samples of varying length, each an entry of the index: more than the room can be sure to hold.
        {"an index that may not fit", 34000, {"ftyp", "free", "wide", "mdat", "moov"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString output = folder.filePath("index.mov");
        auto writer = XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, output);
        ASSERT_TRUE(writer);
        auto track = writer->newMovieTrackOfType(kXQVKMediaTypeSound);
        int64_t pts = 0;
        for (int index = 0; index < c.samples; ++index) {
            // Lengths alternate between one and two frames, so the index cannot describe all
            // samples with a single size. 100 samples come to 150 frames, and 34000 come to 51000
            // frames or 1.0625 s.
            const int frames = 1 + index % 2;
            auto description = format->audioCopy();
            description->setTimeScale(48000);
            description->setPts(pts);
            description->setDts(pts);
            description->setSampleDuration(frames);
            // Mono at 16 bits takes two bytes a frame, so the data and the duration set above
            // agree for both lengths.
            ASSERT_TRUE(track->writeSampleDescription(std::make_shared<XQVKSampleData>(QByteArray(2 * frames, '\0')),
                                                      description));
            pts += frames;
        }
        track->finishWriting();
        ASSERT_TRUE(writer->finishMovie());
        const auto atoms = topLevelAtoms(output);
        // The whole order is compared. In the first case the index stands before the remaining
        // free space, and in the second the free space is still there although the index went to
        // the end.
        EXPECT_EQ(typesOf(atoms), c.atoms);
        const auto probed = probe(output);
        ASSERT_TRUE(probed.ok) << qPrintable(probed.error);
        // pts has grown to the sum of all frames written. The tolerance of 0.1 ms is less than
        // five frames at 48 kHz, so the index has to account for practically every sample.
        EXPECT_NEAR(probed.first("audio")->duration, pts / 48000.0, 1e-4);
    }
}

TEST(MovieWriter, RetimedPassthroughPlaysEveryFrameAtTheNewRate) {
    ClipSpec spec = h264Stereo();
    spec.videoCodec = "prores";
    spec.audioChannels = 0;
    auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(makeClip(spec)));
    ASSERT_TRUE(reader);
    QTemporaryDir folder;
    const QString output = folder.filePath("retimed.mov");
    auto writer = XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, output);
    auto track = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
    auto timecodeTrack = writer->newMovieTrackOfType(kXQVKMediaTypeTimeCode);
    auto timecode = XQVKTimeCodeDescription::timecodeWithStringFramerate("01:00:00:00", kXQVKFrameRate25);
    // The timecode is read at 25 frames per second and then moved to the new rate. The file is
    // expected to say 01:00:00:00 still, so the reading must stay while the frame number behind it
    // changes: 90000 frames at 25, but 86400 when counting 24 to the second.
    timecode->setFramerate(kXQVKFrameRate23_976);
    timecode->setSourceName("A001");
    // This track gets a description and no samples. It is made before the first picture is
    // written, since the writer refuses new tracks after that.
    timecodeTrack->setTrackMediaDescription(timecode);
    XQVanoFrameRetiming retiming(kXQVKFrameRate23_976);
    auto input = reader->findTrackOfType(kXQVKMediaTypeVideo);
    while (true) {
        auto [sample, description] = input->retrieveNextSample();
        if (!sample) break;
        // Changes the description in place, so it has to come before the write. One retiming
        // object serves the whole track, and its scale is read after the loop.
        retiming.retimeVideoDescription(description);
        ASSERT_TRUE(track->writeSampleDescription(sample, description));
    }
    track->finishWriting();
    ASSERT_TRUE(writer->finishMovie());
    // 25 × 1001 / 24000 is about 1.0427, the factor by which each frame lasts longer than in the
    // source.
    EXPECT_NEAR(retiming.framerateScale(), 25 / (24000 / 1001.0), 1e-9);
    const auto probed = probe(output, true);
    EXPECT_EQ(probed.first("video")->frameCount, 10);
    EXPECT_EQ(probed.first("video")->rFrameRate, "24000/1001");
    // Ten frames of 1001/24000 s last about 0.417 s instead of 0.4 s. The tolerance of 1 ms tells
    // the two apart, so a file that kept the old timing would fail.
    EXPECT_NEAR(probed.first("video")->duration, 10 * 1001 / 24000.0, 0.001);
    EXPECT_EQ(probed.timecode(), "01:00:00:00");
    // The timecode and its reel read back through the kit.
    auto written = XQVKMovieReader::movieReaderForSourceClip(clipOf(output));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->metadata()->getBestValueForCommonKeyInKeyspace("timecode")->valueAsString(), "01:00:00:00");
    auto reel = written->metadata()->getBestValueForCommonKeyInKeyspace("reel", "tmcd");
    ASSERT_TRUE(reel);
    EXPECT_EQ(reel->valueAsString(), "A001");
}

TEST(MovieWriter, ATrimmedTimelineWritesOnlyItsRange) {
    ClipSpec spec = h264Stereo();
    spec.videoCodec = "prores";
    spec.frames = 20;
    auto timeline = std::make_shared<XQVKTimelineClipItem>();
    timeline->addSourceClipToTimeline(clipOf(makeClip(spec)));
    timeline->setTrimStart(CMTimeMake(4, 25));
    // The trim end is a position on the timeline, not an amount taken off the end. From 4/25 s to
    // 12/25 s leaves 8 of the 20 frames, whereas cutting 12 from the end would leave only 4.
    timeline->setTrimEnd(CMTimeMake(12, 25));
    auto reader = XQVKMovieReader::movieReaderForSourceClip(timeline);
    ASSERT_TRUE(reader);
    QTemporaryDir folder;
    const QString output = folder.filePath("trimmed.mov");
    Platform::ErrorRef error;
    ASSERT_TRUE(remux(reader, kQuickTime, output, &error));
    const auto probed = probe(output, true);
    EXPECT_EQ(probed.first("video")->frameCount, 8);
    EXPECT_NEAR(probed.first("audio")->duration, 8 / 25.0, 0.025);
}

TEST(MovieWriter, FailuresAreReportedNotReportedAsComplete) {
    QTemporaryDir folder;
    Platform::ErrorRef error;
    // The folder in this path does not exist. The writer must fail when it is made, with no
    // pointer returned and a reason in error, before any sample is handed over.
    EXPECT_FALSE(XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, folder.filePath("missing/out.mov"), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains("could not be created"))
        << qPrintable(error->localizedDescription());
    // A path that names an existing folder cannot become a movie. The error variable is used again
    // by the next call, and the check after that looks at the unknown type alone.
    EXPECT_FALSE(XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, folder.path(), &error));
    EXPECT_FALSE(XQVKMovieWriter::writerOfTypeWithPath(7, folder.filePath("out.mov"), &error));
    EXPECT_TRUE(error->localizedDescription().contains("output type 7"));

    // Nothing written: the movie is not complete.
    auto empty = XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, folder.filePath("empty.mov"));
    ASSERT_TRUE(empty);
    // Making a track does not count as writing. With no sample the movie cannot finish as
    // complete, and no empty file is left behind.
    empty->newMovieTrackOfType(kXQVKMediaTypeVideo);
    EXPECT_FALSE(empty->finishMovie());
    ASSERT_TRUE(empty->error());
    EXPECT_TRUE(empty->error()->localizedDescription().contains("Nothing was written"));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("empty.mov")));

    // A sound format without channels is refused; the movie then cannot finish as complete.
    auto silent = XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, folder.filePath("silent.mov"));
    auto track = silent->newMovieTrackOfType(kXQVKMediaTypeSound);
    auto format = std::make_shared<XQVKAudioDescription>();
    AudioStreamBasicDescription asbd;
    asbd.mSampleRate = 48000;
    asbd.mFormatID = kAudioFormatLinearPCM;
    asbd.mBitsPerChannel = 16;
    format->setAsbd(asbd);
    format->setTimeScale(48000);
    EXPECT_FALSE(track->writeSampleDescription(std::make_shared<XQVKSampleData>(QByteArray(64, '\0')), format));
    EXPECT_TRUE(silent->error()->localizedDescription().contains("no channels"));
    // The refused sample stays with the writer as its error, so finishing afterwards reports
    // failure too.
    EXPECT_FALSE(silent->finishMovie());
    EXPECT_EQ(silent->newMovieTrackOfType(XQVKFourCC("text")), nullptr);

    // After the movie is finished, samples are refused.
    ClipSpec spec = h264Stereo();
    spec.audioChannels = 0;
    auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(makeClip(spec)));
    auto done = XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, folder.filePath("done.mov"));
    auto video = done->newMovieTrackOfType(kXQVKMediaTypeVideo);
    auto [sample, description] = reader->findTrackOfType(kXQVKMediaTypeVideo)->retrieveNextSample();
    // The first sample of the only track starts the file, which is what closes the writer to new
    // tracks in the next check.
    ASSERT_TRUE(video->writeSampleDescription(sample, description));
    EXPECT_EQ(done->newMovieTrackOfType(kXQVKMediaTypeSound), nullptr);  // the file has started
    ASSERT_TRUE(done->finishMovie());
    EXPECT_TRUE(done->finishMovie());  // asking again gives the same answer
    EXPECT_FALSE(video->writeSampleDescription(sample, description));
}

// Interlaced ProRes copied into MXF and QuickTime keeps its field order: ffprobe reads it from each file as it
// reads it from FFmpeg's own interlaced files in that container (MPEG-2 in MXF, the source in QuickTime), and
// the kit reads back the source's order.
TEST(MovieWriter, InterlacedProResKeepsItsFieldOrder) {
    auto interlacingOf = [](const QString& path) {
        auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(path));
        // A file that cannot be opened gives unknown and not a crash. The tests below then fail on
        // the comparison with the source's style.
        return reader ? reader->findTrackOfType(kXQVKMediaTypeVideo)->interlacingStyle()
                      : XQVKInterlacingStyle::unknown;
    };
    for (const char* fields : {"setfield=tff", "setfield=bff"}) {
        ClipSpec spec = proResSilent();
        spec.width = 720;
        spec.height = 576;
        spec.frames = 4;
        // The filter marks the frames as top or bottom field first, and the flags turn on the
        // encoder's interlaced coding.
        spec.extraArgs = {"-vf", fields, "-flags", "+ildct+ilme"};
        const QString source = makeClip(spec);
        ClipSpec reference = spec;
        reference.videoCodec = "mpeg2video";
        reference.container = "mxf";
        const QString mpeg2 = makeClip(reference);
        const XQVKInterlacingStyle style = interlacingOf(source);
        // The source must have a definite field order first. Otherwise the comparisons below could
        // succeed with unknown on both sides and prove nothing.
        ASSERT_TRUE(style == XQVKInterlacingStyle::upper || style == XQVKInterlacingStyle::lower) << fields;
        EXPECT_EQ(interlacingOf(mpeg2), style) << fields;
        QTemporaryDir folder;
        for (const auto& [type, name, like] :
             {std::tuple{kMXF, "fields.mxf", mpeg2}, std::tuple{kQuickTime, "fields.mov", source}}) {
            const QString output = folder.filePath(name);
            Platform::ErrorRef error;
            ASSERT_TRUE(remux(XQVKMovieReader::movieReaderForSourceClip(clipOf(source)), type, output, &error))
                << qPrintable(error->localizedDescription());
            const auto video = probe(output, true).first("video");
            ASSERT_TRUE(video);
            // Each output is held against a file of its own container: the MXF against the MPEG-2
            // reference, the QuickTime movie against the source.
            EXPECT_EQ(video->fieldOrder, probe(like).first("video")->fieldOrder) << name << " " << fields;
            // The height must be that of the full frame, not the 288 lines of a single field.
            EXPECT_EQ(video->height, 576);
            EXPECT_EQ(video->frameCount, 4);
            EXPECT_EQ(interlacingOf(output), style) << name << " " << fields;
        }
    }
}

TEST(MovieWriter, ReplacesAnExistingFileOnlyWhenAskedTo) {
    ClipSpec spec = proResSilent();
    const QString source = makeClip(spec);
    QTemporaryDir folder;
    // Returns the full path. The file is closed when the local QFile goes out of scope, so the
    // bytes are on disk before a writer looks at the path.
    auto putFile = [&folder](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return file.fileName();
    };
    auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Copies the source's pictures; the writer's verdict.
    auto copyInto = [&source](const XQVKMovieWriterPtr& writer) {
        auto input = XQVKMovieReader::movieReaderForSourceClip(clipOf(source))->findTrackOfType(kXQVKMediaTypeVideo);
        auto output = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
        while (true) {
            auto [sample, description] = input->retrieveNextSample();
            // Ends both at the end of the source and at a refused sample. The result of
            // finishMovie then tells the two apart, so callers need only that one answer.
            if (!sample || !output->writeSampleDescription(sample, description)) break;
        }
        output->finishWriting();
        return writer->finishMovie();
    };

    const QString taken = putFile("taken.mov", "a file of the user's");
    Platform::ErrorRef error;
    EXPECT_FALSE(XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, taken, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), XQVKErrorFileExists);
    EXPECT_TRUE(error->localizedDescription().contains("already exists")) << qPrintable(error->localizedDescription());

    // A file that appears after the writer was made is not replaced either.
    auto writer = XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, folder.filePath("late.mov"));
    ASSERT_TRUE(writer);
    const QString late = putFile("late.mov", "another file of the user's");
    EXPECT_FALSE(copyInto(writer));
    ASSERT_TRUE(writer->error());
    EXPECT_EQ(writer->error()->code(), XQVKErrorFileExists);
    // Comparing the bytes shows that the refusals left both files as they were, neither emptied
    // nor partly overwritten.
    EXPECT_EQ(contents(late), "another file of the user's");
    EXPECT_EQ(contents(taken), "a file of the user's");

    // Asked to, the writer replaces the file with the movie.
    auto replacing = XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, taken, &error, XQVKExistingFile::replace);
    ASSERT_TRUE(replacing) << qPrintable(error->localizedDescription());
    ASSERT_TRUE(copyInto(replacing));
    const auto probed = probe(taken, true);
    ASSERT_TRUE(probed.ok) << qPrintable(probed.error);
    EXPECT_EQ(probed.first("video")->frameCount, 10);
}

namespace {

// A stand-in for a plug-in writer of output type 2.
class RecordingWriter : public XQVKMovieWriter {
public:
    // Static, because registration is given only the class and there is no object yet to ask for
    // its type.
    static int32_t typeForWriter() { return 2; }
    // Counts the objects made. The test expects exactly one after registering and asking for one
    // writer, so registration itself must not create any.
    static inline std::atomic<int> made{0};
    RecordingWriter() { ++made; }
    bool finishMovie() override {
        // The base class marks the tracks as finished, which the test checks. Its own answer is
        // ignored, since this class writes no file, and success is reported instead.
        XQVKMovieWriter::finishMovie();
        return true;
    }
};

}  // namespace

TEST(MovieWriter, TheRegistryMakesRegisteredWritersForTheirType) {
    QTemporaryDir folder;
    Platform::ErrorRef error;
    // The refusal has to be checked before the registration below, because nothing in this test
    // takes the registration back.
    EXPECT_FALSE(XQVKMovieWriter::writerOfTypeWithPath(2, folder.filePath("opatom.mxf"), &error));
    EXPECT_TRUE(error->localizedDescription().contains("output type 2"));

    XQVKMovieWriter::appendRegisteredMovieWriterClass<RecordingWriter>();
    auto writer = XQVKMovieWriter::writerOfTypeWithPath(2, folder.filePath("opatom.mxf"));
    ASSERT_TRUE(std::dynamic_pointer_cast<RecordingWriter>(writer));
    EXPECT_EQ(RecordingWriter::made.load(), 1);
    EXPECT_EQ(writer->path(), folder.filePath("opatom.mxf"));
    auto track = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
    ASSERT_TRUE(track);
    // The track leads back to the very writer that made it, although its class adds nothing for
    // tracks. That link and the track list come from the base class.
    EXPECT_EQ(track->parentMovie(), writer);
    EXPECT_EQ(track->trackType(), kXQVKMediaTypeVideo);
    EXPECT_EQ(writer->allTracks().size(), 1u);
    EXPECT_TRUE(writer->finishMovie());
    EXPECT_TRUE(track->isFinishedWriting());
    // The built-in types stay where they were.
    EXPECT_FALSE(std::dynamic_pointer_cast<RecordingWriter>(
        XQVKMovieWriter::writerOfTypeWithPath(kQuickTime, folder.filePath("a.mov"))));
}

namespace {

// When no atom is found, found stays false and the codes stay 0. Tests check found before they
// trust the codes.
struct ColourAtom {
    bool found = false;
    int primaries = 0, transfer = 0, matrix = 0;
};

// The QuickTime 'colr' atom of a file, read from its bytes.
ColourAtom colourAtomOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf("colr");
    // The position is that of the type, not of the atom's start. Four bytes of type and four of
    // parameter kind come first, then three two-byte codes at 8, 10 and 12, so 14 bytes must be
    // there.
    if (at < 0 || at + 14 > bytes.size()) return {};
    auto word = [&](qsizetype offset) { return (uchar(bytes[at + offset]) << 8) | uchar(bytes[at + offset + 1]); };
    return ColourAtom{true, word(8), word(10), word(12)};
}

}  // namespace

TEST(MovieWriter, UserDefaultsForEditListsAndXvycc) {
    ClipSpec spec = h264BFrames();
    // Added to the B-frame arguments, not put in their place. The one clip thus serves both
    // settings: reordered frames bring in the edit list, and the transfer tag brings in xvYCC.
    spec.extraArgs << "-color_primaries"
                   << "bt709"
                   << "-color_trc"
                   << "iec61966-2-4"
                   << "-colorspace"
                   << "bt709";
    const QString source = makeClip(spec);
    QTemporaryDir folder;
    auto write = [&](const QString& name) {
        const QString output = folder.filePath(name);
        Platform::ErrorRef error;
        EXPECT_TRUE(remux(XQVKMovieReader::movieReaderForSourceClip(clipOf(source)), kQuickTime, output, &error));
        EXPECT_EQ(probe(output, true).first("video")->frameCount, 20);
        QFile file(output);
        file.open(QIODevice::ReadOnly);
        // Gives back whether the letters elst occur in the file, along with its colour codes. The
        // frame count checked above must be 20 under either setting.
        return std::make_pair(file.readAll().contains("elst"), colourAtomOf(output));
    };
    const auto [plainEdits, plainColour] = write("plain.mov");
    EXPECT_TRUE(plainEdits);
    ASSERT_TRUE(plainColour.found);
    // 11 is the standard code for the IEC 61966-2-4 transfer with which the clip was tagged, so by
    // default the tag passes through unchanged.
    EXPECT_EQ(plainColour.transfer, 11);

    // The lambda is called on the spot so that both defaults hold only while this one file is
    // written and are put back before the checks and any later test.
    const auto [legacyEdits, legacyColour] = [&] {
        TestSupport::ScopedUserDefault noEditLists("disableELST", true);
        TestSupport::ScopedUserDefault noXvycc("disableXvycc", true);
        return write("legacy.mov");
    }();
    EXPECT_FALSE(legacyEdits);
    ASSERT_TRUE(legacyColour.found);
    // With xvYCC disabled the transfer is written as 1, the code for BT.709, while the primaries
    // keep the value they had from the source.
    EXPECT_EQ(legacyColour.transfer, 1);
    EXPECT_EQ(legacyColour.primaries, 1);
}

// Descriptions made elsewhere (an encoder's output) carry only codes and sample-description atoms.
TEST(MovieWriter, WritesFromCodesAndAtomsAlone) {
    auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(makeClip(h264Aac())));
    ASSERT_TRUE(reader);
    QTemporaryDir folder;
    const QString output = folder.filePath("atoms.mp4");
    auto writer = XQVKMovieWriter::writerOfTypeWithPath(kMPEG4, output);
    // Every track is made before the first sample: the file starts once all of them are described.
    const std::vector<XQVKMovieWriterTrackPtr> tracks{writer->newMovieTrackOfType(kXQVKMediaTypeVideo),
                                                      writer->newMovieTrackOfType(kXQVKMediaTypeSound)};
    // The pictures are written to their end before any sound arrives. The writer must hold all ten
    // of them until the first sound sample describes the second track.
    for (const auto& track : tracks) {
        auto input = reader->findTrackOfType(track->trackType());
        while (true) {
            auto [sample, description] = input->retrieveNextSample();
            if (!sample) break;
            // Takes away the codec parameters that the reader supplied, so the writer has to work
            // out the stream from the codes and atoms left in the description.
            description->setCodecParameters(nullptr);
            ASSERT_TRUE(track->writeSampleDescription(sample, description))
                << (writer->error() ? qPrintable(writer->error()->localizedDescription()) : "no error");
        }
        track->finishWriting();
    }
    ASSERT_TRUE(writer->finishMovie());
    const auto probed = probe(output, true);
    ASSERT_TRUE(probed.ok);
    EXPECT_EQ(probed.first("video")->codecName, "h264");
    EXPECT_EQ(probed.first("video")->frameCount, 10);
    EXPECT_EQ(probed.first("audio")->codecName, "aac");
    EXPECT_EQ(probed.first("audio")->channels, 2);
    // Shows that the sound was written on to its end: 0.4 s at 48 kHz is 19200 samples, which fill
    // about 19 AAC frames of 1024.
    EXPECT_GT(probed.first("audio")->frameCount, 10);
}
