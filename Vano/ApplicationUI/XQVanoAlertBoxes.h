// The application shell's alerts: a sheet over a window and an application-modal alert, each with the alert's
// buttons in their roles (a cancel button answers Escape, the first button is the default one) and the caution
// look for an alert whose first button loses work. Texts are shown as plain text. Main thread only.
#pragma once

#include "TLVSharedModels/Alert.h"

class QWidget;

namespace XQVanoAlertBoxes {

// Shows the alert window-modal over the window and runs the chosen button's action when it ends; nothing runs
// when it ends without a button.
void beginSheet(QWidget& window, const TLVSharedModels::AlertDetails& alert, bool critical);

// Runs the alert until it is answered and returns the index of the chosen button, -1 for none. The chosen
// button's action has run by then.
int runModal(const TLVSharedModels::AlertDetails& alert);

}  // namespace XQVanoAlertBoxes
