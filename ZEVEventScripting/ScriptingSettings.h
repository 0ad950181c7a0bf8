// The model behind the scripting preferences: the application's script triggers, which one is selected,
// choosing and clearing a trigger's script, and the user's acceptance of responsibility for scripts. Made,
// it creates and registers the application's one script event handler, which leaves the listener with the
// model. Used on the main thread.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

#include "TLVSharedModels/ButtonAction.h"
#include "ZEVEventScripting/ScriptEventHandler.h"
#include "ZEVEventScripting/ScriptTrigger.h"

namespace TLVSystemServicesInjection {
class FileManaging;
class KeyValueStoring;
}  // namespace TLVSystemServicesInjection

namespace ZEVEventScripting {

// Lets the user pick one file with one of the extensions; nothing when cancelled. Main thread only.
class URLProvidingService {
public:
    virtual ~URLProvidingService() = default;
    virtual std::optional<QUrl> selectURL(const QStringList& allowedFileExtensions) = 0;
};

// An alert to show: a title, an optional message and one button.
struct ScriptingAlert {
    QString title;
    std::optional<QString> message;
    TLVSharedModels::ButtonAction button;
};

// The module's user-interface texts, each translated once on first use.
struct ScriptingTexts {
    static const QString& ok();
    static const QString& selectionFieldDescription();
    static const QString& scriptNotSupportedAlertMessage();
    static const QString& scriptNotSupportedAlertInformativeTextFormat();
    static const QString& scriptingLanguageNotInstalledAlertMessage();
    static const QString& scriptingLanguageNotInstalledAlertInformativeTextFormat();
    static const QString& selectButtonTitle();
};

class ScriptingSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showScriptResponsibility READ showScriptResponsibility WRITE setShowScriptResponsibility NOTIFY
                   showScriptResponsibilityChanged)
    Q_PROPERTY(bool showAlert READ showAlert WRITE setShowAlert NOTIFY showAlertChanged)

public:
    // The file manager answers whether a script's language is installed. While a model with triggers lives, a
    // second one gets no handler (every script would run twice): it is refused with a logged error.
    ScriptingSettings(QList<ScriptTrigger> triggers, std::shared_ptr<URLProvidingService> urlProvider,
                      std::shared_ptr<TLVSystemServicesInjection::KeyValueStoring> storage,
                      TLVSystemServicesInjection::FileManaging* fileManager = nullptr, QObject* parent = nullptr);
    ~ScriptingSettings() override;

    // Null for a refused model.
    const std::shared_ptr<ScriptEventHandler>& handler() const { return handler_; }

    bool showScriptResponsibility() const { return showScriptResponsibility_; }
    void setShowScriptResponsibility(bool value);
    const QList<ScriptTrigger>& triggers() const { return triggers_; }
    const std::optional<ScriptTrigger>& selectedTrigger() const { return selectedTrigger_; }
    void setSelectedTrigger(std::optional<ScriptTrigger> trigger);
    bool showAlert() const { return showAlert_; }
    void setShowAlert(bool value);
    const ScriptingAlert& alert() const { return alert_; }

    // Asks for a script for the trigger and stores it when its language is supported and installed, else
    // shows an alert. The installed test runs off the main thread; the model changes on the main thread. The
    // future finishes once the model has answered (or the choice was cancelled).
    QFuture<void> browse(const ScriptTrigger& trigger);
    // Removes the selected trigger's script choice.
    void clear();
    void acceptScriptResponsibility();

signals:
    void showScriptResponsibilityChanged();
    void triggersChanged();
    void selectedTriggerChanged();
    void showAlertChanged();
    void alertChanged();

private:
    void showAlertWith(const QString& title, const QString& message);
    void store(const ScriptTrigger& trigger, const QUrl& url);

    std::shared_ptr<ScriptEventHandler> handler_;
    std::shared_ptr<URLProvidingService> urlProvider_;
    std::shared_ptr<TLVSystemServicesInjection::KeyValueStoring> storage_;
    TLVSystemServicesInjection::FileManaging* fileManager_;
    bool showScriptResponsibility_ = true;
    QList<ScriptTrigger> triggers_;
    std::optional<ScriptTrigger> selectedTrigger_;
    bool showAlert_ = false;
    ScriptingAlert alert_;
};

}  // namespace ZEVEventScripting
