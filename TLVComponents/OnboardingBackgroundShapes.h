// The three blob outlines of the onboarding background (TessoryOnboardingBackground) and the layers they make:
// each outline is closed and made of points given as fractions of the rectangle's width and height, so it scales
// with the rectangle in each direction separately (its origin is ignored). The outlines reach well beyond their
// rectangles, mostly below them.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>

namespace TLVComponents {

QPainterPath vector1Path(const QRectF& rect);
QPainterPath vector2Path(const QRectF& rect);
QPainterPath vector3Path(const QRectF& rect);

// One blob: its outline in its frame (centred on the canvas), moved by the offset, filled with the colour and
// blurred by the radius, in points.
struct OnboardingBackgroundLayer {
    QPainterPath (*path)(const QRectF&);
    QPointF offset;
    QSizeF frame;
    QColor color;
    qreal blurRadius;
};

struct TessoryOnboardingBackgroundLayout {
    static constexpr QSizeF canvas{385, 527};
    // Back to front: one magenta blob, two cyan ones.
    static const std::array<OnboardingBackgroundLayer, 3>& layers();
};

}  // namespace TLVComponents
