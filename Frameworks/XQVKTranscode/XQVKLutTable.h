// A colour look-up table as the effects apply it: a cube (or three curves) of float RGB entries with the
// red index running fastest, and its trilinear or tetrahedral lookup.
#pragma once

#include <memory>
#include <vector>

namespace XQVKTranscode {

class LutTable {
public:
    enum class Interpolation { trilinear, tetrahedral };

    // A 3D table of size³ RGB triples (red fastest) or, with is3D false, size triples of per-channel curves.
    // Returns null when the entry count does not fit the size.
    static std::shared_ptr<const LutTable> make(int size, bool is3D, std::vector<float> rgb);
    static std::shared_ptr<const LutTable> identity(int size);

    int size() const { return size_; }
    bool is3D() const { return is3D_; }
    // Maps one colour with components in [0, 1] (values outside are clamped to the table's domain).
    void apply(float& r, float& g, float& b, Interpolation interpolation) const;

private:
    LutTable(int size, bool is3D, std::vector<float> rgb) : size_(size), is3D_(is3D), rgb_(std::move(rgb)) {}
    const float* entry(int r, int g, int b) const {
        return &rgb_[3 * (size_t(b) * size_ * size_ + size_t(g) * size_ + r)];
    }

    int size_;
    bool is3D_;
    std::vector<float> rgb_;
};

}  // namespace XQVKTranscode
