/*
 * Builds colour tables and looks colours up in them, one float colour at a time or over rows of
 * BGRA bytes. Both ways use position to turn a component into a grid index and a fraction, then
 * blend the entries around it: two on a curve, eight or four in a cube. The byte path does this
 * work once for each of the 256 component values and reuses it per pixel. The lookups index the
 * table without bounds checks, relying on make having matched the entry count to the size.
 */
#include "Frameworks/XQVKTranscode/XQVKLut.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

XQVKLutPtr XQVKLut::make(int size, bool is3D, std::vector<float> rgb) {
    // Lookups read a grid point and its next neighbour on each axis, so one point is too few; at
    // the top, 256 cubed is 16,777,216 entries.
    if (size < 2 || size > 256) return nullptr;
    const size_t entries = is3D ? size_t(size) * size * size : size_t(size);
    if (rgb.size() != entries * 3) return nullptr;
    return XQVKLutPtr(new XQVKLut(size, is3D, std::move(rgb)));
}

XQVKLutPtr XQVKLut::identity(int size) {
    std::vector<float> rgb;
    rgb.reserve(size_t(size) * size * size * 3);
    const float step = 1.0f / float(size - 1);
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                rgb.push_back(r * step);
                rgb.push_back(g * step);
                rgb.push_back(b * step);
            }
    return make(size, true, std::move(rgb));
}

void XQVKLut::position(float v, int& index, float& fraction) const {
    // std::clamp passes NaN through, and turning NaN into an int is undefined, so NaN becomes 0
    // first.
    const float scaled = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * float(size_ - 1);
    // The index stops one short of the last point so that index + 1 exists: for size 33, v = 1
    // scales to 32 and gives index 31 with fraction 1, which lands on the last entry.
    index = std::min(int(scaled), size_ - 2);
    fraction = scaled - float(index);
}

inline void XQVKLut::interpolate(const float* base, float rf, float gf, float bf, Interpolation interpolation,
                                 float out[3]) const {
    // Neighbours along red, green and blue.
    const ptrdiff_t dr = 3, dg = 3 * ptrdiff_t(size_), db = 3 * ptrdiff_t(size_) * size_;
    if (interpolation == Interpolation::trilinear) {
        // Corner digits stand for red, green and blue; the eight corners shrink to four along red,
        // two along green, then one along blue.
        for (int c = 0; c < 3; ++c) {
            const float c000 = base[c], c100 = base[dr + c];
            const float c010 = base[dg + c], c110 = base[dr + dg + c];
            const float c001 = base[db + c], c101 = base[dr + db + c];
            const float c011 = base[dg + db + c], c111 = base[dr + dg + db + c];
            const float c00 = c000 + (c100 - c000) * rf, c10 = c010 + (c110 - c010) * rf;
            const float c01 = c001 + (c101 - c001) * rf, c11 = c011 + (c111 - c011) * rf;
            const float c0 = c00 + (c10 - c00) * gf, c1 = c01 + (c11 - c01) * gf;
            out[c] = c0 + (c1 - c0) * bf;
        }
        return;
    }
    // The cube splits into six tetrahedra along its main diagonal; pick the one holding the point.
    const float* c000 = base;
    const float* c111 = base + dr + dg + db;
    // The path from c000 to c111 steps along the axis with the largest fraction first, reaching a,
    // then the next largest, reaching bb.
    const float *a, *bb;
    float w0, w1, w2, w3;
    // Ties may fall in either branch, as the corner in dispute gets weight 0; three equal
    // fractions, as greys have, use just the two diagonal corners.
    if (rf > gf) {
        if (gf > bf) {
            a = base + dr, bb = base + dr + dg;
            w0 = 1 - rf, w1 = rf - gf, w2 = gf - bf, w3 = bf;
        } else if (rf > bf) {
            a = base + dr, bb = base + dr + db;
            w0 = 1 - rf, w1 = rf - bf, w2 = bf - gf, w3 = gf;
        } else {
            a = base + db, bb = base + dr + db;
            w0 = 1 - bf, w1 = bf - rf, w2 = rf - gf, w3 = gf;
        }
    } else {
        if (bf > gf) {
            a = base + db, bb = base + dg + db;
            w0 = 1 - bf, w1 = bf - gf, w2 = gf - rf, w3 = rf;
        } else if (bf > rf) {
            a = base + dg, bb = base + dg + db;
            w0 = 1 - gf, w1 = gf - bf, w2 = bf - rf, w3 = rf;
        } else {
            a = base + dg, bb = base + dr + dg;
            w0 = 1 - gf, w1 = gf - rf, w2 = rf - bf, w3 = bf;
        }
    }
    // The weights are differences of the sorted fractions, so none is negative and they sum to 1:
    // fractions 0.75, 0.5 and 0.25 give four weights of 0.25.
    for (int c = 0; c < 3; ++c) out[c] = w0 * c000[c] + w1 * a[c] + w2 * bb[c] + w3 * c111[c];
}

void XQVKLut::apply(float& r, float& g, float& b, Interpolation interpolation) const {
    if (!is3D_) {
        float* channels[3] = {&r, &g, &b};
        for (int c = 0; c < 3; ++c) {
            int i;
            float f;
            position(*channels[c], i, f);
            *channels[c] = rgb_[3 * size_t(i) + c] * (1 - f) + rgb_[3 * size_t(i + 1) + c] * f;
        }
        return;
    }
    int ri, gi, bi;
    float rf, gf, bf;
    position(r, ri, rf);
    position(g, gi, gf);
    position(b, bi, bf);
    float out[3];
    interpolate(entry(ri, gi, bi), rf, gf, bf, interpolation, out);
    r = out[0];
    g = out[1];
    b = out[2];
}

namespace {

// A component as the 16-bit working picture stores it (rounded half away from zero, as std::lround does on
// values that are never negative here), then as the 8-bit picture shows it: (v * 255 + 32767) / 65535 without
// the division.
inline uint8_t toByte(float v) {
    // The comparisons are ordered so that NaN ends as 0. With v = 0.5, wide is 32767.5, which
    // rounds to 32768 and leaves as 128.
    const float wide = (v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 65535.0f;
    uint32_t rounded = uint32_t(wide);
    if (wide - float(rounded) >= 0.5f) ++rounded;
    return uint8_t((rounded * 255u + 32895u) >> 16);
}

// An 8-bit component as the working picture holds it: widened to 16 bits, then read as a fraction.
inline float fromByte(int v) { return float(v * 257) / 65535.0f; }

}  // namespace

void XQVKLut::applyToBGRA8(const uint8_t* in, ptrdiff_t inRowBytes, uint8_t* out, ptrdiff_t outRowBytes, int width,
                           int height, Interpolation interpolation) const {
    if (width <= 0 || height <= 0) return;
    if (!is3D_) {
        // Each channel on its own curve: 256 results a channel are all there are.
        std::array<std::array<uint8_t, 256>, 3> curve{};
        for (int v = 0; v < 256; ++v) {
            float r = fromByte(v), g = r, b = r;
            apply(r, g, b, interpolation);
            curve[0][size_t(v)] = toByte(r), curve[1][size_t(v)] = toByte(g), curve[2][size_t(v)] = toByte(b);
        }
        for (int y = 0; y < height; ++y) {
            const uint8_t* from = in + ptrdiff_t(y) * inRowBytes;
            uint8_t* to = out + ptrdiff_t(y) * outRowBytes;
            for (int x = 0; x < width; ++x, from += 4, to += 4) {
                // All three are read before any is written, which lets in and out be the same
                // rows.
                const uint8_t blue = from[0], green = from[1], red = from[2];
                to[0] = curve[2][blue], to[1] = curve[1][green], to[2] = curve[0][red], to[3] = 0xFF;
            }
        }
        return;
    }
    // Every 8-bit component falls at one of 256 places on an axis: its grid offset and fraction, found once.
    struct Place {
        ptrdiff_t offset;
        float fraction;
    };
    // The three offsets add up to what entry computes: in a cube of size 33, one grid step is 3
    // floats in red, 99 in green and 3267 in blue.
    std::array<Place, 256> red{}, green{}, blue{};
    for (int v = 0; v < 256; ++v) {
        int index;
        float fraction;
        position(fromByte(v), index, fraction);
        red[size_t(v)] = {3 * ptrdiff_t(index), fraction};
        green[size_t(v)] = {3 * ptrdiff_t(index) * size_, fraction};
        blue[size_t(v)] = {3 * ptrdiff_t(index) * size_ * size_, fraction};
    }
    const float* table = rgb_.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = in + ptrdiff_t(y) * inRowBytes;
        uint8_t* to = out + ptrdiff_t(y) * outRowBytes;
        // Runs of one colour are common in pictures (flat areas, graphics): the last result serves again.
        uint32_t lastColor = 0;
        uint32_t lastResult = 0;
        // Black also has the colour value 0, so a flag, not lastColor, tells whether a result
        // exists yet.
        bool haveLast = false;
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            // Only three bytes are copied and the fourth stays 0, so differing alpha does not
            // break a run.
            uint32_t color = 0;
            std::memcpy(&color, from, 3);
            if (!haveLast || color != lastColor) {
                const Place& r = red[from[2]];
                const Place& g = green[from[1]];
                const Place& b = blue[from[0]];
                float result[3];
                interpolate(table + r.offset + g.offset + b.offset, r.fraction, g.fraction, b.fraction, interpolation,
                            result);
                const uint8_t bytes[4] = {toByte(result[2]), toByte(result[1]), toByte(result[0]), 0xFF};
                std::memcpy(&lastResult, bytes, 4);
                lastColor = color;
                haveLast = true;
            }
            std::memcpy(to, &lastResult, 4);
        }
    }
}
