// The kit's panels, plates, drop targets, button faces, progress bars, activity indicator, switch parts, tile
// view, two-device illustration and confetti, in y-up user space.
#include <QPainter>
#include <cmath>

#include "Vano/Look/Core/GLMStyleKit.h"
#include "Vano/Look/Core/GLMStyleKitPainting.h"
#include "Vano/Look/Core/XQDrawingGeometry.h"

namespace gp = GLMPainting;

namespace {

QColor panelColor(qreal red, qreal green, qreal blue, qreal alpha) { return QColor::fromRgbF(red, green, blue, alpha); }

const QColor& progressTrackColor() {
    static const QColor track = panelColor(0.113, 0.119, 0.13, 1);
    return track;
}

// The tiles' outline: the caller's width, round joins.
gp::Stroke tileOutline(qreal width) {
    gp::Stroke outline;
    outline.width = width;
    outline.join = Qt::RoundJoin;
    return outline;
}

// --- Drop zones ---

enum class DropZoneKind { dashed, clickable, active };

// Draws the three kinds of drop target, which share the plate and the badge square. The kind
// decides the dashes, the colour of the plate's outline and the glyph.
void drawDropZone(QPainter& painter, const QRectF& frame, DropZoneKind kind) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    const qreal x = frame.x();
    const qreal y = frame.y();
    const QPainterPath plate =
        gp::roundedRectanglePath(QRectF(x + 30, y + 30, frame.width() - 60, frame.height() - 60), 8);
    gp::fill(painter, plate, panelColor(1, 1, 1, 0.02));
    gp::Stroke plateStroke;
    plateStroke.width = 2;
    if (kind == DropZoneKind::dashed) {
        // The round caps reach half the line's width past each dash, so a dash of 14 looks 16 long
        // and a gap of 12 looks 10.
        plateStroke.cap = Qt::RoundCap;
        plateStroke.join = Qt::RoundJoin;
        plateStroke.dashPattern = {14, 12};
    }
    gp::stroke(painter, plate, kind == DropZoneKind::active ? GLMStyleKit::blue700() : panelColor(1, 1, 1, 0.25),
               plateStroke);

    // The same two constants place the badge on both axes.
    const qreal bx = x + gp::snapFloor(0.49706 * frame.width() - 14.9118);
    const qreal by = y + gp::snapFloor(0.49706 * frame.height() - 14.9118);
    gp::Stroke badgeStroke;
    badgeStroke.width = 2;
    gp::stroke(painter, gp::roundedRectanglePath(QRectF(bx + 0.5, by + 0.5, 30, 30), 8), GLMStyleKit::borderColor(),
               badgeStroke);

    // The glyph is measured from the badge's origin, not from the half-point-shifted square.
    QPainterPath glyph;
    glyph.setFillRule(Qt::WindingFill);
    if (kind == DropZoneKind::active) {
        // A downward arrow: y grows upwards, so the first corner, with the smallest y, is the tip,
        // and the shaft rises from 15 to 22.38.
        glyph = gp::polygonPath({{bx + 15.64, by + 8.94},
                                 {bx + 21.72, by + 15},
                                 {bx + 16.46, by + 15},
                                 {bx + 16.46, by + 22.38},
                                 {bx + 14.82, by + 22.38},
                                 {bx + 14.82, by + 15},
                                 {bx + 9.56, by + 15}});
    } else {
        // Two bars with rounded ends, overlapping in the middle: the non-zero rule fills the crossing.
        glyph.addRoundedRect(QRectF(bx + 8.94, by + 14.82, 13.44, 1.66), 0.83, 0.83);
        glyph.addRoundedRect(QRectF(bx + 14.82, by + 8.94, 1.66, 13.44), 0.83, 0.83);
    }
    glyph.setFillRule(Qt::WindingFill);
    gp::fill(painter, glyph, GLMStyleKit::white60());
}

// --- Eject faces ---

struct EjectMark {
    qreal triangleBase, triangleApex, barBottom, barTop;  // fractions of the glyph box's height
};

// Paints a gradient disc and, when a mark is given, the white eject glyph on it. No mark leaves
// the bare disc.
void drawEjectFace(QPainter& painter, const QRectF& frame, const GLMGradient& gradient,
                   const std::optional<EjectMark>& mark) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    const qreal x = frame.x();
    const qreal y = frame.y();
    // For whole sizes the disc ends exactly at the frame's top and leaves 2.22 points free below.
    // A frame of 24 by 24 gives a disc of 23.78 by 21.78 starting at y 2.22.
    const QRectF discRect(x, y + 2.22, gp::snapFloor(frame.width() - 0.5) + 0.78,
                          gp::snapFloor(frame.height() - 2.5) + 0.78);
    gradient.drawInBezierPathFromPointToPoint(painter, gp::ovalPath(discRect),
                                              QPointF(discRect.center().x(), discRect.bottom()),
                                              QPointF(discRect.center().x(), discRect.top()));
    if (!mark) return;
    const QRectF glyphBox(x, y + 2.22, frame.width() - 0.22, frame.height() - 2.22);
    // A frame can have an area and still be too small for the glyph: at a height of 2.22 or less
    // nothing is left of this box.
    if (!hasDrawableArea(glyphBox)) return;
    // The glyph is built in the unit square and stretched to the box by inBox, so it follows the
    // frame's proportions. The apex fraction is above the base, so the triangle points up.
    QPainterPath glyph =
        gp::polygonPath({{0.29975, mark->triangleBase}, {0.72757, mark->triangleBase}, {0.50658, mark->triangleApex}});
    glyph.addPath(gp::polygonPath(
        {{0.30007, mark->barBottom}, {0.73157, mark->barBottom}, {0.73157, mark->barTop}, {0.30007, mark->barTop}}));
    // In both marks passed here the bar ends below the triangle's base, so the shapes don't
    // overlap and the odd-even rule fills both.
    glyph.setFillRule(Qt::OddEvenFill);
    gp::fill(painter, gp::inBox(glyph, glyphBox), Qt::white);
}

// --- Switch ---

QPainterPath toggleCapsule() { return gp::roundedRectanglePath(QRectF(0, 0, 42, 21), 10.5); }

// --- Two-device illustration ---

// The small device's body: a slab with rounded corners, a little wider at the top where its screen sits.
QPainterPath smallDeviceBodyArtwork() {
    // Drawn in units of its own, 10 wide and 17 high, with the foot 9.4 wide. The size is of no
    // matter, because fittedToBox measures the rounded outline and scales it to the box it is
    // given.
    QPainterPath body = gp::roundedPolygonPath({{0.3, 0}, {9.7, 0}, {10, 17}, {0, 17}}, 1.2);
    body.setFillRule(Qt::OddEvenFill);
    return body;
}

// A rectangle whose four edges are snapped fractions of the size: floor(f * size + 0.5) from the origin.
QRectF snappedRect(qreal x, qreal y, qreal width, qreal height, qreal left, qreal right, qreal bottom, qreal top) {
    // The edges are snapped, not the width and height, so an edge depends on its own fraction
    // alone. At a width of 93, left 0.27273 gives 25 and right 0.94215 gives 88, a rectangle 63
    // wide. The origin itself isn't snapped.
    const qreal x0 = x + gp::snapFloor(left * width + 0.5);
    const qreal x1 = x + gp::snapFloor(right * width + 0.5);
    const qreal y0 = y + gp::snapFloor(bottom * height + 0.5);
    const qreal y1 = y + gp::snapFloor(top * height + 0.5);
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

void drawScreen(QPainter& painter, const QRectF& screen, const GLMGradient& gradient) {
    // As on the eject disc, bottom() is the upper edge in this space, so the gradient runs
    // downwards. A screen without area gives an empty path.
    gradient.drawInBezierPathFromPointToPoint(painter, gp::rectanglePath(screen),
                                              QPointF(screen.center().x(), screen.bottom()),
                                              QPointF(screen.center().x(), screen.top()));
}

// --- Confetti ---

void drawConfettiOval(QPainter& painter, const GLMGradient& gradient, const QPointF& translation, qreal rotation,
                      const QRectF& oval) {
    const gp::SavedPainterState state(painter);
    // The shift comes before the rotation, so the oval turns about the shifted point and not about
    // the picture's corner. With y upwards a positive angle turns counter-clockwise.
    painter.translate(translation);
    painter.rotate(rotation);
    // The gradient is painted inside the rotated space, so its direction turns along with the
    // oval.
    gradient.drawInBezierPathAngle(painter, gp::ovalPath(oval), -90);
}

}  // namespace

// --- Simple panels, lines and plates ---

void GLMStyleKit::drawWindowBackgroundViewWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    backgroundGradient().drawInRectAngle(painter, frame, -90);
}

void GLMStyleKit::drawDiskOverviewViewWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    gp::fill(painter, gp::rectanglePath(frame), diskViewColor());
}

void GLMStyleKit::drawFileCopyViewWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The fill starts one point left of the frame: a frame from 0 to 200 is painted from -1 to
    // 200. A clip at the frame's edge would hide that point.
    gp::fill(painter, gp::rectanglePath(frame.adjusted(-1, 0, 0, 0)), actionBackgroundColorSecond());
}

void GLMStyleKit::drawToolbarWithFrameWithGradient(QPainter& painter, const QRectF& frame,
                                                   const GLMGradient& gradient) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    gradient.drawInRectAngle(painter, frame, -90);
}

void GLMStyleKit::drawOverlayBackdropWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The alpha is changed on a copy, so the kit's own colour stays as it is.
    QColor darker = backgroundColorDarker();
    darker.setAlphaF(0.7);
    // The backdrop is clear at its start, reaches an opacity of 0.7 at 15 % of the way and keeps
    // it from there on, since no later stop follows.
    const GLMGradient backdrop(QGradientStops{{0.0, panelColor(0, 0, 0, 0)}, {0.15, darker}});
    backdrop.drawInRectAngle(painter, frame, -90);
}

void GLMStyleKit::drawTransportPaneRowWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The free 10 points are at the top, because the rectangle starts at the frame's lower edge. A
    // row 10 points high or lower gets no fill.
    gp::fill(painter, gp::rectanglePath(QRectF(frame.x(), frame.y(), frame.width(), frame.height() - 10)), color);
}

void GLMStyleKit::drawFileCopyTableRowWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // A filled rectangle one point high along the frame's upper edge, 20 points short of it on
    // both sides. A frame of 40 points or narrower has no line.
    const QRectF line(frame.x() + 20, frame.y() + frame.height() - 1, frame.width() - 40, 1);
    gp::fill(painter, gp::rectanglePath(line), borderColor());
}

void GLMStyleKit::drawDividerLineWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The line has always run 93 points past the frame's right edge; views rely on that overhang.
    QPainterPath line;
    // A stroke spreads to both sides of its path. Half a point up, the line one point wide covers
    // exactly y to y + 1 instead of half covering two rows.
    line.moveTo(frame.x(), frame.y() + 0.5);
    line.lineTo(frame.x() + frame.width() + 93, frame.y() + 0.5);
    gp::stroke(painter, line, white20());
}

void GLMStyleKit::drawViewDividerWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The line takes the first point of the frame's width; the rest is left untouched.
    borderGradient().drawInRectAngle(painter, QRectF(frame.x(), frame.y(), 1, frame.height()), -90);
}

void GLMStyleKit::drawDiskCollectionItemSelectedWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The inset of 15 points applies on each side, so a frame of 30 or less in either direction
    // shows no selection. One path serves the fill and the outline, which keeps them aligned.
    const QPainterPath item = gp::roundedRectanglePath(frame.adjusted(15, 15, -15, -15), 8);
    gp::fill(painter, item, panelColor(0, 0, 0, 0.21));
    gp::stroke(painter, item, lineColor());
}

void GLMStyleKit::drawTagWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    gp::fill(painter, gp::roundedRectanglePath(frame, 8), color);
}

void GLMStyleKit::drawAccessCodeFrameWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    gp::fill(painter, gp::roundedRectanglePath(frame, 7), color);
}

void GLMStyleKit::drawDiskLabelWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    gp::fill(painter, gp::roundedRectanglePath(frame, 2), diskLabel());
}

void GLMStyleKit::drawAutoLabelWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The inset of half a point keeps the whole stroke inside the frame: the outline is one point
    // wide and lies half on either side of its path.
    gp::stroke(painter, gp::roundedRectanglePath(frame.adjusted(0.5, 0.5, -0.5, -0.5), 2), Qt::white);
}

void GLMStyleKit::drawButtonNotificationWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The angle is the opposite of the -90 used for the panels, so the same stops run the other
    // way.
    defaultGradient().drawInBezierPathAngle(painter, gp::ovalPath(frame), 90);
}

void GLMStyleKit::drawBigButtonWithFrameWithGradient(QPainter& painter, const QRectF& frame,
                                                     const GLMGradient& gradient) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The face leaves 1 point at the sides, 3 below and 1 above: in a frame of 100 by 30 it is 98
    // by 26 at (1, 3).
    const QRectF face(frame.x() + 1, frame.y() + 3, frame.width() - 2, frame.height() - 4);
    // Tested again because the insets can use up a frame that has an area: a height of 4 passes
    // the first test and leaves a face of height 0.
    if (!hasDrawableArea(face)) return;
    gradient.drawInRectAngle(painter, face, -90);
    gp::stroke(painter, gp::rectanglePath(face), lineColor());
}

void GLMStyleKit::drawTransportAddButtonWithFrameWithColor(QPainter& painter, const QRectF& frame,
                                                           const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    const QPainterPath band =
        gp::roundedRectanglePath(QRectF(frame.x(), frame.y() + frame.height() - 40, frame.width(), 40), 8);
    gp::fill(painter, band, color);
    gp::stroke(painter, band, white10());
}

void GLMStyleKit::drawSelectableTileWithFrameWithColorWithLineColorWithLineWidth(QPainter& painter, const QRectF& frame,
                                                                                 const QColor& color,
                                                                                 const QColor& lineColor,
                                                                                 qreal lineWidth) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // With y upwards the second inset is the bottom one: 3 points below, 1 above and 2 at each
    // side. The outline is centred on this edge, so a wide line can use up that room.
    const QPainterPath tile = gp::roundedRectanglePath(frame.adjusted(2, 3, -2, -1), 8);
    gp::fill(painter, tile, color);
    // The name lineColor means the parameter here; it hides the kit's colour function of the same
    // name that other panels call.
    gp::stroke(painter, tile, lineColor, tileOutline(lineWidth));
}

// --- Drop zones ---

void GLMStyleKit::drawDropZoneViewWithFrame(QPainter& painter, const QRectF& frame) {
    drawDropZone(painter, frame, DropZoneKind::dashed);
}

void GLMStyleKit::drawClickableDropZoneViewWithFrame(QPainter& painter, const QRectF& frame) {
    drawDropZone(painter, frame, DropZoneKind::clickable);
}

void GLMStyleKit::drawActiveDropZoneViewWithFrame(QPainter& painter, const QRectF& frame) {
    drawDropZone(painter, frame, DropZoneKind::active);
}

// --- Eject button faces ---

void GLMStyleKit::drawEjectButtonWithFrame(QPainter& painter, const QRectF& frame) {
    // The four fractions are the triangle's base and apex, then the bar's bottom and top. At a
    // glyph box 21.78 high the triangle's base lies 10.7 points up.
    drawEjectFace(painter, frame, successGradient(), EjectMark{0.49109, 0.75, 0.33699, 0.42944});
}

void GLMStyleKit::drawEjectButtonBusyWithFrame(QPainter& painter, const QRectF& frame) {
    // The same mark moved down by 0.036 of the box's height in all four fractions, so the triangle
    // and the bar keep their sizes and distance.
    drawEjectFace(painter, frame, inactiveGradient(), EjectMark{0.45509, 0.71401, 0.30099, 0.39345});
}

void GLMStyleKit::drawEjectButtonStillBusyWithFrame(QPainter& painter, const QRectF& frame) {
    drawEjectFace(painter, frame, inactiveGradient(), std::nullopt);
}

// --- Progress bars ---

void GLMStyleKit::drawProgressBarTrackWithFrameProgressBarTrackRadius(QPainter& painter, const QRectF& frame,
                                                                      qreal progressBarTrackRadius) {
    // A radius that is NaN would pass through the limit in roundedRectanglePath, since comparing
    // with it is false, and end up in the path's coordinates. The bars below make the same test
    // for that reason.
    if (!hasDrawableArea(frame) || !std::isfinite(progressBarTrackRadius)) return;
    const gp::SavedPainterState state(painter);
    gp::fill(painter, gp::roundedRectanglePath(frame, progressBarTrackRadius), progressTrackColor());
}

void GLMStyleKit::drawProgressBarWithFrameWithGradientProgressBarTrackRadius(QPainter& painter, const QRectF& frame,
                                                                             const GLMGradient& gradient,
                                                                             qreal progressBarTrackRadius) {
    if (!hasDrawableArea(frame) || !std::isfinite(progressBarTrackRadius)) return;
    const gp::SavedPainterState state(painter);
    // No progress value reaches this method: the bar fills the whole frame it gets, so its length
    // is the frame's width. A frame narrower than twice the radius gets smaller corners.
    gradient.drawInBezierPathAngle(painter, gp::roundedRectanglePath(frame, progressBarTrackRadius), -90);
}

void GLMStyleKit::drawSubProgressBarWithFrameWithGradientProgressBarTrackRadius(QPainter& painter, const QRectF& frame,
                                                                                const GLMGradient& gradient,
                                                                                qreal progressBarTrackRadius) {
    if (!hasDrawableArea(frame) || !std::isfinite(progressBarTrackRadius)) return;
    const gp::SavedPainterState state(painter);
    // One outline serves the three layers, so they end at the same edge. Their order matters: the
    // gradient lies below, the stripes cover it and the translucent shading darkens both.
    const QPainterPath bar = gp::roundedRectanglePath(frame, progressBarTrackRadius);
    gradient.drawInBezierPathAngle(painter, bar, -90);
    // The stripes' layer has no opacity of its own, so tiling straight into the bar's outline is the same.
    gp::tileImage(painter, bar, gp::bundleImageNamed(QStringLiteral("stripes.png")), frame.topLeft());
    // The last stop at 0.99, not 1: the bottom edge's shade runs on from there.
    const GLMGradient shading(QGradientStops{{0.0, panelColor(0, 0, 0, 0.25)},
                                             {0.07, panelColor(0, 0, 0, 0.2)},
                                             {0.9, panelColor(0, 0, 0, 0.2)},
                                             {0.99, panelColor(0, 0, 0, 0.25)}});
    shading.drawInBezierPathAngle(painter, bar, -90);
}

void GLMStyleKit::drawTransferProgressImageFailedWithFrameProgressBarTrackRadius(QPainter& painter, const QRectF& frame,
                                                                                 qreal progressBarTrackRadius) {
    if (!hasDrawableArea(frame) || !std::isfinite(progressBarTrackRadius)) return;
    const gp::SavedPainterState state(painter);
    gp::fill(painter, gp::roundedRectanglePath(frame, progressBarTrackRadius), progressTrackColor());
    // The lift is 0 or negative. At a height of 20 the sum is -0.5, which floors to -1, so the red
    // part starts one point below the frame; at a height of 10 it is 0.
    const qreal lift = gp::snapFloor(-0.05 * frame.height() + 0.5);
    // The red part covers a fixed 57.5 % of the track: 58 points of 100, thanks to snapFloor.
    // Subtracting the lift turns the snapped upper edge into a height: at 20 points that is 19 -
    // (-1) = 20.
    const QRectF failed(frame.x(), frame.y() + lift, gp::snapFloor(0.575 * frame.width() + 0.5),
                        gp::snapFloor(0.95 * frame.height() + 0.5) - lift);
    gp::fill(painter, gp::roundedRectanglePath(failed, progressBarTrackRadius), Qt::red);
}

void GLMStyleKit::drawTransferProgressImageWarningWithFrameWithColorProgressBarTrackRadius(
    QPainter& painter, const QRectF& frame, const QColor& color, qreal progressBarTrackRadius) {
    if (!hasDrawableArea(frame) || !std::isfinite(progressBarTrackRadius)) return;
    const gp::SavedPainterState state(painter);
    gp::fill(painter, gp::roundedRectanglePath(frame, progressBarTrackRadius), color);
}

void GLMStyleKit::drawTransferProgressImageDeselectedWithFrameWithLineColorProgressBarTrackRadius(
    QPainter& painter, const QRectF& frame, const QColor& lineColor, qreal progressBarTrackRadius) {
    if (!hasDrawableArea(frame) || !std::isfinite(progressBarTrackRadius)) return;
    const gp::SavedPainterState state(painter);
    // The path follows the frame's edge itself, so half of the stroke lies outside the frame, and
    // a clip to the frame would thin the line.
    gp::stroke(painter, gp::roundedRectanglePath(frame, progressBarTrackRadius), lineColor);
}

// --- Activity indicator ---

void GLMStyleKit::drawActivityIndicatorWithFrameWithColorRotation(QPainter& painter, const QRectF& frame,
                                                                  const QColor& color, qreal rotation) {
    // An angle that isn't finite would spoil the painter's transformation, so nothing at all is
    // drawn for it.
    if (!hasDrawableArea(frame) || !std::isfinite(rotation)) return;
    const gp::SavedPainterState state(painter);
    const qreal x = frame.x();
    // The indicator has a fixed size of 128 points and is placed by the frame's upper left corner.
    // A smaller frame doesn't shrink it; the drawing then reaches past the frame to the right and
    // downwards.
    const qreal top = frame.y() + frame.height();
    inactiveGradient().drawInBezierPathFromPointToPoint(painter, gp::ovalPath(QRectF(x, top - 128, 128, 128)),
                                                        QPointF(x + 64, top), QPointF(x + 64, top - 128));

    // One bar of the wheel: the offset is a point near the outer rim, seen from the disc's centre,
    // the angle turns the bar about that point, and the origin is the corner of the bar of 8 by 26
    // in the turned space.
    struct Spoke {
        QPointF offset;
        qreal angle;
        QPointF origin;
        bool inColor;
    };
    static constexpr qreal a = -4.02;
    static constexpr qreal b = -26.19;
    // Twelve bars, 30 degrees apart. The third sits at x -47.19; its local range of y from -26.19
    // to -0.19, turned by 90 degrees, runs from there towards the centre. The last one is turned
    // by 180 degrees at the top, so its range starts at 0: it covers 47 down to 21, where -26
    // would send it outwards.
    const Spoke spokes[] = {
        {{-22.61, 41.69}, 30, {a, b}, false},       {{-40.4, 24.5}, 60, {a, b}, false},
        {{-47.19, 0.02}, 90, {a, b}, false},        {{-40.57, -24.11}, 120, {a, b}, false},
        {{-22.5, -41.4}, 150, {a, b}, false},       {{1, -47}, -180, {-4, -26}, false},
        {{24.5, -40.4}, -150, {a, b}, false},       {{41.4, -23.5}, -120, {a, b}, false},
        {{47.19, -0.02}, -90, {a, b}, false},       {{41.69, 23.54}, -60, {a, b}, true},
        {{24.3, 40.04}, -30, {-4.4, -25.74}, true}, {{1, 47}, 180, {-4, 0}, true},
    };
    painter.save();
    painter.translate(x + 64, top - 64);
    // The rotation is applied at the disc's centre, after the disc is painted, so the bars turn as
    // a whole while the disc and its gradient stand still.
    painter.rotate(rotation);
    for (const Spoke& spoke : spokes) {
        // Each bar starts again from the wheel's space; without the save and restore its shift and
        // angle would add up with those of the bar before.
        painter.save();
        painter.translate(spoke.offset);
        painter.rotate(spoke.angle);
        // Only the last three take the colour: the red of the first nine is part of the artwork.
        gp::fill(painter, gp::roundedRectanglePath(QRectF(spoke.origin, QSizeF(8, 26)), 4),
                 spoke.inColor ? color : QColor(Qt::red));
        painter.restore();
    }
    painter.restore();
}

// --- Switch parts ---

void GLMStyleKit::drawToggleButtonSmallONWithWithColor(QPainter& painter, const QColor& color) {
    // There is no frame: the switch is drawn at the origin, 42 by 21 points, and the caller moves
    // the painter to place it. With a colour that isn't valid the capsule is missing, but the
    // white tick is still drawn.
    const gp::SavedPainterState state(painter);
    gp::fill(painter, toggleCapsule(), color);
    QPainterPath check;
    // The tick goes down to its lowest point at (9.53, 8.12) and then up to the right. It stays
    // left of the capsule's middle at x = 21.
    check.moveTo(7.17, 10.42);
    check.lineTo(9.53, 8.12);
    check.lineTo(13.77, 13.64);
    gp::Stroke mark;
    mark.width = 1.38;
    mark.miterLimit = 4;
    mark.join = Qt::RoundJoin;
    gp::stroke(painter, check, Qt::white, mark);
}

void GLMStyleKit::drawToggleButtonSmallOFFWithWithColor(QPainter& painter, const QColor& color) {
    const gp::SavedPainterState state(painter);
    gp::fill(painter, toggleCapsule(), color);
}

void GLMStyleKit::drawToggleButtonSmallKnobWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The knob keeps its size whatever the frame's: only the frame's top left corner places it.
    painter.translate(frame.x() + 9.5, frame.y() + frame.height() - 9.5);
    gp::fill(painter, gp::ovalPath(QRectF(-9.5, -9.5, 19, 19)), Qt::white);
}

// --- Selectable tile view ---

void GLMStyleKit::
    drawSelectableTileViewWithFrameWithLineColorWithTextColorWithLabelColorWithImageWithLineWidthWithTextWithLabel(
        QPainter& painter, const QRectF& frame, const QColor& lineColor, const QColor& textColor,
        const QColor& labelColor, const QImage& image, qreal lineWidth, const QString& text,
        const std::optional<QString>& label) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    const qreal x = frame.x();
    const qreal y = frame.y();
    const qreal w = frame.width();
    const qreal h = frame.height();

    // The top 10 points of the frame stay free of the tile. At a height of 220 this is 210, and
    // the tile's bottom is at 0.19048 * 210 + 0.5, floored to 40, which makes the tile 170 high.
    const qreal tileHeight = h - 10;
    const qreal tileBottom = gp::snapFloor(0.19048 * tileHeight + 0.5);
    // The tile is 150 points wide in a frame of any width; -74.5 is half of that with 0.5 added
    // for rounding. In a frame 160 wide it starts at 5, and in one much narrower than 150 it
    // reaches past both sides.
    const QRectF tile(x + gp::snapFloor(0.5 * w - 74.5), y + tileBottom, 150, tileHeight - tileBottom);
    gp::stroke(painter, gp::roundedRectanglePath(tile, 8), lineColor, tileOutline(lineWidth));

    // Fonts aren't available in a process without a graphical application. The outline and the
    // picture are drawn there all the same.
    if (gp::canDrawText()) {
        // A missing label is told apart from an empty one: without a value the label's font isn't
        // even looked up.
        if (label) {
            // The label goes below the tile: at a height of 220 its box runs from 12 to 32, while
            // the tile begins at 40. The box has a fixed size, so a long label is wrapped and
            // clipped to it.
            const QRectF labelBox(x + gp::snapFloor(0.5 * w - 79.5), y + gp::snapFloor(0.06 * h - 0.7), 160, 20);
            gp::drawTextCentredInBox(painter, *label, labelBox,
                                     gp::fontNamedOfSize(QStringLiteral("HelveticaNeue"), gp::kSystemFontSize),
                                     labelColor, Qt::AlignHCenter, 2);
        }
        const qreal textBottom = gp::snapFloor(0.32273 * h + 0.5);
        // The height is the difference of two snapped edges: at 220 points they are 71 and 205, so
        // the box is 134 high. At a width of 160 it starts at 17 and ends at 142, inside the tile.
        const QRectF textBox(x + gp::snapFloor(0.48571 * w - 60.21375), y + textBottom, 125,
                             gp::snapFloor(0.93182 * h + 0.5) - textBottom);
        // The text isn't clipped, so more lines than the box holds run on downwards. The picture
        // strip is painted later and covers them where they meet.
        gp::drawTextFromTopOfBox(painter, text, textBox, gp::systemFontOfSize(gp::kSmallSystemFontSize), textColor);
    }

    // In a frame of 160 by 220 the strip is 125 wide and 18 high at (18, 46). At a width of 35 or
    // less it has no area, the clip path is empty and the picture is skipped.
    const QRectF strip(x + 18, y + gp::snapFloor(0.22772 * h - 3.59896), w - 35, 18);
    const QPainterPath stripClip = gp::roundedRectanglePath(strip, 8);
    if (!image.isNull() && !stripClip.isEmpty()) {
        painter.save();
        // The picture is drawn at its own size, so the clip is what cuts it to the strip and
        // rounds its corners. Intersecting keeps a clip the caller has already set.
        painter.setClipPath(stripClip, Qt::IntersectClip);
        // The corner is rounded to whole coordinates, x by flooring with a half added and y by the
        // ceiling with a half taken off, so a strip at a fractional position doesn't blur the
        // picture.
        gp::drawImageUpright(painter, image, QPointF(gp::snapFloor(x + 18.5), gp::snapCeil(strip.y() - 0.5)));
        painter.restore();
    }
}

// --- Two-device illustration ---

void GLMStyleKit::drawTallyportImgWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    const qreal x = frame.x();
    const qreal y = frame.y();
    const qreal w = frame.width();
    const qreal h = frame.height();
    // The fractions below refer to this reduced width, which leaves about 7 points free at the
    // right of the frame.
    const qreal W = w - 7;
    const QColor dark = panelColor(0.184, 0.183, 0.183, 1);
    const GLMGradient screenGradient(panelColor(0.551, 0.625, 0.591, 1), panelColor(0.434, 0.475, 0.476, 1));

    const qreal bodyLeft = gp::snapFloor(0.21488 * W + 0.5);
    const qreal bodyBottom = gp::snapFloor(0.05469 * h + 0.5);
    // The right edge is W rounded, written as w - 6.5. For a frame of 107 by 64 the body runs from
    // 21 to 100 across and from 4 to 64 in height.
    const QRectF largeBody(x + bodyLeft, y + bodyBottom, gp::snapFloor(w - 6.5) - bodyLeft,
                           gp::snapFloor(h + 0.5) - bodyBottom);
    gp::fill(painter, gp::roundedRectanglePath(largeBody, 3), dark);
    // Painted over the body, so the dark rim around it is what stays visible: for the same frame
    // the screen covers 27 to 94 across and 8 to 58 in height.
    drawScreen(painter, snappedRect(x, y, W, h, 0.27273, 0.94215, 0.11719, 0.91406), screenGradient);

    // W is 0 or less for a frame up to 7 points wide, and fittedToBox would then squash the
    // outline flat or mirror it.
    if (hasDrawableArea(QRectF(x, y, W, h))) {
        // These edges aren't snapped, unlike the screens': the slanted outline is scaled into the
        // box as it comes. For 107 by 64 the box spans about 2.3 to 44.1 across.
        const QRectF smallBodyBox(x + 0.02276 * W, y + 0.02273 * h, (0.44068 - 0.02276) * W, (0.74576 - 0.02273) * h);
        // The small device comes after the large one because they overlap: it reaches to about 44,
        // past the large body's left edge at 21, and has to hide it there.
        gp::fill(painter, gp::fittedToBox(smallDeviceBodyArtwork(), smallBodyBox), dark);
    }
    drawScreen(painter, snappedRect(x, y, W, h, 0.05785, 0.38843, 0.08594, 0.66406), screenGradient);
}

// --- Confetti ---

void GLMStyleKit::drawConfetti1WithWithGradient(QPainter& painter, const GLMGradient& gradient) {
    // The oval lies around its own origin, so it turns about its middle. The tilted shape spans
    // roughly 1.1 to 10.1 across and 0.65 to 10.85 in height, which fits the 12 by 12 picture.
    drawConfettiOval(painter, gradient, QPointF(5.6, 5.75), -22.49, QRectF(-4.35, -5.22, 8.71, 10.44));
}

void GLMStyleKit::drawConfetti2WithWithGradient(QPainter& painter, const GLMGradient& gradient) {
    // This oval needs no turn and is given directly in the picture's coordinates, 6 wide in the
    // middle of the 12 and as high as the picture.
    drawConfettiOval(painter, gradient, QPointF(0, 0), 0, QRectF(3, 0, 6, 12));
}

void GLMStyleKit::drawConfetti3WithWithGradient(QPainter& painter, const GLMGradient& gradient) {
    // Turned about the picture's centre. The tilt brings the oval's half height from 6 down to
    // about 5.93, so it isn't cut at the top or bottom.
    drawConfettiOval(painter, gradient, QPointF(6, 6), 11.84, QRectF(-4, -6, 8, 12));
}
