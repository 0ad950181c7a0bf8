#include "ZEVEventScripting/ScriptingSettings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>

#include "Platform/Dispatch.h"
#include "TLVSystemServicesInjection/Diagnostics.h"
#include "TLVSystemServicesInjection/File manager/FileManaging.h"
#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"
#include "ZEVEventScripting/EventLog.h"
#include "ZEVEventScripting/ScriptType.h"

namespace ZEVEventScripting {
namespace {

QString translated(const char* text, const char* comment) {
    return QCoreApplication::translate("Localizable", text, comment);
}

// The model whose handler is registered; models live on the main thread only.
const ScriptingSettings* registeredModel = nullptr;

}  // namespace

const QString& ScriptingTexts::ok() {
    static const QString text = translated("OK", "ok");
    return text;
}

const QString& ScriptingTexts::selectionFieldDescription() {
    // The languages a script can be chosen in here: "Select a script (Python)" on Linux.
    static const QString text = translated("Select a script (%@)", "Placeholder text for script selection field")
                                    .replace(QStringLiteral("%@"), ScriptType::offeredNames(translated(" or ", "")));
    return text;
}

const QString& ScriptingTexts::scriptNotSupportedAlertMessage() {
    static const QString text = translated("Script not supported", "Selecting a not support script file alert title.");
    return text;
}

const QString& ScriptingTexts::scriptNotSupportedAlertInformativeTextFormat() {
    static const QString text = translated(
        "The file you selected is not supported. Supported files are %@ scripts.",
        "Selecting a not support script file alert informative text. Where %@ is the supported file type, e.g. "
        "AppleScript, Python.");
    return text;
}

const QString& ScriptingTexts::scriptingLanguageNotInstalledAlertMessage() {
    static const QString text = translated("Scripting language not installed",
                                           "Selecting a not script file that we could not find an executable for.");
    return text;
}

const QString& ScriptingTexts::scriptingLanguageNotInstalledAlertInformativeTextFormat() {
    static const QString text = translated(
        "To use this script, please make sure that %@ is installed and available in your shell environment.",
        "Selecting a not script file where the executable was not found alert informative text. Where %@ is the "
        "executable name (e.g. python4, osascript).");
    return text;
}

const QString& ScriptingTexts::selectButtonTitle() {
    static const QString text = translated("Select", "Select button title");
    return text;
}

ScriptingSettings::ScriptingSettings(QList<ScriptTrigger> triggers, std::shared_ptr<URLProvidingService> urlProvider,
                                     std::shared_ptr<TLVSystemServicesInjection::KeyValueStoring> storage,
                                     TLVSystemServicesInjection::FileManaging* fileManager, QObject* parent)
    : QObject(parent),
      urlProvider_(std::move(urlProvider)),
      storage_(std::move(storage)),
      fileManager_(fileManager ? fileManager : &TLVSystemServicesInjection::FileManager::defaultManager()),
      triggers_(std::move(triggers)),
      alert_{QString(), std::nullopt, {ScriptingTexts::ok(), [] {}, std::nullopt}} {
    if (triggers_.isEmpty()) {
        handler_ = ScriptEventHandler::make(triggers_, EventLog::shared(), AppEventListener::shared());
    } else if (registeredModel) {
        TLVSystemServicesInjection::writeDiagnostic(
            QStringLiteral("Scripting: a second scripting settings model was refused; the first one keeps running "
                           "the scripts, which would otherwise run twice."));
    } else {
        handler_ = ScriptEventHandler::make(triggers_, EventLog::shared(), AppEventListener::shared());
        registeredModel = this;
    }
    if (!triggers_.isEmpty()) selectedTrigger_ = triggers_.first();
    showScriptResponsibility_ = !userAcceptsResponsibilityForScripts(*storage_);
}

ScriptingSettings::~ScriptingSettings() {
    if (registeredModel != this) return;
    registeredModel = nullptr;
    for (const ScriptTrigger& trigger : triggers_)
        handler_->eventListener().handlers().remove(handler_, trigger.event());
}

void ScriptingSettings::setShowScriptResponsibility(bool value) {
    if (showScriptResponsibility_ == value) return;
    showScriptResponsibility_ = value;
    emit showScriptResponsibilityChanged();
}

void ScriptingSettings::setSelectedTrigger(std::optional<ScriptTrigger> trigger) {
    selectedTrigger_ = std::move(trigger);
    emit selectedTriggerChanged();
}

void ScriptingSettings::setShowAlert(bool value) {
    if (showAlert_ == value) return;
    showAlert_ = value;
    emit showAlertChanged();
}

void ScriptingSettings::showAlertWith(const QString& title, const QString& message) {
    alert_ = {title, message, {ScriptingTexts::ok(), [] {}, TLVSharedModels::ButtonRole::cancel}};
    emit alertChanged();
    setShowAlert(true);
}

void ScriptingSettings::store(const ScriptTrigger& trigger, const QUrl& url) {
    const auto found = std::find(triggers_.begin(), triggers_.end(), trigger);
    if (found == triggers_.end()) return;
    found->setScriptURL(url);
    emit triggersChanged();
}

QFuture<void> ScriptingSettings::browse(const ScriptTrigger& trigger) {
    // Only files of a language that can run here are offered.
    QStringList extensions;
    for (ScriptType type : ScriptType::offeredCases()) extensions += type.fileExtensions();
    const std::optional<QUrl> url = urlProvider_->selectURL(extensions);
    if (!url) return QtFuture::makeReadyFuture();

    const std::optional<ScriptType> type = ScriptType::fromURL(*url);
    if (!type || !ScriptType::offeredCases().contains(*type)) {
        showAlertWith(ScriptingTexts::scriptNotSupportedAlertMessage(),
                      QString(ScriptingTexts::scriptNotSupportedAlertInformativeTextFormat())
                          .replace(QStringLiteral("%@"), ScriptType::offeredNames(QStringLiteral(", "))));
        return QtFuture::makeReadyFuture();
    }

    // The installed test may start a child, so it runs on the worker pool; the answer comes back here.
    auto answered = std::make_shared<QPromise<void>>();
    answered->start();
    QPointer<ScriptingSettings> self(this);
    auto* fileManager = fileManager_;
    Platform::DispatchQueue::global()->async([self, fileManager, trigger, url = *url, type = *type, answered] {
        const bool installed = type.isInstalled(*fileManager);
        Platform::DispatchQueue::main()->async([self, installed, trigger, url, type, answered] {
            if (self && installed) {
                self->store(trigger, url);
            } else if (self) {
                self->showAlertWith(ScriptingTexts::scriptingLanguageNotInstalledAlertMessage(),
                                    QString(ScriptingTexts::scriptingLanguageNotInstalledAlertInformativeTextFormat())
                                        .replace(QStringLiteral("%@"), type.rawValue()));
            }
            answered->finish();
        });
    });
    return answered->future();
}

void ScriptingSettings::clear() {
    if (!selectedTrigger_) return;
    const auto found = std::find(triggers_.begin(), triggers_.end(), *selectedTrigger_);
    if (found == triggers_.end()) return;
    found->setScriptURL(std::nullopt);
    emit triggersChanged();
}

void ScriptingSettings::acceptScriptResponsibility() {
    storage_->set(true, kUserAcceptsResponsibilityForScriptsKey);
    setShowScriptResponsibility(false);
}

}  // namespace ZEVEventScripting
