// What a settings section's header shows: a title, one explanatory text, and the alert presenter of the pane
// that owns the header. A value; its copies share the one presenter.
#pragma once

#include <QString>
#include <memory>

#include "TLVSharedModels/Alert.h"

namespace TLVSettingsComponents {

class SettingsHeader {
public:
    // Each header made here holds a presenter of its own, without details; the header views do not present it.
    SettingsHeader(QString title, QString description);

    // The scripting pane's header: "Scripting" and what scripting is for.
    static SettingsHeader forScripting();

    const QString& title() const { return title_; }
    const QString& description() const { return description_; }
    const std::shared_ptr<TLVSharedModels::AlertPresenter>& alertPresenter() const { return alertPresenter_; }

private:
    QString title_;
    QString description_;
    std::shared_ptr<TLVSharedModels::AlertPresenter> alertPresenter_;
};

}  // namespace TLVSettingsComponents
