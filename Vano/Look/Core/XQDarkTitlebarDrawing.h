// The dark title bar of frameless windows, without widgets: where it sits, how it is drawn and what a double
// click on it does. Rectangles marked y-up have their origin at the bottom left, as the look's drawings do.
#pragma once

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace Platform {
class UserDefaults;
}

// The user's choice to minimise a window by double-clicking its title bar; there is no system-wide setting
// here, so it is ours, false unless set.
inline constexpr char kXQMiniaturizeOnDoubleClickKey[] = "AppleMiniaturizeOnDoubleClick";

// The title bar's frame in its window's frame view (y-up): the top strip of the frame view down to the
// content, as wide as the frame view. The strip is the window's height minus the content's, or all of it
// without content.
QRectF darkTitlebarFrame(const QRectF& frameViewFrame, qreal windowHeight, std::optional<qreal> contentHeight);

// The grey of the title: bright only while the window is the main one of the active application.
qreal darkTitlebarTitleLevel(bool windowIsMain, bool applicationIsActive);

// The bar's outline (y-up): square bottom corners, top corners rounded by the radius.
QPainterPath darkTitlebarClippingPath(const QRectF& rect, qreal cornerRadius);

// Paints the bar into a widget's bounds (y-down): the dark band within the outline, the title centred from
// the top edge at the grey level, cut at its end when too long, and a separating line along the bottom edge.
void drawDarkTitlebar(QPainter& painter, const QRectF& bounds, const QString& title, const QFont& font,
                      qreal titleLevel);

// Whether a click ending with this click count minimises the window: exactly a double click, and only when the
// user asked for it.
bool miniaturizesOnClickCount(int clickCount, const Platform::UserDefaults& defaults);
