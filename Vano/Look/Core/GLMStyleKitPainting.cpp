/*
 * Builds outlines and puts them on a painter as fills, strokes, image tiles, pictures and text,
 * all for a user space in which y grows upwards. The shape functions return an empty path when
 * there is nothing to draw, and the paint functions do nothing for an empty path, so drawings can
 * chain the two without testing in between. Text and pictures need y running down, so they are
 * drawn inside a saved state that flips the axis about their own rectangle. Text is first broken
 * into lines to learn its height, then placed. The one state kept between calls is the cache of
 * bundle pictures, which a mutex guards.
 */
#include "Vano/Look/Core/GLMStyleKitPainting.h"

#include <QBrush>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <QTransform>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "PellixKit/Core/ResourceBundle.h"
#include "Vano/Look/Core/GLMStyleKit.h"
#include "Vano/Look/Core/XQDrawingGeometry.h"

namespace GLMPainting {

// The state is saved before the hint is set, so the restore in the destructor takes the hint back
// too. Painter states form a stack: a drawing's own save and restore calls must balance while this
// object lives, and the painter must outlive it.
SavedPainterState::SavedPainterState(QPainter& painter) : painter_(painter) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
}

SavedPainterState::~SavedPainterState() { painter_.restore(); }

QPainterPath rectanglePath(const QRectF& rect) {
    QPainterPath path;
    if (hasDrawableArea(rect)) path.addRect(rect);
    return path;
}

QPainterPath roundedRectanglePath(const QRectF& rect, qreal radius) {
    QPainterPath path;
    if (!hasDrawableArea(rect)) return path;
    // The limit turns a radius that is too large into a capsule's round ends: 8 in a rectangle of
    // 100 by 10 becomes 5.
    const qreal limited = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, limited, limited);
    return path;
}

QPainterPath ovalPath(const QRectF& rect) {
    QPainterPath path;
    if (hasDrawableArea(rect)) path.addEllipse(rect);
    return path;
}

QPainterPath polygonPath(const QList<QPointF>& corners) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Without a first corner there is nowhere to move to, so the path is returned empty.
    if (corners.isEmpty()) return path;
    path.moveTo(corners.first());
    for (qsizetype i = 1; i < corners.size(); ++i) path.lineTo(corners[i]);
    path.closeSubpath();
    return path;
}

QPainterPath roundedPolygonPath(const QList<QPointF>& corners, qreal radius) {
    const qsizetype count = corners.size();
    // Fewer than three corners enclose nothing that could be rounded, so they take the plain
    // route.
    if (count < 3) return polygonPath(corners);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // A cubic whose control points lie 55 % of the way to the corner is close to a circular arc for right
    // angles and stays inside the corner for any other.
    constexpr qreal kRoundness = 0.55;
    // Finds the point on an edge where the rounding begins. With a radius of 1.2, an edge 10 long
    // is cut at 0.12 of its length. Half the edge is the limit, so the cuts from its two ends meet
    // at most in the middle and don't cross. Two equal corners give an edge of length 0, where the
    // corner itself is returned instead of dividing by zero.
    const auto cut = [radius](const QPointF& corner, const QPointF& toward) {
        const QPointF edge = toward - corner;
        const qreal length = std::hypot(edge.x(), edge.y());
        return length > 0 ? corner + edge * (std::min(radius, length / 2) / length) : corner;
    };
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF corner = corners[i];
        // Adding count before taking the remainder keeps the index from going negative at the
        // first corner, whose predecessor is the last one.
        const QPointF cutIn = cut(corner, corners[(i + count - 1) % count]);
        const QPointF cutOut = cut(corner, corners[(i + 1) % count]);
        if (i == 0) {
            path.moveTo(cutIn);
        } else {
            path.lineTo(cutIn);
        }
        path.cubicTo(cutIn + (corner - cutIn) * kRoundness, cutOut + (corner - cutOut) * kRoundness, cutOut);
    }
    // Closing draws the straight piece from the last corner's curve back to the first corner's
    // cut.
    path.closeSubpath();
    return path;
}

QPainterPath oriented(const QPainterPath& subpath, bool counterClockwise) {
    // The sign of the enclosed area (shoelace formula) tells the direction.
    qreal twiceArea = 0;
    // Curves are flattened to polygons here for measuring; the returned path keeps them. A square
    // through (0,0), (1,0), (1,1), (0,1) sums to 2, which is positive and so counter-clockwise
    // with y upwards.
    for (const QPolygonF& polygon : subpath.toSubpathPolygons()) {
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF& a = polygon[i];
            // The remainder joins the last point to the first. If the polygon already repeats its
            // first point, that pair is equal and adds 0.
            const QPointF& b = polygon[(i + 1) % polygon.size()];
            twiceArea += a.x() * b.y() - b.x() * a.y();
        }
    }
    QPainterPath result = (twiceArea > 0) == counterClockwise ? subpath : subpath.toReversed();
    result.setFillRule(subpath.fillRule());
    return result;
}

QRectF fractionOfBox(const QRectF& box, qreal left, qreal right, qreal bottom, qreal top) {
    // A box at the origin of 100 by 50 with the fractions 0.25, 0.75, 0.2, 0.6 gives (25, 10, 50,
    // 20). The fractions aren't limited to 0..1.
    return QRectF(box.x() + left * box.width(), box.y() + bottom * box.height(), (right - left) * box.width(),
                  (top - bottom) * box.height());
}

QPainterPath fittedToBox(const QPainterPath& artwork, const QRectF& box) {
    const QRectF bounds = artwork.boundingRect();
    // Both sides of the bounds are divisors below, so flat or empty artwork can't be scaled to a
    // box.
    if (!hasDrawableArea(bounds)) return QPainterPath();
    QTransform fit;
    // QTransform applies the last call first: a point is moved so the artwork's corner lies at the
    // origin, then scaled, then moved to the box. In another order the scaling would shift the
    // artwork as well.
    fit.translate(box.left(), box.top());
    fit.scale(box.width() / bounds.width(), box.height() / bounds.height());
    fit.translate(-bounds.left(), -bounds.top());
    return fit.map(artwork);
}

QPainterPath inBox(const QPainterPath& unitPath, const QRectF& box) {
    return QTransform(box.width(), 0, 0, box.height(), box.x(), box.y()).map(unitPath);
}

void fill(QPainter& painter, const QPainterPath& path, const QColor& color) {
    if (!color.isValid() || path.isEmpty()) return;
    painter.fillPath(path, color);
}

void stroke(QPainter& painter, const QPainterPath& path, const QColor& color, const Stroke& style) {
    // A width of 0 is let through: Qt draws it as a line one device pixel wide.
    if (!color.isValid() || path.isEmpty() || !std::isfinite(style.width) || style.width < 0) return;
    QPen pen(color, style.width, Qt::SolidLine, style.cap, style.join);
    pen.setMiterLimit(style.miterLimit);
    if (!style.dashPattern.isEmpty() && style.width > 0) {
        // Qt measures dashes in pen widths.
        QList<qreal> inWidths;
        // A pattern of 14 on and 12 off with a width of 2 becomes 7 and 6. The test for a width
        // above 0 keeps this division defined.
        for (const qreal length : style.dashPattern) inWidths.append(length / style.width);
        pen.setDashPattern(inWidths);
    }
    painter.strokePath(path, pen);
}

void tileImage(QPainter& painter, const QPainterPath& area, const QImage& image, const QPointF& origin) {
    if (image.isNull() || area.isEmpty()) return;
    // The texture is read one image pixel a texel; the brush's transform scales a picture of a higher pixel
    // ratio down to its size in points and turns it upright in the y-up space, rows starting at the bottom.
    const qreal ratio = image.devicePixelRatio();
    QImage texture = image;
    // The ratio is changed on a copy, so the caller's picture keeps its own.
    texture.setDevicePixelRatio(1);
    const qreal tileHeight = image.height() / ratio;
    QBrush brush(texture);
    // The negative scale needs the shift by one tile's height: for 40 rows at a ratio of 2, row 0
    // lands 20 points above the origin and the last row ends at the origin.
    brush.setTransform(QTransform(1 / ratio, 0, 0, -1 / ratio, origin.x(), origin.y() + tileHeight));
    painter.fillPath(area, brush);
}

void drawImageUpright(QPainter& painter, const QImage& image, const QPointF& bottomLeft) {
    if (image.isNull()) return;
    const QRectF rect(bottomLeft, image.deviceIndependentSize());
    painter.save();
    flipToYUp(painter, rect);  // the flip about the rectangle undoes the y-up flip there
    painter.drawImage(rect, image);
    painter.restore();
}

bool canDrawText() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

QFont systemFontOfSize(qreal points) {
    QFont font = QGuiApplication::font();
    // Qt refuses a pixel size of 0 or less, so small sizes are raised to 1; 12.5 rounds to 13.
    font.setPixelSize(std::max(1, qRound(points)));
    return font;
}

QFont fontNamedOfSize(const QString& family, qreal points) {
    // QFont takes an unknown family name without complaint and substitutes another, so the family
    // is looked up first.
    if (!QFontDatabase::hasFamily(family)) return systemFontOfSize(points);
    QFont font(family);
    font.setPixelSize(std::max(1, qRound(points)));
    return font;
}

namespace {

// Lines of the width from y = 0 down, as the platform's line-fragment layout breaks them: at words, and
// anywhere in a word longer than a line.
qreal layOutLines(QTextLayout& layout, qreal width, Qt::Alignment alignment) {
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the height is read: it decides how much text the line
        // takes, and the next line starts where this one ends.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// Draws the laid-out text with its first line's top at the rectangle's top (y-up: its top edge is y + h).
void drawLayoutFromTop(QPainter& painter, QTextLayout& layout, const QRectF& rect, const QColor& color) {
    painter.save();
    flipToYUp(painter, rect);  // upright text: y runs down from the rectangle's top in here
    painter.setPen(color);
    // Flipped about the rectangle, its upper edge lies at y = rect.y(), so topLeft() is the right
    // start even though it names the lower corner in the space outside.
    layout.draw(&painter, rect.topLeft());
    painter.restore();
}

}  // namespace

qreal textHeightForWidth(const QString& text, const QFont& font, qreal width) {
    QTextLayout layout(text, font);
    return layOutLines(layout, width, Qt::AlignLeft);
}

void drawTextCentredInBox(QPainter& painter, const QString& text, const QRectF& box, const QFont& font,
                          const QColor& color, Qt::Alignment alignment, qreal raise) {
    if (!color.isValid() || !hasDrawableArea(box)) return;
    QTextLayout layout(text, font);
    const qreal height = layOutLines(layout, box.width(), alignment);
    // With a box 20 high at y 0, text 16 high and a raise of 2, the text's bottom is at 10 - 8 + 2
    // = 4 and its top at 20.
    const QRectF textRect(box.x(), box.y() + box.height() / 2 - height / 2 + raise, box.width(), height);
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    drawLayoutFromTop(painter, layout, textRect, color);
    painter.restore();
}

void drawTextFromTopOfBox(QPainter& painter, const QString& text, const QRectF& box, const QFont& font,
                          const QColor& color) {
    if (!color.isValid() || !hasDrawableArea(box)) return;
    QTextLayout layout(text, font);
    layOutLines(layout, box.width(), Qt::AlignLeft);
    drawLayoutFromTop(painter, layout, box, color);
}

QImage bundleImageNamed(const QString& fileName) {
    static std::mutex mutex;
    static QHash<QString, QImage> read;
    // The lock is held through the file read, so two threads asking for the same picture don't
    // both load it.
    std::lock_guard lock(mutex);
    const auto found = read.constFind(fileName);
    if (found != read.constEnd()) return *found;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QUrl url = PellixKit::Bundle::module().urlForResource(QStringLiteral("images/") + fileName.left(dot),
                                                                fileName.mid(dot + 1));
    const QImage image = url.isEmpty() ? QImage() : QImage(url.toLocalFile());
    if (image.isNull())
        PLXLogWarning("The picture %s is missing from the bundle; drawn without it", qPrintable(fileName));
    // A null image is stored as well, which is why a missing picture is looked for and logged
    // once.
    read.insert(fileName, image);
    return image;
}

}  // namespace GLMPainting
