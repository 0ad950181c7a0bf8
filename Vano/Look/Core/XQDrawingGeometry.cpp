/*
 * Turns sizes and rectangles into the places where controls draw. The finiteness test guards the
 * aspect fit and the edge snapping, so bad numbers end as an empty rectangle before any division
 * or rounding. Snapping for lines takes two steps: the edges move to whole coordinates, then the
 * result shifts by half a pixel. The slider functions only move edges and leave checking to their
 * callers.
 */
#include "Vano/Look/Core/XQDrawingGeometry.h"

#include <cmath>

namespace {

bool isFinite(const QRectF& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

// One edge moved to a whole coordinate. "Inward" depends on which side the edge is: a minimum edge moves up
// to the next whole number, a maximum edge down.
qreal alignedEdge(qreal value, bool isMinimum, bool inward, bool outward, bool nearest) {
    // When several options are set for one edge, inward wins over outward, and outward over
    // nearest.
    if (inward) return isMinimum ? std::ceil(value) : std::floor(value);
    if (outward) return isMinimum ? std::floor(value) : std::ceil(value);
    // Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would
    // give -3.
    if (nearest) return std::floor(value + 0.5);
    return value;
}

}  // namespace

bool hasDrawableArea(const QRectF& rect) { return isFinite(rect) && rect.width() > 0 && rect.height() > 0; }

QRectF resizedRectForContentInBounds(const QSizeF& contentSize, const QRectF& bounds) {
    const QPointF centre = isFinite(bounds) ? bounds.center() : QPointF();
    // Testing both sizes first keeps a zero width or ratio out of the divisions below.
    if (!hasDrawableArea(QRectF(QPointF(0, 0), contentSize)) || !hasDrawableArea(bounds))
        return QRectF(centre, QSizeF(0, 0));
    const float contentRatio = float(contentSize.height() / contentSize.width());
    const float boundsRatio = float(bounds.height() / bounds.width());
    QSizeF fitted;
    // Ratios are height over width. Content 200 x 100 (0.5) in bounds 100 x 100 (1) takes the full
    // width and becomes 100 x 50; content 100 x 200 (2) takes the full height and becomes 50 x
    // 100.
    if (boundsRatio > contentRatio) {
        fitted = QSizeF(bounds.width(), qreal(contentRatio) * bounds.width());
    } else {
        fitted = QSizeF(bounds.height() / qreal(contentRatio), bounds.height());
    }
    return QRectF(centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2, fitted.width(), fitted.height());
}

QRectF integralRectWithOptions(const QRectF& rect, XQAlignmentOptions options) {
    if (!isFinite(rect)) return QRectF();
    // A negative width or height is turned round first, so left and top really are the minimum
    // edges that the options name.
    const QRectF r = rect.normalized();
    using O = XQAlignmentOption;
    const qreal minX = alignedEdge(r.left(), true, options & O::alignMinXInward, options & O::alignMinXOutward,
                                   options & O::alignMinXNearest);
    const qreal minY = alignedEdge(r.top(), true, options & O::alignMinYInward, options & O::alignMinYOutward,
                                   options & O::alignMinYNearest);
    const qreal maxX = alignedEdge(r.right(), false, options & O::alignMaxXInward, options & O::alignMaxXOutward,
                                   options & O::alignMaxXNearest);
    const qreal maxY = alignedEdge(r.bottom(), false, options & O::alignMaxYInward, options & O::alignMaxYOutward,
                                   options & O::alignMaxYNearest);
    // An x range of 0.2 to 0.8 aligned inward gives edges 1 and 0; the width of -1 is raised to 0.
    return QRectF(minX, minY, std::max<qreal>(maxX - minX, 0), std::max<qreal>(maxY - minY, 0));
}

QRectF alignRectForDrawing(const QRectF& rect, XQAlignmentOptions options, bool flipped) {
    const QRectF integral = integralRectWithOptions(rect, options);
    return integral.translated(0.5, flipped ? 0.5 : -0.5);
}

QRectF styledSliderKnobRect(const QRectF& knobRect) {
    // In a knob rectangle narrower than 10 the inset is negative and the knob grows: width 8 gives
    // dx = -1, and the result is again 10 wide.
    const float dx = float(0.5 * knobRect.width()) - 5.0f;
    const float dy = float(0.5 * knobRect.height()) - 7.5f;
    return knobRect.adjusted(dx, dy, -dx, -dy);
}

QRectF styledSliderBarRect(const QRectF& trackRect) {
    // A 100 x 21 track gives dy = 10.5 - 1.5 = 9, so the bar is (1, 9, 98, 3) from the track's
    // origin.
    const float dy = float(0.5 * trackRect.height()) - 1.5f;
    return trackRect.adjusted(1, dy, -1, -dy);
}
