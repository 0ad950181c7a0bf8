/*
 * Mixes four neighbouring pixel values bilinearly and converts single pixels between Y'CbCr and
 * RGB, for integer and float channels. Integer conversions divide by full scale, share the float
 * matrix step with the float channel, then clamp and scale back. Mixing has separate paths:
 * fixed-point sums for integers, fused float arithmetic for float. Nothing here keeps state
 * between calls.
 */
#include "PellixKit/Media/PLXImagePixel.h"

#include <cmath>

#include "PellixKit/Media/PLXColorScience.h"

namespace PellixKit {

namespace {

// fmaxf then fminf: NaN becomes 0, so no NaN reaches an integer conversion.
float clampUnit(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

float3 clampUnit(const float3& v) { return {clampUnit(v[0]), clampUnit(v[1]), clampUnit(v[2])}; }

template <typename Raw>
float3 normalised(const PLXSIMD3<Raw>& v, float s) {
    return {float(v[0]) / s, float(v[1]) / s, float(v[2]) / s};
}

// Clamped, times the full scale, truncated.
template <typename Raw>
PLXSIMD3<Raw> toChannel(const float3& v, float s) {
    // Clamping must come before the casts, since converting a float outside the integer type's
    // range is undefined in C++.
    const float3 c = clampUnit(v);
    // With a full scale of 255, 0.5 gives 127.5 and is stored as 127.
    return {Raw(c[0] * s), Raw(c[1] * s), Raw(c[2] * s)};
}

constexpr float3 kYCbCrOffsets{0.0625f, 0.5f, 0.5f};

float3 ycbcrToRGB(float3 v, PLXColorMatrix matrix) {
    // The offsets come off before the matrix and, in rgbToYCbCr, go on after it; swapping either
    // order would send the offsets through the matrix too.
    for (std::size_t i = 0; i < 3; ++i) v[i] -= kYCbCrOffsets[i];
    return PLXColorScience::ycbcr2rgb(matrix) * v;
}

float3 rgbToYCbCr(const float3& v, PLXColorMatrix matrix) {
    float3 ycc = PLXColorScience::rgb2ycbcr(matrix) * v;
    for (std::size_t i = 0; i < 3; ++i) ycc[i] += kYCbCrOffsets[i];
    return ycc;
}

// wx moves the mix from p00 towards p01, wy towards p10. For wx 0.25 and wy 0.5 the weights are
// 0.375, 0.125, 0.375 and 0.125.
struct BilinearWeights {
    float w00, w01, w10, w11;
};

BilinearWeights weights(float wx, float wy) { return {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy}; }

}  // namespace

namespace detail {

template <typename Raw>
PLXSIMD4<Raw> PLXIntegerChannelOperations<Raw>::lerp2dSimdNative(const PLXSIMD4<Raw>& p00, const PLXSIMD4<Raw>& p01,
                                                                 const PLXSIMD4<Raw>& p10, const PLXSIMD4<Raw>& p11,
                                                                 float wx, float wy, PLXColorMatrix) {
    // Fractions outside 0 to 1 (or NaN) would make weights the lanes cannot hold.
    const BilinearWeights w = weights(clampUnit(wx), clampUnit(wy));
    const auto w00 = std::int32_t(w.w00 * 256), w01 = std::int32_t(w.w01 * 256), w10 = std::int32_t(w.w10 * 256),
               w11 = std::int32_t(w.w11 * 256);
    PLXSIMD4<Raw> result{};
    for (std::size_t lane = 0; lane < 4; ++lane) {
        const std::int32_t sum = std::int32_t(p00[lane]) * w00 + std::int32_t(p01[lane]) * w01 +
                                 std::int32_t(p10[lane]) * w10 + std::int32_t(p11[lane]) * w11;
        // The weights total at most 256, so even 65535 in all four corners stays within 32 bits.
        // At wx = wy = 0.3 they are 125, 53, 53 and 23, so four corners of 255 give 64770 >> 8 =
        // 253.
        result[lane] = Raw(sum >> 8);
    }
    return result;
}

// UInt10 shares the 16-bit code, so `scaling`, not Raw, must set the range: 1023 keeps results
// within ten bits.
template <typename Raw>
PLXSIMD3<Raw> PLXIntegerChannelOperations<Raw>::ycbcrTorgb(const PLXSIMD3<Raw>& ycbcr, Raw scaling,
                                                           PLXColorMatrix matrix) {
    const auto s = float(scaling);
    return toChannel<Raw>(ycbcrToRGB(normalised(ycbcr, s), matrix), s);
}

template <typename Raw>
PLXSIMD3<Raw> PLXIntegerChannelOperations<Raw>::rgbToycbcr(const PLXSIMD3<Raw>& rgb, Raw scaling,
                                                           PLXColorMatrix matrix) {
    const auto s = float(scaling);
    return toChannel<Raw>(rgbToYCbCr(normalised(rgb, s), matrix), s);
}

// The member templates are defined in this source file, so other files link against these two
// instantiations; another Raw type needs its own line.
template struct PLXIntegerChannelOperations<std::uint8_t>;
template struct PLXIntegerChannelOperations<std::uint16_t>;

}  // namespace detail

PLXSIMD4<float> PLXChannel<float>::lerp2dSimdNative(const PLXSIMD4<float>& p00, const PLXSIMD4<float>& p01,
                                                    const PLXSIMD4<float>& p10, const PLXSIMD4<float>& p11, float wx,
                                                    float wy, PLXColorMatrix) {
    // Unlike the integer mix, fractions are not clamped: values outside 0 to 1 extrapolate, and
    // NaN carries into the result.
    const BilinearWeights w = weights(wx, wy);
    PLXSIMD4<float> result{};
    for (std::size_t lane = 0; lane < 4; ++lane) {
        float sum = p00[lane] * w.w00;
        sum = std::fmaf(p01[lane], w.w01, sum);
        sum = std::fmaf(p10[lane], w.w10, sum);
        result[lane] = std::fmaf(p11[lane], w.w11, sum);
    }
    return result;
}

PLXSIMD3<float> PLXChannel<float>::ycbcrTorgb(const PLXSIMD3<float>& ycbcr, float, PLXColorMatrix matrix) {
    // Only the result is clamped; the input may lie outside 0 to 1.
    return clampUnit(ycbcrToRGB(ycbcr, matrix));
}

PLXSIMD3<float> PLXChannel<float>::rgbToycbcr(const PLXSIMD3<float>& rgb, float, PLXColorMatrix matrix) {
    return clampUnit(rgbToYCbCr(rgb, matrix));
}

}  // namespace PellixKit
