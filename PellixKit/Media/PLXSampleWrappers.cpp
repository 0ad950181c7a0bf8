/*
 * Turns a description's fractional sides into checked whole counts, then derives row lengths for
 * new frames from them or tests them against the bytes a sample has.
 */
#include "PellixKit/Media/PLXSampleWrappers.h"

namespace PellixKit {

namespace detail {

std::optional<std::int64_t> wholeSide(double side) {
    // 2^47: no buffer is larger, so no side is longer.
    if (!std::isfinite(side) || side < 0 || side >= double(std::int64_t(1) << 47)) return std::nullopt;
    // Converting NaN or an out-of-range double would be undefined, so the test above must come
    // first; 2.9 becomes 2.
    return std::int64_t(side);
}

PLXVideoMediaDescription withRowBytes(const PLXVideoMediaDescription& description,
                                      const std::vector<std::int64_t>& rowBytes) {
    return PLXVideoMediaDescription(description.timing(), description.codec(), description.encodedSize(),
                                    description.displaySize(), rowBytes, description.colorspace());
}

bool rowsFit(std::int64_t rows, std::int64_t used, std::int64_t rowBytes, std::int64_t available) {
    if (rows < 1) return true;
    std::int64_t start = 0, end = 0;
    // The last row needs no padding: 3 rows of 8 bytes at stride 10 need 2 × 10 + 8 = 28. Overflow
    // counts as not fitting.
    return rowBytes >= used && !__builtin_mul_overflow(rows - 1, rowBytes, &start) &&
           !__builtin_add_overflow(start, used, &end) && end <= available;
}

std::optional<PLXRasterSides> rasterSides(const PLXVideoMediaDescription& description) {
    const std::optional<std::int64_t> width = wholeSide(description.encodedSize().width());
    const std::optional<std::int64_t> height = wholeSide(description.encodedSize().height());
    if (!width || !height) return std::nullopt;
    return PLXRasterSides{*width, *height};
}

}  // namespace detail

PLXVideoMediaDescription PLXSampleWrapperCbYCrY8::newDescription(const PLXVideoMediaDescription& description) {
    const std::int64_t w = detail::wholeSide(description.encodedSize().width()).value_or(0);
    std::int64_t rowBytes = description.rowBytes();
    // The condition itself stores the product: width 5 gives (2 + 1) × 4 = 12. A nonzero row
    // length is kept unchecked.
    if (rowBytes == 0 && __builtin_mul_overflow(w / 2 + w % 2, std::int64_t(4), &rowBytes)) rowBytes = 0;
    return detail::withRowBytes(description, {rowBytes});
}

bool PLXSampleWrapperCbYCrY8::holdsWholeFrame() const {
    const std::optional<detail::PLXRasterSides> sides = detail::rasterSides(sample_->description());
    if (!sides) return false;
    // An empty frame passes without the sample being locked.
    if (sides->width == 0 || sides->height == 0) return true;
    // Sides below 2^47 keep this product within 64 bits.
    return holdsRowsOf((sides->width / 2 + sides->width % 2) * 4, sides->height);
}

}  // namespace PellixKit
