#include "Frameworks/XQVK/XQVKMediaDescriptionUtils.h"

#include <cmath>

#include "Frameworks/XQVK/XQVKFFmpeg.h"
#include "Frameworks/XQVK/XQVKFFmpegBridge.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"

namespace {

struct Name {
    uint32_t code;
    const char* text;
};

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

const Name kFrameRates[] = {
    {kXQVKFrameRate23_976, "23.976"}, {kXQVKFrameRate24, "24"},       {kXQVKFrameRate25, "25"},
    {kXQVKFrameRate29_97, "29.97"},   {kXQVKFrameRate30, "30"},       {kXQVKFrameRate50i, "50i"},
    {kXQVKFrameRate50, "50"},         {kXQVKFrameRate59_94, "59.94"}, {kXQVKFrameRate60i, "59.94i"},
    {kXQVKFrameRate60, "60"},         {kXQVKFrameRate100, "100"},     {kXQVKFrameRate120, "120"},
    {kXQVKFrameRate48, "48"},         {kXQVKFrameRate12, "12"},       {kXQVKFrameRate15, "15"},
    {kXQVKFrameRate240, "240"},
};

const Name kPrimaries[] = {
    {1, "ITU-R BT.709"},
    {2, "Unspecified"},
    {4, "ITU-R BT.470M"},
    {5, "EBU 3213"},
    {6, "SMPTE C"},
    {7, "SMPTE 240M"},
    {8, "Generic film"},
    {9, "ITU-R BT.2020"},
    {10, "SMPTE ST 428-1"},
    {11, "DCI-P3"},
    {12, "P3 D65"},
    {22, "EBU 3213-E"},
    {XQVKFourCC("awg3"), "ARRI Wide Gamut 3"},
    {XQVKFourCC("awg4"), "ARRI Wide Gamut 4"},
    {XQVKFourCC("SGmt"), "Sony S-Gamut3"},
    {XQVKFourCC("SGcn"), "Sony S-Gamut3.Cine"},
    {XQVKFourCC("BMDW"), "Blackmagic Wide Gamut"},
    {XQVKFourCC("REDW"), "REDWideGamutRGB"},
    {XQVKFourCC("Cano"), "Canon Cinema Gamut"},
    {XQVKFourCC("dgam"), "DJI D-Gamut"},
    {XQVKFourCC("djiG"), "DJI D-Gamut"},
    {XQVKFourCC("AP01"), "ACES AP1"},
    {XQVKFourCC("paVG"), "Panasonic V-Gamut"},
};

const Name kTransfers[] = {
    {1, "ITU-R BT.709"},
    {2, "Unspecified"},
    {4, "Gamma 2.2"},
    {5, "Gamma 2.8"},
    {6, "SMPTE 170M"},
    {7, "SMPTE 240M"},
    {8, "Linear"},
    {11, "xvYCC (IEC 61966-2-4)"},
    {13, "sRGB"},
    {14, "ITU-R BT.2020 10-bit"},
    {15, "ITU-R BT.2020 12-bit"},
    {16, "SMPTE ST 2084 (PQ)"},
    {17, "SMPTE ST 428-1"},
    {18, "ARIB STD-B67 (HLG)"},
    {XQVKFourCC("LogC"), "ARRI LogC3"},
    {XQVKFourCC("LgC4"), "ARRI LogC4"},
    {XQVKFourCC("SLg3"), "Sony S-Log3"},
    {XQVKFourCC("BMDF"), "Blackmagic Film Gen 5"},
    {XQVKFourCC("BMDV"), "Blackmagic Extended Video"},
    {XQVKFourCC("Rd3G"), "RED Log3G10"},
    {XQVKFourCC("Clg1"), "Canon Log"},
    {XQVKFourCC("Clg2"), "Canon Log 2"},
    {XQVKFourCC("Clg3"), "Canon Log 3"},
    {XQVKFourCC("DLOG"), "DJI D-Log"},
    {XQVKFourCC("PRLg"), "Apple ProRes Log"},
};

const Name kMatrices[] = {
    {0, "None (RGB)"},
    {1, "ITU-R BT.709"},
    {2, "Unspecified"},
    {5, "ITU-R BT.470BG"},
    {6, "ITU-R BT.601"},
    {7, "SMPTE 240M"},
    {9, "ITU-R BT.2020 (non-constant luminance)"},
    {10, "ITU-R BT.2020 (constant luminance)"},
};

template <size_t N>
QString lookUp(const Name (&table)[N], uint32_t code, const QString& fallback) {
    for (const Name& name : table) {
        if (name.code == code) return QString::fromUtf8(name.text);
    }
    return fallback;
}

QString codeFallback(int32_t code) {
    const auto value = uint32_t(code);
    if (value > 0xFFFF && FourCCIsPrintable(value)) return NSStringFromFourCC(value);
    return QStringLiteral("Unknown (%1)").arg(code);
}

}  // namespace

QString XQVKMediaDescriptionUtils::readableNameForVideoCodec(FourCharCode codec) {
    return lookUp(kVideoCodecs, codec, codec == 0 ? QStringLiteral("Unknown") : NSStringFromFourCC(codec));
}

QString XQVKMediaDescriptionUtils::readableNameForAudioFormat(AudioFormatID format) {
    return lookUp(kAudioFormats, format, format == 0 ? QStringLiteral("Unknown") : NSStringFromFourCC(format));
}

QString XQVKMediaDescriptionUtils::readableFramerateForVideoFramerate(FourCharCode framerate) {
    return lookUp(kFrameRates, framerate, QStringLiteral("Unknown"));
}

QString XQVKMediaDescriptionUtils::readableStringForColorPrimary(int32_t code) {
    return lookUp(kPrimaries, uint32_t(code), codeFallback(code));
}

QString XQVKMediaDescriptionUtils::readableStringForColorTransferFunction(int32_t code) {
    return lookUp(kTransfers, uint32_t(code), codeFallback(code));
}

QString XQVKMediaDescriptionUtils::readableStringForColorMatrix(int32_t code) {
    return lookUp(kMatrices, uint32_t(code), codeFallback(code));
}

QString XQVKMediaDescriptionUtils::readableColorSpace(int32_t primaries, int32_t transfer, int32_t matrix) {
    return QStringLiteral("%1 / %2 / %3")
        .arg(readableStringForColorPrimary(primaries), readableStringForColorTransferFunction(transfer),
             readableStringForColorMatrix(matrix));
}

QString XQVKMediaDescriptionUtils::readableInterlacingStyle(XQVKInterlacingStyle style) {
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

QString XQVKMediaDescriptionUtils::descriptionForASBD(const AudioStreamBasicDescription& asbd) {
    QStringList parts{readableNameForAudioFormat(asbd.mFormatID)};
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
    if (!display.isEmpty() && display != encoded) {
        text += QStringLiteral(" (shown at %1 x %2)").arg(qRound(display.width())).arg(qRound(display.height()));
    }
    return text;
}

QString XQVKMediaDescriptionUtils::framerateDescriptionForVideoDescription(const XQVKVideoDescription& description) {
    QString rate;
    if (description.videoFrameRate() != 0) {
        rate = readableFramerateForVideoFramerate(description.videoFrameRate());
    } else if (description.sampleDuration() > 0 && description.timeScale() > 0) {
        rate = QString::number(double(description.timeScale()) / double(description.sampleDuration()), 'f', 3);
    } else {
        rate = QStringLiteral("Unknown");
    }
    return QStringLiteral("%1 fps, %2").arg(rate, readableInterlacingStyle(description.interlacingStyle()).toLower());
}

bool XQVKMediaDescriptionUtils::isH264OrHEVC(FourCharCode codec) {
    const AVCodecID id = XQVKCodecIDForFourCC(codec);
    return id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC;
}

bool XQVKMediaDescriptionUtils::isAVCIntra(const XQVKVideoDescription& description) {
    if (XQVKCodecIDForFourCC(description.codec()) != AV_CODEC_ID_H264) return false;
    const auto& parameters = description.codecParameters();
    if (!parameters || !parameters->parameters) return false;
    const int profile = parameters->parameters->profile;
    return profile != FF_PROFILE_UNKNOWN && (profile & FF_PROFILE_H264_INTRA);
}
