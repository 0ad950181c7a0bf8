/*
 * Gathers the small conversions the kit needs around FFmpeg: extradata buffers, packet reading,
 * error text, timestamp arithmetic and codec codes. Timestamp helpers return an empty optional
 * where a result is unknown or does not fit, so callers need no reserved number. Codec lookups go
 * through one constant table, searched by four-character code or by codec ID and profile, and fall
 * back to FFmpeg's QuickTime tags when only a codec ID is wanted.
 */
#include "Frameworks/XQVK/XQVKFFmpeg.h"

#include <cstring>

#include "Frameworks/XQVK/XQVKCoreAudioTypes.h"
#include "Frameworks/XQVK/XQVKFFmpegBridge.h"

// Replaces the buffer and its size together. The old buffer must be null or come from FFmpeg's
// allocator, and bytes must not point into it, since it is freed before the copy. Empty input
// succeeds with a null buffer; a failed allocation also leaves null and size 0, but returns false.
bool XQVKSetExtradata(uint8_t** data, int* size, const QByteArray& bytes) {
    av_freep(data);
    *size = 0;
    if (bytes.isEmpty()) return true;
    *data = static_cast<uint8_t*>(av_mallocz(size_t(bytes.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!*data) return false;
    // FFmpeg's parsers may read a little past the end, so the zeroed padding stays behind the data
    // and is not counted in the size.
    memcpy(*data, bytes.constData(), size_t(bytes.size()));
    *size = int(bytes.size());
    return true;
}

// Retries av_read_frame() while it answers EAGAIN and passes on any other result, including end of
// file. After a success the caller owns the packet's reference and has to release it.
int XQVKReadPacket(AVFormatContext* context, AVPacket* packet) {
    // A demuxer that asks again this often without moving through the file would ask forever.
    constexpr int kMostRetriesInPlace = 1000;
    int64_t position = context->pb ? avio_tell(context->pb) : 0;
    for (int inPlace = 0;;) {
        const int result = av_read_frame(context, packet);
        if (result != AVERROR(EAGAIN)) return result;
        const int64_t now = context->pb ? avio_tell(context->pb) : position;
        // Only retries at an unchanged file position are counted, so a demuxer skipping through a
        // long unreadable stretch may go on. Without an I/O context the position never changes and
        // each retry counts. The 1000th in a row returns EAGAIN to the caller.
        inPlace = now == position ? inPlace + 1 : 0;
        if (inPlace >= kMostRetriesInPlace) return result;
        position = now;
    }
}

QString XQVKFFmpegErrorText(int error) {
    const QString logged = XQVKLastFFmpegMessage();
    // A logged message takes precedence, and the error code is then not consulted. The code's
    // general text serves only when nothing was logged.
    if (!logged.isEmpty()) return logged;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

std::optional<int64_t> XQVKRescaleTime(int64_t value, int64_t multiplier, int64_t divisor) {
    // A multiplier of 0 is allowed and gives 0. An unknown time is turned away here so that it is
    // not scaled like a number.
    if (value == AV_NOPTS_VALUE || multiplier < 0 || divisor <= 0) return std::nullopt;
    // FFmpeg computes in 128 bits and answers its unknown time (the smallest 64-bit number, never a real
    // result) when the result does not fit.
    const int64_t result = av_rescale_rnd(value, multiplier, divisor, AV_ROUND_NEAR_INF);
    if (result == AV_NOPTS_VALUE) return std::nullopt;
    return result;
}

std::optional<int64_t> XQVKRescaleTime(int64_t value, AVRational from, AVRational to) {
    if (from.num <= 0 || from.den <= 0 || to.num <= 0 || to.den <= 0) return std::nullopt;
    // Value * from / to becomes one multiplication and one division, so rounding happens once.
    // 45000 units of 1/90000 in units of 1/1000 are 45000 * 1000 / 90000 = 500. Each factor is a
    // product of two positive 32-bit numbers and fits in 64 bits.
    return XQVKRescaleTime(value, int64_t(from.num) * to.den, int64_t(to.num) * from.den);
}

std::optional<int64_t> XQVKAddTime(int64_t a, int64_t b) {
    int64_t sum = 0;
    // Signed overflow is undefined in C++, so the builtin detects it in place of a check on the
    // finished sum.
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

std::optional<int64_t> XQVKSubtractTime(int64_t a, int64_t b) {
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) return std::nullopt;
    return difference;
}

FourCharCode XQVKFourCCFromCodecTag(uint32_t tag) {
    // FFmpeg tags hold the first character in the lowest byte, the kit's codes in the highest, so
    // the four bytes are reversed. For 'avc1', 0x31637661 becomes 0x61766331.
    return ((tag & 0xFF) << 24) | ((tag & 0xFF00) << 8) | ((tag >> 8) & 0xFF00) | (tag >> 24);
}

// Reversing four bytes twice restores them, so the same function serves both directions.
uint32_t XQVKCodecTagFromFourCC(FourCharCode code) { return XQVKFourCCFromCodecTag(code); }

namespace {

// The unknown profile doubles as the mark for rows that do not depend on a profile.
constexpr int kAny = FF_PROFILE_UNKNOWN;

// The first row of each codec (and of each profile, where profiles are told apart) is the code the kit
// reads that codec as; the rows after it are further codes the kit writes or encodes as that codec.
constexpr XQVKCodecEntry kCodecs[] = {
    {XQVKFourCC("apcn"), AV_CODEC_ID_PRORES, FF_PROFILE_PRORES_STANDARD, XQVKFourCC("apcn")},
    {XQVKFourCC("apco"), AV_CODEC_ID_PRORES, FF_PROFILE_PRORES_PROXY, XQVKFourCC("apco")},
    {XQVKFourCC("apcs"), AV_CODEC_ID_PRORES, FF_PROFILE_PRORES_LT, XQVKFourCC("apcs")},
    {XQVKFourCC("apch"), AV_CODEC_ID_PRORES, FF_PROFILE_PRORES_HQ, XQVKFourCC("apch")},
    {XQVKFourCC("ap4h"), AV_CODEC_ID_PRORES, FF_PROFILE_PRORES_4444, XQVKFourCC("ap4h")},
    {XQVKFourCC("ap4x"), AV_CODEC_ID_PRORES, FF_PROFILE_PRORES_XQ, XQVKFourCC("ap4x")},
    // DNxHD reads as 'AVdn', DNxHR as 'AVdh'; the output codes name the bit rate (DNxHD) or profile (DNxHR).
    {XQVKFourCC("AVdn"), AV_CODEC_ID_DNXHD, FF_PROFILE_DNXHD, XQVKFourCC("AVdn")},
    {XQVKFourCC("AVdh"), AV_CODEC_ID_DNXHD, kAny, XQVKFourCC("AVdh")},
    {XQVKFourCC("dnxL"), AV_CODEC_ID_DNXHD, FF_PROFILE_DNXHD, XQVKFourCC("AVdn")},
    {XQVKFourCC("dnxM"), AV_CODEC_ID_DNXHD, FF_PROFILE_DNXHD, XQVKFourCC("AVdn")},
    {XQVKFourCC("dnxH"), AV_CODEC_ID_DNXHD, FF_PROFILE_DNXHD, XQVKFourCC("AVdn")},
    {XQVKFourCC("dnxX"), AV_CODEC_ID_DNXHD, FF_PROFILE_DNXHD, XQVKFourCC("AVdn")},
    {XQVKFourCC("dnx4"), AV_CODEC_ID_DNXHD, FF_PROFILE_DNXHD, XQVKFourCC("AVdn")},
    {XQVKFourCC("dh44"), AV_CODEC_ID_DNXHD, FF_PROFILE_DNXHR_444, XQVKFourCC("AVdh")},
    {XQVKFourCC("dh10"), AV_CODEC_ID_DNXHD, FF_PROFILE_DNXHR_HQX, XQVKFourCC("AVdh")},
    {XQVKFourCC("dh08"), AV_CODEC_ID_DNXHD, FF_PROFILE_DNXHR_HQ, XQVKFourCC("AVdh")},
    {XQVKFourCC("dhsq"), AV_CODEC_ID_DNXHD, FF_PROFILE_DNXHR_SQ, XQVKFourCC("AVdh")},
    {XQVKFourCC("dhlq"), AV_CODEC_ID_DNXHD, FF_PROFILE_DNXHR_LB, XQVKFourCC("AVdh")},
    {XQVKFourCC("avc1"), AV_CODEC_ID_H264, kAny, 0},
    {XQVKFourCC("ffmp"), AV_CODEC_ID_H264, kAny, 0},  // the kit's 10-bit H.264 output
    // HEVC written as 'hvc1' says so: the muxer alone would store 'hev1', which QuickTime does not play.
    {XQVKFourCC("hvc1"), AV_CODEC_ID_HEVC, kAny, XQVKFourCC("hvc1")},
    {XQVKFourCC("hev1"), AV_CODEC_ID_HEVC, kAny, 0},
    {XQVKFourCC("mp2v"), AV_CODEC_ID_MPEG2VIDEO, kAny, 0},
    {XQVKFourCC("mp1v"), AV_CODEC_ID_MPEG1VIDEO, kAny, 0},
    {XQVKFourCC("mp4v"), AV_CODEC_ID_MPEG4, kAny, 0},
    {XQVKFourCC("jpeg"), AV_CODEC_ID_MJPEG, kAny, 0},
    {XQVKFourCC("mjpa"), AV_CODEC_ID_MJPEG, kAny, 0},
    {XQVKFourCC("dvc "), AV_CODEC_ID_DVVIDEO, kAny, 0},
    {XQVKFourCC("v210"), AV_CODEC_ID_V210, kAny, 0},
    {XQVKFourCC("av01"), AV_CODEC_ID_AV1, kAny, 0},
    {XQVKFourCC("vp09"), AV_CODEC_ID_VP9, kAny, 0},
    {XQVKFourCC("png "), AV_CODEC_ID_PNG, kAny, 0},
    {kAudioFormatMPEG4AAC, AV_CODEC_ID_AAC, kAny, 0},
    {kAudioFormatAppleLossless, AV_CODEC_ID_ALAC, kAny, 0},
    {kAudioFormatAC3, AV_CODEC_ID_AC3, kAny, 0},
    {kAudioFormatEnhancedAC3, AV_CODEC_ID_EAC3, kAny, 0},
    {kAudioFormatMPEGLayer2, AV_CODEC_ID_MP2, kAny, 0},
    {kAudioFormatMPEGLayer3, AV_CODEC_ID_MP3, kAny, 0},
    {kAudioFormatFLAC, AV_CODEC_ID_FLAC, kAny, 0},
    {kAudioFormatOpus, AV_CODEC_ID_OPUS, kAny, 0},
    {kAudioFormatULaw, AV_CODEC_ID_PCM_MULAW, kAny, 0},
    {kAudioFormatALaw, AV_CODEC_ID_PCM_ALAW, kAny, 0},
};

}  // namespace

// The returned entry lies in the constant table: it stays valid for the whole run and must not be
// freed. Code 0 and unlisted codes give null.
const XQVKCodecEntry* XQVKCodecEntryForFourCC(FourCharCode code) {
    for (const XQVKCodecEntry& entry : kCodecs) {
        if (entry.code == code && code != 0) return &entry;
    }
    return nullptr;
}

const XQVKCodecEntry* XQVKCodecEntryForCodecID(AVCodecID codecID, int profile) {
    const XQVKCodecEntry* first = nullptr;
    for (const XQVKCodecEntry& entry : kCodecs) {
        if (entry.codecID != codecID) continue;
        // An unknown profile must not match by equality, or DNxHD without a profile would pick the
        // 'AVdh' row, whose profile is kAny, over the codec's first row.
        if (entry.profile == profile && profile != kAny) return &entry;
        // Remembers the codec's first row as the fallback, which makes row order matter: ProRes
        // with an unlisted profile resolves to 'apcn'.
        if (!first) first = &entry;
    }
    return first;
}

AVCodecID XQVKCodecIDForFourCC(FourCharCode code) {
    if (const XQVKCodecEntry* entry = XQVKCodecEntryForFourCC(code)) return entry->codecID;
    // The kit's own table is asked first, so its choice wins over FFmpeg's. The null ends the
    // table list, and a tag found in neither gives AV_CODEC_ID_NONE.
    const AVCodecTag* const tables[] = {avformat_get_mov_video_tags(), nullptr};
    return av_codec_get_id(tables, XQVKCodecTagFromFourCC(code));
}
