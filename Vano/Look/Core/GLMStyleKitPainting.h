// What the style kit's drawings share: the bracketing of the painter's state, the paint operations (fill,
// stroke, image tiles, text in a box), the shapes and outline fitting, and the bundle's pictures. All in the
// kit's y-up user space; internal to the kit.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cmath>

class QPainter;

namespace GLMPainting {

// The sizes of the platform's system fonts the drawings were designed with, in points (pixels here).
inline constexpr qreal kSystemFontSize = 13;
inline constexpr qreal kSmallSystemFontSize = 11;

// The layout's floor and ceiling of sums like 0.575 * w + 0.5, taken as the decimal figures mean them: a result
// one ten-billionth short of a whole number (0.575 * 100 is 57.49999999999999 in binary) counts as that number.
inline qreal snapFloor(qreal value) { return std::floor(value + 1e-10); }
inline qreal snapCeil(qreal value) { return std::ceil(value - 1e-10); }

// Saves the painter's state and restores it when it goes: every transformation, clip and hint a drawing sets
// ends with it. In between the painter draws antialiased.
class SavedPainterState {
public:
    explicit SavedPainterState(QPainter& painter);
    ~SavedPainterState();
    SavedPainterState(const SavedPainterState&) = delete;
    SavedPainterState& operator=(const SavedPainterState&) = delete;

private:
    QPainter& painter_;
};

// Shapes; each is empty for a rectangle without area, so it draws nothing.
QPainterPath rectanglePath(const QRectF& rect);
// The same radius on both axes, at most half the shorter side.
QPainterPath roundedRectanglePath(const QRectF& rect, qreal radius);
// Inscribed in the rectangle.
QPainterPath ovalPath(const QRectF& rect);
// A closed polygon through the corners in order, filled by the non-zero rule.
QPainterPath polygonPath(const QList<QPointF>& corners);
// A closed polygon whose corners are rounded: each corner is cut the radius along its two edges (at most half
// of each) and a curve joins the cuts. Filled by the non-zero rule.
QPainterPath roundedPolygonPath(const QList<QPointF>& corners, qreal radius);
// The subpath running counter-clockwise (as seen with y upwards) or clockwise: the direction the non-zero rule
// needs to fill it or to keep it open inside another.
QPainterPath oriented(const QPainterPath& subpath, bool counterClockwise);
// The part of the box between the fractions of its width and of its height.
QRectF fractionOfBox(const QRectF& box, qreal left, qreal right, qreal bottom, qreal top);
// The artwork moved and scaled (by positive factors, so its subpaths keep their directions) so that its exact
// bounds become the box.
QPainterPath fittedToBox(const QPainterPath& artwork, const QRectF& box);
// The path with a point (fx, fy) of the unit square at (box.x + fx * box.w, box.y + fy * box.h).
QPainterPath inBox(const QPainterPath& unitPath, const QRectF& box);

// Fills the path with the colour; nothing for a colour that is not valid.
void fill(QPainter& painter, const QPainterPath& path, const QColor& color);

struct Stroke {
    qreal width = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    qreal miterLimit = 10;
    QList<qreal> dashPattern;  // in points, on and off; empty: solid
};
// Strokes the path with the colour; nothing for a colour that is not valid or a width that is not finite.
void stroke(QPainter& painter, const QPainterPath& path, const QColor& color, const Stroke& style = Stroke());

// Fills the area with the picture repeated at its own size, the first copy's bottom left at the origin, each
// copy upright.
void tileImage(QPainter& painter, const QPainterPath& area, const QImage& image, const QPointF& origin);
// Draws the picture upright at its own size with its bottom left at the point.
void drawImageUpright(QPainter& painter, const QImage& image, const QPointF& bottomLeft);

// Whether the process can lay out text: fonts come from a graphical application.
bool canDrawText();
// The application's font at the size.
QFont systemFontOfSize(qreal points);
// The family when it is installed, else the application's font, at the size.
QFont fontNamedOfSize(const QString& family, qreal points);
// The height of the text laid out in lines of the width, breaking at words or, for a word too long, anywhere.
qreal textHeightForWidth(const QString& text, const QFont& font, qreal width);
// The text laid out in the box's width and centred vertically on the box, raised by `raise`, clipped to the
// box. Lines break as textHeightForWidth measures them.
void drawTextCentredInBox(QPainter& painter, const QString& text, const QRectF& box, const QFont& font,
                          const QColor& color, Qt::Alignment alignment, qreal raise);
// The text laid out in the box's width from the box's top, left-aligned, not clipped.
void drawTextFromTopOfBox(QPainter& painter, const QString& text, const QRectF& box, const QFont& font,
                          const QColor& color);

// The bundle's picture of that file name ("stripes.png"), read once per process. Null when the bundle has no
// such picture or it cannot be read, which is logged the first time it is asked for.
QImage bundleImageNamed(const QString& fileName);

}  // namespace GLMPainting
