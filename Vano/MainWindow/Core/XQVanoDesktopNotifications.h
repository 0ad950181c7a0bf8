// The desktop's notifications (the org.freedesktop.Notifications service on the session bus) as the window's
// notifications port. Without a bus or a server the notice is logged, once per process, and dropped.
#pragma once

#include "Vano/MainWindow/Core/XQVanoWindowPorts.h"

class XQVanoDesktopNotifications : public XQVanoUserNotifications {
public:
    void deliverNotification(const QString& title, const QString& informativeText, bool playsDefaultSound) override;
};
