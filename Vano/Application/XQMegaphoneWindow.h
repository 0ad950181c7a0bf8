// The announcement's page window as its controller drives it: a window with a web view, made by the widget
// side (XQVanoApplicationShell::makeMegaphoneWindow) when an announcement is shown. The window reports what
// the page does to its XQMegaphoneController. Main thread only.
#pragma once

#include <QSize>
#include <QString>
#include <QUrl>
#include <memory>

#include "TLVSharedModels/Alert.h"

class XQMegaphoneWindow {
public:
    virtual ~XQMegaphoneWindow() = default;

    // Centres the window on its screen, at the normal window level, and shows it in front.
    virtual void showWindow() = 0;
    // Loads the page into the web view.
    virtual void loadURL(const QUrl& url) = 0;
    virtual void setTitle(const QString& title) = 0;
    // Gives the window's content that size in points and centres the window again.
    virtual void setContentSize(const QSize& size) = 0;
    // Closes the window without reporting it as closed by the user.
    virtual void close() = 0;
    // Tells the user something over the window (an address the page asked for that nothing could open).
    virtual void showAlert(const TLVSharedModels::AlertDetails& alert) = 0;
};

using XQMegaphoneWindowPtr = std::shared_ptr<XQMegaphoneWindow>;
