// The media kit's fixed colour arithmetic in single precision: RGB ↔ XYZ matrices of sixteen gamuts, the
// Y'CbCr matrices of three matrix standards, a decoding function per transfer characteristic and the matrix
// that moves linear RGB between two sets of primaries. Built on the program's one colour science
// (Frameworks/XQVKTranscode/XQVKColorScience.h); the gamut matrices are built once, on first use.
#pragma once

#include <cstddef>
#include <optional>

#include "PellixKit/Media/PLXMediaTypes.h"
#include "PellixKit/Media/PLXSIMD.h"

namespace PellixKit {

// A 3×3 matrix of floats stored as three columns; column j is the image of the j-th unit vector, so the
// matrix applies to column vectors.
struct float3x3 {
    float3 columns[3];

    constexpr float3& operator[](std::size_t column) { return columns[column]; }
    constexpr const float3& operator[](std::size_t column) const { return columns[column]; }
    friend constexpr bool operator==(const float3x3&, const float3x3&) = default;
};

// m · v, as fused multiply-adds per component: column 0 times v[0] onto 0, then column 1 times v[1], then
// column 2 times v[2].
float3 operator*(const float3x3& m, const float3& v);
// The matrix that applies `a` first and `b` second (b · a in conventional notation): column k of the result
// is b · (column k of a).
float3x3 operator*(const float3x3& a, const float3x3& b);

// Each gamut's constant prefix and the primaries case that selects it.
#define PLX_COLOR_SCIENCE_GAMUTS(X)       \
    X(rec709, ituR709_2)                  \
    X(smpteC, smpteC)                     \
    X(smpte240M, smpte240M)               \
    X(rec2020, smpteBT2020)               \
    X(P3, dciP3)                          \
    X(P365, dciP3D65)                     \
    X(SGamut3, sonySGamut)                \
    X(SGamut3cine, sonySGamutCine)        \
    X(BMDCameraWide, bmdCameraWide)       \
    X(REDWideGamut, redWideGGamut)        \
    X(AlexaWideGamut, arriWide)           \
    X(AlexaWideGamut4, arriWide4)         \
    X(CanonCinemaGamut, canonCinemaGamut) \
    X(AP01, ap01)                         \
    X(VGammut, panasonicVGamut)           \
    X(DGammut, djiDGamut)

class PLXColorScience {
public:
    PLXColorScience() = delete;

#define PLX_DECLARE_GAMUT_MATRICES(prefix, primaries) \
    static const float3x3& prefix##_rgb2xyz();        \
    static const float3x3& prefix##_xyz2rgb();
    PLX_COLOR_SCIENCE_GAMUTS(PLX_DECLARE_GAMUT_MATRICES)
#undef PLX_DECLARE_GAMUT_MATRICES

    // Y'CbCr matrices with the narrow-range scale inside: the matrices to RGB take (Y' − 0.0625, Cb − 0.5,
    // Cr − 0.5) in normalised units, the matrices to Y'CbCr give (Y', Cb, Cr) before those offsets are added.
    static constexpr float3x3 rec709_ycbcr2rgb{
        {{1.164f, 1.164f, 1.164f}, {0, -0.2133f, 2.1124f}, {1.793f, -0.5329f, 0}}};
    static constexpr float3x3 rec709_rgb2ycbcr{
        {{0.18259f, -0.10064f, 0.43921f}, {0.61423f, -0.33857f, -0.39894f}, {0.06201f, 0.43921f, -0.040273f}}};
    static constexpr float3x3 rec601_ycbcr2rgb{
        {{1.164f, 1.164f, 1.164f}, {0, -0.3918f, 2.0172f}, {1.596f, -0.8129f, 0}}};
    static constexpr float3x3 rec601_rgb2ycbcr{
        {{0.25679f, -0.14822f, 0.43921f}, {0.50413f, -0.29099f, -0.36779f}, {0.09791f, 0.43921f, -0.071426f}}};
    static constexpr float3x3 bt2020_ycbcr2rgb{
        {{1.164f, 1.164f, 1.164f}, {0, -0.1873261f, 2.141772f}, {1.678674f, -0.6504243f, 0}}};
    static constexpr float3x3 bt2020_rgb2ycbcr{{{0.2256129f, -0.1226554f, 0.4392157f},
                                                {0.5822824f, -0.3165603f, -0.4038902f},
                                                {0.05092824f, 0.4392157f, -0.0353255f}}};

    // The pair every user of the Y'CbCr matrices picks by the description's matrix: `ituR_601_4` and
    // `smpte240M_1995` the rec601 pair, `bt2020_NCL` and `bt2020_CL` (no constant-luminance arithmetic) the
    // bt2020 pair, `unknown`, `ituR_709_2` and a value with no case the rec709 pair.
    static const float3x3& ycbcr2rgb(PLXColorMatrix matrix);
    static const float3x3& rgb2ycbcr(PLXColorMatrix matrix);

    // Encoded value → scene-linear value of one channel; callers apply it to R, G and B alike.
    using LinearizeFunction = float (*)(float);
    // The decoding function of a transfer characteristic; null (none) for `unknown`, `smpteST428_1`,
    // `bmdExtendedVideo`, `canonCLog1`, `smpte170M` (its caller has its own fallback) and a value with no case.
    static LinearizeFunction linearizeFunc(PLXColorTransfer transfer);

    // Scene-linear value → code value of one channel, unclamped (callers clamp): the kit's encoding curves, in
    // single precision. S-Log3 is taken of 0.9 times the value, Canon Log 2 of the value ÷ 0.9 (the inverse of its
    // decoding function); PQ has linear 1 at 100 cd/m² and limits the value to 0…100 first, NaN to 0.
    using EncodeFunction = float (*)(float);
    static float sLog3Encode(float x);
    static float canonLog2Encode(float x);
    static float vLogEncode(float x);
    static float dLogEncode(float x);
    static float fLog2Encode(float x);
    static float pqEncode(float x);
    // The BT.709 camera curve.
    static float bt709Encode(float x);

    // Linear RGB in the source primaries → linear RGB in the destination primaries: the source's rgb2xyz,
    // then the destination's xyz2rgb, with no chromatic adaptation between different whites. None when either
    // side has no matrix (`unknown`, `ebu3213`, a value with no case).
    static std::optional<float3x3> rgb2rgbMatrixForPrimaryConversion(PLXColorPrimaries srcPrimaries,
                                                                     PLXColorPrimaries dstPrimaries);
};

}  // namespace PellixKit
