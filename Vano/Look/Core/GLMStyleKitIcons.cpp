// The kit's icons (glyphs on discs, solid glyphs, anchored glyphs, pins, refresh marks, bundle pictures, the
// text icon) and the resizable clipboard with its fitting rule, in y-up user space. The outlines are our own
// artwork, authored in a space of their own and fitted to the extents the icons are known by.
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "Vano/Look/Core/GLMStyleKit.h"
#include "Vano/Look/Core/GLMStyleKitPainting.h"
#include "Vano/Look/Core/XQDrawingGeometry.h"

namespace gp = GLMPainting;

namespace {

// A positive angle turns counterclockwise when y points up: (1, 0) turned by 90 becomes (0, 1).
// The fill rule is set again on the result, so callers can set a rule first and turn the path
// afterwards, as crossArtwork does.
QPainterPath turned(const QPainterPath& path, qreal degrees) {
    QTransform turn;
    turn.rotate(degrees);
    QPainterPath result = turn.map(path);
    result.setFillRule(path.fillRule());
    return result;
}

QPainterPath withFillRule(QPainterPath path, Qt::FillRule rule) {
    path.setFillRule(rule);
    return path;
}

// --- Artwork ---

// A cross with round arm ends: a plus of arms `reach` long and 2 * `half` thick, turned by 45°, as one outline.
QPainterPath crossArtwork() {
    constexpr qreal half = 0.22;
    constexpr qreal reach = 1;
    QPainterPath plus;
    plus.moveTo(half, -half);
    plus.lineTo(reach, -half);
    appendArcYUp(plus, QPointF(reach, 0), half, -90, 90);
    plus.lineTo(half, half);
    plus.lineTo(half, reach);
    appendArcYUp(plus, QPointF(0, reach), half, 0, 180);
    plus.lineTo(-half, half);
    plus.lineTo(-reach, half);
    appendArcYUp(plus, QPointF(-reach, 0), half, 90, 270);
    plus.lineTo(-half, -half);
    plus.lineTo(-half, -reach);
    appendArcYUp(plus, QPointF(0, -reach), half, 180, 360);
    plus.closeSubpath();
    return gp::oriented(turned(withFillRule(plus, Qt::WindingFill), 45), true);
}

// A magnifying glass: a ring's outside with a handle towards the bottom right, as one outline.
QPainterPath magnifierArtwork() {
    constexpr qreal radius = 1;
    constexpr qreal handleHalf = 0.26;
    constexpr qreal handleReach = 2.1;
    // The handle's edges run 0.26 to either side of its axis, and this is how far along the axis
    // they meet the circle: sqrt(1 - 0.0676), about 0.966. The matching angle is asin(0.26), about
    // 15.07°. Both have to come from the same two constants, or the arc would not begin at the
    // point moved to.
    const qreal along = std::sqrt(radius * radius - handleHalf * handleHalf);
    const qreal spread = qRadiansToDegrees(std::asin(handleHalf / radius));
    QPainterPath glass;
    glass.setFillRule(Qt::WindingFill);
    // The handle's axis runs at -45°; its two edges leave the ring `spread` degrees to either side.
    const QPointF axis(std::cos(qDegreesToRadians(-45.0)), std::sin(qDegreesToRadians(-45.0)));
    const QPointF normal(-axis.y(), axis.x());
    glass.moveTo(axis * along + normal * handleHalf);
    // This goes counterclockwise the long way round, from about -29.9° to 299.9°, which leaves out
    // just the 30° where the handle joins. The end angle is written as 315 - spread rather than
    // -45 - spread so that the sweep stays positive and does not cut across the handle.
    appendArcYUp(glass, QPointF(0, 0), radius, -45 + spread, 315 - spread);
    glass.lineTo(axis * handleReach - normal * handleHalf);
    // A half circle rounds the handle's end. It starts on the side opposite the normal (-135°) and
    // ends on the normal's side (45°), from where closing the outline draws the second edge back
    // to the ring.
    appendArcYUp(glass, axis * handleReach, handleHalf, -135, 45);
    glass.closeSubpath();
    return glass;
}

// A thick arc turning clockwise over the top with an arrowhead at its right end, pointing down.
QPainterPath redoArtwork() {
    constexpr qreal outer = 1;
    constexpr qreal inner = 0.62;
    const auto at = [](qreal r, qreal degrees) {
        return QPointF(r * std::cos(qDegreesToRadians(degrees)), r * std::sin(qDegreesToRadians(degrees)));
    };
    QPainterPath arrow;
    arrow.setFillRule(Qt::WindingFill);
    arrow.moveTo(at(outer, 205));
    // The end angle is smaller than the start, so the arc runs clockwise from the lower left over
    // the top, 185° in all. The inner arc further down retraces it the other way with the angles
    // swapped; both pairs must stay equal for the band to keep an even thickness.
    appendArcYUp(arrow, QPointF(0, 0), outer, 205, 20);
    arrow.lineTo(at(1.2, 20));
    // The tip's radius 0.81 is the middle of the band, (1 + 0.62) / 2, and the head's corners at
    // 1.2 and 0.42 lie 0.39 to either side of it. When changing the band's radii, move these three
    // along, or the head sits askew on the arc.
    arrow.lineTo(at(0.81, -25));
    arrow.lineTo(at(0.42, 20));
    arrow.lineTo(at(inner, 20));
    appendArcYUp(arrow, QPointF(0, 0), inner, 20, 205);
    arrow.closeSubpath();
    return arrow;
}

// A glint: a short thick arc along the upper left of a lens.
QPainterPath glintArtwork() {
    QPainterPath glint;
    glint.setFillRule(Qt::WindingFill);
    glint.moveTo(std::cos(qDegreesToRadians(95.0)), std::sin(qDegreesToRadians(95.0)));
    appendArcYUp(glint, QPointF(0, 0), 1, 95, 185);
    // The inner arc begins at radius 0.62 while the outer one ended at radius 1, both at 185°. The
    // short edge between them has no lineTo of its own, so the shape counts on appendArcYUp to
    // join a new arc to the current point.
    appendArcYUp(glint, QPointF(0, 0), 0.62, 185, 95);
    glint.closeSubpath();
    return glint;
}

// A pencil along the x axis with its point at the origin, and its end cap beyond it.
QPainterPath pencilShaftArtwork() {
    return gp::polygonPath({{0, 0}, {0.28, -0.1}, {0.9, -0.1}, {0.9, 0.1}, {0.28, 0.1}});
}
// The cap is authored at the origin like the shaft, not in its place behind it. The distance
// between the two comes solely from the boxes that drawOrganizeEditIconWithFrameWithColor fits
// them to.
QPainterPath pencilCapArtwork() { return gp::roundedPolygonPath({{0, -0.1}, {0.2, -0.1}, {0.2, 0.1}, {0, 0.1}}, 0.05); }

// A downward chevron of two arms, one outline.
QPainterPath chevronArtwork() { return gp::polygonPath({{0, 1}, {0.5, 0}, {1, 1}, {0.82, 1}, {0.5, 0.36}, {0.18, 1}}); }

// A thumbtack: a cap, a waist, a wide flange and a needle ending in a point at the bottom.
QPainterPath pinArtwork() {
    return gp::roundedPolygonPath({{0.5, 0},
                                   {0.53, 0.36},
                                   {1, 0.36},
                                   {1, 0.45},
                                   {0.77, 0.53},
                                   {0.77, 0.85},
                                   {0.9, 0.9},
                                   {0.9, 1},
                                   {0.1, 1},
                                   {0.1, 0.9},
                                   {0.23, 0.85},
                                   {0.23, 0.53},
                                   {0, 0.45},
                                   {0, 0.36},
                                   {0.47, 0.36}},
                                  0.02);
}

// One of the refresh mark's two arrows, in a space where the mark's circle has radius 1: a thick arc under the
// centre from the left, with its head rising on the right. Both its ends stop 0.1664 below the centre line, so
// that fitted to the mark's extents the two arrows keep their gap.
QPainterPath refreshArrowArtwork() {
    constexpr qreal outer = 1;
    constexpr qreal inner = 0.7;
    constexpr qreal top = -0.1664;
    const auto at = [](qreal r, qreal degrees) {
        return QPointF(r * std::cos(qDegreesToRadians(degrees)), r * std::sin(qDegreesToRadians(degrees)));
    };
    // The ends are cut level, not along a radius: each start angle is the one at which its circle
    // reaches y = -0.1664. That is about 189.6° for the outer radius 1 and 193.8° for the inner
    // radius 0.7, so the closing edge between them is horizontal.
    const qreal outerStart = 180 + qRadiansToDegrees(std::asin(-top / outer));
    const qreal innerStart = 180 + qRadiansToDegrees(std::asin(-top / inner));
    constexpr qreal headBase = 320;
    QPainterPath arrow;
    arrow.setFillRule(Qt::WindingFill);
    arrow.moveTo(at(outer, outerStart));
    appendArcYUp(arrow, QPointF(0, 0), outer, outerStart, headBase);
    arrow.lineTo(at(1.18, headBase));
    // The tip lies on the same level as the tail, at radius 0.85, the middle of the band;
    // Pythagoras gives its x as about 0.834. The head's base corners at 1.18 and 0.52 overhang the
    // band by 0.18 on both sides.
    arrow.lineTo(QPointF(std::sqrt(0.85 * 0.85 - top * top), top));
    arrow.lineTo(at(0.52, headBase));
    arrow.lineTo(at(inner, headBase));
    appendArcYUp(arrow, QPointF(0, 0), inner, headBase, innerStart);
    arrow.closeSubpath();
    return arrow;
}

// Built on first use and shared from then on, so callers get a reference to a constant path. The
// second arrow is the first turned by half a circle, which keeps its winding direction. The pair
// spans -1 to 1 in height, so the 25-point box gives 12.5 points a unit and a gap of 2 * 0.1664 *
// 12.5 = 4.16 points between the levels of the ends. The box is fixed: the mark does not follow a
// frame.
const QPainterPath& refreshMark() {
    static const QPainterPath mark = [] {
        const QPainterPath lower = gp::oriented(refreshArrowArtwork(), true);
        QPainterPath both = lower;
        both.addPath(turned(lower, 180));
        both.setFillRule(Qt::WindingFill);
        return gp::fittedToBox(both, QRectF(6, 5, 25, 25));
    }();
    return mark;
}

// The clipboard in its 15 x 17 design space: the board with its clip, and four openings (the clip's slot and
// three lines of writing) wound against it.
const QPainterPath& clipboardOutline() {
    static const QPainterPath outline = [] {
        QPainterPath board = gp::oriented(gp::roundedPolygonPath({{0.81, 0.45},
                                                                  {14.18, 0.45},
                                                                  {14.18, 15.2},
                                                                  {10.4, 15.2},
                                                                  {10.4, 16.73},
                                                                  {4.6, 16.73},
                                                                  {4.6, 15.2},
                                                                  {0.81, 15.2}},
                                                                 1.2),
                                          true);
        // The slot comes first, then the writing lines at a step of 3.2 from the top down, the
        // last one shorter. Each opening has to lie wholly inside the board and clear of the
        // others: under the winding rule its opposite direction brings the count from one to zero
        // there, whereas a part outside the board would be filled.
        const QRectF openings[] = {QRectF(5.4, 13.2, 4.2, 0.9), QRectF(3.2, 10.2, 8.6, 1.3), QRectF(3.2, 7.0, 8.6, 1.3),
                                   QRectF(3.2, 3.8, 5.8, 1.3)};
        for (const QRectF& opening : openings) {
            board.addPath(gp::oriented(gp::roundedRectanglePath(opening, 0.4), false));
        }
        board.setFillRule(Qt::WindingFill);
        return board;
    }();
    return outline;
}

// --- Drawing helpers ---

// A disc of the colour and a white glyph over it, filled by the even-odd rule.
void drawGlyphOnDisc(QPainter& painter, const QRectF& disc, const QColor& discColor, const QPainterPath& glyph,
                     const QColor& glyphColor) {
    gp::fill(painter, gp::ovalPath(disc), discColor);
    gp::fill(painter, withFillRule(glyph, Qt::OddEvenFill), glyphColor);
}

// Adding a half before snapFloor rounds the size to the nearest whole point, so 21.6 becomes 22.
// The origin stays as given; only the size is snapped, and the disc may end up to half a point
// inside or outside the frame.
QRectF snappedDisc(const QRectF& frame) {
    return QRectF(frame.x(), frame.y(), gp::snapFloor(frame.width() + 0.5), gp::snapFloor(frame.height() + 0.5));
}

// The four fractions are left, right, bottom and top of the pin's extents within the frame, the
// order used for fractionOfBox throughout. The artwork is stretched to them, so a frame that is
// not square distorts the pin.
void drawPin(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    gp::fill(painter, gp::fittedToBox(pinArtwork(), gp::fractionOfBox(frame, 0.1786, 0.82141, 0.03464, 0.96644)),
             color);
}

// No frame is taken: the mark appears at x 6 to 31 and y 5 to 30 of the painter's current space,
// and a caller that wants it elsewhere has to move the painter first.
void drawRefresh(QPainter& painter, const QColor& color) {
    const gp::SavedPainterState state(painter);
    gp::fill(painter, refreshMark(), color);
}

// The outline reaches from -4.5 to 4.59 in height and equally far to both sides, so it is
// practically centred on the origin. That lets drawChevron flip it by a half turn without a
// visible shift.
const QPainterPath& downChevron() {
    static const QPainterPath chevron =
        withFillRule(gp::polygonPath({{0, -4.5}, {8.09, 3.59}, {7.09, 4.59}, {0, -2.5}, {-7.09, 4.59}, {-8.09, 3.59}}),
                     Qt::OddEvenFill);
    return chevron;
}

void drawChevron(QPainter& painter, const QRectF& frame, const QColor& color, qreal rotation) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The anchor is 11 points from the left edge and 11.5 below the top edge, as y grows upwards.
    // The chevron has a fixed size, so a larger frame moves it but does not scale it. Translating
    // comes before rotating so that the turn is about the anchor and not about the painter's
    // origin.
    painter.translate(frame.x() + 11, frame.y() + frame.height() - 11.5);
    painter.rotate(rotation);
    gp::fill(painter, downChevron(), color);
}

// The tiling starts at frame.topLeft(), which in y-up space is the lower left corner: QRectF calls
// the corner with the smallest y its top. The pattern therefore moves along with the frame.
void drawTiledBundleImage(QPainter& painter, const QRectF& frame, const QString& fileName) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // Its layer has no opacity of its own: tiling straight into the frame is the same picture.
    gp::tileImage(painter, gp::rectanglePath(frame), gp::bundleImageNamed(fileName), frame.topLeft());
}

}  // namespace

// --- Resizing ---

QRectF GLMStyleKitResizingBehaviorApply(GLMStyleKitResizingBehavior behavior, const QRectF& rect,
                                        const QRectF& target) {
    // Compares the four numbers exactly. QRectF's own == allows a small tolerance, so a target
    // that differs only slightly from the rectangle could be taken as equal and skipped.
    const auto same = [](const QRectF& a, const QRectF& b) {
        return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
    };
    // An all-zero target means no resizing. A target that is empty but not at the origin does not
    // match here and goes on to the scaling, where its zero extent gives a scale of zero.
    if (same(rect, target) || same(target, QRectF(0, 0, 0, 0))) return rect;
    const auto finite = [](const QRectF& r) {
        return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
    };
    // Must come before the divisions below: a zero extent would divide by zero, and a NaN or
    // infinity would spread into the result. In these cases the rectangle comes back as it was
    // given.
    if (!finite(rect) || !finite(target) || rect.width() == 0 || rect.height() == 0) return rect;

    qreal scaleX = std::abs(target.width() / rect.width());
    qreal scaleY = std::abs(target.height() / rect.height());
    // With a 15 x 17 rectangle and a 30 x 68 target the scales are 2 and 4. Fitting uses 2 for
    // both and gives 30 x 34, filling uses 4 and gives 60 x 68, centring keeps 15 x 17, and
    // stretching keeps the two apart and gives 30 x 68.
    switch (behavior) {
        case GLMStyleKitResizingBehavior::GLMStyleKitResizingBehaviorAspectFit:
            scaleX = scaleY = std::min(scaleX, scaleY);
            break;
        case GLMStyleKitResizingBehavior::GLMStyleKitResizingBehaviorAspectFill:
            scaleX = scaleY = std::max(scaleX, scaleY);
            break;
        case GLMStyleKitResizingBehavior::GLMStyleKitResizingBehaviorCenter:
            scaleX = scaleY = 1;
            break;
        case GLMStyleKitResizingBehavior::GLMStyleKitResizingBehaviorStretch:
        default:  // any other value stretches
            break;
    }
    // Normalizing makes the extents positive, to match the absolute scales above. The target is
    // not normalized, but its centre is x + width / 2 for either sign of the width, so the
    // centring below holds for both. In the 30 x 68 example at the origin, the fitted 30 x 34
    // lands at (0, 17) and the filling 60 x 68 at (-15, 0).
    QRectF result = rect.normalized();
    result.setSize(QSizeF(result.width() * scaleX, result.height() * scaleY));
    result.moveTo(target.x() + (target.width() - result.width()) * 0.5,
                  target.y() + (target.height() - result.height()) * 0.5);
    return result;
}

void GLMStyleKit::drawIconClipboardWithFrameResizingWithColor(QPainter& painter, const QRectF& frame,
                                                              GLMStyleKitResizingBehavior resizing,
                                                              const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const QRectF design(0, 0, 15, 17);
    const QRectF fitted = GLMStyleKitResizingBehaviorApply(resizing, design, frame);
    // Checked again because the fitted rectangle, not the frame, sets the scale below.
    if (!hasDrawableArea(fitted)) return;
    const gp::SavedPainterState state(painter);
    // The translation comes first so that it is in the frame's units; after the scale it would be
    // multiplied too. The design space starts at (0, 0), so its lower left corner lands on the
    // fitted rectangle's. A 30 x 34 frame gives a scale of 2 both ways.
    painter.translate(fitted.topLeft());
    painter.scale(fitted.width() / design.width(), fitted.height() / design.height());
    gp::fill(painter, clipboardOutline(), color);
}

// The frame equals the design rectangle, so the fitting rule returns it unchanged and the
// clipboard is drawn unscaled at the painter's origin, whatever the behaviour passed.
void GLMStyleKit::drawIconClipboardWithWithColor(QPainter& painter, const QColor& color) {
    drawIconClipboardWithFrameResizingWithColor(
        painter, QRectF(0, 0, 15, 17), GLMStyleKitResizingBehavior::GLMStyleKitResizingBehaviorAspectFit, color);
}

// --- Glyphs on a disc ---

void GLMStyleKit::drawIconCancelWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The disc is snapped to whole points, the cross keeps its fractions of the frame as given.
    drawGlyphOnDisc(painter, snappedDisc(frame), color,
                    gp::fittedToBox(crossArtwork(), gp::fractionOfBox(frame, 0.28663, 0.69111, 0.27733, 0.67844)),
                    Qt::white);
}

void GLMStyleKit::drawCancelButtonWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The disc leaves the frame's lowest two points free. Its height is the remaining height
    // rounded: height - 1.5 is (height - 2) + 0.5, so a frame 22.3 high gives a disc of 20.
    const QRectF disc(frame.x(), frame.y() + 2, gp::snapFloor(frame.width() + 0.5),
                      gp::snapFloor(frame.height() - 1.5));
    // The cross is placed in a box with the rounded width but the unrounded height. For a frame of
    // 20.3 x 22.3 that is 20 x 20.3, against a disc of 20 x 20.
    const QRectF glyphBox(frame.x(), frame.y() + 2, gp::snapFloor(frame.width() + 0.5), frame.height() - 2);
    QPainterPath cross;
    // A frame can have an area and still be no more than two points high, which leaves this box
    // without one. The cross then stays an empty path instead of being fitted to nothing.
    if (hasDrawableArea(glyphBox)) {
        cross = gp::fittedToBox(crossArtwork(), gp::fractionOfBox(glyphBox, 0.28663, 0.69111, 0.27733, 0.67844));
    }
    drawGlyphOnDisc(painter, disc, color, cross, Qt::white);
}

void GLMStyleKit::drawIconOpenInFinderWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    QPainterPath glyph = gp::fittedToBox(magnifierArtwork(), gp::fractionOfBox(frame, 0.3, 0.77272, 0.21894, 0.7));
    QPainterPath lens;
    // These fractions centre the lens on the ring as it lies after fitting. In a frame of 100 the
    // ring's circle is about 34.4 wide around x = 47.2, and the lens is 21 wide around the same x,
    // so the rim is some 6.7 thick. Changing the magnifier's proportions or its box moves the ring
    // and calls for new values here.
    lens.addEllipse(gp::fractionOfBox(frame, 0.367, 0.577, 0.422, 0.633));
    glyph.addPath(lens);
    drawGlyphOnDisc(painter, snappedDisc(frame), color, glyph, Qt::white);
}

void GLMStyleKit::drawIconRedoWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    drawGlyphOnDisc(painter, snappedDisc(frame), color,
                    gp::fittedToBox(redoArtwork(), gp::fractionOfBox(frame, 0.275, 0.725, 0.275, 0.725)),
                    QColor::fromRgbF(1, 1, 1, 1));
}

// --- Solid glyphs ---

void GLMStyleKit::drawIconPlayWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const QRectF glyphBox(frame.x(), frame.y(), frame.width() - 0.09, frame.height());
    // The 0.09 taken off the width can use up a very narrow frame that passed the first check.
    if (!hasDrawableArea(glyphBox)) return;
    const gp::SavedPainterState state(painter);
    // The rounded corners reach a little beyond the box, as the triangle's pointed corners would lie on it.
    const QPainterPath triangle = gp::roundedPolygonPath({{0, 0}, {1, 0.5}, {0, 1}}, 0.14);
    gp::fill(painter,
             withFillRule(gp::fittedToBox(triangle, gp::fractionOfBox(glyphBox, 0, 1.01017, -0.00993, 1.00994)),
                          Qt::OddEvenFill),
             color);
}

void GLMStyleKit::drawIconEjectWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // The points are fractions of the frame with y upwards: the triangle stands above the bar,
    // with a gap from 0.22385 to 0.37311. They are mapped by inBox instead of being fitted to a
    // box of their own, so their margins inside the unit square are kept.
    QPainterPath glyph = gp::polygonPath({{0, 0.37311}, {0.99073, 0.37311}, {0.47896, 1}});
    glyph.addPath(gp::polygonPath({{0.00073, 0}, {1, 0}, {1, 0.22385}, {0.00073, 0.22385}}));
    gp::fill(painter, withFillRule(gp::inBox(glyph, frame), Qt::OddEvenFill), color);
}

void GLMStyleKit::drawQuicklookWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    QPainterPath outer;
    outer.addEllipse(frame);
    QPainterPath opening;
    opening.addEllipse(gp::fractionOfBox(frame, 0.22672, 0.75109, 0.24891, 0.77344));
    // The directions decide what is filled under the winding rule. The outer ellipse counts one,
    // the opening wound against it brings that to zero, and the glint inside the opening, wound
    // like the outer ellipse, brings it back to one. Turning any of them round changes the
    // picture.
    QPainterPath glyph = gp::oriented(outer, true);
    glyph.addPath(gp::oriented(opening, false));
    glyph.addPath(gp::oriented(
        gp::fittedToBox(glintArtwork(), gp::fractionOfBox(frame, 0.29385, 0.58245, 0.41758, 0.70627)), true));
    gp::fill(painter, withFillRule(glyph, Qt::WindingFill), color);
}

void GLMStyleKit::drawOrganizeEditIconWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // Turning by 45° puts the point at the lower left. The boxes of shaft and cap overlap between
    // 0.61204 and 0.8179 of the frame, so both parts are wound alike and filled by the winding
    // rule; by even-odd, an area covered by both would drop out.
    QPainterPath pencil = gp::oriented(
        gp::fittedToBox(turned(pencilShaftArtwork(), 45), gp::fractionOfBox(frame, 0, 0.8179, 0, 0.8179)), true);
    pencil.addPath(gp::oriented(
        gp::fittedToBox(turned(pencilCapArtwork(), 45), gp::fractionOfBox(frame, 0.61204, 1.00916, 0.61204, 1.00916)),
        true));
    gp::fill(painter, withFillRule(pencil, Qt::WindingFill), color);
}

void GLMStyleKit::drawDiscloseButtonOldWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const qreal W = frame.width() - 0.16;
    const qreal H = frame.height() - 0.16;
    const QRectF box(frame.x(), frame.y(), W, H);
    if (!hasDrawableArea(box)) return;
    const gp::SavedPainterState state(painter);
    QPainterPath outline;
    outline.addEllipse(box);
    // Lying inside the ellipse, the chevron becomes a hole in it under the even-odd rule, so what
    // was painted below shows through.
    outline.addPath(gp::fittedToBox(chevronArtwork(), gp::fractionOfBox(box, 0.29182, 0.71536, 0.35412, 0.60231)));
    outline.setFillRule(Qt::OddEvenFill);
    const qreal left = gp::snapFloor(-0.20923 * W + 0.49);
    const qreal bottom = gp::snapFloor(-0.20926 * H + 0.49);
    // The cover is meant to be larger than the disc. For W = 20, left is floor(-3.69) = -4 and the
    // right term is floor(23.86) = 23, so it spans from -3.99 to 23.86 relative to the frame's
    // edge and cuts nothing off the 20-point disc.
    const QRectF cover(frame.x() + 0.01 + left, frame.y() + 0.01 + bottom,
                       gp::snapFloor(1.21089 * W - 0.36) - left + 0.85,
                       gp::snapFloor(1.21081 * H - 0.36) - bottom + 0.85);
    // The colour fills the cover rectangle within the outline; filling the outline within the rectangle gives
    // the same picture with smooth edges, and the layer has no opacity of its own.
    painter.setClipRect(cover, Qt::IntersectClip);
    gp::fill(painter, outline, color);
}

void GLMStyleKit::drawDiskMenuWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    const qreal width = gp::snapFloor(frame.width() + 0.5);
    const qreal base = frame.y() + 1;
    const qreal H = frame.height() - 2;
    // Lower and upper edges of the three bars, from the bottom up, at fifths of H. The edges are
    // rounded, not the thicknesses, so that each lies on a whole offset from the base. A frame 20
    // high has H = 18 and bars at 0 to 4, 7 to 11 and 14 to 18. The last edge is H rounded like
    // the others, since height - 1.5 equals H + 0.5.
    const qreal edges[3][2] = {{0, gp::snapFloor(0.2 * H + 0.5)},
                               {gp::snapFloor(0.4 * H + 0.5), gp::snapFloor(0.6 * H + 0.5)},
                               {gp::snapFloor(0.8 * H + 0.5), gp::snapFloor(frame.height() - 1.5)}};
    for (const auto& bar : edges) {
        gp::fill(painter, gp::roundedRectanglePath(QRectF(frame.x(), base + bar[0], width, bar[1] - bar[0]), 0.5),
                 color);
    }
}

void GLMStyleKit::drawTransportCancelButtonWithFrameWithColor(QPainter& painter, const QRectF& frame,
                                                              const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    gp::fill(painter,
             withFillRule(gp::fittedToBox(crossArtwork(), QRectF(frame.x() + 2.91, frame.y() + 2.91, 16.18, 16.18)),
                          Qt::WindingFill),
             color);
}

// --- Anchored glyphs ---

void GLMStyleKit::drawArrowRightWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // Only the anchor follows the frame; the arrow keeps its size. The quarter turn takes (x, y)
    // to (-y, x), so the arrow covers -2 to 12 across and -10.93 to 3.32 upwards from the anchor.
    // In a 16 x 16 frame the anchor is about (3, 11.8) and the arrow spans x 1 to 15 and y 0.87 to
    // 15.12.
    painter.translate(frame.x() + 0.1875 * frame.width(), frame.y() + 0.73771 * frame.height());
    painter.rotate(90);
    // Drawn pointing down; the quarter turn points it right.
    constexpr qreal middle = (-10.93 + 3.32) / 2;
    gp::fill(painter,
             gp::polygonPath({{middle, -12},
                              {3.32, -4.6},
                              {middle + 2.3, -4.6},
                              {middle + 2.3, 2},
                              {middle - 2.3, 2},
                              {middle - 2.3, -4.6},
                              {-10.93, -4.6}}),
             borderColor());
}

void GLMStyleKit::drawIconDownWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    drawChevron(painter, frame, color, 0);
}

void GLMStyleKit::drawIconUpWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    drawChevron(painter, frame, color, 180);
}

void GLMStyleKit::drawIconDownSmallWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    // As with the arrow, the anchor scales with the frame while the glyph does not. The chevron's
    // axis is at x = -0.5, so in a frame 16 wide the anchor is at 9 and the tip at 8.5, just right
    // of the middle.
    painter.translate(frame.x() + 0.5625 * frame.width(), frame.y() + 0.3 * frame.height());
    const QPainterPath chevron = withFillRule(
        gp::polygonPath({{-0.5, -1}, {3.04, 2.54}, {2.54, 3.04}, {-0.5, 0.02}, {-3.54, 3.04}, {-4.04, 2.54}}),
        Qt::OddEvenFill);
    gp::fill(painter, chevron, color);
    // The arms are just about 0.7 thick, and a stroke in the same colour along their outline makes
    // them heavier. The miter limit bounds how far the joins may stick out at the sharp corners.
    gp::Stroke outline;
    outline.miterLimit = 4;
    gp::stroke(painter, chevron, color, outline);
}

void GLMStyleKit::drawInfoIconWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    QPainterPath disc;
    // The coordinates are relative to the frame's upper left corner, hence the negative y: the
    // disc hangs from 2.05 to 14 points below the top edge. Neither it nor the letter scales with
    // the frame.
    disc.addEllipse(QRectF(2, -14, 11.95, 11.95));
    QPainterPath dot;
    dot.addEllipse(QPointF(7.92, -5.09), 0.95, 0.95);
    // Dot and stem are wound against the disc and so become holes in it, through which the
    // background shows. They must not overlap each other; here the dot ends at -6.04 and the stem
    // at -6.85.
    QPainterPath mark = gp::oriented(disc, true);
    mark.addPath(gp::oriented(dot, false));
    mark.addPath(gp::oriented(gp::roundedRectanglePath(QRectF(7.2, -11.6, 1.5, 4.75), 0.5), false));
    mark.setFillRule(Qt::WindingFill);
    gp::fill(painter, QTransform::fromTranslate(frame.x(), frame.y() + frame.height()).map(mark), secondaryTextColor());
}

// --- Pins ---

void GLMStyleKit::drawPinIconOnWithFrame(QPainter& painter, const QRectF& frame) {
    drawPin(painter, frame, ribbonBlueColor());
}

void GLMStyleKit::drawPinIconOffWithFrame(QPainter& painter, const QRectF& frame) {
    drawPin(painter, frame, secondaryTextColor());
}

// --- Refresh icons ---

void GLMStyleKit::drawRefreshIcon(QPainter& painter) { drawRefresh(painter, QColor::fromRgbF(0, 0, 0, 0.29)); }

void GLMStyleKit::drawRefreshIconDisabled(QPainter& painter) { drawRefresh(painter, QColor::fromRgbF(0, 0, 0, 0.1)); }

void GLMStyleKit::drawRefreshIconDark(QPainter& painter) {
    // The grey's hue (none: taken as 0), brightness and alpha with a touch of saturation.
    const QColor grey = QColor::fromRgbF(0.723, 0.723, 0.723, 1);
    // With hue 0 the touch of saturation leans to red: red stays at 0.723, while green and blue
    // drop to 0.723 * (1 - 0.029), about 0.702.
    drawRefresh(painter, QColor::fromHsvF(0, 0.029, grey.valueF(), grey.alphaF()));
}

void GLMStyleKit::drawRefreshIconDisabledDark(QPainter& painter) { drawRefresh(painter, white20()); }

// --- Bundle pictures ---

void GLMStyleKit::drawIntegrationsIconWithFrame(QPainter& painter, const QRectF& frame) {
    drawTiledBundleImage(painter, frame, QStringLiteral("integrations.png"));
}

void GLMStyleKit::drawTransfersIconWithFrame(QPainter& painter, const QRectF& frame) {
    drawTiledBundleImage(painter, frame, QStringLiteral("transfers.png"));
}

void GLMStyleKit::drawTallyportIconWithFrame(QPainter& painter, const QRectF& frame) {
    drawTiledBundleImage(painter, frame, QStringLiteral("tallyport.png"));
}

// Unlike the other bundle pictures this one is placed once, not tiled. Its position is rounded to
// whole points, x with halves going up and y with halves going down, so (10.5, 10.5) becomes (11,
// 10). The clip stays on the unrounded frame and cuts off whatever the rounding pushes past it.
void GLMStyleKit::drawOrganizeIconWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame)) return;
    const gp::SavedPainterState state(painter);
    painter.setClipRect(frame, Qt::IntersectClip);
    gp::drawImageUpright(painter, gp::bundleImageNamed(QStringLiteral("nodeIcons.png")),
                         QPointF(gp::snapFloor(frame.x() + 0.5), gp::snapCeil(frame.y() - 0.5)));
}

// --- Text icon ---

void GLMStyleKit::drawCancelIconWithFrame(QPainter& painter, const QRectF& frame) {
    if (!hasDrawableArea(frame) || !gp::canDrawText()) return;
    const gp::SavedPainterState state(painter);
    // A one-point box: the text is laid out a character a line and centred on it, so at most one point shows.
    const QRectF box(frame.x() + 10, frame.y() + frame.height() - 18, 1, 1);
    gp::drawTextCentredInBox(painter, QStringLiteral("Hello, World!"), box, gp::systemFontOfSize(gp::kSystemFontSize),
                             Qt::black, Qt::AlignLeft, 0.5);
}
