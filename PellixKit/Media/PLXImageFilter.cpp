// The storage's filter: a caller's per-pixel operation over the frame as normalised float RGBA. Y'CbCr frames reach
// float RGBA through the copy every other conversion takes (the one scaler, which turns Y'CbCr into RGB with the
// description's matrix and undoes its range). RGB frames are read here, each channel ÷ its full scale: the scaler's
// RGB-to-float step is not exact, and it would clamp float values outside 0 to 1.
#include <cstring>
#include <vector>

#include "PellixKit/Media/PLXFourCCItems.h"
#include "PellixKit/Media/PLXImage.h"

namespace PellixKit {

namespace {

constexpr std::int64_t kFloatPixelBytes = sizeof(RGBA<float>);

// Maps red, green and blue from the range's black and white onto 0 to 1, runs the operation and stores its result.
// Alpha is a share of full scale, never a coded level: it is not mapped.
struct PixelStep {
    const PLXPixelOperation& operation;
    float black, span;

    void operator()(const float in[4], std::uint8_t* out) const {
        const RGBA<float> pixel((in[0] - black) / span, (in[1] - black) / span, (in[2] - black) / span, in[3]);
        const RGBA<float> result = operation(pixel);
        std::memcpy(out, &result, sizeof result);
    }
};

// The rows of pixel type P, each lane ÷ the channel's full scale.
template <typename P>
bool readRows(const PLXVideoSample& sample, std::int64_t width, std::int64_t height,
              PLXFunctionRef<void(std::int64_t, const float*)> row) {
    using Channel = typename P::Channel;
    const std::int64_t rowBytes = sample.description().rowBytes();
    const std::int64_t used = width * std::int64_t(sizeof(P));
    bool read = false;
    sample.lockedAccessReadOnly([&](const std::uint8_t* bytes, std::int64_t count) {
        if (!detail::rowsFit(height, used, rowBytes, count)) return;
        std::vector<float> values(std::size_t(width) * 4);
        for (std::int64_t y = 0; y < height; ++y) {
            const std::uint8_t* in = bytes + y * rowBytes;
            for (std::int64_t x = 0; x < width; ++x) {
                P pixel;
                std::memcpy(&pixel, in + x * std::int64_t(sizeof(P)), sizeof(P));
                const auto lanes = pixel.simdNative();
                for (int lane = 0; lane < 4; ++lane)
                    values[std::size_t(x * 4 + lane)] = Channel::normalizedFloatValue(lanes[lane]);
            }
            row(y, values.data());
        }
        read = true;
    });
    return read;
}

}  // namespace

namespace detail {

bool readRGBRows(const PLXVideoSample& sample, std::int64_t width, std::int64_t height,
                 PLXFunctionRef<void(std::int64_t y, const float* values)> row) {
    using C = PLXCodecFourCC;
    switch (sample.description().codec()) {
        case C::uncompressedARGB8bit:
            return readRows<ARGB<std::uint8_t>>(sample, width, height, row);
        case C::uncompressedBE16bitARGB:
            return readRows<ARGB_U16BE>(sample, width, height, row);
        case C::uncompressed16bitARGB:
            return readRows<RGBA<std::uint16_t>>(sample, width, height, row);
        case C::uncompressed16bitRGB:
            return readRows<RGB<std::uint16_t>>(sample, width, height, row);
        case C::uncompressedRGBAfloat:
            return readRows<RGBA<float>>(sample, width, height, row);
        case C::uncompressedRGBFloat:
            return readRows<RGB<float>>(sample, width, height, row);
        default:
            return false;
    }
}

std::shared_ptr<PLXFloatRGBAImageStorage> filterPixels(const PLXImageStorageProtocol& source,
                                                       const PLXPixelOperation& pixelOperation) {
    const PLXVideoMediaDescription& d = source.sample()->description();
    const std::optional<PLXRasterSides> sides = rasterSides(d);
    if (!sides) throw PLXImageError::unsupportedFormat;
    PLXMediaVideoColor color = d.colorspace();
    color.codingRange = PLXColorCodingRange::full;
    auto result = std::make_shared<PLXFloatRGBAImageStorage>(PLXFloatRGBAImageStorage::withDescription(
        PLXVideoMediaDescription(d.timing(), PLXCodecFourCC::uncompressedRGBAfloat, d.encodedSize(), d.displaySize(),
                                 std::int64_t(0), color)));
    const std::int64_t width = sides->width, height = sides->height;
    if (width == 0 || height == 0) return result;
    const std::int64_t rowBytes = width * kFloatPixelBytes;

    if (!PLXFourCCItems::isYCbCr(d.codec())) {
        const PLXRangePoints points =
            rangePoints(d.colorspace().codingRange, 16.0f / 255.0f, 235.0f / 255.0f, "applyImageFilter");
        const PixelStep step{pixelOperation, points.black, points.white - points.black};
        bool read = false;
        result->sample()->lockedAccessMutable([&](std::uint8_t* out, std::int64_t) {
            read = readRGBRows(*source.sample(), width, height, [&](std::int64_t y, const float* values) {
                std::uint8_t* target = out + y * rowBytes;
                for (std::int64_t x = 0; x < width; ++x) step(values + x * 4, target + x * kFloatPixelBytes);
            });
        });
        if (!read) throw PLXImageError::unsupportedFormat;
        return result;
    }

    // Y'CbCr through the one scaler, whose copy is full-range RGB already: mapping its range again would stretch it
    // twice. Its alpha, where the layout has one, is carried as stored.
    source.cloneIntoFormat(*result);
    const PixelStep step{pixelOperation, 0.0f, 1.0f};
    result->sample()->lockedAccessMutable([&](std::uint8_t* bytes, std::int64_t) {
        float pixel[4];
        for (std::int64_t i = 0, count = width * height; i < count; ++i) {
            std::uint8_t* at = bytes + i * kFloatPixelBytes;
            std::memcpy(pixel, at, sizeof pixel);
            step(pixel, at);
        }
    });
    return result;
}

}  // namespace detail

std::shared_ptr<PLXImage> PLXImage::apply(const PLXPixelOperation& pixelOperation) const {
    return std::make_shared<PLXImage>(Private{}, storage_->applyImageFilter(pixelOperation));
}

}  // namespace PellixKit
