// The media kit's bridge to the video kit's pictures, video descriptions and sample data, which stand here for the
// platform's pixel buffers, video format descriptions and block buffers: a picture becomes a sample read in place
// (PLXSampleCoreVideoBuffer), a video description becomes the video kit's (asCMFormatDescription(), declared with
// PLXVideoMediaDescription) and any sample's memory becomes sample data without a copy (asCMBlockBuffer()). Colour
// passes as numbers: the kit's colour cases have the video kit's H.273 numbers and camera codes as raw values.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "Frameworks/XQVK/XQVKSampleData.h"
#include "Frameworks/XQVKTranscode/XQVKPicture.h"
#include "PellixKit/Media/PLXSample.h"
#include "Platform/Error.h"

namespace PellixKit {

// A failure the video kit's layer reports through the bridge.
class PLXPlatformError : public std::runtime_error {
public:
    explicit PLXPlatformError(Platform::Error error)
        : std::runtime_error(error.localizedDescription().toStdString()), error_(std::move(error)) {}
    const Platform::Error& error() const { return error_; }

private:
    Platform::Error error_;
};

// Throws the video kit's error as a PLXPlatformError; without one, an error of the bridge's domain with the text.
[[noreturn]] void throwPlatformError(const Platform::ErrorRef& error, const QString& text);

// The error domain of the bridge's own failures, and the code of sample data that cannot refer to a sample's
// memory (a sample without bytes).
inline const QString kPLXBridgeErrorDomain = QStringLiteral("PLXSampleCoreVideoBuffer");
inline constexpr qint64 kPLXBridgeNoMemoryBlock = 1;

// A sample over a picture, read and written where the picture keeps its planes. Its description is made from the
// picture when the sample is made (PLXVideoMediaDescription(cvPixelBuffer:timing:)) and may be replaced.
class PLXSampleCoreVideoBuffer final : public PLXVideoSample {
    struct Private {};

public:
    // init(buffer:timing:): keeps the picture for the sample's whole life.
    static std::shared_ptr<PLXSampleCoreVideoBuffer> withBuffer(
        XQVKPicturePtr buffer, std::optional<PLXMediaTimingDescription> timing = std::nullopt);

    PLXSampleCoreVideoBuffer(Private, XQVKPicturePtr buffer, PLXVideoMediaDescription description);

    const XQVKPicturePtr& buffer() const { return buffer_; }
    // The bytes of all the picture's planes, which may be more than rows × row length.
    std::int64_t size() const override { return buffer_->dataSize(); }
    bool isPlanar() const override { return buffer_->isPlanar(); }

    // A lock held between calls; pair each with an unlock of the same flag.
    void lockSampleData(bool readOnly) override { buffer_->lockBaseAddress(readOnly); }
    void unlockSampleData(bool readOnly) override { buffer_->unlockBaseAddress(readOnly); }

protected:
    // Plain access: the picture as a whole (plane 0's start) and bytes per row × height, under a lock without the
    // read-only flag, whichever the access. Planar access of a planar picture: each plane under a lock of the
    // access's kind; of any other picture, the plain access as plane 0. Mutable access first makes the planes the
    // picture's own (a decoder's picture is copied once). A picture without memory for plane 0 throws
    // PLXSampleErrors::cantDoThis; no memory for that copy throws std::bad_alloc.
    void accessReadOnly(PLXFunctionRef<void(const std::uint8_t*, std::int64_t)> function) const override;
    void accessMutable(PLXFunctionRef<void(std::uint8_t*, std::int64_t)> function) override;
    void accessPlanarReadOnly(PLXFunctionRef<void(const PLXSamplePlanes<const std::uint8_t>&)> function) const override;
    void accessPlanarMutable(PLXFunctionRef<void(const PLXSamplePlanes<std::uint8_t>&)> function) override;

private:
    XQVKPicturePtr buffer_;
};

// The kit's colour of the video kit's colour numbers (H.273 code points, camera codes; 0 and 2 unknown, others without
// a case unknown after a warning); a coding range the numbers leave open is the codec's default.
PLXMediaVideoColor videoColorOfCodes(const XQVKPictureColor& color, PLXCodecFourCC codec);

namespace detail {
// Sample data over the bytes that holds `sample` for as long as it (or the writer it goes to) uses them. Throws
// PLXPlatformError for bytes that cannot make a memory block (none).
XQVKSampleDataPtr sampleDataReferring(std::uint8_t* bytes, std::int64_t count, std::shared_ptr<const void> sample);
}  // namespace detail

// asCMBlockBuffer(): the sample's memory, through its mutable access (so a shared buffer is made private first), as
// the video kit's sample data without a copy. The sample stays alive as long as the sample data uses its memory.
// Throws PLXPlatformError when the memory cannot be referred to (a sample without bytes).
template <typename S>
requires std::derived_from<S, PLXSample<typename S::Description>> XQVKSampleDataPtr
asCMBlockBuffer(const std::shared_ptr<S>& sample) {
    return sample->lockedAccessMutable(
        [&](std::uint8_t* bytes, std::int64_t count) { return detail::sampleDataReferring(bytes, count, sample); });
}

}  // namespace PellixKit
