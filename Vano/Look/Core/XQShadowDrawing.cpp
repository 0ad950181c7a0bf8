/*
 * Makes soft shadows by painting a shape into an offscreen mask, blurring the mask, tinting it and
 * drawing it back. Only the mask's coverage matters until the tint, so the shape can be painted in
 * plain black. The mask is larger than the shape by the blur radius on each side, which gives the
 * soft edge room to fade out. Sizes are in logical units until the blur, which works on device
 * pixels.
 */
#include "Vano/Look/Core/XQShadowDrawing.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "Vano/Look/Core/XQDrawingGeometry.h"

namespace {

// One box pass over every line of the picture, along x (step 1 pixel) or along y (step one row). Each output
// pixel is the mean of the 2r + 1 pixels around it, the border pixel standing in beyond the border.
void boxPass(QImage& image, int radius, bool alongX) {
    // The two strides let the same loops walk rows or columns: pixelStep moves along a line,
    // lineStep moves to the next one.
    const int length = alongX ? image.width() : image.height();
    const int lines = alongX ? image.height() : image.width();
    const qsizetype rowStride = image.bytesPerLine();
    const qsizetype pixelStep = alongX ? 4 : rowStride;
    const qsizetype lineStep = alongX ? rowStride : 4;
    const int window = 2 * radius + 1;
    std::vector<uchar> line(size_t(length) * 4);
    uchar* bits = image.bits();
    for (int l = 0; l < lines; ++l) {
        uchar* start = bits + l * lineStep;
        // The line is copied because results are written in place; otherwise the window would read
        // pixels that are already averaged.
        for (int i = 0; i < length; ++i) std::copy_n(start + i * pixelStep, 4, line.begin() + i * 4);
        const auto at = [&](int i, int channel) {
            return int(line[size_t(std::clamp(i, 0, length - 1)) * 4 + channel]);
        };
        for (int channel = 0; channel < 4; ++channel) {
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) sum += at(i, channel);
            for (int i = 0; i < length; ++i) {
                // Adding half the window rounds to nearest; plain truncation would darken the
                // picture a little in each of the six passes.
                start[i * pixelStep + channel] = uchar((sum + window / 2) / window);
                sum += at(i + radius + 1, channel) - at(i - radius, channel);
            }
        }
    }
}

}  // namespace

void blurImage(QImage& image, qreal radius) {
    // Written as a negation so that a not-a-number radius also returns here.
    if (!(radius > 0) || image.isNull()) return;
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    // Three box passes of width w approximate a Gaussian of variance 3 (w^2 - 1) / 12; the look's blur radius
    // is taken as two standard deviations.
    const qreal sigma = std::min<qreal>(radius, 1024) / 2;
    // Solves the variance formula for w = sqrt(4 sigma^2 + 1) and takes r = (w - 1) / 2. Radius 10
    // gives sigma 5, w about 10.05 and r about 4.52, rounded to 5. The minimum of 1 means that
    // even a tiny positive radius blurs.
    const int boxRadius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, boxRadius, true);
        boxPass(image, boxRadius, false);
    }
}

QImage shadowMaskImage(const QPainter& painter, const QRectF& area) {
    if (!hasDrawableArea(area)) return QImage();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    // Rounded up so that a part pixel at the right or bottom edge is still covered: 10.5 points at
    // ratio 1 take 11 pixels.
    const QSize pixels(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull()) return mask;
    mask.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels, so it must be cleared before anything is painted on
    // it.
    mask.fill(Qt::transparent);
    return mask;
}

void colorizeMask(QImage& mask, const QColor& color) {
    QPainter painter(&mask);
    // SourceIn multiplies the colour by the alpha already there, so a half covered pixel under a
    // half transparent colour ends at about a quarter.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), mask.deviceIndependentSize()), color);
}

void drawShadow(QPainter& painter, const QRectF& area, const XQShadow& shadow,
                const std::function<void(QPainter&)>& drawShape) {
    if (!shadow.color.isValid() || shadow.color.alpha() == 0) return;
    const qreal spread = std::max<qreal>(shadow.blurRadius, 0);
    const QRectF grown = area.adjusted(-spread, -spread, spread, spread);
    QImage mask = shadowMaskImage(painter, grown);
    if (mask.isNull()) return;
    {
        // The block ends this painter before the blur writes the pixels and colorizeMask opens its
        // own painter; a picture takes one painter at a time.
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        // Moves the grown area's corner to the mask's origin, so drawShape can keep using the
        // target painter's coordinates.
        maskPainter.translate(-grown.topLeft());
        maskPainter.setPen(Qt::NoPen);
        maskPainter.setBrush(Qt::black);
        drawShape(maskPainter);
    }
    // The spread is in points and the blur counts pixels: 6 points at ratio 2 blur by 12.
    blurImage(mask, spread * mask.devicePixelRatio());
    colorizeMask(mask, shadow.color);
    painter.drawImage(grown.topLeft() + QPointF(shadow.offset.x(), -shadow.offset.y()), mask);
}
