#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"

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
