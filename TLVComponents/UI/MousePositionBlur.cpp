/*
 * Connects a pointer-tracking view to a blur effect on the content widget it encloses. Each
 * reported pointer offset is stored in the blur rule, and the effect is then given the radius
 * recomputed from it. A resize of the content also triggers the recomputation, because the radius
 * is capped by the content's size.
 */
#include "TLVComponents/UI/MousePositionBlur.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGridLayout>
#include <algorithm>
#include <cmath>

#include "TLVComponents/UI/MouseTracking.h"

namespace TLVComponents {

MousePositionBlurView::MousePositionBlurView(QWidget* content, qreal minRadius, qreal maxRadius, qreal maxDistance,
                                             QPointF viewCenter, QWidget* parent)
    : QWidget(parent), blur_{minRadius, maxRadius, viewCenter, maxDistance, QPointF(0, 0)}, content_(content) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const MouseTrackingView tracking(TLVSharedModels::Binding<QPointF>(
        [this] { return blur_.mousePosition; }, [this](QPointF position) { setMousePosition(position); }));
    tracking_ = tracking.makeNSView();
    outer->addWidget(tracking_, 0, 0);
    // The content lies inside the tracking view, so the pointer's movements over it are tracked too, as a
    // tracking area behind it would report them; the tracking view draws nothing of its own.
    auto* inner = new QGridLayout(tracking_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(content_, 0, 0, Qt::AlignCenter);
    effect_ = new QGraphicsBlurEffect(content_);
    effect_->setBlurHints(QGraphicsBlurEffect::QualityHint);
    content_->setGraphicsEffect(effect_);
    // No movement has been reported yet, so this first radius is the rule's for a pointer at the
    // centre, (0, 0).
    effect_->setBlurRadius(appliedRadius());
    content_->installEventFilter(this);
}

qreal MousePositionBlurView::appliedRadius() const {
    const qreal radius = blur_.blurRadius();
    // Only NaN passes both tests. Infinities go on to the clamp: with content of 300 by 200, plus
    // infinity becomes 300 and minus infinity becomes 0.
    if (!std::isfinite(radius) && !std::isinf(radius)) return 0;
    const qreal largest = std::max<qreal>({1, qreal(content_->width()), qreal(content_->height())});
    return std::clamp<qreal>(radius, 0, largest);
}

bool MousePositionBlurView::eventFilter(QObject* watched, QEvent* event) {
    // The radius's upper bound follows the content's size.
    if (watched == content_ && event->type() == QEvent::Resize) effect_->setBlurRadius(appliedRadius());
    return QWidget::eventFilter(watched, event);
}

void MousePositionBlurView::setMousePosition(QPointF position) {
    // The position is stored first because appliedRadius() reads it from blur_.
    blur_.mousePosition = position;
    effect_->setBlurRadius(appliedRadius());
}

MousePositionBlurView* mousePositionBlur(QWidget* content, qreal minRadius, qreal maxRadius, qreal maxDistance,
                                         QPointF viewCenter) {
    return new MousePositionBlurView(content, minRadius, maxRadius, maxDistance, viewCenter);
}

}  // namespace TLVComponents
