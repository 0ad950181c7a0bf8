/*
 * Keeps a value, its range and an overload colour, and paints them as a bar. The setters store and
 * request a repaint; paintEvent() then derives colours and filled fraction afresh from the current
 * state, so the setters can be called in any order.
 */
#include "Vano/MainWindow/XQStyledProgress.h"

#include <QPainter>
#include <QPainterPath>

#include "Vano/Look/Core/XQDrawingGeometry.h"
#include "Vano/MainWindow/Core/XQStyledProgressLook.h"

XQStyledProgress::XQStyledProgress(QWidget* parent) : QWidget(parent) {}

void XQStyledProgress::setMinValue(double value) {
    minValue_ = value;
    update();
}

void XQStyledProgress::setMaxValue(double value) {
    maxValue_ = value;
    update();
}

void XQStyledProgress::setDoubleValue(double value) {
    doubleValue_ = value;
    update();
}

void XQStyledProgress::setEnabled(bool enabled) {
    if (enabled == isEnabled()) return;
    QWidget::setEnabled(enabled);
    update();
}

void XQStyledProgress::setOverloadColor(const QColor& color) {
    overloadColor_ = color;
    update();
}

void XQStyledProgress::paintEvent(QPaintEvent*) {
    const XQStyledProgressLook look =
        XQStyledProgressLook::lookFor(isEnabled(), overloadColor_, doubleValue_, minValue_, maxValue_);
    // At 120 by 12 the inset leaves 116 by 8, so a fraction of 0.5 fills 58; the radius of 4 then
    // makes the ends half circles.
    const QRectF bar = alignRectForDrawing(QRectF(rect()).adjusted(2, 2, -2, -2), kXQAlignAllEdgesInward);
    QPainterPath outline;
    outline.addRoundedRect(bar, 4, 4);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    // The clip rounds the corners of the rectangular fill. It is dropped before the outline is
    // drawn, or the outer half of the pen's stroke would be cut off.
    painter.setClipPath(outline);
    painter.fillRect(QRectF(bar.topLeft(), QSizeF(bar.width() * look.fraction, bar.height())), look.fill);
    painter.restore();
    painter.setPen(QPen(look.outline, 1));
    painter.drawPath(outline);
}
