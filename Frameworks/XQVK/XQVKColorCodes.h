// The colour codes the kit names: ITU-T H.273 code points as small numbers (2 is "unspecified"), camera
// gamuts and log curves as four-character codes, as descriptions carry them.
#pragma once

#include <cstdint>

#include "Frameworks/XQVK/XQVKFourCC.h"

// Colour primaries.
inline constexpr int32_t kXQVKColorPrimariesBT709 = 1;
// Unspecified is a value of its own, 2, in each of the three groups. Zero cannot stand for it,
// because 0 is a real matrix code (RGB).
inline constexpr int32_t kXQVKColorPrimariesUnspecified = 2;
inline constexpr int32_t kXQVKColorPrimariesBT470M = 4;
inline constexpr int32_t kXQVKColorPrimariesEBU3213 = 5;
inline constexpr int32_t kXQVKColorPrimariesSMPTEC = 6;
// A number has meaning only within its group: 7 is SMPTE 240M in all three, but 8 is generic film
// as primaries and linear as a transfer function.
inline constexpr int32_t kXQVKColorPrimariesSMPTE240M = 7;
inline constexpr int32_t kXQVKColorPrimariesGenericFilm = 8;
inline constexpr int32_t kXQVKColorPrimariesBT2020 = 9;
inline constexpr int32_t kXQVKColorPrimariesST428 = 10;
// DCI P3 and P3 D65 share their red, green and blue points and differ in white point, so swapping
// 11 and 12 tints the picture.
inline constexpr int32_t kXQVKColorPrimariesDCIP3 = 11;
inline constexpr int32_t kXQVKColorPrimariesP3D65 = 12;
inline constexpr int32_t kXQVKColorPrimariesEBU3213E = 22;
// From here on the values are four packed characters. Printable ASCII keeps each far above the
// small code points, so both sorts share one int32_t without clashing, and stays below 0x80 per
// byte, so the values are positive.
inline constexpr int32_t kXQVKColorPrimariesARRIWideGamut3 = XQVKFourCC("awg3");
inline constexpr int32_t kXQVKColorPrimariesARRIWideGamut4 = XQVKFourCC("awg4");
inline constexpr int32_t kXQVKColorPrimariesSonySGamut3 = XQVKFourCC("SGmt");
inline constexpr int32_t kXQVKColorPrimariesSonySGamut3Cine = XQVKFourCC("SGcn");
inline constexpr int32_t kXQVKColorPrimariesBlackmagicWideGamut = XQVKFourCC("BMDW");
inline constexpr int32_t kXQVKColorPrimariesREDWideGamut = XQVKFourCC("REDW");
inline constexpr int32_t kXQVKColorPrimariesCanonCinemaGamut = XQVKFourCC("Cano");
// The two D-Gamut codes are separate values, so a test for one does not match material tagged with
// the other.
inline constexpr int32_t kXQVKColorPrimariesDJIDGamutLegacy = XQVKFourCC("dgam");
inline constexpr int32_t kXQVKColorPrimariesDJIDGamut = XQVKFourCC("djiG");
inline constexpr int32_t kXQVKColorPrimariesACESAP1 = XQVKFourCC("AP01");
inline constexpr int32_t kXQVKColorPrimariesPanasonicVGamut = XQVKFourCC("paVG");

// Transfer functions.
inline constexpr int32_t kXQVKColorTransferBT709 = 1;
inline constexpr int32_t kXQVKColorTransferUnspecified = 2;
inline constexpr int32_t kXQVKColorTransferGamma22 = 4;
inline constexpr int32_t kXQVKColorTransferGamma28 = 5;
inline constexpr int32_t kXQVKColorTransferSMPTE170M = 6;
inline constexpr int32_t kXQVKColorTransferSMPTE240M = 7;
inline constexpr int32_t kXQVKColorTransferLinear = 8;
inline constexpr int32_t kXQVKColorTransferXvYCC = 11;
inline constexpr int32_t kXQVKColorTransferSRGB = 13;
// BT.2020 has one code for 10-bit and one for 12-bit systems, though the curve is in practice the
// same. A check for BT.2020 transfer has to accept both 14 and 15.
inline constexpr int32_t kXQVKColorTransferBT2020_10 = 14;
inline constexpr int32_t kXQVKColorTransferBT2020_12 = 15;
inline constexpr int32_t kXQVKColorTransferPQ = 16;
inline constexpr int32_t kXQVKColorTransferST428 = 17;
inline constexpr int32_t kXQVKColorTransferHLG = 18;
inline constexpr int32_t kXQVKColorTransferARRILogC3 = XQVKFourCC("LogC");
inline constexpr int32_t kXQVKColorTransferARRILogC4 = XQVKFourCC("LgC4");
// One S-Log3 code serves both S-Gamut3 and S-Gamut3.Cine, so the gamut has to come from the
// primaries and cannot be inferred from the curve.
inline constexpr int32_t kXQVKColorTransferSonySLog3 = XQVKFourCC("SLg3");
inline constexpr int32_t kXQVKColorTransferBlackmagicFilm = XQVKFourCC("BMDF");
inline constexpr int32_t kXQVKColorTransferBlackmagicExtendedVideo = XQVKFourCC("BMDV");
inline constexpr int32_t kXQVKColorTransferREDLog3G10 = XQVKFourCC("Rd3G");
inline constexpr int32_t kXQVKColorTransferCanonLog = XQVKFourCC("Clg1");
inline constexpr int32_t kXQVKColorTransferCanonLog2 = XQVKFourCC("Clg2");
inline constexpr int32_t kXQVKColorTransferCanonLog3 = XQVKFourCC("Clg3");
inline constexpr int32_t kXQVKColorTransferDJIDLog = XQVKFourCC("DLOG");
inline constexpr int32_t kXQVKColorTransferAppleProResLog = XQVKFourCC("PRLg");

// Matrix coefficients.
inline constexpr int32_t kXQVKColorMatrixRGB = 0;
inline constexpr int32_t kXQVKColorMatrixBT709 = 1;
inline constexpr int32_t kXQVKColorMatrixUnspecified = 2;
inline constexpr int32_t kXQVKColorMatrixBT470BG = 5;
inline constexpr int32_t kXQVKColorMatrixBT601 = 6;
inline constexpr int32_t kXQVKColorMatrixSMPTE240M = 7;
inline constexpr int32_t kXQVKColorMatrixBT2020NCL = 9;
// Constant luminance derives luma from linear light, so a plain 3x3 matrix, which serves for code
// 9, does not decode it.
inline constexpr int32_t kXQVKColorMatrixBT2020CL = 10;
