// An opened FFmpeg video encoder for one output format: frames in (already in its pixel format and
// size), compressed samples out, times in the output format's time scale. Private to the transcode module.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Frameworks/XQVK/XQVKSampleData.h"
#include "Frameworks/XQVKTranscode/XQVKEncoderChoice.h"
#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"

namespace XQVKTranscode {

// Holds an encoder's pictures between their parts while closed. FFmpeg's intra encoders hand the parts of a
// picture (rows of macroblocks for ProRes, whose search for each slice's quantiser is most of the work) to the
// context's execute functions, in its own thread and in each of its frame threads; waiting there brings a
// pause to rest within a part's time rather than a whole picture's (most of a second at UHD). Long-GOP
// encoders run threads of their own and are not held. Any thread.
class EncoderGate {
public:
    // Holds the parts not yet begun; no effect once opened for good.
    void close();
    void open();
    // For a conversion that ends: held pictures go on (their samples are dropped), and no close holds again.
    void openForGood();
    // Returns once the gate is open.
    void passWhenOpen();

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::atomic<bool> closed_{false};
    bool openForGood_ = false;
};

class VideoEncoder {
public:
    // Opens the encoder the choice names for the output format (sizes, rate, field order, colour tags,
    // pixel aspect from display ÷ encoded size). A gate, when given, holds its pictures while closed.
    static std::unique_ptr<VideoEncoder> open(const VideoFormat& output, const EncoderChoice& choice,
                                              Platform::ErrorRef* error, std::shared_ptr<EncoderGate> gate = nullptr);
    ~VideoEncoder();

    // Encodes one frame (its pts in the output time scale); null drains the encoder. Appends what came out.
    // A drain stops between samples once `stop` says so (the encoder then stays drained).
    bool encode(AVFrame* frame, std::vector<XQVKSampleDataPtr>& samples, Platform::ErrorRef* error,
                const std::function<bool()>& stop = {});

    AVPixelFormat pixelFormat() const { return context_->pix_fmt; }
    const AVCodecContext* context() const { return context_.get(); }
    // The output format as encoded: the given one with the decoder configuration filled in.
    const VideoFormat& encodedFormat() const { return format_; }

    // What the context's callbacks reach through its opaque pointer.
    struct Callbacks {
        EncoderGate* gate = nullptr;  // null when no gate was given
        SizedBufferPool codedPictures;
    };

private:
    VideoEncoder() = default;
    bool receive(std::vector<XQVKSampleDataPtr>& samples, Platform::ErrorRef* error, const std::function<bool()>& stop);

    // Before the context: the codec's threads may wait in it until the context is freed.
    std::shared_ptr<EncoderGate> gate_;
    std::unique_ptr<Callbacks> callbacks_;
    CodecContextPtr context_;
    PacketPtr packet_;
    VideoFormat format_;
    bool drained_ = false;
    bool lengthPrefixed_ = false;  // H.264 samples rewritten from Annex B
    bool codesFields_ = true;      // interlaced pictures coded as fields (see EncoderChoice)
    // x265 times a sample's decoding by how far apart its first pictures were, which it learns only from the
    // picture after its reordering delay: in a clip shorter than that the time is whatever its memory held. The
    // decoding times are reckoned here as x265 reckons them: the pictures' times in the order they were sent,
    // less that distance (the delay in frames when the clip ends before it). The delay is 2 pictures, x265's for
    // B-frames in a pyramid, as the encoder is opened (FFmpeg's wrapper does not say it).
    static constexpr int kX265ReorderDelay = 2;
    bool decodingTimesFromPictures_ = false;
    std::deque<int64_t> sentPts_;  // of pictures whose sample has not come yet
    int64_t firstPts_ = 0;
    int picturesSent_ = 0;
    std::optional<int64_t> reorderTime_;
};

}  // namespace XQVKTranscode
