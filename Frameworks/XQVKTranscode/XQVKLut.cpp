#include "Frameworks/XQVKTranscode/XQVKLut.h"

#include <algorithm>
#include <cmath>

XQVKLutPtr XQVKLut::make(int size, bool is3D, std::vector<float> rgb) {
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

void XQVKLut::apply(float& r, float& g, float& b, Interpolation interpolation) const {
    const float maxIndex = float(size_ - 1);
    auto position = [&](float v, int& index, float& fraction) {
        const float scaled = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * maxIndex;
        index = std::min(int(scaled), size_ - 2);
        fraction = scaled - float(index);
    };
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
    if (interpolation == Interpolation::trilinear) {
        for (int c = 0; c < 3; ++c) {
            const float c000 = entry(ri, gi, bi)[c], c100 = entry(ri + 1, gi, bi)[c];
            const float c010 = entry(ri, gi + 1, bi)[c], c110 = entry(ri + 1, gi + 1, bi)[c];
            const float c001 = entry(ri, gi, bi + 1)[c], c101 = entry(ri + 1, gi, bi + 1)[c];
            const float c011 = entry(ri, gi + 1, bi + 1)[c], c111 = entry(ri + 1, gi + 1, bi + 1)[c];
            const float c00 = c000 + (c100 - c000) * rf, c10 = c010 + (c110 - c010) * rf;
            const float c01 = c001 + (c101 - c001) * rf, c11 = c011 + (c111 - c011) * rf;
            const float c0 = c00 + (c10 - c00) * gf, c1 = c01 + (c11 - c01) * gf;
            out[c] = c0 + (c1 - c0) * bf;
        }
    } else {
        // The cube splits into six tetrahedra along its main diagonal; pick the one holding the point.
        const float* c000 = entry(ri, gi, bi);
        const float* c111 = entry(ri + 1, gi + 1, bi + 1);
        const float *a, *bb;
        float w0, w1, w2, w3;
        if (rf > gf) {
            if (gf > bf) {
                a = entry(ri + 1, gi, bi), bb = entry(ri + 1, gi + 1, bi);
                w0 = 1 - rf, w1 = rf - gf, w2 = gf - bf, w3 = bf;
            } else if (rf > bf) {
                a = entry(ri + 1, gi, bi), bb = entry(ri + 1, gi, bi + 1);
                w0 = 1 - rf, w1 = rf - bf, w2 = bf - gf, w3 = gf;
            } else {
                a = entry(ri, gi, bi + 1), bb = entry(ri + 1, gi, bi + 1);
                w0 = 1 - bf, w1 = bf - rf, w2 = rf - gf, w3 = gf;
            }
        } else {
            if (bf > gf) {
                a = entry(ri, gi, bi + 1), bb = entry(ri, gi + 1, bi + 1);
                w0 = 1 - bf, w1 = bf - gf, w2 = gf - rf, w3 = rf;
            } else if (bf > rf) {
                a = entry(ri, gi + 1, bi), bb = entry(ri, gi + 1, bi + 1);
                w0 = 1 - gf, w1 = gf - bf, w2 = bf - rf, w3 = rf;
            } else {
                a = entry(ri, gi + 1, bi), bb = entry(ri + 1, gi + 1, bi);
                w0 = 1 - gf, w1 = gf - rf, w2 = rf - bf, w3 = bf;
            }
        }
        for (int c = 0; c < 3; ++c) out[c] = w0 * c000[c] + w1 * a[c] + w2 * bb[c] + w3 * c111[c];
    }
    r = out[0];
    g = out[1];
    b = out[2];
}
