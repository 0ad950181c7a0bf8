// The size a picture takes when it is fitted into a box, as the frame pump and the thumbnail generator reckon it:
// its aspect kept, both sides even.
#pragma once

#include <QSizeF>
#include <cmath>
#include <cstdint>
#include <optional>

namespace PellixKit {

// s = the smaller of boxWidth ÷ base width and boxHeight ÷ base height, in double precision; the sides are
// ⌊base width · s · 0.5⌋ · 2 and ⌊base height · s · 0.5⌋ · 2. The arithmetic as it falls: callers refuse what
// usablePixelSize refuses.
inline QSizeF fittedSize(const QSizeF& base, double boxWidth, double boxHeight) {
    const double s = std::fmin(boxWidth / base.width(), boxHeight / base.height());
    return {std::floor(base.width() * s * 0.5) * 2, std::floor(base.height() * s * 0.5) * 2};
}

// The largest side the kit fits a picture to: the widest frame its H.264 encoder opens, and far beyond any
// thumbnail. A larger one would be refused only after a frame of gigabytes had been scaled.
inline constexpr std::int64_t kPLXMaximumFittedSide = 16384;

// Pixel sides a fitted picture may have: whole, 1 to kPLXMaximumFittedSide. None otherwise.
struct PLXPixelSize {
    std::int64_t width;
    std::int64_t height;
    friend bool operator==(const PLXPixelSize&, const PLXPixelSize&) = default;
};
inline std::optional<PLXPixelSize> usablePixelSize(const QSizeF& size) {
    const auto usable = [](double side) {
        return side >= 1 && side <= double(kPLXMaximumFittedSide) && side == std::floor(side);
    };
    if (!usable(size.width()) || !usable(size.height())) return std::nullopt;
    return PLXPixelSize{std::int64_t(size.width()), std::int64_t(size.height())};
}

}  // namespace PellixKit
