// A text caret a widget paints itself, in a colour of its own: Qt draws its caret in the text colour. It blinks
// at the platform's rate while shown and asks the widget to repaint at each change.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QPainter;
class QWidget;

class XQCaret : public QObject {
    Q_OBJECT

public:
    explicit XQCaret(QWidget* widget);

    const QColor& color() const { return color_; }
    void setColor(const QColor& color) { color_ = color; }

    // Starts blinking with the caret shown (the widget got focus, the caret moved, a key was typed).
    void restart();
    // Hides it (the widget lost focus).
    void stop();
    bool isShown() const { return shown_; }

    // Paints a bar of the cursor rectangle's height and the width given, at its left edge, when shown.
    void paint(QPainter& painter, const QRect& cursorRect, int width = 1) const;

private:
    void repaint();

    QPointer<QWidget> widget_;
    QTimer blink_;
    QColor color_;
    bool shown_ = false;
};
