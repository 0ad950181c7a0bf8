/*
 * Paints the style kit's ribbons across whole widgets, flipping the painter to y-up first, and
 * keeps a button's title white by correcting its palette before Qt draws it.
 */
#include "Vano/Look/GLMRibbonViews.h"

#include <QPainter>

#include "Vano/Look/Core/GLMStyleKit.h"

void GLMInfoRibbonView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    flipToYUp(painter, rect());
    GLMStyleKit::drawInfoRibbonWithFrameWithColor(painter, QRectF(0, 0, width(), height()),
                                                  GLMStyleKit::ribbonBlueColor());
}

void GLMReleaseRibbonView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    flipToYUp(painter, rect());
    GLMStyleKit::drawBetaRibbonWithFrame(painter, QRectF(0, 0, width(), height()));
}

void GLMInfoRibbonButtonCell::paintEvent(QPaintEvent* event) {
    // Every drawing makes the title white again, whatever was set since.
    QPalette whiteTitle = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        whiteTitle.setColor(group, QPalette::ButtonText, Qt::white);
    }
    // A new palette can schedule another paint, so it is set only on a difference; the following
    // paint finds the title white already and leaves it alone.
    if (whiteTitle != palette()) setPalette(whiteTitle);
    QPushButton::paintEvent(event);
}
