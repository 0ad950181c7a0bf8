/*
 * Holds the blinking state of a caret and asks its widget for an update at each change, leaving it
 * to the widget to call paint.
 */
#include "Vano/Look/XQCaret.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

XQCaret::XQCaret(QWidget* widget) : QObject(widget), widget_(widget) {
    connect(&blink_, &QTimer::timeout, this, [this] {
        shown_ = !shown_;
        repaint();
    });
}

void XQCaret::restart() {
    shown_ = true;
    // A flash time of 0 or less means a caret that does not blink.
    const int flashTime = QApplication::cursorFlashTime();
    if (flashTime > 0) {
        // The flash time covers a full cycle, shown and hidden, so the state flips at half of it:
        // every 500 ms for 1000. Starting a running timer begins the interval anew, which keeps
        // the caret visible while typing.
        blink_.start(flashTime / 2);
    } else {
        blink_.stop();
    }
    repaint();
}

void XQCaret::stop() {
    blink_.stop();
    shown_ = false;
    repaint();
}

void XQCaret::paint(QPainter& painter, const QRect& cursorRect, int width) const {
    if (!shown_ || !color_.isValid()) return;
    painter.fillRect(QRect(cursorRect.left(), cursorRect.top(), width, cursorRect.height()), color_);
}

void XQCaret::repaint() {
    if (widget_) widget_->update();
}
