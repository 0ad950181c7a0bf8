/*
 * Paints a button as its icon alone: paintEvent fetches a picture through image(), and drawImage
 * scales it into the button's rectangle.
 */
#include "Vano/Look/XQTransparentButtonCell.h"

#include <QPainter>
#include <algorithm>

#include "Vano/Look/Core/XQDrawingGeometry.h"

XQTransparentButtonCell::XQTransparentButtonCell(QWidget* parent) : QAbstractButton(parent) {}

QRectF XQTransparentButtonCell::resizedRectForContentInBounds(const QSizeF& contentSize, const QRectF& bounds) {
    // The leading :: reaches the free function; without it this method would call itself without
    // end.
    return ::resizedRectForContentInBounds(contentSize, bounds);
}

void XQTransparentButtonCell::drawImage(QPainter& painter, const QImage& image, const QRectF&) const {
    if (image.isNull()) return;
    // The logical size counts: a 64 × 64 picture with a device pixel ratio of 2 is fitted as 32 ×
    // 32.
    const QRectF fitted = resizedRectForContentInBounds(image.deviceIndependentSize(), QRectF(rect()));
    if (fitted.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1);
    painter.drawImage(fitted, image);
    painter.restore();
}

QImage XQTransparentButtonCell::image() const {
    const QIcon shown = icon();
    if (shown.isNull()) return QImage();
    QList<QSize> sizes = shown.availableSizes();
    // An icon that lists no sizes is asked for iconSize(). Areas are compared in 64 bits so large
    // sides cannot overflow.
    const QSize largest =
        sizes.isEmpty() ? iconSize() : *std::max_element(sizes.begin(), sizes.end(), [](QSize a, QSize b) {
            return qint64(a.width()) * a.height() < qint64(b.width()) * b.height();
        });
    return shown.pixmap(largest).toImage();
}

QSize XQTransparentButtonCell::sizeHint() const { return iconSize(); }

void XQTransparentButtonCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawImage(painter, image(), QRectF());
}
