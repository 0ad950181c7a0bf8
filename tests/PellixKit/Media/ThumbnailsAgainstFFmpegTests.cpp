// The thumbnail generator on clips the ffmpeg program made, against what ffmpeg makes of the same frame: the frame
// chosen, the picture scaled into its box, a Cube LUT, the image file kinds and the failures that write nothing.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "PellixKit/Media/PLXVideoKitMovieReader.h"
#include "PellixKit/Media/ThumbnailGenerator.h"
#include "PellixKit/Metadata/LUTParserCube3D.h"
#include "tests/PellixKit/Media/FFmpegComparisons.h"

namespace PellixKit::ThumbnailsAgainstFFmpegTesting {

using namespace FFmpegComparisons;

namespace {

// 3840 × 2160 testsrc2 for 2.2 s, BT.709 tagged, a key frame a second.
QString uhdClip() {
    return sharedClip("thumbnail-testsrc2-2160p.mov", {"-f",
                                                       "lavfi",
                                                       "-i",
                                                       "testsrc2=size=3840x2160:rate=25",
                                                       "-frames:v",
                                                       "55",
                                                       "-c:v",
                                                       "libx264",
                                                       "-preset",
                                                       "ultrafast",
                                                       "-crf",
                                                       "16",
                                                       "-g",
                                                       "25",
                                                       "-pix_fmt",
                                                       "yuv420p",
                                                       "-colorspace",
                                                       "bt709",
                                                       "-color_primaries",
                                                       "bt709",
                                                       "-color_trc",
                                                       "bt709"});
}

const QString kReferenceScale = "scale=320:180:flags=bicubic+accurate_rnd+full_chroma_int";

// The PNG's pixels as raw RGB, read by ffmpeg.
QByteArray rgbOf(const QString& picture) { return ffmpegRaw({"-i", picture}, "rgb24"); }

void writeThumbnail(const QString& clip, const QString& destination, std::optional<std::int64_t> box,
                    std::optional<LUT> lut = std::nullopt, PLXTime time = PLXTime(2, 1)) {
    ThumbnailGenerator generator(PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(clip)),
                                 QUrl::fromLocalFile(destination));
    generator.setTargetThumbSize(box);
    generator.setApplyLUT(std::move(lut));
    generator.thumbnail(time);
}

}  // namespace

TEST(ThumbnailsAgainstFFmpeg, VideoRangeGreyReadsMidGrey) {
    const QString clip =
        sharedClip("thumbnail-grey-1080p.mov", {"-f", "lavfi", "-i", "color=gray:size=1920x1080:rate=25", "-frames:v",
                                                "5", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    QTemporaryDir folder;
    const QString png = folder.filePath("grey.png");
    writeThumbnail(clip, png, 320, std::nullopt, PLXTime(1, 25));
    const QImage picture = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(320, 180));
    int worst = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - 128), std::abs(qGreen(p) - 128), std::abs(qBlue(p) - 128)});
        }
    EXPECT_LE(worst, 1);
}

TEST(ThumbnailsAgainstFFmpeg, SameFrameAndPictureAsFFmpeg) {
    const QString clip = uhdClip();
    // The frame shown at 2 s, decoded whole, is the one ffmpeg's accurate seek decodes.
    const auto reader = PLXVideoKitMovieReader::withURL(QUrl::fromLocalFile(clip));
    const std::shared_ptr<PLXVideoSample> frame = reader->videoTracks().at(0)->sampleAt(PLXTime(2, 1)).video();
    ASSERT_TRUE(frame);
    const PLXVideoMediaDescription& d = frame->description();
    ASSERT_EQ(d.encodedSize(), QSizeF(3840, 2160));
    QByteArray planes;
    frame->lockedAccessPlanarReadOnly([&](const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                                          const std::uint8_t*, std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
        const std::uint8_t* plane[3] = {y, cb, cr};
        const std::int64_t rowBytes[3] = {d.rowBytes(), d.rowBytes2().value_or(0), d.rowBytes3().value_or(0)};
        for (int p = 0; p < 3; ++p) {
            const int width = p ? 1920 : 3840, height = p ? 1080 : 2160;
            for (int row = 0; row < height; ++row)
                planes.append(reinterpret_cast<const char*>(plane[p] + row * rowBytes[p]), width);
        }
    });
    EXPECT_EQ(md5(planes), ffmpegFrameMD5({"-ss", "2", "-i", clip}));

    // The thumbnail against ffmpeg's scale of that frame into the same box. Asked for packed RGB, ffmpeg's scaler
    // interpolates chroma at half the width unless told otherwise (28 dB from ours at the bars' edges); the
    // thumbnail's float RGB has chroma at every pixel, so the reference is asked for that too.
    QTemporaryDir folder;
    const QString png = folder.filePath("thumb.png");
    writeThumbnail(clip, png, 320);
    EXPECT_EQ(QImage(png).size(), QSize(320, 180));
    const QByteArray theirs = ffmpegRaw({"-ss", "2", "-i", clip, "-frames:v", "1", "-vf", kReferenceScale}, "rgb24");
    const double db = psnr(rgbOf(png), theirs);
    EXPECT_GE(db, 40.0);
    std::fprintf(stderr, "thumbnail at 2 s against ffmpeg: %.2f dB\n", db);

    // An inverting Cube LUT, against ffmpeg's trilinear lut3d of the same file on the same picture.
    QString cube = "LUT_3D_SIZE 17\n";
    for (int b = 0; b < 17; ++b)
        for (int g = 0; g < 17; ++g)
            for (int r = 0; r < 17; ++r)
                cube += QStringLiteral("%1 %2 %3\n").arg(1 - r / 16.0).arg(1 - g / 16.0).arg(1 - b / 16.0);
    const QString cubePath = folder.filePath("invert.cube");
    {
        QFile file(cubePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cube.toUtf8());
    }
    const LUT table = LUTParserCube3D::parse(QUrl::fromLocalFile(cubePath));
    const QString inverted = folder.filePath("inverted.png");
    writeThumbnail(clip, inverted, 320, table);
    const QByteArray ffmpegInverted =
        ffmpegRaw({"-ss", "2", "-i", clip, "-frames:v", "1", "-vf",
                   kReferenceScale + ",format=rgb24,lut3d=file=" + cubePath + ":interp=trilinear"},
                  "rgb24");
    const double lutDB = psnr(rgbOf(inverted), ffmpegInverted);
    EXPECT_GE(lutDB, 40.0);
    std::fprintf(stderr, "inverting LUT against ffmpeg's lut3d: %.2f dB\n", lutDB);
}

TEST(ThumbnailsAgainstFFmpeg, FileKindsAndFailuresThatWriteNothing) {
    const QString clip =
        sharedClip("thumbnail-small-h264.mov", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-frames:v", "25",
                                                "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    QTemporaryDir folder;
    const QString jpeg = folder.filePath("X.JPG");
    writeThumbnail(clip, jpeg, 160, std::nullopt, PLXTime(12, 25));
    const TestSupport::ProbeResult probe = TestSupport::probe(jpeg);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_EQ(probe.first("video")->codecName, "mjpeg");
    EXPECT_EQ(probe.first("video")->width, 160);
    EXPECT_EQ(probe.first("video")->height, 90);

    const QString tiff = folder.filePath("x.tiff");
    EXPECT_THROW(writeThumbnail(clip, tiff, 160, std::nullopt, PLXTime(12, 25)), PLXImageError);
    EXPECT_FALSE(QFile::exists(tiff));
    // Times before 0, past the end and none: the reader's error, no file.
    const QString png = folder.filePath("x.png");
    for (const PLXTime& time : {PLXTime(-1, 1), PLXTime(10, 1), PLXTime::invalid()}) {
        EXPECT_ANY_THROW(writeThumbnail(clip, png, 160, std::nullopt, time)) << time.asSeconds();
        EXPECT_FALSE(QFile::exists(png));
    }
    // A clip without video.
    const QString sound =
        sharedClip("thumbnail-sound-only.mov", {"-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "pcm_s16le"});
    try {
        writeThumbnail(sound, png, 160);
        ADD_FAILURE() << "no error";
    } catch (PLXMovieReaderError error) {
        EXPECT_EQ(error, PLXMovieReaderError::noVideoTrack);
    }
    EXPECT_FALSE(QFile::exists(png));
}

}  // namespace PellixKit::ThumbnailsAgainstFFmpegTesting
