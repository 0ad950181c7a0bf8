/*
 * Answers colour queries by lookup: a set of primaries, a matrix standard or a transfer
 * characteristic selects a matrix reference or a plain function pointer. One macro list of gamuts
 * generates the enum, the selecting switch and the accessors, so the three cannot drift apart. The
 * RGB and XYZ matrices share one table, filled on first use and only read afterwards, so no set-up
 * call is needed. The curves delegate to the shared colour science, and some rescale its linear
 * values on the way.
 */
#include "PellixKit/Media/PLXColorScience.h"

#include <algorithm>
#include <cmath>

#include "Frameworks/XQVKTranscode/XQVKColorScience.h"

namespace PellixKit {

namespace XCS = XQVKColorScience;

// Each fused step rounds once, so reordering the columns or writing plain products and sums can
// change the last bits of a result.
float3 operator*(const float3x3& m, const float3& v) {
    float3 result{};
    for (std::size_t i = 0; i < 3; ++i) result[i] = std::fmaf(m[0][i], v[0], 0.0f);
    for (std::size_t i = 0; i < 3; ++i) result[i] = std::fmaf(m[1][i], v[1], result[i]);
    for (std::size_t i = 0; i < 3; ++i) result[i] = std::fmaf(m[2][i], v[2], result[i]);
    return result;
}

// Reads left to right, unlike the matrix-vector product above: (a * b) * v equals b * (a * v),
// apart from rounding.
float3x3 operator*(const float3x3& a, const float3x3& b) { return {{b * a[0], b * a[1], b * a[2]}}; }

namespace {

// The whites as the colour tables publish them.
constexpr XCS::TristimulusXYZ kD65XYZ{0.9504175, 1, 1.088808};
constexpr XCS::TristimulusXYZ kDCIWhiteXYZ{0.8946, 1, 0.954};

// The enumerators double as table indexes, starting at rec709 = 0, and the closing count gives the
// tables their length, so it must stay last.
enum class Gamut {
#define PLX_GAMUT_CASE(prefix, primaries) prefix,
    PLX_COLOR_SCIENCE_GAMUTS(PLX_GAMUT_CASE)
#undef PLX_GAMUT_CASE
        count
};

// Listing one primaries case under two gamuts would not compile, since the generated switch would
// repeat a label.
std::optional<Gamut> gamutFor(PLXColorPrimaries primaries) {
    switch (primaries) {
#define PLX_GAMUT_SELECTION(prefix, primariesCase) \
    case PLXColorPrimaries::primariesCase:         \
        return Gamut::prefix;
        PLX_COLOR_SCIENCE_GAMUTS(PLX_GAMUT_SELECTION)
#undef PLX_GAMUT_SELECTION
        default:
            return std::nullopt;
    }
}

// Transposes while narrowing, because the source is indexed by row and float3x3 by column:
// rows[0][2] lands in m[2][0].
float3x3 toFloat(const XCS::Matrix3& rows) {
    float3x3 m{};
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < 3; ++column) m[column][row] = float(rows[row][column]);
    return m;
}

struct GamutMatrices {
    float3x3 rgb2xyz[std::size_t(Gamut::count)];
    float3x3 xyz2rgb[std::size_t(Gamut::count)];
};

// Built in double precision from the chromaticities and rounded once.
GamutMatrices buildGamutMatrices() {
    // Zero-initialised, so a gamut whose primaries are found in neither table below keeps all-zero
    // matrices.
    GamutMatrices matrices{};
    for (PLXColorPrimaries primaries : allCases<PLXColorPrimaries>()) {
        const std::optional<Gamut> gamut = gamutFor(primaries);
        if (!gamut) continue;
        const auto code = std::int32_t(rawValue(primaries));
        // The H.273 table is asked first, so the camera table decides only for codes the first
        // does not know.
        std::optional<XCS::Primaries> known = XCS::h273Primaries(code);
        if (!known) known = XCS::cameraPrimaries(code);
        if (!known) continue;
        const XCS::TristimulusXYZ white = known->white == XCS::WhitePoint::d65   ? kD65XYZ
                                          : known->white == XCS::WhitePoint::dci ? kDCIWhiteXYZ
                                                                                 : XCS::whiteOf(XCS::kACESWhite);
        // The inverse is taken from the double-precision matrix, not from its rounded copy, so
        // rounding error does not pass through the inversion.
        const XCS::Matrix3 rgb2xyz = XCS::normalisedPrimaryMatrix(known->gamut, white);
        matrices.rgb2xyz[std::size_t(*gamut)] = toFloat(rgb2xyz);
        matrices.xyz2rgb[std::size_t(*gamut)] = toFloat(XCS::inverse(rgb2xyz));
    }
    return matrices;
}

const GamutMatrices& gamutMatrices() {
    // A function-local static is initialised once even when several threads arrive together, and
    // the reference stays valid until the program's static objects are destroyed.
    static const GamutMatrices matrices = buildGamutMatrices();
    return matrices;
}

float identity(float x) { return x; }
float bt709(float x) { return XCS::bt709ToLinear(x); }
// Mirrors pqEncode's division by 100: the curve's peak, 1, becomes 100, and a hundredth of the
// peak becomes 1.
float pq(float x) { return XCS::pqToLinear(x) * 100; }
// Twelve times the published scene light; the base is a rounded e.
float hlg(float x) {
    return 12 * XCS::hlgToLinear(x, [](float e) { return std::pow(2.71828f, e); });
}

}  // namespace

// For rec709 this defines rec709_rgb2xyz() and rec709_xyz2rgb(), both reading the slot
// Gamut::rec709.
#define PLX_DEFINE_GAMUT_MATRICES(prefix, primaries)                \
    const float3x3& PLXColorScience::prefix##_rgb2xyz() {           \
        return gamutMatrices().rgb2xyz[std::size_t(Gamut::prefix)]; \
    }                                                               \
    const float3x3& PLXColorScience::prefix##_xyz2rgb() { return gamutMatrices().xyz2rgb[std::size_t(Gamut::prefix)]; }
PLX_COLOR_SCIENCE_GAMUTS(PLX_DEFINE_GAMUT_MATRICES)
#undef PLX_DEFINE_GAMUT_MATRICES

namespace {

// The references point at static class constants, so they outlive the temporary pair from which
// the two accessors below return them.
struct YCbCrPair {
    const float3x3& toRGB;
    const float3x3& toYCbCr;
};

YCbCrPair ycbcrPair(PLXColorMatrix matrix) {
    switch (matrix) {
        case PLXColorMatrix::ituR_601_4:
        case PLXColorMatrix::smpte240M_1995:
            return {PLXColorScience::rec601_ycbcr2rgb, PLXColorScience::rec601_rgb2ycbcr};
        case PLXColorMatrix::bt2020_NCL:
        case PLXColorMatrix::bt2020_CL:
            return {PLXColorScience::bt2020_ycbcr2rgb, PLXColorScience::bt2020_rgb2ycbcr};
        default:
            return {PLXColorScience::rec709_ycbcr2rgb, PLXColorScience::rec709_rgb2ycbcr};
    }
}

}  // namespace

const float3x3& PLXColorScience::ycbcr2rgb(PLXColorMatrix matrix) { return ycbcrPair(matrix).toRGB; }

const float3x3& PLXColorScience::rgb2ycbcr(PLXColorMatrix matrix) { return ycbcrPair(matrix).toYCbCr; }

PLXColorScience::LinearizeFunction PLXColorScience::linearizeFunc(PLXColorTransfer transfer) {
    switch (transfer) {
        case PLXColorTransfer::linear:
            return identity;
        case PLXColorTransfer::ituR709_2:
            return bt709;
        case PLXColorTransfer::smpte240M_1995:
            return XCS::smpte240MToLinear;
        case PLXColorTransfer::bt2020_10:
        case PLXColorTransfer::bt2020_12:
            return XCS::bt2020ToLinear;
        case PLXColorTransfer::smpteST2084:
            return pq;
        case PLXColorTransfer::aribSTD_B67:
            return hlg;
        case PLXColorTransfer::arriLogC:
            return XCS::arriLogC3ToLinear;
        case PLXColorTransfer::arriLogC4:
            return XCS::arriLogC4ToLinear;
        case PLXColorTransfer::sonySLog3:
            return XCS::sonySLog3ToLinear;
        case PLXColorTransfer::bmdFilm:
            return XCS::bmdFilmToLinear;
        case PLXColorTransfer::redLog3G10:
            return XCS::redLog3G10ToLinear;
        case PLXColorTransfer::canonCLog2:
            return XCS::canonLog2ToLinear;
        case PLXColorTransfer::canonCLog3:
            return XCS::canonLog3ToLinear;
        case PLXColorTransfer::appleProResLog:
            return XCS::appleLogToLinear;
        default:
            return nullptr;
    }
}

float PLXColorScience::sLog3Encode(float x) { return XCS::sonySLog3FromLinear(0.9f * x); }
float PLXColorScience::canonLog2Encode(float x) { return XCS::canonLog2FromLinear(x); }
float PLXColorScience::vLogEncode(float x) { return XCS::panasonicVLogFromLinear(x); }
float PLXColorScience::dLogEncode(float x) { return XCS::djiDLogFromLinear(x); }
float PLXColorScience::fLog2Encode(float x) { return XCS::fujiFLog2FromLinear(x); }
// The test x > 0 is false for NaN, which therefore becomes 0 before std::min sees it. An input of
// 50 reaches the curve as 0.5, and 250 is limited to 100 and reaches it as 1.
float PLXColorScience::pqEncode(float x) {
    // 1 is 100 cd/m², a hundredth of the curve's peak.
    return XCS::pqFromLinear((x > 0 ? std::min(x, 100.0f) : 0.0f) / 100);
}
float PLXColorScience::bt709Encode(float x) { return XCS::bt709FromLinear(x); }

std::optional<float3x3> PLXColorScience::rgb2rgbMatrixForPrimaryConversion(PLXColorPrimaries srcPrimaries,
                                                                           PLXColorPrimaries dstPrimaries) {
    const std::optional<Gamut> source = gamutFor(srcPrimaries), destination = gamutFor(dstPrimaries);
    // Both sides are checked before either optional is dereferenced, and a refused pair does not
    // trigger the building of the tables.
    if (!source || !destination) return std::nullopt;
    const GamutMatrices& matrices = gamutMatrices();
    // The left operand applies first: source RGB to XYZ, then XYZ to destination RGB. Where the
    // two whites differ, source (1, 1, 1) does not come out as (1, 1, 1).
    return matrices.rgb2xyz[std::size_t(*source)] * matrices.xyz2rgb[std::size_t(*destination)];
}

}  // namespace PellixKit
