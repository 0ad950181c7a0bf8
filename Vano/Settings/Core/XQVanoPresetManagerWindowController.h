// The preset manager's rules without widgets: the list of every preset (built-in ones locked), imports of preset
// files from a panel or a drop, deletion of the user's presets, renaming in place and dragging presets out as their
// own files. Every change goes to the preset files at once and the list is read again from them. Main thread only.
#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "Vano/Presets/XQVanoBatchPreset.h"

namespace TLVSharedModels {
class AlertPresenter;
}

struct XQVanoPresetManagerPorts {
    std::shared_ptr<TLVSharedModels::AlertPresenter> alerts;
    // Asks for preset files; the completion gets the chosen URLs, none when the user cancelled.
    std::function<void(std::function<void(const QList<QUrl>&)>)> choosePresetFiles;
};

class XQVanoPresetManagerWindowController;

// The listed presets as the table shows them: one column, the name (editable for the user's presets) with the
// lock image of built-in ones; rows drag out as the preset files' URLs and preset files drop in.
class XQVanoPresetListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit XQVanoPresetListModel(XQVanoPresetManagerWindowController& manager);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // A rename, as the name cell's editor commits it.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    // Copy only, so that a file manager never moves (and so removes) a preset's file.
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    void reset() {
        beginResetModel();
        endResetModel();
    }
    void rowChanged(int row) { emit dataChanged(index(row), index(row)); }

private:
    XQVanoPresetManagerWindowController& manager_;
};

class XQVanoPresetManagerWindowController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canDeleteSelectedItem READ canDeleteSelectedItem NOTIFY canDeleteSelectedItemChanged)

public:
    // The window file the widgets build the sheet from, and the code with which Done ends it.
    static inline const QString windowNibName = QStringLiteral("XQVanoPresetManagerWindowController");
    static constexpr int okReturnCode = -1002;
    static inline const QString presetExtension = QStringLiteral("vlpreset");

    explicit XQVanoPresetManagerWindowController(XQVanoPresetManagerPorts ports, QObject* parent = nullptr);
    ~XQVanoPresetManagerWindowController() override;

    // The sheet has loaded: the presets are read.
    void windowDidLoad();

    const QList<XQVanoBatchPresetPtr>& presets() const { return presets_; }
    XQVanoPresetListModel& presetController() { return model_; }
    bool canDeleteSelectedItem() const { return canDeleteSelectedItem_; }
    // The image of a built-in preset's row: the application's "lock"; none for the user's presets.
    static QImage rowLockedImage(const XQVanoBatchPreset& preset);

    // The selected rows, in any order; deletion and the delete control follow them.
    void tableViewSelectionDidChange(const QList<int>& selectedRows);
    const QList<int>& selectedRows() const { return selectedRows_; }

    // Import through the panel.
    void addItem();
    // Removes the files of the selected presets that are not built in, then reads the list again.
    void deleteItem();
    // Done: the sheet ends with okReturnCode.
    void ok() { emit endSheetRequested(okReturnCode); }

    // A dropped or chosen file is taken when its extension is exactly "vlpreset".
    static bool acceptedURL(const QUrl& url);
    // Copies the preset files into the user's preset folder under their own names. Each is read and parsed first;
    // a file that is not a preset, is too large, or whose file name or UUID a listed preset already has is left
    // out, the existing file untouched, and all of those are told in one alert. The list is read again.
    void addPresetsWithURLs(const QList<QUrl>& urls);
    // The copy operation when at least one dropped URL is an accepted local file, else none.
    Qt::DropAction validateDrop(const QList<QUrl>& urls) const;
    // Imports the accepted local files among the dropped URLs.
    bool acceptDrop(const QList<QUrl>& urls);
    // The preset files of the rows, in row order, for a drag out.
    QList<QUrl> draggedURLs(const QList<int>& rows) const;

    // Renames the user's preset of the row and writes that preset alone, then gives its file the new name (never
    // replacing another file: "Name 2.vlpreset" when "Name.vlpreset" is taken); an empty name becomes "Unnamed
    // Preset". A built-in row, or the name it already has, writes nothing. A failed write or move is logged and
    // shown. False when nothing was renamed.
    bool renamePreset(int row, const QString& name);

signals:
    void canDeleteSelectedItemChanged(bool canDelete);
    // The sheet is to end with this code (the window it hangs on ends it).
    void endSheetRequested(int returnCode);

private:
    void reloadPresets();
    void setCanDeleteSelectedItem(bool value);

    XQVanoPresetManagerPorts ports_;
    XQVanoPresetListModel model_;
    QList<XQVanoBatchPresetPtr> presets_;
    QList<int> selectedRows_;
    bool canDeleteSelectedItem_ = false;
};
