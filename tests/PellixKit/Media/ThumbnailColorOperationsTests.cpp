// The camera encoding curves, the thumbnail's LUT lookup (the video kit's trilinear one, against the formula of
// weights in floats and sums in doubles), the Rec. 709 conversion and the sizes pictures are fitted to.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Frameworks/XQVKTranscode/XQVKColorScience.h"
#include "PellixKit/Media/PLXFittedSize.h"
#include "PellixKit/Media/PLXThumbnailColorOperations.h"

using namespace PellixKit;
namespace Ops = PellixKit::PLXThumbnailColorOperations;

namespace {

using CS = PLXColorScience;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float3x3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// The default alpha of 0.25 is neither 0 nor 1, so a check that alpha comes out as 1 shows that
// the operation wrote it and did not pass the input through.
RGBA<float> run(const PLXPixelOperation& operation, float r, float g, float b, float a = 0.25f) {
    return operation(RGBA<float>(r, g, b, a));
}

// Row i + N·j + N²·k holds f(i, j, k).
template <typename F>
LUT makeLUT(qint64 size, F entry, LUTDimensions kind = LUTDimensions::LUT_3D_SIZE) {
    // The innermost loop runs over i, so red changes fastest: with size 2, row 1 is f(1, 0, 0) and
    // row 6 is f(0, 1, 1). Size 0 adds no rows.
    std::vector<RGBTuple> rows;
    for (qint64 k = 0; k < size; ++k)
        for (qint64 j = 0; j < size; ++j)
            for (qint64 i = 0; i < size; ++i) rows.push_back(entry(i, j, k));
    return LUT(std::nullopt, std::nullopt, LUTSize{kind, size}, std::move(rows));
}

// Each coordinate is divided by the last index, so a grid point holds its own position: with size
// 17, i = 8 gives 8 / 16 = 0.5. The size has to be at least 2, because size 1 would divide 0 by 0.
LUT identityLUT(qint64 size) {
    const double m = double(size - 1);
    return makeLUT(size, [m](qint64 i, qint64 j, qint64 k) { return RGBTuple{i / m, j / m, k / m}; });
}

// The lookup as written out: positions in floats, the eight corners weighted by float products, summed in doubles.
std::array<float, 3> referenceLookup(const LUT& lut, float r, float g, float b) {
    const qint64 n = lut.type().size;
    const float m = float(n - 1);
    const float p[3] = {r * m, g * m, b * m};
    qint64 lo[3], hi[3];
    float f[3];
    for (int axis = 0; axis < 3; ++axis) {
        lo[axis] = qint64(std::floor(p[axis]));
        // On a grid point ceil equals floor, so both ends name the same row and no index runs past
        // the table. With size 17, r = 1 gives position 16 and fraction 0; taking lo + 1 instead
        // would read index 17, one past the end. The inputs must already lie within 0…1, since
        // nothing clamps them here.
        hi[axis] = qint64(std::ceil(p[axis]));
        f[axis] = p[axis] - std::floor(p[axis]);
    }
    double sum[3] = {0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        float weight = 1;
        qint64 index[3];
        for (int axis = 0; axis < 3; ++axis) {
            // Bit 0 of the corner picks the upper end on red, bit 1 on green, bit 2 on blue, so
            // corner 5 is upper red, lower green, upper blue. With fractions of 0.5 on every axis
            // each corner weighs 0.125.
            const bool upper = corner & (1 << axis);
            index[axis] = upper ? hi[axis] : lo[axis];
            weight *= upper ? f[axis] : 1 - f[axis];
        }
        const RGBTuple& row = lut.lutContents()[std::size_t(index[0] + n * index[1] + n * n * index[2])];
        sum[0] += double(weight) * row.r;
        sum[1] += double(weight) * row.g;
        sum[2] += double(weight) * row.b;
    }
    // Only the finished sum is clamped. Halfway between rows of -0.2 and 0.6 the answer is 0.2,
    // while clamping the rows first would give 0.3.
    return {clampUnit(float(sum[0])), clampUnit(float(sum[1])), clampUnit(float(sum[2]))};
}

}  // namespace

TEST(ThumbnailColorOperations, CurvesAtEighteenPercentGreyAndTheirEnds) {
    const struct {
        const char* name;
        CS::EncodeFunction curve;
        float grey;
    } curves[] = {{"S-Log3", CS::sLog3Encode, 0.3995f},
                  {"Canon Log 2", CS::canonLog2Encode, 0.3983f},
                  {"V-Log", CS::vLogEncode, 0.4233f},
                  {"D-Log", CS::dLogEncode, 0.3988f},
                  {"F-Log2", CS::fLog2Encode, 0.3910f}};
    for (const auto& c : curves) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.curve(0.18f), c.grey, 1e-4f);
        // Through the operation: clamped, alpha 1, NaN and infinities come out within 0…1.
        const PLXPixelOperation operation = Ops::curve(c.curve);
        const RGBA<float> out = run(operation, 0.18f, kNaN, kInf);
        EXPECT_NEAR(out.red(), c.grey, 1e-4f);
        // NaN gives exactly 0, not the curve's own black. For S-Log3 that black is 95 / 1023,
        // about 0.093, so NaN has to be replaced after the encoding, not before it.
        EXPECT_EQ(out.green(), 0);
        EXPECT_EQ(out.blue(), 1);
        EXPECT_EQ(out.alpha(), 1);
        EXPECT_EQ(run(operation, -kInf, -kInf, -kInf).red(), 0);
    }
    // The frame pump's values: S-Log3 of 0.18 (of 0.162 really) about 0.40, of 0 the code 95.
    EXPECT_NEAR(CS::sLog3Encode(0.18f), 0.40f, 1e-3f);
    EXPECT_FLOAT_EQ(CS::sLog3Encode(0), 95.0f / 1023);
    // PQ: 1 is 100 cd/m²; 100 and above are the peak; 0, negatives and NaN are the curve's floor.
    EXPECT_NEAR(CS::pqEncode(1), 0.508f, 1e-3f);
    // PQ divides two terms that both grow with the input. Unless the input is limited first,
    // infinity over infinity would be NaN, and the result could not be the peak.
    for (float x : {100.0f, 101.0f, 1e30f, kInf}) EXPECT_FLOAT_EQ(run(Ops::curve(CS::pqEncode), x, x, x).red(), 1) << x;
    for (float x : {0.0f, -1.0f, -kInf, kNaN}) {
        // The floor is tiny but above 0, so the clamp to 0…1 leaves it as it is. The check after
        // this one calls the curve directly, without the operation around it.
        EXPECT_NEAR(run(Ops::curve(CS::pqEncode), x, x, x).red(), 7.3e-7f, 0.1e-7f) << x;
        EXPECT_FLOAT_EQ(CS::pqEncode(x), std::pow(0.8359375f, 78.84375f)) << x;
    }
}

TEST(ThumbnailColorOperations, CurvesJoinTheirSegmentsAndInvertTheirDecoding) {
    // F-Log2 meets itself at 0.000889.
    EXPECT_NEAR(CS::fLog2Encode(std::nextafter(0.000889f, 0.0f)), 0.10069f, 2e-5f);
    EXPECT_NEAR(CS::fLog2Encode(0.000889f), 0.10069f, 2e-5f);
    // nextafter gives the closest float below the join, so the two calls fall on either side of it
    // with almost equal inputs. A larger difference in output would be a step in the curve.
    EXPECT_NEAR(CS::vLogEncode(std::nextafter(0.01f, 0.0f)), CS::vLogEncode(0.01f), 1e-5f);
    EXPECT_NEAR(CS::dLogEncode(0.0078f), CS::dLogEncode(std::nextafter(0.0078f, 1.0f)), 1e-4f);
    EXPECT_NEAR(CS::sLog3Encode(std::nextafter(0.0125f, 0.0f)), CS::sLog3Encode(0.0125f), 1e-5f);
    // Canon Log 2 is odd about its black.
    const float black = 0.092864126f;
    for (float x : {0.001f, 0.18f, 2.5f})
        EXPECT_FLOAT_EQ(CS::canonLog2Encode(-x) - black, black - CS::canonLog2Encode(x));
    // The decoding curves of the colour science read the codes back.
    for (float x : {0.0f, 0.01f, 0.18f, 0.9f, 4.0f}) {
        SCOPED_TRACE(x);
        // The encoder scales its input by 0.9, so decoding returns 0.9 · x: 0.18 comes back as
        // 0.162. The tolerance grows with x, from 1e-5 at 0 to 5e-5 at 4.
        EXPECT_NEAR(XQVKColorScience::sonySLog3ToLinear(CS::sLog3Encode(x)), 0.9f * x, 1e-5f * (1 + x));
        EXPECT_NEAR(XQVKColorScience::canonLog2ToLinear(CS::canonLog2Encode(x)), x, 1e-5f * (1 + x));
        EXPECT_NEAR(CS::linearizeFunc(PLXColorTransfer::smpteST2084)(CS::pqEncode(x)), x, 2e-4f * (1 + x));
        // At x = 4 the code lies above 1, so the round trip holds only if neither the encoder nor
        // the decoder clamps.
        EXPECT_NEAR(CS::linearizeFunc(PLXColorTransfer::ituR709_2)(CS::bt709Encode(x)), x, 1e-5f * (1 + x));
    }
}

TEST(ThumbnailColorOperations, LookupIsTheKitsTrilinearOneWithinTheFormula) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    // Identity tables give their input back, on and between grid points.
    for (qint64 size : {2, 17, 33}) {
        SCOPED_TRACE(size);
        // The LUT is a temporary that ends with this statement, while the operation is used in the
        // loop below. The table made from it therefore has to hold its own rows, and the operation
        // has to keep that table alive.
        const PLXPixelOperation operation = Ops::lut(makeThumbnailLUT(identityLUT(size)));
        for (int n = 0; n < 200; ++n) {
            const float r = unit(random), g = unit(random), b = unit(random);
            const RGBA<float> out = run(operation, r, g, b);
            EXPECT_NEAR(out.red(), r, 1e-6f);
            EXPECT_NEAR(out.green(), g, 1e-6f);
            EXPECT_NEAR(out.blue(), b, 1e-6f);
            EXPECT_EQ(out.alpha(), 1);
        }
        const RGBA<float> grid = run(operation, 1, 0, 0.5f);
        EXPECT_EQ(grid.red(), 1);
        EXPECT_EQ(grid.green(), 0);
    }
    // Tables that bend: the lookup agrees with the formula, also where rows lie outside 0…1 (results clamped).
    std::uniform_real_distribution<double> wide(-0.2, 1.2);
    for (qint64 size : {2, 5, 17}) {
        SCOPED_TRACE(size);
        const LUT table = makeLUT(size, [&](qint64, qint64, qint64) {
            return RGBTuple{wide(random), wide(random), wide(random)};
        });
        const PLXPixelOperation operation = Ops::lut(makeThumbnailLUT(table));
        for (int n = 0; n < 300; ++n) {
            const float r = unit(random), g = unit(random), b = unit(random);
            const auto expected = referenceLookup(table, r, g, b);
            const RGBA<float> out = run(operation, r, g, b);
            ASSERT_NEAR(out.red(), expected[0], 1e-6f) << r << " " << g << " " << b;
            ASSERT_NEAR(out.green(), expected[1], 1e-6f);
            ASSERT_NEAR(out.blue(), expected[2], 1e-6f);
        }
    }
    // The incoming values are clamped first; NaN reads as 0.
    const PLXPixelOperation identity = Ops::lut(makeThumbnailLUT(identityLUT(17)));
    // Without the clamp, 7 would be position 112 on an axis whose last index is 16.
    const RGBA<float> clamped = run(identity, kNaN, -3, 7);
    EXPECT_EQ(clamped.red(), 0);
    EXPECT_EQ(clamped.green(), 0);
    EXPECT_EQ(clamped.blue(), 1);
}

TEST(ThumbnailColorOperations, TablesTheLookupCannotReadAreRefused) {
    const auto zero = [](qint64, qint64, qint64) { return RGBTuple{}; };
    // A 1D table of 17 rows, sizes 0, 1 and 257, a short table and one row too many.
    std::vector<RGBTuple> curveRows(17);
    std::vector<RGBTuple> shortRows(26), longRows(28);
    // Matching the row count is not enough: sizes 0 and 1 come with exactly 0 and 1 rows and are
    // still refused. 2^40 cubed is 2^120, which wraps to 0 in 64 bits and would match the empty
    // row list, so the size has to be limited before it is cubed. The 1D table has 17 rows where a
    // cube needs 17³ = 4913.
    const LUT refused[] = {
        LUT(std::nullopt, std::nullopt, LUTSize{LUTDimensions::LUT_1D_SIZE, 17}, curveRows),
        LUT(std::nullopt, std::nullopt, LUTSize{LUTDimensions::LUT_3D_SIZE, 0}, {}),
        makeLUT(1, zero),
        LUT(std::nullopt, std::nullopt, LUTSize{LUTDimensions::LUT_3D_SIZE, 257}, {}),
        LUT(std::nullopt, std::nullopt, LUTSize{LUTDimensions::LUT_3D_SIZE, 3}, shortRows),
        LUT(std::nullopt, std::nullopt, LUTSize{LUTDimensions::LUT_3D_SIZE, 3}, longRows),
        LUT(std::nullopt, std::nullopt, LUTSize{LUTDimensions::LUT_3D_SIZE, qint64(1) << 40}, {}),
    };
    for (const LUT& table : refused) {
        EXPECT_THROW(makeThumbnailLUT(table), LUTParsingErrors) << table.type().size;
    }
    // The declared kind is not read: a table of N³ rows declared 1D is a cube.
    EXPECT_NE(makeThumbnailLUT(makeLUT(3, zero, LUTDimensions::LUT_1D_SIZE)), nullptr);
    EXPECT_NE(makeThumbnailLUT(makeLUT(2, zero)), nullptr);
}

TEST(ThumbnailColorOperations, Rec709WithAndWithoutToneMapping) {
    const CS::LinearizeFunction linear = CS::linearizeFunc(PLXColorTransfer::linear);
    const RGBA<float> toneMapped = run(Ops::rec709(linear, kIdentity, true), 1, 1, 1);
    // 0.7055 is the Rec. 709 curve at 0.5, that is 1.099 · 0.5^0.45 - 0.099, so the tone mapping
    // takes 1 to 0.5 before the encoding.
    EXPECT_NEAR(toneMapped.red(), 0.7055f, 1e-4f);
    EXPECT_NEAR(toneMapped.blue(), 0.7055f, 1e-4f);
    EXPECT_EQ(toneMapped.alpha(), 1);
    EXPECT_FLOAT_EQ(run(Ops::rec709(linear, kIdentity, false), 1, 1, 1).green(), 1);
    // The segment below 0.018 and the matrix's place: before the curve, after the tone mapping.
    EXPECT_FLOAT_EQ(run(Ops::rec709(linear, kIdentity, false), 0.01f, 0, 0).red(), 0.045f);
    const float3x3 swapRedGreen{{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}};
    // The matrix turns (0.01, 0.5, 0) into (0.5, 0.01, 0). Green then falls in the straight
    // segment, 4.5 · 0.01 = 0.045, and red on the power segment.
    const RGBA<float> swapped = run(Ops::rec709(linear, swapRedGreen, false), 0.01f, 0.5f, 0);
    EXPECT_FLOAT_EQ(swapped.green(), 0.045f);
    EXPECT_FLOAT_EQ(swapped.red(), CS::bt709Encode(0.5f));
    // Every chain gives finite values within 0…1 for NaN and infinities, and alpha 1 whatever came in.
    const XQVKLutPtr table = makeThumbnailLUT(identityLUT(2));
    const PLXPixelOperation chains[] = {
        Ops::rec709(CS::linearizeFunc(PLXColorTransfer::smpteST2084), kIdentity, true),
        Ops::rec709(CS::linearizeFunc(PLXColorTransfer::sonySLog3), swapRedGreen, false),
        Ops::curve(CS::sLog3Encode, table),
        Ops::gamutAndCurve(swapRedGreen, CS::canonLog2Encode),
        Ops::gamutAndCurve(kIdentity, CS::pqEncode, table),
        Ops::lut(table),
    };
    for (const PLXPixelOperation& chain : chains) {
        for (float v : {kNaN, kInf, -kInf, 0.5f}) {
            // Zero times NaN or infinity is NaN, so even the identity matrix can spread a bad red
            // or blue into green. That is why green goes in as a plain 0.5 and is checked as well.
            const RGBA<float> out = run(chain, v, 0.5f, v, kNaN);
            // NaN fails both comparisons, so this one condition catches NaN as well as values out
            // of range.
            for (float c : {out.red(), out.green(), out.blue()}) EXPECT_TRUE(c >= 0 && c <= 1) << v << " → " << c;
            EXPECT_EQ(out.alpha(), 1);
        }
    }
}

TEST(ThumbnailColorOperations, GamutThenCurveThenLookup) {
    const float3x3 halve{{{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}}};
    // An inverting table after the curve.
    const XQVKLutPtr invert = makeThumbnailLUT(makeLUT(2, [](qint64 i, qint64 j, qint64 k) {
        return RGBTuple{1.0 - i, 1.0 - j, 1.0 - k};
    }));
    // The order shows in the number: 0.36 is halved to 0.18, encoded to about 0.4233 and inverted
    // to about 0.5767. Halving after the curve would give a different result.
    const RGBA<float> out = run(Ops::gamutAndCurve(halve, CS::vLogEncode, invert), 0.36f, 0.36f, 0.36f);
    EXPECT_NEAR(out.red(), 1 - CS::vLogEncode(0.18f), 1e-6f);
    EXPECT_NEAR(run(Ops::curve(CS::dLogEncode, invert), 0.18f, 0, 0).red(), 1 - CS::dLogEncode(0.18f), 1e-6f);
}

TEST(FittedSize, BoxesKeepTheAspectWithEvenSides) {
    // Each side is rounded down to an even number: 3840 × 2160 into 333 is 333 × 187.3, hence 332
    // × 186. A small box can lose a side this way, as 2 × 1.125 becomes 2 × 0. Rounding goes
    // toward minus infinity, not toward zero: a width of -100 gives a height of -56.25, which
    // becomes -58.
    const struct {
        QSizeF base;
        double boxWidth, boxHeight;
        QSizeF expected;
    } cases[] = {
        {{3840, 2160}, 320, 320, {320, 180}},
        {{3840, 2160}, 333, 333, {332, 186}},
        {{1920, 1080}, 1280, 720, {1280, 720}},
        {{1920, 1080}, 1000, 1000, {1000, 562}},
        {{1280, 720}, 1920, 1080, {1920, 1080}},
        {{1920, 1080}, 1920, 1080, {1920, 1080}},
        {{1920, 1080}, 1, 1, {0, 0}},
        {{1920, 1080}, 0, 720, {0, 0}},
        {{1920, 1080}, 2, 2, {2, 0}},
        {{1440, 1080}, 1920, 1080, {1440, 1080}},
        {{1, 10000}, 320, 320, {0, 320}},
        {{1920, 1080}, -100, 720, {-100, -58}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fittedSize(c.base, c.boxWidth, c.boxHeight), c.expected)
            << c.base.width() << "×" << c.base.height() << " into " << c.boxWidth << "×" << c.boxHeight;
    }
    EXPECT_EQ(usablePixelSize({1000, 562}), (PLXPixelSize{1000, 562}));
    EXPECT_EQ(usablePixelSize({16384, 1}), (PLXPixelSize{16384, 1}));
    // A fitted size with a side of 0 or less ends here as no size. 2147483648 is one more than a
    // 32-bit int holds, so range, NaN and infinity have to be checked before any conversion to
    // int. 2.5 is refused, not rounded.
    for (QSizeF refused :
         {QSizeF(0, 2), QSizeF(2, -2), QSizeF(2, 16386), QSizeF(2147483648.0, 2), QSizeF(std::nan(""), 2),
          QSizeF(2.5, 2), QSizeF(std::numeric_limits<double>::infinity(), 2)}) {
        EXPECT_EQ(usablePixelSize(refused), std::nullopt) << refused.width() << "×" << refused.height();
    }
}
