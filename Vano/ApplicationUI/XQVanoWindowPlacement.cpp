/*
 * Computes a window's place from its outer frame and applies it to the widget, whose size leaves
 * out the decoration.
 */
#include "Vano/ApplicationUI/XQVanoWindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "Vano/Pipeline/XQWindowGeometry.h"

void centerWindowNice(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame includes the title bar the window manager adds; the widget's own geometry is inside it.
    const QRect frame = window.frameGeometry();
    const QMargins decoration(window.geometry().left() - frame.left(), window.geometry().top() - frame.top(),
                              frame.right() - window.geometry().right(), frame.bottom() - window.geometry().bottom());
    const QRect placed = centerWindowNiceFrame(QRectF(frame), QRectF(screen->availableGeometry())).toRect();
    const QRect inner = placed.marginsRemoved(decoration);
    // A window of fixed size is moved but never resized.
    if (inner.size() != window.size() && window.minimumSize() != window.maximumSize()) window.resize(inner.size());
    // For a top-level widget, move() places the frame while resize() sets the inside, hence the
    // outer corner here and the inner size above.
    window.move(placed.topLeft());
}
