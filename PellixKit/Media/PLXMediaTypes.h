// The media kit's vocabulary: codecs and pixel formats by four-character code, codec families, frame formats,
// frame rates, the colour description, chroma subsampling, display names, nominal bit rates and audio formats,
// with the lookups that derive a frame format or a frame rate from raw numbers. Every enum is a plain value.
//
// Each case list below is written once and makes both the enum and its table (case names, and the raw texts of
// the text-valued enums), so a case cannot be declared without its name. Tables keep declaration order:
// `allCases` lists them in it and conversion from a raw value takes the first case that has it.
#pragma once

#include <QSizeF>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "PellixKit/Core/KitExtensions.h"

namespace PellixKit {

// How an enum carries its raw value: a number (the enum's underlying value), a text, or none.
enum class PLXRawValueKind { number, text, none };

// Specialised below for every enum of the vocabulary: `cases`, its cases in declaration order with their names.
template <typename E>
struct PLXEnumTraits;

namespace detail {

// Lets one case list mix plain numbers and four-character texts: overload resolution picks this
// function for 0, 1 or 32 and the template below for a string literal. Both are constexpr because
// the results become enumerator values, which must be constant expressions.
constexpr std::uint32_t plxCode(std::uint32_t number) { return number; }
// Taking the literal as an array, not as a pointer, keeps the number 0 unambiguous: with a const
// char* overload, 0 could equally be a null pointer or a number. N counts the closing zero, so it
// is 5 for a four-character code such as "hdv1".
template <std::size_t N>
constexpr std::uint32_t plxCode(const char (&text)[N]) {
    return fourCharCode(text);
}

// One row of a trait table. The entry macros below fill it by position, so the order of the fields
// must match them. The texts are views of string literals, which live as long as the program, so a
// row owns nothing and can be a compile-time constant.
template <typename E>
struct PLXEnumCase {
    E value;
    std::string_view name;
    std::string_view rawText;  // only for text-valued enums
};

}  // namespace detail

// The enumerator macros turn a list row into an enumerator, and the entry macros turn the same row
// into a table row. The trailing ... swallows columns that this use does not need, such as the
// height and width of the frame formats.
#define PLX_CODE_ENUMERATOR(name, raw, ...) name = ::PellixKit::detail::plxCode(raw),
// For enums without text codes. The number goes straight to the enumerator, so it may use the full
// width of the enum's underlying type; plxCode would force it into 32 unsigned bits.
#define PLX_NUMBER_ENUMERATOR(name, raw) name = raw,
// Drops the raw text, so the enumerators count up from 0 in list order. Moving a row changes its
// underlying number, though not its text.
#define PLX_NAME_ENUMERATOR(name, ...) name,
// Enum is the alias declared in the traits, so an entry works inside PLX_ENUM_TRAITS. #name spells
// the enumerator exactly as written, and {} leaves rawText empty because the raw value is the
// enumerator's number or there is none.
#define PLX_CASE_ENTRY(name, ...) {Enum::name, #name, {}},
// Keeps the list's text as rawText, since the enumerator of a text-valued enum holds nothing but
// its position.
#define PLX_TEXT_CASE_ENTRY(name, raw) {Enum::name, #name, raw},

// Specialises the traits for one enum. LIST is the name of a case list and ENTRY the macro it
// applies to each row, so LIST(ENTRY) expands to the table's rows in list order. The alias Enum
// must stand before cases, whose entries use it. The kind is not checked against ENTRY: a
// text-valued enum has to be paired with PLX_TEXT_CASE_ENTRY, or its raw texts would be empty.
#define PLX_ENUM_TRAITS(Type, kind, LIST, ENTRY)                            \
    template <>                                                             \
    struct PLXEnumTraits<Type> {                                            \
        using Enum = Type;                                                  \
        static constexpr PLXRawValueKind rawValueKind = kind;               \
        static constexpr detail::PLXEnumCase<Enum> cases[] = {LIST(ENTRY)}; \
    };

// The video codec or pixel format of a track or sample. Where a platform pixel format has the same code
// ("2vuy", "v210", "BGRA", the number 32, ...) the case names the same layout.
#define PLX_CODEC_FOURCC_CASES(X)                        \
    X(unknown, 0)                                        \
    /* HDV */                                            \
    X(hdv720p30, "hdv1")                                 \
    X(hdv1080i60, "hdv2")                                \
    X(hdv1080i50, "hdv3")                                \
    X(hdv720p24, "hdv4")                                 \
    X(hdv720p25, "hdv5")                                 \
    X(hdv1080p24, "hdv6")                                \
    X(hdv1080p25, "hdv7")                                \
    X(hdv1080p30, "hdv8")                                \
    X(hdv720p60, "hdv9")                                 \
    X(hdv720p50, "hdva")                                 \
    /* DVCPRO HD */                                      \
    X(dvcProHD1080p25, "dvh2")                           \
    X(dvcProHD1080p30, "dvh3")                           \
    X(dvcProHD1080i50, "dvh5")                           \
    X(dvcProHD1080i60, "dvh6")                           \
    X(dvcProHD720p60, "dvhp")                            \
    X(dvcProHD720p50, "dvhq")                            \
    /* DV, DVCPRO and DVCPRO50 */                        \
    X(dvNTSC, "dvc ")                                    \
    X(dvPAL, "dvcp")                                     \
    X(dvcPro, "dvpp")                                    \
    X(dvcPro50NTSC, "dv5n")                              \
    X(dvcPro50PAL, "dv5p")                               \
    /* H.264 and H.265 */                                \
    X(h264, "H264")                                      \
    X(h265, "hvc1")                                      \
    X(h265Alternate, "hev1")                             \
    X(avc1, "avc1")                                      \
    X(avc1Alternate, "AVC1")                             \
    X(avc1Alternate2, "Avc1")                            \
    /* AVC-Intra and XAVC */                             \
    X(avcIntra100_1080p25, "ai12")                       \
    X(avcIntra100_1080p30, "ai13")                       \
    X(avcIntra100_1080i50, "ai15")                       \
    X(avcIntra100_1080i60, "ai16")                       \
    X(avcIntra100_720p60, "ai1p")                        \
    X(avcIntra100_720p50, "ai1q")                        \
    X(avcIntra444, "ai44")                               \
    X(avcIntra50_1080p25, "ai52")                        \
    X(avcIntra50_1080p30, "ai53")                        \
    X(avcIntra50_1080i50, "ai55")                        \
    X(avcIntra50_1080i60, "ai56")                        \
    X(avcIntra50_720p60, "ai5p")                         \
    X(avcIntra50_720p50, "ai5q")                         \
    X(xavc, "aivx")                                      \
    X(xfAVCIntra422_10bit, "xfia")                       \
    X(avcIntraAppleA, "avlg")                            \
    X(avcIntraAppleB, "ailt")                            \
    X(avcIntraAppleC, "xfi8")                            \
    X(avcIntraAppleD, "xfga")                            \
    X(avcIntraAppleE, "xfg8")                            \
    X(avcIntraAppleF, "xalg")                            \
    /* IMX */                                            \
    X(imx30NTSC, "mx3n")                                 \
    X(imx30PAL, "mx3p")                                  \
    X(imx40NTSC, "mx4n")                                 \
    X(imx40PAL, "mx4p")                                  \
    X(imx50NTSC, "mx5n")                                 \
    X(imx50PAL, "mx5p")                                  \
    /* XDCAM */                                          \
    X(xdcamHD, "xdhd")                                   \
    X(xdcamHD422_720p25, "xd55")                         \
    X(xdcamHD422_720p24, "xd54")                         \
    X(xdcamHD422_720p30, "xd51")                         \
    X(xdcamHD422_720p60, "xd59")                         \
    X(xdcamHD422_720p50, "xd5a")                         \
    X(xdcamHD422_1080i60, "xd5b")                        \
    X(xdcamHD422_1080i50, "xd5c")                        \
    X(xdcamHD422_1080p24, "xd5d")                        \
    X(xdcamHD422_1080p25, "xd5e")                        \
    X(xdcamHD422_1080p30, "xd5f")                        \
    X(xdcamEX1080i50, "xdvc")                            \
    X(xdcamEX1080i60, "xdvb")                            \
    X(xdcamEX1080p24, "xdvd")                            \
    X(xdcamEX1080p25, "xdve")                            \
    X(xdcamEX1080p30, "xdvf")                            \
    X(xdcamEX720p24, "xdv4")                             \
    X(xdcamEX720p25, "xdv5")                             \
    X(xdcamEX720p30, "xdv1")                             \
    X(xdcamEX720p50, "xdva")                             \
    X(xdcamEX720p60, "xdv9")                             \
    X(xdcamHD1080i50, "xdv3")                            \
    X(xdcamHD1080i60, "xdv2")                            \
    X(xdcamHD1080p24, "xdv6")                            \
    X(xdcamHD1080p25, "xdv7")                            \
    X(xdcamHD1080p30, "xdv8")                            \
    /* ProRes, AIC and MPEG-2 camcorder */               \
    X(proRes4444, "ap4h")                                \
    X(proRes4444XQ, "ap4x")                              \
    X(proRes422HQ, "apch")                               \
    X(proRes422, "apcn")                                 \
    X(proRes422Proxy, "apco")                            \
    X(proRes422LT, "apcs")                               \
    X(aic, "icod")                                       \
    X(mpeg2SDCamcorder, "m2v1")                          \
    /* Avid */                                           \
    X(avidDNxHD, "AVdn")                                 \
    X(avidDNxHR, "AVdh")                                 \
    X(avidDV, "AVdv")                                    \
    X(avidDNxHD220XInternal, "dnxX")                     \
    X(avidDNxHD220Internal, "dnxH")                      \
    X(avidDNxHD145Internal, "dnxM")                      \
    X(avidDNxHD36Internal, "dnxL")                       \
    X(avidDNxHD444Internal, "dnx4")                      \
    X(avidDNxHR444Internal, "dh44")                      \
    X(avidDNxHR10Internal, "dh10")                       \
    X(avidDNxHR8Internal, "dh08")                        \
    X(avidDNxHRSQInternal, "dhsq")                       \
    X(avidDNxHRLQInternal, "dhlq")                       \
    /* Uncompressed pixel formats */                     \
    X(uncompressedYCbCr8bit422, "2vuy")                  \
    X(uncompressedYCbCrWindows8bit422, "yuvs")           \
    X(uncompressedYCbCr10bit422, "v210")                 \
    X(uncompressedYCbCr16bit422, "v216")                 \
    X(uncompressedYCbCr10bit444, "v410")                 \
    X(uncompressedRGB10bit, "r210")                      \
    X(uncompressedRGB10bitAJA, "R10k")                   \
    X(uncompressedRGB10bitAJASDK, "rr10")                \
    X(uncompressedBRGA8bit, "BRGA")                      \
    X(uncompressedRGBA8bit, "RGBA")                      \
    X(uncompressedBGRA8bit, "BGRA")                      \
    X(uncompressedARGB8bit, 32)                          \
    X(uncompressedYUVA8bit444, "v408")                   \
    X(uncompressedAYCbCrFloat4444, "r4fl")               \
    X(uncompressedAYCbCr16bit4444, "y416")               \
    X(uncompressedBE16bitARGB, "b64a")                   \
    X(uncompressed16bitARGB, "l64r")                     \
    X(uncompressed16bitRGB, "l48r")                      \
    X(uncompressedYCbCr8bit420Planar, "y420")            \
    X(uncompressedYCbCr8bit422Planar, "xxx4")            \
    X(uncompressedYCbCr10bit420Planar, "p410")           \
    X(uncompressedYCbCr10bit422Planar, "p210")           \
    X(uncompressedYCbCr16bit422SemiPlanar, "p216")       \
    X(uncompressedYCbCr10bit444Planar, "xx88")           \
    X(uncompressedYCbCr12bit444Planar, "p412")           \
    X(uncompressedYCbCr12bit422Planar, "p212")           \
    X(uncompressed422YpCbCr10BiPlanarVideoRange, "x422") \
    X(uncompressedGBR10bitPlanar, "gb10")                \
    X(uncompressedGBR12bitPlanar, "gb12")                \
    X(uncompressedRGB16bitPlanar, "pu16")                \
    X(uncompressedRGBAfloat, "RGfA")                     \
    X(uncompressedBGRAfloat, "BGfA")                     \
    X(uncompressedRGBFloat, "fffr")                      \
    X(uncompressedRGBAHalf, "RGhA")                      \
    X(uncompressedRGBHalf, "RGBh")                       \
    X(uncompressed444YpCbCr8BiPlanarVideoRange, "444v")  \
    X(uncompressed444YpCbCr10BiPlanarVideoRange, "x444") \
    X(uncompressed444YpCbCr16BiPlanarVideoRange, "sv44") \
    X(uncompressedYUV422P10, "y102")                     \
    X(uncompressedYUV444P10, "y10y")                     \
    X(uncompressedGBRP10, "r10r")                        \
    /* JPEG */                                           \
    X(mjpegA, "mjpa")                                    \
    X(mjpegB, "mjpb")                                    \
    X(photoJPEG, "jpeg")                                 \
    X(photoJPEGAlternate, "JPEG")                        \
    /* HDCAM SR */                                       \
    X(sr422_1080i50, "Sr4c")                             \
    X(sr422_1080i5994, "Sr4b")                           \
    X(sr422_1080i60, "Sr4B")                             \
    X(sr422_1080p2398, "Sr4d")                           \
    X(sr422_1080p24, "Sr4D")                             \
    X(sr422_1080p25, "Sr4e")                             \
    X(sr422_1080p2997, "Sr4f")                           \
    X(sr422_1080p30, "Sr4F")                             \
    X(sr422_1080p50, "Sr4h")                             \
    X(sr422_1080p5994, "Sr4g")                           \
    X(sr422_1080p60, "Sr4G")                             \
    X(sr422_720p50, "Sr4a")                              \
    X(sr422_720p5994, "Sr49")                            \
    X(sr422_720p60, "Sr4(")                              \
    X(sr444_1080i50, "SR4c")                             \
    X(sr444_1080i5994, "SR4b")                           \
    X(sr444_1080i60, "SR4B")                             \
    X(sr444_1080p2398, "SR4d")                           \
    X(sr444_1080p24, "SR4D")                             \
    X(sr444_1080p25, "SR4e")                             \
    X(sr444_1080p2997, "SR4f")                           \
    X(sr444_1080p30, "SR4F")                             \
    X(sr444HQ1080i50, "SR8c")                            \
    X(sr444HQ1080i5994, "SR8b")                          \
    X(sr444HQ1080i60, "SR8B")                            \
    X(sr444HQ1080p2398, "SR8d")                          \
    X(sr444HQ1080p24, "SR8D")                            \
    X(sr444HQ1080p25, "SR8e")                            \
    X(sr444HQ1080p2997, "SR8f")                          \
    X(sr444HQ1080p30, "SR8F")                            \
    X(srLite1080i50, "Sr2c")                             \
    X(srLite1080i5994, "Sr2b")                           \
    X(srLite1080i60, "Sr2B")                             \
    X(srLite1080p2398, "Sr2d")                           \
    X(srLite1080p24, "Sr2D")                             \
    X(srLite1080p25, "Sr2e")                             \
    X(srLite1080p2997, "Sr2f")                           \
    X(srLite1080p30, "Sr2F")                             \
    X(srLite1080p50, "Sr2h")                             \
    X(srLite1080p5994, "Sr2g")                           \
    X(srLite1080p60, "Sr2G")                             \
    X(srLite720p50, "Sr2a")                              \
    X(srLite720p5994, "Sr29")                            \
    X(srLite720p60, "Sr2(")                              \
    /* Camera RAW and other */                           \
    X(braw, "BRAW")                                      \
    X(arriRAW, "Arri")                                   \
    X(arriRAW_CodexHDE, "AriX")                          \
    X(sonyXOCN, "XOCN")                                  \
    X(sonyRAW, "SRAW")                                   \
    X(phantomCineRAW, "PHTM")                            \
    X(r3d, "r3d ")                                       \
    X(nraw, "NRAW")                                      \
    X(craw, "CRAW")                                      \
    X(proResRAW, "aprn")                                 \
    X(proResRAWHQ, "aprh")
// Letter case and spaces count in a code: "avc1", "AVC1" and "Avc1" are three cases, and "dvc "
// and "r3d " end in a space. The section notes inside the list are block comments because a line
// comment would swallow the continued lines after it.
enum class PLXCodecFourCC : std::uint32_t { PLX_CODEC_FOURCC_CASES(PLX_CODE_ENUMERATOR) };
// Stands after the enum because its entries name the enumerators. Two cases given the same code
// would share one enum value, and the lookups would then report the first one's name for both.
PLX_ENUM_TRAITS(PLXCodecFourCC, PLXRawValueKind::number, PLX_CODEC_FOURCC_CASES, PLX_CASE_ENTRY)

// Codec families; the asterisks are part of the codes.
#define PLX_CODEC_FAMILY_CASES(X) \
    X(unknown, 0)                 \
    X(hdv, "hdv*")                \
    X(dv, "dv**")                 \
    X(dv50, "dv5*")               \
    X(dvcProHD, "dvh*")           \
    X(mpeg2, "mp2*")              \
    X(avchd, "avc*")              \
    X(hevc, "hvc*")               \
    X(xdcamHD422, "xd5*")         \
    X(xdcamEX, "xde*")            \
    X(xdcamHD, "xdh*")            \
    X(imx, "mx**")                \
    X(aic, "aic*")                \
    X(proRes, "ap**")             \
    X(uncompressed, "yuv*")       \
    X(jpeg, "jpg*")               \
    X(avcIntra, "ai**")           \
    X(dnx, "dn**")                \
    X(dnxHD, "dnx*")              \
    X(hdcamSR444SQ, "SR4*")       \
    X(hdcamSR444HQ, "SR8*")       \
    X(hdcamSR422, "Sr4*")         \
    X(hdcamSRLite, "Sr2*")        \
    X(braw, "BRAW")               \
    X(sony, "SONY")               \
    X(phantom, "PHTM")            \
    X(arri, "ARRI")               \
    X(craw, "CRAW")               \
    X(nraw, "NRAW")
enum class PLXCodecFamily : std::uint32_t { PLX_CODEC_FAMILY_CASES(PLX_CODE_ENUMERATOR) };
// The asterisks are compared literally and are no wildcard: the code of "hdv*" converts to hdv,
// while that of "hdv1" converts to nothing. Some texts, "BRAW" for one, also occur among the
// codecs, so a bare number does not tell which of the two enums it belongs to.
PLX_ENUM_TRAITS(PLXCodecFamily, PLXRawValueKind::number, PLX_CODEC_FAMILY_CASES, PLX_CASE_ENTRY)

// A picture raster with its display aspect. `any` is the wildcard of registry rows and queries. A trailing "a"
// marks a raster shown wider than it is stored. Columns after the code: the raster's height and width as
// shown (0 for the formats without a raster), by which the registry decides whether two formats have the
// same raster.
#define PLX_FRAME_FORMAT_CASES(X)                \
    X(unknown, 0, 0, 0)                          \
    X(any, 1, 0, 0)                              \
    X(format640x480_4x3, "6480", 480, 640)       \
    X(format640x486_4x3, "6486", 486, 640)       \
    X(format720x480_4x3, "7480", 480, 720)       \
    X(format720x480_16x9a, "748a", 480, 720)     \
    X(format720x486_4x3, "7486", 486, 720)       \
    X(format720x486_16x9a, "074a", 486, 720)     \
    X(format720x576_4x3, "0705", 576, 720)       \
    X(format720x576_16x9a, "075a", 576, 720)     \
    X(format960x720_16x9a, "0907", 720, 1280)    \
    X(format1280x720_16x9, "1207", 720, 1280)    \
    X(format1280x1080_16x9a, "1210", 1080, 1920) \
    X(format1440x1080_16x9a, "1410", 1080, 1920) \
    X(format1920x1080_16x9, "1910", 1080, 1920)  \
    X(format2048x1080_16x9, "2010", 1080, 2048)  \
    X(format2048x1556_16x9, "2015", 1556, 2048)  \
    X(format3840x2160_16x9, "3821", 2160, 3840)  \
    X(format4096x2160_16x9, "4021", 2160, 4096)  \
    X(arbitrarySquarePixel, "fsqr", 0, 0)        \
    X(arbitrary4x3Display, "f43 ", 0, 0)         \
    X(arbitrary16x9Display, "f169", 0, 0)
enum class PLXFrameFormat : std::uint32_t { PLX_FRAME_FORMAT_CASES(PLX_CODE_ENUMERATOR) };
// The table keeps the name and code, and raster() reads the height and width columns by expanding
// the list again, so each row needs all four columns. The encoded sizes that frameFormat()
// compares are a separate table in the .cpp; a new row here is not found by size until that table
// has it too. The 16x9a standard-definition rows hold the same raster as their 4x3 partners,
// height 480 and width 720 for example, and cannot be told apart by it.
PLX_ENUM_TRAITS(PLXFrameFormat, PLXRawValueKind::number, PLX_FRAME_FORMAT_CASES, PLX_CASE_ENTRY)

// Frame rates; `any` is the wildcard. "f30i" is 30000/1001 progressive despite its code.
#define PLX_VIDEO_FRAME_RATE_CASES(X) \
    X(unknown, 0)                     \
    X(any, 1)                         \
    X(fps23_976, "f239")              \
    X(fps24p, "f24p")                 \
    X(fps25p, "f25p")                 \
    X(fps29_97, "f30i")               \
    X(fps30p, "f30p")                 \
    X(fps50i, "f50i")                 \
    X(fps50p, "f50p")                 \
    X(fps59_94, "f599")               \
    X(fps60i, "f60i")                 \
    X(fps60p, "f60p")                 \
    X(fps120p, "f120")                \
    X(fps100p, "f100")                \
    X(fps48p, "f48p")                 \
    X(fps12p, "f12p")                 \
    X(fps15p, "f15p")                 \
    X(fps240p, "f240")
enum class PLXVideoFrameRate : std::uint32_t { PLX_VIDEO_FRAME_RATE_CASES(PLX_CODE_ENUMERATOR) };
// The order is not that of speed: fps120p stands before fps100p, and fps48p after both. Code that
// has to sort or compare rates must map the cases to numbers itself, since < on the enum compares
// the codes. The frameRate() lookups cover some of these cases; fps48p and fps240p, for example,
// come from neither.
PLX_ENUM_TRAITS(PLXVideoFrameRate, PLXRawValueKind::number, PLX_VIDEO_FRAME_RATE_CASES, PLX_CASE_ENTRY)

// Colour primaries: ISO/IEC 23091-2 code points (2 is "unspecified"), camera gamuts by four-character code.
#define PLX_COLOR_PRIMARIES_CASES(X) \
    X(unknown, 2)                    \
    X(ituR709_2, 1)                  \
    X(ebu3213, 5)                    \
    X(smpteC, 6)                     \
    X(smpte240M, 7)                  \
    X(smpteBT2020, 9)                \
    X(dciP3, 11)                     \
    X(dciP3D65, 12)                  \
    X(arriWide, "awg3")              \
    X(arriWide4, "awg4")             \
    X(sonySGamut, "SGmt")            \
    X(sonySGamutCine, "SGcn")        \
    X(bmdCameraWide, "BMDW")         \
    X(redWideGGamut, "REDW")         \
    X(canonCinemaGamut, "Cano")      \
    X(ap01, "AP01")                  \
    X(panasonicVGamut, "paVG")       \
    X(djiDGamut, "djiG")
enum class PLXColorPrimaries : std::uint32_t { PLX_COLOR_PRIMARIES_CASES(PLX_CODE_ENUMERATOR) };
// unknown is 2 here, not 0, so a value-initialised PLXColorPrimaries{} holds 0, which is no case,
// and caseName gives an empty text for it. Fields have to name unknown as their default, as those
// of PLXMediaVideoColor do.
PLX_ENUM_TRAITS(PLXColorPrimaries, PLXRawValueKind::number, PLX_COLOR_PRIMARIES_CASES, PLX_CASE_ENTRY)

// Transfer characteristics: ISO/IEC 23091-2 code points, camera log curves by four-character code.
#define PLX_COLOR_TRANSFER_CASES(X) \
    X(unknown, 2)                   \
    X(ituR709_2, 1)                 \
    X(smpte170M, 6)                 \
    X(smpte240M_1995, 7)            \
    X(linear, 8)                    \
    X(bt2020_10, 14)                \
    X(bt2020_12, 15)                \
    X(smpteST2084, 16)              \
    X(smpteST428_1, 17)             \
    X(aribSTD_B67, 18)              \
    X(arriLogC, "LogC")             \
    X(arriLogC4, "LgC4")            \
    X(sonySLog3, "SLg3")            \
    X(bmdFilm, "BMDF")              \
    X(bmdExtendedVideo, "BMDV")     \
    X(redLog3G10, "Rd3G")           \
    X(canonCLog1, "Clg1")           \
    X(canonCLog2, "Clg2")           \
    X(canonCLog3, "Clg3")           \
    X(appleProResLog, "PRLg")
enum class PLXColorTransfer : std::uint32_t { PLX_COLOR_TRANSFER_CASES(PLX_CODE_ENUMERATOR) };
// A code point outside the list converts to nothing, not to unknown: 16 gives smpteST2084, 13
// gives none. A caller that wants unknown for the rest has to choose it, for instance with
// value_or.
PLX_ENUM_TRAITS(PLXColorTransfer, PLXRawValueKind::number, PLX_COLOR_TRANSFER_CASES, PLX_CASE_ENTRY)

// Matrix coefficients: ISO/IEC 23091-2 code points.
#define PLX_COLOR_MATRIX_CASES(X) \
    X(unknown, 2)                 \
    X(ituR_709_2, 1)              \
    X(ituR_601_4, 6)              \
    X(smpte240M_1995, 7)          \
    X(bt2020_NCL, 9)              \
    X(bt2020_CL, 10)
enum class PLXColorMatrix : std::int64_t { PLX_COLOR_MATRIX_CASES(PLX_NUMBER_ENUMERATOR) };
// Without four-character codes, this enum uses the number enumerator and a signed 64-bit raw
// value, unlike the unsigned 32 bits of the primaries and the transfer. The same number differs in
// meaning between the three lists: 6 is ituR_601_4 here, smpteC among the primaries and smpte170M
// among the transfers.
PLX_ENUM_TRAITS(PLXColorMatrix, PLXRawValueKind::number, PLX_COLOR_MATRIX_CASES, PLX_CASE_ENTRY)

#define PLX_CHROMA_SUBSAMPLING_CASES(X) \
    X(unknown, "Unknown")               \
    X(cs_3_1_1, "3:1:1")                \
    X(cs_4_1_0, "4:1:0")                \
    X(cs_4_1_1, "4:1:1")                \
    X(cs_4_2_0, "4:2:0")                \
    X(cs_4_2_2, "4:2:2")                \
    X(cs_4_4_4, "4:4:4")                \
    X(cs_4_4_4_4, "4:4:4:4")
enum class PLXChromaSubsampling { PLX_CHROMA_SUBSAMPLING_CASES(PLX_NAME_ENUMERATOR) };
// The raw value is the text: rawValue of cs_4_2_2 is "4:2:2", whereas a cast to int gives its
// position in the list, 5. An identifier cannot start with a digit, hence the cs_ prefix.
PLX_ENUM_TRAITS(PLXChromaSubsampling, PLXRawValueKind::text, PLX_CHROMA_SUBSAMPLING_CASES, PLX_TEXT_CASE_ENTRY)

// Human-readable codec names of registry rows; the registry stores the raw text. `avidDNxHRLowBandwith` is
// spelled so; its text is not.
#define PLX_DISPLAY_NAME_CASES(X)                       \
    X(unknown, "Unknown")                               \
    X(aic, "Apple Intermediate Codec")                  \
    X(arriRAW, "ARRIRAW")                               \
    X(arriRAW_CodexHDE, "ARRIRAW Codex")                \
    X(avcIntra, "AVC Intra")                            \
    X(avcIntra422_10Bit, "AVC Intra 422 10bit")         \
    X(avidDNxHD, "Avid DNxHD")                          \
    X(avidDNxHD444, "Avid DNxHD 444")                   \
    X(avidDNxHDHigh, "Avid DNxHD High")                 \
    X(avidDNxHDLow, "Avid DNxHD Low")                   \
    X(avidDNxHDMedium, "Avid DNxHD Medium")             \
    X(avidDNxHR, "Avid DNxHR")                          \
    X(avidDNxHR4444, "Avid DNxHR 4444")                 \
    X(avidDNxHRHQ8Bit, "Avid DNxHR HQ 8bit")            \
    X(avidDNxHRHQ10Bit, "Avid DNxHR HQ 10bit")          \
    X(avidDNxHRLowBandwith, "Avid DNxHR Low Bandwidth") \
    X(avidDNxHRSQ, "Avid DNxHR SQ")                     \
    X(braw, "Blackmagic RAW")                           \
    X(canonRAW, "Canon RAW")                            \
    X(nraw, "Nikon N-RAW")                              \
    X(dvNTSC, "DV NTSC")                                \
    X(dvPAL, "DV PAL")                                  \
    X(dv50, "DVCPro")                                   \
    X(dvcProHD, "DVCProHD")                             \
    X(h264, "H.264")                                    \
    X(h265, "H.265 (HEVC)")                             \
    X(hdcam, "HDCAM")                                   \
    X(hdv, "HDV")                                       \
    X(imx, "IMX")                                       \
    X(jpeg2000, "JPEG 2000")                            \
    X(mpeg2, "MPEG-2")                                  \
    X(mpeg4, "MPEG-4")                                  \
    X(phantomCine, "Phantom Cine")                      \
    X(photoJPEG, "Photo JPEG")                          \
    X(proRes422, "Apple ProRes 422")                    \
    X(proRes422HQ, "Apple ProRes 422 (HQ)")             \
    X(proRes422LT, "Apple ProRes 422 (LT)")             \
    X(proRes422Proxy, "Apple ProRes 422 (Proxy)")       \
    X(proRes4444, "Apple ProRes 4444")                  \
    X(proRes4444XQ, "Apple ProRes 4444 XQ")             \
    X(proResRAW, "Apple ProRes RAW")                    \
    X(proResRAWHQ, "Apple ProRes RAW HQ")               \
    X(r3d, "R3D")                                       \
    X(sonyRAW, "Sony RAW")                              \
    X(sonyXOCN, "Sony XOCN")                            \
    X(xdcamHD, "XDCAM HD")                              \
    X(yuv4_2_0, "YUV 4:2:0")                            \
    X(yuv4_2_2, "YUV 4:2:2")
enum class PLXDisplayName { PLX_DISPLAY_NAME_CASES(PLX_NAME_ENUMERATOR) };
// Changing a text changes what fromRawValue accepts, so a row stored with the old text would no
// longer convert, while renaming a case leaves stored texts valid. Name and text can differ
// widely: dv50 reads "DVCPro".
PLX_ENUM_TRAITS(PLXDisplayName, PLXRawValueKind::text, PLX_DISPLAY_NAME_CASES, PLX_TEXT_CASE_ENTRY)

// Nominal bit rates in megabits per second.
#define PLX_BIT_RATE_CASES(X) \
    X(unknown, 0)             \
    X(bitRate36, 36)          \
    X(bitRate45, 45)          \
    X(bitRate60, 60)          \
    X(bitRate63, 63)          \
    X(bitRate75, 75)          \
    X(bitRate80, 80)          \
    X(bitRate84, 84)          \
    X(bitRate90, 90)          \
    X(bitRate100, 100)        \
    X(bitRate110, 110)        \
    X(bitRate115, 115)        \
    X(bitRate120, 120)        \
    X(bitRate145, 145)        \
    X(bitRate175, 175)        \
    X(bitRate180, 180)        \
    X(bitRate185, 185)        \
    X(bitRate220, 220)        \
    X(bitRate240, 240)        \
    X(bitRate290, 290)        \
    X(bitRate350, 350)        \
    X(bitRate365, 365)        \
    X(bitRate390, 390)        \
    X(bitRate440, 440)        \
    X(bitRate730, 730)        \
    X(bitRate880, 880)
enum class PLXBitRate : std::int64_t { PLX_BIT_RATE_CASES(PLX_NUMBER_ENUMERATOR) };
// The raw value is the rate itself, so bitRate145 gives 145, and the rate in bits per second is
// that times 1,000,000. Conversion does not round to a neighbour: 145 finds its case, 146 finds
// none.
PLX_ENUM_TRAITS(PLXBitRate, PLXRawValueKind::number, PLX_BIT_RATE_CASES, PLX_CASE_ENTRY)

// Core Audio's audio format identifiers.
#define PLX_AUDIO_CODEC_FOURCC_CASES(X) \
    X(unknown, 0)                       \
    X(linearPCM, "lpcm")                \
    X(ac3, "ac-3")                      \
    X(ac3_IEC60958, "cac3")             \
    X(appleIMA4, "ima4")                \
    X(mpeg4AAC, "aac ")                 \
    X(mpeg4CELP, "celp")                \
    X(mpeg4HVXC, "hvxc")                \
    X(mpeg4TwinVQ, "twvq")              \
    X(mace3, "MAC3")                    \
    X(mace6, "MAC6")                    \
    X(uLaw, "ulaw")                     \
    X(aLaw, "alaw")                     \
    X(qDesign, "QDMC")                  \
    X(qDesign2, "QDM2")                 \
    X(qualcomm, "Qclp")                 \
    X(mpegLayer1, ".mp1")               \
    X(mpegLayer2, ".mp2")               \
    X(mpegLayer3, ".mp3")               \
    X(timeCode, "time")                 \
    X(midiStream, "midi")               \
    X(parameterValueStream, "apvs")     \
    X(appleLossless, "alac")            \
    X(mpeg4AAC_HE, "aach")              \
    X(mpeg4AAC_LD, "aacl")              \
    X(mpeg4AAC_ELD, "aace")             \
    X(mpeg4AAC_ELD_SBR, "aacf")         \
    X(mpeg4AAC_ELD_V2, "aacg")          \
    X(mpeg4AAC_HE_V2, "aacp")           \
    X(mpeg4AAC_Spatial, "aacs")         \
    X(mpegD_USAC, "usac")               \
    X(amr, "samr")                      \
    X(amr_WB, "sawb")                   \
    X(audible, "AUDB")                  \
    X(iLBC, "ilbc")                     \
    X(dviIntelIMA, 0x6D730011)          \
    X(microsoftGSM, 0x6D730031)         \
    X(aes3, "aes3")                     \
    X(enhancedAC3, "ec-3")              \
    X(flac, "flac")                     \
    X(opus, "opus")
enum class PLXAudioCodecFourCC : std::uint32_t { PLX_AUDIO_CODEC_FOURCC_CASES(PLX_CODE_ENUMERATOR) };
// dviIntelIMA and microsoftGSM are given as numbers, which plxCode passes through unchanged. A
// space is part of a text code, as in "aac ". PLXAudioMediaDescription keeps the raw number rather
// than this enum, so a format missing from the list is still carried; fromRawValue turns the
// number into a case when there is one.
PLX_ENUM_TRAITS(PLXAudioCodecFourCC, PLXRawValueKind::number, PLX_AUDIO_CODEC_FOURCC_CASES, PLX_CASE_ENTRY)

#define PLX_INTERLACING_STYLE_CASES(X) X(unknown) X(upper) X(lower) X(interlacedUnknown) X(progressive) X(psf)
enum class PLXInterlacingStyle { PLX_INTERLACING_STYLE_CASES(PLX_NAME_ENUMERATOR) };
// With the kind none, neither rawValue nor fromRawValue compiles for this enum; allCases and
// caseName do. The rows have a single column, which leaves the ... of the macros empty, as C++20
// permits.
PLX_ENUM_TRAITS(PLXInterlacingStyle, PLXRawValueKind::none, PLX_INTERLACING_STYLE_CASES, PLX_CASE_ENTRY)

#define PLX_COMPRESSED_FRAME_TYPE_CASES(X) X(unknown) X(i) X(p) X(b)
enum class PLXCompressedFrameType { PLX_COMPRESSED_FRAME_TYPE_CASES(PLX_NAME_ENUMERATOR) };
// Has no raw value either, so a stored form would have to go by case name or position, and
// positions shift when a row is inserted before others.
PLX_ENUM_TRAITS(PLXCompressedFrameType, PLXRawValueKind::none, PLX_COMPRESSED_FRAME_TYPE_CASES, PLX_CASE_ENTRY)

// Spelled so, one letter short of premultiplied and unpremultiplied.
#define PLX_ALPHA_CHANNEL_FORMAT_CASES(X) X(none) X(premultipied) X(unpremultipied)
enum class PLXAlphaChannelFormat { PLX_ALPHA_CHANNEL_FORMAT_CASES(PLX_NAME_ENUMERATOR) };
// none comes first and so is the value of PLXAlphaChannelFormat{}. caseName prints the names just
// as they are spelled in the list, so respelling one also changes the printed text.
PLX_ENUM_TRAITS(PLXAlphaChannelFormat, PLXRawValueKind::none, PLX_ALPHA_CHANNEL_FORMAT_CASES, PLX_CASE_ENTRY)

#define PLX_PIXEL_ASPECT_SIZE_CASES(X) \
    X(square) X(dvNTSC) X(dvPAL) X(dvNTSCAnamorphic) X(dvPALAnamorphic) X(hd1080i) X(dvcPro1080i) X(dvcPro720p)
enum class PLXPixelAspectSize { PLX_PIXEL_ASPECT_SIZE_CASES(PLX_NAME_ENUMERATOR) };
// Names such as dvNTSC and dvPAL occur in other enums too; the enums are scoped, so the qualified
// names do not clash. The cases carry no ratio or size of their own.
PLX_ENUM_TRAITS(PLXPixelAspectSize, PLXRawValueKind::none, PLX_PIXEL_ASPECT_SIZE_CASES, PLX_CASE_ENTRY)

// The container a file converter writes; the raw value is the case's position.
#define PLX_OUTPUT_TYPE_CASES(X) X(mov, 0) X(op1A, 1) X(opAtom, 2) X(mp4, 3)
enum class PLXOutputType : std::int64_t { PLX_OUTPUT_TYPE_CASES(PLX_NUMBER_ENUMERATOR) };
// The numbers are written out in the list, so moving a row keeps its raw value but breaks the
// match with its position. 3 converts to mp4, 4 to nothing.
PLX_ENUM_TRAITS(PLXOutputType, PLXRawValueKind::number, PLX_OUTPUT_TYPE_CASES, PLX_CASE_ENTRY)

#undef PLX_ENUM_TRAITS
#undef PLX_TEXT_CASE_ENTRY
#undef PLX_CASE_ENTRY
#undef PLX_NAME_ENUMERATOR
#undef PLX_NUMBER_ENUMERATOR
#undef PLX_CODE_ENUMERATOR

template <typename E>
concept PLXEnum = std::is_enum_v<E> && requires {
    PLXEnumTraits<E>::cases;
};
// Chooses between the overloads of rawValue and fromRawValue. The kinds exclude each other, so at
// most one overload of each fits a given enum. For a type without traits the expression is
// ill-formed, which makes the concept false rather than stopping the build.
template <typename E>
concept PLXNumberValuedEnum = PLXEnumTraits<E>::rawValueKind == PLXRawValueKind::number;
// An enum of kind none satisfies neither this nor the number concept, which turns a request for
// its raw value into a compile error.
template <typename E>
concept PLXTextValuedEnum = PLXEnumTraits<E>::rawValueKind == PLXRawValueKind::text;

// Taken from the table, so it follows the list without a count kept by hand: 4 for PLXOutputType.
// It is a constant expression, as the array size in allCases requires.
template <PLXEnum E>
inline constexpr std::size_t plxCaseCount = std::size(PLXEnumTraits<E>::cases);

// The raw value of a case.
template <PLXNumberValuedEnum E>
constexpr std::underlying_type_t<E> rawValue(E value) {
    // No table is consulted, so a value that is no declared case comes back as its number too.
    return static_cast<std::underlying_type_t<E>>(value);
}
// A text-valued enum stores just a position, so the text is looked up in the table, in time linear
// in the number of cases.
template <PLXTextValuedEnum E>
QString rawValue(E value) {
    for (const auto& c : PLXEnumTraits<E>::cases) {
        // A string_view promises no terminator, so its size goes along. UTF-8 matches the toUtf8
        // in fromRawValue, which lets a text make the round trip.
        if (c.value == value) return QString::fromUtf8(c.rawText.data(), qsizetype(c.rawText.size()));
    }
    // Reached by a value cast from a number that no case has; the result is a null QString, which
    // also counts as empty.
    return {};
}

// The first case, in declaration order, whose raw value equals the argument; none for any other value.
template <PLXNumberValuedEnum E>
constexpr std::optional<E> fromRawValue(std::underlying_type_t<E> raw) {
    // Scanning the table instead of casting is what keeps undeclared numbers out: a cast would
    // accept them and yield an E without a name. With a constant argument the scan can run at
    // compile time, so the result may be used in a static_assert.
    for (const auto& c : PLXEnumTraits<E>::cases) {
        if (rawValue(c.value) == raw) return c.value;
    }
    return std::nullopt;
}
// Text raw values match exactly (case and spaces count).
template <PLXTextValuedEnum E>
std::optional<E> fromRawValue(const QString& raw) {
    // utf8 must stay a named variable: text is a view into its bytes and would dangle if it were
    // built from the temporary that toUtf8() returns.
    const QByteArray utf8 = raw.toUtf8();
    // The explicit size avoids a search for a terminator, so a zero character inside raw takes
    // part in the comparison.
    const std::string_view text(utf8.constData(), std::size_t(utf8.size()));
    for (const auto& c : PLXEnumTraits<E>::cases) {
        // Bytes are compared without folding or trimming: "H.264" finds h264, while "h.264" and
        // "H.264 " find nothing.
        if (c.rawText == text) return c.value;
    }
    return std::nullopt;
}

// Every case in declaration order.
template <PLXEnum E>
constexpr std::array<E, plxCaseCount<E>> allCases() {
    // Starts filled with zeros, which need not be a case of E (the colour enums have no 0). The
    // loop overwrites each element, since the array has the table's own size.
    std::array<E, plxCaseCount<E>> result{};
    // List order is kept, not numeric order: PLXColorPrimaries yields unknown (2) before ituR709_2
    // (1).
    for (std::size_t i = 0; i < result.size(); ++i) result[i] = PLXEnumTraits<E>::cases[i].value;
    return result;
}

// The case's name as declared ("fps23_976"), for logs and messages.
template <PLXEnum E>
constexpr std::string_view caseNameView(E value) {
    // The view returned points into a string literal made by #name, so it stays valid after the
    // call and may be stored without a copy.
    for (const auto& c : PLXEnumTraits<E>::cases) {
        if (c.value == value) return c.name;
    }
    // An undeclared value gives an empty view, so a message shows no name for it; print the
    // underlying number where that matters.
    return {};
}
// Accepts enums with traits. A coding range is a class and fails PLXEnum, so caseName of a range
// goes to the separate overload declared further down.
template <PLXEnum E>
QString caseName(E value) {
    const std::string_view name = caseNameView(value);
    // The names are C++ identifiers written in ASCII, for which Latin-1 gives the right
    // characters.
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The code-value range of samples: `video` is the limited (studio) range, `full` the full range, `custom`
// gives black and white points on the normalised 0-to-1 scale of a code value.
class PLXColorCodingRange {
public:
    // caseName(const PLXColorCodingRange&) switches over these kinds, so a new one needs a branch
    // there; without it the range would be reported as "unknown".
    enum class Case { custom, unknown, video, full };

    // The points are stored exactly as passed, neither clamped nor put in order, so the caller
    // supplies them already normalised. For 10-bit code values 64 and 940, divided by 1023, that
    // is about 0.0626 and 0.9189.
    static constexpr PLXColorCodingRange custom(float blackPoint, float whitePoint) {
        return PLXColorCodingRange(Case::custom, blackPoint, whitePoint);
    }
    // The three constants are declared const here and defined after the class: inside its own body
    // the class is still incomplete, and a static constexpr member of that type could not be
    // initialised yet.
    static const PLXColorCodingRange unknown;
    static const PLXColorCodingRange video;
    static const PLXColorCodingRange full;

    // Ask this before reading the points: 0 and 0 from a video range mean that it carries none,
    // not that black and white coincide.
    constexpr Case kind() const { return case_; }
    // The points of a `custom` range; 0 for the others.
    constexpr float blackPoint() const { return blackPoint_; }
    constexpr float whitePoint() const { return whitePoint_; }

    // Compares the kind and both points, so custom(0, 0) differs from unknown although their
    // points agree. The floats are compared exactly, without tolerance: two custom ranges computed
    // in different ways may differ in the last bit.
    constexpr bool operator==(const PLXColorCodingRange&) const = default;

private:
    // Private, so that a new range comes from custom() or is a copy of an existing one. This keeps
    // the rule that the other kinds have both points at 0, on which the equality of two video
    // ranges rests.
    constexpr PLXColorCodingRange(Case c, float blackPoint, float whitePoint)
        : case_(c), blackPoint_(blackPoint), whitePoint_(whitePoint) {}
    // For the kinds without points; setting both to 0 gives them one fixed representation.
    constexpr explicit PLXColorCodingRange(Case c) : PLXColorCodingRange(c, 0, 0) {}

    Case case_;
    float blackPoint_;
    float whitePoint_;
};
// inline lets each source file that includes the header share one definition, and constexpr allows
// the constants in constant expressions such as PLXMediaVideoColor::unknown(). They need no
// run-time initialisation, so static objects elsewhere can use them at any time.
inline constexpr PLXColorCodingRange PLXColorCodingRange::unknown{Case::unknown};
inline constexpr PLXColorCodingRange PLXColorCodingRange::video{Case::video};
inline constexpr PLXColorCodingRange PLXColorCodingRange::full{Case::full};

// "custom", "unknown", "video" or "full".
QString caseName(const PLXColorCodingRange& range);

// The raster of a frame format as shown (height, width); none for `unknown`, `any` and the arbitrary formats.
struct PLXRaster {
    // Height comes first, in the order of the frame format list's columns, and raster() fills the
    // struct by position. QSizeF has the width first, so a conversion between the two must swap
    // them.
    std::int64_t height;
    std::int64_t width;
    // Lets two formats be compared by raster: format1280x1080_16x9a and format1920x1080_16x9 are
    // equal, both 1080 by 1920 as shown.
    constexpr bool operator==(const PLXRaster&) const = default;
};
// The answer is the shown raster, so it does not serve to size a buffer for an anamorphic format:
// format1440x1080_16x9a is stored 1440 wide and gives 1920.
std::optional<PLXRaster> raster(PLXFrameFormat format);

// The frame format whose encoded raster is exactly the encoded size (the display size takes no part, so the
// anamorphic standard-definition formats never come back); none, after a warning, for any other size.
std::optional<PLXFrameFormat> frameFormat(const QSizeF& encodedSize, const QSizeF& displaySize);

// The progressive rate of a whole number of frames per second (24, 25, 30, 50, 60, 100, 120); none silently
// for any other count.
std::optional<PLXVideoFrameRate> frameRate(std::int64_t frameCount);

// The rate of one of the common exact time-scale and sample-duration pairs; none, after a warning, for any
// other pair (no arithmetic: the registry's rate lookup has that).
std::optional<PLXVideoFrameRate> frameRate(std::int64_t timescale, std::int64_t sampleduration);

// The kit's additions to the platform's size type: a settable `zero` (width and height 0 at first) that
// the movie reader's context takes as its default preferred frame size, and `isZero`.
struct PLXSizeAdditions {
    // Returns a copy taken under the lock, so width and height belong to the same setZero call
    // even when another thread is setting a new size.
    static QSizeF zero();
    // Changes the value for the whole process. Copies that zero() returned earlier keep the old
    // size, so set it before the code that reads it as a default.
    static void setZero(const QSizeF& size);
};
// True when both dimensions are 0; a size of 1920 by 0 is not zero, although it has no area.
bool isZero(const QSizeF& size);

}  // namespace PellixKit
