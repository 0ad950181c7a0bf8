// The pointer on a player view's play head, as a user drags a handle or the position.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace PlayerTest {

inline void sendMouse(QWidget* widget, QEvent::Type type, int x, Qt::MouseButtons buttons) {
    const QPointF local(x, widget->height() / 2.0);
    QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses at `from` on the play head, moves to `to` in a few steps and lets go.
inline void drag(QWidget* head, int from, int to) {
    sendMouse(head, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        sendMouse(head, QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
    sendMouse(head, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

}  // namespace PlayerTest
