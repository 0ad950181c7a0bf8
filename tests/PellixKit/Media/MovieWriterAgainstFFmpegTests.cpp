// The media kit's writer over the video kit against the ffmpeg program encoding the same raw pictures with the same
// rate settings: codec, size, frame count, pixel format and colour tags as ffprobe reads them, PSNR against the
// pictures, the index before the media with fast start (also when it outgrows the room kept for it), sound stored as
// it came, and the writer's refusals.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

#include "PellixKit/Media/PLXSampleCoreVideoBuffer.h"
#include "PellixKit/Media/PLXVideoKitMovieReader.h"
#include "PellixKit/Media/PLXVideoKitMovieWriter.h"
#include "Platform/ThreadBudget.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/ScopedUserDefault.h"

using namespace PellixKit;

// x265 keeps one allocation for the life of the process; x264 loses the settings of an encoder it could not open.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265\nleak:libx264\n"; }

namespace MovieWriterFixtures {

// At these sizes a 4:2:0 picture takes 320 × 240 × 3 / 2 = 115,200 bytes, so the raw file holds
// 3,456,000 bytes, and at 25 pictures a second the clip lasts 1.2 s. Both sizes are even, so the
// chroma planes halve without rounding.
constexpr int kWidth = 320, kHeight = 240, kFrames = 30;

// testsrc2 as raw 8-bit 4:2:0 pictures, made once per run.
QString rawPictures() {
    // The name spells out 320x240 by hand, so it has to change together with kWidth and kHeight to
    // stay true. The lambda's result tells makeShared whether ffmpeg succeeded.
    return TestSupport::makeShared(QStringLiteral("writer-pictures-320x240.yuv"), [](const QString& partial) {
        return TestSupport::runFFmpeg(
            {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1x%2:rate=25").arg(kWidth).arg(kHeight), "-frames:v",
             QString::number(kFrames), "-pix_fmt", "yuv420p", "-f", "rawvideo", partial});
    });
}

// The bytes are expected tightly packed, luma first and then the two chroma planes. The frame's
// length is not checked here, so the caller must pass a whole picture.
XQVKPicturePtr pictureOfBytes(const QByteArray& frame, int width, int height) {
    XQVKPicturePtr picture = XQVKPicture::pictureWithLayout(XQVKFourCC("y420"), width, height);
    const char* source = frame.constData();
    // source is declared outside the loop and runs on from plane to plane. For 320 × 240 it passes
    // 76,800 luma bytes, then 19,200 for each chroma plane.
    for (int plane = 0; plane < 3; ++plane) {
        const XQVKPicturePlane& p = picture->plane(plane);
        // Chroma width rounds up, so an odd width keeps its last column: a width of 5 gives 3
        // chroma bytes a row.
        const int bytes = plane == 0 ? width : (width + 1) / 2;
        // The two sides advance differently: the source by the bytes of the picture, the
        // destination by rowBytes, which may include padding. One memcpy of the whole plane would
        // shear the picture wherever the two differ.
        for (int64_t row = 0; row < p.rows; ++row, source += bytes)
            std::memcpy(p.data + row * p.rowBytes, source, bytes);
    }
    return picture;
}

PLXVideoMediaDescription outputDescription(PLXCodecFourCC codec, int width, int height, std::int64_t timeScale,
                                           std::int64_t frame) {
    PLXMediaVideoColor color;
    color.colorPrimaries = PLXColorPrimaries::ituR709_2;
    color.colorTransfer = PLXColorTransfer::ituR709_2;
    color.colorMatrix = PLXColorMatrix::ituR_709_2;
    color.codingRange = PLXColorCodingRange::video;
    return PLXVideoMediaDescription(PLXMediaTimingDescription{0, 0, frame, timeScale}, codec, QSizeF(width, height),
                                    QSizeF(width, height), 0, color);
}

// pts counts in units of 1/timeScale: picture 29 at a scale of 25 is shown at 1.16 s. It fills
// both time stamps, so the samples enter in display order.
std::shared_ptr<PLXVideoSample> sampleOf(const XQVKPicturePtr& picture, std::int64_t pts, std::int64_t frame,
                                         std::int64_t timeScale) {
    return PLXSampleCoreVideoBuffer::withBuffer(picture, PLXMediaTimingDescription{pts, pts, frame, timeScale});
}

// Writes the raw pictures through the kit's writer.
void writeOurs(const QString& path, TranscodePreset::OutputFormat format, PLXCodecFourCC codec, std::int64_t bitRate) {
    QFile raw(rawPictures());
    // ASSERT_TRUE returns from this helper alone, which is also why the helper must be void. The
    // calling test goes on and then fails on the movie that was not written.
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const auto writer = PLXVideoKitMovieWriter::withURL(QUrl::fromLocalFile(path), format);
    // Fast start stays unset here, neither true nor false; the last test with small.mp4 relies on
    // that.
    writer->configure(std::nullopt, bitRate);
    const auto track = writer->addVideoTrack(outputDescription(codec, kWidth, kHeight, 25, 1));
    // A full luma plane plus two chroma planes of a quarter each give the factor 3 / 2. Each read
    // takes exactly this much, so the file position steps from picture to picture.
    const int frameBytes = kWidth * kHeight * 3 / 2;
    for (int index = 0; index < kFrames; ++index)
        track->write(sampleOf(pictureOfBytes(raw.read(frameBytes), kWidth, kHeight), index, 1, 25));
    // The track is finished before the writer, the order kept by each test here that completes a
    // movie.
    track->finishTrack();
    writer->finishWriting();
}

// Average PSNR of a movie's pictures against the raw ones, from the mean of ffmpeg's per-frame squared errors.
double psnrAgainstPictures(const QString& movie, const QString& statsFolder) {
    const QString stats = statsFolder + QStringLiteral("/psnr.txt");
    // Both movies of a comparison use the same statistics file. Without the removal, a failed
    // ffmpeg run would leave the previous movie's numbers to be averaged again.
    QFile::remove(stats);
    // Raw video has no header, so format, pixel format and size must stand before the second -i.
    // The filter pairs the movie's pictures with the raw ones and writes one line of statistics
    // for each pair.
    EXPECT_TRUE(TestSupport::runFFmpeg({"-i", movie, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                                        QStringLiteral("%1x%2").arg(kWidth).arg(kHeight), "-i", rawPictures(), "-lavfi",
                                        QStringLiteral("[0:v][1:v]psnr=stats_file=%1").arg(stats), "-f", "null", "-"}));
    QFile file(stats);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    double sum = 0;
    int count = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // A line reads like "n:1 mse_avg:2.50 mse_y:...". The label is 8 characters long, so at +
        // 8 is the start of the number and the next space ends it. The empty piece after the last
        // newline has no label and is skipped.
        const int at = line.indexOf("mse_avg:");
        if (at < 0) continue;
        sum += line.mid(at + 8).split(' ').front().toDouble();
        ++count;
    }
    // A movie that lost pictures could still show a good mean over the rest, so the number of
    // measured pairs is checked too.
    EXPECT_EQ(count, kFrames);
    // The errors are averaged before the logarithm, which differs from averaging the decibels of
    // each picture. A mean error of 6.5025 gives 65025 / 6.5025 = 10,000, hence 40 dB.
    return 10 * std::log10(255.0 * 255.0 / (sum / std::max(count, 1)));
}

// The file's top-level atoms, in order.
QStringList topLevelAtoms(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList atoms;
    qint64 offset = 0;
    // An atom starts with a big-endian 32-bit size, which counts the header itself, and a
    // four-character type. Adding the size to the offset therefore lands on the next header: a
    // 20-byte atom at 0 is followed by one at 20. Fewer than 8 remaining bytes cannot hold a
    // header and end the walk.
    while (offset + 8 <= file.size()) {
        file.seek(offset);
        const QByteArray header = file.read(16);
        quint64 size =
            quint32(quint8(header[0]) << 24 | quint8(header[1]) << 16 | quint8(header[2]) << 8 | quint8(header[3]));
        // A size of 1 says that the real size is the 64-bit number after the type, in bytes 8 to
        // 15. A media atom beyond 4 GiB needs this form.
        if (size == 1) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | quint8(header[i]);
        }
        atoms << QString::fromLatin1(header.mid(4, 4));
        // A size below 8 cannot cover its own header, and 0, which marks an atom reaching to the
        // end of the file, would keep the loop in place forever. The atom is already in the list
        // by then.
        if (size < 8) break;
        offset += qint64(size);
    }
    return atoms;
}

// Every codec of the process on one thread (below 128 cores) for the length of a scope: "maxThreadCount" at its
// highest, decided afresh on entry and on leaving.
class SingleCodecThread {
public:
    // Members are built before the constructor body runs, so the override is in place when the old
    // count is dropped, and the next request for the count sees it.
    SingleCodecThread() { Platform::forgetConcurrentConversionCount(); }
    // This body runs before conversions_ is destroyed. Nothing may ask for the count between the
    // two, or the override would outlive the scope.
    ~SingleCodecThread() { Platform::forgetConcurrentConversionCount(); }
    SingleCodecThread(const SingleCodecThread&) = delete;
    SingleCodecThread& operator=(const SingleCodecThread&) = delete;

private:
    TestSupport::ScopedUserDefault conversions_{QStringLiteral("maxThreadCount"), 64};
};

}  // namespace MovieWriterFixtures

using namespace MovieWriterFixtures;

TEST(MovieWriterAgainstFFmpeg, PicturesIntoH264MovAndHEVCMp4LikeFFmpegsEncoders) {
    QTemporaryDir dir;
    // One frame thread for each encoder, ours and ffmpeg's alike. x265's rate control with frame threads works from
    // the sizes of the frames still in flight, so with more than one its pictures change with how busy the machine
    // is (the same input and settings gave 41.29 to 41.61 dB at four frame threads, 38.7 to 43.7 dB at eight); with
    // one they are the same every run.
    const SingleCodecThread singleThread;
    // encoder is the name ffmpeg takes on its command line, codecName the one ffprobe reports:
    // libx265 goes in and hevc comes out.
    struct Case {
        TranscodePreset::OutputFormat format;
        PLXCodecFourCC codec;
        const char* encoder;
        const char* extension;
        const char* codecName;
    };
    for (const Case& c : {Case{TranscodePreset::OutputFormat::mov, PLXCodecFourCC::avc1, "libx264", "mov", "h264"},
                          Case{TranscodePreset::OutputFormat::mp4, PLXCodecFourCC::h265, "libx265", "mp4", "hevc"}}) {
        SCOPED_TRACE(c.encoder);
        const QString ours = dir.filePath(QStringLiteral("ours.%1").arg(c.extension));
        const QString theirs = dir.filePath(QStringLiteral("theirs.%1").arg(c.extension));
        writeOurs(ours, c.format, c.codec, 400000);
        // The encoders' own threads as ours run them (x264: three for every two cores, at least one), since rate
        // control depends on them.
        const int threads = QLatin1String(c.encoder) == QLatin1String("libx264")
                                ? std::max(1, Platform::codecThreadCount() * 3 / 2)
                                : Platform::codecThreadCount();
        // Options before -i describe the headerless input, those after it the output. With one
        // codec thread, 1 * 3 / 2 is 1 in integers, so both encoders get one thread. The bit rate
        // must equal the one given to writeOurs, or the PSNR values cannot be compared.
        QStringList args{"-f",
                         "rawvideo",
                         "-pix_fmt",
                         "yuv420p",
                         "-s",
                         QStringLiteral("%1x%2").arg(kWidth).arg(kHeight),
                         "-r",
                         "25",
                         "-i",
                         rawPictures(),
                         "-threads",
                         QString::number(threads),
                         "-c:v",
                         c.encoder,
                         "-b:v",
                         "400000",
                         "-color_primaries",
                         "bt709",
                         "-color_trc",
                         "bt709",
                         "-colorspace",
                         "bt709",
                         "-color_range",
                         "tv"};
        // x265 keeps its own log level, set through its private parameters, and libx264 has no
        // such option.
        if (QLatin1String(c.encoder) == QLatin1String("libx265"))
            args << "-x265-params"
                 << "log-level=error";
        // The output path goes last, because ffmpeg applies options to the file that follows them.
        ASSERT_TRUE(TestSupport::runFFmpeg(args << theirs));

        const auto ourStream = TestSupport::probe(ours, true).first("video");
        const auto theirStream = TestSupport::probe(theirs, true).first("video");
        // Both results are dereferenced below, so a movie without a video stream must stop the
        // test here.
        ASSERT_TRUE(ourStream && theirStream);
        EXPECT_EQ(ourStream->codecName, c.codecName);
        EXPECT_EQ(ourStream->codecName, theirStream->codecName);
        EXPECT_EQ(ourStream->width, kWidth);
        EXPECT_EQ(ourStream->height, kHeight);
        EXPECT_EQ(ourStream->frameCount, kFrames);
        EXPECT_EQ(ourStream->frameCount, theirStream->frameCount);
        EXPECT_EQ(ourStream->pixelFormat, "yuv420p");
        EXPECT_EQ(ourStream->colorPrimaries, theirStream->colorPrimaries);
        EXPECT_EQ(ourStream->colorTransfer, theirStream->colorTransfer);
        EXPECT_EQ(ourStream->colorSpace, theirStream->colorSpace);
        EXPECT_EQ(ourStream->colorRange, theirStream->colorRange);
        // Matching ffmpeg's movie alone would also pass if neither carried a tag, so one tag is
        // pinned to its expected value.
        EXPECT_EQ(ourStream->colorPrimaries, "bt709");
        // One picture lasts 0.040 s, so the durations may differ by one picture and a rounding
        // error, but not by two.
        EXPECT_NEAR(ourStream->duration, theirStream->duration, 0.041);
        const double ourPSNR = psnrAgainstPictures(ours, dir.path());
        const double theirPSNR = psnrAgainstPictures(theirs, dir.path());
        EXPECT_NEAR(ourPSNR, theirPSNR, 0.1);
        // The comparison above would accept two equally poor movies. 30 dB sets a floor: the mean
        // squared error must stay below 65.025.
        EXPECT_GT(ourPSNR, 30);
    }
}

TEST(MovieWriterAgainstFFmpeg, FastStartPutsEvenALargeIndexFirst) {
    QTemporaryDir dir;
    // 30,000 pictures of 16 × 16: an index beyond the 1 MiB room the writer keeps.
    XQVKPicturePtr picture = XQVKPicture::pictureWithLayout(XQVKFourCC("y420"), 16, 16);
    {
        // The same constant configures the writer and gives the expected result of the order
        // check, so the two cannot drift apart.
        const bool fastStart = true;
        const QString path = dir.filePath("fast.mov");
        const auto writer =
            PLXVideoKitMovieWriter::withURL(QUrl::fromLocalFile(path), TranscodePreset::OutputFormat::mov);
        writer->configure(fastStart, std::nullopt);
        const auto track = writer->addVideoTrack(outputDescription(PLXCodecFourCC::avc1, 16, 16, 1000, 1));
        // One picture object serves every sample and only the time stamp moves, by 1/1000 s.
        // Spread over 30,000 pictures, 1 MiB is about 35 bytes each, and the index outgrows the
        // room once it needs more.
        for (int index = 0; index < 30000; ++index) track->write(sampleOf(picture, index, 1, 1000));
        track->finishTrack();
        writer->finishWriting();
        const QStringList atoms = topLevelAtoms(path);
        // indexOf gives -1 for an atom that is absent, and -1 would count as lying before mdat.
        // Both must be present before their order means anything.
        ASSERT_TRUE(atoms.contains("moov") && atoms.contains("mdat")) << atoms.join(' ').toStdString();
        EXPECT_EQ(atoms.indexOf("moov") < atoms.indexOf("mdat"), fastStart) << atoms.join(' ').toStdString();
        const auto stream = TestSupport::probe(path).first("video");
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->frameCount, 30000);
        QFile::remove(path);
    }
    // A small index goes first into its room whether asked or not.
    const QString small = dir.filePath("small.mp4");
    // writeOurs leaves fast start unset and stores 30 pictures, so this is the small index that
    // nobody asked to have in front.
    writeOurs(small, TranscodePreset::OutputFormat::mp4, PLXCodecFourCC::avc1, 0);
    const QStringList atoms = topLevelAtoms(small);
    EXPECT_LT(atoms.indexOf("moov"), atoms.indexOf("mdat"));
}

TEST(MovieWriterAgainstFFmpeg, DecodedPicturesAndStoredSoundRoundTrip) {
    TestSupport::ClipSpec source;
    source.width = 160;
    source.height = 120;
    source.frames = 20;
    source.audioCodec = QStringLiteral("aac");
    source.container = QStringLiteral("mp4");
    const QString sourcePath = TestSupport::makeClip(source);
    QTemporaryDir dir;
    const QString path = dir.filePath("copy.mov");
    const auto reader = PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(sourcePath));
    const auto writer = PLXVideoKitMovieWriter::withURL(QUrl::fromLocalFile(path), TranscodePreset::OutputFormat::mov);
    writer->configure(true, std::nullopt);
    const auto videoIn = reader->videoTracks().front();
    const auto audioIn = reader->audioTracks().front();
    PLXVideoMediaDescription out = videoIn->mediaDescription();
    // Timing, sizes and colours are taken over from the source track and the codec becomes H.265,
    // so the decoded pictures are encoded anew. The audio track below gets its source description
    // unchanged, which is what has the sound stored as it came.
    out = PLXVideoMediaDescription(out.timing(), PLXCodecFourCC::h265, out.encodedSize(), out.displaySize(), 0,
                                   out.colorspace());
    const auto videoOut = writer->addVideoTrack(out);
    const auto audioOut = writer->addAudioTrack(audioIn->mediaDescription());
    EXPECT_EQ(writer->videoTracks().size(), 1u);
    EXPECT_EQ(writer->audioTracks().size(), 1u);
    PLXMetadataCollection metadata;
    metadata.addItem(PLXMetadataItem("com.example.note", std::nullopt, PLXMetadataItem::MetadataType::string("kept")));
    // The metadata is handed over after the tracks are added and before the first sample is
    // written.
    writer->writeMetadata(metadata);
    // The pair type is spelled out so that both entries convert to the base track types and share
    // one loop. The video is written and finished completely before the first audio sample. Inside
    // the loop, out is the track writer and hides the description of that name.
    for (const auto& [in, out] :
         {std::pair<std::shared_ptr<PLXMovieTrackReader>, std::shared_ptr<PLXMovieTrackWriter>>{videoIn, videoOut},
          {audioIn, audioOut}}) {
        in->startReading(0);
        try {
            // The loop has no other way out than an exception: nextSample reports the end by
            // throwing EOF_. A writer's error has another type, passes this catch and fails the
            // test.
            for (;;) out->write(in->nextSample());
        } catch (PLXMovieReaderError error) {
            EXPECT_EQ(error, PLXMovieReaderError::EOF_);
        }
        out->finishTrack();
    }
    writer->finishWriting();
    const auto probe = TestSupport::probe(path, true);
    const auto sourceProbe = TestSupport::probe(sourcePath, true);
    ASSERT_TRUE(probe.first("video") && probe.first("audio"));
    EXPECT_EQ(probe.first("video")->codecName, "hevc");
    EXPECT_EQ(probe.first("video")->frameCount, 20);
    EXPECT_EQ(probe.first("audio")->codecName, "aac");
    // Sound copied packet by packet keeps the source's packet count; a new encoding could change
    // it.
    EXPECT_EQ(probe.first("audio")->frameCount, sourceProbe.first("audio")->frameCount);
    EXPECT_EQ(probe.formatTags.value("com.example.note").toString(), "kept");
}

TEST(MovieWriterAgainstFFmpeg, Refusals) {
    QTemporaryDir dir;
    const QString existing = dir.filePath("existing.mov");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text is a marker: it is read back after the refusals to prove that the attempt neither
    // truncated nor replaced the file.
    file.write("the user's");
    file.close();
    // Both refusals must come from withURL itself, before any track exists: one for a file already
    // there, one for a folder that does not exist.
    EXPECT_THROW(PLXVideoKitMovieWriter::withURL(QUrl::fromLocalFile(existing), TranscodePreset::OutputFormat::mov),
                 PLXPlatformError);
    EXPECT_THROW(PLXVideoKitMovieWriter::withURL(QUrl::fromLocalFile(dir.filePath("missing/x.mov")),
                                                 TranscodePreset::OutputFormat::mov),
                 PLXPlatformError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the user's");
    file.close();

    const auto writer = PLXVideoKitMovieWriter::withURL(QUrl::fromLocalFile(dir.filePath("refused.mp4")),
                                                        TranscodePreset::OutputFormat::mp4);
    const auto track = writer->addVideoTrack(outputDescription(PLXCodecFourCC::avc1, 64, 64, 25, 1));
    // What the refusals print is held back from the test log until GetCapturedStderr ends the
    // capture. The two calls must stay paired.
    testing::internal::CaptureStderr();
    // Another layout, another size, no picture.
    const auto p210 = XQVKPicture::pictureWithLayout(XQVKFourCC("p210"), 64, 64);
    // The size matches the track here, so the layout alone causes the refusal; in the next case
    // the layout fits and the width does not.
    EXPECT_THROW(track->write(sampleOf(p210, 0, 1, 25)), PLXMovieWriterError);
    const auto larger = XQVKPicture::pictureWithLayout(XQVKFourCC("y420"), 128, 64);
    EXPECT_THROW(track->write(sampleOf(larger, 0, 1, 25)), PLXMovieWriterError);
    const PLXAudioMediaDescription sound({0, 0, 1, 48000}, 0, 48000, fourCharCode("lpcm"), 12, 4, 1, 4, 2, 16, 0);
    // A sound sample given to a video track carries no picture.
    EXPECT_THROW(track->write(PLXSampleData<PLXAudioMediaDescription>::withLength(4, sound)), PLXMovieWriterError);
    // The same y420 layout that an avc1 track takes is refused here, since ProRes 422 needs 4:2:2
    // chroma. The size matches, so the layout is again the sole reason.
    const auto prores = writer->addVideoTrack(outputDescription(PLXCodecFourCC::proRes422HQ, 64, 64, 25, 1));
    EXPECT_THROW(prores->write(sampleOf(XQVKPicture::pictureWithLayout(XQVKFourCC("y420"), 64, 64), 0, 1, 25)),
                 PLXMovieWriterError);
    testing::internal::GetCapturedStderr();

    // PCM cannot go into MPEG-4 with this FFmpeg: the file's reason reaches the caller.
    const auto pcm = PLXVideoKitMovieWriter::withURL(QUrl::fromLocalFile(dir.filePath("pcm.mp4")),
                                                     TranscodePreset::OutputFormat::mp4);
    const auto audio = pcm->addAudioTrack(sound);
    bool refused = false;
    // The refusal may surface at the write, at the end of the track or at the end of the file, so
    // all three calls share one try block. The flag then proves that one of them threw, and the
    // catch can look at the message as well.
    try {
        audio->write(PLXSampleData<PLXAudioMediaDescription>::withLength(4096, sound));
        audio->finishTrack();
        pcm->finishWriting();
    } catch (const PLXPlatformError& error) {
        refused = true;
        EXPECT_NE(error.error().localizedDescription().indexOf("sound"), -1) << error.what();
    }
    EXPECT_TRUE(refused);
}
