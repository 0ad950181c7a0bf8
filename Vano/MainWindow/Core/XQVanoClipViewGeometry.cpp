/*
 * Works out the outlines and frames by which the clip views are laid out, from the numbers passed
 * in and without keeping state. The pointed box takes two steps: the bounds become inset edges,
 * limited for short boxes, and a path is then traced along them. The split view's frames all
 * follow from one divider position, and the information band is placed from the tile above it.
 */
#include "Vano/MainWindow/Core/XQVanoClipViewGeometry.h"

#include <algorithm>

XQVanoPointedBoxShape::Edges XQVanoPointedBoxShape::edgesIn(const QRectF& bounds) const {
    const QRectF inset = bounds.adjusted(2, 2, -2, -2);
    Edges edges{};
    edges.left = inset.left();
    edges.right = inset.right();
    edges.tipY = inset.top();
    edges.bottom = inset.bottom();
    // A box shorter than the arrow keeps the arrow and loses its body.
    edges.top = std::min(edges.tipY + arrowHeight, edges.bottom);
    // In a view 24 high the tip is at 2 and the bottom at 22, so the body's top is 22 too and the
    // radius falls to 0.
    edges.radius = std::min(edges.bottom - edges.top, cornerRadius);
    return edges;
}

QPainterPath XQVanoPointedBoxShape::pathIn(const QRectF& bounds) const {
    const Edges e = edgesIn(bounds);
    const double x = arrowX;
    const double h = arrowBaseWidth * 0.5;
    const double r = e.radius;
    QPainterPath path;
    path.moveTo(x + h, e.top);
    path.lineTo(e.right - r, e.top);
    // Both control points lie on the corner itself, which gives a tighter bend than a quarter
    // circle.
    path.cubicTo(e.right, e.top, e.right, e.top, e.right, e.top + r);
    path.lineTo(e.right, e.bottom - r);
    path.cubicTo(e.right, e.bottom, e.right, e.bottom, e.right - r, e.bottom);
    path.lineTo(e.left + r, e.bottom);
    path.cubicTo(e.left, e.bottom, e.left, e.bottom, e.left, e.bottom - r);
    path.lineTo(e.left, e.top + r);
    path.cubicTo(e.left, e.top, e.left, e.top, e.left + r, e.top);
    path.lineTo(x - h, e.top);
    path.lineTo(x, e.tipY);
    path.lineTo(x + h, e.top);
    path.closeSubpath();
    return path;
}

double XQVanoSplitGeometry::clampedPosition(double position) { return std::max(position, minimumPosition); }

QRectF XQVanoSplitGeometry::leftPaneFrame(const QRectF& bounds, double position, double dividerThickness) {
    // Position 200 with thickness 5 ends this pane 195 from the left edge; the right one begins at
    // 205.
    return QRectF(bounds.left(), bounds.top(), position - dividerThickness, bounds.height());
}

QRectF XQVanoSplitGeometry::rightPaneFrame(const QRectF& bounds, double position, double dividerThickness) {
    const double left = bounds.left() + position + dividerThickness;
    return QRectF(left, bounds.top(), bounds.right() - left, bounds.height());
}

QRectF XQVanoSplitGeometry::dividerArea(const QRectF& bounds, double position, double dividerThickness) {
    return QRectF(position - dividerThickness, 0, 2 * dividerThickness, bounds.height());
}

QRectF XQVanoSplitGeometry::gripRect(const QRectF& bounds, double position) {
    return QRectF(position - 1, bounds.height() / 2 - 10, 2, 20);
}

double XQVanoInfoPaneBand::arrowXForTile(const QRectF& tile) {
    return static_cast<float>(tile.x() + tile.width() * 0.5);
}

QRectF XQVanoInfoPaneBand::bandUnderTile(const QRectF& tile, double paneWidth, double paneHeight) {
    return QRectF(0, tile.y() + tile.height(), paneWidth, paneHeight);
}

QRectF XQVanoInfoPaneBand::visibleRectForOpening(const QRectF& tile) {
    // Uses the full open height, because the pane itself is still 1 high when its animation
    // starts.
    return QRectF(tile.x(), tile.y() + tile.height(), tile.width(), openHeight);
}
