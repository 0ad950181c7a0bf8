// The main window's three sheets about presets and features as its rules see them (the save sheet, the preset
// manager and the feature sheet; the widgets show them), and the table of the nine features and the pane flags they
// stand for.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class XQVanoBatchSettingsController;

class XQVanoPresetSheetsPort {
public:
    // The code with which the save sheet's "Save", the manager's Done and the feature sheet's confirmation end.
    static constexpr int continueReturnCode = -1002;
    static constexpr int cancelReturnCode = 0;

    virtual ~XQVanoPresetSheetsPort() = default;
    // Shows the save sheet over the window: its name field shows and edits the controller's presetName, its
    // buttons call the controller's closeSavePanel with their titles ("Save" confirms).
    virtual void beginSavePanel() = 0;
    // Takes the save sheet away.
    virtual void endSavePanel(int returnCode) = 0;
    // Shows a new preset manager as a sheet; the completion runs once, when it has ended, with its code.
    virtual void beginPresetManager(std::function<void(int returnCode)> completion) = 0;
    // Shows a new feature sheet with these features on; the completion runs once, when it has ended, with its code
    // and the sheet's enabledItemIDs (the list it was given unless the user confirmed).
    virtual void beginLibrary(const QStringList& enabledItemIDs,
                              std::function<void(int returnCode, const QStringList& enabledItemIDs)> completion) = 0;
};

namespace XQVanoFeatureFlags {

struct Feature {
    const char* identifier;
    // The pane's flag, by the key its valueForKey and setValueForKey take.
    const char* paneKey;
};

// In the order the feature sheet is handed its identifiers.
inline constexpr Feature kFeatures[] = {
    {"com.vuvezezovuzu.vellorin.lutenable", "enableLUTOptions"},
    {"com.vuvezezovuzu.vellorin.retiming", "enableRetimingOptions"},
    {"com.vuvezezovuzu.vellorin.framescaling", "enableScalingOptions"},
    {"com.vuvezezovuzu.vellorin.targetbitrate", "enableH264Options"},
    {"com.vuvezezovuzu.vellorin.overlay", "enableOverlayOptions"},
    {"com.vuvezezovuzu.vellorin.stripemptyaudio", "enableStripEmptyAudio"},
    {"com.vuvezezovuzu.vellorin.colorconversion", "enableColorConversion"},
    {"com.vuvezezovuzu.vellorin.timecodeoverwrite", "enableTimecodeOverwrite"},
    {"com.vuvezezovuzu.vellorin.folderhierarchy", "enableMirrorSource"},
};

// The identifiers of the pane's flags that are on, in the table's order.
QStringList enabledItemIDs(const XQVanoBatchSettingsController& pane);
// Each of the nine flags on exactly when its identifier is listed.
void setFlags(XQVanoBatchSettingsController& pane, const QStringList& enabledItemIDs);

}  // namespace XQVanoFeatureFlags
