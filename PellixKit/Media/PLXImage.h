// Images: one uncompressed video frame (a sample with its video description) seen through a storage that knows its
// pixel layout, chosen by the description's codec. Images are scaled and copied into other codecs; each operation
// returns a new image and never changes its source. Building an image copies no pixels: it shares its sample with
// whoever made it. Pixels are converted and scaled by the video kit's one scaler (XQVKPictureConverter), the one
// every picture of the program goes through, at four slices at once; they are FFmpeg's, not a second set of
// arithmetic. Not synchronised: one thread uses an image at a time.
#pragma once

#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

#include "PellixKit/Media/PLXImageFile.h"
#include "PellixKit/Media/PLXSample.h"
#include "PellixKit/Media/PLXSampleWrappers.h"

namespace PellixKit {

enum class PLXImageError { unsupportedFormat };

template <PLXSampleWrapperProtocol W>
class PLXImageStorage;
// What the filter returns: packed float R, G, B, A, 16 bytes a pixel.
using PLXFloatRGBAImageStorage = PLXImageStorage<PLXSampleWrapperInterleaved<RGBA<float>>>;
// A per-pixel operation of the filter: one pixel in, one out, on the filter's thread; it cannot fail.
using PLXPixelOperation = std::function<RGBA<float>(const RGBA<float>&)>;

// What every storage offers the image.
class PLXImageStorageProtocol {
public:
    virtual ~PLXImageStorageProtocol() = default;

    // The wrapped sample.
    virtual const std::shared_ptr<PLXVideoSample>& sample() const = 0;
    // Whether the sample's memory holds every pixel its description names (the wrapper's check).
    virtual bool holdsWholeFrame() const = 0;

    // A new storage of the same layout, codec and colour at the given encoded size, its rows tightly packed and no
    // alpha plane. A side of 0 gives a storage without pixels and reads nothing. Throws unsupportedFormat, before
    // any pixel is read or written, for a side that is negative or not below 2^31, a source whose description has
    // no usable size or whose memory lacks pixels it names, and a source without pixels scaled to a size with
    // some; errors of the samples' access pass unchanged.
    virtual std::shared_ptr<PLXImageStorageProtocol> scaleImage(std::int64_t width, std::int64_t height) const = 0;

    // Writes this storage's pixels, converted into the destination's codec, into the destination's sample at the
    // source's encoded size (its top left). Takes the destination's writable access first, the source's read-only
    // access second, and holds both until the pixels are written. A source without pixels writes nothing. Throws
    // unsupportedFormat, before any pixel is written, when either description has no usable size, the destination
    // is smaller than the source, or either sample's memory lacks pixels its description names.
    virtual void cloneIntoFormat(PLXImageStorageProtocol& copy) const = 0;

    // A new float RGBA storage of the source's size, timing and colour (coding range full): each pixel as red,
    // green, blue and alpha floats, 0 for the source's black and 1 for its white (alpha ÷ its full scale, 1 where
    // the layout has none), run through the operation on the calling thread, row by row; what it returns is stored
    // unclamped. Y'CbCr sources come through the one scaler's copy into float RGBA, which undoes their range; RGB
    // sources have their range undone here. A source without pixels never calls the operation. Throws
    // unsupportedFormat, before the operation is called, when the source's memory lacks pixels it names.
    virtual std::shared_ptr<PLXFloatRGBAImageStorage> applyImageFilter(
        const PLXPixelOperation& pixelOperation) const = 0;
};

namespace detail {
// The bodies of the storage's operations, the same for every layout.
PLXVideoMediaDescription scaledDescription(const PLXImageStorageProtocol& source, std::int64_t width,
                                           std::int64_t height);
void scalePixels(const PLXImageStorageProtocol& source, PLXImageStorageProtocol& destination);
void convertPixels(const PLXImageStorageProtocol& source, PLXImageStorageProtocol& destination);
// Scales and converts in one pass of the scaler: the destination's size and codec, colours as convertPixels.
void scaleConvertPixels(const PLXImageStorageProtocol& source, PLXImageStorageProtocol& destination);
// A new zero-filled sample for the description, refused (unsupportedFormat) where the size is unusable. For the
// result of a conversion or scaling (`converted`), only the bytes the converter does not write are zeroed.
std::shared_ptr<PLXVideoSample> newImageSample(const PLXVideoMediaDescription& description, bool converted = false);
std::shared_ptr<PLXFloatRGBAImageStorage> filterPixels(const PLXImageStorageProtocol& source,
                                                       const PLXPixelOperation& pixelOperation);
}  // namespace detail

// A storage over the sample wrapper W; the codec table in PLXImage.cpp says which wrapper each codec gets.
template <PLXSampleWrapperProtocol W>
class PLXImageStorage final : public PLXImageStorageProtocol {
public:
    using Sample = W;

    // init(sample:): wraps an existing sample.
    explicit PLXImageStorage(std::shared_ptr<PLXVideoSample> sample) : sampleAccess(std::move(sample)) {}
    // init(description:): a new zero-filled sample for W's description of it (its row lengths filled in).
    static PLXImageStorage withDescription(const PLXVideoMediaDescription& description) {
        return PLXImageStorage(detail::newImageSample(W::newDescription(description)));
    }
    // init(description:) for a conversion's or scaling's result, whose pixels the converter writes next: the same
    // storage, without clearing the pixels first.
    static PLXImageStorage forConversion(const PLXVideoMediaDescription& description) {
        return PLXImageStorage(detail::newImageSample(W::newDescription(description), true));
    }

    const std::shared_ptr<PLXVideoSample>& sample() const override { return sampleAccess.sample(); }
    bool holdsWholeFrame() const override { return sampleAccess.holdsWholeFrame(); }

    std::shared_ptr<PLXImageStorageProtocol> scaleImage(std::int64_t width, std::int64_t height) const override {
        auto scaled = std::make_shared<PLXImageStorage>(forConversion(detail::scaledDescription(*this, width, height)));
        detail::scalePixels(*this, *scaled);
        return scaled;
    }

    void cloneIntoFormat(PLXImageStorageProtocol& copy) const override { detail::convertPixels(*this, copy); }

    std::shared_ptr<PLXFloatRGBAImageStorage> applyImageFilter(const PLXPixelOperation& pixelOperation) const override {
        return detail::filterPixels(*this, pixelOperation);
    }

    W sampleAccess;
};

class PLXImage : public std::enable_shared_from_this<PLXImage> {
    struct Private {};

public:
    // init(sample:): an image over the sample, whose description gets the row lengths its layout fills in. Throws
    // unsupportedFormat for a codec without a storage (after an error line, except for "RGhA") and for an encoded
    // size that is no number, negative or not below 2^31; the sample is then unchanged.
    static std::shared_ptr<PLXImage> withSample(std::shared_ptr<PLXVideoSample> sample);
    // init(description:): an image over a new zero-filled frame of the description's codec. Throws unsupportedFormat
    // as init(description:cloning:) does.
    static std::shared_ptr<PLXImage> withDescription(const PLXVideoMediaDescription& description);
    // init(description:cloning:): a new frame for the description, holding the source's pixels converted into its
    // codec. Throws unsupportedFormat, without a log line, for a codec no copy is made into ("p210", "fffr" and
    // those without a storage), and whatever the conversion throws. When the conversion changes between Y'CbCr and
    // RGB, the new frame's coding range says what its pixels hold: full for RGB, video for Y'CbCr.
    static std::shared_ptr<PLXImage> withDescriptionCloning(const PLXVideoMediaDescription& description,
                                                            const PLXImage& source);

    // init(storage:), for the initialisers above.
    PLXImage(Private, std::shared_ptr<PLXImageStorageProtocol> storage);
    virtual ~PLXImage() = default;
    PLXImage(const PLXImage&) = delete;
    PLXImage& operator=(const PLXImage&) = delete;

    // The encoded size, truncated toward zero.
    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    const PLXImageStorageProtocol& storage() const { return *storage_; }

    virtual std::shared_ptr<PLXVideoSample> sample() const { return storage_->sample(); }
    // The image at another encoded size (scaleImage of the storage).
    virtual std::shared_ptr<PLXImage> fastScale(std::int64_t width, std::int64_t height) const;
    // The image in another codec: this same object for its own codec, else a copy made by
    // init(description:cloning:) from its description with the codec changed and every row length left to the
    // layout (tightly packed, no alpha plane).
    virtual std::shared_ptr<PLXImage> makeCopyOfFormat(PLXCodecFourCC format) const;
    // The image at another encoded size and in another codec, in one pass of the scaler: a subsampled frame is not
    // subsampled again at the smaller size before its colours are converted. Colour and range as makeCopyOfFormat
    // gives them; throws as fastScale and makeCopyOfFormat do.
    virtual std::shared_ptr<PLXImage> fastScaleIntoFormat(std::int64_t width, std::int64_t height,
                                                          PLXCodecFourCC format) const;
    // The image through a per-pixel operation (applyImageFilter of the storage): a float RGBA image.
    virtual std::shared_ptr<PLXImage> apply(const PLXPixelOperation& pixelOperation) const;

    // Writes the image as an 8-bit PNG or JPEG file at the destination, created or replaced whole: a failed write
    // leaves no partial file and an older file of that name as it was. Other codecs are copied into float RGBA
    // first. Each of red, green and blue maps its range's black to code 0 and white to 255 (truncated); alpha is not
    // read, the file is opaque. Throws unsupportedFormat for an extension of `fromExtension` that is not "png",
    // "jpg" or "jpeg" (in any case) before any file is touched, MicroPNG::Errors::invalidDataSize for a size the PNG
    // layout cannot hold, JPEGEncoderError::encodingFailed when the JPEG cannot be made or written (the reason
    // logged), and Platform::FileOutputError when the PNG cannot be written.
    void writeImageToDisk(const QUrl& destination, ImageFormat format) const;

private:
    std::int64_t width_, height_;
    std::shared_ptr<PLXImageStorageProtocol> storage_;
};

}  // namespace PellixKit
