/*
 * Turns the codes in media descriptions into text for people, and answers two questions about
 * H.264 and HEVC. The single-code functions search constant tables through lookUp(), each with its
 * own fallback for a code that is not listed; the longer descriptions are put together from those
 * results. The codec questions do not use the tables: they map the tag to an FFmpeg codec ID
 * first, and the intra test then needs the codec parameters carried by the description. Nothing
 * here changes a description or keeps state between calls.
 */
#include "Frameworks/XQVK/XQVKMediaDescriptionUtils.h"

#include <cmath>

#include "Frameworks/XQVK/XQVKColorCodes.h"
#include "Frameworks/XQVK/XQVKFFmpeg.h"
#include "Frameworks/XQVK/XQVKFFmpegBridge.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"

namespace {

// One table row. The text is UTF-8, which matters for names such as "µ-Law", and has to outlive
// the table, as string literals do.
struct Name {
    uint32_t code;
    const char* text;
};

// Codes are compared as whole numbers, so case and trailing spaces count: 'NRAW' and 'nraw' need a
// row each, and 'dvc ' keeps its space. Several codes may share a name, but a repeated code would
// only ever show its first row.
const Name kVideoCodecs[] = {
    {XQVKFourCC("apco"), "Apple ProRes 422 (Proxy)"},
    {XQVKFourCC("apcs"), "Apple ProRes 422 (LT)"},
    {XQVKFourCC("apcn"), "Apple ProRes 422"},
    {XQVKFourCC("apch"), "Apple ProRes 422 (HQ)"},
    {XQVKFourCC("ap4h"), "Apple ProRes 4444"},
    {XQVKFourCC("ap4x"), "Apple ProRes 4444 XQ"},
    {XQVKFourCC("aprn"), "Apple ProRes RAW"},
    {XQVKFourCC("aprh"), "Apple ProRes RAW HQ"},
    {XQVKFourCC("AVdn"), "Avid DNxHD"},
    {XQVKFourCC("AVdh"), "Avid DNxHR"},
    {XQVKFourCC("dnxL"), "Avid DNxHD Low"},
    {XQVKFourCC("dnxM"), "Avid DNxHD Medium"},
    {XQVKFourCC("dnxH"), "Avid DNxHD High"},
    {XQVKFourCC("dnxX"), "Avid DNxHD 10bit"},
    {XQVKFourCC("dnx4"), "Avid DNxHD 444"},
    {XQVKFourCC("dh44"), "Avid DNxHR 4444"},
    {XQVKFourCC("dh10"), "Avid DNxHR HQ 10bit"},
    {XQVKFourCC("dh08"), "Avid DNxHR HQ 8bit"},
    {XQVKFourCC("dhsq"), "Avid DNxHR SQ"},
    {XQVKFourCC("dhlq"), "Avid DNxHR Low Bandwidth"},
    {XQVKFourCC("avc1"), "H.264"},
    {XQVKFourCC("ffmp"), "H.264 (10 bit)"},
    {XQVKFourCC("hvc1"), "H.265 (HEVC)"},
    {XQVKFourCC("hev1"), "H.265 (HEVC)"},
    {XQVKFourCC("mp2v"), "MPEG-2"},
    {XQVKFourCC("mp1v"), "MPEG-1"},
    {XQVKFourCC("mp4v"), "MPEG-4"},
    {XQVKFourCC("av01"), "AV1"},
    {XQVKFourCC("vp09"), "VP9"},
    {XQVKFourCC("jpeg"), "Photo JPEG"},
    {XQVKFourCC("mjpa"), "Motion JPEG A"},
    {XQVKFourCC("dvc "), "DV NTSC"},
    {XQVKFourCC("dvcp"), "DV PAL"},
    {XQVKFourCC("dvpp"), "DVCPro"},
    {XQVKFourCC("dv5n"), "DVCPro50"},
    {XQVKFourCC("dv5p"), "DVCPro50"},
    {XQVKFourCC("2vuy"), "Uncompressed 8-bit 4:2:2"},
    {XQVKFourCC("v210"), "Uncompressed 10-bit 4:2:2"},
    {XQVKFourCC("icod"), "Apple Intermediate Codec"},
    {XQVKFourCC("BRAW"), "Blackmagic RAW"},
    {XQVKFourCC("r3d "), "R3D"},
    {XQVKFourCC("NRAW"), "Nikon N-RAW"},
    {XQVKFourCC("nraw"), "Nikon N-RAW"},
    {XQVKFourCC("CRAW"), "Canon RAW"},
    {XQVKFourCC("Arri"), "ARRIRAW"},
    {XQVKFourCC("AriX"), "ARRIRAW Codex"},
    {XQVKFourCC("PHTM"), "Phantom Cine"},
    {XQVKFourCC("png "), "PNG"},
};

const Name kAudioFormats[] = {
    {kAudioFormatLinearPCM, "Linear PCM"},
    {kAudioFormatMPEG4AAC, "AAC"},
    {kAudioFormatAppleLossless, "Apple Lossless"},
    {kAudioFormatAC3, "AC-3"},
    {kAudioFormatEnhancedAC3, "Enhanced AC-3"},
    {kAudioFormatMPEGLayer2, "MPEG Layer 2"},
    {kAudioFormatMPEGLayer3, "MP3"},
    {kAudioFormatFLAC, "FLAC"},
    {kAudioFormatOpus, "Opus"},
    {kAudioFormatULaw, "µ-Law"},
    {kAudioFormatALaw, "A-Law"},
};

// The text states the rate to show, which can differ from the constant's name: kXQVKFrameRate60i
// reads "59.94i". Interlaced rates carry their "i" here, apart from the field order that
// framerateDescriptionForVideoDescription() adds.
const Name kFrameRates[] = {
    {kXQVKFrameRate23_976, "23.976"}, {kXQVKFrameRate24, "24"},       {kXQVKFrameRate25, "25"},
    {kXQVKFrameRate29_97, "29.97"},   {kXQVKFrameRate30, "30"},       {kXQVKFrameRate50i, "50i"},
    {kXQVKFrameRate50, "50"},         {kXQVKFrameRate59_94, "59.94"}, {kXQVKFrameRate60i, "59.94i"},
    {kXQVKFrameRate60, "60"},         {kXQVKFrameRate100, "100"},     {kXQVKFrameRate120, "120"},
    {kXQVKFrameRate48, "48"},         {kXQVKFrameRate12, "12"},       {kXQVKFrameRate15, "15"},
    {kXQVKFrameRate240, "240"},
};

// Small standard code points and four-character camera gamuts share this one table, since both
// arrive in the same integer field. The two DJI D-Gamut codes read alike, so the text cannot be
// turned back into a code.
const Name kPrimaries[] = {
    {kXQVKColorPrimariesBT709, "ITU-R BT.709"},
    {kXQVKColorPrimariesUnspecified, "Unspecified"},
    {kXQVKColorPrimariesBT470M, "ITU-R BT.470M"},
    {kXQVKColorPrimariesEBU3213, "EBU 3213"},
    {kXQVKColorPrimariesSMPTEC, "SMPTE C"},
    {kXQVKColorPrimariesSMPTE240M, "SMPTE 240M"},
    {kXQVKColorPrimariesGenericFilm, "Generic film"},
    {kXQVKColorPrimariesBT2020, "ITU-R BT.2020"},
    {kXQVKColorPrimariesST428, "SMPTE ST 428-1"},
    {kXQVKColorPrimariesDCIP3, "DCI-P3"},
    {kXQVKColorPrimariesP3D65, "P3 D65"},
    {kXQVKColorPrimariesEBU3213E, "EBU 3213-E"},
    {kXQVKColorPrimariesARRIWideGamut3, "ARRI Wide Gamut 3"},
    {kXQVKColorPrimariesARRIWideGamut4, "ARRI Wide Gamut 4"},
    {kXQVKColorPrimariesSonySGamut3, "Sony S-Gamut3"},
    {kXQVKColorPrimariesSonySGamut3Cine, "Sony S-Gamut3.Cine"},
    {kXQVKColorPrimariesBlackmagicWideGamut, "Blackmagic Wide Gamut"},
    {kXQVKColorPrimariesREDWideGamut, "REDWideGamutRGB"},
    {kXQVKColorPrimariesCanonCinemaGamut, "Canon Cinema Gamut"},
    {kXQVKColorPrimariesDJIDGamutLegacy, "DJI D-Gamut"},
    {kXQVKColorPrimariesDJIDGamut, "DJI D-Gamut"},
    {kXQVKColorPrimariesACESAP1, "ACES AP1"},
    {kXQVKColorPrimariesPanasonicVGamut, "Panasonic V-Gamut"},
};

// The 10-bit and 12-bit BT.2020 curves are separate codes and keep separate names, so the text
// still tells which one a file declares.
const Name kTransfers[] = {
    {kXQVKColorTransferBT709, "ITU-R BT.709"},
    {kXQVKColorTransferUnspecified, "Unspecified"},
    {kXQVKColorTransferGamma22, "Gamma 2.2"},
    {kXQVKColorTransferGamma28, "Gamma 2.8"},
    {kXQVKColorTransferSMPTE170M, "SMPTE 170M"},
    {kXQVKColorTransferSMPTE240M, "SMPTE 240M"},
    {kXQVKColorTransferLinear, "Linear"},
    {kXQVKColorTransferXvYCC, "xvYCC (IEC 61966-2-4)"},
    {kXQVKColorTransferSRGB, "sRGB"},
    {kXQVKColorTransferBT2020_10, "ITU-R BT.2020 10-bit"},
    {kXQVKColorTransferBT2020_12, "ITU-R BT.2020 12-bit"},
    {kXQVKColorTransferPQ, "SMPTE ST 2084 (PQ)"},
    {kXQVKColorTransferST428, "SMPTE ST 428-1"},
    {kXQVKColorTransferHLG, "ARIB STD-B67 (HLG)"},
    {kXQVKColorTransferARRILogC3, "ARRI LogC3"},
    {kXQVKColorTransferARRILogC4, "ARRI LogC4"},
    {kXQVKColorTransferSonySLog3, "Sony S-Log3"},
    {kXQVKColorTransferBlackmagicFilm, "Blackmagic Film Gen 5"},
    {kXQVKColorTransferBlackmagicExtendedVideo, "Blackmagic Extended Video"},
    {kXQVKColorTransferREDLog3G10, "RED Log3G10"},
    {kXQVKColorTransferCanonLog, "Canon Log"},
    {kXQVKColorTransferCanonLog2, "Canon Log 2"},
    {kXQVKColorTransferCanonLog3, "Canon Log 3"},
    {kXQVKColorTransferDJIDLog, "DJI D-Log"},
    {kXQVKColorTransferAppleProResLog, "Apple ProRes Log"},
};

const Name kMatrices[] = {
    {kXQVKColorMatrixRGB, "None (RGB)"},
    {kXQVKColorMatrixBT709, "ITU-R BT.709"},
    {kXQVKColorMatrixUnspecified, "Unspecified"},
    {kXQVKColorMatrixBT470BG, "ITU-R BT.470BG"},
    {kXQVKColorMatrixBT601, "ITU-R BT.601"},
    {kXQVKColorMatrixSMPTE240M, "SMPTE 240M"},
    {kXQVKColorMatrixBT2020NCL, "ITU-R BT.2020 (non-constant luminance)"},
    {kXQVKColorMatrixBT2020CL, "ITU-R BT.2020 (constant luminance)"},
};

// A linear search in which the first match wins. The table's length is deduced from the array, so
// rows can be added without keeping a count; the fallback is built by the caller before the
// search, whether or not it is used.
template <size_t N>
QString lookUp(const Name (&table)[N], uint32_t code, const QString& fallback) {
    for (const Name& name : table) {
        if (name.code == code) return QString::fromUtf8(name.text);
    }
    return fallback;
}

// Text for a colour code without a row. A four-character code is shown as its characters:
// 0x4C6F6743 gives "LogC". Other values keep their number, so 99 gives "Unknown (99)"; -1 becomes
// 0xFFFFFFFF, whose bytes are not printable, and gives "Unknown (-1)".
QString codeFallback(int32_t code) {
    const auto value = uint32_t(code);
    if (value > 0xFFFF && FourCCIsPrintable(value)) return NSStringFromFourCC(value);
    return QStringLiteral("Unknown (%1)").arg(code);
}

}  // namespace

QString XQVKMediaDescriptionUtils::readableNameForVideoCodec(FourCharCode codec) {
    // Zero needs its own word because NSStringFromFourCC(0) is empty. A nonzero code without a row
    // shows its own four characters, with "?" for unprintable ones.
    return lookUp(kVideoCodecs, codec, codec == 0 ? QStringLiteral("Unknown") : NSStringFromFourCC(codec));
}

QString XQVKMediaDescriptionUtils::readableNameForAudioFormat(AudioFormatID format) {
    return lookUp(kAudioFormats, format, format == 0 ? QStringLiteral("Unknown") : NSStringFromFourCC(format));
}

QString XQVKMediaDescriptionUtils::readableFramerateForVideoFramerate(FourCharCode framerate) {
    // An unlisted rate code is not spelled out as a codec tag would be; it reads "Unknown", the
    // same as 0.
    return lookUp(kFrameRates, framerate, QStringLiteral("Unknown"));
}

QString XQVKMediaDescriptionUtils::readableStringForColorPrimary(int32_t code) {
    // The cast gives the signed code the tables' unsigned type, with the bits unchanged;
    // codeFallback() gets the signed value so that a negative one is printed as such.
    return lookUp(kPrimaries, uint32_t(code), codeFallback(code));
}

QString XQVKMediaDescriptionUtils::readableStringForColorTransferFunction(int32_t code) {
    return lookUp(kTransfers, uint32_t(code), codeFallback(code));
}

QString XQVKMediaDescriptionUtils::readableStringForColorMatrix(int32_t code) {
    return lookUp(kMatrices, uint32_t(code), codeFallback(code));
}

QString XQVKMediaDescriptionUtils::readableColorSpace(int32_t primaries, int32_t transfer, int32_t matrix) {
    // Passing the three names to one arg() call replaces all markers in a single pass, so a "%"
    // followed by a digit in a fallback name is not taken for a marker.
    return QStringLiteral("%1 / %2 / %3")
        .arg(readableStringForColorPrimary(primaries), readableStringForColorTransferFunction(transfer),
             readableStringForColorMatrix(matrix));
}

QString XQVKMediaDescriptionUtils::readableInterlacingStyle(XQVKInterlacingStyle style) {
    // There is no default case, so compilers that check enum switches can point out a style added
    // later; a value outside the enum leaves the switch and reads "Unknown".
    switch (style) {
        case XQVKInterlacingStyle::upper:
            return QStringLiteral("Interlaced (upper field first)");
        case XQVKInterlacingStyle::lower:
            return QStringLiteral("Interlaced (lower field first)");
        case XQVKInterlacingStyle::interlacedUnknown:
            return QStringLiteral("Interlaced");
        case XQVKInterlacingStyle::progressive:
            return QStringLiteral("Progressive");
        case XQVKInterlacingStyle::psf:
            return QStringLiteral("Progressive segmented frame");
        case XQVKInterlacingStyle::unknown:
            break;
    }
    return QStringLiteral("Unknown");
}

// Joins the parts that apply, for example "Linear PCM, 24-bit little-endian integer, 2 channels,
// 48000 Hz". Compressed formats go without the sample layout.
QString XQVKMediaDescriptionUtils::descriptionForASBD(const AudioStreamBasicDescription& asbd) {
    QStringList parts{readableNameForAudioFormat(asbd.mFormatID)};
    // The float and byte-order flags are read for linear PCM only, as the meaning of the format
    // flags depends on the format. A depth of 0 leaves the whole part out.
    if (asbd.mFormatID == kAudioFormatLinearPCM && asbd.mBitsPerChannel > 0) {
        const bool isFloat = asbd.mFormatFlags & kAudioFormatFlagIsFloat;
        const bool bigEndian = asbd.mFormatFlags & kAudioFormatFlagIsBigEndian;
        parts << QStringLiteral("%1-bit %2 %3")
                     .arg(asbd.mBitsPerChannel)
                     .arg(bigEndian ? QStringLiteral("big-endian") : QStringLiteral("little-endian"),
                          isFloat ? QStringLiteral("float") : QStringLiteral("integer"));
    }
    const uint32_t channels = asbd.mChannelsPerFrame;
    parts << (channels == 1 ? QStringLiteral("1 channel") : QStringLiteral("%1 channels").arg(channels));
    // A whole rate gets no decimals, others get two: 48000 gives "48000 Hz" and 44055.94 gives
    // "44055.94 Hz".
    parts << QStringLiteral("%1 Hz").arg(asbd.mSampleRate, 0, 'f',
                                         std::floor(asbd.mSampleRate) == asbd.mSampleRate ? 0 : 2);
    return parts.join(QStringLiteral(", "));
}

QString XQVKMediaDescriptionUtils::descriptionForVideoDescription(const XQVKVideoDescription& description) {
    const QSizeF encoded = description.encodedSize();
    const QSizeF display = description.displaySize();
    QString text = QStringLiteral("%1, %2 x %3")
                       .arg(readableNameForVideoCodec(description.codec()))
                       .arg(qRound(encoded.width()))
                       .arg(qRound(encoded.height()));
    // isEmpty() holds when either side is zero or less, so a display size that was not set adds
    // nothing. A 1440x1080 picture with anamorphic pixels gets " (shown at 1920 x 1080)".
    if (!display.isEmpty() && display != encoded) {
        text += QStringLiteral(" (shown at %1 x %2)").arg(qRound(display.width())).arg(qRound(display.height()));
    }
    return text;
}

QString XQVKMediaDescriptionUtils::framerateDescriptionForVideoDescription(const XQVKVideoDescription& description) {
    QString rate;
    // The rate code comes first, even when it has no row and reads "Unknown"; the timing is
    // consulted only when the code is 0.
    if (description.videoFrameRate() != 0) {
        rate = readableFramerateForVideoFramerate(description.videoFrameRate());
    } else if (description.sampleDuration() > 0 && description.timeScale() > 0) {
        // Units per second divided by units per frame: 30000 / 1001 gives "29.970". Both were
        // checked to be positive, which also rules out a division by zero.
        rate = QString::number(double(description.timeScale()) / double(description.sampleDuration()), 'f', 3);
    } else {
        rate = QStringLiteral("Unknown");
    }
    return QStringLiteral("%1 fps, %2").arg(rate, readableInterlacingStyle(description.interlacingStyle()).toLower());
}

bool XQVKMediaDescriptionUtils::isH264OrHEVC(FourCharCode codec) {
    // Comparing codec IDs rather than tags covers the different tags that map to one codec,
    // without listing them here.
    const AVCodecID id = XQVKCodecIDForFourCC(codec);
    return id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC;
}

// Judges by the profile in the codec parameters alone, not by looking at frames. H.264 without
// such parameters, as in a description made by hand, gives false.
bool XQVKMediaDescriptionUtils::isAVCIntra(const XQVKVideoDescription& description) {
    if (XQVKCodecIDForFourCC(description.codec()) != AV_CODEC_ID_H264) return false;
    const auto& parameters = description.codecParameters();
    if (!parameters || !parameters->parameters) return false;
    const int profile = parameters->parameters->profile;
    // The unknown profile is a negative number (-99) whose bit pattern includes the intra flag, so
    // it must be ruled out before the mask. High 10 Intra is 110 with the flag 2048 added, 2158,
    // and passes; plain High 10, 110, does not.
    return profile != FF_PROFILE_UNKNOWN && (profile & FF_PROFILE_H264_INTRA);
}
