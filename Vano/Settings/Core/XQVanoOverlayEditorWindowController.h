// The overlay editor without its widgets: the list of live overlay items in stacking order (index 0 at the
// back) in an array controller the canvas is bound to, the undoable list operations (add, delete, reorder),
// the stacking commands and their validation, the metadata menu, and the list to and from overlay
// dictionaries. Every change, the canvas's included, goes on the editor's own undo manager. The editor
// window's widgets bind to it and forward the user's commands. Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/ArrayController.h"
#include "Platform/IndexSet.h"
#include "Platform/UndoManager.h"
#include "Vano/Settings/Core/XQVanoOverlayCanvas.h"
#include "Vano/Settings/Core/XQVanoOverlayFrame.h"
#include "Vano/Settings/Core/XQVanoOverlayItem.h"

class XQMetadataLookupHelper;

namespace TLVSharedModels {
class AlertPresenter;
}

struct XQVanoOverlayEditorPorts {
    // Asks the user for one picture file (no folders, the types the image reader takes) and answers the path,
    // or an empty path when the user cancelled.
    std::function<void(std::function<void(const QString& path)>)> chooseImageFile;
};

class XQVanoOverlayEditorWindowController : public QObject {
    Q_OBJECT

public:
    // The commands the window's controls and the canvas's menu send.
    enum class Action { addTextBox, addImage, addMetadataKey, sendToFront, moveForward, moveBackward, sendToBack };
    // A category of the metadata menu and the keys it offers.
    struct MetadataMenuEntry {
        QString title;
        QString key;
    };
    struct MetadataMenuCategory {
        QString title;
        QList<MetadataMenuEntry> entries;
    };

    explicit XQVanoOverlayEditorWindowController(XQVanoOverlayEditorPorts ports = {}, QObject* parent = nullptr);
    ~XQVanoOverlayEditorWindowController() override;

    // Set-up once the window exists: an empty list, the canvas bound to the controller's arranged objects and
    // selection, the font list.
    void windowDidLoad();

    QList<XQVanoOverlayItemPtr> overlayItems() const;
    Platform::ArrayController& overlayItemsController() { return overlayItemsController_; }
    XQVanoOverlayCanvas& overlayView() { return overlayView_; }
    Platform::UndoManager& undoManager() { return undoManager_; }
    // Font families installed, offered for the selected text item's font.
    const QStringList& fontList() const { return fontList_; }
    // What the editor says to the user (a picture that cannot be used).
    const std::shared_ptr<TLVSharedModels::AlertPresenter>& alerts() const { return alerts_; }
    // The alignment control's segment tags: left, centre, right.
    static QList<int> alignmentTags();
    // The frame the canvas stands for, as the settings pane works it out from its clips and Scaling: the window
    // gives the canvas its proportions and shows the note.
    const XQVanoOverlayFrame& outputFrame() const { return outputFrame_; }
    void setOutputFrame(const XQVanoOverlayFrame& frame);

    // New items land on top. `at` is the point a context menu was opened at (normalised); without one the
    // editor's place (0.4, 0.45).
    void addTextBox(std::optional<QPointF> at = std::nullopt);
    void addImage(std::optional<QPointF> at = std::nullopt);
    // The picture the user chose; a file that gives no picture adds nothing and says why once.
    void addImageFromFile(const QString& path, std::optional<QPointF> at = std::nullopt);
    void addMetadataKey(const QString& key);
    static QList<MetadataMenuCategory> buildMetadataMenu(const XQMetadataLookupHelper& helper);
    static QList<MetadataMenuCategory> buildMetadataMenu();

    // Stacking: the selected items, in their order, move to consecutive places from the back, the front, one
    // place backward, one forward. Nothing without a selection, nor when a place would lie outside the list.
    void sendToBack();
    void sendToFront();
    void moveBackward();
    void moveForward();
    bool validateAction(Action action) const;

    // Undoable list changes; each registers its opposite. No index set: appended in order.
    void addOverlaysAtIndexes(const QList<XQVanoOverlayItemPtr>& items,
                              const std::optional<Platform::IndexSet>& indexes = std::nullopt);
    void deleteOverlays(const QList<XQVanoOverlayItemPtr>& items);
    void moveOverlaysToIndexes(const QList<XQVanoOverlayItemPtr>& items, const Platform::IndexSet& indexes);
    // Delete and Backspace delete the selection: true when taken.
    bool keyDown(int key);

    // The list as overlay dictionaries, back to front.
    QVariantList overlayItemsDescription() const;
    // Replaces the list: dictionaries that give no item are skipped. No undo step, no changed call; the
    // editor's history starts again, as its steps name items that are gone.
    void loadOverlayItemsDescription(const QVariantList& items);
    // Runs after every change the user makes (undo and redo included), never for a load.
    void setChangedHandler(std::function<void()> handler) { changedHandler_ = std::move(handler); }

    // The selected items, in order.
    QList<XQVanoOverlayItemPtr> selectedItems() const;

signals:
    void fontListChanged();
    void outputFrameChanged();

private:
    void showPictureProblem(const QString& why);
    void moveSelectionTo(qsizetype first, const QString& actionName);
    bool placeFits(Action action) const;
    QPointF originFor(const std::optional<QPointF>& at) const;
    Platform::ObjectList objects(const QList<XQVanoOverlayItemPtr>& items) const;
    void changed();

    XQVanoOverlayEditorPorts ports_;
    Platform::UndoManager undoManager_;
    Platform::ArrayController overlayItemsController_;
    XQVanoOverlayCanvas overlayView_;
    std::shared_ptr<TLVSharedModels::AlertPresenter> alerts_;
    QStringList fontList_;
    XQVanoOverlayFrame outputFrame_;
    std::function<void()> changedHandler_;
    bool loading_ = false;
};
