/*
 * Puts the preset and feature sheets over the main window and carries their results back. The save
 * sheet is built once and reused: its buttons send their titles to the controller's
 * closeSavePanel(), and endSavePanel() closes it with a result code. The preset manager and the
 * library are made anew for each request, delete themselves on closing and report through the
 * completion they were given.
 */
#include "Vano/MainWindow/XQVanoPresetSheetWidgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "TLVSharedModels/UI/AlertPresentation.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/MainWindow/XQVanoLibraryManagerWindow.h"
#include "Vano/Settings/XQVanoPresetManagerWindow.h"

XQVanoPresetSaveSheet::XQVanoPresetSaveSheet(XQVanoWindowController& controller, QWidget* parent)
    : QDialog(parent), controller_(&controller) {
    setObjectName(QStringLiteral("presetSavePanel"));
    setWindowTitle(tr("Save Preset"));
    setWindowModality(Qt::WindowModal);
    auto* label = new QLabel(tr("Save the current settings as a preset named:"), this);
    nameField_ = new QLineEdit(this);
    nameField_->setObjectName(QStringLiteral("presetNameField"));
    nameField_->setAccessibleName(tr("Preset Name"));
    nameField_->setPlaceholderText(QStringLiteral("Unnamed Preset"));
    label->setBuddy(nameField_);
    nameField_->setText(controller.presetName());
    // textEdited fires for the user's typing but not for setText(), so a name that comes from the
    // controller is not sent back to it.
    connect(nameField_, &QLineEdit::textEdited, &controller, &XQVanoWindowController::setPresetName);
    connect(&controller, &XQVanoWindowController::presetNameChanged, nameField_, [this](const QString& name) {
        // The user's own typing comes back here as presetNameChanged; setting an equal text again
        // would throw the cursor to the end of the field.
        if (nameField_->text() != name) nameField_->setText(name);
    });
    // The buttons' titles decide, as the controller reads them; in the order of every confirmation of the program.
    const auto close = [sheet = QPointer(this)](const QString& title) {
        // The button's action may outlive the sheet or its controller, so both are checked at the
        // moment of the click.
        return [sheet, title] {
            if (sheet && sheet->controller_) sheet->controller_->closeSavePanel(title);
        };
    };
    QList<QPushButton*> buttonList;
    QDialogButtonBox* buttons = TLVSharedModels::makeAlertButtonRow(
        this,
        {TLVSharedModels::ButtonAction(tr("Save"), close(tr("Save")), std::nullopt),
         TLVSharedModels::ButtonAction(tr("Cancel"), close(tr("Cancel")), TLVSharedModels::ButtonRole::cancel)},
        buttonList);
    saveButton_ = buttonList.at(0);
    cancelButton_ = buttonList.at(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(nameField_);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

void XQVanoPresetSaveSheet::reject() {
    // If this call has already ended the sheet, it is hidden by now and the check below keeps it
    // from finishing twice.
    if (controller_) controller_->closeSavePanel(cancelButton_->text());
    // A sheet the controller no longer knows still goes.
    if (isVisible()) QDialog::reject();
}

XQVanoPresetSheetWidgets::XQVanoPresetSheetWidgets(QWidget& window, XQVanoWindowController& controller)
    : window_(&window), controller_(&controller) {}

XQVanoPresetSheetWidgets::~XQVanoPresetSheetWidgets() = default;

void XQVanoPresetSheetWidgets::beginSavePanel() {
    if (!window_ || !controller_) return;
    if (!savePanel_) savePanel_ = new XQVanoPresetSaveSheet(*controller_, window_);
    // The sheet may be a reused one, so the name is loaded again and selected for typing over.
    savePanel_->nameField()->setText(controller_->presetName());
    savePanel_->nameField()->selectAll();
    savePanel_->nameField()->setFocus();
    savePanel_->open();
}

void XQVanoPresetSheetWidgets::endSavePanel(int returnCode) {
    // done() does not pass through reject(), so closing from here does not ask the controller a
    // second time.
    if (savePanel_ && savePanel_->isVisible()) savePanel_->done(returnCode);
}

void XQVanoPresetSheetWidgets::beginPresetManager(std::function<void(int returnCode)> completion) {
    // Without a window no sheet opens and the completion is not called.
    if (!window_) return;
    auto* sheet = new XQVanoPresetManagerWindow(window_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(sheet, &QDialog::finished, sheet, [completion = std::move(completion)](int code) {
        if (completion) completion(code);
    });
    presetManager_ = sheet;
    sheet->open();
}

void XQVanoPresetSheetWidgets::beginLibrary(
    const QStringList& enabledItemIDs,
    std::function<void(int returnCode, const QStringList& enabledItemIDs)> completion) {
    if (!window_) return;
    auto* sheet = new XQVanoLibraryManagerWindow(window_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The enabled items are handed over before windowDidLoad() runs, so the set-up finds them in
    // place.
    sheet->controller().setEnabledItemIDs(enabledItemIDs);
    sheet->windowDidLoad();
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet, completion = std::move(completion)](int code) {
        // finished is sent while the sheet still exists, as its deletion is deferred; the
        // controller can therefore still be read for the final choice.
        if (completion) completion(code, sheet->controller().enabledItemIDs());
    });
    library_ = sheet;
    sheet->open();
}
