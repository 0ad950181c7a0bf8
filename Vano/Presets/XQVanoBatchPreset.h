// A named, stored set of batch settings and the reader and writer of its ".vlpreset" JSON file, with the list of
// all presets (built-in and the user's), their lookup by name, UUID or path, and the output codec tables.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/Error.h"
#include "Vano/Pipeline/XQVanoBatchSettings.h"

class XQVanoBatchPreset;
using XQVanoBatchPresetPtr = std::shared_ptr<XQVanoBatchPreset>;

// Optional values stand for boxed numbers: absent is "no value" and reads as 0 or NO where it is used. A null
// QString or QByteArray, an empty QUrl and an absent list stand for no value likewise. Presets are plain values,
// read from disk each time the list is asked for; nothing is cached.
class XQVanoBatchPreset {
public:
    XQVanoBatchPreset() = default;

    // The preset in the file, or null: silently when the file does not exist, with a logged error when it cannot
    // be read, is larger than kLargestPresetFileSize, is not a JSON object or holds a value of the wrong type.
    // `reason`, when given, receives why a file that is there was not read.
    static XQVanoBatchPresetPtr presetFromURL(const QUrl& url, QString* reason = nullptr);
    // The preset in a preset file's bytes, read from url (its presetPath(), named in the log), or null with a
    // logged error; never built in.
    static XQVanoBatchPresetPtr presetFromData(const QByteArray& bytes, const QUrl& url, QString* reason = nullptr);
    // Writes the preset to presetPath(), atomically; a preset without a UUID gets a new one, and one without a
    // path a new file in the user preset folder. False with an "XQVanoBatchWarning" error when nothing was written.
    bool saveWithError(Platform::ErrorRef* error = nullptr);
    // Gives the preset's file the name its preset name gives a new file ("Name.vlpreset", "Name 2.vlpreset", …), in
    // the folder it is in, never replacing another file. A file already named after the preset stays. False with
    // an "XQVanoBatchWarning" error when the file could not be moved; it then keeps its name.
    bool moveFileToPresetName(Platform::ErrorRef* error = nullptr);

    // Built-in presets, then the user's, read afresh and sorted by name as a file browser sorts (numbers by value),
    // with the ProRes and DNxHD built-in presets in the order of their families.
    static QList<XQVanoBatchPresetPtr> getPresets();
    // The first listed preset whose UUID or name matches the text as a case-insensitive pattern ("*" any run,
    // "?" one character); failing that, the preset in the file at the path the text names; else null.
    // `reason`, when given, receives why a preset file the text names was there but could not be read.
    static XQVanoBatchPresetPtr presetWithNameOrUUID(const QString& text, QString* reason = nullptr);

    // The user preset folder, "Vellorin" in the Application Support folder ($VELLORIN_DATA_DIR when set).
    static QString userPresetFolder();
    // The folder of the built-in presets among the application's resources.
    static QString builtInPresetFolder();
    // Preset files larger than this are refused unread, and never written.
    static constexpr qint64 kLargestPresetFileSize = 32 * 1024 * 1024;
    // A larger LUT file is not kept inside the preset (its Base64 text would outgrow the file).
    static constexpr qint64 kLargestKeptLutSize = 16 * 1024 * 1024;

    // Equal codecs, frame rate and name; LUT URLs and naming templates equal unless one side has none.
    bool isEqual(const XQVanoBatchPreset& other) const;
    bool operator==(const XQVanoBatchPreset& other) const { return isEqual(other); }
    // Key-value validation of presetName: no name becomes "Unnamed Preset"; every value is valid.
    static bool validatePresetNameError(QString& value, Platform::ErrorRef* error = nullptr);

    // {"com.vuvezezovuzu.vano.output.videocodec", ".framerate"} and {"….audiocodec"}; absent values left out.
    QVariantMap videoSettingsDictionary() const;
    QVariantMap audioSettingsDictionary() const;

    // Codec tables: four-character text ("0" for passthrough) to menu label, and the menu orders.
    static QMap<QString, QString> getVideoCodecs();
    static QStringList getSortedVideoCodecs();
    static QMap<QString, QString> getAudioCodecs();
    static QStringList getSortedAudioCodecs();

    // New batch settings from the preset, with target sizes from the frame format and the LUT parsed from its
    // file or, failing that, from the contents kept in the preset. A LUT that cannot be used leaves the settings
    // without one (the batch goes on) and is told in lutError, "Error parsing LUT in preset file"; it stays
    // empty otherwise. Telling the user is the caller's part: the command line writes it as its error line.
    XQVanoBatchSettingsPtr getBatchSettings(QString* lutError = nullptr) const;
    static QString unusableLutDescription();
    // The inverse, as a preset is saved from the settings a batch would use: every field presets keep, the LUT
    // file's bytes (none when it cannot be read) and the encoded size as the custom size. The preset's UUID, name
    // and path stay.
    void writeBatchSettings(const XQVanoBatchSettings& settings);
    // "Video: <label>, Audio: <label>".
    QString description() const;

    const QUrl& presetPath() const { return presetPath_; }
    void setPresetPath(const QUrl& value) { presetPath_ = value; }
    const QString& UUIDString() const { return UUIDString_; }
    void setUUIDString(const QString& value) { UUIDString_ = value; }
    const QString& presetName() const { return presetName_; }
    void setPresetName(const QString& value) { presetName_ = value; }
    // Read from the application's resources folder (its real location, symbolic links resolved).
    bool builtIn() const { return builtIn_; }
    void setBuiltIn(bool value) { builtIn_ = value; }

    // Four-character codes packed big-endian; 0 passes the track through.
    std::optional<quint64> videocodec() const { return videocodec_; }
    void setVideocodec(std::optional<quint64> value) { videocodec_ = value; }
    std::optional<quint64> audiocodec() const { return audiocodec_; }
    void setAudiocodec(std::optional<quint64> value) { audiocodec_ = value; }
    // Frame-rate code to retime to; 0 keeps the source rate.
    std::optional<qint64> framerate() const { return framerate_; }
    void setFramerate(std::optional<qint64> value) { framerate_ = value; }
    const QString& fileNameTemplate() const { return fileNameTemplate_; }
    void setFileNameTemplate(const QString& value) { fileNameTemplate_ = value; }
    // 0 QuickTime movie, 1 MXF, 2 OP-Atom MXF, 3 MPEG-4.
    int32_t outputType() const { return outputType_; }
    void setOutputType(int32_t value) { outputType_ = value; }

    std::optional<bool> enableScalingOptions() const { return enableScalingOptions_; }
    void setEnableScalingOptions(std::optional<bool> value) { enableScalingOptions_ = value; }
    // Frame-format code of the target size; kXQVKFrameFormatCustom for customFrameSize().
    std::optional<qint64> selectedFrameSize() const { return selectedFrameSize_; }
    void setSelectedFrameSize(std::optional<qint64> value) { selectedFrameSize_ = value; }
    std::optional<qint64> scalingMode() const { return scalingMode_; }
    void setScalingMode(std::optional<qint64> value) { scalingMode_ = value; }
    std::optional<qint64> scalingQuality() const { return scalingQuality_; }
    void setScalingQuality(std::optional<qint64> value) { scalingQuality_ = value; }
    QSizeF customFrameSize() const { return customFrameSize_; }
    void setCustomFrameSize(const QSizeF& value) { customFrameSize_ = value; }

    std::optional<bool> enableH264Options() const { return enableH264Options_; }
    void setEnableH264Options(std::optional<bool> value) { enableH264Options_ = value; }
    std::optional<qint64> entropyCoding() const { return entropyCoding_; }
    void setEntropyCoding(std::optional<qint64> value) { entropyCoding_ = value; }
    std::optional<qint64> encodingProfile() const { return encodingProfile_; }
    void setEncodingProfile(std::optional<qint64> value) { encodingProfile_ = value; }
    // Kilobits per second.
    std::optional<qint64> targetBitrate() const { return targetBitrate_; }
    void setTargetBitrate(std::optional<qint64> value) { targetBitrate_ = value; }
    // Seconds.
    std::optional<double> keyFrameDuration() const { return keyFrameDuration_; }
    void setKeyFrameDuration(std::optional<double> value) { keyFrameDuration_ = value; }
    std::optional<bool> autoBitrate() const { return autoBitrate_; }
    void setAutoBitrate(std::optional<bool> value) { autoBitrate_ = value; }
    std::optional<bool> autoKeyframe() const { return autoKeyframe_; }
    void setAutoKeyframe(std::optional<bool> value) { autoKeyframe_ = value; }

    const QUrl& lutURL() const { return lutURL_; }
    void setLutURL(const QUrl& value) { lutURL_ = value; }
    // The LUT file's bytes, kept so that the preset works without the file.
    const QByteArray& lutContents() const { return lutContents_; }
    void setLutContents(const QByteArray& value) { lutContents_ = value; }

    std::optional<bool> enableStripEmptyAudio() const { return enableStripEmptyAudio_; }
    void setEnableStripEmptyAudio(std::optional<bool> value) { enableStripEmptyAudio_ = value; }
    std::optional<bool> enablePreserveFirstAudioTracks() const { return enablePreserveFirstAudioTracks_; }
    void setEnablePreserveFirstAudioTracks(std::optional<bool> value) { enablePreserveFirstAudioTracks_ = value; }
    // How many leading audio channels are kept; absent keeps every channel (see getBatchSettings).
    std::optional<qint64> preserveAudioTrackCount() const { return preserveAudioTrackCount_; }
    void setPreserveAudioTrackCount(std::optional<qint64> value) { preserveAudioTrackCount_ = value; }

    std::optional<bool> enableColorConversion() const { return enableColorConversion_; }
    void setEnableColorConversion(std::optional<bool> value) { enableColorConversion_ = value; }
    std::optional<qint64> targetColorspace() const { return targetColorspace_; }
    void setTargetColorspace(std::optional<qint64> value) { targetColorspace_ = value; }
    std::optional<qint64> targetColorPrimaries() const { return targetColorPrimaries_; }
    void setTargetColorPrimaries(std::optional<qint64> value) { targetColorPrimaries_ = value; }
    std::optional<qint64> targetColorTransfer() const { return targetColorTransfer_; }
    void setTargetColorTransfer(std::optional<qint64> value) { targetColorTransfer_ = value; }
    std::optional<qint64> targetColorMatrix() const { return targetColorMatrix_; }
    void setTargetColorMatrix(std::optional<qint64> value) { targetColorMatrix_ = value; }

    std::optional<bool> enableTimecodeOverwrite() const { return enableTimecodeOverwrite_; }
    void setEnableTimecodeOverwrite(std::optional<bool> value) { enableTimecodeOverwrite_ = value; }
    std::optional<qint64> timecodeOverwriteMode() const { return timecodeOverwriteMode_; }
    void setTimecodeOverwriteMode(std::optional<qint64> value) { timecodeOverwriteMode_ = value; }

    std::optional<bool> enableMirrorSource() const { return enableMirrorSource_; }
    void setEnableMirrorSource(std::optional<bool> value) { enableMirrorSource_ = value; }
    // kXQVanoMirrorStyleUp or kXQVanoMirrorStyleDown.
    std::optional<quint64> mirrorStyle() const { return mirrorStyle_; }
    void setMirrorStyle(std::optional<quint64> value) { mirrorStyle_ = value; }
    std::optional<qint64> mirrorSourceDepth() const { return mirrorSourceDepth_; }
    void setMirrorSourceDepth(std::optional<qint64> value) { mirrorSourceDepth_ = value; }
    std::optional<qint64> mirrorAfterDepth() const { return mirrorAfterDepth_; }
    void setMirrorAfterDepth(std::optional<qint64> value) { mirrorAfterDepth_ = value; }

    std::optional<bool> enableOverlays() const { return enableOverlays_; }
    void setEnableOverlays(std::optional<bool> value) { enableOverlays_ = value; }
    // Overlay dictionaries (QVariantMap), stored as they are.
    const std::optional<QVariantList>& overlayItems() const { return overlayItems_; }
    void setOverlayItems(const std::optional<QVariantList>& value) { overlayItems_ = value; }

private:
    QUrl presetPath_;
    QString UUIDString_ = QStringLiteral("");
    QString presetName_;
    bool builtIn_ = false;
    std::optional<quint64> videocodec_ = 0;
    std::optional<quint64> audiocodec_ = 0;
    std::optional<qint64> framerate_ = 0;
    QString fileNameTemplate_ = QStringLiteral("{{sourcename}}");
    int32_t outputType_ = 0;
    std::optional<bool> enableScalingOptions_;
    std::optional<qint64> selectedFrameSize_ = 0;
    std::optional<qint64> scalingMode_;
    std::optional<qint64> scalingQuality_;
    QSizeF customFrameSize_{0, 0};
    std::optional<bool> enableH264Options_;
    std::optional<qint64> entropyCoding_;
    std::optional<qint64> encodingProfile_;
    std::optional<qint64> targetBitrate_;
    std::optional<double> keyFrameDuration_;
    std::optional<bool> autoBitrate_;
    std::optional<bool> autoKeyframe_;
    QUrl lutURL_;
    QByteArray lutContents_;
    std::optional<bool> enableStripEmptyAudio_;
    std::optional<bool> enablePreserveFirstAudioTracks_;
    std::optional<qint64> preserveAudioTrackCount_;
    std::optional<bool> enableColorConversion_;
    std::optional<qint64> targetColorspace_;
    std::optional<qint64> targetColorPrimaries_;
    std::optional<qint64> targetColorTransfer_;
    std::optional<qint64> targetColorMatrix_;
    std::optional<bool> enableTimecodeOverwrite_;
    std::optional<qint64> timecodeOverwriteMode_;
    std::optional<bool> enableMirrorSource_;
    std::optional<quint64> mirrorStyle_;
    std::optional<qint64> mirrorSourceDepth_;
    std::optional<qint64> mirrorAfterDepth_;
    std::optional<bool> enableOverlays_;
    std::optional<QVariantList> overlayItems_;
};
