/*
 * Computes the centred frame of a window, shrinking first so that the centring uses the final
 * size.
 */
#include "Vano/Look/Core/XQWindowGeometry.h"

QRectF centerWindowNiceFrame(const QRectF& windowFrame, const std::optional<QRectF>& screenVisibleFrame) {
    if (!screenVisibleFrame) return windowFrame;
    const QRectF& visible = *screenVisibleFrame;
    QSizeF size = windowFrame.size();
    // For a visible width of 1000, a width of 1030 becomes 980, while 1015 stays and overhangs by
    // 7.5 on either side.
    if (visible.width() < size.width() - 20) size.setWidth(visible.width() - 20);
    if (visible.height() < size.height() - 20) size.setHeight(visible.height() - 20);
    return QRectF(visible.x() + (visible.width() - size.width()) / 2,
                  visible.y() + (visible.height() - size.height()) / 2, size.width(), size.height());
}
