/*
 * Shows an alert either as a sheet, where beginSheet returns at once and the action runs from the
 * finished signal, or modally, where runModal blocks until the answer. Both turn the clicked
 * button into its position in the list makeBox fills, which must match the alert's own button
 * order for the right action to run.
 */
#include "Vano/ApplicationUI/XQVanoAlertBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <memory>

#include "TLVSharedModels/UI/AlertPresentation.h"

namespace XQVanoAlertBoxes {
namespace {

QMessageBox* makeBox(QWidget* parent, const TLVSharedModels::AlertDetails& alert, bool critical,
                     QList<QAbstractButton*>& buttons) {
    return TLVSharedModels::makeAlertBox(
        parent, alert, critical ? TLVSharedModels::AlertLook::critical : TLVSharedModels::AlertLook::informational,
        buttons);
}

int chosenIndex(const QMessageBox& box, const QList<QAbstractButton*>& buttons) {
    QAbstractButton* clicked = box.clickedButton();
    // indexOf also gives -1 for a button outside the list, and runAction skips that value.
    return clicked ? int(buttons.indexOf(clicked)) : -1;
}

void runAction(const TLVSharedModels::AlertDetails& alert, int index) {
    if (index >= 0 && index < alert.buttons().size()) alert.buttons().at(index).action()();
}

}  // namespace

void beginSheet(QWidget& window, const TLVSharedModels::AlertDetails& alert, bool critical) {
    QList<QAbstractButton*> buttons;
    QMessageBox* box = makeBox(window.window(), alert, critical, buttons);
    // The lambda holds copies because beginSheet has returned by the time the box finishes.
    QObject::connect(box, &QDialog::finished, box, [box, buttons, alert] {
        const int index = chosenIndex(*box, buttons);
        // Deferred, as the box is still emitting finished here.
        box->deleteLater();
        runAction(alert, index);
    });
    box->open();  // window-modal
}

int runModal(const TLVSharedModels::AlertDetails& alert) {
    QList<QAbstractButton*> buttons;
    const std::unique_ptr<QMessageBox> box(makeBox(nullptr, alert, false, buttons));
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    const int index = chosenIndex(*box, buttons);
    runAction(alert, index);
    return index;
}

}  // namespace XQVanoAlertBoxes
