// A menu item that runs its handler when it is triggered: the window's context menus are built from these.
#pragma once

#include <QAction>
#include <functional>

class XQVanoBlockMenuItem : public QAction {
    Q_OBJECT

public:
    using Handler = std::function<void(XQVanoBlockMenuItem* sender)>;

    XQVanoBlockMenuItem(const QString& title, const QKeySequence& keyEquivalent, Handler handler,
                        QObject* parent = nullptr);

    const Handler& handler() const { return handler_; }
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    // Runs the handler when the sender is this very item; anything else does nothing.
    void menuAction(QObject* sender);

private:
    Handler handler_;
};
