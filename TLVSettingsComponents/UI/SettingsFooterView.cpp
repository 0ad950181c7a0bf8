/*
 * Turns the footer model into a row of push buttons, once, in the constructor. The unescaped title
 * is also each button's object name and the key under which its disabled reason is found.
 */
#include "TLVSettingsComponents/UI/SettingsFooterView.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace TLVSettingsComponents {

SettingsFooterView::SettingsFooterView(SettingsFooter model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    for (const TLVSharedModels::ButtonAction& action : model_.actions()) {
        // A caption is shown as given: "&" is a character, not a shortcut mark.
        auto* button = new QPushButton(QString(action.title()).replace(u'&', QStringLiteral("&&")), this);
        button->setObjectName(action.title());
        // Inside a dialog an auto-default button could be pressed by Return typed in another
        // control.
        button->setAutoDefault(false);
        // The closure is copied into the connection, so a click does not read the model again.
        connect(button, &QPushButton::clicked, this, [run = action.action()] { run(); });
        if (const QString reason = model_.disabledReason(action.title()); !reason.isEmpty()) {
            button->setEnabled(false);
            button->setToolTip(reason);
        }
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
}

}  // namespace TLVSettingsComponents
