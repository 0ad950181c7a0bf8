/*
 * Paints a pointed frame and cuts the widget to the same outline. The path is computed afresh from
 * the current rect and arrow position, so a resize and a move of the arrow both end in
 * updateMask(). A slide is a run of setArrowPoint() calls made by one animation.
 */
#include "Vano/MainWindow/XQVanoMoreInfoPointedBox.h"

#include <QPainter>
#include <QRegion>

#include "Vano/Style/XQStyleController.h"

XQVanoMoreInfoPointedBox::XQVanoMoreInfoPointedBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    arrowPoint_ = QPointF(width() * 0.5, height());
    shape_.arrowX = arrowPoint_.x();
    const auto& styles = XQStyleController::defaultController();
    borderColor_ = styles.colorForSelectorObject(QStringLiteral("borderColor"), this);
    backgroundColor_ = styles.colorForSelectorObject(QStringLiteral("backgroundColor"), this);
}

void XQVanoMoreInfoPointedBox::setArrowPoint(const QPointF& point) {
    arrowPoint_ = point;
    shape_.arrowX = point.x();
    updateMask();
    update();
}

void XQVanoMoreInfoPointedBox::animateArrowPoint(const QPointF& point, int milliseconds) {
    // Two running animations would both write the arrow, so the earlier one stops first; the new
    // one starts from wherever the arrow had got to.
    if (animation_) animation_->stop();
    // Without a duration, or while the box is hidden, the arrow jumps to the point at once.
    if (milliseconds <= 0 || !isVisible()) return setArrowPoint(point);
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(arrowPoint_);
    animation->setEndValue(point);
    animation->setDuration(milliseconds);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setArrowPoint(value.toPointF()); });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The polygon is rounded to whole pixels, since a widget mask has no partial coverage.
void XQVanoMoreInfoPointedBox::updateMask() { setMask(QRegion(currentPath().toFillPolygon().toPolygon())); }

void XQVanoMoreInfoPointedBox::resizeEvent(QResizeEvent*) { updateMask(); }

void XQVanoMoreInfoPointedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = currentPath();
    painter.fillPath(path, backgroundColor_);
    // Stroked inside only: the doubled line clipped to the path stays within the mask.
    painter.setClipPath(path);
    painter.strokePath(path, QPen(borderColor_, 2));
}
