#include "Vano/ApplicationUI/XQVanoAlertBoxes.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace XQVanoAlertBoxes {
namespace {

QMessageBox::ButtonRole boxRole(std::optional<TLVSharedModels::ButtonRole> role) {
    if (role == TLVSharedModels::ButtonRole::destructive) return QMessageBox::DestructiveRole;
    if (role == TLVSharedModels::ButtonRole::cancel) return QMessageBox::RejectRole;
    return QMessageBox::AcceptRole;
}

// The box and its buttons in the alert's order.
QMessageBox* makeBox(QWidget* parent, const TLVSharedModels::AlertDetails& alert, bool critical,
                     QList<QAbstractButton*>& buttons) {
    auto* box = new QMessageBox(parent);
    box->setIcon(critical ? QMessageBox::Warning : QMessageBox::Information);
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.title());
    box->setInformativeText(alert.message());
    // The question in bold above its explanation, which wraps at a width an alert reads well at.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(260);
    }
    for (const TLVSharedModels::ButtonAction& action : alert.buttons()) {
        QPushButton* button = box->addButton(action.title(), boxRole(action.role()));
        if (action.role() == TLVSharedModels::ButtonRole::cancel) box->setEscapeButton(button);
        buttons.append(button);
    }
    if (!buttons.isEmpty()) box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    return box;
}

int chosenIndex(const QMessageBox& box, const QList<QAbstractButton*>& buttons) {
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? int(buttons.indexOf(clicked)) : -1;
}

void runAction(const TLVSharedModels::AlertDetails& alert, int index) {
    if (index >= 0 && index < alert.buttons().size()) alert.buttons().at(index).action()();
}

}  // namespace

void beginSheet(QWidget& window, const TLVSharedModels::AlertDetails& alert, bool critical) {
    QList<QAbstractButton*> buttons;
    QMessageBox* box = makeBox(window.window(), alert, critical, buttons);
    QObject::connect(box, &QDialog::finished, box, [box, buttons, alert] {
        const int index = chosenIndex(*box, buttons);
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
