// Sample wrappers: a video sample with the knowledge of how its pixels lie in memory, so that image code reads
// and writes pixel (x, y) as a four-lane vector of channel values whatever the layout: packed 4:2:2
// (PLXSampleWrapperCbYCrY8), one buffer of whole pixels (PLXSampleWrapperInterleaved) or one plane per channel
// (PLXSampleWrapperPlanar). A wrapper is a plain value holding a shared reference to its sample.
//
// Pixel calls do no bounds checks and no locking: they are address arithmetic and one load or store per lane.
// The caller keeps coordinates inside the encoded size and checks once, with holdsWholeFrame(), that the
// sample's memory has every pixel its description names; a debug build asserts the coordinates.
#pragma once

#include <QSizeF>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "PellixKit/Media/PLXImagePixel.h"
#include "PellixKit/Media/PLXSample.h"

namespace PellixKit {

// What a wrapper's access values offer: the description the pixels are addressed by.
template <typename A>
concept PLXImageStorageBufferAccess = requires(const A& access) {
    { access.description } -> std::convertible_to<const PLXVideoMediaDescription&>;
};

namespace detail {

// The encoded width or height as a whole count (truncated toward zero); none when it is no number, negative or
// larger than any buffer.
std::optional<std::int64_t> wholeSide(double side);
// The description with new row lengths and everything else kept.
PLXVideoMediaDescription withRowBytes(const PLXVideoMediaDescription& description,
                                      const std::vector<std::int64_t>& rowBytes);
// Whether `rows` rows of `used` bytes at a stride of `rowBytes` lie inside `available` bytes (the last row
// may end the buffer) and each row holds its `used` bytes.
bool rowsFit(std::int64_t rows, std::int64_t used, std::int64_t rowBytes, std::int64_t available);

// The encoded raster of a description, checked: none when a side is unusable.
struct PLXRasterSides {
    std::int64_t width, height;
};
std::optional<PLXRasterSides> rasterSides(const PLXVideoMediaDescription& description);

template <typename T>
T loadLane(const std::uint8_t* address) {
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}
template <typename T>
void storeLane(std::uint8_t* address, T value) {
    std::memcpy(address, &value, sizeof(T));
}

inline void assertInside(std::int64_t x, std::int64_t y, const PLXVideoMediaDescription& description) {
    assert(x >= 0 && y >= 0 && double(x) < description.encodedSize().width() &&
           double(y) < description.encodedSize().height());
    (void)x, (void)y, (void)description;
}

}  // namespace detail

namespace detail {

// What the wrappers over one buffer share: the sample, the access values (the buffer's address and the
// sample's description) and the access calls: reading through the sample's read-only access, so a shared
// buffer is never copied, writing through its mutable access.
template <typename P>
class PLXSingleBufferWrapper {
public:
    using Pixel = P;
    using Lane = typename P::Channel::rawValueType;
    using Vector = PLXSIMD4<Lane>;
    struct SingleBufferAccess {
        const std::uint8_t* ptr;
        PLXVideoMediaDescription description;
    };
    struct SingleBufferAccessMutable {
        std::uint8_t* ptr;
        PLXVideoMediaDescription description;
    };
    using DataBufferAccess = SingleBufferAccess;
    using DataBufferAccessMutable = SingleBufferAccessMutable;

    explicit PLXSingleBufferWrapper(std::shared_ptr<PLXVideoSample> sample) : sample_(std::move(sample)) {}
    const std::shared_ptr<PLXVideoSample>& sample() const { return sample_; }

    template <typename F>
    auto lockedAccessReadOnly(F&& function) const {
        return sample_->lockedAccessReadOnly([&](const std::uint8_t* bytes, std::int64_t) {
            return function(SingleBufferAccess{bytes, sample_->description()});
        });
    }
    template <typename F>
    auto lockedAccessMutable(F&& function) const {
        return sample_->lockedAccessMutable([&](std::uint8_t* bytes, std::int64_t) {
            return function(SingleBufferAccessMutable{bytes, sample_->description()});
        });
    }

protected:
    // Whether every row holds `used` bytes at the description's row length within the buffer.
    bool holdsRowsOf(std::int64_t used, std::int64_t height) const {
        const std::int64_t available =
            sample_->lockedAccessReadOnly([](const std::uint8_t*, std::int64_t count) { return count; });
        return rowsFit(height, used, sample_->description().rowBytes(), available);
    }

    std::shared_ptr<PLXVideoSample> sample_;
};

}  // namespace detail

// 8-bit packed 4:2:2: pixels 2n and 2n + 1 of a row share the four bytes Cb, Y(2n), Cr, Y(2n + 1). A pair
// takes its chroma from its even pixel.
class PLXSampleWrapperCbYCrY8 : public detail::PLXSingleBufferWrapper<CbYCrY8> {
public:
    using PLXSingleBufferWrapper::PLXSingleBufferWrapper;

    // Row lengths for a new frame of this layout: a row of 0 bytes becomes whole pairs, ((w + 1) ÷ 2) × 4
    // bytes, so an odd width's last pixel has its group; rowBytes2 to 4 become absent.
    static PLXVideoMediaDescription newDescription(const PLXVideoMediaDescription& description);

    // Whether the sample's bytes hold every pair of every row its description names.
    bool holdsWholeFrame() const;

    // An odd x writes its luma only; an even x writes the pair's chroma and its own luma. Lane 3 is not stored.
    void setPixel(std::int64_t x, std::int64_t y, const Vector& pixel, const SingleBufferAccessMutable& dest) const {
        detail::assertInside(x, y, dest.description);
        std::uint8_t* group = dest.ptr + y * dest.description.rowBytes() + (x / 2) * 4;
        if (x % 2 == 1) {
            group[3] = pixel[0];
        } else {
            group[0] = pixel[1];
            group[1] = pixel[0];
            group[2] = pixel[2];
        }
    }
    // (Y, Cb, Cr, 255) of the pixel.
    Vector getPixel(std::int64_t x, std::int64_t y, const SingleBufferAccess& src) const {
        detail::assertInside(x, y, src.description);
        const std::uint8_t* group = src.ptr + y * src.description.rowBytes() + (x / 2) * 4;
        return {group[x % 2 == 1 ? 3 : 1], group[0], group[2], 255};
    }
};

// One buffer of whole pixels of type P, pixel (x, y) at ptr + y × rowBytes + x × sizeof(P). Pairs of packed
// 4:2:2 have their own wrapper.
template <PLXImagePixel P>
class PLXSampleWrapperInterleaved : public detail::PLXSingleBufferWrapper<P> {
    static_assert(P::multipixelCount == 1, "a stored value of an interleaved frame is one pixel");
    using Base = detail::PLXSingleBufferWrapper<P>;

public:
    using Base::Base;
    using typename Base::SingleBufferAccess;
    using typename Base::SingleBufferAccessMutable;
    using typename Base::Vector;

    // A row of 0 bytes becomes w × sizeof(P); rowBytes2 to 4 become absent.
    static PLXVideoMediaDescription newDescription(const PLXVideoMediaDescription& description) {
        const std::int64_t w = detail::wholeSide(description.encodedSize().width()).value_or(0);
        std::int64_t rowBytes = description.rowBytes();
        if (rowBytes == 0 && __builtin_mul_overflow(w, std::int64_t(sizeof(P)), &rowBytes)) rowBytes = 0;
        return detail::withRowBytes(description, {rowBytes});
    }

    bool holdsWholeFrame() const {
        const std::optional<detail::PLXRasterSides> sides = detail::rasterSides(this->sample_->description());
        if (!sides) return false;
        if (sides->width == 0 || sides->height == 0) return true;
        std::int64_t used = 0;
        return !__builtin_mul_overflow(sides->width, std::int64_t(sizeof(P)), &used) &&
               this->holdsRowsOf(used, sides->height);
    }

    void setPixel(std::int64_t x, std::int64_t y, const Vector& pixel, const SingleBufferAccessMutable& dest) const {
        detail::assertInside(x, y, dest.description);
        detail::storeLane(dest.ptr + y * dest.description.rowBytes() + x * std::int64_t(sizeof(P)), P(pixel));
    }
    Vector getPixel(std::int64_t x, std::int64_t y, const SingleBufferAccess& src) const {
        detail::assertInside(x, y, src.description);
        return detail::loadLane<P>(src.ptr + y * src.description.rowBytes() + x * std::int64_t(sizeof(P))).simdNative();
    }
};

// One plane per colour channel: plane 0 the first lane (Y or red), plane 1 the second (Cb or green), plane 2
// the third (Cr or blue), each element one raw channel value. Plane 3 is carried, never read or written, and
// alpha is not stored: reading gives the channel's full scale. The four 4:2:x codecs keep chroma at column
// x ÷ 2 and, for 4:2:0, row y ÷ 2; the pixel written last to a chroma site decides it, nothing is averaged.
template <PLXImagePixel P>
class PLXSampleWrapperPlanar {
public:
    using Pixel = P;
    using Lane = typename P::Channel::rawValueType;
    using Vector = PLXSIMD4<Lane>;
    // The plane pointers and the description; the row lengths and the chroma subsampling are read from the
    // description once, when the access value is made.
    template <typename Byte>
    struct PlanarAccess {
        Byte* ptr1;
        Byte* ptr2;
        Byte* ptr3;
        Byte* ptr4;
        PLXVideoMediaDescription description;

        PlanarAccess(Byte* plane0, Byte* plane1, Byte* plane2, Byte* plane3, PLXVideoMediaDescription d)
            : ptr1(plane0), ptr2(plane1), ptr3(plane2), ptr4(plane3), description(std::move(d)) {
            const Subsampling subsampling = subsamplingOf(description.codec());
            columnShift = subsampling.columnShift;
            rowShift = subsampling.rowShift;
            rowBytes1 = description.rowBytes();
            rowBytes2 = description.rowBytes2().value_or(rowBytes1);
            rowBytes3 = description.rowBytes3().value_or(rowBytes1);
        }

        int columnShift, rowShift;
        std::int64_t rowBytes1, rowBytes2, rowBytes3;
    };
    using PlanarBufferAccess = PlanarAccess<const std::uint8_t>;
    using PlanarBufferAccessMutable = PlanarAccess<std::uint8_t>;
    using DataBufferAccess = PlanarBufferAccess;
    using DataBufferAccessMutable = PlanarBufferAccessMutable;

    explicit PLXSampleWrapperPlanar(std::shared_ptr<PLXVideoSample> sample) : sample_(std::move(sample)) {}
    const std::shared_ptr<PLXVideoSample>& sample() const { return sample_; }

    // Row lengths for a new frame of this layout, all four present: a plane-0 row of 0 bytes becomes w × s
    // (s the size of one raw value); rowBytes2 and rowBytes3, when 0 or absent, become (w + k − 1) ÷ k × s with
    // k = 2 for the 4:2:x codecs (whole chroma elements for an odd width), else 1; rowBytes4 becomes w × s when
    // present and 0, else stays (0 when absent, so no alpha plane is made).
    static PLXVideoMediaDescription newDescription(const PLXVideoMediaDescription& description) {
        const std::int64_t w = detail::wholeSide(description.encodedSize().width()).value_or(0);
        const std::int64_t s = sizeof(Lane);
        const std::int64_t k = subsamplingOf(description.codec()).columnShift ? 2 : 1;
        std::int64_t full = 0, chroma = 0;
        if (__builtin_mul_overflow(w, s, &full)) full = 0;
        if (__builtin_mul_overflow((w / k) + (w % k), s, &chroma)) chroma = 0;
        const auto chromaRow = [&](std::optional<std::int64_t> given) { return given.value_or(0) ? *given : chroma; };
        const std::optional<std::int64_t> alpha = description.rowBytes4();
        return detail::withRowBytes(
            description, {description.rowBytes() ? description.rowBytes() : full, chromaRow(description.rowBytes2()),
                          chromaRow(description.rowBytes3()), alpha ? (*alpha ? *alpha : full) : 0});
    }

    // Whether planes 0, 1 and 2 are present and hold every element of every row the description names.
    bool holdsWholeFrame() const {
        const PLXVideoMediaDescription description = sample_->description();
        const std::optional<detail::PLXRasterSides> sides = detail::rasterSides(description);
        if (!sides) return false;
        if (sides->width == 0 || sides->height == 0) return true;
        const Subsampling subsampling = subsamplingOf(description.codec());
        const std::int64_t s = sizeof(Lane);
        const std::int64_t rows[3] = {sides->height, ((sides->height - 1) >> subsampling.rowShift) + 1,
                                      ((sides->height - 1) >> subsampling.rowShift) + 1};
        const std::int64_t columns = ((sides->width - 1) >> subsampling.columnShift) + 1;
        const std::int64_t rowBytes[3] = {description.rowBytes(),
                                          description.rowBytes2().value_or(description.rowBytes()),
                                          description.rowBytes3().value_or(description.rowBytes())};
        std::int64_t used[3] = {};
        if (__builtin_mul_overflow(sides->width, s, &used[0]) || __builtin_mul_overflow(columns, s, &used[1])) {
            return false;
        }
        used[2] = used[1];
        try {
            return sample_->lockedAccessPlanarReadOnly(
                [&](const std::uint8_t*, const std::uint8_t* plane1, const std::uint8_t* plane2, const std::uint8_t*,
                    std::int64_t size0, std::int64_t size1, std::int64_t size2, std::int64_t) {
                    const std::int64_t sizes[3] = {size0, size1, size2};
                    if (!plane1 || !plane2) return false;
                    for (int plane = 0; plane < 3; ++plane) {
                        if (!detail::rowsFit(rows[plane], used[plane], rowBytes[plane], sizes[plane])) return false;
                    }
                    return true;
                });
        } catch (PLXSampleErrors) {
            return false;  // no plane 0
        }
    }

    // Throws PLXSampleErrors::cantDoThis when the sample's plane 0 is empty.
    template <typename F>
    auto lockedAccessReadOnly(F&& function) const {
        return sample_->lockedAccessPlanarReadOnly([&](const std::uint8_t* plane0, const std::uint8_t* plane1,
                                                       const std::uint8_t* plane2, const std::uint8_t* plane3,
                                                       std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
            return function(PlanarBufferAccess(plane0, plane1, plane2, plane3, sample_->description()));
        });
    }
    template <typename F>
    auto lockedAccessMutable(F&& function) const {
        return sample_->lockedAccessPlanarMutable([&](std::uint8_t* plane0, std::uint8_t* plane1, std::uint8_t* plane2,
                                                      std::uint8_t* plane3, std::int64_t, std::int64_t, std::int64_t,
                                                      std::int64_t) {
            return function(PlanarBufferAccessMutable(plane0, plane1, plane2, plane3, sample_->description()));
        });
    }

    // Lane 3 is dropped.
    void setPixel(std::int64_t x, std::int64_t y, const Vector& pixel, const PlanarBufferAccessMutable& dest) const {
        detail::assertInside(x, y, dest.description);
        const std::int64_t s = sizeof(Lane), cx = x >> dest.columnShift, cy = y >> dest.rowShift;
        detail::storeLane(dest.ptr1 + y * dest.rowBytes1 + x * s, pixel[0]);
        detail::storeLane(dest.ptr2 + cy * dest.rowBytes2 + cx * s, pixel[1]);
        detail::storeLane(dest.ptr3 + cy * dest.rowBytes3 + cx * s, pixel[2]);
    }
    Vector getPixel(std::int64_t x, std::int64_t y, const PlanarBufferAccess& src) const {
        detail::assertInside(x, y, src.description);
        const std::int64_t s = sizeof(Lane), cx = x >> src.columnShift, cy = y >> src.rowShift;
        return {detail::loadLane<Lane>(src.ptr1 + y * src.rowBytes1 + x * s),
                detail::loadLane<Lane>(src.ptr2 + cy * src.rowBytes2 + cx * s),
                detail::loadLane<Lane>(src.ptr3 + cy * src.rowBytes3 + cx * s), P::Channel::max};
    }

private:
    struct Subsampling {
        int columnShift, rowShift;
    };
    static constexpr Subsampling subsamplingOf(PLXCodecFourCC codec) {
        switch (codec) {
            case PLXCodecFourCC::uncompressedYCbCr8bit420Planar:
            case PLXCodecFourCC::uncompressedYCbCr10bit420Planar:
                return {1, 1};
            case PLXCodecFourCC::uncompressedYCbCr8bit422Planar:
            case PLXCodecFourCC::uncompressedYCbCr10bit422Planar:
                return {1, 0};
            default:
                return {0, 0};
        }
    }

    std::shared_ptr<PLXVideoSample> sample_;
};

// What every wrapper offers.
template <typename W>
concept PLXSampleWrapperProtocol = PLXImagePixel<typename W::Pixel> &&
    PLXImageStorageBufferAccess<typename W::DataBufferAccess> &&
    PLXImageStorageBufferAccess<typename W::DataBufferAccessMutable> &&
    requires(const W wrapper, std::shared_ptr<PLXVideoSample> sample, const PLXVideoMediaDescription& description,
             PLXSIMD4<typename W::Pixel::Channel::rawValueType> pixel, const typename W::DataBufferAccess& src,
             const typename W::DataBufferAccessMutable& dest) {
    W(sample);
    { wrapper.sample() } -> std::convertible_to<std::shared_ptr<PLXVideoSample>>;
    { W::newDescription(description) } -> std::same_as<PLXVideoMediaDescription>;
    {
        wrapper.lockedAccessReadOnly([](const typename W::DataBufferAccess&) { return 0; })
        } -> std::same_as<int>;
    {
        wrapper.lockedAccessMutable([](const typename W::DataBufferAccessMutable&) { return 0; })
        } -> std::same_as<int>;
    wrapper.setPixel(std::int64_t(), std::int64_t(), pixel, dest);
    { wrapper.getPixel(std::int64_t(), std::int64_t(), src) } -> std::same_as<decltype(pixel)>;
};

static_assert(PLXSampleWrapperProtocol<PLXSampleWrapperCbYCrY8>);
static_assert(PLXSampleWrapperProtocol<PLXSampleWrapperInterleaved<RGBA<float>>>);
static_assert(PLXSampleWrapperProtocol<PLXSampleWrapperPlanar<YCbCrA<UInt10>>>);

}  // namespace PellixKit
