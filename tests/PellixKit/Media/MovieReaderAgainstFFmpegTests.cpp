// The media kit's reader over the video kit against the ffmpeg program on the same clips: frame counts, the decoded
// pictures' checksums in the decoder's own pixel format, the picture shown at a time against ffmpeg's accurate seek,
// reduced decoding against ffmpeg's -lowres, sound bytes against ffmpeg's copy, and every way a file can be unusable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "PellixKit/Media/PLXSampleCoreVideoBuffer.h"
#include "PellixKit/Media/PLXVideoKitMovieReader.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/Process.h"

using namespace PellixKit;

namespace MovieReaderFixtures {

// One generated clip with the pixel format ffmpeg is told to output, so that both sides hash the
// same samples.
struct Clip {
    const char* what;
    TestSupport::ClipSpec spec;
    const char* pixelFormat;  // the decoder's
};

// The order matters: other tests pick ProRes as [0], H.264 as [1] and interlaced MPEG-2 as [2].
// Add new clips at the end.
std::vector<Clip> clips() {
    // The only clip here that keeps the spec's default sound; the sound test depends on it, while
    // the other two set audioChannels to 0.
    TestSupport::ClipSpec prores;
    prores.width = 320;
    prores.height = 180;
    prores.videoCodec = QStringLiteral("prores");
    prores.proresProfile = 3;  // 422 HQ
    prores.frames = 12;
    TestSupport::ClipSpec h264;
    h264.width = 320;
    h264.height = 240;
    h264.frames = 30;
    h264.audioChannels = 0;
    // Up to two B-frames in a row make decoding order differ from presentation order. With a key
    // picture at least every 12 frames, frame 7 can usually be reached only by decoding earlier
    // pictures first.
    h264.extraArgs = QStringList{"-bf", "2", "-g", "12"};
    TestSupport::ClipSpec interlaced;
    interlaced.width = 352;
    interlaced.height = 240;
    // A frame lasts 1001/30000 s, about 33.37 ms, which no whole number of milliseconds or
    // microseconds expresses. This brings out rounding errors in time handling.
    interlaced.rate = QStringLiteral("30000/1001");
    interlaced.videoCodec = QStringLiteral("mpeg2video");
    interlaced.frames = 15;
    interlaced.audioChannels = 0;
    interlaced.extraArgs = QStringList{"-flags", "+ilme+ildct", "-top", "1", "-bf", "2"};
    return {{"ProRes 422 HQ with PCM", prores, "yuv422p10le"},
            {"H.264 with B-frames", h264, "yuv420p"},
            {"29.97 interlaced MPEG-2", interlaced, "yuv420p"}};
}

// MD5 of the picture's rows without their padding, as ffmpeg's framemd5 hashes a frame in its pixel format.
QByteArray pictureMD5(const XQVKPicture& picture) {
    const FourCharCode layout = picture.layout();
    // The two layouts named here take two bytes a sample, the rest one. A luma row of the 320-wide
    // ProRes clip is thus hashed as 640 bytes.
    const int sampleBytes = layout == XQVKFourCC("p210") || layout == XQVKFourCC("p410") ? 2 : 1;
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int plane = 0; plane < picture.planeCount(); ++plane) {
        const XQVKPicturePlane& p = picture.plane(plane);
        // Planes after the first are taken as half as wide, rounded up, which fits the 4:2:0 and
        // 4:2:2 clips used here: 352 gives 176. Their height comes from the plane's own row count,
        // so it needs no such rule.
        const int width = plane == 0 ? picture.width() : (picture.width() + 1) / 2;
        for (int64_t row = 0; row < p.rows; ++row)
            hash.addData(QByteArrayView(p.data + row * p.rowBytes, width * sampleBytes));
    }
    return hash.result().toHex();
}

// Returns a reference to a picture the sample leads to, so callers keep the sample alive while
// they use it. A sample without video gives a null pointer, the cast then yields null too, and
// this throws instead of dereferencing it.
const XQVKPicture& pictureOf(const PLXAnySample& sample) {
    auto* buffer = dynamic_cast<PLXSampleCoreVideoBuffer*>(sample.video().get());
    if (!buffer) throw std::logic_error("not a picture sample");
    return *buffer->buffer();
}

// The checksums ffmpeg's framemd5 gives each decoded frame, in order.
QByteArrayList ffmpegMD5s(const QStringList& inputArguments, const char* pixelFormat, int frames = -1) {
    QStringList args{"-nostdin", "-v", "error"};
    // Passthrough stops ffmpeg from repeating or dropping frames to hold a constant rate, which
    // would change both the count and the list of checksums.
    args << inputArguments << "-map"
         << "0:v:0"
         << "-fps_mode"
         << "passthrough"
         << "-pix_fmt" << pixelFormat;
    if (frames > 0) args << "-frames:v" << QString::number(frames);
    args << "-f"
         << "framemd5"
         << "-";
    const TestSupport::ProcessResult run = TestSupport::runProcess(QStringLiteral("ffmpeg"), args, 120000);
    // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a
    // function that returns one. On failure the caller gets a short or empty list.
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.standardError.toStdString();
    QByteArrayList sums;
    for (const QByteArray& line : run.standardOutput.split('\n')) {
        // Header lines begin with '#'. The others are comma-separated fields with the checksum
        // last and padded with spaces, hence the trim.
        if (line.isEmpty() || line.startsWith('#')) continue;
        sums << line.split(',').last().trimmed();
    }
    return sums;
}

// Null when there is no video track or it is of another class, so a caller should check before
// using it.
std::shared_ptr<PLXVideoKitVideoTrackReader> videoTrack(const PLXVideoKitMovieReader& reader) {
    const auto tracks = reader.videoTracks();
    return tracks.empty() ? nullptr : std::dynamic_pointer_cast<PLXVideoKitVideoTrackReader>(tracks.front());
}

// Gives the reader error the call threw, or nullopt if it returned normally, so comparing with an
// expected error also fails when nothing was thrown. Exceptions of other types pass through.
template <typename Call>
std::optional<PLXMovieReaderError> readerError(Call&& call) {
    try {
        call();
    } catch (PLXMovieReaderError error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace MovieReaderFixtures

using namespace MovieReaderFixtures;

TEST(MovieReaderAgainstFFmpeg, EveryPictureInPresentationOrderThenEOFAgain) {
    for (const Clip& clip : clips()) {
        SCOPED_TRACE(clip.what);
        const QString path = TestSupport::makeClip(clip.spec);
        ASSERT_FALSE(path.isEmpty());
        const auto reader = PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(path));
        const auto track = videoTrack(*reader);
        ASSERT_TRUE(track);
        const PLXVideoMediaDescription description = track->mediaDescription();
        EXPECT_EQ(description.encodedSize(), QSizeF(clip.spec.width, clip.spec.height));
        track->startReading(0);
        QByteArrayList ours;
        // Starts at the lowest value so that the first picture passes the strict comparison even
        // at time 0.
        std::int64_t lastPts = std::numeric_limits<std::int64_t>::min();
        for (;;) {
            PLXAnySample sample;
            // The sample is declared outside the lambda because readerError() hands back only the
            // error. The picture has to come out through the captured reference.
            const auto error = readerError([&] { sample = track->nextSample(); });
            if (error) {
                EXPECT_EQ(*error, PLXMovieReaderError::EOF_);
                break;
            }
            const PLXMediaTimingDescription& timing = sample.video()->description().timing();
            // Strictly greater, so a picture handed out in decoding order or handed out twice
            // fails here, before any checksum is compared.
            EXPECT_GT(timing.pts, lastPts);
            lastPts = timing.pts;
            ours << pictureMD5(pictureOf(sample));
        }
        // The end must be stable: asking again after EOF_ gives EOF_ again, not a restart or
        // another error.
        EXPECT_EQ(readerError([&] { track->nextSample(); }), PLXMovieReaderError::EOF_);
        EXPECT_EQ(readerError([&] { track->nextSample(); }), PLXMovieReaderError::EOF_);

        const TestSupport::ProbeResult probe = TestSupport::probe(path, true);
        ASSERT_TRUE(probe.first("video"));
        EXPECT_EQ(ours.size(), probe.first("video")->frameCount);
        // Comparing whole lists checks content and order together. The frame count above tells a
        // missing picture from a wrongly decoded one.
        EXPECT_EQ(ours, ffmpegMD5s({"-i", path}, clip.pixelFormat));
    }
}

TEST(MovieReaderAgainstFFmpeg, SampleAtATimeIsFFmpegsAccurateSeek) {
    for (const Clip& clip : clips()) {
        SCOPED_TRACE(clip.what);
        const QString path = TestSupport::makeClip(clip.spec);
        const auto reader = PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(path));
        const auto track = videoTrack(*reader);
        const PLXVideoMediaDescription description = track->mediaDescription();
        // Times below are whole multiples of one frame's duration in the track's time scale. This
        // works because the clips have a constant rate and start at 0.
        const std::int64_t scale = description.timing().timeScale, frame = description.timing().sampleDuration;
        ASSERT_GT(scale, 0);
        ASSERT_GT(frame, 0);
        // A frame's start, a time inside an earlier frame (its own frame is shown) and the last frame.
        const int last = clip.spec.frames - 1;
        // With a scale of 30000 and a frame of 1001, the second entry is 3003 + 500 = 3503. That
        // lies between frame 3 at 3003 and frame 4 at 4004, so frame 3 is expected with its own
        // start as pts.
        const std::vector<std::pair<std::int64_t, int>> times = {
            {7 * frame, 7}, {3 * frame + frame / 2, 3}, {std::int64_t(last) * frame, last}};
        for (const auto& [time, index] : times) {
            SCOPED_TRACE(index);
            const PLXAnySample sample = track->sampleAt(PLXTime(time, scale));
            EXPECT_EQ(sample.video()->description().timing().pts, std::int64_t(index) * frame);
            // ffmpeg from a little before the frame's start, which its rounding of -ss to microseconds cannot cross.
            const double seconds = double(index * frame) / double(scale) - 0.0005;
            // Placed before -i, -ss seeks in the input and drops decoded frames ahead of that
            // time. Frame 7 at 29.97 starts at 0.233567 s, so ffmpeg is given 0.233067, well after
            // frame 6 at 0.2002, and its first output is frame 7.
            const QByteArrayList theirs =
                ffmpegMD5s({"-ss", QString::number(std::max(0.0, seconds), 'f', 6), "-i", path}, clip.pixelFormat, 1);
            ASSERT_EQ(theirs.size(), 1);
            EXPECT_EQ(pictureMD5(pictureOf(sample)), theirs.front());
        }
        // After a sample at a time, reading goes on with the picture after it.
        track->sampleAt(PLXTime(2 * frame, scale));
        EXPECT_EQ(track->nextSample().video()->description().timing().pts, 3 * frame);

        // Times that cannot name a place in the track (negative, not a number, infinite) are
        // notSupported, while a valid time past the last picture is EOF_. Callers can thus tell a
        // bad request from the end.
        EXPECT_EQ(readerError([&] { track->sampleAt(PLXTime(-1, scale)); }), PLXMovieReaderError::notSupported);
        EXPECT_EQ(readerError([&] { track->sampleAt(PLXTime::withSeconds(std::nan(""), 600)); }),
                  PLXMovieReaderError::notSupported);
        EXPECT_EQ(readerError([&] { track->sampleAt(PLXTime::positiveInfinity()); }),
                  PLXMovieReaderError::notSupported);
        // The first time beyond the clip: 12 frames have indices 0 to 11, so 12 × frame is where
        // the last one ends and shows nothing.
        EXPECT_EQ(readerError([&] { track->sampleAt(PLXTime(std::int64_t(clip.spec.frames) * frame, scale)); }),
                  PLXMovieReaderError::EOF_);
        EXPECT_EQ(readerError([&] { track->sampleAt(PLXTime(1000, 1)); }), PLXMovieReaderError::EOF_);
    }
}

TEST(MovieReaderAgainstFFmpeg, PreferredSizeDecodesReducedWhereTheCodecCan) {
    const Clip interlaced = clips()[2];
    const QString path = TestSupport::makeClip(interlaced.spec);
    const auto reader = PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(path));
    PLXMovieReaderContext context;
    context.preferedFrameSize = QSizeF(100, 60);
    context.isThumbnailing = false;
    reader->configure(context);
    const auto track = videoTrack(*reader);
    track->startReading(0);
    const PLXAnySample sample = track->nextSample();
    const XQVKPicture& picture = pictureOf(sample);
    // 352 × 240: a half is 176 × 120, a quarter 88 × 60 would be narrower than asked.
    EXPECT_EQ(picture.width(), 176);
    EXPECT_EQ(picture.height(), 120);
    // The description follows the reduced picture, not the stored size, so code that lays out the
    // sample by it matches the pixels it gets.
    EXPECT_EQ(sample.video()->description().displaySize(), QSizeF(176, 120));
    // -lowres 1 halves each side once, the same reduction as above. value(0) gives an empty array
    // if ffmpeg produced nothing, so the comparison fails instead of indexing an empty list.
    EXPECT_EQ(pictureMD5(picture), ffmpegMD5s({"-lowres", "1", "-i", path}, "yuv420p", 1).value(0));

    // H.264 decodes whole pictures only: the sample tells its real size.
    const auto h264 = PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(TestSupport::makeClip(clips()[1].spec)));
    h264->configure(context);
    // The same 100 × 60 context is used, which shows that the preferred size is a wish: a caller
    // must read the size from the sample and not assume its request was met.
    const auto whole = videoTrack(*h264)->sampleAt(PLXTime(0, 1));
    EXPECT_EQ(whole.video()->description().encodedSize(), QSizeF(320, 240));
}

TEST(MovieReaderAgainstFFmpeg, SoundIsTheStoredBytes) {
    const Clip prores = clips()[0];
    const QString path = TestSupport::makeClip(prores.spec);
    const auto reader = PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(path));
    ASSERT_EQ(reader->audioTracks().size(), 1u);
    EXPECT_FALSE(reader->isAudioOnlyReader());
    const auto track = reader->audioTracks().front();
    const PLXAudioMediaDescription description = track->mediaDescription();
    EXPECT_EQ(description.mSampleRate(), 48000);
    EXPECT_EQ(description.mChannelsPerFrame(), 2);
    EXPECT_EQ(description.mBitsPerChannel(), 16);
    track->startReading(0);
    QByteArray ours;
    // A plain try instead of readerError(): inside a lambda, the ASSERT in the loop would leave
    // only the lambda, not the test.
    try {
        for (;;) {
            const PLXAnySample sample = track->nextSample();
            ASSERT_TRUE(dynamic_cast<PLXSampleData<PLXAudioMediaDescription>*>(sample.audio().get()));
            // The bytes are copied into the array inside the callback, because the pointer is
            // handed out for the locked access only.
            sample.audio()->lockedAccessReadOnly(
                [&](const std::uint8_t* bytes, std::int64_t count) { ours.append((const char*)bytes, count); });
        }
    } catch (PLXMovieReaderError error) {
        EXPECT_EQ(error, PLXMovieReaderError::EOF_);
    }
    // With -c copy ffmpeg does not decode or resample, and s16le adds no header, so its output is
    // the stored sound and can be compared byte for byte.
    const TestSupport::ProcessResult theirs = TestSupport::runProcess(
        QStringLiteral("ffmpeg"),
        QStringList{"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-c", "copy", "-f", "s16le", "-"});
    ASSERT_EQ(theirs.exitCode, 0);
    EXPECT_EQ(ours.size(), theirs.standardOutput.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both buffers. The size check
    // before it already shows the numbers if the lengths differ.
    EXPECT_TRUE(ours == theirs.standardOutput);

    // AAC keeps its decoder configuration for a writer.
    TestSupport::ClipSpec aac;
    aac.width = 64;
    aac.height = 64;
    aac.frames = 5;
    aac.audioCodec = QStringLiteral("aac");
    aac.container = QStringLiteral("mp4");
    const auto aacReader = PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(TestSupport::makeClip(aac)));
    ASSERT_EQ(aacReader->audioTracks().size(), 1u);
    // Two bytes is the smallest AAC configuration: 5 bits of object type, 4 of sample rate index,
    // 4 of channels and 3 flag bits make 16.
    EXPECT_GE(aacReader->audioTracks().front()->mediaDescription().magicCookie().size(), 2);
}

TEST(MovieReaderAgainstFFmpeg, UnusableFilesAndTracks) {
    QTemporaryDir dir;
    const auto openError = [](const QString& path) {
        return readerError([&] { PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(path)); });
    };
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, leaving it with no bytes.
    QFile(dir.filePath("empty.mov")).open(QIODevice::WriteOnly);
    QFile text(dir.filePath("text.mov"));
    text.open(QIODevice::WriteOnly);
    text.write("no movie at all");
    text.close();
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // does here. The reader has to turn it down without waiting, or this test hangs.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.mov")).constData(), 0600), 0);
    QFile(dir.filePath("clip.braw")).open(QIODevice::WriteOnly);
    testing::internal::CaptureStderr();
    EXPECT_EQ(openError(dir.filePath("missing.mov")), PLXMovieReaderError::nilReader);
    EXPECT_EQ(openError(dir.filePath("empty.mov")), PLXMovieReaderError::nilReader);
    EXPECT_EQ(openError(dir.filePath("text.mov")), PLXMovieReaderError::nilReader);
    EXPECT_EQ(openError(dir.filePath("fifo.mov")), PLXMovieReaderError::nilReader);
    EXPECT_EQ(openError(dir.path()), PLXMovieReaderError::nilReader);
    // This file is as empty as empty.mov, yet the error differs, so the name's extension decides
    // it and not the content.
    EXPECT_EQ(openError(dir.filePath("clip.braw")), PLXMovieReaderError::wrongClipItemType);
    testing::internal::GetCapturedStderr();

    // Cut short in the middle of its pictures (its index first, so it still opens): the error, never a short clip.
    TestSupport::ClipSpec whole;
    whole.width = 320;
    whole.height = 240;
    whole.frames = 25;
    whole.audioChannels = 0;
    // Faststart puts the index ahead of the picture data, so the first six tenths of the file keep
    // the index and lose only pictures.
    whole.extraArgs = QStringList{"-movflags", "+faststart"};
    QFile source(TestSupport::makeClip(whole));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString cut = dir.filePath("cut.mov");
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(source.read(source.size() * 6 / 10));
    // Closed before the reader opens it, so that buffered bytes are on disk and the length is the
    // intended one.
    cutFile.close();
    // The video kit checks a file's sample table against its length when it opens it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(openError(cut), PLXMovieReaderError::nilReader);
    // nilReader alone would also fit a file that is not a movie. The message shows that the cut
    // was recognised as such.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("incomplete"), std::string::npos);

    // Pictures in a layout the kit has none of (packed RGB): an error, not an end.
    TestSupport::ClipSpec rgb = whole;
    rgb.frames = 2;
    rgb.videoCodec = QStringLiteral("rawvideo");
    rgb.pixelFormat = QStringLiteral("rgb24");
    // The copied spec still carries the faststart option; this clip is made without extra
    // arguments.
    rgb.extraArgs = {};
    const auto rgbReader = PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(TestSupport::makeClip(rgb)));
    // The file opens normally and fails only when a picture is asked for. The type is not
    // PLXMovieReaderError, so a loop that ends on EOF_ cannot mistake it for the end of the clip.
    EXPECT_THROW(videoTrack(*rgbReader)->nextSample(), PLXPlatformError);
}

TEST(MovieReaderAgainstFFmpeg, ManySoundTracksAndEightK) {
    TestSupport::ClipSpec many;
    many.width = 64;
    many.height = 64;
    many.frames = 3;
    many.audioChannels = 1;
    many.audioTracks = 64;
    const auto reader = PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(TestSupport::makeClip(many)));
    const auto sound = reader->audioTracks();
    ASSERT_EQ(sound.size(), 64u);
    // The channel index counts on from track to track, starting at 0. With one channel in each of
    // 64 tracks the last has index 63.
    EXPECT_EQ(sound[63]->mediaDescription().channelIndex(), 63);
    sound[63]->startReading(0);
    EXPECT_TRUE(sound[63]->nextSample().audio());

    TestSupport::ClipSpec eightK;
    eightK.width = 7680;
    eightK.height = 4320;
    // One frame is enough to show that the full size is decoded, and it keeps the clip cheap to
    // make. The second read below must then be the end.
    eightK.frames = 1;
    eightK.audioChannels = 0;
    const auto large = PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(TestSupport::makeClip(eightK)));
    const auto track = videoTrack(*large);
    track->startReading(0);
    const PLXAnySample picture = track->nextSample();
    EXPECT_EQ(pictureOf(picture).width(), 7680);
    EXPECT_EQ(pictureOf(picture).height(), 4320);
    EXPECT_EQ(readerError([&] { track->nextSample(); }), PLXMovieReaderError::EOF_);
}
