// The batch settings pane without its widgets: every setting a batch is converted with, the presets that fill
// them, the settings object a batch starts with, and undo of every edit. Widgets bind to the values and forward
// the user's choices here. Main thread only.
//
// Every change is announced by valueChanged(key, old, new), the property's name as key; nil is an invalid
// QVariant. Two kinds of setters record undo: the plain ones are watched by the edit observer, which records a
// step on every assignment once start-up is over; the ones with side effects record their own step and ignore an
// unchanged value. Nothing is recorded before the window's undo manager is given (start-up runs without it).
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "Frameworks/XQVKTranscode/XQVKLut.h"
#include "Platform/ArrayController.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UndoManager.h"
#include "Platform/UserDefaults.h"
#include "Vano/Pipeline/XQVanoBatchSettings.h"
#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vano/Settings/Core/XQVanoOverlayFrame.h"

namespace TLVSharedModels {
class AlertPresenter;
}

// The overlay editor as the pane sees it; the overlay editor's window implements it.
class XQVanoOverlayEditor {
public:
    virtual ~XQVanoOverlayEditor() = default;
    // Shows the editor's window, bringing it to the front when it is already open.
    virtual void showWindow() = 0;
    virtual void loadOverlayItemsDescription(const QVariantList& items) = 0;
    virtual QVariantList overlayItemsDescription() const = 0;
    // Called after every edit the user makes in the editor.
    virtual void setChangedHandler(std::function<void()> handler) = 0;
    // The frame the canvas stands for; given before the window shows and whenever it changes.
    virtual void setOutputFrame(const XQVanoOverlayFrame& frame) = 0;
};

struct XQVanoBatchSettingsPorts {
    std::shared_ptr<TLVSharedModels::AlertPresenter> alerts;
    // The standard preferences when null.
    Platform::UserDefaults* defaults = nullptr;
    // The presets of the preset menu, read afresh; XQVanoBatchPreset::getPresets() when empty.
    std::function<QList<XQVanoBatchPresetPtr>()> presets;
    std::function<std::unique_ptr<XQVanoOverlayEditor>()> makeOverlayEditor;
    // Ends the editing of the window's field being edited, so that its value counts, before a start reads the
    // settings.
    std::function<void()> endEditing;
    // The window's selected clips (XQVanoSourceClipItem): the overlay canvas shows the first one's frame.
    std::function<Platform::ObjectList()> selectedSourceClips;
    // The window controller's two batch starts.
    std::function<void(const XQVanoBatchSettingsPtr&)> startBatchForAllClipsWithSettings;
    std::function<void(const XQVanoBatchSettingsPtr&)> startBatchForSelectedClipsWithSettings;
};

class XQVanoBatchSettingsController : public QObject {
    Q_OBJECT
    // The naming field binds the template by name.
    Q_PROPERTY(QString fileNameTemplate READ fileNameTemplate WRITE setFileNameTemplate)

public:
    // No selection in the preset menu.
    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();
    static inline const QString kDestinationFolderKey = QStringLiteral("destinationFolder");
    static inline const QString kLastPresetKey = QStringLiteral("lastPreset");
    static inline const QString kPresetReloadNotification = QStringLiteral("XQVanoPresetReloadNotification");
    static inline const QString kCustomPresetName = QStringLiteral("Custom");

    // The ten value transformers and the support address's registered default; later calls do nothing.
    static void registerClassDefaults(Platform::UserDefaults& defaults);

    explicit XQVanoBatchSettingsController(XQVanoBatchSettingsPorts ports, QObject* parent = nullptr);
    ~XQVanoBatchSettingsController() override;

    // Start-up: the preset list with "Custom" last, the defaults through the setters, the destination folder and
    // the last-used preset from the preferences, then the edit observer. From then on "XQVanoPresetReloadNotification"
    // reads the preset list again (reloadPresetPopups).
    void awakeFromNib();
    // The window's history, given once the pane's view is in its window; null records nothing.
    void setUndoManager(Platform::UndoManager* undoManager);
    Platform::UndoManager* undoManager() const { return undoManager_; }

    // Codecs: four-character codes, 0 passes the track through; nil is possible.
    std::optional<qint64> videocodec() const { return videocodec_; }
    void setVideocodec(std::optional<qint64> value);
    std::optional<qint64> audiocodec() const { return audiocodec_; }
    void setAudiocodec(std::optional<qint64> value);
    std::optional<qint64> framerate() const { return framerate_; }
    void setFramerate(std::optional<qint64> value);
    QString fileNameTemplate() const { return fileNameTemplate_; }
    void setFileNameTemplate(const QString& value);
    // Empty: none.
    QUrl destinationFolderURL() const { return destinationFolderURL_; }
    void setDestinationFolderURL(const QUrl& value);
    bool useSourceFolder() const { return useSourceFolder_; }
    void setUseSourceFolder(bool value);
    // 0 QuickTime, 1 OP1a MXF, 2 OP-Atom MXF, 3 MPEG-4; nil until a preset or the menu sets it.
    std::optional<qint64> destinationFileFormatType() const { return destinationFileFormatType_; }
    void setDestinationFileFormatType(std::optional<qint64> value);

    // Parses the file; a file no parser reads shows "Error loading LUT" and changes nothing. False then.
    QUrl lutURL() const { return lutURL_; }
    bool setLutURL(const QUrl& value);
    XQVKLutPtr lut() const { return lut_; }
    QVariantList overlayItems() const { return overlayItems_; }
    void setOverlayItems(const QVariantList& value);

    quint64 selectedFrameSize() const { return selectedFrameSize_; }
    void setSelectedFrameSize(quint64 value);
    quint64 customFrameWidth() const { return customFrameWidth_; }
    void setCustomFrameWidth(quint64 value);
    quint64 customFrameHeight() const { return customFrameHeight_; }
    void setCustomFrameHeight(quint64 value);
    quint64 selectedScalingMode() const { return selectedScalingMode_; }
    void setSelectedScalingMode(quint64 value);
    quint64 selectedScalingQuality() const { return selectedScalingQuality_; }
    void setSelectedScalingQuality(quint64 value);

    // Kilobits per second.
    quint64 targetBitRate() const { return targetBitRate_; }
    void setTargetBitRate(quint64 value);
    bool autoBitrate() const { return autoBitrate_; }
    void setAutoBitrate(bool value);
    float keyFrameDuration() const { return keyFrameDuration_; }
    void setKeyFrameDuration(float value);
    bool autoKeyframe() const { return autoKeyframe_; }
    void setAutoKeyframe(bool value);
    quint64 h264Profile() const { return h264Profile_; }
    void setH264Profile(quint64 value);
    quint64 entropyCoding() const { return entropyCoding_; }
    void setEntropyCoding(quint64 value);

    // 0 removes silent tracks, 1 keeps the first stripAudioTrackCountValue tracks; other values are ignored.
    quint64 stripAudioSetting() const { return stripAudioSetting_; }
    void setStripAudioSetting(quint64 value);
    quint64 stripAudioTrackCountValue() const { return stripAudioTrackCountValue_; }
    void setStripAudioTrackCountValue(quint64 value);

    // Choosing a known colour space fills in primaries, transfer and matrix.
    quint64 targetColorspace() const { return targetColorspace_; }
    void setTargetColorspace(quint64 value);
    quint64 targetColorPrimaries() const { return targetColorPrimaries_; }
    void setTargetColorPrimaries(quint64 value);
    quint64 targetColorTransfer() const { return targetColorTransfer_; }
    void setTargetColorTransfer(quint64 value);
    quint64 targetColorMatrix() const { return targetColorMatrix_; }
    void setTargetColorMatrix(quint64 value);

    quint64 timecodeOverwriteMode() const { return timecodeOverwriteMode_; }
    void setTimecodeOverwriteMode(quint64 value);
    quint64 mirrorStyle() const { return mirrorStyle_; }
    void setMirrorStyle(quint64 value);
    quint64 mirrorSourceDepth() const { return mirrorSourceDepth_; }
    void setMirrorSourceDepth(quint64 value);
    quint64 mirrorAfterDepth() const { return mirrorAfterDepth_; }
    void setMirrorAfterDepth(quint64 value);

    // Section flags: each shows its section while on, and records its own undo step.
    bool enableStripEmptyAudio() const { return enableStripEmptyAudio_; }
    void setEnableStripEmptyAudio(bool value);
    bool enableRetimingOptions() const { return enableRetimingOptions_; }
    void setEnableRetimingOptions(bool value);
    bool enableScalingOptions() const { return enableScalingOptions_; }
    void setEnableScalingOptions(bool value);
    bool enableOverlayOptions() const { return enableOverlayOptions_; }
    void setEnableOverlayOptions(bool value);
    bool enableColorConversion() const { return enableColorConversion_; }
    void setEnableColorConversion(bool value);
    bool enableLUTOptions() const { return enableLUTOptions_; }
    void setEnableLUTOptions(bool value);
    bool enableH264Options() const { return enableH264Options_; }
    void setEnableH264Options(bool value);
    bool enableTimecodeOverwrite() const { return enableTimecodeOverwrite_; }
    void setEnableTimecodeOverwrite(bool value);
    bool enableMirrorSource() const { return enableMirrorSource_; }
    void setEnableMirrorSource(bool value);

    // The section headers' close buttons.
    void closeLUTOptions();
    void closeRetimingOptions();
    void closeScalingOptions();
    void closeH264Options();
    void closeOverlayOptions();
    void closeStripSilentAudioOptions();
    void closeTimecodeOverwrite();
    void closeMirrorSource();
    void closeColorConversion();

    // "Auto", "1024 Kbps", "1.5 Mbps"; "Auto" or "2.0 s".
    QString targetBitrateLabelString() const;
    QString targetKeyframeLabelString() const;

    // The user's answers to the pane's own controls. The folder panel: nothing changes unless confirmed; then the
    // check box sets useSourceFolder and, when the panel returned a folder, the destination (none for the
    // source folder) and the "destinationFolder" preference follow it.
    void chooseDestinationFolderFinished(bool confirmed, bool useSourceFolderChecked, const QList<QUrl>& urls);
    // The LUT panel: the first URL when confirmed; no URL changes nothing.
    void chooseLutFileFinished(const QList<QUrl>& urls);
    void clearLut();
    // A radio button's tag: 0 or 1 becomes stripAudioSetting, any other is ignored.
    void stripAudioOptions(qint64 tag);

    // Presets: "Custom" (empty UUID) is always last.
    const QList<XQVanoBatchPresetPtr>& presetArray() const { return presetArray_; }
    const XQVanoBatchPresetPtr& customPreset() const { return customPreset_; }
    qint64 selectedPreset() const { return selectedPreset_; }
    // An index of presetArray() or kNotFound. A real preset's values replace the pane's, as one undo step.
    void setSelectedPreset(qint64 index);
    // The preset list read afresh, and the current preset selected in it again ("Custom" when it has gone).
    void reloadPresetPopups();
    // Null: none.
    QString currentPresetUUID() const { return currentPresetUUID_; }
    // Selects the (last) preset with this UUID; none or null changes nothing.
    void setCurrentPresetUUID(const QString& uuid);

    // The settings a batch is converted with, from the sections that are on.
    XQVanoBatchSettingsPtr retrieveCurrentBatchSettings() const;
    // The encoded and display sizes Scaling names: zero when scaling is off or keeps the source's size.
    QSizeF scaledEncodedFrameSize() const { return scaledFrameSizes().first; }
    QSizeF scaledDisplayFrameSize() const { return scaledFrameSizes().second; }
    // The same, after asking which LUT to use when the selected preset's saved LUT differs from its file on
    // disk. The completion gets the settings at once, or when the user has answered.
    void internalSettingsWithLutOverrideChecks(std::function<void(const XQVanoBatchSettingsPtr&)> completion);
    void startBatchForAllClips();
    // Does nothing without a flagged clip; the button is enabled by the same rule as the menu item.
    void startBatchForSelectedClips();
    bool canStartBatchForSelectedClips() const;
    // What "Convert Selected" does, and while it cannot, how clips are flagged for it: it follows
    // canStartBatchForSelectedClipsChanged.
    QString startBatchForSelectedClipsToolTip() const;

    // The window's clips (XQVanoSourceClipItem), all and the flagged ones; the main window gives them.
    void setSourceClips(const Platform::ObjectList& clips);
    Platform::ArrayController& sourceClipController() { return sourceClipController_; }
    Platform::ArrayController& flaggedSourceClipController() { return flaggedSourceClipController_; }

    // Opens the pane's one overlay editor, or raises it; its edits become overlayItems().
    void openOverlayEditor();
    XQVanoOverlayEditor* overlayWindow() const { return overlayWindow_.get(); }
    // The frame the overlay editor's canvas stands for: the output frame of the selected clip, or of the first,
    // with the settings a batch would start with now (see XQVanoOverlayFrame).
    XQVanoOverlayFrame overlayFrame() const;
    // Gives the open editor the frame again; the window calls it when its selection changes. The pane itself
    // does when its clips or Scaling change, and when a clip's size becomes known.
    void refreshOverlayFrame();

    // A property by name, as bindings and undo steps set it; nil is an invalid value. False for an unknown key.
    bool setValueForKey(const QString& key, const QVariant& value);
    QVariant valueForKey(const QString& key) const;

signals:
    void valueChanged(const QString& key, const QVariant& oldValue, const QVariant& newValue);
    void canStartBatchForSelectedClipsChanged(bool can);
    // The sections shown or the frame size changed: the pane is laid out again.
    void layoutNeeded();
    // The codecs changed: the file-format menu is filled again.
    void fileFormatChoicesNeeded();
    // Presets may have changed on disk and the preset list has been read again: the preset menus are filled again.
    void presetReloadRequested();

private:
    std::pair<QSizeF, QSizeF> scaledFrameSizes() const;
    Platform::UserDefaults& defaults() const;
    void announce(const QString& key, const QVariant& oldValue);
    void recordEdit(const QString& key, const QVariant& oldValue);
    // The undoable setter's pattern before storing: false when nothing is to be done.
    void registerOwnStep(std::function<void()> undoStep, const QString& actionName, bool nameWhileUndoing = false);
    template <typename T>
    void assignPlain(const QString& key, T& member, const T& value);
    void setFlag(const QString& key, bool& member, bool value, const QString& onName, const QString& offName);
    qint64 customIndex() const;
    void applyPreset(const XQVanoBatchPreset& preset);
    void showLutError();
    // A codec change that leaves the chosen container unable to hold the tracks falls back to QuickTime.
    void fallBackToAllowedFileFormat();
    XQVanoBatchSettingsPtr withPresetLut(const XQVanoBatchSettingsPtr& settings) const;
    void startBatch(const std::function<void(const XQVanoBatchSettingsPtr&)>& start);

    XQVanoBatchSettingsPorts ports_;
    QPointer<Platform::UndoManager> undoManager_;
    bool observingEdits_ = false;
    Platform::ScopedObservation reloadObservation_;

    std::optional<qint64> videocodec_ = 0;
    std::optional<qint64> audiocodec_ = 0;
    std::optional<qint64> framerate_ = 0;
    QString fileNameTemplate_ = QStringLiteral("{{sourcename}}");
    QUrl destinationFolderURL_;
    bool useSourceFolder_ = false;
    std::optional<qint64> destinationFileFormatType_;
    QUrl lutURL_;
    XQVKLutPtr lut_;
    // The LUT URL is the selected preset's own, not one the user chose since; only then is the LUT question asked.
    bool lutURLFromPreset_ = false;
    QVariantList overlayItems_;
    std::unique_ptr<XQVanoOverlayEditor> overlayWindow_;
    // The open editor's watches of clips whose size is not known yet.
    QList<QMetaObject::Connection> sizeWatches_;
    bool overlayFrameRefreshPending_ = false;
    quint64 selectedFrameSize_ = 0;
    quint64 customFrameWidth_ = 0;
    quint64 customFrameHeight_ = 0;
    quint64 selectedScalingMode_ = 0;
    quint64 selectedScalingQuality_ = 0;
    quint64 targetBitRate_ = 1024;
    bool autoBitrate_ = false;
    float keyFrameDuration_ = 2.0f;
    bool autoKeyframe_ = false;
    quint64 h264Profile_ = 0;
    quint64 entropyCoding_ = 0;
    quint64 stripAudioSetting_ = 0;
    quint64 stripAudioTrackCountValue_ = 0;
    quint64 targetColorspace_ = 0;
    quint64 targetColorPrimaries_ = 2;
    quint64 targetColorTransfer_ = 2;
    quint64 targetColorMatrix_ = 2;
    quint64 timecodeOverwriteMode_ = 0;
    quint64 mirrorStyle_ = 0;
    quint64 mirrorSourceDepth_ = 0;
    quint64 mirrorAfterDepth_ = 0;
    bool enableStripEmptyAudio_ = false;
    bool enableRetimingOptions_ = false;
    bool enableScalingOptions_ = false;
    bool enableOverlayOptions_ = false;
    bool enableColorConversion_ = false;
    bool enableLUTOptions_ = false;
    bool enableH264Options_ = false;
    bool enableTimecodeOverwrite_ = false;
    bool enableMirrorSource_ = false;

    Platform::ArrayController sourceClipController_;
    Platform::ArrayController flaggedSourceClipController_;
    bool couldStartBatchForSelectedClips_ = false;
    QList<XQVanoBatchPresetPtr> presetArray_;
    XQVanoBatchPresetPtr customPreset_;
    qint64 selectedPreset_ = kNotFound;
    QString currentPresetUUID_;
};
