// A settings section laid out as the scripting pane lays out its own: the header, a list of two triggers, and
// the footer with "Show Log" and "Learn More".
#pragma once

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>

#include "TLVSettingsComponents/UI/FeatureSettingsView.h"

namespace ScriptingLikeSection {

inline TLVSettingsComponents::FeatureSettingsView* make(std::function<void()> showLog) {
    auto* triggers = new QTreeWidget;
    triggers->setColumnCount(2);
    triggers->setHeaderLabels({QStringLiteral("Event"), QStringLiteral("Script")});
    triggers->setRootIsDecorated(false);
    triggers->addTopLevelItem(
        new QTreeWidgetItem(QStringList{QStringLiteral("Conversion finished"), QStringLiteral("notify-editors.sh")}));
    triggers->addTopLevelItem(
        new QTreeWidgetItem(QStringList{QStringLiteral("Batch started"), QStringLiteral("mount-share.scpt")}));
    triggers->header()->resizeSection(0, 220);
    auto* section = new TLVSettingsComponents::FeatureSettingsView(
        TLVSettingsComponents::SettingsHeader(
            QStringLiteral("Scripting"),
            QStringLiteral("Add automation to events for an even more powerful workflow.")),
        triggers, TLVSettingsComponents::SettingsFooter::forPreview([](const QUrl&) {}, std::move(showLog)));
    section->resize(600, 420);
    return section;
}

// The footer button captioned with the action's title.
inline QPushButton* buttonTitled(const QWidget& parent, const QString& title) {
    for (QPushButton* button : parent.findChildren<QPushButton*>()) {
        if (button->objectName() == title) return button;
    }
    return nullptr;
}

}  // namespace ScriptingLikeSection
