// An opened FFmpeg video encoder for one output format: frames in (already in its pixel format and
// size), compressed samples out, times in the output format's time scale. Private to the transcode module.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Frameworks/XQVK/XQVKSampleData.h"
#include "Frameworks/XQVKTranscode/XQVKEncoderChoice.h"

namespace XQVKTranscode {

class VideoEncoder {
public:
    // Opens the encoder the choice names for the output format (sizes, rate, field order, colour tags,
    // pixel aspect from display ÷ encoded size).
    static std::unique_ptr<VideoEncoder> open(const VideoFormat& output, const EncoderChoice& choice,
                                              Platform::ErrorRef* error);

    // Encodes one frame (its pts in the output time scale); null drains the encoder. Appends what came out.
    // A drain stops between samples once `stop` says so (the encoder then stays drained).
    bool encode(AVFrame* frame, std::vector<XQVKSampleDataPtr>& samples, Platform::ErrorRef* error,
                const std::function<bool()>& stop = {});

    AVPixelFormat pixelFormat() const { return context_->pix_fmt; }
    const AVCodecContext* context() const { return context_.get(); }
    // The output format as encoded: the given one with the decoder configuration filled in.
    const VideoFormat& encodedFormat() const { return format_; }

private:
    VideoEncoder() = default;
    bool receive(std::vector<XQVKSampleDataPtr>& samples, Platform::ErrorRef* error, const std::function<bool()>& stop);

    CodecContextPtr context_;
    PacketPtr packet_;
    VideoFormat format_;
    bool drained_ = false;
    bool lengthPrefixed_ = false;  // H.264 samples rewritten from Annex B
    bool codesFields_ = true;      // interlaced pictures coded as fields (see EncoderChoice)
};

}  // namespace XQVKTranscode
