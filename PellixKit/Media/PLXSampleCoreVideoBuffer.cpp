#include "PellixKit/Media/PLXSampleCoreVideoBuffer.h"

#include <cmath>
#include <new>

#include "PellixKit/Core/KitLogging.h"
#include "PellixKit/Media/PLXFourCCItems.h"

namespace PellixKit {

namespace {

// Holds a base-address lock for the length of an access, also when the access function throws.
class BaseAddressLock {
public:
    BaseAddressLock(XQVKPicture& picture, bool readOnly) : picture_(picture), readOnly_(readOnly) {
        picture_.lockBaseAddress(readOnly_);
    }
    ~BaseAddressLock() { picture_.unlockBaseAddress(readOnly_); }
    BaseAddressLock(const BaseAddressLock&) = delete;
    BaseAddressLock& operator=(const BaseAddressLock&) = delete;

private:
    XQVKPicture& picture_;
    bool readOnly_;
};

void makeWritable(XQVKPicture& picture) {
    if (!picture.makeWritable()) throw std::bad_alloc();
}

// Plane 0 and bytes per row × height: the picture as a whole.
template <typename Byte>
PLXSamplePlanes<Byte> wholePicture(const XQVKPicture& picture) {
    if (!picture.baseAddress()) throw PLXSampleErrors::cantDoThis;
    return {{picture.baseAddress(), nullptr, nullptr, nullptr},
            {picture.bytesPerRow() * std::int64_t(picture.height()), 0, 0, 0}};
}

template <typename Byte>
PLXSamplePlanes<Byte> eachPlane(const XQVKPicture& picture) {
    if (!picture.plane(0).data) throw PLXSampleErrors::cantDoThis;
    PLXSamplePlanes<Byte> planes{};
    for (int index = 0; index < XQVKPicture::kMaximumPlanes; ++index) {
        const XQVKPicturePlane& plane = picture.plane(index);
        planes.pointers[index] = plane.data;
        planes.sizes[index] = plane.data ? plane.size() : 0;
    }
    return planes;
}

// A colour number as the kit's case: its raw value, or a row the platform's tags add (`also`); the unspecified
// numbers (0 and 2) silently, any other number with no case after a warning.
template <typename E>
E colorCase(std::int32_t number, std::initializer_list<std::pair<std::int32_t, E>> also, const char* message) {
    if (number == 0 || number == kXQVKColorUnspecified) return E::unknown;
    for (const auto& [code, value] : also) {
        if (code == number) return value;
    }
    if (const std::optional<E> value = fromRawValue<E>(std::underlying_type_t<E>(std::uint32_t(number)))) return *value;
    logger().warning(QLatin1String(message) + QString::number(number));
    return E::unknown;
}

std::int32_t transferNumber(PLXColorTransfer transfer) {
    switch (transfer) {
        case PLXColorTransfer::ituR709_2:
        case PLXColorTransfer::smpte170M:
        case PLXColorTransfer::smpte240M_1995:
        case PLXColorTransfer::linear:
        case PLXColorTransfer::bt2020_10:
        case PLXColorTransfer::bt2020_12:
        case PLXColorTransfer::smpteST2084:
        case PLXColorTransfer::smpteST428_1:
        case PLXColorTransfer::aribSTD_B67:
            return std::int32_t(rawValue(transfer));
        default:  // unknown and the camera log curves
            return kXQVKColorUnspecified;
    }
}

std::int32_t primariesNumber(PLXColorPrimaries primaries) {
    switch (primaries) {
        case PLXColorPrimaries::ituR709_2:
        case PLXColorPrimaries::ebu3213:
        case PLXColorPrimaries::smpteC:
        case PLXColorPrimaries::smpte240M:
        case PLXColorPrimaries::smpteBT2020:
        case PLXColorPrimaries::dciP3:
        case PLXColorPrimaries::dciP3D65:
            return std::int32_t(rawValue(primaries));
        default:  // unknown and the camera gamuts
            return kXQVKColorUnspecified;
    }
}

std::int32_t matrixNumber(PLXColorMatrix matrix) {
    return matrix == PLXColorMatrix::unknown ? kXQVKColorUnspecified : std::int32_t(rawValue(matrix));
}

// A side of a format description: a whole number of pixels that fits 32 bits.
std::optional<std::int32_t> formatSide(double side) {
    if (!std::isfinite(side) || side < 0 || side >= 2147483648.0) return std::nullopt;
    return std::int32_t(side);
}

}  // namespace

void throwPlatformError(const Platform::ErrorRef& error, const QString& text) {
    throw PLXPlatformError(error ? *error : Platform::Error(kPLXBridgeErrorDomain, 0, text));
}

PLXMediaVideoColor videoColorOfCodes(const XQVKPictureColor& color, PLXCodecFourCC codec) {
    PLXMediaVideoColor colorspace;
    colorspace.colorPrimaries = colorCase<PLXColorPrimaries>(color.primaries, {}, "Unsupported color primaries ");
    // The platform's sRGB tag reads as Rec. 709, its one Rec. 601 matrix tag stands for both 601 numbers.
    colorspace.colorTransfer = colorCase<PLXColorTransfer>(color.transfer, {{13, PLXColorTransfer::ituR709_2}},
                                                           "Unsupported transfer function ");
    colorspace.colorMatrix =
        colorCase<PLXColorMatrix>(color.matrix, {{5, PLXColorMatrix::ituR_601_4}}, "Unsupported color matrix ");
    // The picture's own range where it states one ("y420" holds video- and full-range pictures alike), else the
    // codec's.
    colorspace.codingRange = color.range == XQVKCodingRange::full    ? PLXColorCodingRange::full
                             : color.range == XQVKCodingRange::video ? PLXColorCodingRange::video
                                                                     : PLXFourCCItems::defaultCodingRange(codec);
    return colorspace;
}

PLXVideoMediaDescription::PLXVideoMediaDescription(const XQVKPicture& cvPixelBuffer,
                                                   std::optional<PLXMediaTimingDescription> timing)
    : PLXVideoMediaDescription(timing.value_or(PLXMediaTimingDescription::zero()), PLXCodecFourCC::unknown, QSizeF(),
                               QSizeF(), cvPixelBuffer.bytesPerRow(), PLXMediaVideoColor::unknown()) {
    const XQVKPicture& picture = cvPixelBuffer;
    encodedSize_ = displaySize_ = QSizeF(picture.width(), picture.height());
    // The layout code is the codec code unchanged; a layout no case names is `unknown`.
    codec_ = fromRawValue<PLXCodecFourCC>(picture.layout()).value_or(PLXCodecFourCC::unknown);
    // A planar picture's planes keep their own row lengths (a decoder pads chroma rows as it pads luma rows):
    // derived from the width instead, they would address other bytes than the planes hold.
    if (picture.isPlanar()) {
        rowBytes2_ = picture.plane(1).rowBytes;
        if (picture.planeCount() > 2) rowBytes3_ = picture.plane(2).rowBytes;
        if (picture.planeCount() > 3) rowBytes4_ = picture.plane(3).rowBytes;
    }
    colorspace_ = videoColorOfCodes(picture.color(), codec_);
}

std::shared_ptr<XQVKVideoDescription> PLXVideoMediaDescription::asCMFormatDescription() const {
    const std::optional<std::int32_t> width = formatSide(encodedSize_.width());
    const std::optional<std::int32_t> height = formatSide(encodedSize_.height());
    if (!width || !height) {
        logger().error(QStringLiteral("error in CMVideoFormatDescriptionCreate"));
        return nullptr;
    }
    auto description = std::make_shared<XQVKVideoDescription>();
    description->setCodec(rawValue(codec_));
    description->setEncodedSize(QSizeF(*width, *height));
    description->setColorTransferFunction(transferNumber(colorspace_.colorTransfer));
    description->setColorPrimaries(primariesNumber(colorspace_.colorPrimaries));
    description->setColorMatrix(matrixNumber(colorspace_.colorMatrix));
    return description;
}

std::shared_ptr<PLXSampleCoreVideoBuffer> PLXSampleCoreVideoBuffer::withBuffer(
    XQVKPicturePtr buffer, std::optional<PLXMediaTimingDescription> timing) {
    PLXVideoMediaDescription description(*buffer, timing);
    return std::make_shared<PLXSampleCoreVideoBuffer>(Private{}, std::move(buffer), std::move(description));
}

PLXSampleCoreVideoBuffer::PLXSampleCoreVideoBuffer(Private, XQVKPicturePtr buffer, PLXVideoMediaDescription description)
    : PLXVideoSample(std::move(description)), buffer_(std::move(buffer)) {}

void PLXSampleCoreVideoBuffer::accessReadOnly(PLXFunctionRef<void(const std::uint8_t*, std::int64_t)> function) const {
    BaseAddressLock lock(*buffer_, false);
    const auto whole = wholePicture<const std::uint8_t>(*buffer_);
    function(whole.pointers[0], whole.sizes[0]);
}

void PLXSampleCoreVideoBuffer::accessMutable(PLXFunctionRef<void(std::uint8_t*, std::int64_t)> function) {
    makeWritable(*buffer_);
    BaseAddressLock lock(*buffer_, false);
    const auto whole = wholePicture<std::uint8_t>(*buffer_);
    function(whole.pointers[0], whole.sizes[0]);
}

void PLXSampleCoreVideoBuffer::accessPlanarReadOnly(
    PLXFunctionRef<void(const PLXSamplePlanes<const std::uint8_t>&)> function) const {
    if (!buffer_->isPlanar()) {
        BaseAddressLock lock(*buffer_, false);
        function(wholePicture<const std::uint8_t>(*buffer_));
        return;
    }
    BaseAddressLock lock(*buffer_, true);
    function(eachPlane<const std::uint8_t>(*buffer_));
}

void PLXSampleCoreVideoBuffer::accessPlanarMutable(
    PLXFunctionRef<void(const PLXSamplePlanes<std::uint8_t>&)> function) {
    makeWritable(*buffer_);
    if (!buffer_->isPlanar()) {
        BaseAddressLock lock(*buffer_, false);
        function(wholePicture<std::uint8_t>(*buffer_));
        return;
    }
    BaseAddressLock lock(*buffer_, false);
    function(eachPlane<std::uint8_t>(*buffer_));
}

namespace detail {

XQVKSampleDataPtr sampleDataReferring(std::uint8_t* bytes, std::int64_t count, std::shared_ptr<const void> sample) {
    // A memory block of no bytes cannot be appended: the caller hears so, rather than getting data without them.
    if (!bytes || count < 1) {
        throw PLXPlatformError(Platform::Error(kPLXBridgeErrorDomain, kPLXBridgeNoMemoryBlock,
                                               QStringLiteral("The sample has no bytes to refer to.")));
    }
    return std::make_shared<XQVKSampleData>(
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(count)), std::move(sample));
}

}  // namespace detail

}  // namespace PellixKit
