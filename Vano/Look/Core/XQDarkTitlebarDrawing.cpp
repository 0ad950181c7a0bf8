/*
 * Works out where a dark title bar lies, how bright its title is and how it is painted. The frame
 * and the clipping path are in coordinates with y upwards, so the bar's upper edge is at the
 * largest y. Painting switches between a flipped transform for the band and its line and the
 * widget's own for the title.
 */
#include "Vano/Look/Core/XQDarkTitlebarDrawing.h"

#include <QPainter>
#include <QTextOption>

#include "Platform/UserDefaults.h"
#include "Vano/Look/Core/GLMStyleKit.h"
#include "Vano/Look/Core/XQDrawingGeometry.h"

// The bar takes the height the content leaves and hangs from the frame's largest y. With a frame
// from 0 to 500, a window height of 500 and a content height of 478, it is 22 high and starts at y
// 478. Without a content height it is as high as the window.
QRectF darkTitlebarFrame(const QRectF& frameViewFrame, qreal windowHeight, std::optional<qreal> contentHeight) {
    const qreal height = contentHeight ? windowHeight - *contentHeight : windowHeight;
    return QRectF(0, frameViewFrame.bottom() - height, frameViewFrame.width(), height);
}

qreal darkTitlebarTitleLevel(bool windowIsMain, bool applicationIsActive) {
    return windowIsMain && applicationIsActive ? 0.9 : 0.6;
}

// Only the two corners at the largest y are rounded. For 200 by 22 at the origin and a radius of
// 4, the arcs are centred on (196, 18) and (4, 18); their order continues the outline from the
// right end of the minY edge.
QPainterPath darkTitlebarClippingPath(const QRectF& rect, qreal cornerRadius) {
    const QRectF inner = rect.adjusted(cornerRadius, cornerRadius, -cornerRadius, -cornerRadius);
    QPainterPath path;
    path.moveTo(rect.x(), rect.y());
    path.lineTo(rect.x() + rect.width(), rect.y());
    appendArcYUp(path, QPointF(inner.right(), inner.bottom()), cornerRadius, 0, 90);
    appendArcYUp(path, QPointF(inner.left(), inner.bottom()), cornerRadius, 90, 180);
    path.closeSubpath();
    return path;
}

void drawDarkTitlebar(QPainter& painter, const QRectF& bounds, const QString& title, const QFont& font,
                      qreal titleLevel) {
    if (!hasDrawableArea(bounds)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The band and its line are drawn y-up, under a flip, so the line along minY is the bar's bottom edge; the
    // title reads upright, so it is drawn in the widget's own coordinates, from the bar's top edge. The clip
    // stays through both.
    const QTransform widgetTransform = painter.transform();
    flipToYUp(painter, bounds);
    const QTransform flipped = painter.transform();
    painter.setClipPath(darkTitlebarClippingPath(bounds, 4), Qt::IntersectClip);
    painter.fillRect(bounds, QColor::fromRgbF(0.08, 0.08, 0.08, 1));

    painter.setTransform(widgetTransform);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(titleLevel, titleLevel, titleLevel, 1));
    // The width is cut to whole units, so 200.7 allows 200, and never goes below 0.
    const QString shown = painter.fontMetrics().elidedText(title, Qt::ElideRight, qMax(0, int(bounds.width())));
    painter.drawText(bounds, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);

    painter.setTransform(flipped);
    painter.setPen(QPen(QColor::fromRgbF(0.25, 0.25, 0.25, 1), 1));
    painter.drawLine(QPointF(bounds.left(), bounds.top()), QPointF(bounds.right(), bounds.top()));
    painter.restore();
}

// Exactly two clicks count, so a third click does not ask again; the setting is read only for a
// double click.
bool miniaturizesOnClickCount(int clickCount, const Platform::UserDefaults& defaults) {
    return clickCount == 2 && defaults.boolForKey(QString::fromLatin1(kXQMiniaturizeOnDoubleClickKey));
}
