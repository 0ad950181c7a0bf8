// The kit's colour science: the matrix operators' order, the gamut matrices against published values, the
// primaries conversion and the decoding curves at the points where their segments meet.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PellixKit/Media/PLXColorScience.h"
#include "tests/PellixKit/Media/MediaPrinters.h"

using namespace PellixKit;

namespace {

using P = PLXColorPrimaries;
using T = PLXColorTransfer;

// m[column][row] puts the column first, so each inner brace of `expected` is a column, and a
// matrix printed by rows has to be transposed before it goes in. The checks don't stop at the
// first mismatch, so one run shows all the entries that are off.
void expectColumns(const float3x3& m, const float3x3& expected, float tolerance) {
    for (std::size_t column = 0; column < 3; ++column)
        for (std::size_t row = 0; row < 3; ++row)
            EXPECT_NEAR(m[column][row], expected[column][row], tolerance) << "column " << column << " row " << row;
}

constexpr float3x3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// A transfer without a curve records a failure and gives NaN instead of calling through null. NaN
// compares false with everything, so the caller's own check fails too.
float decode(T transfer, float x) {
    const PLXColorScience::LinearizeFunction function = PLXColorScience::linearizeFunc(transfer);
    EXPECT_NE(function, nullptr) << caseNameView(transfer);
    return function ? function(x) : std::numeric_limits<float>::quiet_NaN();
}

}  // namespace

TEST(ColorScience, MatrixOperatorsApplyTheLeftOperandFirst) {
    const float3x3 scale{{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}};
    const float3x3 swapRedGreen{{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}};
    // Column j is the image of the j-th unit vector.
    EXPECT_EQ((swapRedGreen * float3{{1, 2, 3}}), (float3{{2, 1, 3}}));
    // scale first, then swap: (1, 1, 1) → (2, 3, 4) → (3, 2, 4).
    EXPECT_EQ(((scale * swapRedGreen) * float3{{1, 1, 1}}), (float3{{3, 2, 4}}));
    // The swap leaves (1, 1, 1) as it is, so only the scale shows. With the usual right-to-left
    // product this result and the one above would change places.
    EXPECT_EQ(((swapRedGreen * scale) * float3{{1, 1, 1}}), (float3{{2, 3, 4}}));
}

TEST(ColorScience, Rec709MatchesThePublishedColumns) {
    // The columns are the XYZ of red, green and blue. Added up they give white: 0.412391 +
    // 0.357594 + 0.180433 ≈ 0.950418 for X, and 1 for Y.
    expectColumns(
        PLXColorScience::rec709_rgb2xyz(),
        {{{0.412391f, 0.212639f, 0.019331f}, {0.357594f, 0.715188f, 0.119198f}, {0.180433f, 0.072173f, 0.950279f}}},
        2e-6f);
    expectColumns(
        PLXColorScience::rec709_xyz2rgb(),
        {{{3.240970f, -0.969218f, 0.055645f}, {-1.537383f, 1.875920f, -0.204031f}, {-0.498611f, 0.041554f, 1.057250f}}},
        2e-5f);
}

TEST(ColorScience, EveryGamutMapsWhiteToItsWhitePointAndInvertsExactly) {
    struct Gamut {
        const char* name;
        const float3x3& rgb2xyz;
        const float3x3& xyz2rgb;
        // XYZ scaled to Y = 1.
        float3 white;
    };
    // The ACES white is worked out from its chromaticity as x/y, 1, (1 − x − y)/y, about (0.95265,
    // 1, 1.00883).
    const float3 d65{0.9504175f, 1, 1.088808f}, dci{0.8946f, 1, 0.954f},
        aces{0.32168f / 0.33767f, 1, (1 - 0.32168f - 0.33767f) / 0.33767f};
// The prefix gives both the row's name and the two functions' names. Each row starts with the D65
// white, and the loop below replaces it where the gamut has another.
#define PLX_GAMUT_ROW(prefix, primaries) \
    {#prefix, PLXColorScience::prefix##_rgb2xyz(), PLXColorScience::prefix##_xyz2rgb(), d65},
    Gamut gamuts[] = {PLX_COLOR_SCIENCE_GAMUTS(PLX_GAMUT_ROW)};
#undef PLX_GAMUT_ROW
    // A gamut added to the list stops the test here until the count is changed, which is the
    // moment to see whether its white is D65.
    ASSERT_EQ(std::size(gamuts), 16u);
    for (Gamut& gamut : gamuts) {
        // The name is the prefix as the list spells it. Were it respelled there, the row would
        // keep D65 and fail the white check.
        if (std::string_view(gamut.name) == "P3") gamut.white = dci;
        if (std::string_view(gamut.name) == "AP01") gamut.white = aces;
        SCOPED_TRACE(gamut.name);
        const float3 white = gamut.rgb2xyz * float3{1, 1, 1};
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(white[i], gamut.white[i], 2e-6f);
        // The left operand applies first, so this goes from RGB to XYZ and back.
        expectColumns(gamut.rgb2xyz * gamut.xyz2rgb, kIdentity, 2e-6f);
    }
    // SMPTE 240M has SMPTE C's primaries.
    EXPECT_EQ(PLXColorScience::smpteC_rgb2xyz(), PLXColorScience::smpte240M_rgb2xyz());
    EXPECT_EQ(PLXColorScience::smpteC_xyz2rgb(), PLXColorScience::smpte240M_xyz2rgb());
}

TEST(ColorScience, PrimariesConversion) {
    const std::optional<float3x3> toBT2020 =
        PLXColorScience::rgb2rgbMatrixForPrimaryConversion(P::ituR709_2, P::smpteBT2020);
    ASSERT_TRUE(toBT2020);
    // The published BT.709 → BT.2020 matrix (ITU-R BT.2087).
    expectColumns(*toBT2020, {{{0.6274f, 0.0691f, 0.0164f}, {0.3293f, 0.9195f, 0.0880f}, {0.0433f, 0.0114f, 0.8956f}}},
                  1e-4f);
    // No chromatic adaptation: P3's DCI white is carried into a D65 gamut as it is.
    const std::optional<float3x3> fromP3 = PLXColorScience::rgb2rgbMatrixForPrimaryConversion(P::dciP3, P::ituR709_2);
    ASSERT_TRUE(fromP3);
    // The comparison is exact, so the result has to be this very product. P3's (1, 1, 1) comes out
    // near (0.886, 1.049, 0.854), not as the destination's white.
    EXPECT_EQ(*fromP3, PLXColorScience::P3_rgb2xyz() * PLXColorScience::rec709_xyz2rgb());

    for (P primaries : allCases<P>()) {
        SCOPED_TRACE(caseNameView(primaries));
        // These two have no matrix, so converting them gives nothing, even to themselves.
        const bool hasMatrix = primaries != P::unknown && primaries != P::ebu3213;
        const std::optional<float3x3> same = PLXColorScience::rgb2rgbMatrixForPrimaryConversion(primaries, primaries);
        ASSERT_EQ(same.has_value(), hasMatrix);
        if (same) expectColumns(*same, kIdentity, 2e-6f);
        // One side without a matrix is enough for an empty result, whichever side it is.
        EXPECT_FALSE(PLXColorScience::rgb2rgbMatrixForPrimaryConversion(primaries, P::ebu3213));
        EXPECT_FALSE(PLXColorScience::rgb2rgbMatrixForPrimaryConversion(P::unknown, primaries));
        EXPECT_FALSE(PLXColorScience::rgb2rgbMatrixForPrimaryConversion(primaries, static_cast<P>(3)));
    }
}

TEST(ColorScience, YCbCrMatrixPairsInvertEachOther) {
    using M = PLXColorMatrix;
    // Unknown and unlisted values fall back to Rec. 709, SMPTE 240M shares the Rec. 601 matrix,
    // and both BT.2020 variants share one.
    const std::pair<M, const float3x3*> selections[] = {{M::unknown, &PLXColorScience::rec709_ycbcr2rgb},
                                                        {M::ituR_709_2, &PLXColorScience::rec709_ycbcr2rgb},
                                                        {M::ituR_601_4, &PLXColorScience::rec601_ycbcr2rgb},
                                                        {M::smpte240M_1995, &PLXColorScience::rec601_ycbcr2rgb},
                                                        {M::bt2020_NCL, &PLXColorScience::bt2020_ycbcr2rgb},
                                                        {M::bt2020_CL, &PLXColorScience::bt2020_ycbcr2rgb},
                                                        {static_cast<M>(99), &PLXColorScience::rec709_ycbcr2rgb}};
    for (const auto& [matrix, expected] : selections) {
        SCOPED_TRACE(int(matrix));
        // Addresses are compared, so the function must return a reference to the shared constant;
        // an equal copy would fail.
        EXPECT_EQ(&PLXColorScience::ycbcr2rgb(matrix), expected);
        // The rounded constants of each pair agree to their rounding.
        expectColumns(PLXColorScience::rgb2ycbcr(matrix) * PLXColorScience::ycbcr2rgb(matrix), kIdentity, 5e-4f);
    }
}

TEST(ColorScience, DecodingFunctionsAtTheirJoins) {
    // These have no curve, so callers of linearizeFunc must be ready for null.
    for (T transfer :
         {T::unknown, T::smpteST428_1, T::bmdExtendedVideo, T::canonCLog1, T::smpte170M, static_cast<T>(3)}) {
        EXPECT_EQ(PLXColorScience::linearizeFunc(transfer), nullptr) << caseNameView(transfer);
    }
    for (T transfer : allCases<T>()) {
        const PLXColorScience::LinearizeFunction function = PLXColorScience::linearizeFunc(transfer);
        if (!function) continue;
        SCOPED_TRACE(caseNameView(transfer));
        // No curve traps on values outside its domain; NaN stays NaN so the clamp after it sends it to 0.
        EXPECT_TRUE(std::isnan(function(std::numeric_limits<float>::quiet_NaN())));
        (void)function(std::numeric_limits<float>::infinity());
        (void)function(-std::numeric_limits<float>::infinity());
        // Increasing over the code range.
        float previous = function(0);
        for (int code = 1; code <= 1023; ++code) {
            const float value = function(code / 1023.0f);
            // Equal neighbours pass, so a flat stretch is allowed, but a drop or a NaN ends the
            // test.
            ASSERT_GE(value, previous) << code;
            previous = value;
        }
    }

    EXPECT_EQ(decode(T::linear, -3.5f), -3.5f);
    EXPECT_EQ(decode(T::linear, 7.25f), 7.25f);
    // PQ peaks at 10000 cd/m², so a decoded 1 stands for 100 cd/m².
    EXPECT_FLOAT_EQ(decode(T::smpteST2084, 1), 100);
    EXPECT_EQ(decode(T::smpteST2084, -0.5f), 0);
    EXPECT_NEAR(decode(T::aribSTD_B67, 1), 11.99998f, 2e-5f);
    // The tolerance above reaches up to 12 itself; this check keeps the peak under it.
    EXPECT_LT(decode(T::aribSTD_B67, 1), 12);
    // The square-law half of HLG ends here: (0.5 / 0.5)² = 1, on a scale whose peak is about 12.
    EXPECT_FLOAT_EQ(decode(T::aribSTD_B67, 0.5f), 1);
    EXPECT_FLOAT_EQ(decode(T::ituR709_2, 0.0809f), 0.0809f / 4.5f);
    // 0.081 itself belongs to the power segment: (0.18 / 1.099)^2.222 ≈ 0.01794, slightly under
    // the 0.018 of the linear one. The two don't meet exactly, so each side has its own formula
    // here.
    EXPECT_FLOAT_EQ(decode(T::ituR709_2, 0.081f), std::pow((0.081f + 0.099f) / 1.099f, 2.2222223f));
    EXPECT_FLOAT_EQ(decode(T::smpte240M_1995, 0.09f), 0.09f * 0.25f);
    EXPECT_EQ(decode(T::bt2020_10, 0.5f), decode(T::bt2020_12, 0.5f));

    // Continuous where the segments meet.
    const float below = std::nextafter(0.08145f, 0.0f);
    // The linear side gives 0.08145 / 4.5 = 0.0181.
    EXPECT_NEAR(decode(T::bt2020_10, below), 0.0181f, 1e-4f);
    EXPECT_NEAR(decode(T::bt2020_10, 0.08145f), 0.0181f, 1e-4f);
    // The log curves place black above code 0, so lower codes decode to negative light, and a
    // clamp at 0 would fail here.
    EXPECT_NEAR(decode(T::canonCLog3, std::nextafter(0.09746547f, 0.0f)), -0.0126f, 1e-4f);
    EXPECT_NEAR(decode(T::canonCLog3, 0.09746547f), -0.0126f, 1e-4f);
    EXPECT_NEAR(decode(T::canonCLog3, 0.15277891f), decode(T::canonCLog3, std::nextafter(0.15277891f, 1.0f)), 1e-5f);
    EXPECT_NEAR(decode(T::canonCLog2, std::nextafter(0.092864126f, 0.0f)), 0, 1e-6f);
    EXPECT_NEAR(decode(T::arriLogC, 0.14965783f), decode(T::arriLogC, std::nextafter(0.14965783f, 1.0f)), 1e-5f);
    EXPECT_NEAR(decode(T::sonySLog3, std::nextafter(0.16736099f, 0.0f)), decode(T::sonySLog3, 0.16736099f), 1e-5f);
    EXPECT_NEAR(decode(T::bmdFilm, std::nextafter(0.13388377f, 0.0f)), decode(T::bmdFilm, 0.13388377f), 1e-5f);
    EXPECT_NEAR(decode(T::redLog3G10, 0), decode(T::redLog3G10, std::nextafter(0.0f, 1.0f)), 1e-5f);
    EXPECT_NEAR(decode(T::arriLogC4, std::nextafter(0.0f, -1.0f)), decode(T::arriLogC4, 0), 1e-5f);
    // Published mid grey: LogC3 at 0.391 and S-Log3 at 420/1023 are 18 % grey.
    EXPECT_NEAR(decode(T::arriLogC, 0.3910329f), 0.18f, 1e-4f);
    EXPECT_NEAR(decode(T::sonySLog3, 420.0f / 1023), 0.18f, 1e-4f);
    // Below 0 the curve holds one constant instead of running on down, even for minus infinity.
    for (float x : {-1e-6f, -0.5f, -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(decode(T::appleProResLog, x), -0.05641088f) << x;
    }
    EXPECT_NEAR(decode(T::appleProResLog, std::nextafter(0.20855531f, 0.0f)), decode(T::appleProResLog, 0.20855531f),
                1e-5f);
}
