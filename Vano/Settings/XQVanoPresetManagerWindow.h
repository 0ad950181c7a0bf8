// The preset manager's sheet: the list of presets (built-in ones with a lock, the user's renamed in place), the
// import, delete and Done buttons, drops of preset files on the list and drags of presets out of it. Every rule is
// its controller's; the sheet shows the list and forwards clicks, edits and drops.
#pragma once

#include <QDialog>
#include <memory>

#include "Vano/Settings/Core/XQVanoPresetManagerWindowController.h"

class QPushButton;
class QTreeView;

class XQVanoPresetManagerWindow : public QDialog {
    Q_OBJECT

public:
    // Window-modal over the parent; the controller's alerts show over the sheet. The list is read at once.
    explicit XQVanoPresetManagerWindow(QWidget* parent = nullptr);
    ~XQVanoPresetManagerWindow() override;

    XQVanoPresetManagerWindowController& controller() { return *controller_; }
    QTreeView* table() const { return table_; }
    QPushButton* addButton() const { return addButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QPushButton* okButton() const { return okButton_; }

private:
    std::shared_ptr<TLVSharedModels::AlertPresenter> alerts_;
    std::unique_ptr<XQVanoPresetManagerWindowController> controller_;
    QTreeView* table_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
};
