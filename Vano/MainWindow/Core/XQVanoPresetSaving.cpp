// STUB: the settings → preset table is being written once, beside the preset → settings one, in Vano/Presets;
// until it is there, saving writes the preset's name only.
#include "Vano/MainWindow/Core/XQVanoPresetSheets.h"

void XQVanoPresetSaving::writeSettingsIntoPreset(const XQVanoBatchSettings&, XQVanoBatchPreset& preset, bool withName,
                                                 const QString& name) {
    if (withName) preset.setPresetName(name);
}
