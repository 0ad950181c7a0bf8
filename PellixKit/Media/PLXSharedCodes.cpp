// One code list for two kits: the video kit names frame rates, frame formats, codec families, audio formats,
// interlacing styles and colour codes for the pipeline, and the media kit's enums are the typed names of the
// same numbers. Each code both kits name is checked here, so a constant renamed or renumbered on either side
// stops the build. Codes only one kit names (the video kit's "dnh*" family, its extra colour codes; the media
// kit's camera codecs) are not compared.
#include "Frameworks/XQVK/XQVKColorCodes.h"
#include "Frameworks/XQVK/XQVKCoreAudioTypes.h"
#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "PellixKit/Media/PLXMediaTypes.h"

namespace PellixKit::SharedCodeChecks {

// Compares two numbers whatever types hold them. Both are widened to 64 bits first, so a signed
// and an unsigned 32-bit code meet without the sign conversion that could make unequal values look
// equal. Being consteval, it runs in the compiler alone: an argument that is no compile-time
// constant is an error, not a silent runtime test.
template <typename E, typename Code>
consteval bool sameCode(E value, Code code) {
    // Widening keeps the sign: a code held as −1 in a signed type and as 4294967295 in an unsigned
    // 32-bit one fails the check, although the 32 bits are the same.
    return static_cast<std::int64_t>(rawValue(value)) == static_cast<std::int64_t>(code);
}

// The interlacing styles have no raw value in the media kit: their positions must match the video kit's numbers.
template <typename E>
consteval bool samePosition(E value, XQVKInterlacingStyle style) {
    // An enumerator without a number of its own is one more than the one before it, so a style put
    // into the middle of one list shifts those after it and their checks fail. A style appended to
    // the end shifts nothing and is compared once it has its own line below.
    return static_cast<int>(value) == static_cast<int>(style);
}

using R = PLXVideoFrameRate;
// A constant with no scan letter pairs with the media kit's p case: kXQVKFrameRate50 is fps50p,
// while fps50i has its own 50i constant. The fractional rates 23.976, 29.97 and 59.94 carry no
// letter on either side.
static_assert(sameCode(R::fps23_976, kXQVKFrameRate23_976));
static_assert(sameCode(R::fps24p, kXQVKFrameRate24));
static_assert(sameCode(R::fps25p, kXQVKFrameRate25));
static_assert(sameCode(R::fps29_97, kXQVKFrameRate29_97));
static_assert(sameCode(R::fps30p, kXQVKFrameRate30));
static_assert(sameCode(R::fps50i, kXQVKFrameRate50i));
static_assert(sameCode(R::fps50p, kXQVKFrameRate50));
static_assert(sameCode(R::fps59_94, kXQVKFrameRate59_94));
static_assert(sameCode(R::fps60i, kXQVKFrameRate60i));
static_assert(sameCode(R::fps60p, kXQVKFrameRate60));
static_assert(sameCode(R::fps100p, kXQVKFrameRate100));
static_assert(sameCode(R::fps120p, kXQVKFrameRate120));
static_assert(sameCode(R::fps48p, kXQVKFrameRate48));
static_assert(sameCode(R::fps12p, kXQVKFrameRate12));
static_assert(sameCode(R::fps15p, kXQVKFrameRate15));
static_assert(sameCode(R::fps240p, kXQVKFrameRate240));

using F = PLXFrameFormat;
static_assert(sameCode(F::format640x480_4x3, kXQVKFrameFormat640x480));
static_assert(sameCode(F::format640x486_4x3, kXQVKFrameFormat640x486));
static_assert(sameCode(F::format720x480_4x3, kXQVKFrameFormat720x480));
// The same 720 × 480 pixels need two codes, because they may be shown at 4:3 or stretched to 16:9;
// pixel size alone does not tell the two apart. The 486 and 576 line formats come in the same
// pairs.
static_assert(sameCode(F::format720x480_16x9a, kXQVKFrameFormat720x480Anamorphic));
static_assert(sameCode(F::format720x486_4x3, kXQVKFrameFormat720x486));
static_assert(sameCode(F::format720x486_16x9a, kXQVKFrameFormat720x486Anamorphic));
static_assert(sameCode(F::format720x576_4x3, kXQVKFrameFormat720x576));
static_assert(sameCode(F::format720x576_16x9a, kXQVKFrameFormat720x576Anamorphic));
// This picture is stretched as well, though the video kit's name does not say Anamorphic: 960 ×
// 720 is 4:3 in pixels and is shown at 16:9. The same holds for 1280x1080 and 1440x1080 below.
static_assert(sameCode(F::format960x720_16x9a, kXQVKFrameFormat960x720));
static_assert(sameCode(F::format1280x720_16x9, kXQVKFrameFormat1280x720));
static_assert(sameCode(F::format1280x1080_16x9a, kXQVKFrameFormat1280x1080));
static_assert(sameCode(F::format1440x1080_16x9a, kXQVKFrameFormat1440x1080));
static_assert(sameCode(F::format1920x1080_16x9, kXQVKFrameFormat1920x1080));
static_assert(sameCode(F::format2048x1080_16x9, kXQVKFrameFormat2048x1080));
static_assert(sameCode(F::format2048x1556_16x9, kXQVKFrameFormat2048x1556));
static_assert(sameCode(F::format3840x2160_16x9, kXQVKFrameFormat3840x2160));
static_assert(sameCode(F::format4096x2160_16x9, kXQVKFrameFormat4096x2160));

using Fam = PLXCodecFamily;
static_assert(sameCode(Fam::proRes, kXQVKCodecFamilyProRes));
static_assert(sameCode(Fam::dnx, kXQVKCodecFamilyDNx));
static_assert(sameCode(Fam::dnxHD, kXQVKCodecFamilyDNxHD));
// The names differ here, and the number decides: the media kit's avchd stands for the video kit's
// whole AVC family.
static_assert(sameCode(Fam::avchd, kXQVKCodecFamilyAVC));
static_assert(sameCode(Fam::hevc, kXQVKCodecFamilyHEVC));
static_assert(sameCode(Fam::mpeg2, kXQVKCodecFamilyMPEG2));
static_assert(sameCode(Fam::jpeg, kXQVKCodecFamilyJPEG));
static_assert(sameCode(Fam::dv, kXQVKCodecFamilyDV));
static_assert(sameCode(Fam::dv50, kXQVKCodecFamilyDV50));
static_assert(sameCode(Fam::uncompressed, kXQVKCodecFamilyUncompressed));
static_assert(sameCode(Fam::aic, kXQVKCodecFamilyAIC));
static_assert(sameCode(Fam::braw, kXQVKCodecFamilyBRAW));
static_assert(sameCode(Fam::nraw, kXQVKCodecFamilyNRAW));
static_assert(sameCode(Fam::craw, kXQVKCodecFamilyCRAW));
static_assert(sameCode(Fam::arri, kXQVKCodecFamilyARRI));
static_assert(sameCode(Fam::phantom, kXQVKCodecFamilyPhantom));

using A = PLXAudioCodecFourCC;
// Core Audio's format codes are four ASCII characters packed into 32 bits: 'ac-3' is 0x61632D33.
// ASCII leaves the top bit clear, so such a code has the same value in a signed and an unsigned
// 32-bit type. The sound track reader hands a track's mFormatID on unchanged, which works only
// while both kits use the same codes.
static_assert(sameCode(A::linearPCM, kAudioFormatLinearPCM));
static_assert(sameCode(A::mpeg4AAC, kAudioFormatMPEG4AAC));
static_assert(sameCode(A::appleLossless, kAudioFormatAppleLossless));
static_assert(sameCode(A::ac3, kAudioFormatAC3));
static_assert(sameCode(A::enhancedAC3, kAudioFormatEnhancedAC3));
static_assert(sameCode(A::mpegLayer2, kAudioFormatMPEGLayer2));
static_assert(sameCode(A::mpegLayer3, kAudioFormatMPEGLayer3));
static_assert(sameCode(A::flac, kAudioFormatFLAC));
static_assert(sameCode(A::opus, kAudioFormatOpus));
static_assert(sameCode(A::uLaw, kAudioFormatULaw));
static_assert(sameCode(A::aLaw, kAudioFormatALaw));

using I = PLXInterlacingStyle;
static_assert(samePosition(I::unknown, XQVKInterlacingStyle::unknown));
static_assert(samePosition(I::upper, XQVKInterlacingStyle::upper));
static_assert(samePosition(I::lower, XQVKInterlacingStyle::lower));
static_assert(samePosition(I::interlacedUnknown, XQVKInterlacingStyle::interlacedUnknown));
static_assert(samePosition(I::progressive, XQVKInterlacingStyle::progressive));
static_assert(samePosition(I::psf, XQVKInterlacingStyle::psf));

using P = PLXColorPrimaries;
// The general and the primaries' own unspecified code are both held to P::unknown, so these two
// lines together also keep the video kit's two constants equal to each other.
static_assert(sameCode(P::unknown, kXQVKColorUnspecified));
static_assert(sameCode(P::unknown, kXQVKColorPrimariesUnspecified));
static_assert(sameCode(P::ituR709_2, kXQVKColorPrimariesBT709));
static_assert(sameCode(P::ebu3213, kXQVKColorPrimariesEBU3213));
static_assert(sameCode(P::smpteC, kXQVKColorPrimariesSMPTEC));
static_assert(sameCode(P::smpte240M, kXQVKColorPrimariesSMPTE240M));
static_assert(sameCode(P::smpteBT2020, kXQVKColorPrimariesBT2020));
// DCI-P3 and P3 D65 share their red, green and blue but not their white point, so each keeps its
// own code; merging them would shift the whites.
static_assert(sameCode(P::dciP3, kXQVKColorPrimariesDCIP3));
static_assert(sameCode(P::dciP3D65, kXQVKColorPrimariesP3D65));
static_assert(sameCode(P::arriWide, kXQVKColorPrimariesARRIWideGamut3));
static_assert(sameCode(P::arriWide4, kXQVKColorPrimariesARRIWideGamut4));
// The media kit's name leaves out the generation: sonySGamut is S-Gamut3, and sonySGamutCine below
// is S-Gamut3.Cine.
static_assert(sameCode(P::sonySGamut, kXQVKColorPrimariesSonySGamut3));
static_assert(sameCode(P::sonySGamutCine, kXQVKColorPrimariesSonySGamut3Cine));
static_assert(sameCode(P::bmdCameraWide, kXQVKColorPrimariesBlackmagicWideGamut));
static_assert(sameCode(P::redWideGGamut, kXQVKColorPrimariesREDWideGamut));
static_assert(sameCode(P::canonCinemaGamut, kXQVKColorPrimariesCanonCinemaGamut));
static_assert(sameCode(P::ap01, kXQVKColorPrimariesACESAP1));
static_assert(sameCode(P::panasonicVGamut, kXQVKColorPrimariesPanasonicVGamut));
static_assert(sameCode(P::djiDGamut, kXQVKColorPrimariesDJIDGamut));

using T = PLXColorTransfer;
static_assert(sameCode(T::unknown, kXQVKColorTransferUnspecified));
static_assert(sameCode(T::ituR709_2, kXQVKColorTransferBT709));
static_assert(sameCode(T::smpte170M, kXQVKColorTransferSMPTE170M));
static_assert(sameCode(T::smpte240M_1995, kXQVKColorTransferSMPTE240M));
static_assert(sameCode(T::linear, kXQVKColorTransferLinear));
static_assert(sameCode(T::bt2020_10, kXQVKColorTransferBT2020_10));
static_assert(sameCode(T::bt2020_12, kXQVKColorTransferBT2020_12));
// One curve under two names: the media kit uses the number of the standard, the video kit the
// everyday name. ST 2084 is PQ, and ARIB STD-B67 below is HLG.
static_assert(sameCode(T::smpteST2084, kXQVKColorTransferPQ));
static_assert(sameCode(T::smpteST428_1, kXQVKColorTransferST428));
static_assert(sameCode(T::aribSTD_B67, kXQVKColorTransferHLG));
// Without a number, arriLogC means the LogC3 curve. LogC4 is a different curve with a code of its
// own, so the two must not be swapped.
static_assert(sameCode(T::arriLogC, kXQVKColorTransferARRILogC3));
static_assert(sameCode(T::arriLogC4, kXQVKColorTransferARRILogC4));
static_assert(sameCode(T::sonySLog3, kXQVKColorTransferSonySLog3));
static_assert(sameCode(T::bmdFilm, kXQVKColorTransferBlackmagicFilm));
static_assert(sameCode(T::bmdExtendedVideo, kXQVKColorTransferBlackmagicExtendedVideo));
static_assert(sameCode(T::redLog3G10, kXQVKColorTransferREDLog3G10));
static_assert(sameCode(T::canonCLog1, kXQVKColorTransferCanonLog));
static_assert(sameCode(T::canonCLog2, kXQVKColorTransferCanonLog2));
static_assert(sameCode(T::canonCLog3, kXQVKColorTransferCanonLog3));
static_assert(sameCode(T::appleProResLog, kXQVKColorTransferAppleProResLog));

using M = PLXColorMatrix;
static_assert(sameCode(M::unknown, kXQVKColorMatrixUnspecified));
static_assert(sameCode(M::ituR_709_2, kXQVKColorMatrixBT709));
static_assert(sameCode(M::ituR_601_4, kXQVKColorMatrixBT601));
static_assert(sameCode(M::smpte240M_1995, kXQVKColorMatrixSMPTE240M));
// BT.2020 defines two ways to form luma, non-constant (NCL) and constant luminance (CL). They
// decode differently, so each has its own code although the primaries are the same.
static_assert(sameCode(M::bt2020_NCL, kXQVKColorMatrixBT2020NCL));
static_assert(sameCode(M::bt2020_CL, kXQVKColorMatrixBT2020CL));

}  // namespace PellixKit::SharedCodeChecks
