#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"

#include <QList>
#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

namespace XQVKTranscode {

QString fourCCString(uint32_t code) {
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) text.append(QChar(char((code >> shift) & 0xFF)));
    return text;
}

uint32_t fourCCFromText(const char* text) {
    if (!text || strlen(text) < 4) return 0;
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
           uint32_t(uint8_t(text[3]));
}

AVCodecID codecIDForFourCC(uint32_t code) {
    switch (code) {
        case fourCC("apco"):
        case fourCC("apcs"):
        case fourCC("apcn"):
        case fourCC("apch"):
        case fourCC("ap4h"):
        case fourCC("ap4x"):
            return AV_CODEC_ID_PRORES;
        case fourCC("dnx4"):
        case fourCC("dnxL"):
        case fourCC("dnxM"):
        case fourCC("dnxH"):
        case fourCC("dnxX"):
        case fourCC("dh44"):
        case fourCC("dh10"):
        case fourCC("dh08"):
        case fourCC("dhsq"):
        case fourCC("dhlq"):
        case fourCC("AVdn"):
        case fourCC("AVdh"):
            return AV_CODEC_ID_DNXHD;
        case fourCC("avc1"):
        case fourCC("ffmp"):
            return AV_CODEC_ID_H264;
        case fourCC("hvc1"):
        case fourCC("hev1"):
            return AV_CODEC_ID_HEVC;
        default:
            break;
    }
    const AVCodecTag* const tables[] = {avformat_get_mov_video_tags(), nullptr};
    // QuickTime tags are stored little-endian in FFmpeg's tables.
    const unsigned int tag = MKTAG(char(code >> 24), char(code >> 16), char(code >> 8), char(code));
    return av_codec_get_id(tables, tag);
}

uint32_t fourCCForCodecID(AVCodecID codecID) {
    const AVCodecTag* const tables[] = {avformat_get_mov_video_tags(), nullptr};
    unsigned int tag = 0;
    if (!av_codec_get_tag2(tables, codecID, &tag)) return 0;
    return (uint32_t(tag & 0xFF) << 24) | (uint32_t((tag >> 8) & 0xFF) << 16) | (uint32_t((tag >> 16) & 0xFF) << 8) |
           uint32_t((tag >> 24) & 0xFF);
}

QString avErrorText(int errorCode) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

}  // namespace XQVKTranscode

#include "Frameworks/XQVK/XQVKFFmpegBridge.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace XQVKTranscode {

namespace {

QByteArray bytesOf(const uint8_t* data, int size) {
    return size > 0 && data ? QByteArray(reinterpret_cast<const char*>(data), size) : QByteArray();
}

// An avcC record from Annex B parameter sets (what libx264 gives as global header), so descriptions hold
// the same form a QuickTime file stores. Empty when the bytes hold no SPS and PPS.
QByteArray avcCFromAnnexB(const QByteArray& bytes) {
    QList<QByteArray> sps, pps;
    qsizetype start = bytes.indexOf(QByteArrayView("\x00\x00\x01", 3));
    while (start >= 0) {
        start += 3;
        qsizetype next = bytes.indexOf(QByteArrayView("\x00\x00\x01", 3), start);
        qsizetype end = next < 0 ? bytes.size() : next;
        while (end > start && bytes.at(end - 1) == 0) --end;  // the zero of a four-byte start code
        const QByteArray unit = bytes.mid(start, end - start);
        if (!unit.isEmpty() && unit.size() <= 0xFFFF) {
            if ((unit.at(0) & 0x1F) == 7) sps << unit;
            if ((unit.at(0) & 0x1F) == 8) pps << unit;
        }
        start = next;
    }
    if (sps.isEmpty() || pps.isEmpty() || sps.first().size() < 4 || sps.size() > 31 || pps.size() > 255) return {};
    QByteArray record;
    record.append(char(1)).append(sps.first().mid(1, 3)).append(char(0xFF)).append(char(0xE0 | sps.size()));
    auto appendUnit = [&](const QByteArray& unit) {
        record.append(char(unit.size() >> 8)).append(char(unit.size() & 0xFF)).append(unit);
    };
    for (const QByteArray& unit : sps) appendUnit(unit);
    record.append(char(pps.size()));
    for (const QByteArray& unit : pps) appendUnit(unit);
    return record;
}

}  // namespace

VideoFormat formatFromDescription(const XQVKVideoDescription& description) {
    VideoFormat format;
    format.codec = description.codec();
    format.encodedWidth = int(std::lround(description.encodedSize().width()));
    format.encodedHeight = int(std::lround(description.encodedSize().height()));
    format.displayWidth = int(std::lround(description.displaySize().width()));
    format.displayHeight = int(std::lround(description.displaySize().height()));
    format.timeScale = description.timeScale();
    format.frameDuration = description.sampleDuration();
    if (format.frameDuration <= 0 || format.timeScale <= 0) {
        const FourCharCode rate = description.videoFrameRate();
        const int32_t timeScale = XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(rate);
        const int64_t duration = XQVKVideoFormatMatrix::defaultSampleDurationForVideoFramerate(rate);
        if (timeScale > 0 && duration > 0) {
            // Keep the description's time scale when it has one, so sample times stay in its units.
            format.frameDuration = format.timeScale > 0 ? av_rescale(duration, format.timeScale, timeScale) : duration;
            if (format.timeScale <= 0) format.timeScale = timeScale;
        }
    }
    switch (description.interlacingStyle()) {
        case XQVKInterlacingStyle::upper:
            format.fieldOrder = FieldOrder::topFieldFirst;
            break;
        case XQVKInterlacingStyle::lower:
            format.fieldOrder = FieldOrder::bottomFieldFirst;
            break;
        default:
            format.fieldOrder = FieldOrder::progressive;
            break;
    }
    format.colorPrimaries = description.colorPrimaries();
    format.colorTransfer = description.colorTransferFunction();
    format.colorMatrix = description.colorMatrix();
    format.codingRange = int(description.codingRange());
    format.isInterframeCompression = description.isInterframeCompression();
    if (const auto& shared = description.codecParameters(); shared && shared->parameters) {
        const AVCodecParameters* parameters = shared->parameters.get();
        format.codecID = parameters->codec_id;
        format.codecConfig = bytesOf(parameters->extradata, parameters->extradata_size);
    }
    if (format.codecConfig.isEmpty()) {
        const QVariantMap atoms = description.mediaExtension(kXQVKSampleDescriptionExtensionAtoms).toMap();
        format.codecConfig = atoms.value(QStringLiteral("avcC"), atoms.value(QStringLiteral("hvcC"))).toByteArray();
    }
    return format;
}

XQVKVideoDescriptionPtr descriptionFromFormat(const VideoFormat& format, const AVCodecContext* encoder) {
    auto description = std::make_shared<XQVKVideoDescription>();
    description->setCodec(format.codec);
    description->setEncodedSize(QSizeF(format.encodedWidth, format.encodedHeight));
    description->setDisplaySize(QSizeF(format.displayWidth, format.displayHeight));
    description->setTimeScale(format.timeScale);
    description->setSampleDuration(format.frameDuration);
    const bool interlaced = format.fieldOrder != FieldOrder::progressive;
    description->setVideoFrameRate(
        XQVKVideoFormatMatrix::videoFramerateForTimeScale(format.timeScale, format.frameDuration, interlaced));
    description->setInterlacingStyle(format.fieldOrder == FieldOrder::topFieldFirst ? XQVKInterlacingStyle::upper
                                     : format.fieldOrder == FieldOrder::bottomFieldFirst
                                         ? XQVKInterlacingStyle::lower
                                         : XQVKInterlacingStyle::progressive);
    description->setColorPrimaries(format.colorPrimaries);
    description->setColorTransferFunction(format.colorTransfer);
    description->setColorMatrix(format.colorMatrix);
    description->setCodingRange(XQVKCodingRange(std::clamp(format.codingRange, 0, 2)));
    description->setIsInterframeCompression(format.isInterframeCompression);
    QByteArray config = format.codecConfig;
    if (encoder) {
        AVCodecParametersPtr parameters(avcodec_parameters_alloc());
        if (parameters && avcodec_parameters_from_context(parameters.get(), encoder) >= 0) {
            description->setCodecParameters(std::make_shared<const XQVKCodecParameters>(parameters.get()));
        }
        if (const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(encoder->pix_fmt))
            description->setBitDepth(pixels->comp[0].depth);
        config = bytesOf(encoder->extradata, encoder->extradata_size);
    }
    const AVCodecID codecID = format.codecID != AV_CODEC_ID_NONE ? format.codecID : codecIDForFourCC(format.codec);
    if (codecID == AV_CODEC_ID_H264 && !config.isEmpty() && config.at(0) != 1) config = avcCFromAnnexB(config);
    if (!config.isEmpty() && (codecID == AV_CODEC_ID_H264 || codecID == AV_CODEC_ID_HEVC) && config.at(0) == 1) {
        QVariantMap atoms;
        atoms.insert(codecID == AV_CODEC_ID_H264 ? QStringLiteral("avcC") : QStringLiteral("hvcC"), config);
        description->setMediaExtension(kXQVKSampleDescriptionExtensionAtoms, atoms);
    }
    return description;
}

}  // namespace XQVKTranscode
