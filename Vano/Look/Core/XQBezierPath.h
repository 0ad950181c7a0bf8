// An outline as the look's drawings build it: moves, lines, cubic curves and explicit closes, with the width
// its stroke has. QPainterPath records a close only as a line back to the start, so this keeps the elements
// as given and hands Qt a QPainterPath to draw (painterPath) or to keep (quartzPath).
//
// The drawing operations below (inner shadow, blur, inside stroke) serve the windows and views that outline
// boxes; they draw with the painter they are given and leave its state as they found it. Coordinates are the
// painter's; shadow offsets have y upwards, as the look writes them.
#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <optional>

#include "Vano/Style/XQTextAttributes.h"

class QPainter;

// The edges of a rectangle, by the values the look's rules use.
enum class XQRectEdge : int { minX = 0, minY = 1, maxX = 2, maxY = 3 };

class XQBezierPath {
public:
    enum class ElementType { moveTo, lineTo, curveTo, closePath };
    struct Element {
        ElementType type = ElementType::moveTo;
        QPointF point;  // the end point; none for a close
        QPointF controlPoint1;
        QPointF controlPoint2;

        bool operator==(const Element&) const = default;
    };

    XQBezierPath() = default;
    // The rectangle's outline, closed.
    static XQBezierPath rect(const QRectF& rect);
    // The elements of a QPainterPath (a rounded rectangle, an ellipse, text), with its fill rule. QPainterPath
    // keeps a close as a line back to the start, so that is what the outline has.
    static XQBezierPath fromPainterPath(const QPainterPath& path);
    // A triangle with its base on the named edge and its apex at the middle of the opposite edge: a move and
    // two lines, left open. The points are the rectangle's numbers as given (for Qt's y-down coordinates,
    // the minimum-y edge is the top). An edge outside the four gives an empty path.
    static XQBezierPath triangleInRect(const QRectF& rect, XQRectEdge edge);

    void moveTo(const QPointF& point);
    void lineTo(const QPointF& point);
    void curveTo(const QPointF& end, const QPointF& controlPoint1, const QPointF& controlPoint2);
    void closePath();

    const QList<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.isEmpty(); }
    // The width a stroke of the path has, 1 unless set.
    qreal lineWidth() const { return lineWidth_; }
    void setLineWidth(qreal width) { lineWidth_ = width; }
    Qt::FillRule windingRule() const { return windingRule_; }
    void setWindingRule(Qt::FillRule rule) { windingRule_ = rule; }
    // The rectangle that holds every point, control points included.
    QRectF bounds() const;

    // The elements as a QPainterPath, with the winding rule; a close closes its subpath.
    QPainterPath painterPath() const;

    // The path for keeping or handing on: none for a path without elements. Elements are copied in order; when
    // the path does not end with a close and a line or curve was drawn after its last close, the last
    // subpath is closed. Earlier open subpaths stay open, and a path of moves only closes nothing.
    std::optional<QPainterPath> quartzPath() const;

    // A shadow along the inside of the outline: the shadow the outside of the path would cast, moved by the
    // shadow's offset and blurred, seen only within the path. Nothing for a shadow without a colour or a
    // path without area.
    void fillWithInnerShadow(QPainter& painter, const XQShadow& shadow) const;
    // The path filled with the colour and blurred by the radius, in place; nothing outside the bounds grown
    // by the radius is painted.
    void drawBlurWithColorRadius(QPainter& painter, const QColor& color, qreal radius) const;
    // Strokes the path with the painter's pen at twice the path's line width, clipped to the path (replacing
    // the painter's clip), so the visible stroke is lineWidth() wide and lies inside the outline.
    void strokeInside(QPainter& painter) const;
    // As strokeInside, also clipped to the rectangle when it has a width and a height.
    void strokeInsideWithinRect(QPainter& painter, const QRectF& clipRect) const;

    bool operator==(const XQBezierPath&) const = default;

private:
    QList<Element> elements_;
    qreal lineWidth_ = 1;
    Qt::FillRule windingRule_ = Qt::WindingFill;
};
