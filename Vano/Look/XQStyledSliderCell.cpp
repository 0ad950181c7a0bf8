/*
 * Paints a horizontal slider by hand while QSlider keeps the value, dragging and keys. Each
 * repaint asks the current style for the groove and handle rectangles, narrows them with the
 * shared geometry helpers and fills a rounded shape in each. The greys depend on the enabled state
 * alone.
 */
#include "Vano/Look/XQStyledSliderCell.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

#include "Vano/Look/Core/XQDrawingGeometry.h"
#include "Vano/Look/Core/XQShadowDrawing.h"

namespace {

QColor white(qreal level) { return QColor::fromRgbF(float(level), float(level), float(level)); }

}  // namespace

XQStyledSliderCell::XQStyledSliderCell(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

// The handle moves with the value, so the option is filled afresh from the slider on each call; a
// kept rectangle would go stale.
QRect XQStyledSliderCell::knobRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

QRect XQStyledSliderCell::trackRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

void XQStyledSliderCell::drawKnob(QPainter& painter, const QRectF& knobRect) const {
    const QRectF knob = styledSliderKnobRect(knobRect);
    if (knob.isEmpty()) return;
    QPainterPath shape;
    shape.addRoundedRect(knob, 3, 3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled()) {
        // Offsets here count y upward, unlike QPainter's, so -1 drops the shadow one point down.
        const XQShadow shadow{2, QPointF(1, -1), QColor::fromRgbF(0, 0, 0, 0.4f)};
        drawShadow(painter, knob, shadow, [&](QPainter& mask) { mask.fillPath(shape, Qt::black); });
    }
    painter.fillPath(shape, white(isEnabled() ? 0.6 : 0.2));
    painter.restore();
}

void XQStyledSliderCell::drawBarInside(QPainter& painter, const QRectF& trackRect) const {
    const QRectF bar = alignRectForDrawing(styledSliderBarRect(trackRect), kXQAlignAllEdgesInward);
    if (bar.isEmpty()) return;
    QPainterPath shape;
    // At 3 points high, a radius of 1.5 makes both ends half circles.
    shape.addRoundedRect(bar, 1.5, 1.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, white(isEnabled() ? 0.4 : 0.2));
    painter.restore();
}

void XQStyledSliderCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bar goes first so that the knob covers it.
    drawBarInside(painter, trackRect());
    drawKnob(painter, knobRect());
}
