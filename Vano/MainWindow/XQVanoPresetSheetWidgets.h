// The main window's sheets about presets and features on screen: the save sheet (a name field over the
// controller's presetName and its "Save" and "Cancel" buttons), the preset manager and the feature sheet, each
// window-modal over the main window. They show what the controller asks and hand back how they ended.
#pragma once

#include <QDialog>
#include <QPointer>

#include "Vano/MainWindow/Core/XQVanoPresetSheets.h"
#include "Vano/MainWindow/XQVanoLibraryManagerWindow.h"
#include "Vano/Settings/XQVanoPresetManagerWindow.h"

class QLineEdit;
class QPushButton;
class XQVanoWindowController;

class XQVanoPresetSaveSheet : public QDialog {
    Q_OBJECT

public:
    XQVanoPresetSaveSheet(XQVanoWindowController& controller, QWidget* parent);

    QLineEdit* nameField() const { return nameField_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

public slots:
    // Escape and the window's close are "Cancel".
    void reject() override;

private:
    QPointer<XQVanoWindowController> controller_;
    QLineEdit* nameField_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

class XQVanoPresetSheetWidgets : public XQVanoPresetSheetsPort {
public:
    XQVanoPresetSheetWidgets(QWidget& window, XQVanoWindowController& controller);
    ~XQVanoPresetSheetWidgets() override;

    void beginSavePanel() override;
    void endSavePanel(int returnCode) override;
    void beginPresetManager(std::function<void(int returnCode)> completion) override;
    void beginLibrary(const QStringList& enabledItemIDs,
                      std::function<void(int returnCode, const QStringList& enabledItemIDs)> completion) override;

    // The sheets shown last (null once gone).
    XQVanoPresetSaveSheet* savePanel() const { return savePanel_; }
    XQVanoPresetManagerWindow* presetManager() const { return presetManager_; }
    XQVanoLibraryManagerWindow* library() const { return library_; }

private:
    QPointer<QWidget> window_;
    QPointer<XQVanoWindowController> controller_;
    QPointer<XQVanoPresetSaveSheet> savePanel_;
    QPointer<XQVanoPresetManagerWindow> presetManager_;
    QPointer<XQVanoLibraryManagerWindow> library_;
};
