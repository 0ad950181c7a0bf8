// The kit's tables of video facts: frame-rate codes with their default timing, frame-format codes with
// their encoded and display sizes, codec families and per-codec facts (bit depth, chroma subsampling,
// alpha, 4:4:4). Codes are those the settings menus and presets store.
#pragma once

#include <QSizeF>
#include <QString>
#include <cstdint>

#include "Frameworks/XQVK/XQVKFourCC.h"

// Frame-rate codes.
inline constexpr FourCharCode kXQVKFrameRate23_976 = XQVKFourCC("f239");
inline constexpr FourCharCode kXQVKFrameRate24 = XQVKFourCC("f24p");
inline constexpr FourCharCode kXQVKFrameRate25 = XQVKFourCC("f25p");
inline constexpr FourCharCode kXQVKFrameRate29_97 = XQVKFourCC("f30i");
inline constexpr FourCharCode kXQVKFrameRate30 = XQVKFourCC("f30p");
inline constexpr FourCharCode kXQVKFrameRate50i = XQVKFourCC("f50i");
inline constexpr FourCharCode kXQVKFrameRate50 = XQVKFourCC("f50p");
inline constexpr FourCharCode kXQVKFrameRate59_94 = XQVKFourCC("f599");
inline constexpr FourCharCode kXQVKFrameRate60i = XQVKFourCC("f60i");
inline constexpr FourCharCode kXQVKFrameRate60 = XQVKFourCC("f60p");
inline constexpr FourCharCode kXQVKFrameRate100 = XQVKFourCC("f100");
inline constexpr FourCharCode kXQVKFrameRate120 = XQVKFourCC("f120");
inline constexpr FourCharCode kXQVKFrameRate48 = XQVKFourCC("f48p");
inline constexpr FourCharCode kXQVKFrameRate12 = XQVKFourCC("f12p");
inline constexpr FourCharCode kXQVKFrameRate15 = XQVKFourCC("f15p");
inline constexpr FourCharCode kXQVKFrameRate240 = XQVKFourCC("f240");

// Codec families (patterns whose asterisks are part of the code).
inline constexpr FourCharCode kXQVKCodecFamilyProRes = XQVKFourCC("ap**");
inline constexpr FourCharCode kXQVKCodecFamilyDNx = XQVKFourCC("dn**");  // DNxHD and DNxHR
inline constexpr FourCharCode kXQVKCodecFamilyDNxHD = XQVKFourCC("dnx*");
inline constexpr FourCharCode kXQVKCodecFamilyDNxHR = XQVKFourCC("dnh*");
inline constexpr FourCharCode kXQVKCodecFamilyAVC = XQVKFourCC("avc*");
inline constexpr FourCharCode kXQVKCodecFamilyHEVC = XQVKFourCC("hvc*");
inline constexpr FourCharCode kXQVKCodecFamilyMPEG2 = XQVKFourCC("mp2*");
inline constexpr FourCharCode kXQVKCodecFamilyJPEG = XQVKFourCC("jpg*");
inline constexpr FourCharCode kXQVKCodecFamilyDV = XQVKFourCC("dv**");
inline constexpr FourCharCode kXQVKCodecFamilyDV50 = XQVKFourCC("dv5*");
inline constexpr FourCharCode kXQVKCodecFamilyUncompressed = XQVKFourCC("yuv*");
inline constexpr FourCharCode kXQVKCodecFamilyAIC = XQVKFourCC("aic*");
inline constexpr FourCharCode kXQVKCodecFamilyBRAW = XQVKFourCC("BRAW");
inline constexpr FourCharCode kXQVKCodecFamilyNRAW = XQVKFourCC("NRAW");
inline constexpr FourCharCode kXQVKCodecFamilyCRAW = XQVKFourCC("CRAW");
inline constexpr FourCharCode kXQVKCodecFamilyARRI = XQVKFourCC("ARRI");
inline constexpr FourCharCode kXQVKCodecFamilyPhantom = XQVKFourCC("PHTM");

// Frame-format codes: the encoded raster, "Anamorphic" where it is shown at 16:9.
inline constexpr uint32_t kXQVKFrameFormat640x480 = XQVKFourCC("6480");
inline constexpr uint32_t kXQVKFrameFormat640x486 = XQVKFourCC("6486");
inline constexpr uint32_t kXQVKFrameFormat720x480 = XQVKFourCC("7480");
inline constexpr uint32_t kXQVKFrameFormat720x480Anamorphic = XQVKFourCC("748a");
inline constexpr uint32_t kXQVKFrameFormat720x486 = XQVKFourCC("7486");
inline constexpr uint32_t kXQVKFrameFormat720x486Anamorphic = XQVKFourCC("074a");
inline constexpr uint32_t kXQVKFrameFormat720x576 = XQVKFourCC("0705");
inline constexpr uint32_t kXQVKFrameFormat720x576Anamorphic = XQVKFourCC("075a");
inline constexpr uint32_t kXQVKFrameFormat960x720 = XQVKFourCC("0907");
inline constexpr uint32_t kXQVKFrameFormat1280x720 = XQVKFourCC("1207");
inline constexpr uint32_t kXQVKFrameFormat1280x1080 = XQVKFourCC("1210");
inline constexpr uint32_t kXQVKFrameFormat1440x1080 = XQVKFourCC("1410");
inline constexpr uint32_t kXQVKFrameFormat1920x1080 = XQVKFourCC("1910");
inline constexpr uint32_t kXQVKFrameFormat2048x1080 = XQVKFourCC("2010");
inline constexpr uint32_t kXQVKFrameFormat2048x1556 = XQVKFourCC("2015");
inline constexpr uint32_t kXQVKFrameFormat3840x2160 = XQVKFourCC("3821");
inline constexpr uint32_t kXQVKFrameFormat4096x2160 = XQVKFourCC("4021");

// Frame format meaning "a custom width and height".
inline constexpr uint32_t kXQVKFrameFormatCustom = 0xFFFFFFFFu;

class XQVKVideoFormatMatrix {
public:
    // Default timing of a frame-rate code: frames last sampleDuration / timeScale seconds. 0 for codes
    // the kit does not know.
    static int32_t defaultTimeScaleForVideoFramerate(FourCharCode framerate);
    static int64_t defaultSampleDurationForVideoFramerate(FourCharCode framerate);
    // Whole frames per second that timecode counts (30 for 29.97, 25 for 50i); 0 when unknown.
    static int32_t nominalFramesPerSecondForVideoFramerate(FourCharCode framerate);
    // Frames per second as a number (29.97002997...); 0 when unknown.
    static double framesPerSecondForVideoFramerate(FourCharCode framerate);
    static bool isInterlacedVideoFramerate(FourCharCode framerate);
    // Whether timecode at this rate may count drop-frame (the 1000/1001 rates).
    static bool supportsDropFrameForVideoFramerate(FourCharCode framerate);
    // The code for a frame duration of sampleDuration / timeScale seconds; 0 when not a standard rate.
    static FourCharCode videoFramerateForTimeScale(int64_t timeScale, int64_t sampleDuration, bool interlaced);

    // Sizes of a frame-format code ('1910', '748a', ...); 0 for unknown codes.
    static int32_t getEncodedWidthForFrameFormat(uint32_t frameFormat);
    static int32_t getEncodedHeightForFrameFormat(uint32_t frameFormat);
    static int32_t getDisplayWidthForFrameFormat(uint32_t frameFormat);
    static int32_t getDisplayHeightForFrameFormat(uint32_t frameFormat);
    // The frame format of an encoded raster, the anamorphic variant when the display size is 16:9; 0 when
    // no format has that raster.
    static uint32_t frameFormatForEncodedSize(const QSizeF& encodedSize, const QSizeF& displaySize);

    // Family membership by table ('dn**' holds DNxHD and DNxHR); an unknown family is matched as a
    // pattern whose '*' stands for any character.
    static bool isCodecInCodecFamily(FourCharCode codec, FourCharCode family);
    static bool isDNxHD(FourCharCode codec);
    static bool isDNxHR(FourCharCode codec);
    static bool isProRes(FourCharCode codec);

    // Per-codec facts; unknown codecs give 8 bits, "Unknown", no alpha, not 4:4:4.
    static int32_t bitDepthForCodec(FourCharCode codec);
    static QString chromaSubsamplingForCodec(FourCharCode codec);
    static bool codecSupportsAlpha(FourCharCode codec);
    static bool isCodec444(FourCharCode codec);
    static bool isCodecInterframe(FourCharCode codec);
    // Camera RAW codecs whose samples cannot be copied or decoded here.
    static bool isCameraRawCodec(FourCharCode codec);
};
