// Media descriptions: what a sample or a track holds. Timing for every kind; for video the codec or pixel
// format, the encoded and displayed sizes, the colour description and the bytes per row of each plane; for
// audio the fields of a Core Audio stream description with a channel layout and a channel index. Small
// immutable values, copied and never changed in place.
#pragma once

#include <QByteArray>
#include <QSizeF>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "PellixKit/Media/PLXMediaTypes.h"

// The video kit's picture and video description, which stand for the platform's pixel buffer and video format
// description (PLXSampleCoreVideoBuffer.h).
class XQVKPicture;
class XQVKVideoDescription;

namespace PellixKit {

// The timing of a sample, in ticks of timeScale per second. `zero` has a time scale of 0: nothing here
// divides by it.
struct PLXMediaTimingDescription {
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    std::int64_t sampleDuration = 0;
    std::int64_t timeScale = 0;

    static constexpr PLXMediaTimingDescription zero() { return {}; }
};

// What every description offers; generic sample containers take any type that has it.
template <typename D>
concept PLXMediaDescription = requires(const D& description) {
    { description.timing() } -> std::convertible_to<PLXMediaTimingDescription>;
};

// The colour description of video.
struct PLXMediaVideoColor {
    PLXColorPrimaries colorPrimaries = PLXColorPrimaries::unknown;
    PLXColorTransfer colorTransfer = PLXColorTransfer::unknown;
    PLXColorMatrix colorMatrix = PLXColorMatrix::unknown;
    PLXColorCodingRange codingRange = PLXColorCodingRange::unknown;

    // `unknown` in all four (the coding range's `unknown` case, not `custom`).
    static constexpr PLXMediaVideoColor unknown() { return {}; }
};

class PLXVideoMediaDescription {
public:
    // A single buffer: rowBytes bytes per row, no further planes.
    PLXVideoMediaDescription(PLXMediaTimingDescription timing, PLXCodecFourCC codec, QSizeF encodedSize,
                             QSizeF displaySize, std::int64_t rowBytes, PLXMediaVideoColor colorspace);
    // Planar: one bytes-per-row value per plane, plane 0 first. A list of five or more keeps the first four;
    // an empty list gives a row size of 0 and no planes.
    PLXVideoMediaDescription(PLXMediaTimingDescription timing, PLXCodecFourCC codec, QSizeF encodedSize,
                             QSizeF displaySize, const std::vector<std::int64_t>& rowBytes,
                             PLXMediaVideoColor colorspace);
    // The description of a video-kit picture, with the given timing (all 0 without one); defined with the bridge
    // to the video kit, in PLXSampleCoreVideoBuffer.cpp, which says how each field is derived.
    PLXVideoMediaDescription(const XQVKPicture& cvPixelBuffer, std::optional<PLXMediaTimingDescription> timing);

    // The video kit's video description of this one (codec, encoded size, colour), or null after an error line
    // when no such description can be made; defined in PLXSampleCoreVideoBuffer.cpp.
    std::shared_ptr<XQVKVideoDescription> asCMFormatDescription() const;

    const PLXMediaTimingDescription& timing() const { return timing_; }
    PLXCodecFourCC codec() const { return codec_; }
    // The pixel dimensions of the stored raster, and those at which it is shown.
    const QSizeF& encodedSize() const { return encodedSize_; }
    const QSizeF& displaySize() const { return displaySize_; }
    const PLXMediaVideoColor& colorspace() const { return colorspace_; }
    // Bytes per row of the buffer, or of plane 0 of a planar one.
    std::int64_t rowBytes() const { return rowBytes_; }
    // Bytes per row of planes 1, 2 and 3. Any of them present makes the description planar.
    std::optional<std::int64_t> rowBytes2() const { return rowBytes2_; }
    std::optional<std::int64_t> rowBytes3() const { return rowBytes3_; }
    std::optional<std::int64_t> rowBytes4() const { return rowBytes4_; }

private:
    PLXMediaTimingDescription timing_;
    PLXCodecFourCC codec_;
    QSizeF encodedSize_;
    QSizeF displaySize_;
    PLXMediaVideoColor colorspace_;
    std::int64_t rowBytes_ = 0;
    std::optional<std::int64_t> rowBytes2_;
    std::optional<std::int64_t> rowBytes3_;
    std::optional<std::int64_t> rowBytes4_;
};

// The fields keep the names of Core Audio's stream description, which the rest of the kit uses.
class PLXAudioMediaDescription {
public:
    PLXAudioMediaDescription(PLXMediaTimingDescription timing, std::int64_t AudioChannelLayout, double mSampleRate,
                             std::uint32_t mFormatID, std::int64_t mFormatFlags, std::int64_t mBytesPerPacket,
                             std::int64_t mFramesPerPacket, std::int64_t mBytesPerFrame, std::int64_t mChannelsPerFrame,
                             std::int64_t mBitsPerChannel, std::int64_t channelIndex, QByteArray magicCookie = {})
        : timing_(timing),
          AudioChannelLayout_(AudioChannelLayout),
          mSampleRate_(mSampleRate),
          mFormatID_(mFormatID),
          mFormatFlags_(mFormatFlags),
          mBytesPerPacket_(mBytesPerPacket),
          mFramesPerPacket_(mFramesPerPacket),
          mBytesPerFrame_(mBytesPerFrame),
          mChannelsPerFrame_(mChannelsPerFrame),
          mBitsPerChannel_(mBitsPerChannel),
          channelIndex_(channelIndex),
          magicCookie_(std::move(magicCookie)) {}

    const PLXMediaTimingDescription& timing() const { return timing_; }
    // The channel layout as a number the reader that fills the description chooses (a Core Audio layout tag).
    std::int64_t AudioChannelLayout() const { return AudioChannelLayout_; }
    double mSampleRate() const { return mSampleRate_; }
    // The format code; the raw values of PLXAudioCodecFourCC name the known ones.
    std::uint32_t mFormatID() const { return mFormatID_; }
    std::int64_t mFormatFlags() const { return mFormatFlags_; }
    std::int64_t mBytesPerPacket() const { return mBytesPerPacket_; }
    std::int64_t mFramesPerPacket() const { return mFramesPerPacket_; }
    std::int64_t mBytesPerFrame() const { return mBytesPerFrame_; }
    std::int64_t mChannelsPerFrame() const { return mChannelsPerFrame_; }
    std::int64_t mBitsPerChannel() const { return mBitsPerChannel_; }
    // Which channel of the source track the description stands for.
    std::int64_t channelIndex() const { return channelIndex_; }
    // The decoder configuration of a compressed format, as Core Audio's magic cookie holds it (the ES descriptor of
    // AAC, the "alac" atom of Apple Lossless); empty for formats without one. A writer that stores the samples as
    // they are needs it.
    const QByteArray& magicCookie() const { return magicCookie_; }

private:
    PLXMediaTimingDescription timing_;
    std::int64_t AudioChannelLayout_;
    double mSampleRate_;
    std::uint32_t mFormatID_;
    std::int64_t mFormatFlags_;
    std::int64_t mBytesPerPacket_;
    std::int64_t mFramesPerPacket_;
    std::int64_t mBytesPerFrame_;
    std::int64_t mChannelsPerFrame_;
    std::int64_t mBitsPerChannel_;
    std::int64_t channelIndex_;
    QByteArray magicCookie_;
};

static_assert(PLXMediaDescription<PLXVideoMediaDescription>);
static_assert(PLXMediaDescription<PLXAudioMediaDescription>);

}  // namespace PellixKit
