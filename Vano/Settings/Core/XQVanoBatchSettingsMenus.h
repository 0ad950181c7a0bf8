// The settings pane's option menus as data: each item's title, the value it stands for (its tag) and whether it
// can be chosen. The pop-ups show these lists and store the chosen item's tag; nothing here needs a widget.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vano/Style/XQAttributedString.h"

struct XQVanoMenuItem {
    QString title;
    // Four-character codes are 32-bit values with the first character in the most significant byte.
    quint32 tag = 0;
    bool enabled = true;

    bool operator==(const XQVanoMenuItem&) const = default;
};
using XQVanoMenuItems = QList<XQVanoMenuItem>;

// A naming template the suggestions menu offers, and how the naming field shows it.
struct XQVanoTemplateSuggestion {
    QString templateText;
    XQAttributedString title;
};

namespace XQVanoBatchSettingsMenus {

// The tag the "Custom" frame size stands for: the size comes from the width and height fields.
inline constexpr quint32 kCustomFrameSize = 0xFFFFFFFFu;
// A colour space given component by component; only a preset carries it.
inline constexpr quint32 kCustomColorspace = 0x78787878u;  // 'xxxx'

// Tag = the preset's position in the list, found by preset equality (the first equal entry).
XQVanoMenuItems presetItems(const QList<XQVanoBatchPresetPtr>& presets);
XQVanoMenuItems videoCodecItems();
XQVanoMenuItems audioCodecItems();
XQVanoMenuItems framerateItems();
XQVanoMenuItems frameSizeItems();
XQVanoMenuItems scalingModeItems();
XQVanoMenuItems scalingQualityItems();
XQVanoMenuItems entropyItems();
XQVanoMenuItems profileItems();
XQVanoMenuItems mirrorStyleItems();
// The start timecode: kept (0), from the file's creation date (1) or from its modification date (2).
XQVanoMenuItems timecodeOverwriteModeItems();
XQVanoMenuItems colorspaceItems();
XQVanoMenuItems colorPrimariesItems();
XQVanoMenuItems colorTransferItems();
// Also lists BT.2020 (9), which the two Rec 2020 colour spaces set, so that they show a selection.
XQVanoMenuItems colorMatrixItems();
// The containers, enabled by what they can hold of the codecs (nil counts as passthrough).
XQVanoMenuItems fileFormatItems(std::optional<qint64> videocodec, std::optional<qint64> audiocodec);
bool fileFormatAllowed(qint64 fileFormat, std::optional<qint64> videocodec, std::optional<qint64> audiocodec);

// The tag the file-format menu shows after a refill: the remembered one while it is enabled, else QuickTime (0).
quint32 fileFormatSelection(const XQVanoMenuItems& items, std::optional<qint64> remembered);

// The position of the item with this tag; -1 when none has it (the pop-up then shows no selection). Values that
// do not fit in 32 bits match nothing.
int indexOfTag(const XQVanoMenuItems& items, std::optional<qint64> tag);

// "{{sourcename}}", "{{autoincrement}}", "{{creationDate}}", "{{outputDimensions}}", each as the naming field
// shows it.
QList<XQVanoTemplateSuggestion> fileNameSuggestions();

}  // namespace XQVanoBatchSettingsMenus
