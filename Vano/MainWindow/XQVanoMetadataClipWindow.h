// A clip's metadata window as the main window opens it for one of its clips.
#pragma once

#include <QPointer>

#include "Vano/MainWindow/Core/XQVanoWindowCompanions.h"
#include "Vano/Settings/XQVanoMetadataWindow.h"

// A clip's metadata window as the main window opens it: the window and its controller, which borrows the main
// window's undo manager and tells it when the window closes.
class XQVanoMetadataClipWindow : public XQVanoClipWindowController, public XQWindowDelegate {
    Q_OBJECT

public:
    XQVanoMetadataClipWindow();
    ~XQVanoMetadataClipWindow() override;

    Kind kind() const override { return Kind::metadata; }
    void setWindowDelegate(XQVanoWindowController* controller) override;
    void showWindow() override;
    void openSourceClip(const XQVanoSourceClipItemPtr& clip) override;
    XQVanoSourceClipItemPtr shownClip() const override;
    void closeWindow() override;
    void windowControllerWillClose(QObject* controller) override;

    XQVanoMetadataWindowController& controller() const { return *controller_; }
    XQVanoMetadataWindow* window() const { return window_; }

private:
    // The controller belongs to the window.
    XQVanoMetadataWindowController* controller_;
    QPointer<XQVanoMetadataWindow> window_;
    QPointer<XQVanoWindowController> delegate_;
};
