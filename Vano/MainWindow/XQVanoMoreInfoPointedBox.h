// The box that frames the information pane: a rounded body with an arrow on its top edge pointing at the open
// tile. Its shape is also its mask, so the player and fields inside are clipped to it.
#pragma once

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "Vano/MainWindow/Core/XQVanoClipViewGeometry.h"

class XQVanoMoreInfoPointedBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPointF arrowPoint READ arrowPoint WRITE setArrowPoint)

public:
    explicit XQVanoMoreInfoPointedBox(QWidget* parent = nullptr);

    QPointF arrowPoint() const { return arrowPoint_; }
    void setArrowPoint(const QPointF& point);
    // Through the animator: the arrow slides to the point.
    void animateArrowPoint(const QPointF& point, int milliseconds = 250);
    const XQVanoPointedBoxShape& shape() const { return shape_; }
    QColor borderColor() const { return borderColor_; }
    QColor backgroundColor() const { return backgroundColor_; }
    QPainterPath currentPath() const { return shape_.pathIn(rect()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMask();

    XQVanoPointedBoxShape shape_;
    QPointF arrowPoint_;
    QColor borderColor_;
    QColor backgroundColor_;
    QPointer<QVariantAnimation> animation_;
};
