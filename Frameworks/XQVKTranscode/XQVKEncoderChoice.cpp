#include "Frameworks/XQVKTranscode/XQVKEncoderChoice.h"

#include <cmath>

#include "Frameworks/XQVK/XQVKDNXFormatMatrix.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"

namespace XQVKTranscode {

namespace {

int numberOf(const QVariantMap& map, const QString& key) { return map.value(key).toInt(); }

// DNxHD and DNxHR in slices: each frame thread would hold a whole encoder whose rate-control tables grow
// with the raster and the quantiser range (hundreds of MB at UHD, zeroed at every start), where slice
// threads share one. The coded pictures are the same either way.
constexpr int kDNxThreadType = FF_THREAD_SLICE;
// Twice as many slice threads as cores: a picture's rows are handed out one at a time, and a thread the system
// holds back (other programs, the decoder beside it) then leaves its rows to the others rather than the whole
// picture waiting for it at every step of the encoder.
constexpr int kDNxThreadHalvesPerCore = 4;

}  // namespace

QList<uint32_t> encodableCodecs() {
    return {XQVKFourCC("apcn"), XQVKFourCC("apch"), XQVKFourCC("apco"), XQVKFourCC("apcs"), XQVKFourCC("ap4h"),
            XQVKFourCC("ap4x"), XQVKFourCC("dnxL"), XQVKFourCC("dnxM"), XQVKFourCC("dnxH"), XQVKFourCC("dnxX"),
            XQVKFourCC("dh44"), XQVKFourCC("dh10"), XQVKFourCC("dh08"), XQVKFourCC("dhsq"), XQVKFourCC("dhlq"),
            XQVKFourCC("avc1"), XQVKFourCC("ffmp"), XQVKFourCC("hvc1")};
}

std::optional<EncoderChoice> chooseEncoder(const VideoFormat& output, const QVariantMap& settings, bool sourceHasAlpha,
                                           int sourceBitDepth, Platform::ErrorRef* error) {
    auto fail = [&](const QString& text) -> std::optional<EncoderChoice> {
        if (error) *error = Platform::makeError(kTranscodeErrorDomain, -11, text);
        return std::nullopt;
    };
    const uint32_t code = output.codec;
    const QString codeText = NSStringFromFourCC(code);
    EncoderChoice choice;
    // Codec and profile from the kit's codec table; the encoder, pixel format and rate are chosen here.
    const XQVKCodecEntry* entry = XQVKCodecEntryForFourCC(code);

    if (entry && entry->codecID == AV_CODEC_ID_PRORES) {
        choice.encoderName = QStringLiteral("prores_ks");
        choice.codecID = AV_CODEC_ID_PRORES;
        choice.profile = QString::number(entry->profile);
        choice.pixelFormat = entry->profile >= FF_PROFILE_PRORES_4444
                                 ? (sourceHasAlpha ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV444P10LE)
                                 : AV_PIX_FMT_YUV422P10LE;
        // The vendor tag makes other readers treat the stream like a platform-made one.
        choice.options.insert(QStringLiteral("vendor"), QStringLiteral("apl0"));
        return choice;
    }

    if (entry && entry->codecID == AV_CODEC_ID_DNXHD && entry->profile >= FF_PROFILE_DNXHR_LB) {
        choice.encoderName = QStringLiteral("dnxhd");
        choice.codecID = AV_CODEC_ID_DNXHD;
        choice.profile = QString::number(entry->profile);
        choice.codesFields = false;
        choice.threadType = kDNxThreadType;
        choice.threadHalvesPerCore = kDNxThreadHalvesPerCore;
        choice.pixelFormat = code == XQVKFourCC("dh44")   ? AV_PIX_FMT_YUV444P10LE
                             : code == XQVKFourCC("dh10") ? AV_PIX_FMT_YUV422P10LE
                                                          : AV_PIX_FMT_YUV422P;
        return choice;
    }

    // FFmpeg's DNxHD encoder lists the 4:4:4 DNxHD raster but refuses to encode it outside DNxHR.
    if (code == XQVKFourCC("dnxL") || code == XQVKFourCC("dnxM") || code == XQVKFourCC("dnxH") ||
        code == XQVKFourCC("dnxX")) {
        const bool interlaced = output.fieldOrder != FieldOrder::progressive;
        const uint32_t frameFormat = XQVKVideoFormatMatrix::frameFormatForEncodedSize(
            QSizeF(output.encodedWidth, output.encodedHeight), QSizeF(output.displayWidth, output.displayHeight));
        const FourCharCode rate =
            XQVKVideoFormatMatrix::videoFramerateForTimeScale(output.timeScale, output.frameDuration, interlaced);
        const int mbps = XQVKDNXFormatMatrix::bitRateForCodec(code, frameFormat, rate,
                                                              XQVKVideoFormatMatrix::bitDepthForCodec(code), false);
        if (mbps == 0) {
            return fail(QStringLiteral("The codec '%1' does not support %2x%3%4 at %5 frames per second.")
                            .arg(codeText)
                            .arg(output.encodedWidth)
                            .arg(output.encodedHeight)
                            .arg(interlaced ? QStringLiteral("i") : QStringLiteral("p"))
                            .arg(output.frameRate(), 0, 'f', 3));
        }
        // FFmpeg's encoder finds the coding (whose frames have a fixed size) by a bit rate of its own list, which
        // leaves out the rates 10-bit coding gives at 29.97 and 30 frames a second (220x at 1080p, 110x at
        // 720p). The rate of the same coding at 23.976 finds the same frames, which at 29.97 make the table's.
        const bool tenBitAtThirty =
            code == XQVKFourCC("dnxX") && !interlaced && (rate == kXQVKFrameRate29_97 || rate == kXQVKFrameRate30);
        const int askedMbps =
            tenBitAtThirty ? XQVKDNXFormatMatrix::bitRateForCodec(code, frameFormat, kXQVKFrameRate23_976,
                                                                  XQVKVideoFormatMatrix::bitDepthForCodec(code), false)
                           : mbps;
        choice.encoderName = QStringLiteral("dnxhd");
        choice.codecID = AV_CODEC_ID_DNXHD;
        choice.profile = QString::number(FF_PROFILE_DNXHD);
        choice.bitRate = int64_t(askedMbps) * 1000000;
        choice.threadType = kDNxThreadType;
        choice.threadHalvesPerCore = kDNxThreadHalvesPerCore;
        choice.pixelFormat = code == XQVKFourCC("dnxX") ? AV_PIX_FMT_YUV422P10LE : AV_PIX_FMT_YUV422P;
        return choice;
    }

    if (code == XQVKFourCC("avc1") || code == XQVKFourCC("ffmp") || code == XQVKFourCC("hvc1")) {
        const bool hevc = entry->codecID == AV_CODEC_ID_HEVC;
        choice.encoderName = hevc ? QStringLiteral("libx265") : QStringLiteral("libx264");
        choice.codecID = entry->codecID;
        choice.interframe = true;
        if (!hevc) choice.threadHalvesPerCore = 3;
        // x264 codes 4:2:0 fields only in pictures whose height is a multiple of 4 (each field's chroma then
        // has whole rows); NTSC's 486 lines are coded as frames, their field order kept in the file's tags.
        if (!hevc) choice.codesFields = output.encodedHeight % 4 == 0;
        const bool tenBit = code == XQVKFourCC("ffmp") || (hevc && sourceBitDepth > 8);
        choice.pixelFormat = tenBit ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
        choice.evenSizesOnly = true;
        if (hevc) choice.profile = tenBit ? QStringLiteral("main10") : QStringLiteral("main");
        if (code == XQVKFourCC("ffmp")) choice.profile = QStringLiteral("high10");

        const QVariantMap options = settings.value(kH264OptionsKey).toMap();
        const int kbps = numberOf(options, QStringLiteral("targetBitrate"));
        if (kbps > 0) choice.bitRate = int64_t(kbps) * 1000;
        const double keySeconds = options.value(QStringLiteral("keyFrameDuration")).toDouble();
        if (keySeconds > 0 && output.frameRate() > 0) {
            choice.gopSize = std::max(1, int(std::lround(keySeconds * output.frameRate())));
        }
        if (!hevc && !tenBit) {
            switch (uint32_t(options.value(QStringLiteral("encodingProfile")).toLongLong())) {
                case XQVKFourCC("base"):
                    choice.profile = QStringLiteral("baseline");
                    break;
                case XQVKFourCC("main"):
                    choice.profile = QStringLiteral("main");
                    break;
                case XQVKFourCC("high"):
                    choice.profile = QStringLiteral("high");
                    break;
                default:
                    break;
            }
        }
        if (!hevc) {
            switch (uint32_t(options.value(QStringLiteral("entropyCoding")).toLongLong())) {
                case XQVKFourCC("cabc"):
                    choice.options.insert(QStringLiteral("coder"), QStringLiteral("cabac"));
                    break;
                case XQVKFourCC("cvlc"):
                    choice.options.insert(QStringLiteral("coder"), QStringLiteral("cavlc"));
                    break;
                default:
                    break;
            }
        }
        return choice;
    }

    if (code == 0) return fail(QStringLiteral("No output codec was given to encode to."));
    return fail(QStringLiteral("The output codec '%1' cannot be encoded.").arg(codeText));
}

}  // namespace XQVKTranscode
