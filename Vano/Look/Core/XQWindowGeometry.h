// Window placement that does not need a window: the geometry of centring a window on its screen.
#pragma once

#include <QRectF>
#include <optional>

// The frame centerWindowNice gives a window: centred in its screen's visible frame (the screen without menu
// bar and dock), after shrinking each dimension that is more than 20 points larger than the visible frame to
// 20 points less than it. A window on no screen keeps its frame.
QRectF centerWindowNiceFrame(const QRectF& windowFrame, const std::optional<QRectF>& screenVisibleFrame);
