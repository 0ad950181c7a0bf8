/*
 * Records an outline as a list of elements and replays it into a QPainterPath whenever Qt needs
 * one. The builders append to that list, and the bounds, shadow, blur and stroke operations all
 * start from a fresh replay, so later edits are picked up without a cache to invalidate. The two
 * shadow operations share one course: paint a black mask over a grown area, blur it, colour it,
 * then draw it back through a clip.
 */
#include "Vano/Look/Core/XQBezierPath.h"

#include <QPainter>
#include <cmath>

#include "Vano/Look/Core/XQDrawingGeometry.h"
#include "Vano/Look/Core/XQShadowDrawing.h"

namespace {

// The one place where an element becomes Qt calls, shared by painterPath and quartzPath. Qt takes
// both control points before the end point, while curveTo on the outline takes the end first.
void append(QPainterPath& path, const XQBezierPath::Element& element) {
    switch (element.type) {
        case XQBezierPath::ElementType::moveTo:
            path.moveTo(element.point);
            break;
        case XQBezierPath::ElementType::lineTo:
            path.lineTo(element.point);
            break;
        case XQBezierPath::ElementType::curveTo:
            path.cubicTo(element.controlPoint1, element.controlPoint2, element.point);
            break;
        case XQBezierPath::ElementType::closePath:
            path.closeSubpath();
            break;
    }
}

}  // namespace

XQBezierPath XQBezierPath::rect(const QRectF& rect) {
    XQBezierPath path;
    path.moveTo(rect.topLeft());
    path.lineTo(rect.topRight());
    path.lineTo(rect.bottomRight());
    path.lineTo(rect.bottomLeft());
    path.closePath();
    return path;
}

XQBezierPath XQBezierPath::fromPainterPath(const QPainterPath& path) {
    XQBezierPath outline;
    outline.setWindingRule(path.fillRule());
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo()) {
            outline.moveTo(element);
        } else if (element.isLineTo()) {
            outline.lineTo(element);
        } else if (element.isCurveTo() && i + 2 < path.elementCount()) {
            // A curve is its first control point followed by two data elements: the second control point
            // and the end.
            outline.curveTo(path.elementAt(i + 2), element, path.elementAt(i + 1));
            // Steps over the two data elements just read; the loop's own increment then lands on
            // the next real element.
            i += 2;
        }
    }
    return outline;
}

// The base runs from a to b and the apex sits halfway along the opposite edge. For a rectangle at
// 0, 0 that is 10 wide and 20 high, minX gives a base from (0, 0) to (0, 20) and an apex at (10,
// 10).
XQBezierPath XQBezierPath::triangleInRect(const QRectF& rect, XQRectEdge edge) {
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    QPointF a, b, apex;
    switch (edge) {
        case XQRectEdge::minX:
            a = {x, y}, b = {x, y + h}, apex = {x + w, y + h / 2};
            break;
        case XQRectEdge::minY:
            a = {x, y}, b = {x + w, y}, apex = {x + w / 2, y + h};
            break;
        case XQRectEdge::maxX:
            a = {x + w, y}, b = {x + w, y + h}, apex = {x, y + h / 2};
            break;
        case XQRectEdge::maxY:
            a = {x, y + h}, b = {x + w, y + h}, apex = {x + w / 2, y};
            break;
        default:
            return XQBezierPath();
    }
    XQBezierPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(apex);
    return path;
}

void XQBezierPath::moveTo(const QPointF& point) { elements_.append(Element{ElementType::moveTo, point, {}, {}}); }

void XQBezierPath::lineTo(const QPointF& point) { elements_.append(Element{ElementType::lineTo, point, {}, {}}); }

void XQBezierPath::curveTo(const QPointF& end, const QPointF& controlPoint1, const QPointF& controlPoint2) {
    elements_.append(Element{ElementType::curveTo, end, controlPoint1, controlPoint2});
}

// A close has no point of its own, so its three points stay at their defaults and any two closes
// compare equal.
void XQBezierPath::closePath() { elements_.append(Element{ElementType::closePath, {}, {}, {}}); }

// Control points can lie beyond the curve itself, so this may be larger than the visible shape;
// the masks below are sized from it.
QRectF XQBezierPath::bounds() const { return painterPath().controlPointRect(); }

QPainterPath XQBezierPath::painterPath() const {
    QPainterPath path;
    path.setFillRule(windingRule_);
    for (const Element& element : elements_) append(path, element);
    return path;
}

std::optional<QPainterPath> XQBezierPath::quartzPath() const {
    if (elements_.isEmpty()) return std::nullopt;
    QPainterPath path;
    path.setFillRule(windingRule_);
    // Starts true so that a path of moves only is left alone. Move, line, move ends with false and
    // gets a close; move, line, close, move ends with true and does not.
    bool closed = true;
    for (const Element& element : elements_) {
        append(path, element);
        if (element.type == ElementType::lineTo || element.type == ElementType::curveTo) closed = false;
        if (element.type == ElementType::closePath) closed = true;
    }
    if (elements_.last().type != ElementType::closePath && !closed) path.closeSubpath();
    return path;
}

void XQBezierPath::fillWithInnerShadow(QPainter& painter, const XQShadow& shadow) const {
    const QRectF shapeBounds = bounds();
    if (!hasDrawableArea(shapeBounds) || !shadow.color.isValid() || shadow.color.alpha() == 0) return;
    const qreal blur = std::max<qreal>(shadow.blurRadius, 0);
    // The mask is drawn shifted by the offset, so it needs that much extra on each side besides
    // the blur. With an x offset of 3 and a blur of 4 it grows by 7, and after the shift its left
    // edge still lies 4 beyond the shape.
    const qreal dx = std::abs(shadow.offset.x()) + blur;
    const qreal dy = std::abs(shadow.offset.y()) + blur;
    const QRectF area = shapeBounds.adjusted(-dx, -dy, dx, dy);
    const QPainterPath shape = painterPath();
    QImage mask = shadowMaskImage(painter, area);
    if (mask.isNull()) return;
    {
        // The outside of the path within the area casts the shadow; the blur treats the area's border as
        // continuing outwards, so the outside stays solid up to the edges.
        QPainterPath outside;
        // With odd-even filling, a point inside a simple outline is enclosed twice, by the
        // rectangle and by the shape, and stays empty; a point outside the shape is enclosed once
        // and is filled.
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(area);
        outside.addPath(shape);
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        // Moves the area's top left corner to the image's origin. The block ends this painter
        // before the mask is blurred.
        maskPainter.translate(-area.topLeft());
        maskPainter.fillPath(outside, Qt::black);
    }
    // The blur is given in the painter's units and the mask is in device pixels: 4 at a ratio of 2
    // becomes 8.
    blurImage(mask, blur * mask.devicePixelRatio());
    colorizeMask(mask, shadow.color);
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    // The offset's y points up and the painter's points down, hence the minus sign.
    painter.drawImage(area.topLeft() + QPointF(shadow.offset.x(), -shadow.offset.y()), mask);
    painter.restore();
}

void XQBezierPath::drawBlurWithColorRadius(QPainter& painter, const QColor& color, qreal radius) const {
    // A radius that is negative, infinite or not a number counts as 0, which keeps the area finite
    // for a finite path.
    const qreal spread = std::isfinite(radius) ? std::max<qreal>(radius, 0) : 0;
    const QRectF area = bounds().adjusted(-spread, -spread, spread, spread);
    if (!hasDrawableArea(area) || !color.isValid() || color.alpha() == 0) return;
    const QPainterPath shape = painterPath();
    QImage mask = shadowMaskImage(painter, area);
    if (mask.isNull()) return;
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.translate(-area.topLeft());
        maskPainter.fillPath(shape, Qt::black);
    }
    blurImage(mask, spread * mask.devicePixelRatio());
    colorizeMask(mask, color);
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.drawImage(area.topLeft(), mask);
    painter.restore();
}

// The empty rectangle fails the size test in strokeInsideWithinRect, so only the path clips.
void XQBezierPath::strokeInside(QPainter& painter) const { strokeInsideWithinRect(painter, QRectF()); }

void XQBezierPath::strokeInsideWithinRect(QPainter& painter, const QRectF& clipRect) const {
    const QPainterPath shape = painterPath();
    painter.save();
    QPen pen = painter.pen();
    // A stroke is centred on the outline, so half of it falls outside and is clipped away: a line
    // width of 1 needs a pen of 2.
    pen.setWidthF(2 * qreal(float(lineWidth_)));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setClipPath(shape, Qt::ReplaceClip);
    if (clipRect.width() > 0 && clipRect.height() > 0) painter.setClipRect(clipRect, Qt::IntersectClip);
    painter.drawPath(shape);
    painter.restore();
}
