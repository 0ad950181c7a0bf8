// Reading clips: tracks and descriptions, metadata, samples and seeking, spanned and joined clips as one
// movie, trims, MXF sidecar sound, camera RAW refusals and files that are not movies.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <optional>

#include "Frameworks/XQVK/XQVKSharedDemuxer.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "tests/Frameworks/XQVK/XQVKTestHelpers.h"
#include "tests/support/ScopedUserDefault.h"
#include "tests/support/TrimmedMedia.h"

using namespace KitTest;
using TestSupport::ClipSpec;
using TestSupport::makeClip;

namespace {

// The base that the tests vary: 10 frames at 25 fps, so 0.4 s, with sound unless a test turns it
// off. The timecode lets a test check which file the metadata came from.
ClipSpec smallClip() {
    ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frames = 10;
    spec.timecode = "01:00:00:00";
    return spec;
}

// Starts at the second entry, so an empty or one-element list passes; callers check the count
// themselves. A failed assertion leaves this helper but not the calling test.
void expectStrictlyRising(const std::vector<int64_t>& times) {
    for (size_t i = 1; i < times.size(); ++i) ASSERT_GT(times[i], times[i - 1]) << "at sample " << i;
}

}  // namespace

TEST(MovieReader, DescribesTracksAndMetadataOfAMovie) {
    ClipSpec spec = smallClip();
    spec.audioCodec = "pcm_s24le";
    const QString path = makeClip(spec);
    ASSERT_FALSE(path.isEmpty());
    Platform::ErrorRef error;
    auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(path), &error);
    ASSERT_TRUE(reader) << (error ? qPrintable(error->localizedDescription()) : "");

    EXPECT_NEAR(CMTimeGetSeconds(reader->movieDuration()), 0.4, 0.001);
    ASSERT_EQ(reader->tracks().size(), 2u);
    auto video = reader->findTrackOfType(kXQVKMediaTypeVideo);
    auto sound = reader->findTrackOfType(kXQVKMediaTypeSound);
    ASSERT_TRUE(video && sound);
    // The start timecode is not offered as a track. It is found in the metadata instead, as
    // checked further down.
    EXPECT_EQ(reader->findTracksOfType(kXQVKMediaTypeTimeCode).size(), 0u);

    auto picture = std::dynamic_pointer_cast<XQVKVideoDescription>(video->trackMediaDescription());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->codec(), XQVKFourCC("avc1"));
    EXPECT_EQ(picture->encodedSize(), QSizeF(320, 240));
    EXPECT_EQ(picture->displaySize(), QSizeF(320, 240));
    EXPECT_EQ(picture->videoFrameRate(), kXQVKFrameRate25);
    // The ratio is checked rather than the two numbers, because different pairs mean the same
    // rate: 12800 ticks per second over 512 per frame is 25.
    EXPECT_EQ(double(picture->timeScale()) / picture->sampleDuration(), 25.0);
    EXPECT_TRUE(picture->isInterframeCompression());
    EXPECT_EQ(video->timeScale(), picture->timeScale());
    // Track durations are in ticks of the track's own time scale, so ten frames are ten sample
    // durations.
    EXPECT_EQ(video->trackDuration(), 10 * picture->sampleDuration());
    EXPECT_GE(video->maxGOPLengthInSamples(), 1u);

    auto audio = std::dynamic_pointer_cast<XQVKAudioDescription>(sound->trackMediaDescription());
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->asbd().mFormatID, kAudioFormatLinearPCM);
    EXPECT_EQ(audio->asbd().mBitsPerChannel, 24u);
    EXPECT_EQ(audio->asbd().mChannelsPerFrame, 2u);
    EXPECT_EQ(audio->asbd().mSampleRate, 48000);
    // The clip is written as little-endian PCM, so the big-endian flag must be clear.
    EXPECT_EQ(audio->asbd().mFormatFlags & kAudioFormatFlagIsBigEndian, 0u);
    EXPECT_EQ(audio->channelLayoutTag(), kAudioChannelLayoutTag_Stereo);
    EXPECT_FALSE(audio->isCompressed());

    auto metadata = reader->metadata();
    ASSERT_TRUE(metadata);
    auto timecode = metadata->getBestValueForCommonKeyInKeyspace("timecode", "tmcd");
    ASSERT_TRUE(timecode);
    EXPECT_EQ(timecode->valueAsString(), "01:00:00:00");
    // The value is more than text: it carries a timecode description that knows the frame rate
    // needed to count frames.
    EXPECT_EQ(timecode->metadataValue().value<XQVKTimeCodeDescriptionPtr>()->framerate(), kXQVKFrameRate25);
    EXPECT_EQ(metadata->getBestValueForCommonKeyInKeyspace("sourcename")->valueAsString(),
              QFileInfo(path).completeBaseName());
    EXPECT_TRUE(
        metadata->getBestValueForCommonKeyInKeyspace("creationDate", "file")->metadataValue().toDateTime().isValid());
    EXPECT_EQ(metadata->getBestValueForCommonKeyInKeyspace("modificationDate", "file")->metadataValue().toDateTime(),
              QFileInfo(path).lastModified());
}

TEST(MovieReader, PullsEverySampleAndSeeksEachTrackOnItsOwn) {
    ClipSpec spec = smallClip();
    // With key frames only, a seek can land on the exact frame, so the counts below need no
    // allowance for pictures that are merely decoded.
    spec.videoCodec = "prores";
    const QString path = makeClip(spec);
    auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(path));
    ASSERT_TRUE(reader);
    auto video = reader->findTrackOfType(kXQVKMediaTypeVideo);
    auto sound = reader->findTrackOfType(kXQVKMediaTypeSound);
    EXPECT_EQ(video->maxGOPLengthInSamples(), 1u);  // ProRes: every frame is a key frame
    EXPECT_EQ(std::dynamic_pointer_cast<XQVKVideoDescription>(video->trackMediaDescription())->codec(),
              XQVKFourCC("apcn"));

    const PulledTrack frames = pullAll(video);
    ASSERT_EQ(frames.pts.size(), 10u);
    expectStrictlyRising(frames.dts);
    // Reading sound to its end leaves the video track where it was.
    const PulledTrack audio = pullAll(sound);
    // Sound comes in packets that need not end on a picture boundary, so the end may be off by
    // 0.03 s, which is 1440 samples at 48 kHz.
    EXPECT_NEAR(double(audio.end) / sound->timeScale(), 0.4, 0.03);
    // The video track was already at its end, and reading the sound must not have moved it back.
    EXPECT_FALSE(video->retrieveNextSample().first);

    // Seek to the sixth frame (0.2 s) and read from there.
    ASSERT_TRUE(video->seekToTime(CMTimeMake(200, 1000)));
    // 0.2 s at 25 fps is frame index 5, which leaves frames 5 to 9.
    const PulledTrack rest = pullAll(video);
    ASSERT_EQ(rest.pts.size(), 5u);
    EXPECT_EQ(rest.pts.front(), frames.pts[5]);
    ASSERT_TRUE(sound->seekToTime(kCMTimeZero));
    // Sound read again from zero gives the same number of bytes, although the video was moved in
    // between.
    EXPECT_EQ(pullAll(sound).bytes, audio.bytes);
    // Past the end there is nothing.
    ASSERT_TRUE(video->seekToTime(CMTimeMake(10, 1)));
    // The seek past the end itself succeeds. The next read gives no sample, and that counts as a
    // normal end, so no error is left on the track.
    EXPECT_FALSE(video->retrieveNextSample().first);
    EXPECT_FALSE(video->lastError());
}

TEST(MovieReader, ReadsASpanOfThreeFilesAsOneMovie) {
    std::vector<QString> parts;
    // The three lengths differ, so a part placed by another part's length would show up in the
    // times. Together they make 18 frames, or 0.72 s.
    for (int frames : {5, 6, 7}) {
        ClipSpec spec = smallClip();
        spec.frames = frames;
        parts.push_back(makeClip(spec));
        ASSERT_FALSE(parts.back().isEmpty());
    }
    auto timeline = std::make_shared<XQVKTimelineClipItem>();
    for (const QString& part : parts) timeline->addSourceClipToTimeline(clipOf(part));
    auto reader = XQVKMovieReader::movieReaderForSourceClip(timeline);
    ASSERT_TRUE(reader);
    EXPECT_NEAR(CMTimeGetSeconds(reader->movieDuration()), 18 / 25.0, 0.001);

    auto video = reader->findTrackOfType(kXQVKMediaTypeVideo);
    const PulledTrack frames = pullAll(video);
    EXPECT_EQ(frames.pts.size(), 18u);
    // Both time lists must keep rising across the joins: each file starts again at its own zero
    // and has to be shifted by the length of the files before it.
    expectStrictlyRising(frames.pts);
    expectStrictlyRising(frames.dts);
    // The end of the last sample and the declared track duration must agree to the tick, not just
    // roughly.
    EXPECT_EQ(frames.end, video->trackDuration());
    EXPECT_NEAR(double(frames.end) / video->timeScale(), 18 / 25.0, 0.001);

    auto sound = reader->findTrackOfType(kXQVKMediaTypeSound);
    const PulledTrack audio = pullAll(sound);
    expectStrictlyRising(audio.pts);
    EXPECT_NEAR(double(audio.end) / sound->timeScale(), 18 / 25.0, 0.03);

    // A seek into the third file lands on its key frame, the third file's first frame.
    ASSERT_TRUE(video->seekToTime(CMTimeMake(12, 25)));
    const PulledTrack rest = pullAll(video);
    // The third file starts at index 5 + 6 = 11. Time 12/25 is its second frame, which cannot be
    // decoded without the key frame at 11, so all seven of its frames come back.
    ASSERT_EQ(rest.pts.size(), 7u);
    EXPECT_EQ(rest.pts.front(), frames.pts[11]);
}

TEST(MovieReader, JoinsTransportStreamFilesContinuously) {
    std::vector<QString> parts;
    for (int frames : {5, 6, 7}) {
        ClipSpec spec = smallClip();
        spec.frames = frames;
        spec.container = "mts";
        spec.audioCodec = "aac";
        spec.timecode.clear();
        parts.push_back(makeClip(spec));
        ASSERT_FALSE(parts.back().isEmpty());
    }
    auto muxed = XQVKMTSClipItem::clipItemWithURL(QUrl::fromLocalFile(parts[0]));
    // Only the later files are listed here; the clip's own URL is the first part of the span.
    muxed->setJoinURLs({QUrl::fromLocalFile(parts[1]), QUrl::fromLocalFile(parts[2])});
    auto reader = XQVKMovieReader::movieReaderForSourceClip(muxed);
    ASSERT_TRUE(reader);
    const PulledTrack frames = pullAll(reader->findTrackOfType(kXQVKMediaTypeVideo));
    EXPECT_EQ(frames.pts.size(), 18u);
    // Decoding times are checked, not presentation times, because samples arrive in decoding
    // order.
    expectStrictlyRising(frames.dts);
    // The tolerance is a little over one frame (0.04 s), wider than for the timeline above.
    EXPECT_NEAR(CMTimeGetSeconds(reader->movieDuration()), 18 / 25.0, 0.05);

    // The span's first and last frame times, in 90 kHz units, as the join test reads them.
    EXPECT_LT(muxed->firstPTS(), muxed->lastPTS());
    auto single = XQVKMTSClipItem::clipItemWithURL(QUrl::fromLocalFile(parts[2]));
    // The last time is where the last frame starts, not where it ends. Seven frames therefore span
    // six steps of 3600 ticks, or 21600.
    EXPECT_NEAR(double(single->lastPTS() - single->firstPTS()), 6 * 3600.0, 1.0);
}

TEST(MovieReader, TimelineTrimsCutTheMovie) {
    ClipSpec spec = smallClip();
    spec.videoCodec = "prores";
    spec.frames = 20;
    const QString path = makeClip(spec);
    auto timeline = std::make_shared<XQVKTimelineClipItem>();
    timeline->addSourceClipToTimeline(clipOf(path));
    timeline->setTrimStart(CMTimeMake(5, 25));
    // The out point is exclusive: frames 5 to 14 are kept, ten in all, or 0.4 s.
    timeline->setTrimEnd(CMTimeMake(15, 25));
    auto reader = XQVKMovieReader::movieReaderForSourceClip(timeline);
    ASSERT_TRUE(reader);
    EXPECT_NEAR(CMTimeGetSeconds(reader->movieDuration()), 0.4, 0.001);
    auto video = reader->findTrackOfType(kXQVKMediaTypeVideo);
    const PulledTrack frames = pullAll(video);
    ASSERT_EQ(frames.pts.size(), 10u);
    // Times are counted from the trim's start, so source frame 5 becomes time 0.
    EXPECT_EQ(frames.pts.front(), 0);
    EXPECT_EQ(video->trackDuration(), frames.end);

    // Only an out point: from the start to it.
    auto head = std::make_shared<XQVKTimelineClipItem>();
    head->addSourceClipToTimeline(clipOf(path));
    // The in point stays unset and must be taken as the start of the clip. Frames 0, 1 and 2 lie
    // before 3/25.
    head->setTrimEnd(CMTimeMake(3, 25));
    auto headReader = XQVKMovieReader::movieReaderForSourceClip(head);
    ASSERT_TRUE(headReader);
    EXPECT_EQ(pullAll(headReader->findTrackOfType(kXQVKMediaTypeVideo)).pts.size(), 3u);
    const PulledTrack sound = pullAll(headReader->findTrackOfType(kXQVKMediaTypeSound));
    EXPECT_NEAR(double(sound.end) / 48000, 0.12, 0.03);
}

// Pictures that a decoder needs but a player does not show (from the key frame before an edit list's edit, a
// trim or a seek) are read, with times before the start, and marked not to be shown; sound starts at the
// edit, to the sample.
TEST(MovieReader, PicturesBeforeAnEditATrimOrASeekAreReadButNotShown) {
    // Collects the times of the pictures a player would show. They are sorted because samples
    // arrive in decoding order, which can differ from the order of display.
    const auto shown = [](const PulledTrack& pulled) {
        std::vector<int64_t> times;
        for (size_t i = 0; i < pulled.pts.size(); ++i) {
            if (!pulled.hidden[i]) times.push_back(pulled.pts[i]);
        }
        std::sort(times.begin(), times.end());
        return times;
    };
    // Left in reading order, since the checks look only at how many there are and whether each
    // lies before zero.
    const auto hiddenTimes = [](const PulledTrack& pulled) {
        std::vector<int64_t> times;
        for (size_t i = 0; i < pulled.pts.size(); ++i) {
            if (pulled.hidden[i]) times.push_back(pulled.pts[i]);
        }
        return times;
    };

    // An edit list: 13 pictures from the key frame at -0.52 s, then the 27 a player shows from 0.
    const QString trimmed = TestSupport::trimmedMovie(TestSupport::TrimmedMovie::keyFrameEverySecond);
    ASSERT_FALSE(trimmed.isEmpty());
    auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(trimmed));
    ASSERT_TRUE(reader);
    auto video = reader->findTrackOfType(kXQVKMediaTypeVideo);
    // Length of one picture in ticks at 25 fps. It is used again for the second clip below, which
    // holds as long as both clips have the same time scale.
    const int64_t frame = video->timeScale() / 25;
    PulledTrack pulled = pullAll(video);
    ASSERT_FALSE(pulled.keys.empty());
    // A decoder can start only at a key frame, so the first sample handed out must be one even
    // though it is not shown.
    EXPECT_TRUE(pulled.keys.front());
    EXPECT_FALSE(video->lastError());
    std::vector<int64_t> times = shown(pulled);
    ASSERT_EQ(times.size(), 27u);
    EXPECT_EQ(times.front(), 0);
    EXPECT_EQ(hiddenTimes(pulled).size(), 13u);
    for (const int64_t time : hiddenTimes(pulled)) EXPECT_LT(time, 0);
    // The sound is read from a little before the edit, for a decoder that needs what came before: the part
    // before the edit comes marked as left out, and what is kept starts with the first picture.
    auto sound = reader->findTrackOfType(kXQVKMediaTypeSound);
    ASSERT_EQ(sound->timeScale(), 48000);
    // Empty until some sound is kept, which tells "nothing was kept" apart from "kept from time
    // 0".
    std::optional<int64_t> keptFrom;
    int64_t keptBytes = 0;
    // The bound stops the test from running forever should the track never report its end.
    for (int read = 0; read < 10000; ++read) {
        auto [sample, description] = sound->retrieveNextSample();
        if (!sample) break;
        // A packet that lies wholly before the edit is trimmed by its full duration, never by
        // more.
        ASSERT_LE(sample->trimmedAtStart(), sample->duration());
        // Finds the first packet with something left after trimming. A packet at -300 trimmed by
        // 300 samples, for instance, is kept from -300 + 300 = 0.
        if (!keptFrom && sample->trimmedAtStart() < sample->duration())
            keptFrom = description->pts() + sample->trimmedAtStart();
        // Trims are counted in samples and lengths in bytes, at two bytes per sample. A packet of
        // 1024 samples trimmed by 300 adds 2048 - 600 = 1448 bytes.
        keptBytes += sample->getSampleLength() - 2 * sample->trimmedAtStart();  // 16-bit mono
    }
    EXPECT_EQ(keptFrom, std::optional<int64_t>(0));
    EXPECT_EQ(keptBytes, 2 * 52800);  // 1.1 s of 16-bit mono at 48 kHz

    // A seek to 0.2 s: the key frame at 0 and four pictures after it are only decoded.
    ClipSpec spec = smallClip();
    // 20 frames, so 5 before the seek point and 15 from it on.
    spec.frames = 20;
    const QString longGOP = makeClip(spec);
    reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(longGOP));
    ASSERT_TRUE(reader);
    video = reader->findTrackOfType(kXQVKMediaTypeVideo);
    ASSERT_TRUE(video->seekToTime(CMTimeMake(200, 1000)));
    pulled = pullAll(video);
    ASSERT_FALSE(pulled.keys.empty());
    EXPECT_TRUE(pulled.keys.front());
    times = shown(pulled);
    ASSERT_EQ(times.size(), 15u);
    // A seek keeps the movie's own times, so the first picture shown is at frame 5. The trimmed
    // timeline below starts the same picture at 0 instead.
    EXPECT_EQ(times.front(), 5 * frame);
    EXPECT_EQ(hiddenTimes(pulled).size(), 5u);

    // A timeline trimmed to start at 0.2 s shows the same pictures, from its own start.
    auto timeline = std::make_shared<XQVKTimelineClipItem>();
    timeline->addSourceClipToTimeline(clipOf(longGOP));
    // 5/25 is the same 0.2 s as the seek above, so the same five pictures are needed for decoding
    // and hidden.
    timeline->setTrimStart(CMTimeMake(5, 25));
    reader = XQVKMovieReader::movieReaderForSourceClip(timeline);
    ASSERT_TRUE(reader);
    video = reader->findTrackOfType(kXQVKMediaTypeVideo);
    pulled = pullAll(video);
    times = shown(pulled);
    ASSERT_EQ(times.size(), 15u);
    EXPECT_EQ(times.front(), 0);
    EXPECT_EQ(hiddenTimes(pulled).size(), 5u);
}

// An MXF of intra-only MPEG-2 reports its first decoding times one frame early and then twice the same; the
// pictures must still follow each other one frame apart, or a conversion gains a frame's length at its start.
TEST(MovieReader, IntraOnlyMPEG2InMXFKeepsEveryPictureOnItsFrame) {
    ClipSpec spec = smallClip();
    spec.videoCodec = "mpeg2video";
    // Picture only, so the reader has nothing but the video stream to time itself by.
    spec.audioChannels = 0;
    spec.container = "mxf";
    auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(makeClip(spec)));
    ASSERT_TRUE(reader);
    const PulledTrack frames = pullAll(reader->findTrackOfType(kXQVKMediaTypeVideo));
    ASSERT_EQ(frames.pts.size(), 10u);
    expectStrictlyRising(frames.dts);
    // The first gap sets the frame length for the whole check, so it must be positive before it is
    // used as the step.
    const int64_t frame = frames.pts[1] - frames.pts[0];
    ASSERT_GT(frame, 0);
    for (size_t i = 0; i < frames.pts.size(); ++i) {
        // Each picture is measured from the first one, not from its neighbour, so small errors
        // cannot add up unnoticed.
        EXPECT_EQ(frames.pts[i], frames.pts[0] + int64_t(i) * frame) << "picture " << i;
        // A picture cannot be shown before it is decoded. Putting the decoding times in rising
        // order must not push one past its presentation time.
        EXPECT_LE(frames.dts[i], frames.pts[i]) << "picture " << i;
    }
    // An offset here would lengthen the start of a converted file.
    EXPECT_EQ(frames.pts[0], 0);
}

TEST(MovieReader, AddsMXFSidecarSoundAsTracks) {
    ClipSpec video = smallClip();
    video.videoCodec = "mpeg2video";
    // The picture file has no sound of its own, so both sound tracks found below must come from
    // the sidecars.
    video.audioChannels = 0;
    video.container = "mxf";
    const QString picture = makeClip(video);
    ClipSpec sound = smallClip();
    // An empty video codec asks for a file with sound only.
    sound.videoCodec.clear();
    sound.audioChannels = 1;
    sound.container = "wav";
    sound.timecode.clear();
    const QString left = makeClip(sound);
    // The title is the one difference between the two sound files.
    sound.extraArgs = {"-metadata", "title=right"};
    const QString right = makeClip(sound);
    ASSERT_FALSE(picture.isEmpty() || left.isEmpty() || right.isEmpty());

    auto mxf = XQVKMXFClipItem::clipItemWithURL(QUrl::fromLocalFile(picture));
    mxf->setSidecarURLs({QUrl::fromLocalFile(left), QUrl::fromLocalFile(right)});
    auto reader = XQVKMovieReader::movieReaderForSourceClip(mxf);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->findTracksOfType(kXQVKMediaTypeVideo).size(), 1u);
    ASSERT_EQ(reader->findTracksOfType(kXQVKMediaTypeSound).size(), 2u);
    EXPECT_EQ(pullAll(reader->findTrackOfType(kXQVKMediaTypeVideo)).pts.size(), 10u);
    // The second sound track is read, so the second sidecar must really deliver samples and not
    // just be listed.
    EXPECT_GT(pullAll(reader->findTracksOfType(kXQVKMediaTypeSound)[1]).bytes, 0);
    // The sound files were made without a timecode, so this one comes from the picture file and
    // survives the adding of sidecars.
    EXPECT_EQ(reader->metadata()->getBestValueForCommonKeyInKeyspace("timecode")->valueAsString(), "01:00:00:00");

    // A missing sidecar fails the clip.
    mxf->setSidecarURLs({QUrl::fromLocalFile(left + ".missing")});
    Platform::ErrorRef error;
    // The picture file alone is still readable, but the clip is refused as a whole rather than
    // opened with sound left out.
    EXPECT_FALSE(XQVKMovieReader::movieReaderForSourceClip(mxf, &error));
    ASSERT_TRUE(error);
}

TEST(MovieReader, VideoWithAudioSidecarTakesPicturesFromOneAndSoundFromTheOther) {
    ClipSpec video = smallClip();
    // Without sound in the video file, the one sound track counted below can only be the
    // sidecar's.
    video.audioChannels = 0;
    ClipSpec sound = smallClip();
    sound.videoCodec.clear();
    sound.container = "wav";
    sound.timecode.clear();
    auto clip = std::make_shared<XQVKVideoWithAudioSidecarClipItem>(
        clipOf(makeClip(video)), XQVKAudioClipItem::clipItemWithURL(QUrl::fromLocalFile(makeClip(sound))));
    auto reader = XQVKMovieReader::movieReaderForSourceClip(clip);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->findTracksOfType(kXQVKMediaTypeVideo).size(), 1u);
    EXPECT_EQ(reader->findTracksOfType(kXQVKMediaTypeSound).size(), 1u);
}

TEST(MovieReader, RefusesCameraRawKindsWithAClearClipError) {
    QTemporaryDir folder;
    QFile raw(folder.filePath("A001.braw"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    // The content is no real camera file, so the refusals cannot depend on reading it.
    raw.write("not really raw");
    raw.close();
    const QUrl url = QUrl::fromLocalFile(raw.fileName());
    // The kind is told by the clip's class, since one .braw file serves for several of them. The
    // R3D class also looks at the file name: .NEV gives the Nikon wording. That file is never
    // created, yet the answer is still the clear refusal and not a missing file.
    const std::vector<std::pair<XQVKClipItemPtr, QString>> kinds{
        {XQVKBRAWClipItem::clipItemWithURL(url), "Blackmagic RAW"},
        {XQVKR3DClipItem::clipItemWithURL(url), "RED R3D"},
        {XQVKR3DClipItem::clipItemWithURL(QUrl::fromLocalFile(folder.filePath("A001.NEV"))), "Nikon N-RAW"},
        {XQVKCRAWClipItem::clipItemWithURL(url), "Canon RAW"},
        {XQVKArriRAWClipItem::clipItemWithURL(url), "ARRIRAW"},
    };
    for (const auto& [clip, name] : kinds) {
        int told = 0;
        // Connected before the reader is asked for, so the count covers the whole attempt.
        QObject::connect(clip.get(), &XQVKClipItem::errorChanged, [&told] { ++told; });
        Platform::ErrorRef error;
        EXPECT_FALSE(XQVKMovieReader::movieReaderForSourceClip(clip, &error));
        ASSERT_TRUE(clip->error()) << qPrintable(name);
        EXPECT_TRUE(clip->error()->localizedDescription().startsWith(name))
            << qPrintable(clip->error()->localizedDescription());
        // The caller and the clip receive the same error, and observers of the clip are told of it
        // once.
        EXPECT_EQ(error, clip->error());
        EXPECT_EQ(told, 1);
    }
}

TEST(MovieReader, FilesThatAreNotMoviesGiveNoReaderAndAReason) {
    QTemporaryDir folder;
    ClipSpec spec = smallClip();
    // ProRes writes the four characters "apcn" into the sample description, which is what the
    // unknown-format case below looks for and replaces.
    spec.videoCodec = "prores";
    const QString good = makeClip(spec);
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    // Cut in half: its sample table (at the end) is gone.
    QFile half(folder.filePath("half.mov"));
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write(bytes.left(bytes.size() / 2));
    half.close();
    // The sample table moved to the front, then the samples cut short.
    const QString faststart = folder.filePath("faststart.mov");
    ASSERT_TRUE(TestSupport::runFFmpeg({"-i", good, "-c", "copy", "-movflags", "+faststart", faststart}));
    QFile front(faststart);
    ASSERT_TRUE(front.open(QIODevice::ReadWrite));
    // The whole file is read before it is shortened, because the next two cases are cut from these
    // complete bytes.
    const QByteArray fronted = front.readAll();
    // Dropping the last third leaves the header at the front whole, so the file opens as a movie
    // but lacks samples that the header declares.
    front.resize(front.size() * 2 / 3);
    front.close();
    // The header at the front cut after the first track's sample description: the track, its codec and its
    // length are declared, its samples are not.
    const qsizetype sampleTimes = fronted.indexOf("stts");
    // Guards the cut: the first sample description must come before the first table of sample
    // times. It also fails if that table was not found, as the index is then -1.
    ASSERT_GT(sampleTimes, fronted.indexOf("stsd"));
    QFile header(folder.filePath("header.mov"));
    ASSERT_TRUE(header.open(QIODevice::WriteOnly));
    // In this format a box's size stands before its name, so the bytes end just after the size
    // field of the table of sample times.
    header.write(fronted.left(sampleTimes));
    header.close();
    // The picture's sample description names a format nobody knows: leaving the track out would read the file
    // as sound only.
    QByteArray unknownFormat = fronted;
    // The search starts at the sample description, so the same four letters appearing earlier
    // cannot be hit.
    const qsizetype format = unknownFormat.indexOf("apcn", unknownFormat.indexOf("stsd"));
    ASSERT_GT(format, 0);
    // Four bytes replace four bytes, so the box sizes and sample offsets around them stay right
    // and the format name is the only thing changed.
    unknownFormat.replace(format, 4, "zzzz");
    QFile unknown(folder.filePath("unknown.mov"));
    ASSERT_TRUE(unknown.open(QIODevice::WriteOnly));
    unknown.write(unknownFormat);
    unknown.close();
    QFile text(folder.filePath("notes.mov"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("These are my notes, not a movie.\n");
    text.close();
    QFile empty(folder.filePath("empty.mov"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    // Each path is paired with words its error must contain, so that a refusal for the wrong
    // reason fails too. The last two cases are a path that does not exist and a folder.
    const std::vector<std::pair<QString, QString>> cases{
        {half.fileName(), "could not be opened"},
        {faststart, "incomplete"},
        {header.fileName(), "incomplete"},
        {unknown.fileName(), "picture track 1 is in a format that cannot be read"},
        {text.fileName(), "could not be opened"},
        {empty.fileName(), "could not be opened"},
        {folder.filePath("missing.mov"), "does not exist"},
        {folder.path(), "not a file"},
    };
    for (const auto& [path, words] : cases) {
        Platform::ErrorRef error;
        auto clip = clipOf(path);
        EXPECT_FALSE(XQVKMovieReader::movieReaderForSourceClip(clip, &error)) << qPrintable(path);
        ASSERT_TRUE(error) << qPrintable(path);
        EXPECT_TRUE(error->localizedDescription().contains(words)) << qPrintable(error->localizedDescription());
    }
    // No clip at all and a timeline without clips must be refused too, here without an error to
    // fill in.
    EXPECT_FALSE(XQVKMovieReader::movieReaderForSourceClip(nullptr));
    EXPECT_FALSE(XQVKMovieReader::movieReaderForSourceClip(std::make_shared<XQVKTimelineClipItem>()));
}

TEST(MovieReader, XvyccTransferIsReportedAsRec709WhenAskedTo) {
    ClipSpec spec = smallClip();
    spec.audioChannels = 0;
    // Only the transfer function departs from Rec. 709; the primaries and matrix already match it.
    spec.extraArgs = {"-color_primaries", "bt709", "-color_trc", "iec61966-2-4", "-colorspace", "bt709"};
    const QString path = makeClip(spec);
    // Opens a new reader at each call, so the second call sees the default that was changed in
    // between.
    auto transferOf = [&] {
        auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(path));
        auto video = std::dynamic_pointer_cast<XQVKVideoDescription>(
            reader->findTrackOfType(kXQVKMediaTypeVideo)->trackMediaDescription());
        return video->colorTransferFunction();
    };
    // 11 is the standard code for the xvYCC transfer and 1 the one for Rec. 709.
    EXPECT_EQ(transferOf(), 11);
    // The file stays the same, so the different answer comes from this setting alone.
    TestSupport::ScopedUserDefault noXvycc("disableXvycc", true);
    EXPECT_EQ(transferOf(), 1);
}

TEST(MovieReader, ReportsRotationFromTheDisplayMatrix) {
    ClipSpec spec = smallClip();
    spec.audioChannels = 0;
    QTemporaryDir folder;
    // A copy tagged to be shown turned a quarter turn clockwise (FFmpeg stores it as a display matrix).
    const QString turned = folder.filePath("turned.mov");
    // The streams are copied, not encoded again: the pictures stay as they were and only the tag
    // is added.
    ASSERT_TRUE(TestSupport::runFFmpeg({"-i", makeClip(spec), "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}));
    auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(turned));
    ASSERT_TRUE(reader);
    auto rotation = reader->metadata()->getBestValueForCommonKeyInKeyspace("rotation");
    ASSERT_TRUE(rotation);
    // ffprobe gives the matrix's counterclockwise angle; the kit gives the clockwise turn, 0 to 359.
    const auto video = TestSupport::probe(turned).first("video");
    ASSERT_TRUE(video);
    const double counterclockwise =
        video->raw.value("side_data_list").toArray().at(0).toObject().value("rotation").toDouble();
    // Without this check the test could pass on nothing: a missing angle reads as 0, and the
    // formula below then expects 0 as well.
    EXPECT_NE(counterclockwise, 0.0);
    // An angle of -90 gives 450, which wraps to a clockwise 90; an angle of 90 gives 270. The
    // remainder also turns 360 into 0.
    EXPECT_EQ(rotation->metadataValue().toDouble(), std::fmod(360.0 - counterclockwise, 360.0));
}

namespace {

using Packets = std::vector<std::pair<int64_t, QByteArray>>;  // decoding time and checksum of each packet

// The digest serves only to compare packet contents without keeping the sound data itself.
QByteArray checksum(const AVPacket* packet) {
    return QCryptographicHash::hash(QByteArrayView(packet->data, packet->size), QCryptographicHash::Md5);
}

// A stream's packets as a demuxer of its own reads them, from a seek to `from` when given.
Packets ownPackets(const XQVKReading::MediaFilePtr& file, int stream, std::optional<int64_t> from = std::nullopt) {
    Packets packets;
    QString error;
    AVFormatInputPtr demuxer = file->openDemuxer(stream, &error);
    AVPacketPtr packet = XQVKMakePacket();
    // The backward flag lands on a packet at or before the wanted time. If opening or seeking
    // fails the list stays empty, so it then matches no lane that delivered packets.
    if (!demuxer || (from && av_seek_frame(demuxer.get(), stream, *from, AVSEEK_FLAG_BACKWARD) < 0)) return packets;
    while (XQVKReadPacket(demuxer.get(), packet.get()) >= 0) {
        // A demuxer may hand out packets of other streams as well, so they are filtered by index.
        if (packet->stream_index == stream) packets.emplace_back(packet->dts, checksum(packet.get()));
        // Releases the packet's data before the next read reuses the packet, also for packets that
        // were skipped.
        av_packet_unref(packet.get());
    }
    return packets;
}

}  // namespace

TEST(MovieReader, SoundTracksShareTheirFilesDemuxerAndEachStillGetsItsOwnPackets) {
    // Four mono tracks of four seconds; a small bound on what waits in the lanes makes them lose packets and
    // place the shared demuxer back, whatever order they read in.
    ClipSpec spec;
    spec.width = 160;
    spec.height = 90;
    // 100 frames at 25 fps make the four seconds.
    spec.frames = 100;
    spec.audioChannels = 1;
    spec.audioTracks = 4;
    const QString path = makeClip(spec);
    Platform::ErrorRef error;
    // One opened file serves both the reference reads and the shared lanes, so the two are
    // compared on the same stream indexes.
    const XQVKReading::MediaFilePtr file = XQVKReading::MediaFile::open(path, {}, &error);
    ASSERT_TRUE(file);
    std::vector<int> streams;
    for (const auto& stream : file->streams) {
        if (stream.type == kXQVKMediaTypeSound) streams.push_back(stream.index);
    }
    ASSERT_EQ(streams.size(), 4u);
    std::vector<Packets> expected;
    // The reference: each stream read alone through its own demuxer, with no sharing that could
    // drop or repeat a packet.
    for (int stream : streams) expected.push_back(ownPackets(file, stream));
    // Enough packets for the half and quarter positions used below to be well apart.
    ASSERT_GT(expected[0].size(), 100u);

    enum class Order { inStep, oneAfterAnother, lateLanes, seekHalfWay };
    // The first case uses the normal bound and the others 8 KB, so the same reading order is tried
    // both with room to wait and without.
    const struct {
        const char* what;
        Order order;
        size_t bound;
    } cases[] = {
        {"in step, nothing lost", Order::inStep, XQVKReading::DemuxerShares::kMostQueuedBytes},
        {"in step, a bound of 8 KB", Order::inStep, 8192},
        {"one after another", Order::oneAfterAnother, 8192},
        {"lanes that start after the first has read half", Order::lateLanes, 8192},
        {"one lane seeks half-way", Order::seekHalfWay, 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets new shares, so that nothing queued or positioned by one case reaches the
        // next.
        XQVKReading::DemuxerShares shares(c.bound);
        // The lanes stay null until opened, because when a lane is opened is part of what the
        // cases vary.
        std::vector<std::shared_ptr<XQVKReading::DemuxerLane>> lanes(streams.size());
        std::vector<Packets> got(streams.size());
        AVPacketPtr packet = XQVKMakePacket();
        auto open = [&](size_t lane) {
            QString reason;
            lanes[lane] = shares.laneFor(file, streams[lane], &reason);
            ASSERT_TRUE(lanes[lane]) << reason.toStdString();
        };
        // One packet of the lane; false at its end.
        auto step = [&](size_t lane) {
            // A negative result ends the lane. Anything but end of file is recorded as a failure,
            // yet still stops the loops that wait for the end.
            const int result = lanes[lane]->read(packet.get());
            if (result < 0) {
                EXPECT_EQ(result, AVERROR_EOF);
                return false;
            }
            EXPECT_EQ(packet->stream_index, streams[lane]);
            got[lane].emplace_back(packet->dts, checksum(packet.get()));
            // All lanes read into this one packet, so it must be released before the next lane
            // uses it.
            av_packet_unref(packet.get());
            return true;
        };
        // A copy, because the seek case rewrites what its lane should deliver while the reference
        // must stay whole for the later cases.
        std::vector<Packets> wanted = expected;
        switch (c.order) {
            case Order::inStep:
            case Order::seekHalfWay: {
                for (size_t lane = 0; lane < lanes.size(); ++lane) open(lane);
                const size_t half = expected[2].size() / 2;
                // Goes round until a full pass yields nothing, so lanes of different lengths are
                // each read to their end.
                for (bool any = true; any;) {
                    any = false;
                    for (size_t lane = 0; lane < lanes.size(); ++lane) {
                        // Holds just as the third lane has read half its packets. The step that
                        // follows adds one more, so the seek is not repeated.
                        if (c.order == Order::seekHalfWay && lane == 2 && got[2].size() == half) {
                            // Back to a quarter: from the packet holding that time on.
                            const int64_t quarter = expected[2][half / 2].first + 1;
                            // One tick past a packet's start lies inside that packet, and the seek
                            // must go back to it. With 200 packets, half is 100 and the target is
                            // packet 50.
                            ASSERT_GE(lanes[2]->seek(quarter), 0);
                            // What was read before the seek still counts. With 200 packets the
                            // lane should give the first 100 and then 50 to 199 again, 250 in all,
                            // while the other lanes carry on undisturbed.
                            wanted[2].resize(half);
                            const Packets after = ownPackets(file, streams[2], quarter);
                            wanted[2].insert(wanted[2].end(), after.begin(), after.end());
                        }
                        // The step stands first on purpose: with the operands swapped, one
                        // successful lane would keep the later ones from being read in that round.
                        any = step(lane) || any;
                    }
                }
                break;
            }
            case Order::oneAfterAnother:
                for (size_t lane = 0; lane < lanes.size(); ++lane) {
                    // Opened only once the lane before it has reached its end, so the shared
                    // demuxer has already passed this lane's packets and has to go back for them.
                    open(lane);
                    while (step(lane)) {
                    }
                }
                break;
            case Order::lateLanes:
                open(0);
                // The first lane moves on alone while no other lane exists to have packets kept
                // for it.
                for (size_t i = 0; i < expected[0].size() / 2; ++i) ASSERT_TRUE(step(0));
                // These lanes start late but must still deliver from their first packet, not from
                // where the first lane stands.
                for (size_t lane = 1; lane < lanes.size(); ++lane) open(lane);
                for (bool any = true; any;) {
                    any = false;
                    for (size_t lane = 0; lane < lanes.size(); ++lane) any = step(lane) || any;
                }
                break;
        }
        // Comparing times and checksums in order catches a packet that was lost, repeated, swapped
        // or given to the wrong lane.
        for (size_t lane = 0; lane < lanes.size(); ++lane) EXPECT_EQ(got[lane], wanted[lane]) << "lane " << lane;
    }
}
