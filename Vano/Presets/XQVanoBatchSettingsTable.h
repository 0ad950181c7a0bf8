// The batch settings described once: for every field of XQVanoBatchSettings its type, default, the preset file's
// member, the pane property and section that show it, what leaves it out of a batch the pane builds, how a preset
// file's value is checked, and whether the window and the command line give the same value for it. The preset
// reader, both preset mappings and the settings pane loop over this table; what a loop cannot say is written out
// by name beside it.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "Vano/Pipeline/XQVanoBatchSettings.h"

class XQVanoBatchPreset;

enum class XQVanoSettingType { text, fourCharCode, integer, unsignedInteger, number, flag, size, url, list, lut };

// The codecs a field means something for, in a batch the pane builds.
enum class XQVanoSettingCodecs { any, h264OrHEVC, h264 };

// How the two roads from a preset to a batch, the command line's (the preset's settings as they are) and the
// window's (the preset applied to the pane and the batch built from the pane), compare for a field.
enum class XQVanoSettingRoads {
    same,
    // The pane leaves the field at its default while the gate (section, codec, "auto") is shut; the command line
    // copies the preset's value, which nothing reads then.
    gated,
    // Not part of a preset: the pane's own value (the destination), the default on the command line.
    paneOnly,
    // Told apart by name beside the loops and in `roadsNote`.
    byName,
};

struct XQVanoBatchSettingRow {
    // The settings field.
    const char* key;
    XQVanoSettingType type;
    // The member of the preset file; null when presets do not keep the field.
    const char* presetFileKey;
    // The settings pane's property; null when the pane has none.
    const char* paneKey;
    // The pane flag of the section that shows the field, which also gates it; null for the pane's fixed rows. A
    // flag that is its own section is in a batch only while on (the batch tells "off" from "none" for it).
    const char* section;
    XQVanoSettingCodecs codecs;
    // The pane's "auto" switch that leaves the field out while on; null for none.
    const char* unlessAuto;
    XQVanoSettingRoads roads;
    // Why the roads differ, for a byName row.
    const char* roadsNote;
    // How a preset file's value is checked beyond its type; null for the type only.
    const char* validation;

    QVariant (*get)(const XQVanoBatchSettings&);
    void (*set)(XQVanoBatchSettings&, const QVariant&);
    // The preset's property, boxed as the settings field holds it; null when presets do not keep the field.
    QVariant (*presetGet)(const XQVanoBatchPreset&);
    void (*presetSet)(XQVanoBatchPreset&, const QVariant&);

    // The value of a new settings object.
    QVariant defaultValue() const;
    // The pane builds the field into a batch: the section's flag on, the codec one the field is for, "auto" off.
    // valueOf reads a pane property by name.
    template <typename ValueOf>
    bool paneGateOpen(const ValueOf& valueOf, qint64 videocodec) const;
    // The row is a section's own flag: a preset sets it whatever it held.
    bool isSectionFlag() const { return section && paneKey && qstrcmp(section, paneKey) == 0; }
};

// In the order the pane applies a preset's values: a section's flag before its values, a codec before what it
// clears, and the colour space after its three components.
const QList<XQVanoBatchSettingRow>& XQVanoBatchSettingsTable();
// The row of a settings field, or null.
const XQVanoBatchSettingRow* XQVanoBatchSettingsRow(const QString& key);

// The pane's optional sections, in the order the pane lists them: title and the flag that shows it.
struct XQVanoBatchSettingsSection {
    const char* title;
    const char* flag;
};
const QList<XQVanoBatchSettingsSection>& XQVanoBatchSettingsSections();

bool XQVanoCodecAllows(XQVanoSettingCodecs codecs, qint64 videocodec);

template <typename ValueOf>
bool XQVanoBatchSettingRow::paneGateOpen(const ValueOf& valueOf, qint64 videocodec) const {
    if (section && !valueOf(QString::fromLatin1(section)).toBool()) return false;
    if (unlessAuto && valueOf(QString::fromLatin1(unlessAuto)).toBool()) return false;
    return XQVanoCodecAllows(codecs, videocodec);
}
