/*
 * Ties batch settings to their names in the preset file and the pane, to the section and codecs
 * they belong to, and to functions that read and write them. Values cross between settings and
 * preset as QVariant: one side's getter boxes the field, the other side's setter unboxes it to its
 * own type, and an invalid QVariant means no value. XQVanoBatchPreset walks the table in both
 * directions, so an ordinary field needs a row here and no copying code of its own. The table, its
 * index by key and the section list are each built on first use and stay unchanged afterwards.
 */
#include "Vano/Presets/XQVanoBatchSettingsTable.h"

#include <QHash>
#include <QSizeF>
#include <QUrl>
#include <type_traits>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Vano/Presets/XQVanoBatchPreset.h"

namespace {

// Boxing as the pane's properties box: a missing value, an empty URL and a null text are an invalid QVariant.
template <typename T>
QVariant boxed(const T& value) {
    // The result is valid even for 0 or false, so a plain field always counts as having a value;
    // only the overloads below can report none.
    return QVariant::fromValue(value);
}
// For an optional both templates fit and this one is chosen as the more specialized, so the
// QVariant holds the inner value. Boxed whole, an optional qint64 could not be converted to the
// plain or unsigned number the other side may expect.
template <typename T>
QVariant boxed(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}
// A non-template overload wins over the templates for an exact match. Through the general template
// an empty URL would come out as a valid QVariant and no longer read as missing.
QVariant boxed(const QUrl& value) { return value.isEmpty() ? QVariant() : QVariant(value); }
// The test is isNull, not isEmpty: a text that is empty but not null stays a value and is carried
// over as such.
QVariant boxed(const QString& value) { return value.isNull() ? QVariant() : QVariant(value); }
// A null pointer boxed by the general template would still give a valid QVariant, so it is turned
// into an invalid one here.
QVariant boxed(const XQVKLutPtr& value) { return value ? QVariant::fromValue(value) : QVariant(); }

// The way back from boxed, chosen by the field's own type. A class template is used because a
// function template cannot be partially specialized, which the optional case needs.
template <typename T>
struct Unboxed {
    // A plain field cannot be absent, so no value becomes T{}: 0 for a number, false for a switch.
    // This is why getBatchSettings skips the track count row when the preset has none; setting it
    // from an invalid QVariant would store 0.
    static T from(const QVariant& value) { return value.isValid() ? value.value<T>() : T{}; }
};
// Optional fields keep the difference between absent and zero: an invalid QVariant gives nullopt,
// a boxed 0 gives an optional that holds 0.
template <typename T>
struct Unboxed<std::optional<T>> {
    static std::optional<T> from(const QVariant& value) {
        // A QVariant can be valid and still null, for instance one made from a JSON null. Without
        // the second test it would become an optional holding a default value instead of an absent
        // one.
        if (!value.isValid() || value.isNull()) return std::nullopt;
        // Converts between number types, which lets signed and unsigned fields meet: 4294967295
        // boxed from an unsigned field arrives as the same number in a qint64. A value that cannot
        // be converted yields T's default inside a set optional, not nullopt.
        return value.value<T>();
    }
};
// Mirrors the boxing of texts: a null text becomes an invalid QVariant and comes back as a null
// QString, so absence survives the round trip.
template <>
struct Unboxed<QString> {
    static QString from(const QVariant& value) { return value.isValid() ? value.toString() : QString(); }
};

// The getter is a template argument, not a call argument, so each field gets its own ordinary
// function with the same signature, and a row can store its address.
template <auto Getter, typename Object>
QVariant getBoxed(const Object& object) {
    return boxed((object.*Getter)());
}
// The target type is taken from the getter's return type with const and reference removed. A
// getter returning const QString& thus selects Unboxed<QString>; getter and setter of a field must
// therefore agree on the type.
template <auto Getter, auto Setter, typename Object>
void setBoxed(Object& object, const QVariant& value) {
    using Value = std::remove_cvref_t<decltype((object.*Getter)())>;
    (object.*Setter)(Unboxed<Value>::from(value));
}

// The preset keeps its codecs unsigned and its frame size signed; the settings the other way round. Boxed, both
// read the same.
#define XQ_SETTINGS(name, Name)                                 \
    &getBoxed<&XQVanoBatchSettings::name, XQVanoBatchSettings>, \
        &setBoxed<&XQVanoBatchSettings::name, &XQVanoBatchSettings::set##Name, XQVanoBatchSettings>
// Expands to two initializers, getter then setter, like XQ_SETTINGS. A row must list the settings
// pair first and the preset pair second, as the entries are matched by position. The preset member
// may have another name than the setting, as with enableOverlays for enableOverlayOptions.
#define XQ_PRESET(name, Name)                               \
    &getBoxed<&XQVanoBatchPreset::name, XQVanoBatchPreset>, \
        &setBoxed<&XQVanoBatchPreset::name, &XQVanoBatchPreset::set##Name, XQVanoBatchPreset>
// Fills both preset slots with null. getBatchSettings and writeBatchSettings test for that and
// pass over the row, so such a field must be filled in by other code if a preset is to affect it.
#define XQ_NO_PRESET nullptr, nullptr

using Type = XQVanoSettingType;
using Codecs = XQVanoSettingCodecs;
using Roads = XQVanoSettingRoads;

}  // namespace

// Reads the default from freshly constructed settings through the row's own getter, so defaults
// are not repeated in the table. The result is invalid where a fresh object holds no value, such
// as an empty URL.
QVariant XQVanoBatchSettingRow::defaultValue() const {
    const XQVanoBatchSettings fresh;
    return get(fresh);
}

// Tells whether a setting applies to the packed output codec. Passthrough, code 0, matches neither
// H.264 nor HEVC and so gets only the settings open to any codec; the same holds for 'ffmp',
// although its menu label reads H.264 (10 bit).
bool XQVanoCodecAllows(XQVanoSettingCodecs codecs, qint64 videocodec) {
    switch (codecs) {
        case XQVanoSettingCodecs::any:
            return true;
        case XQVanoSettingCodecs::h264OrHEVC:
            return videocodec == XQVKFourCC("avc1") || videocodec == XQVKFourCC("hvc1");
        case XQVanoSettingCodecs::h264:
            return videocodec == XQVKFourCC("avc1");
    }
    // Reached only by a value outside the cases above, which then allows nothing.
    return false;
}

// Renaming a key needs care: getBatchSettings looks for "preserveFirstAudioTracksCount" and
// writeBatchSettings for "presetUUID" and "presetName" by text. If the count's key no longer
// matched, a missing count would be stored as 0; if the others did not, saving would overwrite the
// preset's identity. The name in the preset file and in the pane are separate columns and often
// differ: encodingProfile is h264Profile in the pane, outputType is fileTypeFormat in the file.
const QList<XQVanoBatchSettingRow>& XQVanoBatchSettingsTable() {
    // These names serve both as the key of a switch's row and as the section of the rows that
    // depend on it, so the two cannot drift apart. The sections enableRetimingOptions and
    // enableLUTOptions are written out instead, because no row has them as its key.
    static const char* const kScaling = "enableScalingOptions";
    static const char* const kH264 = "enableH264Options";
    // The settings and the pane use this name, while the preset and its file say enableOverlays.
    static const char* const kOverlays = "enableOverlayOptions";
    static const char* const kColor = "enableColorConversion";
    static const char* const kTimecode = "enableTimecodeOverwrite";
    static const char* const kMirror = "enableMirrorSource";
    // Rows marked byName are the ones that give a text in the why column. The scaled frame sizes
    // have no preset accessors because getBatchSettings derives them from the frame format, and
    // writeBatchSettings stores the encoded size as the custom size itself; the LUT is likewise
    // parsed there from lutURL or the kept contents.
    static const QList<XQVanoBatchSettingRow> table = {
        // key, type, preset file, pane, section, codecs, unless auto, roads, why, validation, accessors
        {"videocodec", Type::fourCharCode, "videosettings.videocodec", "videocodec", nullptr, Codecs::any, nullptr,
         Roads::same, nullptr, "a four-character code or its packed number; 0 passes through",
         XQ_SETTINGS(videocodec, Videocodec), XQ_PRESET(videocodec, Videocodec)},
        {"audiocodec", Type::fourCharCode, "audiosettings.audiocodec", "audiocodec", nullptr, Codecs::any, nullptr,
         Roads::same, nullptr, "one of the audio codecs 0, 'lpcm', 'aac ', 'aacm' or 'none'",
         XQ_SETTINGS(audiocodec, Audiocodec), XQ_PRESET(audiocodec, Audiocodec)},
        {kScaling, Type::flag, kScaling, kScaling, nullptr, Codecs::any, nullptr, Roads::same, nullptr, nullptr,
         XQ_SETTINGS(enableScalingOptions, EnableScalingOptions),
         XQ_PRESET(enableScalingOptions, EnableScalingOptions)},
        {"selectedFrameSize", Type::unsignedInteger, "selectedFrameSize", "selectedFrameSize", kScaling, Codecs::any,
         nullptr, Roads::gated, nullptr, "a frame-format code; 0xFFFFFFFF for the custom size",
         XQ_SETTINGS(selectedFrameSize, SelectedFrameSize), XQ_PRESET(selectedFrameSize, SelectedFrameSize)},
        {"scalingMode", Type::integer, "scalingMode", "selectedScalingMode", kScaling, Codecs::any, nullptr,
         Roads::gated, nullptr, nullptr, XQ_SETTINGS(scalingMode, ScalingMode), XQ_PRESET(scalingMode, ScalingMode)},
        {"scalingQuality", Type::integer, "scalingQuality", "selectedScalingQuality", kScaling, Codecs::any, nullptr,
         Roads::gated, nullptr, nullptr, XQ_SETTINGS(scalingQuality, ScalingQuality),
         XQ_PRESET(scalingQuality, ScalingQuality)},
        {kH264, Type::flag, kH264, kH264, kH264, Codecs::h264OrHEVC, nullptr, Roads::gated, nullptr, nullptr,
         XQ_SETTINGS(enableH264Options, EnableH264Options), XQ_PRESET(enableH264Options, EnableH264Options)},
        {"entropyCoding", Type::integer, "entropyCoding", "entropyCoding", kH264, Codecs::h264, nullptr, Roads::gated,
         nullptr, nullptr, XQ_SETTINGS(entropyCoding, EntropyCoding), XQ_PRESET(entropyCoding, EntropyCoding)},
        {"encodingProfile", Type::integer, "encodingProfile", "h264Profile", kH264, Codecs::h264, nullptr, Roads::gated,
         nullptr, nullptr, XQ_SETTINGS(encodingProfile, EncodingProfile), XQ_PRESET(encodingProfile, EncodingProfile)},
        {"targetBitrate", Type::integer, "targetBitrate", "targetBitRate", kH264, Codecs::h264OrHEVC, "autoBitrate",
         Roads::gated, nullptr, "kilobits per second", XQ_SETTINGS(targetBitrate, TargetBitrate),
         XQ_PRESET(targetBitrate, TargetBitrate)},
        {"keyFrameDuration", Type::number, "keyFrameDuration", "keyFrameDuration", kH264, Codecs::h264OrHEVC,
         "autoKeyframe", Roads::gated, nullptr, "seconds", XQ_SETTINGS(keyFrameDuration, KeyFrameDuration),
         XQ_PRESET(keyFrameDuration, KeyFrameDuration)},
        {kOverlays, Type::flag, "enableOverlays", kOverlays, nullptr, Codecs::any, nullptr, Roads::same, nullptr,
         nullptr, XQ_SETTINGS(enableOverlayOptions, EnableOverlayOptions), XQ_PRESET(enableOverlays, EnableOverlays)},
        {"overlayItems", Type::list, "overlayItems", "overlayItems", kOverlays, Codecs::any, nullptr, Roads::gated,
         nullptr, "an array of objects", XQ_SETTINGS(overlayItems, OverlayItems),
         XQ_PRESET(overlayItems, OverlayItems)},
        {"enableStripEmptyAudio", Type::flag, "stripEmptyAudio", "enableStripEmptyAudio", nullptr, Codecs::any, nullptr,
         Roads::byName, "the pane holds one of removing silent tracks and keeping the first tracks; keeping wins",
         nullptr, XQ_SETTINGS(enableStripEmptyAudio, EnableStripEmptyAudio),
         XQ_PRESET(enableStripEmptyAudio, EnableStripEmptyAudio)},
        {"enablePreserveFirstAudioTracks", Type::flag, "preserveFirstAudioTracks", nullptr, nullptr, Codecs::any,
         nullptr, Roads::same, nullptr, "on whenever the key is there, whatever it holds",
         XQ_SETTINGS(enablePreserveFirstAudioTracks, EnablePreserveFirstAudioTracks),
         XQ_PRESET(enablePreserveFirstAudioTracks, EnablePreserveFirstAudioTracks)},
        {"preserveFirstAudioTracksCount", Type::unsignedInteger, "preserveFirstAudioTrackCount", nullptr, nullptr,
         Codecs::any, nullptr, Roads::byName,
         "without a count the command line keeps every track, the pane shows 0; the pane's count also stands "
         "while the first tracks are not kept",
         "read only with preserveFirstAudioTracks",
         XQ_SETTINGS(preserveFirstAudioTracksCount, PreserveFirstAudioTracksCount),
         XQ_PRESET(preserveAudioTrackCount, PreserveAudioTrackCount)},
        {kColor, Type::flag, kColor, kColor, nullptr, Codecs::any, nullptr, Roads::same, nullptr, nullptr,
         XQ_SETTINGS(enableColorConversion, EnableColorConversion),
         XQ_PRESET(enableColorConversion, EnableColorConversion)},
        {"targetColorPrimaries", Type::integer, "targetColorPrimaries", "targetColorPrimaries", kColor, Codecs::any,
         nullptr, Roads::byName, "the pane fills the three components in from a colour space it knows", nullptr,
         XQ_SETTINGS(targetColorPrimaries, TargetColorPrimaries),
         XQ_PRESET(targetColorPrimaries, TargetColorPrimaries)},
        {"targetColorTransfer", Type::integer, "targetColorTransfer", "targetColorTransfer", kColor, Codecs::any,
         nullptr, Roads::byName, "the pane fills the three components in from a colour space it knows", nullptr,
         XQ_SETTINGS(targetColorTransfer, TargetColorTransfer), XQ_PRESET(targetColorTransfer, TargetColorTransfer)},
        {"targetColorMatrix", Type::integer, "targetColorMatrix", "targetColorMatrix", kColor, Codecs::any, nullptr,
         Roads::byName, "the pane fills the three components in from a colour space it knows", nullptr,
         XQ_SETTINGS(targetColorMatrix, TargetColorMatrix), XQ_PRESET(targetColorMatrix, TargetColorMatrix)},
        {"targetColorspace", Type::integer, "targetColorspace", "targetColorspace", kColor, Codecs::any, nullptr,
         Roads::gated, nullptr, nullptr, XQ_SETTINGS(targetColorspace, TargetColorspace),
         XQ_PRESET(targetColorspace, TargetColorspace)},
        {kTimecode, Type::flag, kTimecode, kTimecode, nullptr, Codecs::any, nullptr, Roads::same, nullptr, nullptr,
         XQ_SETTINGS(enableTimecodeOverwrite, EnableTimecodeOverwrite),
         XQ_PRESET(enableTimecodeOverwrite, EnableTimecodeOverwrite)},
        {"timecodeOverwriteMode", Type::integer, "timecodeOverwriteMode", "timecodeOverwriteMode", kTimecode,
         Codecs::any, nullptr, Roads::gated, nullptr, nullptr,
         XQ_SETTINGS(timecodeOverwriteMode, TimecodeOverwriteMode),
         XQ_PRESET(timecodeOverwriteMode, TimecodeOverwriteMode)},
        {kMirror, Type::flag, kMirror, kMirror, nullptr, Codecs::any, nullptr, Roads::same, nullptr, nullptr,
         XQ_SETTINGS(enableMirrorSource, EnableMirrorSource), XQ_PRESET(enableMirrorSource, EnableMirrorSource)},
        {"mirrorStyle", Type::fourCharCode, "mirrorStyle", "mirrorStyle", kMirror, Codecs::any, nullptr, Roads::gated,
         nullptr, "an unsigned 32-bit integer; 'mcup' when absent", XQ_SETTINGS(mirrorStyle, MirrorStyle),
         XQ_PRESET(mirrorStyle, MirrorStyle)},
        {"mirrorSourceDepth", Type::integer, "mirrorSourceDepth", "mirrorSourceDepth", kMirror, Codecs::any, nullptr,
         Roads::gated, nullptr, nullptr, XQ_SETTINGS(mirrorSourceDepth, MirrorSourceDepth),
         XQ_PRESET(mirrorSourceDepth, MirrorSourceDepth)},
        {"mirrorAfterDepth", Type::integer, "mirrorAfterDepth", "mirrorAfterDepth", kMirror, Codecs::any, nullptr,
         Roads::gated, nullptr, nullptr, XQ_SETTINGS(mirrorAfterDepth, MirrorAfterDepth),
         XQ_PRESET(mirrorAfterDepth, MirrorAfterDepth)},
        {"framerate", Type::fourCharCode, "videosettings.framerate", "framerate", "enableRetimingOptions", Codecs::any,
         nullptr, Roads::gated, nullptr, "a frame-rate code of the kit's table", XQ_SETTINGS(framerate, Framerate),
         XQ_PRESET(framerate, Framerate)},
        {"lutURL", Type::url, "lutURL", "lutURL", "enableLUTOptions", Codecs::any, nullptr, Roads::gated, nullptr,
         "a path; the file's bytes are kept beside it as Base64 text in lutContents", XQ_SETTINGS(lutURL, LutURL),
         XQ_PRESET(lutURL, LutURL)},
        {"fileNameTemplate", Type::text, "fileNameTemplate", "fileNameTemplate", nullptr, Codecs::any, nullptr,
         Roads::same, nullptr, nullptr, XQ_SETTINGS(fileNameTemplate, FileNameTemplate),
         XQ_PRESET(fileNameTemplate, FileNameTemplate)},
        {"autoBitrate", Type::flag, "autoBitrate", "autoBitrate", kH264, Codecs::h264OrHEVC, nullptr, Roads::gated,
         nullptr, nullptr, XQ_SETTINGS(autoBitrate, AutoBitrate), XQ_PRESET(autoBitrate, AutoBitrate)},
        {"autoKeyframe", Type::flag, "autoKeyframe", "autoKeyframe", kH264, Codecs::h264OrHEVC, nullptr, Roads::gated,
         nullptr, nullptr, XQ_SETTINGS(autoKeyframe, AutoKeyframe), XQ_PRESET(autoKeyframe, AutoKeyframe)},
        {"outputType", Type::integer, "fileTypeFormat", "destinationFileFormatType", nullptr, Codecs::any, nullptr,
         Roads::same, nullptr, "a 32-bit integer", XQ_SETTINGS(outputType, OutputType),
         XQ_PRESET(outputType, OutputType)},
        // Not applied to the pane: identity, the destination and what is derived from other fields.
        {"presetUUID", Type::text, "UUID", nullptr, nullptr, Codecs::any, nullptr, Roads::same, nullptr, nullptr,
         XQ_SETTINGS(presetUUID, PresetUUID), XQ_PRESET(UUIDString, UUIDString)},
        {"presetName", Type::text, "presetName", nullptr, nullptr, Codecs::any, nullptr, Roads::same, nullptr,
         "none becomes \"Unnamed Preset\"", XQ_SETTINGS(presetName, PresetName), XQ_PRESET(presetName, PresetName)},
        {"destinationFolderURL", Type::url, nullptr, "destinationFolderURL", nullptr, Codecs::any, nullptr,
         Roads::paneOnly, nullptr, nullptr, XQ_SETTINGS(destinationFolderURL, DestinationFolderURL), XQ_NO_PRESET},
        {"LUT", Type::lut, nullptr, "lut", "enableLUTOptions", Codecs::any, nullptr, Roads::byName,
         "parsed from lutURL; the command line falls back on the contents kept in the preset, the pane asks", nullptr,
         XQ_SETTINGS(LUT, LUT), XQ_NO_PRESET},
        {"scaledEncodedFrameSize", Type::size, "customFramesize", nullptr, kScaling, Codecs::any, nullptr, Roads::gated,
         nullptr, "a size such as {1920, 1080}", XQ_SETTINGS(scaledEncodedFrameSize, ScaledEncodedFrameSize),
         XQ_NO_PRESET},
        {"scaledDisplayFrameSize", Type::size, nullptr, nullptr, kScaling, Codecs::any, nullptr, Roads::gated, nullptr,
         nullptr, XQ_SETTINGS(scaledDisplayFrameSize, ScaledDisplayFrameSize), XQ_NO_PRESET},
        {"enableIconikMultichannelAACMode", Type::flag, nullptr, nullptr, nullptr, Codecs::any, nullptr, Roads::same,
         nullptr, nullptr, XQ_SETTINGS(enableIconikMultichannelAACMode, EnableIconikMultichannelAACMode), XQ_NO_PRESET},
    };
    return table;
}

// Finds a row by its settings key, with case mattering, not by its file or pane name:
// "targetBitrate" is found, the pane's "targetBitRate" is not. An unknown key gives null, and so
// do the section names enableRetimingOptions and enableLUTOptions, so callers must check the
// result.
const XQVanoBatchSettingRow* XQVanoBatchSettingsRow(const QString& key) {
    // The index stores pointers into the table, which stay valid because the table is a constant
    // static that is never changed or rebuilt.
    static const QHash<QString, const XQVanoBatchSettingRow*> rows = [] {
        QHash<QString, const XQVanoBatchSettingRow*> byKey;
        // Keys must be unique: a second insert under the same key replaces the first, so the
        // earlier row could no longer be found here, although loops over the table would still use
        // both.
        for (const XQVanoBatchSettingRow& row : XQVanoBatchSettingsTable()) byKey.insert(QLatin1String(row.key), &row);
        return byKey;
    }();
    return rows.value(key);
}

// Pairs each section's title with the name of its switch. The names must match the table's section
// column letter for letter, since only the text links them. enableStripEmptyAudio is the
// exception: it is the key of a row, but no row names it as its section.
const QList<XQVanoBatchSettingsSection>& XQVanoBatchSettingsSections() {
    static const QList<XQVanoBatchSettingsSection> sections = {
        {"Remove Audio Tracks", "enableStripEmptyAudio"},
        {"Retiming", "enableRetimingOptions"},
        {"Scaling", "enableScalingOptions"},
        {"Overlays", "enableOverlayOptions"},
        {"Color Conversion", "enableColorConversion"},
        {"LUT", "enableLUTOptions"},
        {"H.264/HEVC Options", "enableH264Options"},
        {"Timecode Overwrite", "enableTimecodeOverwrite"},
        {"Mirror Source Folders", "enableMirrorSource"},
    };
    return sections;
}
