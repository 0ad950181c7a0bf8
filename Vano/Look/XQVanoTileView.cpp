/*
 * Paints a tile in three layers: a rounded background, the fitted image and a border on top. The
 * setters store values as given and ask for a repaint; paintEvent is where unusable numbers are
 * brought into range. awakeFromNib() must be called for the sheet's look, since the constructor
 * does not read it.
 */
#include "Vano/Look/XQVanoTileView.h"

#include <QPainter>
#include <QPainterPath>

#include "Vano/Look/Core/XQDrawingGeometry.h"
#include "Vano/Style/XQStyleController.h"

XQVanoTileView::XQVanoTileView(QWidget* parent) : QWidget(parent) {}

void XQVanoTileView::awakeFromNib() {
    syncKeyAsColorWithStyleController(this, QStringLiteral("backgroundColor"));
    syncKeyAsColorWithStyleController(this, QStringLiteral("borderColor"));
    syncKeyWithStyleController(this, QStringLiteral("borderWidth"));
    syncKeyWithStyleController(this, QStringLiteral("cornerRadius"));
}

void XQVanoTileView::setImage(const QImage& image) {
    // QImage compares contents, so an equal copy causes no repaint.
    if (image == image_) return;
    image_ = image;
    update();
}

void XQVanoTileView::setBackgroundColor(const QColor& color) {
    if (color == backgroundColor_) return;
    backgroundColor_ = color;
    update();
}

void XQVanoTileView::setBorderColor(const QColor& color) {
    if (color == borderColor_) return;
    borderColor_ = color;
    update();
}

void XQVanoTileView::setBorderWidth(double width) {
    // NaN differs even from itself, so it is stored each time; paintEvent then treats it as no
    // border.
    if (!(width != borderWidth_)) return;
    borderWidth_ = width;
    update();
}

void XQVanoTileView::setCornerRadius(double radius) {
    if (!(radius != cornerRadius_)) return;
    cornerRadius_ = radius;
    update();
}

void XQVanoTileView::paintEvent(QPaintEvent*) {
    const QRectF bounds = rect();
    if (!hasDrawableArea(bounds)) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A negative, infinite or NaN radius gives square corners.
    const qreal radius = std::isfinite(cornerRadius_) ? std::max(0.0, cornerRadius_) : 0.0;
    if (backgroundColor_.isValid()) {
        QPainterPath background;
        background.addRoundedRect(bounds, radius, radius);
        painter.fillPath(background, backgroundColor_);
    }
    if (!image_.isNull()) {
        const QRectF fitted = resizedRectForContentInBounds(QSizeF(image_.size()), bounds);
        if (!fitted.isEmpty()) painter.drawImage(fitted, image_);
    }
    // The border lies inside the bounds, over the image, following the corners.
    const qreal border =
        std::isfinite(borderWidth_) ? std::min({borderWidth_, bounds.width() / 2, bounds.height() / 2}) : 0.0;
    // The width was capped at half of either side: a 100 × 10 tile asked for 8 gets 5. A negative
    // width passes the cap and draws nothing.
    if (border > 0 && borderColor_.isValid()) {
        const qreal half = border / 2;
        // A pen is centred on its path, so the path is inset by half the border. With border 4 and
        // radius 10 it runs 2 inside with radius 8, and the stroke's outer edge meets the
        // background's corner.
        const qreal inner = std::max(0.0, radius - half);
        painter.setPen(QPen(borderColor_, border));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), inner, inner);
    }
}
