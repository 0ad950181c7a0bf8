// What the main window's controller works with beside its ports: the application delegate that lists the
// open windows and checks for updates, and the preview and metadata windows it opens for single clips.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "Vano/Settings/Core/XQVanoGlobalMetadataSheetPort.h"

class GLMUpdateController;
class XQVanoWindowController;

// The application delegate as a main window reaches it. Main thread only.
class XQVanoWindowApplicationDelegate {
public:
    virtual ~XQVanoWindowApplicationDelegate() = default;
    // The window is going: the delegate stops listing it.
    virtual void mainWindowWillClose(XQVanoWindowController* controller) = 0;
    // The update checker whose count of newer releases the window's ribbon shows; none: nothing is shown.
    virtual GLMUpdateController* updateController() const = 0;
    virtual void checkForUpdates() = 0;
};

// A preview or metadata window of one clip. The main window keeps it while it is open; it tells the main
// window when it closes (XQVanoWindowController::windowControllerWillClose) and borrows its undo manager.
class XQVanoClipWindowController : public QObject {
    Q_OBJECT

public:
    enum class Kind { preview, metadata };

    using QObject::QObject;
    virtual Kind kind() const = 0;
    virtual void setWindowDelegate(XQVanoWindowController* controller) = 0;
    virtual void showWindow() = 0;
    // Hands the window its clip (previewSourceClip: / openSourceClip:).
    virtual void openSourceClip(const XQVanoSourceClipItemPtr& clip) = 0;
    // The clip shown (sourceClip / clipItem).
    virtual XQVanoSourceClipItemPtr shownClip() const = 0;
    virtual void closeWindow() = 0;
};

using XQVanoClipWindowControllerPtr = std::shared_ptr<XQVanoClipWindowController>;
using XQVanoClipWindowFactory = std::function<XQVanoClipWindowControllerPtr(XQVanoClipWindowController::Kind kind)>;
