// A slider drawn in the dark look: a 3-point bar and a 10 x 15 rounded knob in fixed greys, brighter while
// enabled, the knob casting a small shadow down and to the right. It paints in the rectangles the style gives
// its groove and handle, so it keeps the platform's size and hit areas. Horizontal, as the windows use it.
#pragma once

#include <QRect>
#include <QRectF>
#include <QSlider>

class QPainter;

class XQStyledSliderCell : public QSlider {
    Q_OBJECT

public:
    explicit XQStyledSliderCell(QWidget* parent = nullptr);

    // The style's rectangles for the knob (handle) and the track (groove), in the widget.
    QRect knobRect() const;
    QRect trackRect() const;

    // The knob: a 10 x 15 rectangle of corner radius 3 centred in the knob rectangle, white 0.6 with a
    // shadow (black at 0.4, 1 point right and down, blurred by 2) while enabled, white 0.2 without one
    // while disabled.
    void drawKnob(QPainter& painter, const QRectF& knobRect) const;
    // The bar: the track 1 point in from each end and 3 points high, snapped to the pixel grid, rounded by
    // 1.5, white 0.4 while enabled and 0.2 while disabled.
    void drawBarInside(QPainter& painter, const QRectF& trackRect) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
