// The look's drawing kit: the palette every drawing of the look takes its colours from (78 colours, 18
// gradients, 1 shadow) and the two ribbons. Qt Gui only, so models and tests use it without an application.
//
// The palette is one table, built on the first call of any accessor (a thread asking while another builds it
// waits) and never changed after: each accessor hands out a reference into it, so every caller gets the same
// object.
//
// The ribbons draw in y-up user space, as the look's drawings are written: the frame's origin is its bottom
// left. A widget draws them under a flip (translate by its height, scale y by -1).
#pragma once

#include <QColor>
#include <QGradientStops>
#include <QPainterPath>
#include <QRectF>

#include "Vano/Pipeline/XQTextAttributes.h"

class QPainter;

// The look's drawings are y-up: this turns the painter so that the rectangle's bottom edge is its y = top and
// its y grows upwards, the rectangle keeping its place on the screen.
void flipToYUp(QPainter& painter, const QRectF& rect);
// Adds an arc to the path in y-up terms (angles counter-clockwise from the x axis, as seen with y upwards),
// joined to the path's current point by a line.
void appendArcYUp(QPainterPath& path, const QPointF& centre, qreal radius, qreal startAngle, qreal endAngle);

// clang-format off
#define GLM_STYLE_KIT_COLORS(X) \
    X(lineColor) X(diskViewColor) X(transportPaneColorTransferView) X(transportPaneColorDiskView) \
    X(backgroundColor) X(startButtonHighlightColor) X(borderColor) X(actionBackgroundColorSecond) \
    X(gradientColor) X(gradientColor2) X(withGradientColor) X(withGradientColor2) X(successGradientColor) \
    X(successGradientColor2) X(inactiveGradientColor) X(inactiveGradientColor2) X(defaultSubGradientColor) \
    X(defaultSubGradientColor2) X(errorGradient2Color) X(errorGradient2Color2) X(inactiveSubGradientColor) \
    X(inactiveSubGradientColor2) X(startButtonColor) X(defaultHighlightGradientColor) \
    X(defaultHighlightGradientColor2) X(backgroundColorDark) X(backgroundColorDarker) X(unlockColor) \
    X(premiumColor) X(kingsdayColor) X(kingsdayDarkColor) X(ribbonRedColor) X(ribbonBlueColor) \
    X(uIButtonBackgroundColor) X(uIButtonBackgroundColorHighlighted) X(greyTextColor) X(blueBottom) X(blueTop) \
    X(christmasColor) X(christmasDarkColor) X(shadow5Color) X(diskLabel) X(addTransferButtonColor) \
    X(transportPaneShadowColor) X(secondaryTextColor) X(secondaryTextColorSmall) \
    X(sourceVerificationGradientColor) X(sourceVerificationGradientColor2) X(transportPanePresetToggleBGEnabled) \
    X(transportPanePresetSelectorLabelDisabled) X(transportPanePresetSelectorLabelEnabled) X(white100) \
    X(white80) X(white70) X(white60) X(white50) X(white40) X(white20) X(white10) X(black80) \
    X(addTransferButtonPressedColor) X(transportPanePresetToggleBGDisabled) X(formBackgroundColorDark) \
    X(modalBackgroundColorDark) X(modalBackgroundColorLight) X(formBackgroundColorLight) X(neutral200) \
    X(neutral300) X(neutral700) X(neutral900) X(tagNewColor) X(tagBetaColor) X(borderGradientColor) \
    X(borderGradientColor2) X(backgroundGradientColor) X(backgroundGradientColor2) X(blue700) X(blue800)

#define GLM_STYLE_KIT_GRADIENTS(X) \
    X(defaultGradient) X(sourceVerificationGradient) X(errorGradient) X(successGradient) X(warningGradient) \
    X(inactiveGradient) X(defaultSubGradient) X(inactiveSubGradient) X(startButtonGradient) \
    X(startButtonHighlightGradient) X(defaultHighlightGradient) X(toolbarGradientActive) \
    X(toolbarGradientInactive) X(kingsdayGradient) X(toggleButtonBlueGradient) X(christmasGradient) \
    X(borderGradient) X(backgroundGradient)
// clang-format on

// A linear gradient as the look keeps it: colours at locations from 0 to 1, drawn into a rectangle at an angle.
class GLMGradient {
public:
    GLMGradient() = default;
    // Two colours at 0 and 1.
    GLMGradient(const QColor& start, const QColor& end);
    explicit GLMGradient(QGradientStops stops) : stops_(std::move(stops)) {}

    const QGradientStops& stops() const { return stops_; }

    // Fills the rectangle with the gradient running at the angle (degrees, counter-clockwise from the x axis
    // of a y-up user space), its first colour at the corner the angle points away from and its last at the
    // opposite one. At 90° under a flip it runs from the bottom edge to the top.
    void drawInRectAngle(QPainter& painter, const QRectF& rect, qreal angle) const;

    bool operator==(const GLMGradient&) const = default;

private:
    QGradientStops stops_;
};

class GLMStyleKit {
public:
    GLMStyleKit() = delete;

#define GLM_DECLARE_COLOR(name) static const QColor& name();
    GLM_STYLE_KIT_COLORS(GLM_DECLARE_COLOR)
#undef GLM_DECLARE_COLOR
#define GLM_DECLARE_GRADIENT(name) static const GLMGradient& name();
    GLM_STYLE_KIT_GRADIENTS(GLM_DECLARE_GRADIENT)
#undef GLM_DECLARE_GRADIENT
    static const XQShadow& transportPaneShadow();

    // The info ribbon: a band with rounded bottom corners (radius 4) and square top ones, filled with the
    // colour, with a soft shadow along its inside. The size is snapped to whole points (halves up), the
    // origin kept.
    static void drawInfoRibbonWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    // The beta ribbon: a red triangle with its right angle at the frame's top right, the word "BETA" in white
    // along its long edge, turned 45° clockwise. Only the width is snapped.
    static void drawBetaRibbonWithFrame(QPainter& painter, const QRectF& frame);

    // The outlines of the beta ribbon's letters in a unit square (y up): four letters counter-clockwise,
    // three counters clockwise, filled by the non-zero rule. Each closed subpath fills its box of the ribbon.
    static const QPainterPath& betaLetteringInUnitSquare();
};
