// One media-kit image job run on one raw frame again and again, as the frame pipeline runs it on every frame:
// copies into another codec (makeCopyOfFormat) and scaling (fastScale), each giving a new image.
// Usage: media_kernels_bench JOB RAW-FILE FRAMES
//   JOB: p210-y420 | y420-rgbaf | l64r-y420 | uhd-1080 | 1080-320
// RAW-FILE holds one frame as ffmpeg writes it (-f rawvideo): yuv422p10le, yuv420p or rgba64le, 1920 × 1080 (UHD,
// 3840 × 2160, for uhd-1080). Prints the seconds per frame of the loop on standard output.
#include <QByteArray>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "PellixKit/Media/PLXImage.h"

using namespace PellixKit;
using Codec = PLXCodecFourCC;

namespace {

// The bytes are taken as they stand, with no conversion, so the frame must hold the planes one
// after another in the given codec and size. Anything that is not one of the two formats tested
// below is laid out as 8-bit 4:2:0.
std::shared_ptr<PLXVideoSample> sampleOf(const QByteArray& frame, Codec codec, int width, int height) {
    const PLXMediaVideoColor color{PLXColorPrimaries::ituR709_2, PLXColorTransfer::ituR709_2,
                                   PLXColorMatrix::ituR_709_2, PLXColorCodingRange::video};
    const QSizeF size(width, height);
    const auto description = [&](std::vector<std::int64_t> rowBytes) {
        return PLXVideoMediaDescription(PLXMediaTimingDescription{0, 0, 1, 25}, codec, size, size, rowBytes, color);
    };
    // Packed pixels have a single plane of 8 bytes a pixel (15360 a row at 1920 wide), so this
    // case returns before the plane arithmetic.
    if (codec == Codec::uncompressed16bitARGB)
        return PLXSampleData<PLXVideoMediaDescription>::with(frame, description({std::int64_t(width) * 8}));
    const bool tenBit = codec == Codec::uncompressedYCbCr10bit422Planar;
    // Plane sizes are in bytes, with 2 a sample for ten-bit. At 1920 × 1080, ten-bit 4:2:2 gives
    // 4147200 for luma and half that for each chroma plane, while 8-bit 4:2:0 gives 2073600 and a
    // quarter of it, 518400.
    const qsizetype luma = qsizetype(width) * height * (tenBit ? 2 : 1);
    const qsizetype chroma = tenBit ? luma / 2 : luma / 4;
    // A 4:2:2 chroma row has half the samples at 2 bytes each, so it is as many bytes as the
    // picture is wide. An 8-bit row is half of that.
    const std::int64_t chromaRow = tenBit ? width : width / 2;
    return PLXSampleDataPlanar<PLXVideoMediaDescription>::withData(
        frame.left(luma), frame.mid(luma, chroma), frame.mid(luma + chroma, chroma), std::nullopt,
        description({tenBit ? width * 2 : width, chromaRow, chromaRow}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: media_kernels_bench JOB RAW-FILE FRAMES\n");
        return 2;
    }
    const QByteArray job = argv[1];
    QFile file(QString::fromLocal8Bit(argv[2]));
    const int frames = std::atoi(argv[3]);
    // A count that is not a number is read as 0 and refused here, which also keeps the division by
    // frames at the end from dividing by zero.
    if (!file.open(QIODevice::ReadOnly) || frames < 1) {
        std::fprintf(stderr, "media_kernels_bench: cannot read %s\n", argv[2]);
        return 2;
    }
    const QByteArray raw = file.readAll();
    std::shared_ptr<PLXImage> source;
    // The jobs capture source by reference, so it must outlive run; both are locals of main and
    // last through the loop.
    std::function<std::shared_ptr<PLXImage>()> run;
    try {
        if (job == "p210-y420") {
            source = PLXImage::withSample(sampleOf(raw, Codec::uncompressedYCbCr10bit422Planar, 1920, 1080));
            run = [&] { return source->makeCopyOfFormat(Codec::uncompressedYCbCr8bit420Planar); };
        } else if (job == "y420-rgbaf") {
            source = PLXImage::withSample(sampleOf(raw, Codec::uncompressedYCbCr8bit420Planar, 1920, 1080));
            run = [&] { return source->makeCopyOfFormat(Codec::uncompressedRGBAfloat); };
        } else if (job == "l64r-y420") {
            source = PLXImage::withSample(sampleOf(raw, Codec::uncompressed16bitARGB, 1920, 1080));
            run = [&] { return source->makeCopyOfFormat(Codec::uncompressedYCbCr8bit420Planar); };
        } else if (job == "uhd-1080") {
            source = PLXImage::withSample(sampleOf(raw, Codec::uncompressedYCbCr8bit420Planar, 3840, 2160));
            run = [&] { return source->fastScale(1920, 1080); };
        } else if (job == "1080-320") {
            source = PLXImage::withSample(sampleOf(raw, Codec::uncompressedYCbCr8bit420Planar, 1920, 1080));
            run = [&] { return source->fastScale(320, 180); };
        } else {
            std::fprintf(stderr, "media_kernels_bench: no job %s\n", job.constData());
            return 2;
        }
        // The clock starts once the file is read and the source image built, so neither counts.
        // Each result is dropped as soon as run returns, so letting go of it is part of the
        // measured time.
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < frames; ++frame) run();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("%.6f\n", elapsed.count() / frames);
    } catch (PLXImageError) {
        std::fprintf(stderr, "media_kernels_bench: the frame was refused\n");
        return 1;
    }
    return 0;
}
