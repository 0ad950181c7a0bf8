// The wrappers against the ffmpeg program on the same frame: one testsrc2 picture of 1921 × 1081 (odd both
// ways) written by ffmpeg as raw frames, sliced into samples by the row lengths newDescription(from:) gives.
// Planar layouts: every lane equals ffmpeg's extractplanes output at the pixel, or at the chroma site the
// layout keeps. Packed layouts: every lane equals ffmpeg's reordering of the same frame into the planar layout
// of the same subsampling and depth (nearest-neighbour, bit-exact; measured exact, so no tolerance). One ffmpeg
// run makes every file, once per test run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "PellixKit/Media/PLXSampleWrappers.h"
#include "tests/PellixKit/Media/MediaPrinters.h"
#include "tests/PellixKit/Media/SampleHelpers.h"
#include "tests/support/MediaMaker.h"

using namespace PellixKit;
using PellixKit::Testing::videoDescription;

namespace {

using Codec = PLXCodecFourCC;
constexpr int W = 1921, H = 1081;

struct PlanarLayout {
    const char* pixelFormat;
    Codec codec;
    bool tenBit;
    int columnDivisor, rowDivisor;
};
const PlanarLayout kPlanar[] = {
    {"yuv420p", Codec::uncompressedYCbCr8bit420Planar, false, 2, 2},
    {"yuv422p", Codec::uncompressedYCbCr8bit422Planar, false, 2, 1},
    {"yuv420p10le", Codec::uncompressedYCbCr10bit420Planar, true, 2, 2},
    {"yuv422p10le", Codec::uncompressedYCbCr10bit422Planar, true, 2, 1},
    {"yuv444p10le", Codec::uncompressedYCbCr10bit444Planar, true, 1, 1},
};

// A packed layout and the planar one ffmpeg reorders it into.
struct PackedLayout {
    const char* pixelFormat;
    const char* planarFormat;
};
const PackedLayout kPacked[] = {
    {"uyvy422", "yuv422p"}, {"ayuv64le", "yuva444p16le"}, {"rgba64le", "gbrap16le"}, {"rgb48le", "gbrp16le"}};

QString frames() {
    return TestSupport::makeShared(QStringLiteral("sample-wrapper-frames-1921x1081"), [](const QString& partial) {
        if (!QDir().mkpath(partial)) return false;
        const auto file = [&](const QString& name) { return QDir(partial).filePath(name + QStringLiteral(".raw")); };
        QStringList graph{QStringLiteral("[0:v]split=%1").arg(std::size(kPlanar) + std::size(kPacked))};
        for (std::size_t i = 0; i < std::size(kPlanar) + std::size(kPacked); ++i)
            graph[0] += QStringLiteral("[s%1]").arg(i);
        QStringList outputs;
        const auto output = [&](const QString& label, const QString& name) {
            outputs << "-map"
                    << "[" + label + "]"
                    << "-f"
                    << "rawvideo" << file(name);
        };
        int index = 0;
        for (const PlanarLayout& layout : kPlanar) {
            const QString f = QLatin1String(layout.pixelFormat), s = QStringLiteral("s%1").arg(index++);
            graph << QStringLiteral("[%1]format=%2,split[%1a][%1b];[%1b]extractplanes=y+u+v[%1y][%1u][%1v]").arg(s, f);
            output(s + "a", f);
            output(s + "y", f + "-y");
            output(s + "u", f + "-u");
            output(s + "v", f + "-v");
        }
        for (const PackedLayout& layout : kPacked) {
            const QString f = QLatin1String(layout.pixelFormat), s = QStringLiteral("s%1").arg(index++);
            graph << QStringLiteral(
                         "[%1]format=%2,split[%1a][%1b];[%1b]scale=flags=neighbor+bitexact+accurate_rnd,"
                         "format=%3[%1p]")
                         .arg(s, f, QLatin1String(layout.planarFormat));
            output(s + "a", f);
            output(s + "p", f + "-planar");
        }
        // testsrc2 makes even sizes only: a larger picture cropped to the odd size once it is RGB. One picture
        // (d = one frame's duration), so no output runs on.
        return TestSupport::runFFmpeg(QStringList{"-f", "lavfi", "-i",
                                                  "testsrc2=s=1922x1082:r=25:d=0.04,format=rgba,crop=1921:1081:0:0",
                                                  "-filter_complex", graph.join(u';')} +
                                      outputs);
    });
}

QByteArray readFrame(const QString& folder, const QString& name) {
    QFile file(QDir(folder).filePath(name + QStringLiteral(".raw")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes(file.size(), Qt::Uninitialized);
    return file.read(bytes.data(), bytes.size()) == bytes.size() ? bytes : QByteArray();
}

// A part of a frame that stays in it (the frame outlives it): read only, never copied.
QByteArray part(const QByteArray& frame, qsizetype offset, qsizetype size) {
    return QByteArray::fromRawData(frame.constData() + offset, size);
}

// One plane of ffmpeg's: rows of `width` elements of `bytes` bytes, tightly packed.
struct Plane {
    QByteArray data;
    int width, bytes;

    std::uint16_t at(std::int64_t x, std::int64_t y) const {
        const auto* p = reinterpret_cast<const std::uint8_t*>(data.constData()) + (y * width + x) * bytes;
        return bytes == 1 ? p[0] : std::uint16_t(p[0] | p[1] << 8);
    }
};

// Compares every pixel the wrapper reads with the expected lanes; reports the first few differences.
template <typename Wrapper>
void expectEveryPixel(const Wrapper& wrapper, const std::function<PLXSIMD4<std::uint16_t>(int, int)>& expected) {
    ASSERT_TRUE(wrapper.holdsWholeFrame());
    std::int64_t differences = 0;
    wrapper.lockedAccessReadOnly([&](const typename Wrapper::DataBufferAccess& src) {
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const auto pixel = wrapper.getPixel(x, y, src);
                const PLXSIMD4<std::uint16_t> lanes{pixel[0], pixel[1], pixel[2], pixel[3]};
                if (lanes != expected(x, y) && ++differences <= 3) {
                    const PLXSIMD4<std::uint16_t> e = expected(x, y);
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << lanes[0] << " " << lanes[1] << " " << lanes[2]
                                  << " " << lanes[3] << " instead of " << e[0] << " " << e[1] << " " << e[2] << " "
                                  << e[3];
                }
            }
        }
    });
    EXPECT_EQ(differences, 0);
}

template <typename P>
void checkPlanar(const QString& folder, const PlanarLayout& layout) {
    SCOPED_TRACE(layout.pixelFormat);
    using Wrapper = PLXSampleWrapperPlanar<P>;
    const QString name = QLatin1String(layout.pixelFormat);
    const PLXVideoMediaDescription description =
        Wrapper::newDescription(videoDescription(layout.codec, W, H, {0, 0, 0}));
    const QByteArray frame = readFrame(folder, name);
    const std::int64_t lumaBytes = description.rowBytes() * H;
    const std::int64_t chromaBytes = *description.rowBytes2() * ((H + layout.rowDivisor - 1) / layout.rowDivisor);
    ASSERT_EQ(frame.size(), lumaBytes + 2 * chromaBytes) << "ffmpeg's rows are the ones newDescription gives";
    const Wrapper wrapper(PLXSampleDataPlanar<PLXVideoMediaDescription>::withData(
        part(frame, 0, lumaBytes), part(frame, lumaBytes, chromaBytes),
        part(frame, lumaBytes + chromaBytes, chromaBytes), std::nullopt, description));

    const int bytes = int(sizeof(typename Wrapper::Lane)),
              chromaWidth = (W + layout.columnDivisor - 1) / layout.columnDivisor;
    const Plane y{readFrame(folder, name + "-y"), W, bytes}, u{readFrame(folder, name + "-u"), chromaWidth, bytes},
        v{readFrame(folder, name + "-v"), chromaWidth, bytes};
    ASSERT_EQ(y.data.size(), lumaBytes);
    ASSERT_EQ(u.data.size(), chromaBytes);
    expectEveryPixel(wrapper, [&](int x, int row) {
        const int cx = x / layout.columnDivisor, cy = row / layout.rowDivisor;
        return PLXSIMD4<std::uint16_t>{y.at(x, row), u.at(cx, cy), v.at(cx, cy), P::Channel::max};
    });
}

// A packed frame of ffmpeg's in a sample laid out by the wrapper's newDescription, and ffmpeg's planar
// reordering of it.
template <typename Wrapper>
struct PackedFrameOf {
    QByteArray planar;  // the planes below refer to it
    std::vector<Plane> planes;
    Wrapper wrapper;
};
template <typename Wrapper>
PackedFrameOf<Wrapper> packedFrame(const QString& folder, const char* format, Codec codec, int planeCount,
                                   int chromaWidth) {
    const PLXVideoMediaDescription description = Wrapper::newDescription(videoDescription(codec, W, H, {0}));
    const QByteArray frame = readFrame(folder, QLatin1String(format));
    EXPECT_EQ(frame.size(), description.rowBytes() * H) << "ffmpeg's rows are the ones newDescription gives";
    PackedFrameOf<Wrapper> result{readFrame(folder, QLatin1String(format) + "-planar"),
                                  {},
                                  Wrapper(PLXSampleData<PLXVideoMediaDescription>::with(frame, description))};
    const int bytes = chromaWidth == W ? 2 : 1;
    qsizetype offset = 0;
    for (int plane = 0; plane < planeCount; ++plane) {
        const int width = plane == 0 ? W : chromaWidth;
        result.planes.push_back(Plane{part(result.planar, offset, qsizetype(width) * H * bytes), width, bytes});
        offset += qsizetype(width) * H * bytes;
    }
    EXPECT_EQ(offset, result.planar.size());
    return result;
}

}  // namespace

TEST(SampleWrappersRealMedia, PlanarLanesAreFFmpegsPlanes) {
    const QString folder = frames();
    ASSERT_FALSE(folder.isEmpty());
    for (const PlanarLayout& layout : kPlanar) {
        if (layout.tenBit) {
            checkPlanar<YCbCrA<UInt10>>(folder, layout);
        } else {
            checkPlanar<YCbCrA<std::uint8_t>>(folder, layout);
        }
    }
}

TEST(SampleWrappersRealMedia, PackedLanesAreFFmpegsReordering) {
    const QString folder = frames();
    ASSERT_FALSE(folder.isEmpty());
    {
        SCOPED_TRACE("uyvy422");
        const auto frame =
            packedFrame<PLXSampleWrapperCbYCrY8>(folder, "uyvy422", Codec::uncompressedYCbCr8bit422, 3, (W + 1) / 2);
        const std::vector<Plane>& p = frame.planes;
        expectEveryPixel(frame.wrapper, [&](int x, int y) {
            return PLXSIMD4<std::uint16_t>{p[0].at(x, y), p[1].at(x / 2, y), p[2].at(x / 2, y), 255};
        });
    }
    // Lane i is plane planeOfLane[i] of ffmpeg's reordering; -1 is the channel's full scale.
    const auto interleaved = [&]<typename P>(const char* format, Codec codec, std::array<int, 4> planeOfLane) {
        SCOPED_TRACE(format);
        const int planeCount = planeOfLane[3] < 0 ? 3 : 4;
        const auto frame = packedFrame<PLXSampleWrapperInterleaved<P>>(folder, format, codec, planeCount, W);
        expectEveryPixel(frame.wrapper, [&](int x, int y) {
            PLXSIMD4<std::uint16_t> lanes{};
            for (std::size_t lane = 0; lane < 4; ++lane) {
                lanes[lane] = planeOfLane[lane] < 0 ? P::Channel::max : frame.planes[planeOfLane[lane]].at(x, y);
            }
            return lanes;
        });
    };
    interleaved.operator()<YCbCrA<std::uint16_t>>("ayuv64le", Codec::uncompressedAYCbCr16bit4444,
                                                  {0, 1, 2, 3});                                          // Y, U, V, A
    interleaved.operator()<RGBA<std::uint16_t>>("rgba64le", Codec::uncompressed16bitARGB, {2, 0, 1, 3});  // G, B, R, A
    interleaved.operator()<RGB<std::uint16_t>>("rgb48le", Codec::uncompressed16bitRGB, {2, 0, 1, -1});    // G, B, R
}
