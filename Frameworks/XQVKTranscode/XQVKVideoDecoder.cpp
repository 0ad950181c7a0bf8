#include "Frameworks/XQVKTranscode/XQVKVideoDecoder.h"

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "Frameworks/XQVK/XQVKFFmpegBridge.h"
#include "Platform/ThreadBudget.h"

namespace XQVKTranscode {

namespace {

int getPooledBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    auto* pool = static_cast<SizedBufferPool*>(context->opaque);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!pool || !descriptor || (descriptor->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) ||
        !(context->codec->capabilities & AV_CODEC_CAP_DR1)) {
        return avcodec_default_get_buffer2(context, frame, flags);
    }
    // The same geometry FFmpeg's default allocator uses: aligned dimensions, line sizes on each plane's
    // alignment, and room past the last line for the decoders' over-reads.
    int width = frame->width, height = frame->height;
    int alignment[AV_NUM_DATA_POINTERS];
    avcodec_align_dimensions2(context, &width, &height, alignment);
    int linesizes[4] = {};
    for (bool aligned = false; !aligned;) {
        if (av_image_fill_linesizes(linesizes, AVPixelFormat(frame->format), width) < 0)
            return avcodec_default_get_buffer2(context, frame, flags);
        aligned = true;
        for (int plane = 0; plane < 4; ++plane) aligned &= linesizes[plane] % std::max(1, alignment[plane]) == 0;
        width += width & ~(width - 1);
    }
    ptrdiff_t strides[4];
    for (int plane = 0; plane < 4; ++plane) strides[plane] = linesizes[plane];
    size_t planeSizes[4] = {};
    if (av_image_fill_plane_sizes(planeSizes, AVPixelFormat(frame->format), height, strides) < 0)
        return avcodec_default_get_buffer2(context, frame, flags);
    constexpr size_t kAlign = 64;
    size_t offsets[4] = {}, total = 0;
    for (int plane = 0; plane < 4; ++plane) {
        offsets[plane] = total;
        total += (planeSizes[plane] + kAlign - 1) / kAlign * kAlign;
    }
    total += 16 + kAlign;
    AVBufferRef* buffer = pool->take(total);
    if (!buffer) return AVERROR(ENOMEM);
    frame->buf[0] = buffer;
    uint8_t* base =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(buffer->data) + kAlign - 1) & ~(kAlign - 1));
    for (int plane = 0; plane < 4; ++plane) {
        frame->data[plane] = planeSizes[plane] ? base + offsets[plane] : nullptr;
        frame->linesize[plane] = planeSizes[plane] ? linesizes[plane] : 0;
    }
    frame->extended_data = frame->data;
    return 0;
}

}  // namespace

Platform::ErrorRef makeDecodeError(const QString& detail) {
    return Platform::makeError(kTranscodeErrorDomain, -10,
                               QStringLiteral("The video sample could not be decoded: %1.").arg(detail));
}

VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::open(const VideoFormat& input, int scaleFactor, Platform::ErrorRef* error,
                                                 int threadCount) {
    auto fail = [&](const QString& detail) -> std::unique_ptr<VideoDecoder> {
        if (error) *error = makeDecodeError(detail);
        return nullptr;
    };
    XQVKConfigureFFmpegLogging();
    const AVCodecID codecID = input.codecID != AV_CODEC_ID_NONE ? input.codecID : XQVKCodecIDForFourCC(input.codec);
    const AVCodec* codec = codecID == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(codecID);
    if (!codec) {
        return fail(QStringLiteral("no decoder for the codec '%1' is available").arg(NSStringFromFourCC(input.codec)));
    }
    std::unique_ptr<VideoDecoder> decoder(new VideoDecoder);
    decoder->context_.reset(avcodec_alloc_context3(codec));
    decoder->packet_ = makePacket();
    if (!decoder->context_ || !decoder->packet_) return fail(QStringLiteral("out of memory"));
    AVCodecContext* context = decoder->context_.get();
    // The stream's own parameters first: uncompressed and run-length codecs read their pixel layout from
    // them (bits per coded sample, tag, pixel format), which the fields below do not carry.
    if (const auto& shared = input.codecParameters;
        shared && shared->parameters && shared->parameters->codec_id == codecID &&
        avcodec_parameters_to_context(context, shared->parameters.get()) < 0) {
        return fail(QStringLiteral("out of memory"));
    }
    decoder->pool_ = std::make_unique<SizedBufferPool>();
    context->opaque = decoder->pool_.get();
    context->get_buffer2 = getPooledBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    context->thread_safe_callbacks = 1;  // this FFmpeg still asks frame-threaded callers to say so
#pragma GCC diagnostic pop
#endif
    context->width = input.encodedWidth;
    context->height = input.encodedHeight;
    context->pkt_timebase = AVRational{1, std::max(1, input.timeScale)};
    if (!XQVKSetExtradata(&context->extradata, &context->extradata_size, input.codecConfig))
        return fail(QStringLiteral("out of memory"));
    int lowres = 0;
    while (scaleFactor > 1 && lowres < codec->max_lowres) {
        scaleFactor /= 2;
        ++lowres;
    }
    context->lowres = lowres;
    context->thread_count = threadCount > 0 ? threadCount : Platform::codecThreadCount();
    // ProRes and DNxHD pictures are cut into many slices by design: slice threads decode one picture as fast
    // as frame threads decode several, and hold one picture instead of one per thread (33 MB each at UHD
    // 10-bit). Other codecs often code a picture as one slice, so they keep frame threads.
    const bool sliced = codecID == AV_CODEC_ID_PRORES || codecID == AV_CODEC_ID_DNXHD;
    context->thread_type = sliced ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
    XQVKClearFFmpegMessage();
    const int result = avcodec_open2(context, codec, nullptr);
    if (result < 0)
        return fail(QStringLiteral("the decoder could not be opened (%1)").arg(XQVKFFmpegErrorText(result)));
    return decoder;
}

void VideoDecoder::flush() {
    avcodec_flush_buffers(context_.get());
    drained_ = false;
}

bool VideoDecoder::decode(const XQVKSampleData* sample, std::vector<FramePtr>& frames, Platform::ErrorRef* error) {
    if (drained_) return true;
    XQVKClearFFmpegMessage();
    int result = 0;
    if (sample) {
        if (av_new_packet(packet_.get(), int(sample->bytes().size())) < 0) {
            if (error) *error = makeDecodeError(QStringLiteral("out of memory"));
            return false;
        }
        memcpy(packet_->data, sample->bytes().constData(), size_t(sample->bytes().size()));
        // The kit's unknown time is FFmpeg's AV_NOPTS_VALUE (both the smallest 64-bit number).
        packet_->pts = sample->pts();
        packet_->dts = sample->dts();
        packet_->duration = sample->duration();
        if (sample->isKeyFrame()) packet_->flags |= AV_PKT_FLAG_KEY;
        // FFmpeg decodes such a packet for the pictures that refer to it and gives no picture for it.
        if (sample->doNotDisplay()) packet_->flags |= AV_PKT_FLAG_DISCARD;
        result = avcodec_send_packet(context_.get(), packet_.get());
        av_packet_unref(packet_.get());
    } else {
        result = avcodec_send_packet(context_.get(), nullptr);
        drained_ = true;
    }
    if (result < 0 && result != AVERROR_EOF) {
        if (error) *error = makeDecodeError(XQVKFFmpegErrorText(result));
        return false;
    }
    for (;;) {
        FramePtr frame = makeFrame();
        if (!frame) {
            if (error) *error = makeDecodeError(QStringLiteral("out of memory"));
            return false;
        }
        result = avcodec_receive_frame(context_.get(), frame.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) {
            if (error) *error = makeDecodeError(XQVKFFmpegErrorText(result));
            return false;
        }
        if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
            if (error) *error = makeDecodeError(QStringLiteral("the picture is damaged"));
            return false;
        }
        frames.push_back(std::move(frame));
    }
}

}  // namespace XQVKTranscode
