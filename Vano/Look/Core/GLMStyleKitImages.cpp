// The kit's drawings as images, and its shadows.
#include <QPainter>
#include <cmath>
#include <functional>

#include "Vano/Look/Core/GLMStyleKit.h"
#include "Vano/Look/Core/XQDrawingGeometry.h"

namespace {

// No picture of a drawing needs more; a larger request (or a size from a corrupt value) gets a null image
// instead of gigabytes.
constexpr qreal kMaxImagePixelsASide = 8192;

// The drawing rendered once into a transparent picture of the size in points at the pixel ratio, with the frame
// (0, 0, width, height) in y-up space. Null for a size without area, not finite or too large, and for a pixel
// ratio that is not a finite number above 0.
QImage imageOfDrawing(const QSizeF& size, qreal devicePixelRatio,
                      const std::function<void(QPainter&, const QRectF&)>& draw) {
    // The size becomes a rectangle at the origin, so the area test here is the one the drawings
    // use, and the same rectangle is later handed to the drawing as its frame.
    const QRectF frame(QPointF(0, 0), size);
    // Infinity is greater than 0, so the comparison alone would let it through; NaN fails both
    // tests.
    if (!hasDrawableArea(frame) || !std::isfinite(devicePixelRatio) || !(devicePixelRatio > 0)) return QImage();
    // Rounding up keeps the last part of a point: 12.3 points at a ratio of 2 are 24.6 pixels and
    // get 25, where cutting off the fraction would lose the picture's edge.
    const qreal pixelWidth = std::ceil(size.width() * devicePixelRatio);
    const qreal pixelHeight = std::ceil(size.height() * devicePixelRatio);
    // The limit is tested on the floating-point values, before the conversion to int, which is
    // undefined for a number an int can't hold. Each test is a negated "at most", so an overflow
    // to infinity is refused too. The limit itself passes: 4096 points at a ratio of 2 are 8192
    // pixels.
    if (!(pixelWidth <= kMaxImagePixelsASide) || !(pixelHeight <= kMaxImagePixelsASide)) return QImage();
    QImage image(int(pixelWidth), int(pixelHeight), QImage::Format_ARGB32_Premultiplied);
    // Allocation can fail even below the limit, and a painter can't be opened on a null image.
    if (image.isNull()) return image;
    // The ratio has to be set before the painter opens, because the painter scales by it; from
    // there on the drawing works in points and knows nothing of pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised memory. Without this the parts that the drawing leaves open
    // would show whatever was there.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The drawings expect y to grow upwards while an image's rows run down, so the axis is turned
    // about the frame before the drawing starts; without it they would come out upside down.
    flipToYUp(painter, frame);
    draw(painter, frame);
    return image;
}

using FramedDrawing = void (*)(QPainter&, const QRectF&);
using ColoredDrawing = void (*)(QPainter&, const QRectF&, const QColor&);

// Adapts a drawing that takes just a frame to the callable that imageOfDrawing runs. Together with
// the coloured overload below it lets the public methods pass a bare function address: the
// function's signature decides which overload fits.
QImage imageOf(FramedDrawing drawing, const QSizeF& size, qreal ratio) {
    return imageOfDrawing(size, ratio, [drawing](QPainter& painter, const QRectF& frame) { drawing(painter, frame); });
}

// As above, for a drawing with a colour. The lambda carries its own copy of the colour and passes
// it on as the third argument.
QImage imageOf(ColoredDrawing drawing, const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOfDrawing(size, ratio,
                          [drawing, color](QPainter& painter, const QRectF& frame) { drawing(painter, frame, color); });
}

// The confetti drawings take no frame and use fixed coordinates, so the picture's size is fixed to
// match: 12 by 12 points, or 24 by 24 pixels at a ratio of 2.
QImage imageOfConfetti(void (*drawing)(QPainter&, const GLMGradient&), const GLMGradient& gradient, qreal ratio) {
    // Capturing the gradient by reference is enough, since imageOfDrawing runs the lambda before
    // it returns and doesn't keep it.
    return imageOfDrawing(QSizeF(12, 12), ratio,
                          [drawing, &gradient](QPainter& painter, const QRectF&) { drawing(painter, gradient); });
}

// The refresh images are drawn at twice their size in points, so they stay sharp on a double-density screen.
constexpr qreal kRefreshImagePixelRatio = 2;

// These drawings have a fixed extent as well. At the ratio above, 37 by 35 points become 74 by 70
// pixels.
QImage imageOfRefresh(void (*drawing)(QPainter&)) {
    return imageOfDrawing(QSizeF(37, 35), kRefreshImagePixelRatio,
                          [drawing](QPainter& painter, const QRectF&) { drawing(painter); });
}

}  // namespace

// This and the following methods pair one drawing with the matching imageOf overload. The picture
// is rendered anew at each call, so a caller that needs it often should keep the result.
QImage GLMStyleKit::imageOfDiskMenuWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawDiskMenuWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfButtonNotificationWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawButtonNotificationWithFrame, size, ratio);
}
QImage GLMStyleKit::imageOfArrowRightWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawArrowRightWithFrame, size, ratio);
}
QImage GLMStyleKit::imageOfIconCancelWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawIconCancelWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfIconOpenInFinderWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawIconOpenInFinderWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfEjectButtonWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawEjectButtonWithFrame, size, ratio);
}
QImage GLMStyleKit::imageOfIconPlayWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawIconPlayWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfIconDownWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawIconDownWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfIconEjectWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawIconEjectWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfQuicklookWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawQuicklookWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfEjectButtonBusyWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawEjectButtonBusyWithFrame, size, ratio);
}
QImage GLMStyleKit::imageOfCancelButtonWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawCancelButtonWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfTallyportImgWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawTallyportImgWithFrame, size, ratio);
}
// This face is the bare disc without an eject mark, so the result differs from the busy picture by
// the missing glyph.
QImage GLMStyleKit::imageOfEjectButtonStillBusyWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawEjectButtonStillBusyWithFrame, size, ratio);
}
QImage GLMStyleKit::imageOfDiscloseButtonOldWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawDiscloseButtonOldWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfIconUpWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawIconUpWithFrameWithColor, size, color, ratio);
}
// The drawing is a band 40 points high at the top of the frame. A height of 60 leaves the lower 20
// points transparent, and a height below 40 cuts the band off at the picture's bottom.
QImage GLMStyleKit::imageOfTransportAddButtonWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawTransportAddButtonWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfTransportCancelButtonWithSizeWithColor(const QSizeF& size, const QColor& color,
                                                                  qreal ratio) {
    return imageOf(&GLMStyleKit::drawTransportCancelButtonWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfCancelIconWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawCancelIconWithFrame, size, ratio);
}
QImage GLMStyleKit::imageOfIntegrationsIconWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawIntegrationsIconWithFrame, size, ratio);
}
QImage GLMStyleKit::imageOfTransfersIconWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawTransfersIconWithFrame, size, ratio);
}
QImage GLMStyleKit::imageOfIconRedoWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawIconRedoWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfOrganizeIconWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawOrganizeIconWithFrame, size, ratio);
}
QImage GLMStyleKit::imageOfOrganizeEditIconWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawOrganizeEditIconWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfTallyportIconWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawTallyportIconWithFrame, size, ratio);
}
QImage GLMStyleKit::imageOfIconDownSmallWithSizeWithColor(const QSizeF& size, const QColor& color, qreal ratio) {
    return imageOf(&GLMStyleKit::drawIconDownSmallWithFrameWithColor, size, color, ratio);
}
QImage GLMStyleKit::imageOfPinIconOnWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawPinIconOnWithFrame, size, ratio);
}
QImage GLMStyleKit::imageOfPinIconOffWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawPinIconOffWithFrame, size, ratio);
}
QImage GLMStyleKit::imageOfInfoIconWithSize(const QSizeF& size, qreal ratio) {
    return imageOf(&GLMStyleKit::drawInfoIconWithFrame, size, ratio);
}

// No size is asked for, because the confetti's coordinates are fixed; the ratio alone decides the
// number of pixels.
QImage GLMStyleKit::imageOfConfetti1WithWithGradient(const GLMGradient& gradient, qreal ratio) {
    return imageOfConfetti(&GLMStyleKit::drawConfetti1WithWithGradient, gradient, ratio);
}
QImage GLMStyleKit::imageOfConfetti2WithWithGradient(const GLMGradient& gradient, qreal ratio) {
    return imageOfConfetti(&GLMStyleKit::drawConfetti2WithWithGradient, gradient, ratio);
}
QImage GLMStyleKit::imageOfConfetti3WithWithGradient(const GLMGradient& gradient, qreal ratio) {
    return imageOfConfetti(&GLMStyleKit::drawConfetti3WithWithGradient, gradient, ratio);
}

// Made on the first request; a function-local static is initialised once, concurrent first callers waiting.
const QImage& GLMStyleKit::imageOfRefreshIcon() {
    // Callers share this one image by reference, so it has to stay const. A null result would be
    // kept as well: the rendering isn't tried a second time.
    static const QImage image = imageOfRefresh(&GLMStyleKit::drawRefreshIcon);
    return image;
}
const QImage& GLMStyleKit::imageOfRefreshIconDisabled() {
    static const QImage image = imageOfRefresh(&GLMStyleKit::drawRefreshIconDisabled);
    return image;
}
// Each variant has a static of its own, so asking for one doesn't render the others.
const QImage& GLMStyleKit::imageOfRefreshIconDark() {
    static const QImage image = imageOfRefresh(&GLMStyleKit::drawRefreshIconDark);
    return image;
}
const QImage& GLMStyleKit::imageOfRefreshIconDisabledDark() {
    static const QImage image = imageOfRefresh(&GLMStyleKit::drawRefreshIconDisabledDark);
    return image;
}

// Fills in the caller's shadow and returns a reference to that same object, so the result is valid
// just as long as the argument is.
XQShadow& GLMStyleKit::initWithColorOffsetBlurRadius(XQShadow& shadow, const QColor& color, const QSizeF& offset,
                                                     qreal blurRadius) {
    shadow.color = color;
    // The offset arrives as a size but is a displacement: the width goes to x and the height to y,
    // and either may be negative.
    shadow.offset = QPointF(offset.width(), offset.height());
    shadow.blurRadius = blurRadius;
    return shadow;
}

XQShadow GLMStyleKit::shadowWithColorOffsetBlurRadius(const QColor& color, const QSizeF& offset, qreal blurRadius) {
    XQShadow shadow;
    // The reference returned here refers to the local shadow, but the method returns by value, so
    // the caller gets a copy that outlives it.
    return initWithColorOffsetBlurRadius(shadow, color, offset, blurRadius);
}
