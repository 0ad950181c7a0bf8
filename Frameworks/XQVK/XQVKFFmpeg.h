// The video kit's one support layer over FFmpeg: owners for FFmpeg's objects, FFmpeg's words for a failed
// call, time conversions that cannot overflow, and the one table between four-character codes and
// FFmpeg's codecs. Private to the kit (Frameworks/XQVK*): none of its public headers includes this one,
// so FFmpeg's types stay out of the modules above it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include <QString>
#include <memory>
#include <optional>

#include "Frameworks/XQVK/XQVKFourCC.h"

// Owners. Each frees its object with FFmpeg's own function for it.

template <typename T, void (*Free)(T**)>
struct XQVKFFmpegFree {
    void operator()(T* object) const { Free(&object); }
};

using AVFormatInputPtr = std::unique_ptr<AVFormatContext, XQVKFFmpegFree<AVFormatContext, avformat_close_input>>;
using AVPacketPtr = std::unique_ptr<AVPacket, XQVKFFmpegFree<AVPacket, av_packet_free>>;
using AVFramePtr = std::unique_ptr<AVFrame, XQVKFFmpegFree<AVFrame, av_frame_free>>;
using AVCodecContextPtr = std::unique_ptr<AVCodecContext, XQVKFFmpegFree<AVCodecContext, avcodec_free_context>>;
using AVCodecParametersPtr =
    std::unique_ptr<AVCodecParameters, XQVKFFmpegFree<AVCodecParameters, avcodec_parameters_free>>;
using AVDictionaryPtr = std::unique_ptr<AVDictionary, XQVKFFmpegFree<AVDictionary, av_dict_free>>;
using AVBufferPtr = std::unique_ptr<AVBufferRef, XQVKFFmpegFree<AVBufferRef, av_buffer_unref>>;
using AVBufferPoolPtr = std::unique_ptr<AVBufferPool, XQVKFFmpegFree<AVBufferPool, av_buffer_pool_uninit>>;

// An output context; its I/O context belongs to whoever opened it (see AVIOContextPtr).
struct AVFormatOutputFree {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
using AVFormatOutputPtr = std::unique_ptr<AVFormatContext, AVFormatOutputFree>;

// A custom I/O context with the buffer it was made with.
struct AVIOContextFree {
    void operator()(AVIOContext* context) const {
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};
using AVIOContextPtr = std::unique_ptr<AVIOContext, AVIOContextFree>;

struct SwsContextFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextFree>;

// Fresh objects; null only when memory ran out, which every caller checks.
inline AVPacketPtr XQVKMakePacket() { return AVPacketPtr(av_packet_alloc()); }
inline AVFramePtr XQVKMakeFrame() { return AVFramePtr(av_frame_alloc()); }

// Replaces an extradata buffer of FFmpeg's (codec parameters' or a codec context's) with a padded copy of
// the bytes; false when memory ran out.
bool XQVKSetExtradata(uint8_t** data, int* size, const QByteArray& bytes);

// The next packet of a demuxer, reading on past FFmpeg's "try again": a demuxer that consumed data without
// a packet to show for it (MPEG-TS packets of streams not read) asks for another call. FFmpeg's error code
// at the end of the file, on a read error, or when it keeps asking without reading on.
int XQVKReadPacket(AVFormatContext* context, AVPacket* packet);

// FFmpeg's words for a failed call: the first error line FFmpeg logged on this thread since
// XQVKClearFFmpegMessage() (its own reason, such as "width not divisible by 2 (321x180)") when there is
// one, else the text of the error code ("Invalid argument"). Clear before the call whose failure you report.
QString XQVKFFmpegErrorText(int error);

// Time conversions. value · from ÷ to, rounded to the nearest unit; nothing when the value is FFmpeg's
// unknown time, a base is not positive, or the result does not fit in 64 bits.
std::optional<int64_t> XQVKRescaleTime(int64_t value, AVRational from, AVRational to);
// value · multiplier ÷ divisor, the same way: a time from one scale to another (units per second), or a
// frame count to a time. Nothing also when the multiplier is negative or the divisor not positive.
std::optional<int64_t> XQVKRescaleTime(int64_t value, int64_t multiplier, int64_t divisor);
// a + b and a - b; nothing when the result does not fit in 64 bits.
std::optional<int64_t> XQVKAddTime(int64_t a, int64_t b);
std::optional<int64_t> XQVKSubtractTime(int64_t a, int64_t b);

// Four-character codes and FFmpeg's codec tags: the same four characters, but FFmpeg keeps the first in
// the lowest byte and the kit in the highest.
FourCharCode XQVKFourCCFromCodecTag(uint32_t tag);
uint32_t XQVKCodecTagFromFourCC(FourCharCode code);

// One row of the kit's codec table: a code, FFmpeg's codec (and profile) for it, and the tag a file stores
// for it (0 when the muxer picks the tag that suits its container).
struct XQVKCodecEntry {
    FourCharCode code;
    AVCodecID codecID;
    int profile;  // FF_PROFILE_UNKNOWN when the code names no profile
    FourCharCode fileTag;
};

// The row of a video code or an audio format; null for codes the table does not hold.
const XQVKCodecEntry* XQVKCodecEntryForFourCC(FourCharCode code);
// The first row for an FFmpeg codec (and profile, when the table tells profiles of that codec apart): the
// code the kit reads that codec as. Null for codecs the table does not hold.
const XQVKCodecEntry* XQVKCodecEntryForCodecID(AVCodecID codecID, int profile = FF_PROFILE_UNKNOWN);
// FFmpeg's codec for a code: the table's, else the one QuickTime's tag table gives (AV_CODEC_ID_NONE when
// neither knows it).
AVCodecID XQVKCodecIDForFourCC(FourCharCode code);
