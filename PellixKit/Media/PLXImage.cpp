/*
 * Builds images over video samples by picking, from a sample's codec, the templated storage that
 * can read its pixels. The factories all go through one codec switch, which hands the chosen
 * wrapper type to a lambda that checks the frame size and makes the storage; a null result becomes
 * an unsupportedFormat error. Format changes, with or without scaling, meet in clonedStorage,
 * which settles the colour range, makes the new frame and lets the source's pixels be converted
 * into it. Plain scaling is left to the storage itself. The finished storage is then wrapped in a
 * PLXImage, which takes its width and height from the storage's sample.
 */
#include "PellixKit/Media/PLXImage.h"

#include <cmath>

#include "PellixKit/Core/KitLogging.h"
#include "PellixKit/Media/PLXFourCCItems.h"

namespace PellixKit {

namespace {

// Which storage each codec gets: calls make.template operator()<W>() with its wrapper and returns the result; null
// for a codec without one. `forCopy`: the codecs an image is copied into ("p210" and "fffr" are read, never
// written by a copy).
template <typename Make>
std::shared_ptr<PLXImageStorageProtocol> storageForCodec(PLXCodecFourCC codec, bool forCopy, Make&& make) {
    using C = PLXCodecFourCC;
    // The codec is known only at run time but the wrapper is a template argument, so each case
    // instantiates the callback for its own type. A callback's body must therefore compile for
    // every wrapper listed, even those that forCopy turns away at run time.
    switch (codec) {
        case C::uncompressedYCbCr8bit422:
            return make.template operator()<PLXSampleWrapperCbYCrY8>();
        case C::uncompressedARGB8bit:
            return make.template operator()<PLXSampleWrapperInterleaved<ARGB<std::uint8_t>>>();
        case C::uncompressedAYCbCr16bit4444:
            return make.template operator()<PLXSampleWrapperInterleaved<YCbCrA<std::uint16_t>>>();
        case C::uncompressedBE16bitARGB:
            return make.template operator()<PLXSampleWrapperInterleaved<ARGB_U16BE>>();
        case C::uncompressed16bitARGB:
            return make.template operator()<PLXSampleWrapperInterleaved<RGBA<std::uint16_t>>>();
        case C::uncompressed16bitRGB:
            return make.template operator()<PLXSampleWrapperInterleaved<RGB<std::uint16_t>>>();
        // Both subsamplings share one wrapper type, so the type alone does not tell them apart;
        // the difference has to come from the description.
        case C::uncompressedYCbCr8bit420Planar:
        case C::uncompressedYCbCr8bit422Planar:
            return make.template operator()<PLXSampleWrapperPlanar<YCbCrA<std::uint8_t>>>();
        case C::uncompressedYCbCr10bit420Planar:
        case C::uncompressedYCbCr10bit444Planar:
            return make.template operator()<PLXSampleWrapperPlanar<YCbCrA<UInt10>>>();
        case C::uncompressedYCbCr10bit422Planar:
            return forCopy ? nullptr : make.template operator()<PLXSampleWrapperPlanar<YCbCrA<UInt10>>>();
        case C::uncompressedRGBAfloat:
            return make.template operator()<PLXSampleWrapperInterleaved<RGBA<float>>>();
        case C::uncompressedRGBFloat:
            return forCopy ? nullptr : make.template operator()<PLXSampleWrapperInterleaved<RGB<float>>>();
        // Null leaves the error to the caller, which lets withSample log before it throws.
        default:
            return nullptr;
    }
}

// An encoded side as an image side: truncated toward zero; none when it is no number, negative or not below 2^31.
std::optional<std::int64_t> imageSide(double side) {
    // The checks must come before the cast, because converting a NaN or out-of-range double to an
    // integer is undefined. For example 1919.9 gives 1919 and 0 is accepted, while -0.5 is refused
    // although it would truncate to 0.
    if (!std::isfinite(side) || side < 0 || side >= 2147483648.0) return std::nullopt;
    return std::int64_t(side);
}

struct ImageSides {
    std::int64_t width, height;
};
// Throws unless both sides convert, so callers also use it purely as a check and drop the result.
ImageSides imageSides(const PLXVideoMediaDescription& description) {
    const std::optional<std::int64_t> width = imageSide(description.encodedSize().width());
    const std::optional<std::int64_t> height = imageSide(description.encodedSize().height());
    if (!width || !height) throw PLXImageError::unsupportedFormat;
    return {*width, *height};
}

// Rebuilds the description with only the coding range changed; timing, codec, sizes, row lengths
// and the other colour fields are carried over.
PLXVideoMediaDescription withCodingRange(const PLXVideoMediaDescription& description, PLXColorCodingRange range) {
    PLXMediaVideoColor color = description.colorspace();
    color.codingRange = range;
    std::vector<std::int64_t> rowBytes{description.rowBytes()};
    for (const auto& more : {description.rowBytes2(), description.rowBytes3(), description.rowBytes4()}) {
        // Stops at the first absent length so that positions in the list keep matching the planes:
        // 1920, 960, none gives a list of two.
        if (!more) break;
        rowBytes.push_back(*more);
    }
    return PLXVideoMediaDescription(description.timing(), description.codec(), description.encodedSize(),
                                    description.displaySize(), rowBytes, color);
}

}  // namespace

PLXImage::PLXImage(Private, std::shared_ptr<PLXImageStorageProtocol> storage) : storage_(std::move(storage)) {
    // Reads through storage_ because the parameter has already been moved from.
    const ImageSides sides = imageSides(storage_->sample()->description());
    width_ = sides.width;
    height_ = sides.height;
}

std::shared_ptr<PLXImage> PLXImage::withSample(std::shared_ptr<PLXVideoSample> sample) {
    const PLXVideoMediaDescription description = sample->description();
    const PLXCodecFourCC codec = description.codec();
    // This codec has no case in the switch either; throwing here gives the same error without the
    // log entry below.
    if (codec == PLXCodecFourCC::uncompressedRGBAHalf) throw PLXImageError::unsupportedFormat;
    auto storage = storageForCodec(codec, false, [&]<typename W>() -> std::shared_ptr<PLXImageStorageProtocol> {
        // Must run before setDescription: if a side is unusable, the throw leaves the caller's
        // sample with the description it came with.
        imageSides(description);
        // The caller's sample carries the filled-in row lengths from now on.
        sample->setDescription(W::newDescription(description));
        return std::make_shared<PLXImageStorage<W>>(sample);
    });
    if (!storage) {
        if (logger().isLogging(LogLevel::error)) {
            logger().handler().log(LogLevel::error, QStringLiteral("Unsupported PLXImage format: ") + caseName(codec),
                                   {}, QStringLiteral("PellixKit/PLXImage"), QStringLiteral("PellixKit/PLXImage"),
                                   QStringLiteral("init(sample:)"), 127);
        }
        throw PLXImageError::unsupportedFormat;
    }
    return std::make_shared<PLXImage>(Private{}, std::move(storage));
}

std::shared_ptr<PLXImage> PLXImage::withDescription(const PLXVideoMediaDescription& description) {
    // Passing true for forCopy means a codec that withSample can read may still be refused here,
    // such as uncompressedRGBFloat.
    auto storage = storageForCodec(description.codec(), true, [&]<typename W>() {
        // Rejects unusable sides before a frame is made for them.
        imageSides(description);
        return std::make_shared<PLXImageStorage<W>>(PLXImageStorage<W>::withDescription(description));
    });
    if (!storage) throw PLXImageError::unsupportedFormat;
    return std::make_shared<PLXImage>(Private{}, std::move(storage));
}

namespace {

// A new frame for the description holding the source's pixels in its codec, at the source's size or scaled to the
// description's.
std::shared_ptr<PLXImageStorageProtocol> clonedStorage(const PLXVideoMediaDescription& description,
                                                       const PLXImage& source, bool scaled) {
    const PLXCodecFourCC from = source.storage().sample()->description().codec();
    // Only a crossing between Y'CbCr and RGB rewrites the range. RGB to Y'CbCr marks the copy as
    // video range and the reverse marks it full, whereas a conversion within one family keeps the
    // range the description asks for.
    const bool fromYCbCr = PLXFourCCItems::isYCbCr(from), toYCbCr = PLXFourCCItems::isYCbCr(description.codec());
    // The colour step's result is full-range RGB or video-range Y'CbCr, whatever the source's range was: the copy
    // says so, so that nothing expands its range a second time.
    const PLXVideoMediaDescription target =
        fromYCbCr == toYCbCr
            ? description
            : withCodingRange(description, toYCbCr ? PLXColorCodingRange::video : PLXColorCodingRange::full);
    auto storage = storageForCodec(target.codec(), true, [&]<typename W>() -> std::shared_ptr<PLXImageStorageProtocol> {
        imageSides(target);
        // Either way the converter writes every pixel of the copy, so its memory is not cleared first.
        auto copy = std::make_shared<PLXImageStorage<W>>(PLXImageStorage<W>::forConversion(target));
        // Both paths fill the same kind of frame. One of them has to run before the copy is
        // returned, since its memory starts out uncleared.
        if (scaled)
            detail::scaleConvertPixels(source.storage(), *copy);
        else
            source.storage().cloneIntoFormat(*copy);
        return copy;
    });
    if (!storage) throw PLXImageError::unsupportedFormat;
    return storage;
}

}  // namespace

std::shared_ptr<PLXImage> PLXImage::withDescriptionCloning(const PLXVideoMediaDescription& description,
                                                           const PLXImage& source) {
    return std::make_shared<PLXImage>(Private{}, clonedStorage(description, source, false));
}

std::shared_ptr<PLXImage> PLXImage::fastScaleIntoFormat(std::int64_t width, std::int64_t height,
                                                        PLXCodecFourCC format) const {
    const PLXVideoMediaDescription sized = detail::scaledDescription(*storage_, width, height);
    // Timing, sizes and colour come from the scaled description, while the codec is replaced. Its
    // row lengths are not reused, as they belong to the source's codec; zeros stand in their
    // place.
    const PLXVideoMediaDescription description(sized.timing(), format, sized.encodedSize(), sized.displaySize(),
                                               std::vector<std::int64_t>{0, 0, 0}, sized.colorspace());
    return std::make_shared<PLXImage>(Private{}, clonedStorage(description, *this, true));
}

// Asks the storage directly, so the codec switch and the range rewriting in clonedStorage play no
// part.
std::shared_ptr<PLXImage> PLXImage::fastScale(std::int64_t width, std::int64_t height) const {
    return std::make_shared<PLXImage>(Private{}, storage_->scaleImage(width, height));
}

std::shared_ptr<PLXImage> PLXImage::makeCopyOfFormat(PLXCodecFourCC format) const {
    const PLXVideoMediaDescription& current = storage_->sample()->description();
    // Images never change once made: sharing this one is sharing a copy.
    if (current.codec() == format) return std::const_pointer_cast<PLXImage>(shared_from_this());
    const PLXVideoMediaDescription description(current.timing(), format, current.encodedSize(), current.displaySize(),
                                               std::vector<std::int64_t>{0, 0, 0}, current.colorspace());
    return withDescriptionCloning(description, *this);
}

}  // namespace PellixKit
