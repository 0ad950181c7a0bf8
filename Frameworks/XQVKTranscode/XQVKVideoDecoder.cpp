#include "Frameworks/XQVKTranscode/XQVKVideoDecoder.h"

#include <QThread>
#include <algorithm>

namespace XQVKTranscode {

Platform::ErrorRef makeDecodeError(const QString& detail) {
    return Platform::makeError(kTranscodeErrorDomain, -10,
                               QStringLiteral("The video sample could not be decoded: %1.").arg(detail));
}

std::unique_ptr<VideoDecoder> VideoDecoder::open(const VideoFormat& input, int scaleFactor, Platform::ErrorRef* error) {
    const AVCodecID codecID = input.codecID != AV_CODEC_ID_NONE ? input.codecID : codecIDForFourCC(input.codec);
    const AVCodec* codec = codecID == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(codecID);
    if (!codec) {
        if (error) {
            *error = makeDecodeError(
                QStringLiteral("no decoder for the codec '%1' is available").arg(fourCCString(input.codec)));
        }
        return nullptr;
    }
    std::unique_ptr<VideoDecoder> decoder(new VideoDecoder);
    decoder->context_.reset(avcodec_alloc_context3(codec));
    decoder->packet_ = makePacket();
    AVCodecContext* context = decoder->context_.get();
    context->width = input.encodedWidth;
    context->height = input.encodedHeight;
    context->pkt_timebase = AVRational{1, std::max(1, input.timeScale)};
    if (!input.codecConfig.isEmpty()) {
        context->extradata =
            static_cast<uint8_t*>(av_mallocz(size_t(input.codecConfig.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        memcpy(context->extradata, input.codecConfig.constData(), size_t(input.codecConfig.size()));
        context->extradata_size = int(input.codecConfig.size());
    }
    int lowres = 0;
    while (scaleFactor > 1 && lowres < codec->max_lowres) {
        scaleFactor /= 2;
        ++lowres;
    }
    context->lowres = lowres;
    context->thread_count = std::min(16, std::max(1, QThread::idealThreadCount()));
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    const int result = avcodec_open2(context, codec, nullptr);
    if (result < 0) {
        if (error)
            *error = makeDecodeError(QStringLiteral("the decoder could not be opened (%1)").arg(avErrorText(result)));
        return nullptr;
    }
    return decoder;
}

bool VideoDecoder::decode(const XQVKSampleData* sample, std::vector<FramePtr>& frames, Platform::ErrorRef* error) {
    if (drained_) return true;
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
        result = avcodec_send_packet(context_.get(), packet_.get());
        av_packet_unref(packet_.get());
    } else {
        result = avcodec_send_packet(context_.get(), nullptr);
        drained_ = true;
    }
    if (result < 0 && result != AVERROR_EOF) {
        if (error) *error = makeDecodeError(avErrorText(result));
        return false;
    }
    for (;;) {
        FramePtr frame = makeFrame();
        result = avcodec_receive_frame(context_.get(), frame.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) {
            if (error) *error = makeDecodeError(avErrorText(result));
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
