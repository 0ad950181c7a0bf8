// A parsed colour look-up table as the effects apply it: a cube (or three curves) of float RGB entries
// with the red index running fastest, and its trilinear or tetrahedral lookup. Immutable; shared between
// settings dictionaries and effects engines as an XQVKLutPtr (the "LUTObject" of a LUT filter).
#pragma once

#include <QMetaType>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class XQVKLut;
using XQVKLutPtr = std::shared_ptr<const XQVKLut>;

class XQVKLut {
public:
    enum class Interpolation { trilinear, tetrahedral };

    // A 3D table of size³ RGB triples (red fastest) or, with is3D false, size triples of per-channel curves.
    // Null when the size is outside 2…256 or the entry count does not fit it.
    static XQVKLutPtr make(int size, bool is3D, std::vector<float> rgb);
    static XQVKLutPtr identity(int size);

    int size() const { return size_; }
    bool is3D() const { return is3D_; }
    // Maps one colour with components in [0, 1] (values outside are clamped to the table's domain).
    void apply(float& r, float& g, float& b, Interpolation interpolation) const;
    // The same lookup over rows of 32-bit BGRA pixels (alpha written opaque): a component v enters as v / 255,
    // as a 16-bit working picture holds it, and comes out rounded to 16 bits, then to 8. `in` and `out` may be
    // the same rows. The pictures a player shows take this way; it gives what apply gives, without widening
    // every pixel first.
    void applyToBGRA8(const uint8_t* in, ptrdiff_t inRowBytes, uint8_t* out, ptrdiff_t outRowBytes, int width,
                      int height, Interpolation interpolation) const;

private:
    XQVKLut(int size, bool is3D, std::vector<float> rgb) : size_(size), is3D_(is3D), rgb_(std::move(rgb)) {}
    const float* entry(int r, int g, int b) const {
        return &rgb_[3 * (size_t(b) * size_ * size_ + size_t(g) * size_ + r)];
    }
    // Where a component in [0, 1] falls on an axis: the lower grid index and the fraction past it.
    void position(float v, int& index, float& fraction) const;
    // The cube's lookup from the grid point `base` (entry(ri, gi, bi)) and the fractions along each axis.
    void interpolate(const float* base, float rf, float gf, float bf, Interpolation interpolation, float out[3]) const;

    int size_;
    bool is3D_;
    std::vector<float> rgb_;
};

Q_DECLARE_METATYPE(XQVKLutPtr)
