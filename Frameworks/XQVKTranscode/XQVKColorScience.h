// The program's one colour arithmetic: the chromaticities of the gamuts the program knows, their white
// points, the normalised primary matrix that turns them into RGB → XYZ matrices, and the transfer curves.
// The effects engine converts pictures with it (H.273 codes, double precision, 1.0 = SDR reference white);
// the media kit's PLXColorScience builds its single-precision constants and decoding functions from it.
// Free of FFmpeg, so modules above the video kit may include it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace XQVKColorScience {

// Row-major, applied to column vectors: out[i] = Σ m[i][k] · in[k].
using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 multiply(const Matrix3& a, const Matrix3& b);
// The inverse of an invertible matrix (every normalised primary matrix is).
Matrix3 inverse(const Matrix3& m);

struct Chromaticity {
    double x, y;
};
struct TristimulusXYZ {
    double X, Y, Z;
};
struct Gamut {
    Chromaticity red, green, blue;
};

// The white of a chromaticity, with Y = 1.
constexpr TristimulusXYZ whiteOf(Chromaticity white) {
    return {white.x / white.y, 1, (1 - white.x - white.y) / white.y};
}

// RGB → XYZ for the primaries: column i is primary i's XYZ scaled so that RGB (1, 1, 1) gives the white.
Matrix3 normalisedPrimaryMatrix(const Gamut& gamut, const TristimulusXYZ& white);

// White points as chromaticities. Callers that publish a white as XYZ keep that constant and pass it to
// normalisedPrimaryMatrix themselves: the D65 of a published table may differ from whiteOf(kD65) in the
// fifth decimal.
inline constexpr Chromaticity kD65{0.3127, 0.3290};
inline constexpr Chromaticity kDCIWhite{0.314, 0.351};
inline constexpr Chromaticity kACESWhite{0.32168, 0.33767};

enum class WhitePoint { d65, dci, aces };

struct Primaries {
    Gamut gamut;
    WhitePoint white;
};

// The primaries of an H.273 colour-primaries code point (1, 5, 6, 7, 9, 11, 12); none for any other.
std::optional<Primaries> h273Primaries(std::int32_t code);
// The primaries of a camera or working gamut by the four-character code descriptions carry ("awg3", "awg4",
// "SGmt", "SGcn", "BMDW", "REDW", "Cano", "AP01", "paVG", "djiG"); none for any other.
std::optional<Primaries> cameraPrimaries(std::int32_t code);

// RGB → XYZ of an H.273 code point with its white from chromaticities; none for a code not in the table.
std::optional<Matrix3> rgbToXYZ(std::int32_t primaries);

// ---- Transfer curves. Templates where the effects engine (double) and the media kit (float) share a formula,
// so each evaluates it in its own precision; a value outside the curve's domain goes through the formula as it
// is (NaN stays NaN).

// ITU-R BT.709 (also SMPTE 170M and the engine's BT.2020): signal → scene light.
template <typename T>
T bt709ToLinear(T v) {
    return v < T(0.081) ? v / T(4.5) : std::pow((v + T(0.099)) / T(1.099), T(1) / T(0.45));
}
template <typename T>
T bt709FromLinear(T l) {
    return l < T(0.018) ? l * T(4.5) : T(1.099) * std::pow(l, T(0.45)) - T(0.099);
}

// SMPTE ST 2084 (PQ): signal → display light, 1 = 10 000 cd/m²; negative signals give 0.
template <typename T>
T pqToLinear(T v) {
    const T m1 = T(0.1593017578125), m2 = T(78.84375), c1 = T(0.8359375), c2 = T(18.8515625), c3 = T(18.6875);
    const T p = std::pow(std::max(v, T(0)), T(1) / m2);
    return std::pow(std::max(p - c1, T(0)) / (c2 - c3 * p), T(1) / m1);
}
template <typename T>
T pqFromLinear(T l) {
    const T m1 = T(0.1593017578125), m2 = T(78.84375), c1 = T(0.8359375), c2 = T(18.8515625), c3 = T(18.6875);
    const T y = std::pow(l, m1);
    return std::pow((c1 + c2 * y) / (T(1) + c3 * y), m2);
}

// ARIB STD-B67 (HLG): signal → scene light, 1 = peak. `exp` raises e to a power; the media kit's curve raises
// a rounded e instead.
inline constexpr double kHLGA = 0.17883277, kHLGB = 0.28466892, kHLGC = 0.55991073;
template <typename T, typename Exp>
T hlgToLinear(T v, Exp exp) {
    return v <= T(0.5) ? v * v / T(3) : (exp((v - T(kHLGC)) / T(kHLGA)) + T(kHLGB)) / T(12);
}
template <typename T>
T hlgToLinear(T v) {
    return hlgToLinear(v, [](T e) { return std::exp(e); });
}
template <typename T>
T hlgFromLinear(T e) {
    return e <= T(1) / T(12) ? std::sqrt(T(3) * e) : T(kHLGA) * std::log(T(12) * e - T(kHLGB)) + T(kHLGC);
}

// The effects engine's curves by H.273 transfer code, light relative to SDR reference white (1.0): PQ's
// 203 cd/m² and HLG's 0.2647 of peak are that white. Codes not in knownTransfer take the BT.709 curve.
bool knownTransfer(int transfer);
double toLinear(int transfer, double v);
double fromLinear(int transfer, double l);

// ---- Decoding curves of the camera and production transfer characteristics (signal → scene light), in
// single precision. A value outside the curve's segments takes the one marked "otherwise".

inline float smpte240MToLinear(float x) {
    return x < 0.0912f ? x * 0.25f : std::pow((x + 0.1115f) / 1.1115f, 1.0f / 0.45f);
}
// The 12-bit constants, for the 10-bit code point too.
inline float bt2020ToLinear(float x) {
    return x < 0.08145f ? x / 4.5f : std::pow((x + 0.0993f) / 1.0993f, 1.0f / 0.45f);
}
// ARRI LogC3 at EI 800.
inline float arriLogC3ToLinear(float x) {
    return x > 0.14965783f ? (std::pow(10.0f, (x - 0.385537f) / 0.24719f) - 0.052272f) / 5.555556f
                           : (x - 0.092809f) / 5.367655f;
}
inline float arriLogC4ToLinear(float x) {
    return x < 0 ? x * 0.11359722f - 0.018056994f
                 : (std::pow(2.0f, (x - 0.092864126f) * 14 / 0.9071359f + 6) - 64) / 2231.8264f;
}
inline float sonySLog3ToLinear(float x) {
    return x >= 0.16736099f ? std::pow(10.0f, (1023 * x - 420) / 261.5f) * 0.19f - 0.01f
                            : (1023 * x - 95) * 0.01125f / 76.2103f;
}
// Blackmagic Film Generation 5.
inline float bmdFilmToLinear(float x) {
    return x >= 0.13388377f ? std::exp((x - 0.5300133f) / 0.08692876f) - 0.0054940726f : (x - 0.09246575f) / 8.283606f;
}
inline float redLog3G10ToLinear(float x) {
    return x > 0 ? (std::pow(10.0f, x / 0.224282f) - 1) / 155.97533f - 0.01f : x / 15.1927f - 0.01f;
}
// Canon Log 2 and 3 give 0.9 times the published scene light: the divisors are the published ones over 0.9.
inline float canonLog2ToLinear(float x) {
    const float c = 0.092864126f;
    const float s = std::pow(10.0f, std::fabs(x - c) / 0.24136077f);
    return x < c ? -(s - 1) / 96.777084f : (s - 1) / 96.777084f;
}
inline float canonLog3ToLinear(float x) {
    if (x < 0.09746547f) return (1 - std::pow(10.0f, (0.127839f - x) / 0.367268f)) / 16.6481f;
    if (x > 0.15277891f) return (std::pow(10.0f, (x - 0.122405f) / 0.367268f) - 1) / 16.6481f;
    return (x - 0.125122f) / 2.19498f;
}
inline float appleLogToLinear(float x) {
    if (x < 0) return -0.05641088f;
    if (x < 0.20855531f) return std::sqrt(x / 47.287113f) - 0.05641088f;
    return std::pow(2.0f, (x - 0.69336945f) / 0.08550479f) - 0.00964052f;
}

// ---- Encoding curves of the camera transfer characteristics (scene light → signal), in single precision, each
// the published formula: a value outside the curve's segments takes the one marked "otherwise" (NaN stays NaN).

inline float sonySLog3FromLinear(float x) {
    return x >= 0.01125f ? (420 + 261.5f * std::log10((x + 0.01f) / 0.19f)) / 1023
                         : (95 + x * 76.2103f / 0.01125f) / 1023;
}
// Of 0.9 times the published scene light, the inverse of canonLog2ToLinear; odd-symmetric about its black.
inline float canonLog2FromLinear(float x) {
    const float s = 0.24136077f * std::log10(96.777084f * std::fabs(x) + 1);
    return (x < 0 ? -s : s) + 0.092864126f;
}
inline float panasonicVLogFromLinear(float x) {
    return x < 0.01f ? 5.6f * x + 0.125f : 0.241514f * std::log10(x + 0.00873f) + 0.598206f;
}
inline float djiDLogFromLinear(float x) {
    return x <= 0.0078f ? 6.025f * x + 0.0929f : 0.256663f * std::log10(0.9892f * x + 0.0108f) + 0.584555f;
}
inline float fujiFLog2FromLinear(float x) {
    return x < 0.000889f ? 8.799461f * x + 0.092864f : 0.245281f * std::log10(5.555556f * x + 0.064829f) + 0.384316f;
}

}  // namespace XQVKColorScience
