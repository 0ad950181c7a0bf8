// What the user does to the main window's clips beyond adding and removing them: flags, in and out points, joins
// of several files into one clip and their separation, revealing the files; the keys over the clips, select-all,
// "Add files...", the clips' context menu and the rules by which the window's commands are enabled. It acts on
// the window's list and history, through the window's controller, which forwards its commands here. Main thread
// only.
#pragma once

#include <QList>

#include "Platform/ArrayController.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

namespace TLVSystemServicesInjection {
class SystemWorkspace;
}
class QAction;
class QKeyEvent;
class QObject;
class XQVanoWindowController;

class XQVanoClipOperations {
public:
    // The window outlives its operations.
    explicit XQVanoClipOperations(XQVanoWindowController& window);

    QList<XQVanoSourceClipItemPtr> selectedClips() const;
    void flagClipsForClipArray(const QList<XQVanoSourceClipItemPtr>& clips);
    void clearTrimsForClipArray(const QList<XQVanoSourceClipItemPtr>& clips);
    static bool canClipsBeJoined(const QList<XQVanoSourceClipItemPtr>& clips);
    static bool areClipsJoined(const QList<XQVanoSourceClipItemPtr>& clips);
    void joinClipsForClipArray(const QList<XQVanoSourceClipItemPtr>& clips);
    void separateJoinedClipForClipArray(const QList<XQVanoSourceClipItemPtr>& clips);
    QList<QAction*> clipMenuItemsForItem(const Platform::ObjectPtr& item, QObject* parent);
    void showInFinderForClipArray(const QList<XQVanoSourceClipItemPtr>& clips);
    void setWorkspace(TLVSystemServicesInjection::SystemWorkspace* workspace) { workspace_ = workspace; }
    TLVSystemServicesInjection::SystemWorkspace& workspace() const;

    bool keyDown(const QKeyEvent& event);
    bool moveSelectionBy(int step);
    void selectAll();
    void openFile();
    bool validateMenuItem(QAction& item);

private:
    XQVanoWindowController& window_;
    TLVSystemServicesInjection::SystemWorkspace* workspace_ = nullptr;
};
