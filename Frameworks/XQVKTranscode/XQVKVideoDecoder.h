// An FFmpeg video decoder with the codec's threads for one input format: compressed samples in, pictures out.
// Private to the transcode module: it carries FFmpeg's types.
#pragma once

#include <memory>
#include <vector>

#include "Frameworks/XQVK/XQVKSampleData.h"
#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"
#include "Platform/Error.h"

namespace XQVKTranscode {

class VideoDecoder {
public:
    // scaleFactor (1, 2, 4, 8) asks the decoder for 1/n of the picture where the codec can decode at a
    // reduced size; other codecs decode in full and leave scaling to the effects. threadCount: the codec's
    // threads, 0 for the share of the thread budget one codec takes.
    static std::unique_ptr<VideoDecoder> open(const VideoFormat& input, int scaleFactor, Platform::ErrorRef* error,
                                              int threadCount = 0);
    ~VideoDecoder();

    // Decodes one sample (null drains); appends the finished pictures. A failure's text names decoding.
    bool decode(const XQVKSampleData* sample, std::vector<FramePtr>& frames, Platform::ErrorRef* error);
    // Forgets the pictures in flight, after a seek; decoding then starts again at a key frame (also after a drain).
    void flush();

    const AVCodecContext* context() const { return context_.get(); }

private:
    VideoDecoder() = default;

    // Picture buffers shared by all of the decoder's frame threads. FFmpeg's own pools are per thread, and a UHD
    // frame held downstream for a few frames makes each thread allocate (and zero) a fresh 30 MB buffer almost
    // every frame; one pool for all threads keeps reusing the buffers that have come back. Declared first: it goes
    // after the codec and its threads.
    std::unique_ptr<SizedBufferPool> pool_;
    CodecContextPtr context_;
    PacketPtr packet_;
    bool drained_ = false;
};

// The decode error as callers see it; its text always contains "decode".
Platform::ErrorRef makeDecodeError(const QString& detail);

}  // namespace XQVKTranscode
