// The media kit's vocabulary: every case's raw value against the published lists, conversions from raw values
// and texts (unknown values included), case names, the coding range, the size additions, and the three lookups
// that turn sizes and timings into a frame format or a frame rate, with their warnings.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <limits>
#include <string>

#include "PellixKit/Media/PLXMediaTypes.h"
#include "tests/PellixKit/Media/MediaPrinters.h"
#include "tests/support/ScopedLogThreshold.h"

using namespace PellixKit;

namespace {

// "name code," for every case: four printable characters in quotes, any other raw value as a decimal number.
template <typename E>
QString caseList() {
    // Entries follow the order of allCases, so moving a case within its enum changes the text and
    // fails the comparison just as a changed code does.
    QStringList entries;
    for (E value : allCases<E>()) {
        QString raw;
        // The choice is made at compile time because rawValue yields text for some enums and a
        // number for others. The branch not taken is discarded for that enum, so the text never
        // has to compile as an integer.
        if constexpr (PLXTextValuedEnum<E>) {
            raw = QLatin1Char('"') + rawValue(value) + QLatin1Char('"');
        } else {
            const auto number = rawValue(value);
            // The code is narrowed to 32 bits and widened again to see whether anything was lost.
            // A raw value of -1 becomes 4294967295, which differs from -1, so it is not treated as
            // four characters.
            const auto code = static_cast<std::uint32_t>(number);
            bool printable = number == static_cast<std::int64_t>(code);
            // All four bytes must lie in 0x20 to 0x7E. The value 32 has a printable lowest byte
            // but three zero bytes above it, so it stays a number; 0x6D730011 fails on 0x11 and
            // 0x00 and appears as 1836253201.
            for (int shift = 0; shift < 32; shift += 8) {
                const auto byte = (code >> shift) & 0xFF;
                printable = printable && byte >= 0x20 && byte < 0x7F;
            }
            // The decimal form prints the original number rather than the narrowed code, so a
            // negative or wide value keeps its sign and size.
            raw = printable ? QStringLiteral("\"%1\"").arg(fourCharCodeString(code)) : QString::number(number);
        }
        entries << caseName(value) + QLatin1Char(' ') + raw + QLatin1Char(',');
    }
    // Each entry already ends in a comma, the last one included, so the published texts must end
    // in a comma too.
    return entries.join(QLatin1Char(' '));
}

// Pairs the text built from an enum with the text it must equal. The left side is computed when
// the array below is initialised, outside any test. The right side points to string literals,
// which live for the whole run and need no freeing.
struct PublishedList {
    QString ours;
    // The literals use the delimiter "list" because some texts, such as "Apple ProRes 422 (HQ)",
    // contain a parenthesis followed by a quote, which would end an undelimited raw string early.
    const char* published;
};

// The lists as published, in their order.
const PublishedList kPublishedLists[] = {
    {caseList<PLXCodecFourCC>(),
     R"list(unknown 0, hdv720p30 "hdv1", hdv1080i60 "hdv2", hdv1080i50 "hdv3", hdv720p24 "hdv4", hdv720p25 "hdv5",
hdv1080p24 "hdv6", hdv1080p25 "hdv7", hdv1080p30 "hdv8", hdv720p60 "hdv9", hdv720p50 "hdva",
dvcProHD1080p25 "dvh2", dvcProHD1080p30 "dvh3", dvcProHD1080i50 "dvh5", dvcProHD1080i60 "dvh6",
dvcProHD720p60 "dvhp", dvcProHD720p50 "dvhq", dvNTSC "dvc ", dvPAL "dvcp", dvcPro "dvpp",
dvcPro50NTSC "dv5n", dvcPro50PAL "dv5p", h264 "H264", h265 "hvc1", h265Alternate "hev1", avc1 "avc1",
avc1Alternate "AVC1", avc1Alternate2 "Avc1", avcIntra100_1080p25 "ai12", avcIntra100_1080p30 "ai13",
avcIntra100_1080i50 "ai15", avcIntra100_1080i60 "ai16", avcIntra100_720p60 "ai1p",
avcIntra100_720p50 "ai1q", avcIntra444 "ai44", avcIntra50_1080p25 "ai52", avcIntra50_1080p30 "ai53",
avcIntra50_1080i50 "ai55", avcIntra50_1080i60 "ai56", avcIntra50_720p60 "ai5p", avcIntra50_720p50 "ai5q",
xavc "aivx", xfAVCIntra422_10bit "xfia", avcIntraAppleA "avlg", avcIntraAppleB "ailt",
avcIntraAppleC "xfi8", avcIntraAppleD "xfga", avcIntraAppleE "xfg8", avcIntraAppleF "xalg",
imx30NTSC "mx3n", imx30PAL "mx3p", imx40NTSC "mx4n", imx40PAL "mx4p", imx50NTSC "mx5n", imx50PAL "mx5p",
xdcamHD "xdhd", xdcamHD422_720p25 "xd55", xdcamHD422_720p24 "xd54", xdcamHD422_720p30 "xd51",
xdcamHD422_720p60 "xd59", xdcamHD422_720p50 "xd5a", xdcamHD422_1080i60 "xd5b", xdcamHD422_1080i50 "xd5c",
xdcamHD422_1080p24 "xd5d", xdcamHD422_1080p25 "xd5e", xdcamHD422_1080p30 "xd5f", xdcamEX1080i50 "xdvc",
xdcamEX1080i60 "xdvb", xdcamEX1080p24 "xdvd", xdcamEX1080p25 "xdve", xdcamEX1080p30 "xdvf",
xdcamEX720p24 "xdv4", xdcamEX720p25 "xdv5", xdcamEX720p30 "xdv1", xdcamEX720p50 "xdva",
xdcamEX720p60 "xdv9", xdcamHD1080i50 "xdv3", xdcamHD1080i60 "xdv2", xdcamHD1080p24 "xdv6",
xdcamHD1080p25 "xdv7", xdcamHD1080p30 "xdv8", proRes4444 "ap4h", proRes4444XQ "ap4x", proRes422HQ "apch",
proRes422 "apcn", proRes422Proxy "apco", proRes422LT "apcs", aic "icod", mpeg2SDCamcorder "m2v1",
avidDNxHD "AVdn", avidDNxHR "AVdh", avidDV "AVdv", avidDNxHD220XInternal "dnxX",
avidDNxHD220Internal "dnxH", avidDNxHD145Internal "dnxM", avidDNxHD36Internal "dnxL",
avidDNxHD444Internal "dnx4", avidDNxHR444Internal "dh44", avidDNxHR10Internal "dh10",
avidDNxHR8Internal "dh08", avidDNxHRSQInternal "dhsq", avidDNxHRLQInternal "dhlq",
uncompressedYCbCr8bit422 "2vuy", uncompressedYCbCrWindows8bit422 "yuvs", uncompressedYCbCr10bit422 "v210",
uncompressedYCbCr16bit422 "v216", uncompressedYCbCr10bit444 "v410", uncompressedRGB10bit "r210",
uncompressedRGB10bitAJA "R10k", uncompressedRGB10bitAJASDK "rr10", uncompressedBRGA8bit "BRGA",
uncompressedRGBA8bit "RGBA", uncompressedBGRA8bit "BGRA", uncompressedARGB8bit 32,
uncompressedYUVA8bit444 "v408", uncompressedAYCbCrFloat4444 "r4fl", uncompressedAYCbCr16bit4444 "y416",
uncompressedBE16bitARGB "b64a", uncompressed16bitARGB "l64r", uncompressed16bitRGB "l48r",
uncompressedYCbCr8bit420Planar "y420", uncompressedYCbCr8bit422Planar "xxx4",
uncompressedYCbCr10bit420Planar "p410", uncompressedYCbCr10bit422Planar "p210",
uncompressedYCbCr16bit422SemiPlanar "p216", uncompressedYCbCr10bit444Planar "xx88",
uncompressedYCbCr12bit444Planar "p412", uncompressedYCbCr12bit422Planar "p212",
uncompressed422YpCbCr10BiPlanarVideoRange "x422", uncompressedGBR10bitPlanar "gb10",
uncompressedGBR12bitPlanar "gb12", uncompressedRGB16bitPlanar "pu16", uncompressedRGBAfloat "RGfA",
uncompressedBGRAfloat "BGfA", uncompressedRGBFloat "fffr", uncompressedRGBAHalf "RGhA",
uncompressedRGBHalf "RGBh", uncompressed444YpCbCr8BiPlanarVideoRange "444v",
uncompressed444YpCbCr10BiPlanarVideoRange "x444", uncompressed444YpCbCr16BiPlanarVideoRange "sv44",
uncompressedYUV422P10 "y102", uncompressedYUV444P10 "y10y", uncompressedGBRP10 "r10r", mjpegA "mjpa",
mjpegB "mjpb", photoJPEG "jpeg", photoJPEGAlternate "JPEG", sr422_1080i50 "Sr4c", sr422_1080i5994 "Sr4b",
sr422_1080i60 "Sr4B", sr422_1080p2398 "Sr4d", sr422_1080p24 "Sr4D", sr422_1080p25 "Sr4e",
sr422_1080p2997 "Sr4f", sr422_1080p30 "Sr4F", sr422_1080p50 "Sr4h", sr422_1080p5994 "Sr4g",
sr422_1080p60 "Sr4G", sr422_720p50 "Sr4a", sr422_720p5994 "Sr49", sr422_720p60 "Sr4(", sr444_1080i50 "SR4c",
sr444_1080i5994 "SR4b", sr444_1080i60 "SR4B", sr444_1080p2398 "SR4d", sr444_1080p24 "SR4D",
sr444_1080p25 "SR4e", sr444_1080p2997 "SR4f", sr444_1080p30 "SR4F", sr444HQ1080i50 "SR8c",
sr444HQ1080i5994 "SR8b", sr444HQ1080i60 "SR8B", sr444HQ1080p2398 "SR8d", sr444HQ1080p24 "SR8D",
sr444HQ1080p25 "SR8e", sr444HQ1080p2997 "SR8f", sr444HQ1080p30 "SR8F", srLite1080i50 "Sr2c",
srLite1080i5994 "Sr2b", srLite1080i60 "Sr2B", srLite1080p2398 "Sr2d", srLite1080p24 "Sr2D",
srLite1080p25 "Sr2e", srLite1080p2997 "Sr2f", srLite1080p30 "Sr2F", srLite1080p50 "Sr2h",
srLite1080p5994 "Sr2g", srLite1080p60 "Sr2G", srLite720p50 "Sr2a", srLite720p5994 "Sr29",
srLite720p60 "Sr2(", braw "BRAW", arriRAW "Arri", arriRAW_CodexHDE "AriX", sonyXOCN "XOCN", sonyRAW "SRAW",
phantomCineRAW "PHTM", r3d "r3d ", nraw "NRAW", craw "CRAW", proResRAW "aprn", proResRAWHQ "aprh",)list"},
    {caseList<PLXCodecFamily>(),
     R"list(unknown 0, hdv "hdv*", dv "dv**", dv50 "dv5*", dvcProHD "dvh*", mpeg2 "mp2*", avchd "avc*", hevc "hvc*",
xdcamHD422 "xd5*", xdcamEX "xde*", xdcamHD "xdh*", imx "mx**", aic "aic*", proRes "ap**",
uncompressed "yuv*", jpeg "jpg*", avcIntra "ai**", dnx "dn**", dnxHD "dnx*", hdcamSR444SQ "SR4*",
hdcamSR444HQ "SR8*", hdcamSR422 "Sr4*", hdcamSRLite "Sr2*", braw "BRAW", sony "SONY", phantom "PHTM",
arri "ARRI", craw "CRAW", nraw "NRAW",)list"},
    {caseList<PLXFrameFormat>(),
     R"list(unknown 0, any 1, format640x480_4x3 "6480", format640x486_4x3 "6486", format720x480_4x3 "7480",
format720x480_16x9a "748a", format720x486_4x3 "7486", format720x486_16x9a "074a", format720x576_4x3 "0705",
format720x576_16x9a "075a", format960x720_16x9a "0907", format1280x720_16x9 "1207",
format1280x1080_16x9a "1210", format1440x1080_16x9a "1410", format1920x1080_16x9 "1910",
format2048x1080_16x9 "2010", format2048x1556_16x9 "2015", format3840x2160_16x9 "3821",
format4096x2160_16x9 "4021", arbitrarySquarePixel "fsqr", arbitrary4x3Display "f43 ",
arbitrary16x9Display "f169",)list"},
    {caseList<PLXVideoFrameRate>(),
     R"list(unknown 0, any 1, fps23_976 "f239", fps24p "f24p", fps25p "f25p", fps29_97 "f30i", fps30p "f30p",
fps50i "f50i", fps50p "f50p", fps59_94 "f599", fps60i "f60i", fps60p "f60p", fps120p "f120", fps100p "f100",
fps48p "f48p", fps12p "f12p", fps15p "f15p", fps240p "f240",)list"},
    {caseList<PLXColorPrimaries>(),
     R"list(unknown 2, ituR709_2 1, ebu3213 5, smpteC 6, smpte240M 7, smpteBT2020 9, dciP3 11, dciP3D65 12,
arriWide "awg3", arriWide4 "awg4", sonySGamut "SGmt", sonySGamutCine "SGcn", bmdCameraWide "BMDW",
redWideGGamut "REDW", canonCinemaGamut "Cano", ap01 "AP01", panasonicVGamut "paVG", djiDGamut "djiG",)list"},
    {caseList<PLXColorTransfer>(),
     R"list(unknown 2, ituR709_2 1, smpte170M 6, smpte240M_1995 7, linear 8, bt2020_10 14, bt2020_12 15, smpteST2084 16,
smpteST428_1 17, aribSTD_B67 18, arriLogC "LogC", arriLogC4 "LgC4", sonySLog3 "SLg3", bmdFilm "BMDF",
bmdExtendedVideo "BMDV", redLog3G10 "Rd3G", canonCLog1 "Clg1", canonCLog2 "Clg2", canonCLog3 "Clg3",
appleProResLog "PRLg",)list"},
    {caseList<PLXColorMatrix>(),
     R"list(unknown 2, ituR_709_2 1, ituR_601_4 6, smpte240M_1995 7, bt2020_NCL 9, bt2020_CL 10,)list"},
    {caseList<PLXAudioCodecFourCC>(),
     R"list(unknown 0, linearPCM "lpcm", ac3 "ac-3", ac3_IEC60958 "cac3", appleIMA4 "ima4", mpeg4AAC "aac ",
mpeg4CELP "celp", mpeg4HVXC "hvxc", mpeg4TwinVQ "twvq", mace3 "MAC3", mace6 "MAC6", uLaw "ulaw",
aLaw "alaw", qDesign "QDMC", qDesign2 "QDM2", qualcomm "Qclp", mpegLayer1 ".mp1", mpegLayer2 ".mp2",
mpegLayer3 ".mp3", timeCode "time", midiStream "midi", parameterValueStream "apvs", appleLossless "alac",
mpeg4AAC_HE "aach", mpeg4AAC_LD "aacl", mpeg4AAC_ELD "aace", mpeg4AAC_ELD_SBR "aacf",
mpeg4AAC_ELD_V2 "aacg", mpeg4AAC_HE_V2 "aacp", mpeg4AAC_Spatial "aacs", mpegD_USAC "usac", amr "samr",
amr_WB "sawb", audible "AUDB", iLBC "ilbc", dviIntelIMA 1836253201, microsoftGSM 1836253233, aes3 "aes3",
enhancedAC3 "ec-3", flac "flac", opus "opus",)list"},
    {caseList<PLXChromaSubsampling>(),
     R"list(unknown "Unknown", cs_3_1_1 "3:1:1", cs_4_1_0 "4:1:0", cs_4_1_1 "4:1:1", cs_4_2_0 "4:2:0", cs_4_2_2 "4:2:2",
cs_4_4_4 "4:4:4", cs_4_4_4_4 "4:4:4:4",)list"},
    {caseList<PLXDisplayName>(),
     R"list(unknown "Unknown", aic "Apple Intermediate Codec", arriRAW "ARRIRAW", arriRAW_CodexHDE "ARRIRAW Codex",
avcIntra "AVC Intra", avcIntra422_10Bit "AVC Intra 422 10bit", avidDNxHD "Avid DNxHD",
avidDNxHD444 "Avid DNxHD 444", avidDNxHDHigh "Avid DNxHD High", avidDNxHDLow "Avid DNxHD Low",
avidDNxHDMedium "Avid DNxHD Medium", avidDNxHR "Avid DNxHR", avidDNxHR4444 "Avid DNxHR 4444",
avidDNxHRHQ8Bit "Avid DNxHR HQ 8bit", avidDNxHRHQ10Bit "Avid DNxHR HQ 10bit",
avidDNxHRLowBandwith "Avid DNxHR Low Bandwidth", avidDNxHRSQ "Avid DNxHR SQ", braw "Blackmagic RAW",
canonRAW "Canon RAW", nraw "Nikon N-RAW", dvNTSC "DV NTSC", dvPAL "DV PAL", dv50 "DVCPro",
dvcProHD "DVCProHD", h264 "H.264", h265 "H.265 (HEVC)", hdcam "HDCAM", hdv "HDV", imx "IMX",
jpeg2000 "JPEG 2000", mpeg2 "MPEG-2", mpeg4 "MPEG-4", phantomCine "Phantom Cine", photoJPEG "Photo JPEG",
proRes422 "Apple ProRes 422", proRes422HQ "Apple ProRes 422 (HQ)", proRes422LT "Apple ProRes 422 (LT)",
proRes422Proxy "Apple ProRes 422 (Proxy)", proRes4444 "Apple ProRes 4444",
proRes4444XQ "Apple ProRes 4444 XQ", proResRAW "Apple ProRes RAW", proResRAWHQ "Apple ProRes RAW HQ",
r3d "R3D", sonyRAW "Sony RAW", sonyXOCN "Sony XOCN", xdcamHD "XDCAM HD", yuv4_2_0 "YUV 4:2:0",
yuv4_2_2 "YUV 4:2:2",)list"},
};

// Counts the kit's warnings about failed lookups in what a call writes to standard error.
template <typename Call>
int lookupWarnings(Call call, std::string* written = nullptr) {
    // GoogleTest allows only one capture of standard error at a time, so calls to this helper must
    // not be nested. The text is collected right after the call, which also ends the capture.
    testing::internal::CaptureStderr();
    call();
    const std::string err = testing::internal::GetCapturedStderr();
    // The caller gets everything that was captured, not just the counted warnings, so that it can
    // check the wording or show it when a check fails.
    if (written) *written = err;
    int count = 0;
    for (const char* text : {"frameFormat lookup error", "frameRate lookup error"}) {
        // The search restarts one character after each hit, so repeated warnings are counted
        // separately and the loop ends at npos. The two texts are different phrases, so one
        // occurrence is never counted twice.
        for (auto at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++count;
    }
    return count;
}

}  // namespace

TEST(MediaVocabulary, EveryCaseHasThePublishedNameAndCode) {
    // simplified() turns the line breaks of the raw strings into single spaces and trims the ends,
    // which matches the way caseList joins its entries. A single space inside a code, as in "dvc
    // ", survives. Two in a row would be reduced to one on the published side only, and the lists
    // would then differ.
    for (const PublishedList& list : kPublishedLists) {
        EXPECT_EQ(list.ours, QString::fromUtf8(list.published).simplified());
    }
    // The ones the lists make easy to miss: trailing spaces, plain numbers, asterisks.
    EXPECT_EQ(rawValue(PLXCodecFourCC::proRes422), 0x6170636Eu);
    // The first character sits in the highest byte: "dvc " is 64 76 63 20, with the trailing space
    // as 0x20. Dropping the space or reversing the order would give a different number.
    EXPECT_EQ(rawValue(PLXCodecFourCC::dvNTSC), 0x64766320u);
    EXPECT_EQ(rawValue(PLXCodecFourCC::r3d), 0x72336420u);
    EXPECT_EQ(rawValue(PLXAudioCodecFourCC::mpeg4AAC), 0x61616320u);
    EXPECT_EQ(rawValue(PLXFrameFormat::arbitrary4x3Display), 0x66343320u);
    EXPECT_EQ(rawValue(PLXCodecFourCC::uncompressedARGB8bit), 32u);
    EXPECT_EQ(rawValue(PLXAudioCodecFourCC::dviIntelIMA), 0x6D730011u);
    EXPECT_EQ(rawValue(PLXAudioCodecFourCC::microsoftGSM), 0x6D730031u);
    // The asterisks are ordinary stored characters, 0x2A each, so "dn**" is 64 6E 2A 2A. The raw
    // value itself does no pattern matching.
    EXPECT_EQ(rawValue(PLXCodecFamily::dnx), 0x646E2A2Au);
    EXPECT_EQ(rawValue(PLXCodecFamily::proRes), 0x61702A2Au);

    // Only the numbers are compared here, in the order of the enum, so a new bit rate has to be
    // inserted at the same place in the text. A single name is checked after that.
    QStringList bitRates;
    for (PLXBitRate rate : allCases<PLXBitRate>()) bitRates << QString::number(rawValue(rate));
    EXPECT_EQ(bitRates.join(QLatin1Char(' ')),
              "0 36 45 60 63 75 80 84 90 100 110 115 120 145 175 180 185 220 240 290 350 365 390 440 730 880");
    EXPECT_EQ(caseName(PLXBitRate::bitRate880), "bitRate880");
    // These raw values are 0 to 3, whose upper bytes are zero, so caseList writes them as
    // decimals.
    EXPECT_EQ(caseList<PLXOutputType>(), "mov 0, op1A 1, opAtom 2, mp4 3,");

    // For these enums only the names and their order are checked, not the raw values. The generic
    // parameter lets one lambda accept the case collection of any enum. The expected texts repeat
    // the identifiers letter for letter, so renaming a case means changing the string as well.
    const auto names = [](auto cases) {
        QStringList list;
        for (auto value : cases) list << caseName(value);
        return list.join(QLatin1Char(' '));
    };
    EXPECT_EQ(names(allCases<PLXInterlacingStyle>()), "unknown upper lower interlacedUnknown progressive psf");
    EXPECT_EQ(names(allCases<PLXCompressedFrameType>()), "unknown i p b");
    EXPECT_EQ(names(allCases<PLXAlphaChannelFormat>()), "none premultipied unpremultipied");
    EXPECT_EQ(names(allCases<PLXPixelAspectSize>()),
              "square dvNTSC dvPAL dvNTSCAnamorphic dvPALAnamorphic hd1080i dvcPro1080i dvcPro720p");
}

// Checks that an enum can be converted to raw values and back without loss. Sets drop duplicates,
// so two cases that share a name or a raw value leave a set smaller than plxCaseCount: ten cases
// with one shared code would give nine entries.
template <typename E>
void expectRoundTripsAndDistinctValues() {
    QSet<QString> names;
    QSet<qint64> numbers;
    QSet<QString> texts;
    for (E value : allCases<E>()) {
        // fromRawValue returns an optional, and an empty one is unequal to every case, so a raw
        // value that is not recognised fails here as well as one that maps to another case. The
        // message names the case at fault.
        EXPECT_EQ(fromRawValue<E>(rawValue(value)), value) << caseName(value).toStdString();
        names.insert(caseName(value));
        if constexpr (PLXTextValuedEnum<E>) {
            texts.insert(rawValue(value));
        } else {
            // Widening to 64 bits keeps unsigned 32-bit codes and signed values apart, so the set
            // cannot merge two different raw values.
            numbers.insert(static_cast<qint64>(rawValue(value)));
        }
    }
    EXPECT_EQ(std::size_t(names.size()), plxCaseCount<E>);
    // For a given enum only one of the two sets is ever filled, so the sum is simply the size of
    // the one in use.
    EXPECT_EQ(std::size_t(numbers.size() + texts.size()), plxCaseCount<E>);
}

// The enums are listed by hand, so a new one with raw values is covered only after it gets a line
// here.
TEST(MediaVocabulary, RawValuesRoundTripAndAreDistinct) {
    expectRoundTripsAndDistinctValues<PLXCodecFourCC>();
    expectRoundTripsAndDistinctValues<PLXCodecFamily>();
    expectRoundTripsAndDistinctValues<PLXFrameFormat>();
    expectRoundTripsAndDistinctValues<PLXVideoFrameRate>();
    expectRoundTripsAndDistinctValues<PLXColorPrimaries>();
    expectRoundTripsAndDistinctValues<PLXColorTransfer>();
    expectRoundTripsAndDistinctValues<PLXColorMatrix>();
    expectRoundTripsAndDistinctValues<PLXChromaSubsampling>();
    expectRoundTripsAndDistinctValues<PLXDisplayName>();
    expectRoundTripsAndDistinctValues<PLXBitRate>();
    expectRoundTripsAndDistinctValues<PLXAudioCodecFourCC>();
    expectRoundTripsAndDistinctValues<PLXOutputType>();
    // This is evaluated by the compiler, so fromRawValue must stay usable in constant expressions
    // for this enum. If it does not, the build breaks instead of a test failing.
    static_assert(fromRawValue<PLXCodecFourCC>(0x6170636E) == PLXCodecFourCC::proRes422);
}

TEST(MediaVocabulary, UnknownRawValuesAndTextsConvertToNone) {
    constexpr std::uint32_t kQuestionMarks = 0x3F3F3F3F;
    // 0 is `unknown` where the lists say so; the colour enums' `unknown` is 2.
    EXPECT_EQ(fromRawValue<PLXCodecFourCC>(0), PLXCodecFourCC::unknown);
    EXPECT_EQ(fromRawValue<PLXCodecFamily>(0), PLXCodecFamily::unknown);
    EXPECT_EQ(fromRawValue<PLXFrameFormat>(0), PLXFrameFormat::unknown);
    EXPECT_EQ(fromRawValue<PLXVideoFrameRate>(0), PLXVideoFrameRate::unknown);
    EXPECT_EQ(fromRawValue<PLXAudioCodecFourCC>(0), PLXAudioCodecFourCC::unknown);
    EXPECT_EQ(fromRawValue<PLXBitRate>(0), PLXBitRate::unknown);
    EXPECT_EQ(fromRawValue<PLXColorPrimaries>(0), std::nullopt);
    EXPECT_EQ(fromRawValue<PLXColorTransfer>(0), std::nullopt);
    EXPECT_EQ(fromRawValue<PLXColorMatrix>(0), std::nullopt);
    EXPECT_EQ(fromRawValue<PLXColorPrimaries>(2), PLXColorPrimaries::unknown);
    // 1 is the wildcard of formats and rates only.
    EXPECT_EQ(fromRawValue<PLXFrameFormat>(1), PLXFrameFormat::any);
    EXPECT_EQ(fromRawValue<PLXVideoFrameRate>(1), PLXVideoFrameRate::any);
    EXPECT_EQ(fromRawValue<PLXCodecFourCC>(1), std::nullopt);
    EXPECT_EQ(fromRawValue<PLXCodecFamily>(1), std::nullopt);
    EXPECT_EQ(fromRawValue<PLXAudioCodecFourCC>(1), std::nullopt);
    EXPECT_EQ(fromRawValue<PLXBitRate>(1), std::nullopt);
    // The output types run from 0 to 3, so 4 and -1 are the nearest values outside each end.
    EXPECT_EQ(fromRawValue<PLXOutputType>(4), std::nullopt);
    EXPECT_EQ(fromRawValue<PLXOutputType>(-1), std::nullopt);
    // What the literal initialiser gives for a bad text names nothing.
    EXPECT_EQ(fromRawValue<PLXCodecFourCC>(kQuestionMarks), std::nullopt);
    EXPECT_EQ(fromRawValue<PLXCodecFamily>(kQuestionMarks), std::nullopt);
    EXPECT_EQ(fromRawValue<PLXFrameFormat>(kQuestionMarks), std::nullopt);
    EXPECT_EQ(fromRawValue<PLXVideoFrameRate>(kQuestionMarks), std::nullopt);
    EXPECT_EQ(fromRawValue<PLXColorPrimaries>(kQuestionMarks), std::nullopt);
    EXPECT_EQ(fromRawValue<PLXAudioCodecFourCC>(kQuestionMarks), std::nullopt);
    // The matrix values in use are 1, 2, 6, 7, 9 and 10. The loop tries the gaps between them,
    // both neighbours of the range and a negative number, so a plain range check in the conversion
    // would not pass.
    for (std::int64_t matrix : {0, 3, 4, 5, 8, 11, -1}) EXPECT_EQ(fromRawValue<PLXColorMatrix>(matrix), std::nullopt);
    // 37 lies right beside the real value 36, which shows that the conversion does not round to
    // the nearest bit rate.
    EXPECT_EQ(fromRawValue<PLXBitRate>(37), std::nullopt);

    EXPECT_EQ(fromRawValue<PLXChromaSubsampling>(QStringLiteral("4:2:2")), PLXChromaSubsampling::cs_4_2_2);
    // The text must match exactly. The rows try a trailing space, the case name in place of the
    // raw text "Unknown", an empty text, and a longer text that begins with a valid one.
    for (const char* text : {"4:2:2 ", "unknown", "", "4:2:2:4"}) {
        EXPECT_EQ(fromRawValue<PLXChromaSubsampling>(QString::fromUtf8(text)), std::nullopt) << text;
    }
    EXPECT_EQ(fromRawValue<PLXDisplayName>(QStringLiteral("Avid DNxHR Low Bandwidth")),
              PLXDisplayName::avidDNxHRLowBandwith);
    // The same words in lower case are refused, so the match is case-sensitive.
    EXPECT_EQ(fromRawValue<PLXDisplayName>(QStringLiteral("avid dnxhr low bandwidth")), std::nullopt);
    EXPECT_EQ(fromRawValue<PLXDisplayName>(QString()), std::nullopt);
}

TEST(MediaVocabulary, CodingRangeAndSizeZero) {
    // 0.0625 is 16/256 and 0.91796875 is 235/256. Both are exact in a float, so they can be
    // compared without a tolerance.
    const PLXColorCodingRange custom = PLXColorCodingRange::custom(0.0625f, 0.91796875f);
    EXPECT_EQ(custom.kind(), PLXColorCodingRange::Case::custom);
    EXPECT_EQ(custom.blackPoint(), 0.0625f);
    EXPECT_EQ(custom.whitePoint(), 0.91796875f);
    EXPECT_EQ(caseName(custom), "custom");
    // The two ranges differ only in their white point, so equality has to look at the points and
    // not just at the kind.
    EXPECT_NE(custom, PLXColorCodingRange::custom(0.0625f, 1.0f));
    // Here the kind has to count: a custom range from 0 to 0 must stay distinct from unknown,
    // whatever points unknown carries.
    EXPECT_NE(PLXColorCodingRange::unknown, PLXColorCodingRange::custom(0, 0));
    EXPECT_EQ(caseName(PLXColorCodingRange::video), "video");

    EXPECT_TRUE(isZero(PLXSizeAdditions::zero()));
    // Negative zero compares equal to zero and so counts as zero, while a NaN equals nothing and
    // does not. One non-zero side is enough to make the size non-zero.
    EXPECT_TRUE(isZero(QSizeF(0, -0.0)));
    EXPECT_FALSE(isZero(QSizeF(0, 1)));
    EXPECT_FALSE(isZero(QSizeF(std::nan(""), 0)));
    // setZero changes a value shared by the whole process, and zero() returns it from then on.
    PLXSizeAdditions::setZero(QSizeF(1920, 1080));
    EXPECT_EQ(PLXSizeAdditions::zero(), QSizeF(1920, 1080));
    // Puts the shared value back, since later tests in the same process would otherwise see 1920 x
    // 1080 as zero. The checks above are EXPECTs, which do not leave the test on failure, so this
    // line is still reached.
    PLXSizeAdditions::setZero(QSizeF(0, 0));
}

TEST(FrameFormatLookup, OnlyTheEncodedSizeDecides) {
    // Warnings must be let through for the counts below to mean anything: with a higher threshold,
    // 0 could also mean that a warning was raised but not written.
    TestSupport::ScopedLogThreshold threshold(Platform::LogSeverity::warning);
    const struct {
        double width, height;
        PLXFrameFormat expected;
    } known[] = {
        {640, 480, PLXFrameFormat::format640x480_4x3},       {640, 486, PLXFrameFormat::format640x486_4x3},
        {720, 480, PLXFrameFormat::format720x480_4x3},       {720, 486, PLXFrameFormat::format720x486_4x3},
        {720, 576, PLXFrameFormat::format720x576_4x3},       {960, 720, PLXFrameFormat::format960x720_16x9a},
        {1280, 720, PLXFrameFormat::format1280x720_16x9},    {1280, 1080, PLXFrameFormat::format1280x1080_16x9a},
        {1440, 1080, PLXFrameFormat::format1440x1080_16x9a}, {1920, 1080, PLXFrameFormat::format1920x1080_16x9},
        {2048, 1080, PLXFrameFormat::format2048x1080_16x9},  {2048, 1556, PLXFrameFormat::format2048x1556_16x9},
        {3840, 2160, PLXFrameFormat::format3840x2160_16x9},  {4096, 2160, PLXFrameFormat::format4096x2160_16x9},
    };
    // The checks run inside the captured call, so one count of 0 covers the whole table: a
    // successful lookup must not warn.
    EXPECT_EQ(lookupWarnings([&] {
                  for (const auto& c : known) {
                      EXPECT_EQ(frameFormat(QSizeF(c.width, c.height), QSizeF(c.width, c.height)), c.expected);
                  }
                  // A 16:9 display does not make the anamorphic format.
                  EXPECT_EQ(frameFormat(QSizeF(720, 480), QSizeF(853, 480)), PLXFrameFormat::format720x480_4x3);
              }),
              0);

    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Each size breaks a different shortcut. 480.5 must not be rounded or cut to 480, NaN and the
    // infinities must not match, and 1e300 does not fit any integer type, so converting it
    // unchecked would be undefined. The negated 1920 x 1080 and the upright 1080 x 1920 must not
    // be taken for the known format.
    const QSizeF bad[] = {{720, 480.5},   {kNaN, 1080},  {1920, kNaN}, {kInfinity, 1080}, {-kInfinity, 1080},
                          {-1920, -1080}, {1e300, 1080}, {0, 0},       {1080, 1920}};
    for (const QSizeF& size : bad) {
        std::string written;
        // The inner check covers the result and the outer one the warning, exactly one per failed
        // lookup. The display size is a known format throughout, so it must not rescue a bad
        // encoded size.
        EXPECT_EQ(lookupWarnings([&] { EXPECT_EQ(frameFormat(size, QSizeF(1920, 1080)), std::nullopt); }, &written), 1)
            << size.width() << " x " << size.height();
        // The full wording is checked for one size only. Its fraction shows that the message
        // prints the size as given, not rounded.
        if (size == QSizeF(720, 480.5)) {
            EXPECT_NE(written.find("warning com.vuvezezovuzu.PellixKit : [Media] frameFormat lookup error: "
                                   "encodedSize (720, 480.5) displaySize (1920, 1080)"),
                      std::string::npos)
                << written;
        }
    }

    // Below the program's threshold the warning is not written.
    TestSupport::ScopedLogThreshold quiet(Platform::LogSeverity::error);
    // The lookup must still return nullopt here: the threshold affects what is written, not the
    // result. This inner threshold is destroyed before the outer one, so the two unwind in reverse
    // order.
    EXPECT_EQ(lookupWarnings([] { EXPECT_EQ(frameFormat(QSizeF(1, 1), QSizeF(1, 1)), std::nullopt); }), 0);
}

TEST(FrameRateLookup, WholeCountsAndExactTimings) {
    TestSupport::ScopedLogThreshold threshold(Platform::LogSeverity::warning);
    using R = PLXVideoFrameRate;
    // The overload taking a whole count is silent even when it finds nothing, unlike the one
    // taking a timing. 48 and 240 give nullopt although the enum has fps48p and fps240p, so adding
    // a case does not by itself make its count convertible.
    EXPECT_EQ(lookupWarnings([] {
                  const std::pair<std::int64_t, std::optional<R>> counts[] = {
                      {24, R::fps24p},   {25, R::fps25p},     {30, R::fps30p},     {50, R::fps50p},
                      {60, R::fps60p},   {100, R::fps100p},   {120, R::fps120p},   {48, std::nullopt},
                      {0, std::nullopt}, {-24, std::nullopt}, {240, std::nullopt}, {23, std::nullopt},
                  };
                  for (const auto& [count, expected] : counts) EXPECT_EQ(frameRate(count), expected) << count;
              }),
              0);

    // Several pairs may stand for one rate: 24000/1001 and 2997/125 both come to about 23.976. At
    // 90000 ticks a second, a rate of 60000/1001 needs 1501.5 ticks a frame, and the entry for
    // fps59_94 has the whole number 1501.
    const struct {
        std::int64_t timescale, duration;
        R expected;
    } exact[] = {
        {24000, 1000, R::fps24p},   {24, 1, R::fps24p},       {24000, 1001, R::fps23_976}, {2997, 125, R::fps23_976},
        {25, 1, R::fps25p},         {25000, 1000, R::fps25p}, {30000, 1000, R::fps30p},    {30, 1, R::fps30p},
        {30000, 1001, R::fps29_97}, {2997, 100, R::fps29_97}, {60, 1, R::fps60p},          {90000, 1501, R::fps59_94},
        {90000, 1800, R::fps50p},   {60000, 1000, R::fps60p},
    };
    EXPECT_EQ(lookupWarnings([&] {
                  for (const auto& c : exact) {
                      EXPECT_EQ(frameRate(c.timescale, c.duration), c.expected) << c.timescale << "/" << c.duration;
                  }
              }),
              0);

    // No arithmetic here: every other pair is none, with one warning each.
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    // Some pairs would divide to a familiar rate and still must give nullopt: 12800/512 is 25, and
    // 90000/3003 is about 29.97. Others would break a lookup that divides: a duration of 0, and
    // the least 64-bit number over -1, whose quotient does not fit in 64 bits.
    const std::pair<std::int64_t, std::int64_t> others[] = {
        {60000, 1001}, {90000, 3003}, {48, 1}, {25, 0}, {25, -1}, {0, 0}, {kLeast, -1}, {-25, 1}, {12800, 512}};
    for (const auto& [timescale, duration] : others) {
        std::string written;
        // Unlike the count overload, each miss here must write exactly one warning. The captured
        // text is kept so that its wording can be checked for the first pair.
        EXPECT_EQ(lookupWarnings([&] { EXPECT_EQ(frameRate(timescale, duration), std::nullopt); }, &written), 1)
            << timescale << "/" << duration;
        if (timescale == 60000) {
            EXPECT_NE(written.find("frameRate lookup error: timescale 60000 sampleduration 1001"), std::string::npos)
                << written;
        }
    }
}
