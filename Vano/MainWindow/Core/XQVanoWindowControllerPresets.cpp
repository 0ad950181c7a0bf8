// The main window's presets and features: saving the pane's settings as a preset, the preset manager and the
// feature sheet.
#include <QPointer>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/NotificationCenter.h"
#include "TLVSharedModels/Alert.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"

namespace {

// Captures nothing from the window, so the preset manager's callback can call it even after the
// controller has gone.
void postPresetReload() {
    Platform::NotificationCenter::defaultCenter().post(XQVanoBatchSettingsController::kPresetReloadNotification);
}

}  // namespace

// The identifiers come out in kFeatures order. A key for which the pane returns an invalid
// QVariant counts as off, since toBool() then gives false.
QStringList XQVanoFeatureFlags::enabledItemIDs(const XQVanoBatchSettingsController& pane) {
    QStringList identifiers;
    for (const Feature& feature : kFeatures)
        if (pane.valueForKey(QString::fromLatin1(feature.paneKey)).toBool())
            identifiers.append(QString::fromLatin1(feature.identifier));
    return identifiers;
}

// Writes every feature, not just the listed ones: a feature whose identifier is missing from the
// list is turned off, so an empty list clears them all. An identifier that is not in kFeatures has
// no effect.
void XQVanoFeatureFlags::setFlags(XQVanoBatchSettingsController& pane, const QStringList& enabledItemIDs) {
    // One sheet, one step of the history.
    Platform::UndoManager* undo = pane.undoManager();
    if (undo) undo->beginUndoGrouping();
    for (const Feature& feature : kFeatures)
        pane.setValueForKey(QString::fromLatin1(feature.paneKey),
                            enabledItemIDs.contains(QString::fromLatin1(feature.identifier)));
    if (undo) undo->endUndoGrouping();
}

void XQVanoWindowController::endEditing() {
    if (editingEnder_) editingEnder_();
}

// With withName the preset is named from presetName_; without it the preset keeps the name the
// caller gave it.
void XQVanoWindowController::storePreset(XQVanoBatchPreset& preset, const XQVanoBatchSettings& settings,
                                         bool withName) {
    preset.writeBatchSettings(settings);
    if (withName) {
        // An empty name is no name: "Unnamed Preset".
        QString name = presetName_.isEmpty() ? QString() : presetName_;
        XQVanoBatchPreset::validatePresetNameError(name);
        preset.setPresetName(name);
    }
    Platform::ErrorRef error;
    // A failure is logged even without an error object; the alert needs both an error and a
    // presenter.
    if (!preset.saveWithError(&error)) {
        PLXLogError("could not save the preset \"%s\": %s", qPrintable(preset.presetName()),
                    qPrintable(error ? error->localizedDescription() : QString()));
        if (error && ports_.alerts) ports_.alerts->showError(*error);
    }
    // Also after a failure: the preset has its UUID, and the list shows what is on disk.
    postPresetReload();
    if (batchSettingsPane_) batchSettingsPane_->setCurrentPresetUUID(preset.UUIDString());
}

// Three outcomes: a user preset found by its UUID is overwritten without asking, one whose UUID is
// not among the presets is made again, and settings without a UUID or from a built-in preset go to
// the save panel.
void XQVanoWindowController::savePreset() {
    endEditing();
    if (!batchSettingsPane_) return;
    const XQVanoBatchSettingsPtr settings = batchSettingsPane_->retrieveCurrentBatchSettings();
    const QList<XQVanoBatchPresetPtr> presets = XQVanoBatchPreset::getPresets();
    const QString& uuid = settings->presetUUID();
    XQVanoBatchPresetPtr found;
    if (!uuid.isEmpty()) {
        for (const XQVanoBatchPresetPtr& preset : presets) {
            if (preset->UUIDString() == uuid) {
                found = preset;
                break;
            }
        }
        // Set before the panel opens: a built-in preset "Web" gives the name "Web (modified)".
        if (found && found->builtIn()) setPresetName(QStringLiteral("%1 (modified)").arg(found->presetName()));
    }
    if (!uuid.isEmpty() && !(found && found->builtIn())) {
        XQVanoBatchPresetPtr preset = found;
        if (!preset) {
            // The user preset has gone from disk since the pane took it: it is made again under its UUID and name,
            // rather than the save writing nothing.
            preset = std::make_shared<XQVanoBatchPreset>();
            preset->setUUIDString(uuid);
            QString name = settings->presetName();
            XQVanoBatchPreset::validatePresetNameError(name);
            preset->setPresetName(name.isEmpty() ? QStringLiteral("Unnamed Preset") : name);
        }
        storePreset(*preset, *settings, false);
        return;
    }
    if (!presetSheets_) return;
    // Set before the call, so that a port that answers at once still gets past the check in
    // closeSavePanel().
    savePanelShown_ = true;
    presetSheets_->beginSavePanel();
}

// Any title other than exactly "Save" cancels. Clearing the flag first makes a second call return
// early, so one panel stores at most one preset.
void XQVanoWindowController::closeSavePanel(const QString& senderTitle) {
    if (!savePanelShown_) return;
    savePanelShown_ = false;
    const int code = senderTitle == QStringLiteral("Save") ? XQVanoPresetSheetsPort::continueReturnCode
                                                           : XQVanoPresetSheetsPort::cancelReturnCode;
    if (presetSheets_) presetSheets_->endSavePanel(code);
    savePanelDidEnd(code);
}

void XQVanoWindowController::savePanelDidEnd(int returnCode) {
    if (returnCode == XQVanoPresetSheetsPort::cancelReturnCode || !batchSettingsPane_) return;
    // Read afresh, since the settings may have changed while the panel was open.
    const XQVanoBatchSettingsPtr settings = batchSettingsPane_->retrieveCurrentBatchSettings();
    XQVanoBatchPreset preset;
    preset.setUUIDString(QString());
    storePreset(preset, *settings, true);
}

void XQVanoWindowController::managePresets() {
    if (!presetSheets_) return;
    presetSheets_->beginPresetManager([](int) { postPresetReload(); });
}

void XQVanoWindowController::showLibrary() {
    if (!presetSheets_ || !batchSettingsPane_) return;
    const QPointer<XQVanoWindowController> self(this);
    presetSheets_->beginLibrary(XQVanoFeatureFlags::enabledItemIDs(*batchSettingsPane_),
                                [self](int, const QStringList& enabledItemIDs) {
                                    // The sheet may end after the window or its pane has gone, so
                                    // both are checked again. The return code is not looked at:
                                    // the list handed back is applied either way.
                                    if (self && self->batchSettingsPane_)
                                        XQVanoFeatureFlags::setFlags(*self->batchSettingsPane_, enabledItemIDs);
                                });
}
