// What the metadata outline does, without its widgets: which cell shows a row's value and through which formatter,
// the override of a conflict (a child row's button chooses its value, pressed again withdraws the choice), the
// deletion of rows and its undo, value edits, and the map link of a position. Every change is one undo step in the
// undo manager the window borrows (the main window's), where it stays once the window has closed. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

#include "Platform/UndoManager.h"
#include "Vano/Settings/Core/XQMetadataTreeController.h"
#include "Vano/Settings/Core/XQMetadataValueFormatters.h"

namespace TLVSystemServicesInjection {
class SystemWorkspace;
}

// Whoever a value cell hands its edits to.
class XQMetadataValueCellViewDelegate {
public:
    virtual ~XQMetadataValueCellViewDelegate() = default;
    virtual void setMetadataValueForRowItem(const QVariant& value, XQVanoMetadataRow* row) = 0;
};

class XQMetadataListController : public QObject, public XQMetadataValueCellViewDelegate {
    Q_OBJECT

public:
    static inline const QString overrideConflictActionName = QStringLiteral("Override Conflict");
    static inline const QString deleteMetadataActionName = QStringLiteral("Delete Metadata");
    // "%1" is the row's key text.
    static inline const QString changeValueActionName = QStringLiteral("Change %1 Value");
    static inline const QString missingTreeControllerMessage =
        QStringLiteral("ERROR : need to connect metadatalist to treecontroller");

    // The value cells by the row's type: "ValueColumn." and the type word; a data row, and one of no type, in
    // the string cell.
    static QString valueCellIdentifierForRow(const XQVanoMetadataRow& row);
    // The formatter of a row's text field: the kit's timecodes (at the rate of the value shown) and positions,
    // numbers, the rotation's form for a row whose key text is "Rotation"; none for text and for the rows whose
    // cell is no text field (enumerations, dates, booleans).
    static XQMetadataValueFormatterPtr valueFormatterForRow(const XQVanoMetadataRow& row);
    // Child rows are tinted: white at this alpha over the outline's background.
    static constexpr double childRowWhiteAlpha = 0.06;
    static constexpr int rowHeight = 24;

    // The web map of a position: "https://<host>/?q=<latitude>,<longitude>", six decimals each, written with a
    // full stop whatever the locale. None without a GPS value, and without a usable host.
    static std::optional<QUrl> mapLinkForRow(const XQVanoMetadataRow& row, const QString& host = mapHost());
    // The map service this build names (VELLORIN_MAP_HOST), empty by default: then no map opens.
    static QString mapHost();

    explicit XQMetadataListController(QObject* parent = nullptr);

    // The outline's tree controller; without one, deleting and undeleting log an error and change nothing.
    XQMetadataTreeController* metadataTreeController() const { return treeController_; }
    void setMetadataTreeController(XQMetadataTreeController* treeController) { treeController_ = treeController; }
    // The window's history; without one nothing is recorded.
    void setUndoManager(Platform::UndoManager* undoManager) { undoManager_ = undoManager; }
    Platform::UndoManager* undoManager() const { return undoManager_; }
    // Where links open: the desktop's unless set. Not owned; it outlives the outline.
    void setWorkspace(TLVSystemServicesInjection::SystemWorkspace* workspace) { workspace_ = workspace; }
    void setMapHostForTesting(const QString& host) { mapHost_ = host; }

    // The Delete key: removes the selected rows.
    void deleteSelection();
    // A row's override button: on a child row it makes that item's value win, or withdraws the choice when it
    // already wins; on a collection row it does nothing.
    void overrideConflict(XQVanoMetadataRow* row);
    void setCollectionOverrideKey(const XQMetadataCollectionItemPtr& collection, const std::optional<QString>& key);
    // Removes the rows at the paths from the clip's metadata; undone, the same objects go back to their places
    // (and are selected while an outline shows them).
    void deleteItemsAtIndexes(const QList<XQMetadataTreeController::IndexPath>& paths);
    // A value edited in a cell; a value equal to the one shown changes and records nothing.
    void setMetadataValueForRowItem(const QVariant& value, XQVanoMetadataRow* row) override;
    // Text typed into a row's field: read through the row's formatter and set as above; a text the formatter
    // refuses changes and records nothing and is announced with the formatter's reason (false).
    bool setMetadataTextForRowItem(const QString& text, XQVanoMetadataRow* row);
    // A GPS row's map button: opens the map link in the workspace (nothing without a value or a map service).
    void openMapForLocationRow(XQVanoMetadataRow* row);

signals:
    // A value was refused by the row's formatter, with the formatter's reason.
    void valueRefused(const QString& reason);

private:
    // A removed row's object and its place: a collection's among the container's collections, an item's among its
    // collection's items.
    struct Removal {
        XQMetadataNode node;
        size_t place = 0;
    };
    static void placeRemovals(const XQMetadataContainer& container, std::vector<Removal>& removals);
    static void restoreRemovals(Platform::UndoManager* undo, const XQMetadataContainerPtr& container,
                                const std::vector<Removal>& removals, const QPointer<XQMetadataListController>& list,
                                const QList<XQMetadataTreeController::IndexPath>& paths);
    static void removeAgain(Platform::UndoManager* undo, const XQMetadataContainerPtr& container,
                            std::vector<Removal> removals, const QPointer<XQMetadataListController>& list,
                            const QList<XQMetadataTreeController::IndexPath>& paths);
    static void setOverrideKeyUndoably(Platform::UndoManager* undo, const XQMetadataCollectionItemPtr& collection,
                                       const std::optional<QString>& key);
    static void setValueOfNode(Platform::UndoManager* undo, const QVariant& value, const XQMetadataNode& node);
    bool checkTreeController() const;

    QPointer<XQMetadataTreeController> treeController_;
    Platform::UndoManager* undoManager_ = nullptr;
    TLVSystemServicesInjection::SystemWorkspace* workspace_ = nullptr;
    std::optional<QString> mapHost_;
};
