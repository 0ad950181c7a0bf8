// What the user does to the main window's clips beyond adding and removing them: flags, in and out points, joins
// of several files into one clip and their separation, revealing the files, one metadata value written into many
// clips at once; the keys over the clips, select-all,
// "Add files...", the clips' context menu and the rules by which the window's commands are enabled. It acts on
// the window's list and history, through the window's controller, which forwards its commands here. Main thread
// only.
#pragma once

#include <QList>
#include <QMetaObject>
#include <memory>
#include <optional>
#include <vector>

#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "Platform/ArrayController.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

namespace TLVSystemServicesInjection {
class SystemWorkspace;
}
class QAction;
class QKeyEvent;
class QObject;
class XQVanoGlobalMetadataSheetPort;
class XQVanoWindowController;

class XQVanoClipOperations {
public:
    // The window outlives its operations.
    explicit XQVanoClipOperations(XQVanoWindowController& window);
    ~XQVanoClipOperations();
    XQVanoClipOperations(const XQVanoClipOperations&) = delete;
    XQVanoClipOperations& operator=(const XQVanoClipOperations&) = delete;

    QList<XQVanoSourceClipItemPtr> selectedClips() const;
    // The flagged clips in the order the list shows them.
    QList<XQVanoSourceClipItemPtr> flaggedClips() const;
    bool hasFlaggedClip() const { return !flaggedClips().isEmpty(); }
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

    // Shows the add-metadata sheet of the commands for many clips over the window; without one they do nothing.
    void setGlobalMetadataSheet(std::shared_ptr<XQVanoGlobalMetadataSheetPort> sheet) {
        metadataSheet_ = std::move(sheet);
    }
    // The key table of those commands; the kit's unless set. It outlives the window.
    void setMetadataLookup(const XQMetadataLookupHelper* lookup) { metadataLookup_ = lookup; }
    // The add-metadata sheet without a container (every writable key offered); when it ends with Add, its value
    // under its key goes into every clip of the list, or (flaggedOnly) into the flagged clips in shown order.
    void setGlobalMetadata(bool flaggedOnly);
    // One undo step: each clip's collection of the common key holds copies of the items (items of its own) in
    // place of what it held, its override cleared and the collection shown. Undo puts back exactly what each clip
    // had. No items: nothing changes and nothing is recorded.
    void replaceMetadataItems(const std::vector<XQMetadataItemPtr>& items, const QString& commonKey,
                              const QList<XQVanoSourceClipItemPtr>& clips);

    bool keyDown(const QKeyEvent& event);
    bool moveSelectionBy(int step);
    void selectAll();
    void openFile();
    bool validateMenuItem(QAction& item);

private:
    const XQMetadataLookupHelper& metadataLookup() const;

    XQVanoWindowController& window_;
    // The selected clips, kept until the selection or the list changes: every command's validation asks for them.
    mutable std::optional<QList<XQVanoSourceClipItemPtr>> selectedClips_;
    QList<QMetaObject::Connection> selectionObservations_;
    TLVSystemServicesInjection::SystemWorkspace* workspace_ = nullptr;
    std::shared_ptr<XQVanoGlobalMetadataSheetPort> metadataSheet_;
    const XQMetadataLookupHelper* metadataLookup_ = nullptr;
};
