// What the components' offscreen tests do to widgets and read of them: clicks, hovering, movements and keys sent
// as the window system's events would arrive, what a widget draws, and how assistive tools see it.
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPoint>
#include <QRegion>
#include <QString>
#include <QWidget>

#include "tests/support/TestSupport.h"

namespace ComponentsInput {

// A press and a release of the left button at the point (the widget's middle by default).
inline void click(QWidget* widget, QPoint at = QPoint(-1, -1)) {
    const QPointF point = at.x() < 0 ? QPointF(widget->rect().center()) : QPointF(at);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

inline void hover(QWidget* widget, bool entered) {
    if (entered) {
        const QPointF point(2, 2);
        QEnterEvent enter(point, point, widget->mapToGlobal(point));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

// A movement of the pointer without a button, over the widget at the point.
inline void move(QWidget* widget, QPointF point) {
    QMouseEvent event(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

}  // namespace ComponentsInput

// What Qt's own key simulation calls to offer a key to the shortcut map, as a window system's key would be.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace ComponentsInput {

// What the widget and its children draw over a fully transparent picture, the window's background left out.
inline QImage drawingOf(QWidget& widget) {
    QImage picture(widget.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    widget.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// How assistive tools see a control: its role, its name and whether it is checked.
struct Accessible {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    bool checked = false;
};
inline Accessible accessibleOf(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (!face) return {};
    return {face->role(), face->text(QAccessible::Name), bool(face->state().checked)};
}

// Shows the window and makes it the active one, as shortcuts of its widgets need.
inline void activate(QWidget& window) {
    window.show();
    window.activateWindow();
    TestSupport::processEventsUntil([&] { return window.isActiveWindow(); });
}

// A key offered to the shortcuts of the receiver's window; true when one took it.
inline bool pressShortcut(QObject* receiver, int key) {
    return qt_sendShortcutOverrideEvent(receiver, 0, key, Qt::NoModifier, QString(), false, 1);
}

}  // namespace ComponentsInput
