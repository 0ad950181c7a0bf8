// The widgets that show the alerts of TLVSharedModels: a presenter attached to a view, and a one-off alert over
// a window answered through a future. Main thread only.
#pragma once

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFuture>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "TLVSharedModels/Alert.h"

namespace TLVSharedModels {

// How a box looks: no icon, the information icon, or the caution icon of an alert whose first button loses work.
enum class AlertLook { plain, informational, critical };

// Attaches the presenter to the view: while the presenter holds details, a window-modal box over the view's
// window shows them in the look, one button per action in order; ending the box clears the details, then runs
// the chosen button's action. A view keeps the first presenter attached to it; a later one is ignored.
QWidget& alert(QWidget& view, std::shared_ptr<AlertPresenter> presenter, AlertLook look = AlertLook::plain);

// Shows the details in a box, window-modal over the window or application-modal without one, and runs the
// chosen button's action. The future gives 1000 + the index of the chosen button (the action has run by then),
// or 0 when the box ended without a button, its window destroyed for instance. Without buttons the box offers
// its own OK button (1000), which runs nothing. Roles and the suppression choice play no part here.
QFuture<int> show(QWidget* window, AlertDetails alertDetails);

// The one box every alert of the program is shown in: the title in bold over the message, both plain text, and
// the details' buttons as addAlertButtons() places them (returned in `buttons`), a cancel-role button answering
// Escape. Nothing is connected; the caller shows it and reads the clicked button.
QMessageBox* makeAlertBox(QWidget* parent, const AlertDetails& details, AlertLook look,
                          QList<QAbstractButton*>& buttons);

// The buttons of every alert and confirmation of the program, in the one order they all show: the actions' order
// from left to right on every platform (the confirming action first, "Cancel" after it), each named by its title,
// the first the default one. `add` makes each button where it goes, in a role that keeps the order. Nothing is
// connected. Returns the buttons in order.
QList<QPushButton*> addAlertButtons(const QList<ButtonAction>& actions,
                                    const std::function<QPushButton*(const QString& title)>& add);

// A row of such buttons for a sheet of its own (the problems sheet, the save and add-metadata sheets): a click
// runs the button's action. The buttons are returned in `buttons`, in order.
QDialogButtonBox* makeAlertButtonRow(QWidget* parent, const QList<ButtonAction>& actions, QList<QPushButton*>& buttons);

}  // namespace TLVSharedModels
