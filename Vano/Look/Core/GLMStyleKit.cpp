/*
 * Keeps the interface's colours and gradients in one table, built at first use, and draws the info
 * and beta ribbons with them. The accessors return references into that table, and gradients are
 * stored as stops only, getting their line when a shape is filled. The ribbon drawing works in
 * y-up coordinates, which flipToYUp sets up on a painter; arcs and shadow offsets are converted
 * here because Qt counts them for y down. The beta lettering is also built once, in a unit square,
 * and stretched to each frame.
 */
#include "Vano/Look/Core/GLMStyleKit.h"

#include <QLineF>
#include <QPainter>
#include <QTransform>
#include <array>
#include <cmath>

#include "Vano/Look/Core/XQBezierPath.h"
#include "Vano/Look/Core/XQDrawingGeometry.h"

GLMGradient::GLMGradient(const QColor& start, const QColor& end) : stops_{{0.0, start}, {1.0, end}} {}

namespace {

// The line through the rectangle's centre along the angle, long enough that the end colours reach the
// farthest corners.
QLinearGradient gradientAcrossRectAtAngle(const QGradientStops& stops, const QRectF& rect, qreal angle) {
    const qreal radians = qDegreesToRadians(angle);
    const QPointF direction(std::cos(radians), std::sin(radians));
    // Half the length of the line: the distance from the centre to the farthest corner, measured
    // along the direction. A 100 by 40 rectangle gives 50 at 0°, 20 at 90° and about 49.5 at 45°
    // (50 × 0.707 + 20 × 0.707).
    const qreal reach = std::abs(rect.width() / 2 * direction.x()) + std::abs(rect.height() / 2 * direction.y());
    QLinearGradient gradient(rect.center() - direction * reach, rect.center() + direction * reach);
    gradient.setStops(stops);
    return gradient;
}

}  // namespace

void GLMGradient::drawInRectAngle(QPainter& painter, const QRectF& rect, qreal angle) const {
    // An infinite or NaN angle would make the ends of the gradient line NaN, so nothing is drawn
    // for it.
    if (!hasDrawableArea(rect) || stops_.isEmpty() || !std::isfinite(angle)) return;
    painter.fillRect(rect, gradientAcrossRectAtAngle(stops_, rect, angle));
}

void GLMGradient::drawInBezierPathAngle(QPainter& painter, const QPainterPath& path, qreal angle) const {
    // The gradient spans the bounding box, not the outline: a shape that leaves the box's corners
    // empty may not show the pure end colours.
    const QRectF bounds = path.boundingRect();
    if (!hasDrawableArea(bounds) || stops_.isEmpty() || !std::isfinite(angle)) return;
    painter.fillPath(path, gradientAcrossRectAtAngle(stops_, bounds, angle));
}

// Here the caller fixes the line in the painter's coordinates, so several shapes filled with the
// same two points share one continuous gradient.
void GLMGradient::drawInBezierPathFromPointToPoint(QPainter& painter, const QPainterPath& path, const QPointF& start,
                                                   const QPointF& end) const {
    if (path.isEmpty() || stops_.isEmpty()) return;
    // Qt's default spread pads: each end colour goes on beyond its point.
    QLinearGradient gradient(start, end);
    gradient.setStops(stops_);
    painter.fillPath(path, gradient);
}

// Maps y to top + bottom - y, so the rectangle lands on itself upside down: with top 10 and bottom
// 50, 10 becomes 50 and 50 becomes 10. The change stays on the painter; a caller that needs the
// old coordinates back has to save and restore around it.
void flipToYUp(QPainter& painter, const QRectF& rect) {
    painter.translate(0, rect.top() + rect.bottom());
    painter.scale(1, -1);
}

// Angles are in degrees, counter-clockwise with y up. From 180 to 270, arcTo gets -180 and a sweep
// of -90, which runs from the left of the circle to its lowest y. arcTo first draws a straight
// line from the path's current point to the start of the arc.
void appendArcYUp(QPainterPath& path, const QPointF& centre, qreal radius, qreal startAngle, qreal endAngle) {
    // Qt's arcs turn counter-clockwise on a y-down screen; in y-up coordinates the angles change sign.
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    path.arcTo(box, -startAngle, -(endAngle - startAngle));
}

namespace {

QColor rgba(qreal red, qreal green, qreal blue, qreal alpha) { return QColor::fromRgbF(red, green, blue, alpha); }

// Every component, alpha included, mixed linearly: fraction 0 gives the first colour, 1 the second.
QColor blended(const QColor& base, const QColor& toward, qreal fraction) {
    const auto mix = [fraction](float a, float b) { return a + (b - a) * fraction; };
    return QColor::fromRgbF(mix(base.redF(), toward.redF()), mix(base.greenF(), toward.greenF()),
                            mix(base.blueF(), toward.blueF()), mix(base.alphaF(), toward.alphaF()));
}
// Fraction 0.8 leaves a fifth of each component. Black is opaque, so a translucent base would also
// gain alpha; the bases used in this table are all opaque.
QColor blendedTowardBlack(const QColor& base, qreal fraction) { return blended(base, Qt::black, fraction); }
// Replaces the HSV value, which is the largest component, and scales the others with it. A grey
// has hue -1, which fromHsvF accepts.
QColor withBrightness(const QColor& base, qreal brightness) {
    return QColor::fromHsvF(base.hsvHueF(), base.hsvSaturationF(), brightness, base.alphaF());
}
QColor withSaturation(const QColor& base, qreal saturation) {
    return QColor::fromHsvF(base.hsvHueF(), saturation, base.valueF(), base.alphaF());
}
// Sets the alpha outright rather than multiplying it; a caller that wants to scale an existing
// alpha does the product itself, as the info ribbon's shadow does.
QColor withAlpha(QColor base, qreal alpha) {
    base.setAlphaF(alpha);
    return base;
}

// The members come from the same name lists that generate the accessors. A name added to a list
// gets both, but also needs an assignment in the constructor: a colour without one stays an
// invalid QColor.
struct Palette {
#define GLM_MEMBER_COLOR(name) QColor name;
    GLM_STYLE_KIT_COLORS(GLM_MEMBER_COLOR)
#undef GLM_MEMBER_COLOR
#define GLM_MEMBER_GRADIENT(name) GLMGradient name;
    GLM_STYLE_KIT_GRADIENTS(GLM_MEMBER_GRADIENT)
#undef GLM_MEMBER_GRADIENT
    XQShadow transportPaneShadow;

    Palette();
};

Palette::Palette() {
    // Derived colours right after the colour they read; the gradients read the finished colours of this
    // table, not the accessors, which would wait on the build they are part of.
    lineColor = rgba(0.657, 0.657, 0.657, 1);
    diskViewColor = rgba(0.11, 0.11, 0.129, 1);
    transportPaneColorTransferView = rgba(0.129, 0.129, 0.153, 1);
    transportPaneColorDiskView = rgba(0.11, 0.11, 0.129, 1);
    backgroundColor = rgba(0.173, 0.18, 0.204, 1);
    // The largest component, blue at 0.204, drops to 0.125 and red follows in proportion, from
    // 0.173 to about 0.106.
    backgroundColorDark = withBrightness(backgroundColor, 0.125);
    // About 0.035, 0.036 and 0.041: a fifth of each component of backgroundColor.
    backgroundColorDarker = blendedTowardBlack(backgroundColor, 0.8);
    startButtonHighlightColor = rgba(0.475, 0.496, 0.525, 1);
    actionBackgroundColorSecond = rgba(0.129, 0.129, 0.153, 1);
    gradientColor = rgba(0.197, 0.631, 1, 1);
    gradientColor2 = rgba(0.172, 0.524, 0.829, 1);
    withGradientColor = rgba(1, 0.149, 0, 1);
    withGradientColor2 = rgba(0.886, 0.125, 0, 1);
    successGradientColor = rgba(0, 0.925, 0, 1);
    successGradientColor2 = rgba(0, 0.843, 0, 1);
    inactiveGradientColor = rgba(1, 1, 1, 0.4);
    inactiveGradientColor2 = rgba(0.528, 0.528, 0.528, 1);
    defaultSubGradientColor = rgba(0.907, 0.907, 0.907, 1);
    defaultSubGradientColor2 = rgba(0.858, 0.858, 0.858, 1);
    errorGradient2Color = rgba(0.996, 0.678, 0, 1);
    errorGradient2Color2 = rgba(0.871, 0.588, 0, 1);
    inactiveSubGradientColor = rgba(0.764, 0.764, 0.764, 1);
    inactiveSubGradientColor2 = rgba(0.716, 0.716, 0.716, 1);
    startButtonColor = rgba(0.26, 0.285, 0.318, 1);
    defaultHighlightGradientColor = rgba(0.29, 0.613, 0.907, 1);
    defaultHighlightGradientColor2 = rgba(0.386, 0.703, 1, 1);
    unlockColor = rgba(0.86, 0.868, 0.854, 1);
    premiumColor = rgba(0, 0.886, 0, 1);
    kingsdayColor = rgba(1, 0.617, 0, 1);
    kingsdayDarkColor = blendedTowardBlack(kingsdayColor, 0.1);
    ribbonRedColor = rgba(0.894, 0.129, 0, 1);
    ribbonBlueColor = rgba(0.189, 0.597, 0.948, 1);
    uIButtonBackgroundColor = rgba(0.495, 0.515, 0.55, 1);
    uIButtonBackgroundColorHighlighted = blendedTowardBlack(uIButtonBackgroundColor, 0.2);
    greyTextColor = rgba(0.699, 0.699, 0.699, 1);
    blueBottom = rgba(0.303, 0.57, 0.995, 1);
    blueTop = rgba(0.535, 0.747, 0.982, 1);
    christmasColor = rgba(1, 1, 1, 1);
    christmasDarkColor = blendedTowardBlack(christmasColor, 0.1);
    shadow5Color = rgba(0, 0, 0, 1);
    diskLabel = rgba(0.176, 0.553, 0.875, 1);
    transportPaneShadowColor = rgba(0, 0, 0, 0);
    secondaryTextColor = rgba(0.66, 0.66, 0.66, 1);
    secondaryTextColorSmall = rgba(0.77, 0.77, 0.77, 1);
    sourceVerificationGradientColor = rgba(0.451, 0.467, 0.502, 1);
    sourceVerificationGradientColor2 = rgba(0.405, 0.421, 0.45, 1);
    transportPanePresetToggleBGEnabled = rgba(0.329, 0.353, 0.4, 1);
    transportPanePresetToggleBGDisabled = withAlpha(transportPanePresetToggleBGEnabled, 0.2);
    transportPanePresetSelectorLabelDisabled = rgba(1, 1, 1, 0.6);
    transportPanePresetSelectorLabelEnabled = rgba(1, 1, 1, 1);
    white100 = rgba(1, 1, 1, 1);
    borderColor = withAlpha(white100, 0.1);
    white80 = rgba(1, 1, 1, 0.8);
    white70 = rgba(1, 1, 1, 0.7);
    white60 = rgba(1, 1, 1, 0.6);
    white50 = rgba(1, 1, 1, 0.5);
    white40 = rgba(1, 1, 1, 0.2);  // as the palette has always had it: the same as white20
    white20 = rgba(1, 1, 1, 0.2);
    white10 = rgba(1, 1, 1, 0.1);
    black80 = rgba(0, 0, 0, 0.8);
    formBackgroundColorDark = rgba(0.11, 0.11, 0.11, 1);
    modalBackgroundColorDark = rgba(0.141, 0.141, 0.141, 1);
    modalBackgroundColorLight = rgba(0.965, 0.965, 0.965, 1);
    formBackgroundColorLight = rgba(0.937, 0.937, 0.937, 1);
    // Written as 8-bit components over 255; the alpha is already a fraction.
    neutral200 = rgba(179 / 255.0, 184 / 255.0, 201 / 255.0, 0.2);
    neutral300 = rgba(123 / 255.0, 126 / 255.0, 142 / 255.0, 1);
    neutral700 = rgba(0.129, 0.129, 0.153, 1);
    neutral900 = rgba(0.059, 0.059, 0.067, 0.3);
    tagNewColor = rgba(0.189, 0.597, 0.948, 1);
    tagBetaColor = rgba(0.29, 0.314, 0.353, 1);
    borderGradientColor = rgba(1, 1, 1, 0);
    borderGradientColor2 = rgba(1, 1, 1, 0.15);
    backgroundGradientColor = rgba(0.086, 0.086, 0.102, 1);
    backgroundGradientColor2 = rgba(0.11, 0.11, 0.129, 1);
    blue700 = rgba(0, 0.467, 1, 1);
    // blue700 has a component of 0 and so is fully saturated already: apart from rounding this is
    // the same colour.
    addTransferButtonColor = withSaturation(blue700, 1);
    blue800 = rgba(0.031, 0.357, 0.773, 1);
    // Brightness goes from blue800's 0.773 to 0.8, with hue and saturation kept.
    addTransferButtonPressedColor = withBrightness(blue800, 0.8);

    // The start colour is the one numbered 2 here and in backgroundGradient; most of the other
    // pairs run the opposite way.
    defaultGradient = GLMGradient(gradientColor2, gradientColor);
    sourceVerificationGradient = GLMGradient(sourceVerificationGradientColor, sourceVerificationGradientColor2);
    errorGradient = GLMGradient(withGradientColor, withGradientColor2);
    successGradient = GLMGradient(successGradientColor, successGradientColor2);
    warningGradient = GLMGradient(errorGradient2Color, errorGradient2Color2);
    inactiveGradient = GLMGradient(inactiveGradientColor, inactiveGradientColor2);
    defaultSubGradient = GLMGradient(defaultSubGradientColor, defaultSubGradientColor2);
    inactiveSubGradient = GLMGradient(inactiveSubGradientColor, inactiveSubGradientColor2);
    // Both stops have the same colour, so this fills flat. Before the first stop, at 0.01, Qt
    // continues that stop's colour.
    startButtonGradient = GLMGradient(QGradientStops{{0.01, startButtonColor}, {1.0, startButtonColor}});
    startButtonHighlightGradient = GLMGradient(startButtonHighlightColor, startButtonHighlightColor);
    defaultHighlightGradient =
        GLMGradient(QGradientStops{{0.01, defaultHighlightGradientColor}, {1.0, defaultHighlightGradientColor2}});
    toolbarGradientActive = GLMGradient(backgroundColor, backgroundColorDark);
    toolbarGradientInactive = GLMGradient(backgroundColorDark, backgroundColorDarker);
    kingsdayGradient = GLMGradient(kingsdayColor, kingsdayDarkColor);
    // The halfway blend sits at 0.93, so half of the change from blueBottom to blueTop is packed
    // into the last 7% of the line. Red, for instance, climbs from 0.303 to 0.419 over the first
    // 93% and to 0.535 in the rest.
    toggleButtonBlueGradient =
        GLMGradient(QGradientStops{{0.0, blueBottom}, {0.93, blended(blueBottom, blueTop, 0.5)}, {1.0, blueTop}});
    christmasGradient = GLMGradient(christmasColor, christmasDarkColor);
    borderGradient = GLMGradient(borderGradientColor, borderGradientColor2);
    backgroundGradient = GLMGradient(backgroundGradientColor2, backgroundGradientColor);

    // Blur radius, offset and colour, in that order: a shadow without blur, 4 units off in y.
    transportPaneShadow = XQShadow{0, QPointF(0, 4), premiumColor};
}

// The static is initialised once, on the first call, even if several threads arrive together. The
// table never moves or changes afterwards, which is what lets the accessors hand out references.
const Palette& palette() {
    static const Palette table;
    return table;
}

// A soft shadow inside the path, in y-up user space: the offset moves the shadow up for a positive y.
void fillInnerShadowYUp(QPainter& painter, const QPainterPath& path, const QColor& color, const QPointF& offset,
                        qreal blurRadius) {
    // The y offset changes sign on its way into XQShadow: (0, -2) in y-up terms is passed as (0,
    // 2).
    XQBezierPath::fromPainterPath(path).fillWithInnerShadow(
        painter, XQShadow{blurRadius, QPointF(offset.x(), -offset.y()), color});
}

// One letter's subpath drawn upright in its own y-up frame (cap height 1), to be turned and fitted into a box.
struct LetterPart {
    // Only shape and direction matter here, as the turned outline is stretched to fill `box`
    // whatever its own size.
    QPainterPath outline;
    QRectF box;  // fractions of the ribbon's frame: x from left(), y from top() upwards
};

// The order of the corners sets the subpath's direction. Callers list letter outlines
// counter-clockwise and holes clockwise, as seen with y up.
QPainterPath polygon(std::initializer_list<QPointF> corners) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& corner : corners) {
        if (first) {
            path.moveTo(corner);
        } else {
            path.lineTo(corner);
        }
        first = false;
    }
    path.closeSubpath();
    return path;
}

QPainterPath letterB() {
    // The stem and two bowls, counter-clockwise, with a notch where the bowls meet.
    QPainterPath b;
    b.moveTo(0, 0);
    b.lineTo(0.4, 0);
    // A cubic whose two control points share an x goes three quarters of the way to it. The lower
    // bowl so reaches 0.4 + 0.75 × 0.32 = 0.64 and the upper one 0.32 + 0.75 × 0.28 = 0.53, which
    // makes the lower bowl the wider.
    b.cubicTo(0.72, 0, 0.72, 0.54, 0.4, 0.54);
    b.lineTo(0.32, 0.54);
    b.cubicTo(0.6, 0.54, 0.6, 1, 0.32, 1);
    b.lineTo(0, 1);
    b.closeSubpath();
    return b;
}

// Outlines the hole of one bowl, between the heights `bottom` and `top`. `bulge` is the x of the
// control points, so the curve stops short of it: 0.3 and 0.44 give a hole that ends at 0.405.
QPainterPath counterB(qreal bottom, qreal top, qreal straightEnd, qreal bulge) {
    // Clockwise: up the left side, along the top, round the bowl and back.
    QPainterPath c;
    c.moveTo(0.16, bottom);
    c.lineTo(0.16, top);
    c.lineTo(straightEnd, top);
    c.cubicTo(bulge, top, bulge, bottom, straightEnd, bottom);
    c.closeSubpath();
    return c;
}

QPainterPath buildBetaLettering() {
    // B with its upper and lower holes, then E, T, and A with its hole. Each box is written as
    // left, lower edge, right minus left and upper minus lower edge, all in fractions of the
    // frame. The boxes are those of the letters after turning, which is why neighbouring ones
    // overlap.
    const std::array<LetterPart, 7> parts{{
        {letterB(), QRectF(0.33743, 0.6906, 0.55936 - 0.33743, 0.91709 - 0.6906)},
        {counterB(0.66, 0.88, 0.3, 0.44), QRectF(0.44411, 0.79504, 0.51752 - 0.44411, 0.86799 - 0.79504)},
        {counterB(0.14, 0.42, 0.34, 0.54), QRectF(0.38653, 0.73234, 0.46889 - 0.38653, 0.81451 - 0.73234)},
        {polygon({{0.6, 0},
                  {0.6, 0.17},
                  {0.18, 0.17},
                  {0.18, 0.42},
                  {0.52, 0.42},
                  {0.52, 0.58},
                  {0.18, 0.58},
                  {0.18, 0.83},
                  {0.6, 0.83},
                  {0.6, 1},
                  {0, 1},
                  {0, 0}}),
         QRectF(0.46246, 0.56855, 0.68597 - 0.46246, 0.79206 - 0.56855)},
        {polygon({{0.42, 0}, {0.42, 0.82}, {0.7, 0.82}, {0.7, 1}, {0, 1}, {0, 0.82}, {0.28, 0.82}, {0.28, 0}}),
         QRectF(0.60659, 0.48535, 0.80858 - 0.60659, 0.68724 - 0.48535)},
        {polygon({{0.73, 0}, {0.45, 1}, {0.28, 1}, {0, 0}, {0.17, 0}, {0.23, 0.2}, {0.5, 0.2}, {0.56, 0}}),
         QRectF(0.6651, 0.32846, 0.87929 - 0.6651, 0.54274 - 0.32846)},
        {polygon({{0.45, 0.35}, {0.28, 0.35}, {0.33, 0.75}, {0.4, 0.75}}),
         QRectF(0.76395, 0.42833, 0.8369 - 0.76395, 0.50128 - 0.42833)},
    }};
    // Turned 45° clockwise (y up), so the word runs from the top left down to the bottom right; a turn and a
    // scale by positive factors keep each subpath's direction, which the non-zero rule needs.
    QTransform clockwise45;
    // With y up, -45 takes the upright direction (0, 1) to about (0.71, 0.71) and the baseline
    // direction (1, 0) to about (0.71, -0.71).
    clockwise45.rotate(-45);
    QPainterPath lettering;
    // Inside a hole the counter-clockwise outline counts +1 and the clockwise hole -1. The sum is
    // 0, so the non-zero rule leaves the hole open; a hole drawn in the outline's direction would
    // be filled in.
    lettering.setFillRule(Qt::WindingFill);
    for (const LetterPart& part : parts) {
        const QPainterPath turned = clockwise45.map(part.outline);
        const QRectF bounds = turned.boundingRect();
        // QTransform applies the last call first: the turned letter's corner moves to the origin,
        // the letter is scaled to the box's size, and the result moves to the box's corner. Any
        // other order would scale the offsets too. The divisions are sound because each part
        // covers an area, so its bounds are never zero wide or high.
        QTransform fit;
        fit.translate(part.box.left(), part.box.top());
        fit.scale(part.box.width() / bounds.width(), part.box.height() / bounds.height());
        fit.translate(-bounds.left(), -bounds.top());
        lettering.addPath(fit.map(turned));
    }
    return lettering;
}

}  // namespace

// Defines one accessor for each name in the list, reading the Palette member of the same name.
#define GLM_DEFINE_COLOR(name) \
    const QColor& GLMStyleKit::name() { return palette().name; }
GLM_STYLE_KIT_COLORS(GLM_DEFINE_COLOR)
#undef GLM_DEFINE_COLOR
#define GLM_DEFINE_GRADIENT(name) \
    const GLMGradient& GLMStyleKit::name() { return palette().name; }
GLM_STYLE_KIT_GRADIENTS(GLM_DEFINE_GRADIENT)
#undef GLM_DEFINE_GRADIENT
const XQShadow& GLMStyleKit::transportPaneShadow() { return palette().transportPaneShadow; }

// The lettering has y up and depends on no frame, so one copy, built at the first call, serves
// every size.
const QPainterPath& GLMStyleKit::betaLetteringInUnitSquare() {
    static const QPainterPath lettering = buildBetaLettering();
    return lettering;
}

// The two corners at the lower y are rounded with radius 4 and the other two are square. Width and
// height are rounded to whole units, 99.5 to 100, while the origin is kept as given.
void GLMStyleKit::drawInfoRibbonWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color) {
    const qreal x = frame.x();
    const qreal y = frame.y();
    const qreal width = std::floor(frame.width() + 0.5);
    const qreal height = std::floor(frame.height() + 0.5);
    // One test covers all four values, since a NaN or an infinity in any of them makes the sum
    // non-finite.
    if (!std::isfinite(x + y + width + height)) return;
    QPainterPath outline;
    outline.moveTo(x, y + 4);
    // This arc ends at (x + 4, y). The next one begins at (x + width - 4, y), and arcTo draws the
    // straight edge between them by itself.
    appendArcYUp(outline, QPointF(x + 4, y + 4), 4, 180, 270);
    appendArcYUp(outline, QPointF(x + width - 4, y + 4), 4, 270, 360);
    outline.lineTo(x + width, y + height);
    outline.lineTo(x, y + height);
    outline.closeSubpath();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline, color);
    const QColor shadow5 = shadow5Color();
    // The factor scales the table colour's own alpha, which is 1, so the shadow has alpha 0.21. It
    // is drawn over the fill, 2 units down and with a blur of 4.
    fillInnerShadowYUp(painter, outline, withAlpha(shadow5, 0.21 * shadow5.alphaF()), QPointF(0, -2), 4);
    painter.restore();
}

// Fills the half of the frame on the side of its upper right corner, with y up, and lays the white
// lettering over it. Only the width is rounded; the height is used as given.
void GLMStyleKit::drawBetaRibbonWithFrame(QPainter& painter, const QRectF& frame) {
    const qreal x = frame.x();
    const qreal y = frame.y();
    const qreal width = std::floor(frame.width() + 0.5);
    const qreal height = frame.height();
    if (!std::isfinite(x + y + width + height)) return;
    QPainterPath triangle;
    triangle.moveTo(x + width, y);
    triangle.lineTo(x + width, y + height);
    triangle.lineTo(x, y + height);
    triangle.lineTo(x + width, y);
    triangle.closeSubpath();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(triangle, ribbonRedColor());
    // The shadow goes on before the lettering, so the white letters are not darkened by it.
    fillInnerShadowYUp(painter, triangle, QColor::fromRgbF(0, 0, 0, 0.25), QPointF(1, 1), 3);
    // Scales the unit square to the frame, then moves it there: in a 60 by 60 frame at (10, 20)
    // the point (0.5, 0.5) lands on (40, 50). A frame that is not square stretches the letters
    // with it.
    QTransform toFrame;
    toFrame.translate(x, y);
    toFrame.scale(width, height);
    painter.fillPath(toFrame.map(betaLetteringInUnitSquare()), Qt::white);
    painter.restore();
}
