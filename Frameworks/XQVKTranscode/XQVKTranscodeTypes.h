// Value types inside the transcode path: the flat video format the workers read and its conversions from
// and to the kit's video descriptions. Private to the transcode module: it carries FFmpeg's types.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Frameworks/XQVK/XQVKFFmpeg.h"
#include "Frameworks/XQVK/XQVKMediaDescription.h"

struct XQVKCodecParameters;

namespace XQVKTranscode {

// Field order of a picture.
enum class FieldOrder { progressive = 0, topFieldFirst = 1, bottomFieldFirst = 2 };

// A video stream's format. Colour codes follow the ITU-T H.273 numbering (1 = BT.709, 2 = unspecified);
// coding range 1 is video range, 2 full range, 0 unknown. Sizes are in pixels; the frame rate is
// timeScale / frameDuration.
struct VideoFormat {
    uint32_t codec = 0;
    int encodedWidth = 0;
    int encodedHeight = 0;
    int displayWidth = 0;
    int displayHeight = 0;
    int timeScale = 0;
    int64_t frameDuration = 0;
    FieldOrder fieldOrder = FieldOrder::progressive;
    int colorPrimaries = 2;
    int colorTransfer = 2;
    int colorMatrix = 2;
    int codingRange = 0;
    bool isInterframeCompression = false;
    // Decoder configuration (avcC, hvcC, ...), empty for intra codecs that carry none.
    QByteArray codecConfig;
    // HDR10 static metadata as the 'mdcv' and 'clli' atoms hold it (XQVKMediaDescription.h), empty when none.
    QByteArray masteringDisplay;
    QByteArray contentLightLevel;
    // The picture inside the coded frame when the frame is coded larger than it (an odd width or height the codec
    // cannot code): it stands at the top left, its last column and row repeated; 0 when it fills the frame.
    int pictureWidth = 0;
    int pictureHeight = 0;
    // Codec the bytes are in when the four-character code alone does not say (AV_CODEC_ID_NONE: from codec).
    AVCodecID codecID = AV_CODEC_ID_NONE;
    // The source stream's codec parameters as its file states them, when known: what some decoders need
    // besides the fields above (bits per coded sample, tag, pixel layout). Null for an output.
    std::shared_ptr<const XQVKCodecParameters> codecParameters;

    double frameRate() const { return frameDuration > 0 ? double(timeScale) / double(frameDuration) : 0; }
};

// The workers' view of a kit description: sizes rounded to pixels, the frame duration taken from the
// rate code when the description has none, and the decoder configuration from its codec parameters or
// its avcC/hvcC atom.
VideoFormat formatFromDescription(const XQVKVideoDescription& description);
// A kit description of a format; with an opened encoder, it carries the encoder's codec parameters and
// decoder configuration so a writer can store the samples (null when memory ran out for them).
XQVKVideoDescriptionPtr descriptionFromFormat(const VideoFormat& format, const AVCodecContext* encoder = nullptr);

// H.264 as QuickTime stores it: Annex B samples as 4-byte length-prefixed NAL units, and the avcC record of
// Annex B parameter sets (empty when they hold no SPS and PPS).
bool isAnnexB(const QByteArray& bytes);
QByteArray lengthPrefixedFromAnnexB(const QByteArray& bytes);
QByteArray avcCFromAnnexB(const QByteArray& bytes);

// The kit's owners under the short names of the transcode path.
using FramePtr = AVFramePtr;
using PacketPtr = AVPacketPtr;
using CodecContextPtr = AVCodecContextPtr;
using SwsPtr = SwsContextPtr;
inline FramePtr makeFrame() { return XQVKMakeFrame(); }
inline PacketPtr makePacket() { return XQVKMakePacket(); }

// Buffers of one size, each back for the next request once its last reference goes: pages already mapped and
// warm, where a fresh block of a megabyte or more is mapped and zeroed by the kernel page by page. A request of
// another size starts a new pool; buffers of the old size still out return to theirs, which frees itself then.
// Any thread.
class SizedBufferPool {
public:
    // A buffer of `size` bytes (not cleared); null when memory ran out.
    AVBufferRef* take(size_t size);

private:
    std::mutex mutex_;
    AVBufferPoolPtr pool_;
    size_t size_ = 0;
};

// The error domain of this module's errors.
inline const QString kTranscodeErrorDomain = QStringLiteral("XQVKTranscodeErrorDomain");

}  // namespace XQVKTranscode
