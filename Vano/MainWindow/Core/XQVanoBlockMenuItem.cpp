/*
 * Connects the action's own triggered signal to menuAction, which passes the item to its handler.
 */
#include "Vano/MainWindow/Core/XQVanoBlockMenuItem.h"

XQVanoBlockMenuItem::XQVanoBlockMenuItem(const QString& title, const QKeySequence& keyEquivalent, Handler handler,
                                         QObject* parent)
    : QAction(title, parent), handler_(std::move(handler)) {
    setShortcut(keyEquivalent);
    connect(this, &QAction::triggered, this, [this] { menuAction(this); });
}

void XQVanoBlockMenuItem::menuAction(QObject* sender) {
    // Calling an empty std::function would throw, so an unset handler is skipped.
    if (sender == this && handler_) handler_(this);
}
