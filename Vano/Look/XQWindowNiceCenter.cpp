#include "Vano/Look/XQWindowNiceCenter.h"

#include <QScreen>
#include <QWidget>

#include "Vano/Look/Core/XQWindowGeometry.h"

void centerWindowNice(QWidget& widget) {
    QWidget& window = *widget.window();
    const QScreen* screen = window.screen();
    if (!screen) return;
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    const QRectF exact = centerWindowNiceFrame(frame, QRectF(screen->availableGeometry()));
    // Half points round to whole pixels without changing the window's size.
    const QRect centred(qRound(exact.x()), qRound(exact.y()), qRound(exact.width()), qRound(exact.height()));
    // The frame moves as a whole; the client area keeps its decorations' distances from it.
    window.setGeometry(centred.adjusted(client.left() - frame.left(), client.top() - frame.top(),
                                        client.right() - frame.right(), client.bottom() - frame.bottom()));
    window.update();
}
