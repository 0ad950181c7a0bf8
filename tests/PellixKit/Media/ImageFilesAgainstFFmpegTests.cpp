// The image files and the filter against the ffmpeg program on the same 1080p testsrc2 frames: MicroPNG's file of a
// raw RGBA frame decodes in ffmpeg to that frame's checksum; the filter's floats of a video-range 4:2:0 frame are
// ffmpeg's own conversion of it (`scale=in_range=tv:flags=bicubic`, the scaler's flags for a same-size step that
// changes the chroma layout); the JPEG decodes at its size and close to its source.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "PellixKit/Media/PLXImage.h"
#include "tests/PellixKit/Media/FFmpegComparisons.h"
#include "tests/support/MediaMaker.h"

using namespace PellixKit;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// A raw testsrc2 frame in the pixel format, made once per run.
QByteArray rawFrame(const char* format) {
    const QString path = TestSupport::makeShared(
        QStringLiteral("testsrc2-1080-%1.raw").arg(QLatin1String(format)), [&](const QString& partial) {
            return TestSupport::runFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=1", "-frames:v", "1",
                                           "-pix_fmt", format, "-f", "rawvideo", partial});
        });
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using FFmpegComparisons::ffmpegFrameMD5;
using FFmpegComparisons::md5;

std::shared_ptr<PLXImage> imageOver(PLXCodecFourCC codec, PLXColorCodingRange range, const QByteArray& bytes) {
    const PLXMediaVideoColor color{PLXColorPrimaries::ituR709_2, PLXColorTransfer::ituR709_2,
                                   PLXColorMatrix::ituR_601_4, range};
    const bool planar = codec == PLXCodecFourCC::uncompressedYCbCr8bit420Planar;
    const PLXVideoMediaDescription description(
        PLXMediaTimingDescription{1, 0, 1, 25}, codec, QSizeF(kWidth, kHeight), QSizeF(kWidth, kHeight),
        planar ? std::vector<std::int64_t>{0, 0, 0} : std::vector<std::int64_t>{0}, color);
    auto image = PLXImage::withDescription(description);
    if (planar) {
        image->sample()->lockedAccessPlanarMutable([&](std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr,
                                                       std::uint8_t*, std::int64_t ys, std::int64_t cbs,
                                                       std::int64_t crs, std::int64_t) {
            // The chroma planes are allocated at the luma's height; 4:2:0 uses half their rows.
            const std::size_t luma = std::size_t(kWidth) * kHeight, chroma = luma / 4;
            EXPECT_GE(std::size_t(ys), luma);
            EXPECT_GE(std::size_t(std::min(cbs, crs)), chroma);
            std::memcpy(y, bytes.constData(), luma);
            std::memcpy(cb, bytes.constData() + luma, chroma);
            std::memcpy(cr, bytes.constData() + luma + chroma, chroma);
        });
    } else {
        image->sample()->lockedAccessMutable([&](std::uint8_t* target, std::int64_t count) {
            EXPECT_EQ(count, bytes.size());
            std::memcpy(target, bytes.constData(), std::size_t(count));
        });
    }
    return image;
}

// RGBA bytes as the ARGB layout stores them.
QByteArray argbOf(const QByteArray& rgba) {
    QByteArray argb(rgba.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < rgba.size(); i += 4) {
        argb[i] = rgba[i + 3];
        argb[i + 1] = rgba[i];
        argb[i + 2] = rgba[i + 1];
        argb[i + 3] = rgba[i + 2];
    }
    return argb;
}

}  // namespace

TEST(ImageFilesAgainstFFmpeg, PNGOfARawFrameDecodesToThatFrame) {
    const QByteArray rgba = rawFrame("rgba");
    ASSERT_EQ(rgba.size(), qsizetype(kWidth) * kHeight * 4);
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(rgba.constData()) + i * 4;
        pixels[i] = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    }
    QTemporaryDir folder;
    const QString direct = folder.filePath("micro.png");
    {
        const std::vector<std::uint8_t> file = MicroPNG().encodeARGBUncompressed(pixels, kWidth, kHeight);
        QFile out(direct);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    }
    const QByteArray expected = md5(rgba);
    EXPECT_EQ(ffmpegFrameMD5({"-i", direct, "-pix_fmt", "rgba"}), expected);
    const TestSupport::ProbeResult probe = TestSupport::probe(direct);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    const auto stream = probe.first("video");
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->codecName, "png");
    EXPECT_EQ(stream->width, kWidth);
    EXPECT_EQ(stream->height, kHeight);
    EXPECT_EQ(stream->pixelFormat, "rgba");

    // The same frame as an 8-bit ARGB image through the writer (its float copy and the channel codes): the same
    // pixels, alpha opaque (testsrc2's is).
    const QString written = folder.filePath("written.png");
    imageOver(PLXCodecFourCC::uncompressedARGB8bit, PLXColorCodingRange::full, argbOf(rgba))
        ->writeImageToDisk(QUrl::fromLocalFile(written), ImageFormat::fromExtension);
    EXPECT_EQ(ffmpegFrameMD5({"-i", written, "-pix_fmt", "rgba"}), expected);
}

TEST(ImageFilesAgainstFFmpeg, FilterFloatsAreFFmpegsAndTheJPEGDecodes) {
    const QByteArray yuv = rawFrame("yuv420p");
    ASSERT_EQ(yuv.size(), qsizetype(kWidth) * kHeight * 3 / 2);
    const auto image = imageOver(PLXCodecFourCC::uncompressedYCbCr8bit420Planar, PLXColorCodingRange::video, yuv);
    const auto floats = image->apply([](const RGBA<float>& pixel) { return pixel; });

    // Our floats as ffmpeg's gbrpf32le planes: green, blue, red.
    const std::size_t count = std::size_t(kWidth) * kHeight;
    QByteArray planes(qsizetype(count * 12), Qt::Uninitialized);
    floats->sample()->lockedAccessReadOnly([&](const std::uint8_t* bytes, std::int64_t) {
        auto* out = reinterpret_cast<float*>(planes.data());
        const auto* in = reinterpret_cast<const float*>(bytes);
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = in[i * 4 + 1];
            out[count + i] = in[i * 4 + 2];
            out[2 * count + i] = in[i * 4];
        }
    });
    QTemporaryDir folder;
    const QString raw = folder.filePath("frame.yuv");
    {
        QFile out(raw);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(yuv);
    }
    EXPECT_EQ(md5(planes), ffmpegFrameMD5({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1920x1080", "-i", raw, "-vf",
                                           "scale=in_range=tv:flags=bicubic,format=gbrpf32le"}));

    // The JPEG of the filtered image: ffmpeg reads it at its size, Qt too, and its pixels are within 30 dB of the
    // frame's own RGB.
    const QString jpeg = folder.filePath("frame.JPG");
    floats->writeImageToDisk(QUrl::fromLocalFile(jpeg), ImageFormat::fromExtension);
    const TestSupport::ProbeResult probe = TestSupport::probe(jpeg);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_EQ(probe.first("video")->codecName, "mjpeg");
    EXPECT_EQ(probe.first("video")->width, kWidth);
    EXPECT_EQ(probe.first("video")->height, kHeight);
    EXPECT_EQ(QImage(jpeg).size(), QSize(kWidth, kHeight));

    const QString decoded = folder.filePath("decoded.rgb"), reference = folder.filePath("reference.rgb");
    ASSERT_TRUE(TestSupport::runFFmpeg({"-i", jpeg, "-pix_fmt", "rgb24", "-f", "rawvideo", decoded}));
    ASSERT_TRUE(TestSupport::runFFmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1920x1080", "-i", raw, "-vf",
                                        "scale=in_range=tv:flags=bicubic,format=rgb24", "-f", "rawvideo", reference}));
    QFile a(decoded), b(reference);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray ours = a.readAll(), theirs = b.readAll();
    ASSERT_EQ(ours.size(), qsizetype(count * 3));
    ASSERT_EQ(theirs.size(), ours.size());
    double squares = 0;
    for (qsizetype i = 0; i < ours.size(); ++i) {
        const double difference = double(std::uint8_t(ours[i])) - double(std::uint8_t(theirs[i]));
        squares += difference * difference;
    }
    const double psnr = 10.0 * std::log10(255.0 * 255.0 / (squares / double(ours.size())));
    EXPECT_GE(psnr, 30.0);
    std::fprintf(stderr, "JPEG at quality level 1: %.2f dB, %lld bytes\n", psnr, QFileInfo(jpeg).size());
}
