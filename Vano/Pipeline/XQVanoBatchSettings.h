// The values one batch is converted with: output codecs and container, naming template and destination, and
// the optional sections (retiming, LUT, scaling, overlays, H.264/HEVC, audio tracks, colour, timecode,
// mirrored folders). Presets, the settings pane and the command line fill it; the batch builder reads it.
#pragma once

#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <cstdint>
#include <memory>
#include <optional>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVKTranscode/XQVKLut.h"

// The key of an overlay dictionary (an entry of overlayItems) that holds the text of a text overlay: a
// template expanded per clip. Every other key passes unchanged to the effects engine.
inline const QString kXQVanoOverlayTokenStringKey = QStringLiteral("tokenString");

// Mirror styles: keep the last mirrorSourceDepth source folders, or skip the first mirrorAfterDepth.
inline constexpr FourCharCode kXQVanoMirrorStyleUp = XQVKFourCC("mcup");
inline constexpr FourCharCode kXQVanoMirrorStyleDown = XQVKFourCC("mcdn");

// Settings are shared by reference (XQVanoBatchSettingsPtr) and never copied: two settings are the same only
// when they are one object. Optional values stand for boxed numbers: a missing value reads as 0 or NO
// wherever it is used. Setters store what they are given, unchecked.
class XQVanoBatchSettings {
public:
    XQVanoBatchSettings() = default;
    XQVanoBatchSettings(const XQVanoBatchSettings&) = delete;
    XQVanoBatchSettings& operator=(const XQVanoBatchSettings&) = delete;

    const QString& presetUUID() const { return presetUUID_; }
    void setPresetUUID(const QString& value) { presetUUID_ = value; }
    const QString& presetName() const { return presetName_; }
    void setPresetName(const QString& value) { presetName_ = value; }

    // Four-character codes packed big-endian; 0 passes the track through unchanged.
    std::optional<qint64> videocodec() const { return videocodec_; }
    void setVideocodec(std::optional<qint64> value) { videocodec_ = value; }
    // 0 passthrough, 'lpcm', 'aac ', 'aacm' (AAC mixdown) or 'none'.
    std::optional<qint64> audiocodec() const { return audiocodec_; }
    void setAudiocodec(std::optional<qint64> value) { audiocodec_ = value; }

    // Expanded per clip, the output's base name without extension.
    const QString& fileNameTemplate() const { return fileNameTemplate_; }
    void setFileNameTemplate(const QString& value) { fileNameTemplate_ = value; }
    // Empty: each output goes beside its source.
    const QUrl& destinationFolderURL() const { return destinationFolderURL_; }
    void setDestinationFolderURL(const QUrl& value) { destinationFolderURL_ = value; }

    // Frame-rate code to retime to; 0 keeps the source rate.
    std::optional<qint64> framerate() const { return framerate_; }
    void setFramerate(std::optional<qint64> value) { framerate_ = value; }

    // Where the LUT was read from (for presets and display); conversion uses LUT().
    const QUrl& lutURL() const { return lutURL_; }
    void setLutURL(const QUrl& value) { lutURL_ = value; }
    const XQVKLutPtr& LUT() const { return LUT_; }
    void setLUT(const XQVKLutPtr& value) { LUT_ = value; }

    std::optional<bool> enableScalingOptions() const { return enableScalingOptions_; }
    void setEnableScalingOptions(std::optional<bool> value) { enableScalingOptions_ = value; }
    // Target sizes in whole pixels; 0 x 0 for none.
    QSizeF scaledEncodedFrameSize() const { return scaledEncodedFrameSize_; }
    void setScaledEncodedFrameSize(const QSizeF& value) { scaledEncodedFrameSize_ = value; }
    QSizeF scaledDisplayFrameSize() const { return scaledDisplayFrameSize_; }
    void setScaledDisplayFrameSize(const QSizeF& value) { scaledDisplayFrameSize_ = value; }
    // Frame-format code the sizes came from; kXQVKFrameFormatCustom for a custom size, 0 or none for no target.
    std::optional<quint64> selectedFrameSize() const { return selectedFrameSize_; }
    void setSelectedFrameSize(std::optional<quint64> value) { selectedFrameSize_ = value; }
    // 0 fit inside the target keeping the aspect, 1 letterbox into the target, 2 stretch; others: no resize.
    std::optional<qint64> scalingMode() const { return scalingMode_; }
    void setScalingMode(std::optional<qint64> value) { scalingMode_ = value; }
    // 1 lets the decoder decode at a reduced resolution.
    std::optional<qint64> scalingQuality() const { return scalingQuality_; }
    void setScalingQuality(std::optional<qint64> value) { scalingQuality_ = value; }

    std::optional<bool> enableOverlayOptions() const { return enableOverlayOptions_; }
    void setEnableOverlayOptions(std::optional<bool> value) { enableOverlayOptions_ = value; }
    // Overlay dictionaries (QVariantMap); see kXQVanoOverlayTokenStringKey.
    const QVariantList& overlayItems() const { return overlayItems_; }
    void setOverlayItems(const QVariantList& value) { overlayItems_ = value; }

    // H.264/HEVC encoder options; meaningful for 'avc1' and 'hvc1' only.
    std::optional<bool> enableH264Options() const { return enableH264Options_; }
    void setEnableH264Options(std::optional<bool> value) { enableH264Options_ = value; }
    std::optional<qint64> entropyCoding() const { return entropyCoding_; }
    void setEntropyCoding(std::optional<qint64> value) { entropyCoding_ = value; }
    // Kilobits per second.
    std::optional<qint64> targetBitrate() const { return targetBitrate_; }
    void setTargetBitrate(std::optional<qint64> value) { targetBitrate_ = value; }
    // Seconds between key frames.
    std::optional<double> keyFrameDuration() const { return keyFrameDuration_; }
    void setKeyFrameDuration(std::optional<double> value) { keyFrameDuration_ = value; }
    std::optional<qint64> encodingProfile() const { return encodingProfile_; }
    void setEncodingProfile(std::optional<qint64> value) { encodingProfile_ = value; }
    std::optional<bool> autoBitrate() const { return autoBitrate_; }
    void setAutoBitrate(std::optional<bool> value) { autoBitrate_ = value; }
    std::optional<bool> autoKeyframe() const { return autoKeyframe_; }
    void setAutoKeyframe(std::optional<bool> value) { autoKeyframe_ = value; }

    // 0 QuickTime movie, 1 MXF, 2 OP-Atom MXF (the plug-in writer), 3 MPEG-4.
    int32_t outputType() const { return outputType_; }
    void setOutputType(int32_t value) { outputType_ = value; }
    // "mov", "mxf", "mxf" or "mp4" by outputType; null for any other type.
    QString outputExtension() const;

    bool enableStripEmptyAudio() const { return enableStripEmptyAudio_; }
    void setEnableStripEmptyAudio(bool value) { enableStripEmptyAudio_ = value; }
    bool enablePreserveFirstAudioTracks() const { return enablePreserveFirstAudioTracks_; }
    void setEnablePreserveFirstAudioTracks(bool value) { enablePreserveFirstAudioTracks_ = value; }
    // All 32 bits set (the default) keeps every track.
    std::optional<quint64> preserveFirstAudioTracksCount() const { return preserveFirstAudioTracksCount_; }
    void setPreserveFirstAudioTracksCount(std::optional<quint64> value) { preserveFirstAudioTracksCount_ = value; }
    bool enableIconikMultichannelAACMode() const { return enableIconikMultichannelAACMode_; }
    void setEnableIconikMultichannelAACMode(bool value) { enableIconikMultichannelAACMode_ = value; }

    bool enableColorConversion() const { return enableColorConversion_; }
    void setEnableColorConversion(bool value) { enableColorConversion_ = value; }
    // The settings pane's colour choice, kept for presets and the pane; conversion reads the three codes below.
    std::optional<qint64> targetColorspace() const { return targetColorspace_; }
    void setTargetColorspace(std::optional<qint64> value) { targetColorspace_ = value; }
    std::optional<qint64> targetColorPrimaries() const { return targetColorPrimaries_; }
    void setTargetColorPrimaries(std::optional<qint64> value) { targetColorPrimaries_ = value; }
    std::optional<qint64> targetColorTransfer() const { return targetColorTransfer_; }
    void setTargetColorTransfer(std::optional<qint64> value) { targetColorTransfer_ = value; }
    std::optional<qint64> targetColorMatrix() const { return targetColorMatrix_; }
    void setTargetColorMatrix(std::optional<qint64> value) { targetColorMatrix_ = value; }

    // 0 or none keeps the source timecode; 1 starts it at the file's creation time, 2 at its modification time.
    std::optional<qint64> timecodeOverwriteMode() const { return timecodeOverwriteMode_; }
    void setTimecodeOverwriteMode(std::optional<qint64> value) { timecodeOverwriteMode_ = value; }
    bool enableTimecodeOverwrite() const { return enableTimecodeOverwrite_; }
    void setEnableTimecodeOverwrite(bool value) { enableTimecodeOverwrite_ = value; }

    std::optional<qint64> mirrorAfterDepth() const { return mirrorAfterDepth_; }
    void setMirrorAfterDepth(std::optional<qint64> value) { mirrorAfterDepth_ = value; }
    std::optional<qint64> mirrorSourceDepth() const { return mirrorSourceDepth_; }
    void setMirrorSourceDepth(std::optional<qint64> value) { mirrorSourceDepth_ = value; }
    // kXQVanoMirrorStyleUp or kXQVanoMirrorStyleDown.
    std::optional<quint64> mirrorStyle() const { return mirrorStyle_; }
    void setMirrorStyle(std::optional<quint64> value) { mirrorStyle_ = value; }
    bool enableMirrorSource() const { return enableMirrorSource_; }
    void setEnableMirrorSource(bool value) { enableMirrorSource_ = value; }

private:
    QString presetUUID_;
    QString presetName_ = QStringLiteral("Unknown Preset");
    std::optional<qint64> videocodec_ = 0;
    std::optional<qint64> audiocodec_ = 0;
    QString fileNameTemplate_ = QStringLiteral("");
    QUrl destinationFolderURL_;
    std::optional<qint64> framerate_ = 0;
    QUrl lutURL_;
    std::optional<bool> enableScalingOptions_;
    QSizeF scaledEncodedFrameSize_{0, 0};
    QSizeF scaledDisplayFrameSize_{0, 0};
    std::optional<quint64> selectedFrameSize_;
    std::optional<qint64> scalingMode_;
    std::optional<qint64> scalingQuality_ = 0;
    XQVKLutPtr LUT_;
    std::optional<bool> enableOverlayOptions_;
    QVariantList overlayItems_;
    std::optional<bool> enableH264Options_;
    std::optional<qint64> entropyCoding_ = 0;
    std::optional<qint64> targetBitrate_ = 0;
    std::optional<double> keyFrameDuration_ = 0.0;
    std::optional<qint64> encodingProfile_ = 0;
    std::optional<bool> autoBitrate_;
    std::optional<bool> autoKeyframe_;
    int32_t outputType_ = 0;
    bool enableStripEmptyAudio_ = false;
    bool enablePreserveFirstAudioTracks_ = false;
    std::optional<quint64> preserveFirstAudioTracksCount_ = 0xFFFFFFFFu;
    bool enableIconikMultichannelAACMode_ = false;
    bool enableColorConversion_ = false;
    std::optional<qint64> targetColorspace_;
    std::optional<qint64> targetColorPrimaries_;
    std::optional<qint64> targetColorTransfer_;
    std::optional<qint64> targetColorMatrix_;
    std::optional<qint64> timecodeOverwriteMode_;
    bool enableTimecodeOverwrite_ = false;
    std::optional<qint64> mirrorAfterDepth_;
    std::optional<qint64> mirrorSourceDepth_;
    std::optional<quint64> mirrorStyle_;
    bool enableMirrorSource_ = false;
};

using XQVanoBatchSettingsPtr = std::shared_ptr<XQVanoBatchSettings>;
