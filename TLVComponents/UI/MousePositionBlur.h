// A decorative blur that follows the pointer: the view is blurred most while the pointer is at a chosen point and
// less the farther it is (TLVComponents/MousePositionBlur.h has the rule). The modified view fills all the space it
// is given, its content centred in it; positions count from the centre of that space. Main thread only.
#pragma once

#include <QWidget>

#include "TLVComponents/MousePositionBlur.h"

class QGraphicsBlurEffect;

namespace TLVComponents {

class TrackingNSView;

class MousePositionBlurView : public QWidget {
public:
    // Takes the content (re-parented here).
    MousePositionBlurView(QWidget* content, qreal minRadius, qreal maxRadius, qreal maxDistance, QPointF viewCenter,
                          QWidget* parent = nullptr);

    const ConditionalBlur& blur() const { return blur_; }
    // The radius the content is blurred with now: the rule's, 0 where it is not a number, and no more than the
    // content's larger side (a wider blur looks no different, and its picture would not fit in memory).
    qreal appliedRadius() const;

    QWidget* content() const { return content_; }
    TrackingNSView* trackingView() const { return tracking_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setMousePosition(QPointF position);

    ConditionalBlur blur_;
    TrackingNSView* tracking_;
    QWidget* content_;
    QGraphicsBlurEffect* effect_;
};

// The content blurred by how far the pointer is from viewCenter; the values are kept as given.
MousePositionBlurView* mousePositionBlur(QWidget* content, qreal minRadius, qreal maxRadius, qreal maxDistance,
                                         QPointF viewCenter);

}  // namespace TLVComponents
