// Where a window of a kind that opens many times (a clip's metadata or preview window) goes: centred on the screen's
// free area when none of its kind is open, otherwise one step down and right of the last place taken, so that each
// shows beside the others instead of over them. Geometry only; the widgets move their windows there.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace XQVanoWindowPlacement {

// The step between two windows, down and to the right.
inline constexpr int cascadeStep = 24;

// The top left of a window of that size in the free area, given the top lefts of the windows of its kind that are
// open: the first of the centred place and the places one step on from it that no open window has. A place from
// which the window would leave the area starts over at the area's top left, a step in.
QPoint cascadedTopLeft(const QRect& area, const QSize& size, const QList<QPoint>& taken);

}  // namespace XQVanoWindowPlacement
