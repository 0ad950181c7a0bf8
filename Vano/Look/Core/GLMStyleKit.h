// The look's drawing kit: the palette every drawing of the look takes its colours from (78 colours, 18
// gradients, 1 shadow) and the two ribbons. Qt Gui only, so models and tests use it without an application.
//
// The palette is one table, built on the first call of any accessor (a thread asking while another builds it
// waits) and never changed after: each accessor hands out a reference into it, so every caller gets the same
// object.
//
// The ribbons and every other drawing of the kit draw in y-up user space, as the look's drawings are written:
// a frame's origin is its bottom left and angles turn counter-clockwise. A widget draws them under a flip
// (flipToYUp). Each drawing takes the painter first, draws nothing for a frame without area (zero, negative,
// not finite), skips a shape whose inset rectangle has none and a colour that is not valid, and leaves the
// painter's state (transform, clip, pen, brush, hints) as it found it. Drawings that show text draw it only
// in a graphical application (fonts need one); elsewhere they draw the rest.
//
// Besides the drawings, the kit renders 36 of them into images (QImage, usable on any thread) and makes
// shadows for drawShadow.
#pragma once

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

#include "Vano/Style/XQTextAttributes.h"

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
    // Fills the path with the gradient running at the angle across the path's bounds, as drawInRectAngle does
    // across a rectangle.
    void drawInBezierPathAngle(QPainter& painter, const QPainterPath& path, qreal angle) const;
    // Fills the path with the gradient from one point (its first colour) to the other (its last), each end
    // colour extended beyond its point.
    void drawInBezierPathFromPointToPoint(QPainter& painter, const QPainterPath& path, const QPointF& start,
                                          const QPointF& end) const;

    bool operator==(const GLMGradient&) const = default;

private:
    QGradientStops stops_;
};

// How the resizable icon fits its design rectangle into a frame. A value other than 0, 1 and 3 stretches.
enum class GLMStyleKitResizingBehavior : int {
    GLMStyleKitResizingBehaviorAspectFit = 0,   // the largest copy that fits, centred
    GLMStyleKitResizingBehaviorAspectFill = 1,  // the smallest copy that covers, centred
    GLMStyleKitResizingBehaviorStretch = 2,     // the target itself
    GLMStyleKitResizingBehaviorCenter = 3,      // the design size, centred
};

// The design rectangle fitted into the target by the behaviour, centred in the target. The rectangle itself
// comes back when it equals the target, when the target is the zero rectangle, and when one of the two has
// a zero or not finite size (nothing to scale by). A design rectangle of negative size is standardised first.
QRectF GLMStyleKitResizingBehaviorApply(GLMStyleKitResizingBehavior behavior, const QRectF& rect, const QRectF& target);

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

    // Panels, lines and plates: one shape each, filled or stroked. The divider line runs 93 points beyond its
    // frame's right edge; the file-copy view is one point wider than its frame, on the left.
    static void drawWindowBackgroundViewWithFrame(QPainter& painter, const QRectF& frame);
    static void drawDiskOverviewViewWithFrame(QPainter& painter, const QRectF& frame);
    static void drawFileCopyViewWithFrame(QPainter& painter, const QRectF& frame);
    static void drawToolbarWithFrameWithGradient(QPainter& painter, const QRectF& frame, const GLMGradient& gradient);
    static void drawOverlayBackdropWithFrame(QPainter& painter, const QRectF& frame);
    static void drawTransportPaneRowWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawFileCopyTableRowWithFrame(QPainter& painter, const QRectF& frame);
    static void drawDividerLineWithFrame(QPainter& painter, const QRectF& frame);
    static void drawViewDividerWithFrame(QPainter& painter, const QRectF& frame);
    static void drawDiskCollectionItemSelectedWithFrame(QPainter& painter, const QRectF& frame);
    static void drawTagWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawAccessCodeFrameWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawDiskLabelWithFrame(QPainter& painter, const QRectF& frame);
    static void drawAutoLabelWithFrame(QPainter& painter, const QRectF& frame);
    static void drawButtonNotificationWithFrame(QPainter& painter, const QRectF& frame);
    static void drawBigButtonWithFrameWithGradient(QPainter& painter, const QRectF& frame, const GLMGradient& gradient);
    static void drawTransportAddButtonWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawSelectableTileWithFrameWithColorWithLineColorWithLineWidth(QPainter& painter, const QRectF& frame,
                                                                               const QColor& color,
                                                                               const QColor& lineColor,
                                                                               qreal lineWidth);

    // Drop targets: a faint plate 30 points in from the frame, a badge near its centre with a plus sign (or,
    // when active, a down arrow). The plate's stroke is dashed, solid, or blue when active.
    static void drawDropZoneViewWithFrame(QPainter& painter, const QRectF& frame);
    static void drawClickableDropZoneViewWithFrame(QPainter& painter, const QRectF& frame);
    static void drawActiveDropZoneViewWithFrame(QPainter& painter, const QRectF& frame);

    // Eject button faces: a disc in a green (or, busy, grey) gradient with a white eject mark; the still-busy
    // face has no mark.
    static void drawEjectButtonWithFrame(QPainter& painter, const QRectF& frame);
    static void drawEjectButtonBusyWithFrame(QPainter& painter, const QRectF& frame);
    static void drawEjectButtonStillBusyWithFrame(QPainter& painter, const QRectF& frame);

    // Progress bars: the frame is the bar, the radius every corner's. A radius that is not finite draws nothing.
    static void drawProgressBarTrackWithFrameProgressBarTrackRadius(QPainter& painter, const QRectF& frame,
                                                                    qreal progressBarTrackRadius);
    static void drawProgressBarWithFrameWithGradientProgressBarTrackRadius(QPainter& painter, const QRectF& frame,
                                                                           const GLMGradient& gradient,
                                                                           qreal progressBarTrackRadius);
    // The gradient, the tiled "stripes.png" over it (left out when the picture is missing) and a dark shading.
    static void drawSubProgressBarWithFrameWithGradientProgressBarTrackRadius(QPainter& painter, const QRectF& frame,
                                                                              const GLMGradient& gradient,
                                                                              qreal progressBarTrackRadius);
    // The track with a red bar over 57.5 % of it.
    static void drawTransferProgressImageFailedWithFrameProgressBarTrackRadius(QPainter& painter, const QRectF& frame,
                                                                               qreal progressBarTrackRadius);
    static void drawTransferProgressImageWarningWithFrameWithColorProgressBarTrackRadius(QPainter& painter,
                                                                                         const QRectF& frame,
                                                                                         const QColor& color,
                                                                                         qreal progressBarTrackRadius);
    static void drawTransferProgressImageDeselectedWithFrameWithLineColorProgressBarTrackRadius(
        QPainter& painter, const QRectF& frame, const QColor& lineColor, qreal progressBarTrackRadius);

    // A 128-point grey disc at the frame's top left (the frame's width is not used) with twelve spokes turned
    // by the rotation (degrees, counter-clockwise): nine red, the last three in the colour. The caller turns
    // it: the drawing keeps no animation state.
    static void drawActivityIndicatorWithFrameWithColorRotation(QPainter& painter, const QRectF& frame,
                                                                const QColor& color, qreal rotation);

    // Switch parts. The tracks are 42 x 21 capsules at the user space's origin (the on track with a white check
    // mark); the knob is a white disc 19 across in the frame's top left corner, whatever the frame's size.
    static void drawToggleButtonSmallONWithWithColor(QPainter& painter, const QColor& color);
    static void drawToggleButtonSmallOFFWithWithColor(QPainter& painter, const QColor& color);
    static void drawToggleButtonSmallKnobWithFrame(QPainter& painter, const QRectF& frame);

    // A tile 150 wide with its label (absent: nothing in the label box) centred below it, a text box and an
    // image strip in it.
    static void
    drawSelectableTileViewWithFrameWithLineColorWithTextColorWithLabelColorWithImageWithLineWidthWithTextWithLabel(
        QPainter& painter, const QRectF& frame, const QColor& lineColor, const QColor& textColor,
        const QColor& labelColor, const QImage& image, qreal lineWidth, const QString& text,
        const std::optional<QString>& label);

    // Two devices, the large one behind the small one, each with a screen in a grey-green gradient.
    static void drawTallyportImgWithFrame(QPainter& painter, const QRectF& frame);

    // Confetti pieces: ovals in the gradient at fixed places of a 12 x 12 space, no frame.
    static void drawConfetti1WithWithGradient(QPainter& painter, const GLMGradient& gradient);
    static void drawConfetti2WithWithGradient(QPainter& painter, const GLMGradient& gradient);
    static void drawConfetti3WithWithGradient(QPainter& painter, const GLMGradient& gradient);

    // Icons. The clipboard is the one resizable icon: its 15 x 17 design is fitted into the frame by the
    // behaviour; without a frame it is drawn at its design size at the origin.
    static void drawIconClipboardWithFrameResizingWithColor(QPainter& painter, const QRectF& frame,
                                                            GLMStyleKitResizingBehavior resizing, const QColor& color);
    static void drawIconClipboardWithWithColor(QPainter& painter, const QColor& color);

    // White glyphs on a disc of the colour.
    static void drawIconCancelWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawCancelButtonWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawIconOpenInFinderWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawIconRedoWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);

    // Glyphs solid in the colour.
    static void drawIconPlayWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawIconEjectWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawQuicklookWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawOrganizeEditIconWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawDiscloseButtonOldWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawDiskMenuWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    // Fixed size (22 x 22) at the frame's bottom left.
    static void drawTransportCancelButtonWithFrameWithColor(QPainter& painter, const QRectF& frame,
                                                            const QColor& color);

    // Glyphs of fixed size around an anchor in the frame. The up chevron is the down one turned by 180°.
    static void drawArrowRightWithFrame(QPainter& painter, const QRectF& frame);
    static void drawIconDownWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawIconUpWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawIconDownSmallWithFrameWithColor(QPainter& painter, const QRectF& frame, const QColor& color);
    static void drawInfoIconWithFrame(QPainter& painter, const QRectF& frame);

    static void drawPinIconOnWithFrame(QPainter& painter, const QRectF& frame);
    static void drawPinIconOffWithFrame(QPainter& painter, const QRectF& frame);

    // Two curved arrows forming a circle within (6, 5) to (31, 30) of a 37 x 35 space, no frame.
    static void drawRefreshIcon(QPainter& painter);
    static void drawRefreshIconDisabled(QPainter& painter);
    static void drawRefreshIconDark(QPainter& painter);
    static void drawRefreshIconDisabledDark(QPainter& painter);

    // Bundle pictures: the first three tiled over the frame from its bottom left, "nodeIcons.png" once at its
    // own size. A missing picture draws nothing (and is logged once).
    static void drawIntegrationsIconWithFrame(QPainter& painter, const QRectF& frame);
    static void drawTransfersIconWithFrame(QPainter& painter, const QRectF& frame);
    static void drawTallyportIconWithFrame(QPainter& painter, const QRectF& frame);
    static void drawOrganizeIconWithFrame(QPainter& painter, const QRectF& frame);

    // The text "Hello, World!" clipped to a 1 x 1 box 10 points from the left and 18 below the top: at most
    // one point of it shows.
    static void drawCancelIconWithFrame(QPainter& painter, const QRectF& frame);

    // Images of drawings. Each is rendered once, when it is made, at the device pixel ratio asked for, with the
    // frame (0, 0, width, height) in a y-up space; the colour and gradient arguments are those of the drawing.
    // A size without area, not finite, or over 8192 pixels on a side at that ratio gives a null image.
    static QImage imageOfDiskMenuWithSizeWithColor(const QSizeF& size, const QColor& color, qreal devicePixelRatio = 1);
    static QImage imageOfButtonNotificationWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    static QImage imageOfArrowRightWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    static QImage imageOfIconCancelWithSizeWithColor(const QSizeF& size, const QColor& color,
                                                     qreal devicePixelRatio = 1);
    static QImage imageOfIconOpenInFinderWithSizeWithColor(const QSizeF& size, const QColor& color,
                                                           qreal devicePixelRatio = 1);
    static QImage imageOfEjectButtonWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    static QImage imageOfIconPlayWithSizeWithColor(const QSizeF& size, const QColor& color, qreal devicePixelRatio = 1);
    static QImage imageOfIconDownWithSizeWithColor(const QSizeF& size, const QColor& color, qreal devicePixelRatio = 1);
    static QImage imageOfIconEjectWithSizeWithColor(const QSizeF& size, const QColor& color,
                                                    qreal devicePixelRatio = 1);
    static QImage imageOfQuicklookWithSizeWithColor(const QSizeF& size, const QColor& color,
                                                    qreal devicePixelRatio = 1);
    static QImage imageOfEjectButtonBusyWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    static QImage imageOfCancelButtonWithSizeWithColor(const QSizeF& size, const QColor& color,
                                                       qreal devicePixelRatio = 1);
    static QImage imageOfTallyportImgWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    static QImage imageOfEjectButtonStillBusyWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    static QImage imageOfDiscloseButtonOldWithSizeWithColor(const QSizeF& size, const QColor& color,
                                                            qreal devicePixelRatio = 1);
    static QImage imageOfIconUpWithSizeWithColor(const QSizeF& size, const QColor& color, qreal devicePixelRatio = 1);
    static QImage imageOfTransportAddButtonWithSizeWithColor(const QSizeF& size, const QColor& color,
                                                             qreal devicePixelRatio = 1);
    static QImage imageOfTransportCancelButtonWithSizeWithColor(const QSizeF& size, const QColor& color,
                                                                qreal devicePixelRatio = 1);
    static QImage imageOfCancelIconWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    static QImage imageOfIntegrationsIconWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    static QImage imageOfTransfersIconWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    static QImage imageOfIconRedoWithSizeWithColor(const QSizeF& size, const QColor& color, qreal devicePixelRatio = 1);
    static QImage imageOfOrganizeIconWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    static QImage imageOfOrganizeEditIconWithSizeWithColor(const QSizeF& size, const QColor& color,
                                                           qreal devicePixelRatio = 1);
    static QImage imageOfTallyportIconWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    static QImage imageOfIconDownSmallWithSizeWithColor(const QSizeF& size, const QColor& color,
                                                        qreal devicePixelRatio = 1);
    static QImage imageOfPinIconOnWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    static QImage imageOfPinIconOffWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    static QImage imageOfInfoIconWithSize(const QSizeF& size, qreal devicePixelRatio = 1);
    // 12 x 12, whatever the gradient.
    static QImage imageOfConfetti1WithWithGradient(const GLMGradient& gradient, qreal devicePixelRatio = 1);
    static QImage imageOfConfetti2WithWithGradient(const GLMGradient& gradient, qreal devicePixelRatio = 1);
    static QImage imageOfConfetti3WithWithGradient(const GLMGradient& gradient, qreal devicePixelRatio = 1);
    // 37 x 35 at a device pixel ratio of 2, made on the first request (concurrent first callers wait) and the
    // same image for the rest of the process.
    static const QImage& imageOfRefreshIcon();
    static const QImage& imageOfRefreshIconDisabled();
    static const QImage& imageOfRefreshIconDark();
    static const QImage& imageOfRefreshIconDisabledDark();

    // Shadows for drawShadow: the colour, the offset (y upwards) and the blur radius, set in that order on a
    // plain shadow.
    static XQShadow& initWithColorOffsetBlurRadius(XQShadow& shadow, const QColor& color, const QSizeF& offset,
                                                   qreal blurRadius);
    static XQShadow shadowWithColorOffsetBlurRadius(const QColor& color, const QSizeF& offset, qreal blurRadius);
};
