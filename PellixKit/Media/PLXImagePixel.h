// Channel and pixel types of the kit's images. A channel type is one of the platform's scalars (8-bit,
// 16-bit, float) or UInt10, a 10-bit value in the low bits of a 16-bit word; PLXChannel<C> gives its raw
// type, full-scale value, normalisation, bilinear mix and Y'CbCr ↔ RGB conversion. A pixel type is a plain
// structure of channel values in memory order with a four-lane vector form: colour first (R, G, B or
// Y', Cb, Cr), alpha last. These are the kit's per-pixel API; whole frames go through the video kit's scaler.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <type_traits>

#include "PellixKit/Media/PLXMediaTypes.h"
#include "PellixKit/Media/PLXSIMD.h"

namespace PellixKit {

// Names a channel of 10-bit values (0 to 1023) held in a 16-bit word of host byte order; no value of its own.
struct UInt10 {};

// The operations of a channel type, specialised below for std::uint8_t, std::uint16_t, UInt10 and float.
// Integer channels convert by truncation; every result is clamped to the channel's range first (NaN to 0).
template <typename C>
struct PLXChannel;

namespace detail {

template <typename Raw>
struct PLXIntegerChannelOperations {
    using rawValueType = Raw;
    // The integer mix: weights in 1/256 steps, truncated, so they may sum to less than 256. `matrix` is unused.
    static PLXSIMD4<Raw> lerp2dSimdNative(const PLXSIMD4<Raw>& p00, const PLXSIMD4<Raw>& p01, const PLXSIMD4<Raw>& p10,
                                          const PLXSIMD4<Raw>& p11, float wx, float wy, PLXColorMatrix matrix);
    // `scaling` is the channel's full-scale value; the matrix picks the Y'CbCr pair.
    static PLXSIMD3<Raw> ycbcrTorgb(const PLXSIMD3<Raw>& ycbcr, Raw scaling, PLXColorMatrix matrix);
    static PLXSIMD3<Raw> rgbToycbcr(const PLXSIMD3<Raw>& rgb, Raw scaling, PLXColorMatrix matrix);
};

}  // namespace detail

template <>
struct PLXChannel<std::uint8_t> : detail::PLXIntegerChannelOperations<std::uint8_t> {
    static constexpr rawValueType max = 255;
    static float normalizedFloatValue(rawValueType v) { return float(v) / float(max); }
};

template <>
struct PLXChannel<std::uint16_t> : detail::PLXIntegerChannelOperations<std::uint16_t> {
    static constexpr rawValueType max = 65535;
    static float normalizedFloatValue(rawValueType v) { return float(v) / float(max); }
};

template <>
struct PLXChannel<UInt10> : detail::PLXIntegerChannelOperations<std::uint16_t> {
    static constexpr rawValueType max = 1023;
    static float normalizedFloatValue(rawValueType v) { return float(v) / float(max); }
};

template <>
struct PLXChannel<float> {
    using rawValueType = float;
    static constexpr rawValueType max = 1.0f;
    static float normalizedFloatValue(rawValueType v) { return v; }
    // A chain of fused multiply-adds per lane, p00 first. `matrix` is unused.
    static PLXSIMD4<float> lerp2dSimdNative(const PLXSIMD4<float>& p00, const PLXSIMD4<float>& p01,
                                            const PLXSIMD4<float>& p10, const PLXSIMD4<float>& p11, float wx, float wy,
                                            PLXColorMatrix matrix);
    // `scaling` is not used: float channels are normalised already.
    static PLXSIMD3<float> ycbcrTorgb(const PLXSIMD3<float>& ycbcr, float scaling, PLXColorMatrix matrix);
    static PLXSIMD3<float> rgbToycbcr(const PLXSIMD3<float>& rgb, float scaling, PLXColorMatrix matrix);
};

// What a channel's operations offer; Channel is a PLXChannel<C>.
template <typename Channel>
concept PLXImagePixelChannel = requires(typename Channel::rawValueType v, PLXSIMD4<typename Channel::rawValueType> p,
                                        float w, PLXSIMD3<typename Channel::rawValueType> c, PLXColorMatrix matrix) {
    { Channel::max } -> std::convertible_to<typename Channel::rawValueType>;
    { Channel::normalizedFloatValue(v) } -> std::same_as<float>;
    { Channel::lerp2dSimdNative(p, p, p, p, w, w, matrix) } -> std::same_as<decltype(p)>;
    { Channel::ycbcrTorgb(c, v, matrix) } -> std::same_as<decltype(c)>;
    { Channel::rgbToycbcr(c, v, matrix) } -> std::same_as<decltype(c)>;
};

// What a pixel type offers: its channel, its vector form both ways and how many image pixels one stored value
// covers. Stored values are plain memory, copied byte for byte.
template <typename P>
concept PLXImagePixel = PLXImagePixelChannel<typename P::Channel> && std::is_trivially_copyable_v<P> &&
    requires(const P pixel, PLXSIMD4<typename P::Channel::rawValueType> vector) {
    P(vector);
    { pixel.simdNative() } -> std::same_as<decltype(vector)>;
    { P::multipixelCount } -> std::convertible_to<int>;
};

template <typename P>
concept PLXImagePixelRGB = PLXImagePixel<P> && requires(P pixel, typename P::Channel::rawValueType v) {
    P(v, v, v);
    { pixel.red() } -> std::same_as<decltype(v)>;
    { pixel.green() } -> std::same_as<decltype(v)>;
    { pixel.blue() } -> std::same_as<decltype(v)>;
    pixel.setRed(v);
    pixel.setGreen(v);
    pixel.setBlue(v);
};
template <typename P>
concept PLXImagePixelRGBA = PLXImagePixelRGB<P> && requires(P pixel, typename P::Channel::rawValueType v) {
    { pixel.alpha() } -> std::same_as<decltype(v)>;
    pixel.setAlpha(v);
};
template <typename P>
concept PLXImagePixelYCbCr = PLXImagePixel<P> && requires(P pixel, typename P::Channel::rawValueType v) {
    P(v, v, v);
    { pixel.y() } -> std::same_as<decltype(v)>;
    { pixel.cb() } -> std::same_as<decltype(v)>;
    { pixel.cr() } -> std::same_as<decltype(v)>;
    pixel.setY(v);
    pixel.setCb(v);
    pixel.setCr(v);
};
template <typename P>
concept PLXImagePixelYCbCrA = PLXImagePixelYCbCr<P> && requires(P pixel, typename P::Channel::rawValueType v) {
    { pixel.alpha() } -> std::same_as<decltype(v)>;
    pixel.setAlpha(v);
};

namespace detail {

// Four channel values in memory order; vector lane i is stored in slot Slot_i. What the pixel types below
// share: they differ only in that order and in the names of their channels.
template <typename C, int Slot0, int Slot1, int Slot2, int Slot3>
class PLXFourChannelPixel {
public:
    using Channel = PLXChannel<C>;
    using Raw = typename Channel::rawValueType;
    static constexpr int multipixelCount = 1;

    PLXFourChannelPixel() = default;
    constexpr explicit PLXFourChannelPixel(const PLXSIMD4<Raw>& simdNative) {
        stored_[Slot0] = simdNative[0];
        stored_[Slot1] = simdNative[1];
        stored_[Slot2] = simdNative[2];
        stored_[Slot3] = simdNative[3];
    }
    constexpr PLXSIMD4<Raw> simdNative() const {
        return {stored_[Slot0], stored_[Slot1], stored_[Slot2], stored_[Slot3]};
    }

protected:
    Raw stored_[4]{};
};

}  // namespace detail

// A channel's getter and setter over the stored value in slot Slot.
#define PLX_PIXEL_LANE(Name, SetName, Slot)                    \
    constexpr Raw Name() const { return this->stored_[Slot]; } \
    constexpr void SetName(Raw v) { this->stored_[Slot] = v; }

// Red, green, blue; the vector form has the channel's full scale as alpha.
template <typename C>
class RGB {
public:
    using Channel = PLXChannel<C>;
    using Raw = typename Channel::rawValueType;
    static constexpr int multipixelCount = 1;

    RGB() = default;
    constexpr RGB(Raw red, Raw green, Raw blue) : stored_{red, green, blue} {}
    // Lane 3 is ignored.
    constexpr explicit RGB(const PLXSIMD4<Raw>& simdNative) : RGB(simdNative[0], simdNative[1], simdNative[2]) {}
    constexpr PLXSIMD4<Raw> simdNative() const { return {stored_[0], stored_[1], stored_[2], Channel::max}; }

    PLX_PIXEL_LANE(red, setRed, 0)
    PLX_PIXEL_LANE(green, setGreen, 1)
    PLX_PIXEL_LANE(blue, setBlue, 2)

private:
    Raw stored_[3]{};
};

template <typename C>
class RGBA : public detail::PLXFourChannelPixel<C, 0, 1, 2, 3> {
    using Base = detail::PLXFourChannelPixel<C, 0, 1, 2, 3>;

public:
    using Base::Base;
    using typename Base::Channel;
    using typename Base::Raw;
    RGBA() = default;
    constexpr RGBA(Raw red, Raw green, Raw blue, Raw alpha = Channel::max) : Base({red, green, blue, alpha}) {}

    PLX_PIXEL_LANE(red, setRed, 0)
    PLX_PIXEL_LANE(green, setGreen, 1)
    PLX_PIXEL_LANE(blue, setBlue, 2)
    PLX_PIXEL_LANE(alpha, setAlpha, 3)
};

// Alpha first in memory, last in the vector form.
template <typename C>
class ARGB : public detail::PLXFourChannelPixel<C, 1, 2, 3, 0> {
    using Base = detail::PLXFourChannelPixel<C, 1, 2, 3, 0>;

public:
    using Base::Base;
    using typename Base::Channel;
    using typename Base::Raw;
    ARGB() = default;
    constexpr ARGB(Raw red, Raw green, Raw blue, Raw alpha = Channel::max) : Base({red, green, blue, alpha}) {}

    PLX_PIXEL_LANE(alpha, setAlpha, 0)
    PLX_PIXEL_LANE(red, setRed, 1)
    PLX_PIXEL_LANE(green, setGreen, 2)
    PLX_PIXEL_LANE(blue, setBlue, 3)
};

// Alpha first in memory, last in the vector form.
template <typename C>
class YCbCrA : public detail::PLXFourChannelPixel<C, 1, 2, 3, 0> {
    using Base = detail::PLXFourChannelPixel<C, 1, 2, 3, 0>;

public:
    using Base::Base;
    using typename Base::Channel;
    using typename Base::Raw;
    YCbCrA() = default;
    constexpr YCbCrA(Raw y, Raw cb, Raw cr, Raw alpha = Channel::max) : Base({y, cb, cr, alpha}) {}

    PLX_PIXEL_LANE(alpha, setAlpha, 0)
    PLX_PIXEL_LANE(y, setY, 1)
    PLX_PIXEL_LANE(cb, setCb, 2)
    PLX_PIXEL_LANE(cr, setCr, 3)
};

// One group of packed 4:2:2 video: two horizontally adjacent pixels sharing a chroma pair, `y` the left
// pixel's luma and `y2` the right one's. The vector form is the left pixel's.
class CbYCrY8 {
public:
    using Channel = PLXChannel<std::uint8_t>;
    using Raw = std::uint8_t;
    static constexpr int multipixelCount = 2;

    CbYCrY8() = default;
    // Both pixels of the pair get the same luma.
    constexpr CbYCrY8(Raw y, Raw cb, Raw cr) : stored_{cb, y, cr, y} {}
    constexpr explicit CbYCrY8(const PLXSIMD4<Raw>& simdNative)
        : CbYCrY8(simdNative[0], simdNative[1], simdNative[2]) {}
    constexpr PLXSIMD4<Raw> simdNative() const { return {stored_[1], stored_[0], stored_[2], 255}; }

    PLX_PIXEL_LANE(cb, setCb, 0)
    PLX_PIXEL_LANE(y, setY, 1)
    PLX_PIXEL_LANE(cr, setCr, 2)
    PLX_PIXEL_LANE(y2, setY2, 3)

private:
    Raw stored_[4]{};
};

// 16-bit alpha, red, green, blue stored big-endian; the accessors and the vector form are in host order.
class ARGB_U16BE {
public:
    using Channel = PLXChannel<std::uint16_t>;
    using Raw = std::uint16_t;
    static constexpr int multipixelCount = 1;

    ARGB_U16BE() = default;
    constexpr ARGB_U16BE(Raw red, Raw green, Raw blue, Raw alpha = Channel::max)
        : alpha_internal_(bigEndian(alpha)),
          red_internal_(bigEndian(red)),
          green_internal_(bigEndian(green)),
          blue_internal_(bigEndian(blue)) {}
    constexpr explicit ARGB_U16BE(const PLXSIMD4<Raw>& simdNative)
        : ARGB_U16BE(simdNative[0], simdNative[1], simdNative[2], simdNative[3]) {}
    constexpr PLXSIMD4<Raw> simdNative() const { return {red(), green(), blue(), alpha()}; }

    constexpr Raw red() const { return bigEndian(red_internal_); }
    constexpr Raw green() const { return bigEndian(green_internal_); }
    constexpr Raw blue() const { return bigEndian(blue_internal_); }
    constexpr Raw alpha() const { return bigEndian(alpha_internal_); }
    constexpr void setRed(Raw v) { red_internal_ = bigEndian(v); }
    constexpr void setGreen(Raw v) { green_internal_ = bigEndian(v); }
    constexpr void setBlue(Raw v) { blue_internal_ = bigEndian(v); }
    constexpr void setAlpha(Raw v) { alpha_internal_ = bigEndian(v); }

    // The words as stored.
    constexpr Raw alpha_internal() const { return alpha_internal_; }
    constexpr Raw red_internal() const { return red_internal_; }
    constexpr Raw green_internal() const { return green_internal_; }
    constexpr Raw blue_internal() const { return blue_internal_; }

private:
    // Swapping is its own inverse: host to big-endian and back.
    static constexpr Raw bigEndian(Raw v) {
        if constexpr (std::endian::native == std::endian::big) return v;
        return Raw((v >> 8) | (v << 8));
    }

    Raw alpha_internal_{}, red_internal_{}, green_internal_{}, blue_internal_{};
};

#undef PLX_PIXEL_LANE

static_assert(PLXImagePixelRGB<RGB<std::uint16_t>> && PLXImagePixelRGB<RGB<float>> && PLXImagePixelRGB<RGB<UInt10>>);
static_assert(PLXImagePixelRGBA<RGBA<std::uint8_t>> && PLXImagePixelRGBA<RGBA<std::uint16_t>> &&
              PLXImagePixelRGBA<RGBA<float>>);
static_assert(PLXImagePixelRGBA<ARGB<std::uint8_t>> && PLXImagePixelRGBA<ARGB_U16BE>);
static_assert(PLXImagePixelYCbCrA<YCbCrA<std::uint8_t>> && PLXImagePixelYCbCrA<YCbCrA<UInt10>> &&
              PLXImagePixelYCbCrA<YCbCrA<std::uint16_t>>);
static_assert(PLXImagePixelYCbCr<CbYCrY8>);
// Fields lie in memory exactly as declared, with nothing between them.
static_assert(sizeof(RGB<float>) == 12 && sizeof(RGB<std::uint16_t>) == 6 && sizeof(ARGB<std::uint8_t>) == 4 &&
              sizeof(YCbCrA<UInt10>) == 8 && sizeof(CbYCrY8) == 4 && sizeof(ARGB_U16BE) == 8 &&
              sizeof(RGBA<float>) == 16);

}  // namespace PellixKit
