// What a settings section's footer shows: its buttons, in order. Titles within one footer are distinct: each is
// its button's identity. Also the shared "Learn More" text and the values previews of settings panes show.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

#include "TLVSharedModels/Alert.h"
#include "TLVSharedModels/ButtonAction.h"

namespace TLVSettingsComponents {

class SettingsFooter {
public:
    explicit SettingsFooter(QList<TLVSharedModels::ButtonAction> actions);

    const QList<TLVSharedModels::ButtonAction>& actions() const { return actions_; }
    void setActions(QList<TLVSharedModels::ButtonAction> actions) { actions_ = std::move(actions); }
    // A button that can do nothing here is shown disabled, with why as its tooltip; empty: it is enabled.
    void setDisabledReason(const QString& title, const QString& reason) { disabledReasons_.insert(title, reason); }
    QString disabledReason(const QString& title) const { return disabledReasons_.value(title); }

    // "Show Log", which runs showLog, then "Learn More", which does nothing; neither has a role. openURL is
    // accepted and never called.
    static SettingsFooter forPreview(std::function<void(const QUrl&)> openURL, std::function<void()> showLog);
    // The scripting pane's footer: "Show Log", which runs openEventLog, then "Learn More", which runs learnMore;
    // neither has a role.
    static SettingsFooter forScripting(std::function<void()> openEventLog, std::function<void()> learnMore);

private:
    QList<TLVSharedModels::ButtonAction> actions_;
    QHash<QString, QString> disabledReasons_;
};

// The module's texts, each translated once, on first use from any thread.
struct String {
    static const QString& learnMore();
};

// Fixed values for previews, made anew on each call.
TLVSharedModels::AlertDetails alertDetailsForPreview();  // "PreviewTitle", "PreviewMessage", one button
TLVSharedModels::AlertDetails alertDetailsEmpty();       // no texts, no buttons
TLVSharedModels::ButtonAction buttonActionForPreview();  // "forPreview", does nothing, no role

}  // namespace TLVSettingsComponents
