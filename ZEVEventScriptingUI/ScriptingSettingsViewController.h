// The scripting preferences pane: per application event, the script that runs when it fires. Creating the pane
// creates the scripting settings model, which registers the application's script handler, so scripts run only in
// a process that built this pane; the application builds it once per launch, with its preferences window. The
// pane's widget (the settings section with "Show Log" and "Learn More") is made when the window first shows it.
// Main thread only.
#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "TLVSettingsComponents/UI/PreferencePane.h"
#include "TLVSystemServicesInjection/System workspace/DocumentationPage.h"
#include "ZEVEventScripting/ScriptingSettings.h"

namespace TLVSharedModels {
class AlertPresenter;
}
namespace TLVSystemServicesInjection {
class FileManaging;
class KeyValueStoring;
}  // namespace TLVSystemServicesInjection

namespace ZEVEventScriptingUI {

// Opens an address; false when nothing could open it (no program for it is set up).
using OpenURL = std::function<bool(const QUrl&)>;

// What the pane shows, fixed when the pane is made.
struct ScriptingSettingsContentView {
    std::shared_ptr<ZEVEventScripting::ScriptingSettings> model;
    OpenURL openURL;
    // The documentation page; none when the build names no usable documentation host.
    std::optional<QUrl> learnMore;
    // The event log file; none without an Application Support folder.
    std::optional<QUrl> eventLog;
    // The application's name, as the log's folder is named.
    QString appName;

    // "Show Log": opens the log file, or, without one, says in the alert that the folder is missing; a log that
    // nothing could open is told in the alert too, with where the file is.
    void showLog(TLVSharedModels::AlertPresenter& alert) const;
    // "Learn More": opens the documentation page; without one opens nothing (logged once; the pane's button is
    // then disabled and says why).
    void showLearnMore() const;
};

// What the pane works with besides its arguments; empty members take the program's own (the open panel, the
// user's preferences, the local file system).
struct ScriptingPaneServices {
    std::shared_ptr<ZEVEventScripting::URLProvidingService> urlProvider;
    std::shared_ptr<TLVSystemServicesInjection::KeyValueStoring> storage;
    TLVSystemServicesInjection::FileManaging* fileManager = nullptr;
};

class ScriptingSettingsViewController : public TLVSettingsComponents::PreferencePane {
public:
    static constexpr QSize paneSize{703, 347};

    // The triggers are listed in the given order. Without openURL, addresses open in the user's default
    // application for them.
    ScriptingSettingsViewController(const QString& appName, QList<ZEVEventScripting::ScriptTrigger> triggers,
                                    OpenURL openURL = nullptr, ScriptingPaneServices services = {});
    ~ScriptingSettingsViewController() override;

    // The pane of this application, with its two triggers (the application module defines it).
    static std::unique_ptr<ScriptingSettingsViewController> initWithAppTriggers();

    // "https://<documentation host>/app/<name in lower case>/docs/scripting"; none when that is no address.
    static std::optional<QUrl> learnMoreScripting(
        const QString& appName, const QString& host = TLVSystemServicesInjection::documentationHost());

    const ScriptingSettingsContentView& contentView() const { return contentView_; }
    ZEVEventScripting::ScriptingSettings& model() const { return *contentView_.model; }

    // "Scripting", while the pane's widget is named "scripting".
    QString viewIdentifier() const override;
    std::optional<QString> toolbarItemLabel() const override;
    QIcon toolbarItemImage() const override;
    static QString userInterfaceIdentifier() { return QStringLiteral("scripting"); }

protected:
    QWidget* makeWidget() override;

private:
    ScriptingSettingsContentView contentView_;
};

}  // namespace ZEVEventScriptingUI
