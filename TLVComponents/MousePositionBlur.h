// The rule of the pointer-following blur: how strongly a view is blurred for where the pointer is, strongest at a
// chosen point and fading linearly with distance, never below a floor. The widgets are in
// TLVComponents/UI/MousePositionBlur.h.
#pragma once

#include <QPointF>

namespace TLVComponents {

// Positions are offsets from the centre of the tracked area, x to the right and y downwards; lengths in points.
struct ConditionalBlur {
    qreal minRadius = 0;
    qreal maxRadius = 0;
    QPointF viewCenter;
    qreal maxDistance = 0;
    QPointF mousePosition;  // the last position reported; the centre until the pointer first moves

    // maxRadius at viewCenter, falling linearly to 0 at maxDistance from it, and never below minRadius. A
    // fraction that is not a number (0 / 0 where maxDistance is 0) counts as 0.
    qreal blurRadius() const;
};

}  // namespace TLVComponents
