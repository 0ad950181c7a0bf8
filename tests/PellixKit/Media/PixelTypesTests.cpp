// Channel conversions and pixel structures: the 8- and 10-bit Y'CbCr ↔ RGB values the narrow-range offsets
// give, the matrix chosen by the description's matrix, clamping (NaN included), the integer and float
// bilinear mix, and each pixel type's memory order against its vector form.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "PellixKit/Media/PLXImagePixel.h"
#include "tests/PellixKit/Media/MediaPrinters.h"

using namespace PellixKit;

namespace {

using M = PLXColorMatrix;
using C8 = PLXChannel<std::uint8_t>;
using C10 = PLXChannel<UInt10>;
using C16 = PLXChannel<std::uint16_t>;
using CF = PLXChannel<float>;
using V3 = PLXSIMD3<int>;

// Widens the lanes to int so that 8-, 10- and 16-bit results fit one table type and compare and
// print as numbers.
template <typename Raw>
V3 ints(const PLXSIMD3<Raw>& v) {
    return {int(v[0]), int(v[1]), int(v[2])};
}

// Copies the object's raw memory, so a test sees the real field order and byte order rather than
// what the accessors report.
template <typename P>
std::vector<unsigned char> bytesOf(const P& pixel) {
    std::vector<unsigned char> bytes(sizeof(P));
    std::memcpy(bytes.data(), &pixel, sizeof(P));
    return bytes;
}

// The inverse of bytesOf. The list must hold exactly sizeof(P) bytes, since the copy takes that
// many whatever the list's length. Multi-byte lanes land in host byte order.
template <typename P>
P fromBytes(std::initializer_list<unsigned char> bytes) {
    P pixel;
    EXPECT_EQ(bytes.size(), sizeof(P));
    std::memcpy(&pixel, bytes.begin(), sizeof(P));
    return pixel;
}

}  // namespace

TEST(PixelTypes, NarrowRangeConversions) {
    struct Case {
        const char* what;
        // The conversions run while the table is built; the loop below just compares.
        V3 result, expected;
    };
    // 128 / 255 is 0.50196, slightly above the 0.5 chroma offset, so 8-bit grey input keeps a
    // trace of colour: black gains blue 1 and white loses one step of green. In the other
    // direction the offsets scale by the channel's maximum and truncate: 0.0625 * 1023 = 63.9
    // gives 63, 0.5 * 1023 = 511.5 gives 511, and 0.0625 * 65535 = 4095.9 gives 4095.
    const Case cases[] = {
        {"8-bit white to RGB", ints(C8::ycbcrTorgb({235, 128, 128}, C8::max, M::ituR_709_2)), {255, 254, 255}},
        {"8-bit black to RGB", ints(C8::ycbcrTorgb({16, 128, 128}, C8::max, M::ituR_709_2)), {0, 0, 1}},
        // 0.0625 is 16/256, and results truncate: black is code 15, white luma 234.
        {"8-bit black to Y'CbCr", ints(C8::rgbToycbcr({0, 0, 0}, C8::max, M::ituR_709_2)), {15, 127, 127}},
        {"8-bit white to Y'CbCr", ints(C8::rgbToycbcr({255, 255, 255}, C8::max, M::ituR_709_2)), {234, 127, 127}},
        {"10-bit black to Y'CbCr", ints(C10::rgbToycbcr({0, 0, 0}, C10::max, M::ituR_709_2)), {63, 511, 511}},
        {"10-bit white to Y'CbCr", ints(C10::rgbToycbcr({1023, 1023, 1023}, C10::max, M::ituR_709_2)), {942, 511, 511}},
        {"16-bit black to Y'CbCr", ints(C16::rgbToycbcr({0, 0, 0}, C16::max, M::bt2020_NCL)), {4095, 32767, 32767}},
        // Out-of-range components clamp instead of wrapping.
        {"8-bit extremes to RGB", ints(C8::ycbcrTorgb({255, 255, 255}, C8::max, M::ituR_709_2)), {255, 183, 255}},
        {"8-bit zeros to RGB", ints(C8::ycbcrTorgb({0, 0, 0}, C8::max, M::ituR_709_2)), {0, 76, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(PixelTypes, TheDescriptionsMatrixPicksTheCoefficients) {
    // A saturated colour is needed here: with chroma near 128 the matrices would give almost the
    // same result and the inequalities below could not tell them apart.
    const PLXSIMD3<std::uint8_t> red{63, 102, 240};
    const auto convert = [&](M matrix) { return ints(C8::ycbcrTorgb(red, C8::max, matrix)); };
    EXPECT_EQ(convert(M::unknown), convert(M::ituR_709_2));
    // 42 matches no matrix case, so it must take the same Rec. 709 fallback as unknown.
    EXPECT_EQ(convert(static_cast<M>(42)), convert(M::ituR_709_2));
    EXPECT_EQ(convert(M::bt2020_CL), convert(M::bt2020_NCL));
    EXPECT_EQ(convert(M::smpte240M_1995), convert(M::ituR_601_4));
    // These three inequalities give the equalities above their meaning; a conversion that ignored
    // its matrix argument would pass those but fail here.
    EXPECT_NE(convert(M::ituR_709_2), convert(M::ituR_601_4));
    EXPECT_NE(convert(M::ituR_709_2), convert(M::bt2020_NCL));
    EXPECT_NE(convert(M::ituR_601_4), convert(M::bt2020_NCL));
    // 10-bit values travel in 16-bit lanes. The components differ because a grey has the same luma
    // under every matrix.
    const PLXSIMD3<std::uint16_t> rgb{1000, 200, 30};
    EXPECT_EQ(C10::rgbToycbcr(rgb, C10::max, M::bt2020_CL), C10::rgbToycbcr(rgb, C10::max, M::bt2020_NCL));
    EXPECT_NE(C10::rgbToycbcr(rgb, C10::max, M::ituR_601_4), C10::rgbToycbcr(rgb, C10::max, M::ituR_709_2));
}

TEST(PixelTypes, FloatConversionsClampAndSendNaNToZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Strong blue-difference, no red-difference: red would be negative.
    const PLXSIMD3<float> rgb = CF::ycbcrTorgb({0.0625f, 1.0f, 0.5f}, CF::max, M::ituR_709_2);
    EXPECT_EQ(rgb[0], 0.0f);
    // Cb lies 0.5 above its offset, and the blue gain carries that past 1, where the clamp stops
    // it.
    EXPECT_EQ(rgb[2], 1.0f);
    // Luma feeds all three outputs, so one NaN there reaches each of them. A NaN that leaked
    // through would fail the comparison, as it equals nothing.
    EXPECT_EQ(CF::ycbcrTorgb({nan, 0.5f, 0.5f}, CF::max, M::ituR_709_2), (PLXSIMD3<float>{0, 0, 0}));
    EXPECT_EQ(CF::rgbToycbcr({nan, nan, nan}, CF::max, M::ituR_709_2), (PLXSIMD3<float>{0, 0, 0}));
    EXPECT_EQ(CF::rgbToycbcr({-5, -5, -5}, CF::max, M::bt2020_NCL)[0], 0.0f);
    const PLXSIMD3<float> bright = CF::ycbcrTorgb({inf, 0.5f, 0.5f}, CF::max, M::ituR_709_2);
    // Checks the range, not a value; NaN fails both comparisons, so it is ruled out too.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(bright[i] >= 0 && bright[i] <= 1) << bright[i];
    // The float channel is already normalised: the offsets apply as they are.
    const PLXSIMD3<float> black = CF::rgbToycbcr({0, 0, 0}, CF::max, M::ituR_709_2);
    // Exact equality works because 0.0625 and 0.5 are exact binary fractions.
    EXPECT_EQ(black, (PLXSIMD3<float>{0.0625f, 0.5f, 0.5f}));
    EXPECT_EQ(C8::normalizedFloatValue(51), 0.2f);
    EXPECT_EQ(C10::normalizedFloatValue(1023), 1.0f);
    EXPECT_EQ(C16::normalizedFloatValue(0), 0.0f);
    // Normalising a float passes it through unclamped, even below zero.
    EXPECT_EQ(CF::normalizedFloatValue(-0.25f), -0.25f);
}

TEST(PixelTypes, BilinearMix) {
    using V8 = PLXSIMD4<std::uint8_t>;
    const V8 zero{0, 0, 0, 0}, full{255, 255, 255, 255};
    // Integer weights are in 256ths: 0.5 becomes 128, and 255 * 128 / 256 = 127.5 truncates to
    // 127.
    EXPECT_EQ(C8::lerp2dSimdNative(zero, full, zero, zero, 0.5f, 0, M::unknown), (V8{127, 127, 127, 127}));
    // Truncated weights 53, 23, 125 and 53 sum to 254.
    EXPECT_EQ(C8::lerp2dSimdNative(full, full, full, full, 0.3f, 0.7f, M::unknown), (V8{253, 253, 253, 253}));
    EXPECT_EQ(C8::lerp2dSimdNative({10, 20, 30, 40}, zero, zero, zero, 0, 0, M::unknown), (V8{10, 20, 30, 40}));
    // The samples come in the order origin, x neighbour, y neighbour, diagonal; fractions 1 and 1
    // give the diagonal the full weight, so its lanes return unchanged.
    EXPECT_EQ(C8::lerp2dSimdNative(zero, zero, zero, {10, 20, 30, 40}, 1, 1, M::unknown), (V8{10, 20, 30, 40}));
    // Fractions outside 0 to 1, or no number, cannot push a lane past its range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN fractions act as 0 and select the first sample.
    EXPECT_EQ(C8::lerp2dSimdNative(full, zero, zero, zero, nan, nan, M::unknown), full);
    // 7 clamps to 1 and -3 to 0, which selects the x neighbour.
    EXPECT_EQ(C8::lerp2dSimdNative(zero, full, zero, zero, 7, -3, M::unknown), full);

    using V16 = PLXSIMD4<std::uint16_t>;
    // 65535 * 128 does not fit in 16 bits, so the products need a wider type before the division.
    EXPECT_EQ(C16::lerp2dSimdNative({0, 0, 0, 0}, {65535, 65535, 65535, 65535}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.5f, 0,
                                    M::unknown),
              (V16{32767, 32767, 32767, 32767}));
    // The same truncated weights, summing to 254, give 1023 * 254 / 256 = 1015.
    EXPECT_EQ(C10::lerp2dSimdNative({1023, 0, 0, 1023}, {1023, 0, 0, 1023}, {1023, 0, 0, 1023}, {1023, 0, 0, 1023},
                                    0.3f, 0.7f, M::unknown),
              (V16{1015, 0, 0, 1015}));

    using VF = PLXSIMD4<float>;
    EXPECT_EQ(CF::lerp2dSimdNative({0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.5f, 0, M::unknown),
              (VF{0.5f, 0.5f, 0.5f, 0.5f}));
    const VF mixed =
        CF::lerp2dSimdNative({1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, 0.25f, 0.5f, M::unknown);
    // The float weights are 0.375, 0.125, 0.375 and 0.125, with no truncation. Lanes 0 to 2 each
    // pair one sample with the diagonal, so swapped neighbours would show; lane 3 sums all four
    // weights.
    EXPECT_FLOAT_EQ(mixed[0], 0.375f + 0.125f);
    EXPECT_FLOAT_EQ(mixed[1], 0.125f + 0.125f);
    EXPECT_FLOAT_EQ(mixed[2], 0.375f + 0.125f);
    EXPECT_FLOAT_EQ(mixed[3], 1.0f);
}

TEST(PixelTypes, VectorFormsAndMemoryOrder) {
    // RGB has the channel's full scale as alpha and ignores lane 3.
    EXPECT_EQ(RGB<float>(0.1f, 0.2f, 0.3f).simdNative()[3], 1.0f);
    EXPECT_EQ(RGB<std::uint16_t>(1, 2, 3).simdNative()[3], 65535);
    EXPECT_EQ(RGB<UInt10>(1, 2, 3).simdNative()[3], 1023);
    EXPECT_EQ(RGB<std::uint16_t>(PLXSIMD4<std::uint16_t>{1, 2, 3, 4}).simdNative(),
              (PLXSIMD4<std::uint16_t>{1, 2, 3, 65535}));

    const CbYCrY8 pair(PLXSIMD4<std::uint8_t>{100, 50, 60, 0});
    // The vector is Y, Cb, Cr, while memory is Cb, Y, Cr, Y: the one luma is written to both
    // pixels.
    EXPECT_EQ(bytesOf(pair), (std::vector<unsigned char>{50, 100, 60, 100}));
    EXPECT_EQ(pair.simdNative(), (PLXSIMD4<std::uint8_t>{100, 50, 60, 255}));
    EXPECT_EQ(CbYCrY8::multipixelCount, 2);

    // Memory order against the vector form, both ways.
    const ARGB<std::uint8_t> argb = fromBytes<ARGB<std::uint8_t>>({1, 2, 3, 4});
    // Alpha comes first in memory but last in the vector.
    EXPECT_EQ(argb.simdNative(), (PLXSIMD4<std::uint8_t>{2, 3, 4, 1}));
    EXPECT_EQ(bytesOf(ARGB<std::uint8_t>(argb.simdNative())), (std::vector<unsigned char>{1, 2, 3, 4}));
    const RGBA<std::uint8_t> rgba = fromBytes<RGBA<std::uint8_t>>({1, 2, 3, 4});
    EXPECT_EQ(rgba.simdNative(), (PLXSIMD4<std::uint8_t>{1, 2, 3, 4}));
    // Alpha leads in memory here as well, despite the type's name; the bytes are little-endian, so
    // 0xFF, 0x03 reads as 0x3FF.
    const YCbCrA<UInt10> ycbcra = fromBytes<YCbCrA<UInt10>>({0xFF, 0x03, 0x40, 0x00, 0x00, 0x02, 0x01, 0x02});
    EXPECT_EQ(ycbcra.simdNative(), (PLXSIMD4<std::uint16_t>{0x40, 0x200, 0x201, 0x3FF}));
    EXPECT_EQ(bytesOf(YCbCrA<UInt10>(ycbcra.simdNative())),
              (std::vector<unsigned char>{0xFF, 0x03, 0x40, 0x00, 0x00, 0x02, 0x01, 0x02}));

    const ARGB_U16BE big = fromBytes<ARGB_U16BE>({0x00, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    EXPECT_EQ(big.red(), 0x1234);
    // Alpha 0x00FF would come out as 0xFF00 if the byte swap were missed.
    EXPECT_EQ(big.simdNative(), (PLXSIMD4<std::uint16_t>{0x1234, 0x5678, 0x9ABC, 0x00FF}));
    EXPECT_EQ(bytesOf(ARGB_U16BE(big.simdNative())),
              (std::vector<unsigned char>{0x00, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
    ARGB_U16BE edited = big;
    edited.setGreen(0x0102);
    // Green occupies bytes 4 and 5, after alpha and red, and the setter must store its high byte
    // first.
    EXPECT_EQ(bytesOf(edited)[4], 0x01);
    EXPECT_EQ(bytesOf(edited)[5], 0x02);
}
