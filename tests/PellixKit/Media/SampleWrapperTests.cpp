// Sample wrappers: the row lengths of new frames (odd widths included), the packed pair's bytes, the chroma
// site of each planar layout, the frames a wrapper refuses to address, and every layout of the codec table
// written and read back pixel by pixel at small, odd and full-HD-plus-one sizes under AddressSanitizer.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cmath>
#include <limits>

#include "PellixKit/Media/PLXSampleWrappers.h"
#include "tests/PellixKit/Media/MediaPrinters.h"
#include "tests/PellixKit/Media/SampleHelpers.h"

using namespace PellixKit;
using PellixKit::Testing::videoDescription;

namespace {

using Codec = PLXCodecFourCC;
using Planes = std::vector<std::int64_t>;

// Flattens the row lengths for comparison. Absent ones are skipped while a present 0 is kept, so
// the length of the list also tells how many rows are set: {32} means no second row, {5, 3, 3, 0}
// a fourth row that is there and 0.
Planes rowsOf(const PLXVideoMediaDescription& description) {
    Planes rows{description.rowBytes()};
    for (const auto& more : {description.rowBytes2(), description.rowBytes3(), description.rowBytes4()}) {
        if (more) rows.push_back(*more);
    }
    return rows;
}

// Takes the array by value and moves it on, so a caller who passes a named array still shares its
// buffer with the sample; ReadingNeverCopiesASharedBuffer relies on that.
std::shared_ptr<PLXVideoSample> bytesSample(QByteArray bytes, const PLXVideoMediaDescription& description) {
    return PLXSampleData<PLXVideoMediaDescription>::with(std::move(bytes), description);
}

}  // namespace

TEST(SampleWrappers, RowLengthsOfNewFrames) {
    using Packed = PLXSampleWrapperCbYCrY8;
    using FloatRGBA = PLXSampleWrapperInterleaved<RGBA<float>>;
    using Planar8 = PLXSampleWrapperPlanar<YCbCrA<std::uint8_t>>;
    using Planar10 = PLXSampleWrapperPlanar<YCbCrA<UInt10>>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        PLXVideoMediaDescription result;
        Planes expected;
    };
    // A row of 0 is filled from the width in whole pixels: 1920 × 16 bytes = 30720, and width 20.5
    // is 20 pixels, 10 pairs of 4 bytes = 40. Subsampled chroma rounds up: width 5 gives 3 pairs =
    // 12 bytes, width 1921 gives 961 two-byte elements = 1922. In a planar result a fourth row
    // that was absent comes out as 0, while one given as 0 is filled: 8 × 2 = 16.
    const Case cases[] = {
        {"float RGBA",
         FloatRGBA::newDescription(videoDescription(Codec::uncompressedRGBAfloat, 1920, 1080, {0})),
         {30720}},
        {"a given row stays",
         FloatRGBA::newDescription(videoDescription(Codec::uncompressedRGBAfloat, 64, 4, {4096})),
         {4096}},
        {"planes dropped",
         FloatRGBA::newDescription(videoDescription(Codec::uncompressedRGBAfloat, 2, 2, {0, 5, 5})),
         {32}},
        {"packed 4:2:2 of width 20.5",
         Packed::newDescription(videoDescription(Codec::uncompressedYCbCr8bit422, 20.5, 2, {0})),
         {40}},
        {"packed 4:2:2 of width 5: whole pairs",
         Packed::newDescription(videoDescription(Codec::uncompressedYCbCr8bit422, 5, 2, {0})),
         {12}},
        {"packed 4:2:2 of width NaN",
         Packed::newDescription(videoDescription(Codec::uncompressedYCbCr8bit422, nan, 2, {0})),
         {0}},
        {"y420",
         Planar8::newDescription(videoDescription(Codec::uncompressedYCbCr8bit420Planar, 1920, 1080, {0, 0, 0})),
         {1920, 960, 960, 0}},
        {"xx88",
         Planar10::newDescription(videoDescription(Codec::uncompressedYCbCr10bit444Planar, 1920, 1080, {0, 0, 0})),
         {3840, 3840, 3840, 0}},
        {"y420 of width 5: whole chroma elements",
         Planar8::newDescription(videoDescription(Codec::uncompressedYCbCr8bit420Planar, 5, 3, {0, 0, 0})),
         {5, 3, 3, 0}},
        {"p210 of width 1921",
         Planar10::newDescription(videoDescription(Codec::uncompressedYCbCr10bit422Planar, 1921, 2, {0, 0, 0})),
         {3842, 1922, 1922, 0}},
        // Absent chroma rows are filled like present zeros, never left 0.
        {"p410 without chroma rows",
         Planar10::newDescription(videoDescription(Codec::uncompressedYCbCr10bit420Planar, 8, 2, {0})),
         {16, 8, 8, 0}},
        {"given rows stay, an alpha row of 0 becomes full",
         Planar10::newDescription(videoDescription(Codec::uncompressedYCbCr10bit420Planar, 8, 2, {64, 32, 32, 0})),
         {64, 32, 32, 16}},
    };
    for (const Case& c : cases) EXPECT_EQ(rowsOf(c.result), c.expected) << c.what;
    // Only the row lengths change.
    const PLXVideoMediaDescription given(PLXMediaTimingDescription{1001, 7, 1001, 30000},
                                         Codec::uncompressedYCbCr8bit420Planar, QSizeF(1920, 1080), QSizeF(1440, 1080),
                                         Planes{0, 0, 0},
                                         {PLXColorPrimaries::smpteBT2020, PLXColorTransfer::smpteST2084,
                                          PLXColorMatrix::bt2020_NCL, PLXColorCodingRange::video});
    const PLXVideoMediaDescription made = Planar8::newDescription(given);
    EXPECT_EQ(made.timing().dts, 7);
    EXPECT_EQ(made.codec(), given.codec());
    // The display size differs from the encoded 1920 × 1080, so taking one for the other would
    // show here.
    EXPECT_EQ(made.displaySize(), QSizeF(1440, 1080));
    EXPECT_EQ(made.colorspace().colorTransfer, PLXColorTransfer::smpteST2084);
}

TEST(SampleWrappers, PackedPairs) {
    const PLXVideoMediaDescription description = videoDescription(Codec::uncompressedYCbCr8bit422, 2, 1, {4});
    const PLXSampleWrapperCbYCrY8 wrapper(PLXVideoSample::createNewSample(description));
    wrapper.lockedAccessMutable([&](const PLXSampleWrapperCbYCrY8::SingleBufferAccessMutable& dest) {
        wrapper.setPixel(0, 0, {16, 128, 128, 0}, dest);
        // This pixel shares its chroma with pixel 0. setPixel stores the chroma of the even pixel
        // of a pair, so the 10 and 20 given here are dropped: the bytes become 128, 16, 128, 235,
        // with both 128s from pixel 0.
        wrapper.setPixel(1, 0, {235, 10, 20, 0}, dest);
    });
    const auto& bytes =
        std::dynamic_pointer_cast<PLXSampleData<PLXVideoMediaDescription>>(wrapper.sample())->backingStore();
    EXPECT_EQ(bytes, QByteArray("\x80\x10\x80\xEB", 4));

    // The bytes are 10, 20, 30, 40: both pixels get 10 and 30, with 20 as the first lane of pixel
    // 0 and 40 as that of pixel 1. No alpha is stored, so a read fills in 255.
    const PLXSampleWrapperCbYCrY8 group(bytesSample(QByteArray("\x0A\x14\x1E\x28", 4), description));
    group.lockedAccessReadOnly([&](const PLXSampleWrapperCbYCrY8::SingleBufferAccess& src) {
        EXPECT_EQ(group.getPixel(1, 0, src), (PLXSIMD4<std::uint8_t>{40, 10, 30, 255}));
        EXPECT_EQ(group.getPixel(0, 0, src), (PLXSIMD4<std::uint8_t>{20, 10, 30, 255}));
    });
}

TEST(SampleWrappers, ReadingNeverCopiesASharedBuffer) {
    // The 16 bytes serve each frame below as two rows of 8. Being const, the array cannot detach,
    // so its address stays the one to compare with.
    const QByteArray callers(16, '\x01');
    const PLXVideoMediaDescription description = videoDescription(Codec::uncompressedARGB8bit, 2, 2, {8});
    const PLXSampleWrapperInterleaved<ARGB<std::uint8_t>> interleaved(bytesSample(callers, description));
    interleaved.lockedAccessReadOnly(
        [&](const auto& src) { EXPECT_EQ(src.ptr, reinterpret_cast<const std::uint8_t*>(callers.constData())); });
    const PLXSampleWrapperCbYCrY8 packed(
        bytesSample(callers, videoDescription(Codec::uncompressedYCbCr8bit422, 4, 2, {8})));
    packed.lockedAccessReadOnly(
        [&](const auto& src) { EXPECT_EQ(src.ptr, reinterpret_cast<const std::uint8_t*>(callers.constData())); });
    const PLXSampleWrapperPlanar<YCbCrA<std::uint8_t>> planar(PLXSampleDataPlanar<PLXVideoMediaDescription>::withData(
        callers, callers, callers, std::nullopt,
        videoDescription(Codec::uncompressedYCbCr8bit420Planar, 2, 2, {8, 8, 8})));
    planar.lockedAccessReadOnly([&](const auto& src) {
        EXPECT_EQ(src.ptr1, reinterpret_cast<const std::uint8_t*>(callers.constData()));
        EXPECT_EQ(src.ptr3, reinterpret_cast<const std::uint8_t*>(callers.constData()));
    });
}

TEST(SampleWrappers, ARGBBigEndianWords) {
    const PLXVideoMediaDescription description = videoDescription(Codec::uncompressedBE16bitARGB, 1, 1, {8});
    // The length is passed because the first byte is 0, where a plain C string would already end.
    const PLXSampleWrapperInterleaved<ARGB_U16BE> wrapper(
        bytesSample(QByteArray("\x00\xFF\x12\x34\x56\x78\x9A\xBC", 8), description));
    wrapper.lockedAccessReadOnly([&](const auto& src) {
        // Alpha is stored first, as 00 FF, and each word has its high byte first. The wrapper
        // returns alpha in the last lane and the words as ordinary numbers.
        EXPECT_EQ(wrapper.getPixel(0, 0, src), (PLXSIMD4<std::uint16_t>{0x1234, 0x5678, 0x9ABC, 0x00FF}));
    });
}

TEST(SampleWrappers, ChromaSites) {
    // Each element holds its own plane offset, so a read names the element it came from.
    const auto planarFrame = [](Codec codec, Planes rowBytes, int rows) {
        QByteArray planes[3];
        for (int plane = 0; plane < 3; ++plane) {
            // A frame without chroma rows is built with plane 0's stride for all planes, the same
            // fallback the wrapper uses when it reads.
            const std::int64_t stride = plane < std::int64_t(rowBytes.size()) ? rowBytes[plane] : rowBytes[0];
            planes[plane] = QByteArray(stride * rows, '\0');
            // The largest plane has 16 × 4 = 64 bytes, so each offset fits in a char and no value
            // occurs twice in a plane.
            for (int i = 0; i < planes[plane].size(); ++i) planes[plane][i] = char(i);
        }
        return PLXSampleDataPlanar<PLXVideoMediaDescription>::withData(planes[0], planes[1], planes[2], std::nullopt,
                                                                       videoDescription(codec, 8, rows, rowBytes));
    };
    struct Case {
        const char* what;
        Codec codec;
        Planes rowBytes;
        int chroma;  // offset of the chroma element read at (5, 3)
    };
    // Chroma coordinates round down. In 4:2:0 pixel (5, 3) reads column 5 / 2 = 2 of row 3 / 2 =
    // 1, offset 1 × 4 + 2 = 6; 4:2:2 keeps the row, giving 14; 4:4:4 keeps both, giving 53. The
    // codec decides the divisors and the wrapper's lane type the element size, so the third codec
    // can be read as bytes here.
    const Case cases[] = {
        {"4:2:0 reads (2, 1)", Codec::uncompressedYCbCr8bit420Planar, {8, 4, 4}, 1 * 4 + 2},
        {"4:2:2 reads (2, 3)", Codec::uncompressedYCbCr8bit422Planar, {8, 4, 4}, 3 * 4 + 2},
        {"4:4:4 reads (5, 3)", Codec::uncompressedYUV444P10, {16, 16, 16}, 3 * 16 + 5},
        // Absent chroma rows count as plane 0's when the pixel is read.
        {"absent chroma rows", Codec::uncompressedYCbCr8bit420Planar, {8}, 1 * 8 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PLXSampleWrapperPlanar<YCbCrA<std::uint8_t>> wrapper(planarFrame(c.codec, c.rowBytes, 4));
        wrapper.lockedAccessReadOnly([&](const auto& src) {
            const PLXSIMD4<std::uint8_t> pixel = wrapper.getPixel(5, 3, src);
            EXPECT_EQ(pixel[0], 3 * c.rowBytes[0] + 5);
            // Planes 1 and 2 are filled alike, so both chroma lanes must name the same offset.
            // There is no fourth plane, so alpha reads as full scale.
            EXPECT_EQ(pixel[1], c.chroma);
            EXPECT_EQ(pixel[2], c.chroma);
            EXPECT_EQ(pixel[3], 255);
        });
    }
}

TEST(SampleWrappers, FramesTheWrappersCannotAddress) {
    using Interleaved = PLXSampleWrapperInterleaved<RGBA<std::uint16_t>>;
    using Planar = PLXSampleWrapperPlanar<YCbCrA<UInt10>>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto interleaved = [](double width, double height, std::int64_t rowBytes, qsizetype bytes) {
        return Interleaved(bytesSample(QByteArray(bytes, '\0'),
                                       videoDescription(Codec::uncompressed16bitARGB, width, height, {rowBytes})))
            .holdsWholeFrame();
    };
    // A pixel takes 8 bytes, so width 4 needs rows of 32. The last row needs no padding: the
    // buffer must hold 2 × 32 + 32 = 96 bytes, or 2 × 40 + 32 = 112 with 40-byte rows.
    EXPECT_TRUE(interleaved(4, 3, 32, 96));
    EXPECT_TRUE(interleaved(4, 3, 40, 40 * 2 + 32));  // the last row may end the buffer
    EXPECT_FALSE(interleaved(4, 3, 31, 96));          // rows shorter than width × bytes per pixel
    EXPECT_FALSE(interleaved(4, 3, 32, 95));          // a buffer short of the last pixel
    EXPECT_FALSE(interleaved(4, 3, -32, 96));
    EXPECT_FALSE(interleaved(nan, 3, 32, 96));
    EXPECT_FALSE(interleaved(4, -3, 32, 96));
    EXPECT_FALSE(interleaved(std::ldexp(1.0, 40), 3, std::int64_t(1) << 43, 96));
    // The needed size overflows here: 2 × (2^63 - 1) would wrap to -2 in 64 bits, and adding the
    // last row's 32 gives 30, which would seem to fit into 96 bytes.
    EXPECT_FALSE(interleaved(4, 3, std::numeric_limits<std::int64_t>::max(), 96));
    EXPECT_TRUE(interleaved(0, 3, 0, 0));  // no pixel to address
    EXPECT_TRUE(interleaved(4, 0.5, 32, 0));

    const auto packed = [](double width, std::int64_t rowBytes, qsizetype bytes) {
        return PLXSampleWrapperCbYCrY8(
                   bytesSample(QByteArray(bytes, '\0'),
                               videoDescription(Codec::uncompressedYCbCr8bit422, width, 2, {rowBytes})))
            .holdsWholeFrame();
    };
    // Five pixels take 3 pairs of 4 bytes = 12, and two rows make 24.
    EXPECT_TRUE(packed(5, 12, 24));
    EXPECT_FALSE(packed(5, 10, 24));  // an odd width needs its last pair's four bytes
    EXPECT_FALSE(packed(5, 12, 23));

    const auto planar = [](Codec codec, double width, double height, Planes rowBytes, std::vector<qsizetype> sizes) {
        // The list of sizes may name fewer than three planes. Those left out stay absent, apart
        // from plane 0, which withData requires and which would become an empty array.
        std::optional<QByteArray> planes[3];
        for (std::size_t plane = 0; plane < sizes.size(); ++plane) planes[plane] = QByteArray(sizes[plane], '\0');
        return Planar(PLXSampleDataPlanar<PLXVideoMediaDescription>::withData(
                          planes[0].value_or(QByteArray()), planes[1], planes[2], std::nullopt,
                          videoDescription(codec, width, height, rowBytes)))
            .holdsWholeFrame();
    };
    const Codec p410 = Codec::uncompressedYCbCr10bit420Planar;
    // Five two-byte elements are 10 bytes, times 3 rows = 30. The 4:2:0 chroma rounds up both
    // ways: 3 elements = 6 bytes, times 2 rows = 12.
    EXPECT_TRUE(planar(p410, 5, 3, {10, 6, 6}, {30, 12, 12}));
    EXPECT_FALSE(planar(p410, 5, 3, {10, 4, 6}, {30, 12, 12}));  // a chroma row one element short
    EXPECT_FALSE(planar(p410, 5, 3, {10, 6, 6}, {30, 12, 11}));  // a chroma plane short of its last row
    EXPECT_FALSE(planar(p410, 5, 3, {10, 6, 6}, {30}));          // no planes 1 and 2
    EXPECT_FALSE(planar(p410, 5, 3, {10, 6, 6}, {0, 12, 12}));   // no plane 0
    // 4:2:2 halves the width alone, so chroma needs all 3 rows, 6 × 3 = 18 bytes; the 12 that were
    // enough for 4:2:0 are refused.
    EXPECT_TRUE(planar(Codec::uncompressedYCbCr10bit422Planar, 5, 3, {10, 6, 6}, {30, 18, 18}));
    EXPECT_FALSE(planar(Codec::uncompressedYCbCr10bit422Planar, 5, 3, {10, 6, 6}, {30, 12, 12}));
    EXPECT_TRUE(planar(Codec::uncompressedYCbCr10bit444Planar, 5, 3, {10}, {30, 30, 30}));
    // A frame made for the wrapper's own description always fits.
    const PLXVideoMediaDescription made = Planar::newDescription(videoDescription(p410, 1921, 1081, {0}));
    // createNewSample gives each plane the full height, so the chroma planes even have rows to
    // spare: 1081 where 4:2:0 needs 541.
    EXPECT_TRUE(Planar(PLXVideoSample::createNewSample(made)).holdsWholeFrame());
}

namespace {

// A value per pixel and lane within the lane's range, odd (so never 0: a stray write shows); `mask` is the
// range less one, a power of two less one.
template <typename Lane>
Lane laneValue(std::int64_t x, std::int64_t y, int lane, std::int64_t mask) {
    // The multipliers spread the values, so a pixel read from a wrong place is likely to differ.
    // Setting the lowest bit cannot leave the range, as the mask is odd: with mask 255, lane 0 of
    // (1, 0) gives 7919 & 255 = 239, and that of (0, 0) gives 0 | 1 = 1.
    const std::int64_t value = ((x * 7919 + y * 104729 + lane * 15485863) & mask) | 1;
    if constexpr (std::is_floating_point_v<Lane>) {
        // The divisor is a power of two, and with the 20-bit mask used for floats both value and
        // quotient are exact, so written and read lanes can be compared for equality.
        return Lane(value) / Lane(mask + 1);
    } else {
        return Lane(value);
    }
}

// Tells the shared pixel check which rule for the chroma site applies and how many row lengths to
// start from.
enum class Layout { packed, interleaved, planar };

// Every byte buffer of the sample is a QByteArray whose terminating zero sits just past its end: a write past
// the buffer's last byte changes it, one further lands outside the allocation (AddressSanitizer).
bool terminatorsIntact(const PLXVideoSample& sample) {
    if (const auto* data = dynamic_cast<const PLXSampleData<PLXVideoMediaDescription>*>(&sample)) {
        return data->backingStore().isEmpty() || data->backingStore().constData()[data->backingStore().size()] == 0;
    }
    // Cast by reference, so a container of any other kind throws std::bad_cast instead of passing
    // unchecked. Plane 3 is not looked at: the planar frames made here get a fourth row of 0 and
    // so have no bytes there.
    const auto& planar = dynamic_cast<const PLXSampleDataPlanar<PLXVideoMediaDescription>&>(sample);
    for (const QByteArray* plane : {&planar.backingStore0(), &planar.backingStore1(), &planar.backingStore2()}) {
        if (!plane->isEmpty() && plane->constData()[plane->size()] != 0) return false;
    }
    return true;
}

// Makes a frame through newDescription and createNewSample, writes each pixel, then reads each
// back against a value computed anew by the same function, so no second copy of the frame is
// needed. The mask must be a power of two less one that fits the lane. A failed ASSERT leaves this
// function alone; the caller goes on with the next layout.
template <typename Wrapper>
void writeAndReadEveryPixel(Layout layout, Codec codec, std::int64_t width, std::int64_t height, std::int64_t mask) {
    using Lane = typename Wrapper::Lane;
    using Vector = typename Wrapper::Vector;
    // Rows of 0 are filled with the shortest length that holds the width, so in a packed or
    // interleaved frame a write past the end of the last row leaves the buffer, where
    // terminatorsIntact or AddressSanitizer can see it.
    const Planes given = layout == Layout::planar ? Planes{0, 0, 0} : Planes{0};
    const PLXVideoMediaDescription description = Wrapper::newDescription(videoDescription(codec, width, height, given));
    const Wrapper wrapper(PLXVideoSample::createNewSample(description));
    ASSERT_TRUE(wrapper.holdsWholeFrame());
    const auto written = [&](std::int64_t x, std::int64_t y) {
        return Vector{laneValue<Lane>(x, y, 0, mask), laneValue<Lane>(x, y, 1, mask), laneValue<Lane>(x, y, 2, mask),
                      laneValue<Lane>(x, y, 3, mask)};
    };
    wrapper.lockedAccessMutable([&](const typename Wrapper::DataBufferAccessMutable& dest) {
        // Rows go from top to bottom and each from left to right. The expected chroma depends on
        // this order, because the last pixel written to a shared planar site wins.
        for (std::int64_t y = 0; y < height; ++y)
            for (std::int64_t x = 0; x < width; ++x) wrapper.setPixel(x, y, written(x, y), dest);
    });
    ASSERT_TRUE(terminatorsIntact(*wrapper.sample()));

    // What a read gives: its own first lane; the chroma of the pixel that wrote its site last (the even one of
    // a packed pair, the last in row order of a planar block); alpha as stored, or the full scale.
    const int columnDivisor = layout == Layout::interleaved                     ? 1
                              : codec == Codec::uncompressedYCbCr10bit444Planar ? 1
                                                                                : 2;
    const int rowDivisor =
        (codec == Codec::uncompressedYCbCr8bit420Planar || codec == Codec::uncompressedYCbCr10bit420Planar) ? 2 : 1;
    // The layout is a run-time value but the pixel types are not, so the whole condition has to
    // compile for each wrapper. The RGB pixels are excluded by type: they are interleaved too but
    // have no alpha lane.
    const bool storesAlpha = layout == Layout::interleaved && Wrapper::Pixel::multipixelCount == 1 &&
                             !std::is_same_v<typename Wrapper::Pixel, RGB<Lane>> &&
                             !std::is_same_v<typename Wrapper::Pixel, RGB<std::uint16_t>> &&
                             !std::is_same_v<typename Wrapper::Pixel, RGB<float>>;
    // Counts all mismatches while the first three are named; a wholly broken layout would
    // otherwise report up to 1921 × 1081 pixels, over two million.
    std::int64_t mismatches = 0;
    wrapper.lockedAccessReadOnly([&](const typename Wrapper::DataBufferAccess& src) {
        for (std::int64_t y = 0; y < height; ++y) {
            for (std::int64_t x = 0; x < width; ++x) {
                std::int64_t cx = x, cy = y;
                if (layout == Layout::packed) {
                    cx = x - x % 2;
                } else if (layout == Layout::planar) {
                    // The last column of the pixel's block, held at the frame's edge: with width 5
                    // and divisor 2, x = 2 gives 3, while x = 4 gives 5 and is cut to 4. A divisor
                    // of 1 gives x itself.
                    cx = std::min(x / columnDivisor * columnDivisor + columnDivisor - 1, width - 1);
                    cy = std::min(y / rowDivisor * rowDivisor + rowDivisor - 1, height - 1);
                }
                const Vector own = written(x, y), site = written(cx, cy);
                const Vector expected{own[0], site[1], site[2],
                                      storesAlpha ? own[3] : Lane(Wrapper::Pixel::Channel::max)};
                if (wrapper.getPixel(x, y, src) != expected && ++mismatches <= 3) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
                }
            }
        }
    });
    EXPECT_EQ(mismatches, 0);
}

}  // namespace

TEST(SampleWrappers, EveryLayoutKeepsEveryPixel) {
    using L = Layout;
    // 1 × 1 leaves a pair and a chroma block with a single pixel, 3 × 3 is odd both ways, and 5 ×
    // 2 is odd in width alone, so the rounding up of each direction is met separately.
    const std::pair<std::int64_t, std::int64_t> sizes[] = {{1, 1}, {3, 3}, {5, 2}, {1921, 1081}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << " × " << height);
        writeAndReadEveryPixel<PLXSampleWrapperCbYCrY8>(L::packed, Codec::uncompressedYCbCr8bit422, width, height, 255);
        writeAndReadEveryPixel<PLXSampleWrapperInterleaved<ARGB<std::uint8_t>>>(
            L::interleaved, Codec::uncompressedARGB8bit, width, height, 255);
        writeAndReadEveryPixel<PLXSampleWrapperInterleaved<YCbCrA<std::uint16_t>>>(
            L::interleaved, Codec::uncompressedAYCbCr16bit4444, width, height, 65535);
        writeAndReadEveryPixel<PLXSampleWrapperInterleaved<ARGB_U16BE>>(L::interleaved, Codec::uncompressedBE16bitARGB,
                                                                        width, height, 65535);
        writeAndReadEveryPixel<PLXSampleWrapperInterleaved<RGBA<std::uint16_t>>>(
            L::interleaved, Codec::uncompressed16bitARGB, width, height, 65535);
        writeAndReadEveryPixel<PLXSampleWrapperInterleaved<RGB<std::uint16_t>>>(
            L::interleaved, Codec::uncompressed16bitRGB, width, height, 65535);
        writeAndReadEveryPixel<PLXSampleWrapperInterleaved<RGBA<float>>>(L::interleaved, Codec::uncompressedRGBAfloat,
                                                                         width, height, (1 << 20) - 1);
        writeAndReadEveryPixel<PLXSampleWrapperInterleaved<RGB<float>>>(L::interleaved, Codec::uncompressedRGBFloat,
                                                                        width, height, (1 << 20) - 1);
        // One wrapper type serves both codecs, and the codec alone decides whether chroma is
        // halved in height too, so each has to be run.
        for (Codec codec : {Codec::uncompressedYCbCr8bit420Planar, Codec::uncompressedYCbCr8bit422Planar}) {
            writeAndReadEveryPixel<PLXSampleWrapperPlanar<YCbCrA<std::uint8_t>>>(L::planar, codec, width, height, 255);
        }
        for (Codec codec : {Codec::uncompressedYCbCr10bit420Planar, Codec::uncompressedYCbCr10bit422Planar,
                            Codec::uncompressedYCbCr10bit444Planar}) {
            // The mask keeps the values within ten bits although each element takes two bytes.
            writeAndReadEveryPixel<PLXSampleWrapperPlanar<YCbCrA<UInt10>>>(L::planar, codec, width, height, 1023);
        }
    }
}
