// The storage's scaling and conversion to another codec: the samples' planes, locked, handed to the video kit's
// picture converter, which runs them through the program's one scaler set-up.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Frameworks/XQVKTranscode/XQVKPictureConverter.h"
#include "PellixKit/Media/PLXFourCCItems.h"
#include "PellixKit/Media/PLXImage.h"

namespace PellixKit {

namespace {

// The scaler's threads: the four bands an image is cut into, scaled at once. Pictures of a few rows are one band:
// handing out slices would cost more than scaling them.
int scalerThreads(std::int64_t rows) { return rows >= 64 ? 4 : 1; }

// The Y'CbCr matrix the kit's colour arithmetic picks for a description's matrix, as the scaler's H.273 number:
// Rec. 601 for `ituR_601_4` and `smpte240M_1995`, BT.2020 for both BT.2020 cases, else Rec. 709.
std::int32_t scalerMatrix(PLXColorMatrix matrix) {
    switch (matrix) {
        case PLXColorMatrix::ituR_601_4:
        case PLXColorMatrix::smpte240M_1995:
            return 6;
        case PLXColorMatrix::bt2020_NCL:
        case PLXColorMatrix::bt2020_CL:
            return 9;
        default:
            return 1;
    }
}

struct Sides {
    std::int64_t width, height;
};
Sides sidesOf(const PLXVideoMediaDescription& description) {
    const std::optional<detail::PLXRasterSides> sides = detail::rasterSides(description);
    if (!sides || sides->width >= (std::int64_t(1) << 31) || sides->height >= (std::int64_t(1) << 31))
        throw PLXImageError::unsupportedFormat;
    return {sides->width, sides->height};
}

// Whether a picture of the codec and size is one the converter takes.
bool convertible(PLXCodecFourCC codec, std::int64_t width, std::int64_t height) {
    XQVKPicture::Planes planes;
    return XQVKPicture::tightPlanes(rawValue(codec), int(width), int(height), false, planes) > 0;
}

// A sample's planes, inside its access, as a picture of the given size (the sample's own or a part of it). The
// planes' row lengths are the description's; a plane's rows are as many as its memory holds.
template <typename Byte>
XQVKPicture pictureOver(const PLXVideoMediaDescription& description, Sides sides, const PLXSamplePlanes<Byte>& memory,
                        XQVKPictureColor color) {
    const std::int64_t rowBytes[4] = {description.rowBytes(), description.rowBytes2().value_or(description.rowBytes()),
                                      description.rowBytes3().value_or(description.rowBytes()),
                                      description.rowBytes4().value_or(0)};
    XQVKPicture::Planes planes{};
    int count = 0;
    for (; count < XQVKPicture::kMaximumPlanes && memory.pointers[count] && rowBytes[count] > 0; ++count) {
        // The converter only reads a source's planes; the picture type has one kind of pointer for both sides.
        planes[size_t(count)] = {const_cast<std::uint8_t*>(memory.pointers[count]), rowBytes[count],
                                 memory.sizes[count] / rowBytes[count]};
    }
    XQVKPicture picture(rawValue(description.codec()), int(sides.width), int(sides.height), count, planes, nullptr,
                        std::is_const_v<Byte>);
    picture.setColor(color);
    return picture;
}

// Zeroes the bytes of a new result sample that the converter leaves alone when it fills the sample's pixels at
// these sides: each row's bytes past its pixels, the rows past the picture (the lower half of a 4:2:0 chroma
// plane, which spans the full height), and a plane it does not write. The converter writes the rest, every byte,
// so the sample ends as a zero-filled one would.
void clearUnconverted(PLXVideoSample& sample, Sides sides) {
    const PLXVideoMediaDescription& description = sample.description();
    XQVKPicture::Planes written;
    const int count =
        XQVKPicture::tightPlanes(rawValue(description.codec()), int(sides.width), int(sides.height), true, written);
    const std::int64_t rowBytes[4] = {description.rowBytes(), description.rowBytes2().value_or(description.rowBytes()),
                                      description.rowBytes3().value_or(description.rowBytes()),
                                      description.rowBytes4().value_or(0)};
    sample.lockedAccessPlanarMutable([&](std::uint8_t* p0, std::uint8_t* p1, std::uint8_t* p2, std::uint8_t* p3,
                                         std::int64_t s0, std::int64_t s1, std::int64_t s2, std::int64_t s3) {
        std::uint8_t* const planes[4] = {p0, p1, p2, p3};
        const std::int64_t sizes[4] = {s0, s1, s2, s3};
        // The converter's picture over the sample ends at the first plane without memory or row length.
        bool reached = true;
        for (int plane = 0; plane < 4; ++plane) {
            if (!planes[plane] || sizes[plane] <= 0) {
                reached = false;
                continue;
            }
            reached = reached && rowBytes[plane] > 0;
            if (!reached || plane >= count) {
                std::memset(planes[plane], 0, std::size_t(sizes[plane]));
                continue;
            }
            const std::int64_t stride = rowBytes[plane], used = written[size_t(plane)].rowBytes;
            const std::int64_t rows = std::min(written[size_t(plane)].rows, sizes[plane] / stride);
            if (stride > used) {
                for (std::int64_t row = 0; row < rows; ++row)
                    std::memset(planes[plane] + row * stride + used, 0, std::size_t(stride - used));
            }
            std::memset(planes[plane] + rows * stride, 0, std::size_t(sizes[plane] - rows * stride));
        }
    });
}

XQVKCodingRange rangeOf(const PLXVideoMediaDescription& description) {
    return description.colorspace().codingRange == PLXColorCodingRange::full ? XQVKCodingRange::full
                                                                             : XQVKCodingRange::video;
}

// Locks the destination for writing, then the source for reading, and converts the source's pixels (sourceSides)
// into the destination's (destinationSides) with the colours given; both locks are held until the scaler returns.
void convertLocked(const PLXImageStorageProtocol& source, Sides sourceSides, XQVKPictureColor sourceColor,
                   PLXImageStorageProtocol& destination, Sides destinationSides, XQVKPictureColor destinationColor) {
    const std::shared_ptr<PLXVideoSample>& to = destination.sample();
    const std::shared_ptr<PLXVideoSample>& from = source.sample();
    to->lockedAccessPlanarMutable([&](std::uint8_t* d0, std::uint8_t* d1, std::uint8_t* d2, std::uint8_t* d3,
                                      std::int64_t ds0, std::int64_t ds1, std::int64_t ds2, std::int64_t ds3) {
        const PLXSamplePlanes<std::uint8_t> written{{d0, d1, d2, d3}, {ds0, ds1, ds2, ds3}};
        from->lockedAccessPlanarReadOnly([&](const std::uint8_t* s0, const std::uint8_t* s1, const std::uint8_t* s2,
                                             const std::uint8_t* s3, std::int64_t ss0, std::int64_t ss1,
                                             std::int64_t ss2, std::int64_t ss3) {
            const PLXSamplePlanes<const std::uint8_t> read{{s0, s1, s2, s3}, {ss0, ss1, ss2, ss3}};
            const XQVKPicture in = pictureOver(from->description(), sourceSides, read, sourceColor);
            XQVKPicture out = pictureOver(to->description(), destinationSides, written, destinationColor);
            if (!XQVKPictureConverter::convert(in, out, scalerThreads(destinationSides.height)))
                throw PLXImageError::unsupportedFormat;
        });
    });
}

}  // namespace

namespace detail {

std::shared_ptr<PLXVideoSample> newImageSample(const PLXVideoMediaDescription& description, bool converted) {
    const Sides sides = sidesOf(description);
    if (sides.width > 0 && sides.height > 0 && !convertible(description.codec(), sides.width, sides.height))
        throw PLXImageError::unsupportedFormat;
    // A result without pixels has nothing the converter writes.
    const bool overwritten = converted && sides.width > 0 && sides.height > 0;
    std::shared_ptr<PLXVideoSample> sample;
    try {
        sample = detail::createNewVideoSample(description, !overwritten);
    } catch (PLXSampleErrors) {
        throw PLXImageError::unsupportedFormat;
    }
    if (overwritten) clearUnconverted(*sample, sides);
    return sample;
}

PLXVideoMediaDescription scaledDescription(const PLXImageStorageProtocol& source, std::int64_t width,
                                           std::int64_t height) {
    constexpr std::int64_t kLimit = std::int64_t(1) << 31;
    if (width < 0 || height < 0 || width >= kLimit || height >= kLimit) throw PLXImageError::unsupportedFormat;
    const PLXVideoMediaDescription& d = source.sample()->description();
    if (width > 0 && height > 0) {
        const Sides from = sidesOf(d);
        if (from.width == 0 || from.height == 0 || !source.holdsWholeFrame()) throw PLXImageError::unsupportedFormat;
    }
    const QSizeF size{double(width), double(height)};
    return PLXVideoMediaDescription(d.timing(), d.codec(), size, size, std::vector<std::int64_t>{0, 0, 0},
                                    d.colorspace());
}

void scalePixels(const PLXImageStorageProtocol& source, PLXImageStorageProtocol& destination) {
    const Sides to = sidesOf(destination.sample()->description());
    if (to.width == 0 || to.height == 0) return;
    const PLXVideoMediaDescription& d = source.sample()->description();
    const Sides from = sidesOf(d);
    // The colour stays: the same matrix and range on both sides, so only the size changes.
    const XQVKPictureColor color{kXQVKColorUnspecified, kXQVKColorUnspecified, scalerMatrix(d.colorspace().colorMatrix),
                                 PLXFourCCItems::isYCbCr(d.codec()) ? rangeOf(d) : XQVKCodingRange::full};
    convertLocked(source, from, color, destination, to, color);
}

namespace {

// The colours of a copy into another codec: the source's matrix on both sides (Y'CbCr to RGB decodes with it, RGB to
// Y'CbCr encodes with it). Y'CbCr keeps its range into Y'CbCr, a colour step ends in full-range RGB or video-range
// Y'CbCr.
std::pair<XQVKPictureColor, XQVKPictureColor> copyColors(const PLXVideoMediaDescription& from,
                                                         const PLXVideoMediaDescription& to) {
    const bool fromYCbCr = PLXFourCCItems::isYCbCr(from.codec()), toYCbCr = PLXFourCCItems::isYCbCr(to.codec());
    const std::int32_t matrix = scalerMatrix(from.colorspace().colorMatrix);
    const XQVKCodingRange sourceRange = fromYCbCr ? rangeOf(from) : XQVKCodingRange::full;
    const XQVKCodingRange targetRange = !toYCbCr    ? XQVKCodingRange::full
                                        : fromYCbCr ? sourceRange
                                                    : XQVKCodingRange::video;
    return {{kXQVKColorUnspecified, kXQVKColorUnspecified, matrix, sourceRange},
            {kXQVKColorUnspecified, kXQVKColorUnspecified, matrix, targetRange}};
}

}  // namespace

void convertPixels(const PLXImageStorageProtocol& source, PLXImageStorageProtocol& destination) {
    const PLXVideoMediaDescription& from = source.sample()->description();
    const PLXVideoMediaDescription& to = destination.sample()->description();
    const Sides sides = sidesOf(from), room = sidesOf(to);
    if (room.width < sides.width || room.height < sides.height) throw PLXImageError::unsupportedFormat;
    if (sides.width == 0 || sides.height == 0) return;
    if (!source.holdsWholeFrame() || !destination.holdsWholeFrame()) throw PLXImageError::unsupportedFormat;
    const auto [sourceColor, destinationColor] = copyColors(from, to);
    convertLocked(source, sides, sourceColor, destination, sides, destinationColor);
}

void scaleConvertPixels(const PLXImageStorageProtocol& source, PLXImageStorageProtocol& destination) {
    const PLXVideoMediaDescription& from = source.sample()->description();
    const PLXVideoMediaDescription& to = destination.sample()->description();
    const Sides sides = sidesOf(from), target = sidesOf(to);
    if (target.width == 0 || target.height == 0) return;
    if (sides.width == 0 || sides.height == 0 || !source.holdsWholeFrame() || !destination.holdsWholeFrame())
        throw PLXImageError::unsupportedFormat;
    const auto [sourceColor, destinationColor] = copyColors(from, to);
    convertLocked(source, sides, sourceColor, destination, target, destinationColor);
}

}  // namespace detail

}  // namespace PellixKit
