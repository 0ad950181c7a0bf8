// The clip metadata window without its widgets: one source clip's own metadata container in the metadata outline
// (its tree controller and its operations), the add-metadata sheet over the window, the undoable add of a value,
// and the window's end, which it tells its delegate. Edits go into the clip's container itself, and into the undo
// manager the window borrows from the main window. Main thread only.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>

#include "Platform/UndoManager.h"
#include "Vano/Pipeline/XQVanoMetadataEdits.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "Vano/Settings/Core/XQMetadataListController.h"
#include "Vano/Settings/Core/XQMetadataTreeController.h"
#include "Vano/Settings/Core/XQVanoGlobalMetadataSheetController.h"

// Told when a window of one clip closes.
class XQWindowDelegate {
public:
    virtual ~XQWindowDelegate() = default;
    virtual void windowControllerWillClose(QObject* controller) = 0;
};

class XQVanoMetadataWindowController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY windowTitleChanged)

public:
    static inline const QString windowNibName = QStringLiteral("XQVanoMetadataWin");
    static inline const QString addMetadataActionName = QStringLiteral("Add Metadata");

    // The key table is the kit's unless another is given; it outlives the window.
    explicit XQVanoMetadataWindowController(
        const XQMetadataLookupHelper& lookup = XQMetadataLookupHelper::sharedHelper(), QObject* parent = nullptr);
    ~XQVanoMetadataWindowController() override;

    // Held weakly; told once when the window closes.
    void setDelegate(XQWindowDelegate* delegate) { delegate_ = delegate; }
    // The main window's history; the window's steps leave it when the window closes.
    void setUndoManager(Platform::UndoManager* undoManager);
    Platform::UndoManager* undoManager() const { return undoManager_; }
    // Shows the add-metadata sheet over the window.
    void setSheetPresenter(std::shared_ptr<XQVanoMetadataSheetPresenter> presenter) { sheets_ = std::move(presenter); }

    // The window has loaded.
    void windowDidLoad();
    // The clip shown: the title is its name and the outline shows its metadata container, the one it holds now
    // and any it is given later.
    void openSourceClip(const XQVanoSourceClipItemPtr& clip);
    void openSourceClips(const QList<XQVanoSourceClipItemPtr>&) {}
    XQVanoSourceClipItemPtr clipItem() const { return clipItem_; }
    XQMetadataContainerPtr metaDataContainer() const { return container_; }
    QString windowTitle() const { return windowTitle_; }

    XQMetadataTreeController& metadataTreeController() { return tree_; }
    XQMetadataListController& metadataList() { return list_; }

    // The add button: a new sheet, whose keys the clip already shows are disabled; when it ends with Add, its value
    // is added under its key.
    void showAddItemSheet();
    XQVanoGlobalMetadataSheetController* metadataSheet() const { return metadataSheet_.get(); }
    // One item per writable key and key space of the common key, each holding the value, in the clip's
    // collection of that key (made when there is none, shown again when hidden). Undo puts back exactly what the
    // collection held, redo adds the value again. A key without a writable key adds and records nothing.
    void addMetadataValueForKey(const QVariant& value, const QString& commonKey);

    // The window is closing: the clip and its container are let go and the delegate is told. The window's steps
    // stay in the main window's history, undoable there.
    void windowWillClose();

signals:
    void windowTitleChanged(const QString& title);
    void metaDataContainerChanged();

private:
    void setContainer(const XQMetadataContainerPtr& container);
    void addMetadataValue(const XQMetadataContainerPtr& container, const QVariant& value, const QString& commonKey);

    const XQMetadataLookupHelper& lookup_;
    XQVanoSourceClipItemPtr clipItem_;
    XQMetadataContainerPtr container_;
    QString windowTitle_;
    XQWindowDelegate* delegate_ = nullptr;
    QPointer<Platform::UndoManager> undoManager_;
    std::shared_ptr<XQVanoMetadataSheetPresenter> sheets_;
    std::unique_ptr<XQVanoGlobalMetadataSheetController> metadataSheet_;
    XQMetadataTreeController tree_;
    XQMetadataListController list_;
    QMetaObject::Connection clipMetadataConnection_;
    bool closed_ = false;
};
