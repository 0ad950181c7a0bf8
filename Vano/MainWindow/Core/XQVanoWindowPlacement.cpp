/*
 * Finds a free place by arithmetic on its arguments alone, without touching a window.
 */
#include "Vano/MainWindow/Core/XQVanoWindowPlacement.h"

namespace XQVanoWindowPlacement {

QPoint cascadedTopLeft(const QRect& area, const QSize& size, const QList<QPoint>& taken) {
    const QPoint centred(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    const QPoint step(cascadeStep, cascadeStep);
    const QPoint restart = area.topLeft() + step;
    QPoint place = centred;
    // As many places as windows are open: one of them is free.
    for (qsizetype tried = 0; tried <= taken.size(); ++tried) {
        if (!taken.contains(place)) return place;
        place += step;
        // QRect's right() is x + width - 1, hence the + 1. In a 1000 by 800 area at 0,0 a 400 by
        // 300 window starts at 300,250; the eleventh step, 564,514, would reach down to 814, so
        // 24,24 follows.
        const bool leaves =
            place.x() + size.width() > area.right() + 1 || place.y() + size.height() > area.bottom() + 1;
        if (leaves) place = restart;
    }
    return place;
}

}  // namespace XQVanoWindowPlacement
