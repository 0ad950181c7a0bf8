/*
 * Holds the values of a batch settings pane, records their edits for undo and builds the settings
 * object a batch runs with. Most setters store through assignPlain, which announces the change
 * and, once awakeFromNib has finished, records an undo step for properties that have an edit name.
 * A table of properties by name serves undo steps, presets and the building of settings alike, so
 * all of them pass through the same getters and setters. Starting a batch takes a snapshot of the
 * values, may ask which LUT to use, and hands the result to a port. awakeFromNib has to run before
 * the preset methods, because it creates the custom preset and the preset list.
 */
#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSizeF>
#include <cmath>
#include <mutex>
#include <type_traits>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Frameworks/XQVKTranscode/XQVKLutParser.h"
#include "TLVSharedModels/Alert.h"
#include "Vano/Presets/XQVanoBatchSettingsTable.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsMenus.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsTransformers.h"
#include "Vano/Settings/Core/XQVanoLutErrorAlert.h"

namespace {

QString paneText(const char* text) { return QCoreApplication::translate("XQVanoBatchSettingsController", text); }

constexpr quint64 kCustomFrameSize = kXQVKFrameFormatCustom;

// No value becomes an invalid variant, which optionalInteger turns back into no value, so "nothing
// chosen" survives an undo step and differs from 0.
QVariant boxed(const std::optional<qint64>& value) { return value ? QVariant(*value) : QVariant(); }
QVariant boxed(const QUrl& value) { return value.isEmpty() ? QVariant() : QVariant(value); }
// Only a null string counts as no value; an empty one is kept as a value.
QVariant boxed(const QString& value) { return value.isNull() ? QVariant() : QVariant(value); }
QVariant boxed(quint64 value) { return QVariant(value); }
QVariant boxed(float value) { return QVariant(value); }
QVariant boxed(bool value) { return QVariant(value); }
QVariant boxed(const QVariantList& value) { return QVariant(value); }

std::optional<qint64> optionalInteger(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toLongLong();
}

// Primaries, transfer and matrix a colour space stands for; none for a code the table does not know.
struct ColorComponents {
    quint64 primaries;
    quint64 transfer;
    quint64 matrix;
};

// Code 16, for example, gives primaries 9, transfer 16 and matrix 9. For a code not listed the
// caller keeps the components it has.
std::optional<ColorComponents> componentsOfColorspace(quint64 colorspace) {
    struct Entry {
        quint64 colorspace;
        ColorComponents components;
    };
    static const Entry table[] = {
        {0, {2, 2, 2}},
        {1, {1, 1, 1}},
        {16, {9, 16, 9}},
        {18, {9, 18, 9}},
        {XQVKFourCC("LogC"), {XQVKFourCC("awg3"), XQVKFourCC("LogC"), 2}},
        {XQVKFourCC("LgC4"), {XQVKFourCC("awg4"), XQVKFourCC("LgC4"), 2}},
        {XQVKFourCC("SGmt"), {XQVKFourCC("SGmt"), XQVKFourCC("SLg3"), 2}},
        {XQVKFourCC("SGcn"), {XQVKFourCC("SGcn"), XQVKFourCC("SLg3"), 2}},
        {XQVKFourCC("Rd3G"), {XQVKFourCC("REDW"), XQVKFourCC("Rd3G"), 2}},
        {XQVKFourCC("BMDF"), {XQVKFourCC("BMDW"), XQVKFourCC("BMDF"), 2}},
        {XQVKFourCC("BMDV"), {XQVKFourCC("BMDW"), XQVKFourCC("BMDV"), 2}},
        {XQVKFourCC("Clg2"), {XQVKFourCC("Cano"), XQVKFourCC("Clg2"), 2}},
        {XQVKFourCC("Clg3"), {XQVKFourCC("Cano"), XQVKFourCC("Clg3"), 2}},
        {XQVKFourCC("DLOG"), {XQVKFourCC("dgam"), XQVKFourCC("DLOG"), 2}},
    };
    for (const Entry& entry : table) {
        if (entry.colorspace == colorspace) return entry.components;
    }
    return std::nullopt;
}

// How the edit observer takes a plain property's old value for its undo step.
enum class OldValueAs { unsignedInteger, float32, boolean, object, integer32 };

// An invalid old value passes through unconverted, so undo can bring back "no value" rather than a
// 0.
QVariant convertedOldValue(const QVariant& old, OldValueAs as) {
    if (!old.isValid()) return old;
    switch (as) {
        case OldValueAs::unsignedInteger:
            return QVariant(old.toULongLong());
        case OldValueAs::float32:
            return QVariant(old.toFloat());
        case OldValueAs::boolean:
            return QVariant(old.toBool());
        case OldValueAs::object:
            return old;
        case OldValueAs::integer32:
            // Keeps the low 32 bits as a signed number and widens that: anything below 2^31 comes
            // back unchanged, while a value with bit 31 set gets all its upper bits set.
            return QVariant(static_cast<quint64>(static_cast<qint64>(static_cast<int32_t>(old.toLongLong()))));
    }
    return old;
}

// The preferences' folder text as a folder URL: only an absolute file URL names a folder.
QUrl folderFromDefault(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !QDir::isAbsolutePath(url.toLocalFile())) return {};
    return url;
}

using Self = XQVanoBatchSettingsController;

// getProperty picks an overload by the getter's return type. For built-in types a template sees
// only overloads declared ahead of it, so new ones belong above getProperty.
QVariant boxed(qint64 value) { return QVariant(value); }
QVariant boxed(const XQVKLutPtr& value) { return value ? QVariant::fromValue(value) : QVariant(); }

// Undoes boxed. An invalid variant gives no integer, a null string or, through QVariant::value, a
// default-made T: 0, false, an empty URL or a null LUT. Undo relies on this to restore an unset
// value.
template <typename T>
T unboxed(const QVariant& value) {
    if constexpr (std::is_same_v<T, std::optional<qint64>>) {
        return optionalInteger(value);
    } else if constexpr (std::is_same_v<T, QString>) {
        return value.isValid() ? value.toString() : QString();
    } else {
        return value.value<T>();
    }
}

// A property by name: its getter boxed, its setter fed the unboxed value; read-only without a setter. A plain
// property the edit observer records names its undo step and how the step takes the old value.
struct PaneProperty {
    // Plain function pointers made from the templates below; a null set marks the property as
    // read-only.
    QVariant (*get)(const Self&);
    void (*set)(Self&, const QVariant&);
    // With a null name recordEdit skips the property: either its setter registers a step itself,
    // as setVideocodec does, or its changes are not recorded.
    const char* editName = nullptr;
    OldValueAs oldValueAs = OldValueAs::object;
};
template <auto Getter>
QVariant getProperty(const Self& pane) {
    return boxed((pane.*Getter)());
}
// The value's type is the getter's return type without const and reference, so getter and setter
// have to agree on it. The setter's own result, such as setLutURL's bool, is dropped.
template <auto Getter, auto Setter>
void setProperty(Self& pane, const QVariant& value) {
    (pane.*Setter)(unboxed<std::remove_cvref_t<decltype((pane.*Getter)())>>(value));
}

// The key is the getter's name turned into text, and the setter is "set" plus the second argument:
// videocodec pairs with setVideocodec.
#define XQ_PROPERTY(name, Name)                                                                           \
    {                                                                                                     \
        QStringLiteral(#name), { &getProperty<&Self::name>, &setProperty<&Self::name, &Self::set##Name> } \
    }
#define XQ_EDITED(name, Name, as, editName)                                                                  \
    {                                                                                                        \
        QStringLiteral(#name), {                                                                             \
            &getProperty<&Self::name>, &setProperty<&Self::name, &Self::set##Name>, editName, OldValueAs::as \
        }                                                                                                    \
    }
#define XQ_READ_ONLY(name)                                            \
    {                                                                 \
        QStringLiteral(#name), { &getProperty<&Self::name>, nullptr } \
    }

// Built once at first use and shared by every pane. A key handed to assignPlain has to be listed
// here: announce reads the new value through this table, and recordEdit finds the step's name in
// it.
const QHash<QString, PaneProperty>& paneProperties() {
    static const QHash<QString, PaneProperty> properties = {
        XQ_PROPERTY(videocodec, Videocodec),
        XQ_PROPERTY(audiocodec, Audiocodec),
        XQ_EDITED(framerate, Framerate, object, "Set Retimed Framerate"),
        XQ_EDITED(fileNameTemplate, FileNameTemplate, object, "Set Destination File Name"),
        XQ_EDITED(destinationFolderURL, DestinationFolderURL, object, "Set Destination Folder"),
        XQ_PROPERTY(useSourceFolder, UseSourceFolder),
        XQ_EDITED(destinationFileFormatType, DestinationFileFormatType, object, "Set File Format"),
        XQ_PROPERTY(lutURL, LutURL),
        XQ_READ_ONLY(lut),
        XQ_PROPERTY(overlayItems, OverlayItems),
        XQ_PROPERTY(selectedFrameSize, SelectedFrameSize),
        XQ_EDITED(customFrameWidth, CustomFrameWidth, unsignedInteger, "Set Frame Width"),
        XQ_EDITED(customFrameHeight, CustomFrameHeight, unsignedInteger, "Set Frame Height"),
        XQ_EDITED(selectedScalingMode, SelectedScalingMode, unsignedInteger, "Set Scaling Mode"),
        XQ_EDITED(selectedScalingQuality, SelectedScalingQuality, unsignedInteger, "Set Scaling Quality"),
        XQ_EDITED(targetBitRate, TargetBitRate, unsignedInteger, "Set Target Bitrate"),
        XQ_EDITED(autoBitrate, AutoBitrate, boolean, "Toggle Auto Target Bitrate"),
        XQ_EDITED(keyFrameDuration, KeyFrameDuration, float32, "Set Keyframe Duration"),
        XQ_EDITED(autoKeyframe, AutoKeyframe, boolean, "Toggle Auto Keyframe Duration"),
        XQ_EDITED(h264Profile, H264Profile, unsignedInteger, "Set Profile"),
        XQ_EDITED(entropyCoding, EntropyCoding, unsignedInteger, "Set Entropy Coding"),
        XQ_PROPERTY(stripAudioSetting, StripAudioSetting),
        XQ_PROPERTY(stripAudioTrackCountValue, StripAudioTrackCountValue),
        XQ_PROPERTY(targetColorspace, TargetColorspace),
        XQ_EDITED(targetColorPrimaries, TargetColorPrimaries, integer32, "Set Color Primaries"),
        XQ_EDITED(targetColorTransfer, TargetColorTransfer, integer32, "Set Color Transfer"),
        XQ_EDITED(targetColorMatrix, TargetColorMatrix, integer32, "Set Color Matrix"),
        XQ_EDITED(timecodeOverwriteMode, TimecodeOverwriteMode, integer32, "Set Timecode Overwrite Mode"),
        XQ_PROPERTY(mirrorStyle, MirrorStyle),
        XQ_PROPERTY(mirrorSourceDepth, MirrorSourceDepth),
        XQ_PROPERTY(mirrorAfterDepth, MirrorAfterDepth),
        XQ_PROPERTY(enableStripEmptyAudio, EnableStripEmptyAudio),
        XQ_PROPERTY(enableRetimingOptions, EnableRetimingOptions),
        XQ_PROPERTY(enableScalingOptions, EnableScalingOptions),
        XQ_PROPERTY(enableOverlayOptions, EnableOverlayOptions),
        XQ_PROPERTY(enableColorConversion, EnableColorConversion),
        XQ_PROPERTY(enableLUTOptions, EnableLUTOptions),
        XQ_PROPERTY(enableH264Options, EnableH264Options),
        XQ_PROPERTY(enableTimecodeOverwrite, EnableTimecodeOverwrite),
        XQ_PROPERTY(enableMirrorSource, EnableMirrorSource),
        XQ_PROPERTY(selectedPreset, SelectedPreset),
        XQ_READ_ONLY(currentPresetUUID),
        XQ_READ_ONLY(targetBitrateLabelString),
        XQ_READ_ONLY(targetKeyframeLabelString),
    };
    return properties;
}

#undef XQ_PROPERTY
#undef XQ_READ_ONLY
#undef XQ_EDITED

}  // namespace

void XQVanoBatchSettingsController::registerClassDefaults(Platform::UserDefaults& defaults) {
    registerBatchSettingsValueTransformers();
    XQVanoLutErrorAlert::registerDefaults(defaults);
}

XQVanoBatchSettingsController::XQVanoBatchSettingsController(XQVanoBatchSettingsPorts ports, QObject* parent)
    : QObject(parent), ports_(std::move(ports)) {
    // Presets and alerts are called later without a null test, so empty ports are filled here; the
    // other ports are tested where they are used.
    if (!ports_.presets) ports_.presets = [] { return XQVanoBatchPreset::getPresets(); };
    if (!ports_.alerts) ports_.alerts = TLVSharedModels::AlertPresenter::make();
    registerClassDefaults(defaults());
    // The output frame, and so the overlay canvas, follows Scaling.
    connect(this, &XQVanoBatchSettingsController::valueChanged, this, [this](const QString& key) {
        static const QStringList scaling{QStringLiteral("enableScalingOptions"), QStringLiteral("selectedFrameSize"),
                                         QStringLiteral("customFrameWidth"), QStringLiteral("customFrameHeight"),
                                         QStringLiteral("selectedScalingMode")};
        // Listening to the announcement instead of hooking the setters also catches values changed
        // by undo, by a preset or by name.
        if (scaling.contains(key)) refreshOverlayFrame();
    });
}

XQVanoBatchSettingsController::~XQVanoBatchSettingsController() {
    // The registered steps capture this object, so they have to go before it does.
    if (undoManager_) undoManager_->removeAllActionsWithTarget(this);
}

Platform::UserDefaults& XQVanoBatchSettingsController::defaults() const {
    return ports_.defaults ? *ports_.defaults : Platform::UserDefaults::standard();
}

void XQVanoBatchSettingsController::setUndoManager(Platform::UndoManager* undoManager) {
    // Steps left in the former manager would still act on this pane. Setting the same manager
    // again keeps its steps.
    if (undoManager_ && undoManager_ != undoManager) undoManager_->removeAllActionsWithTarget(this);
    undoManager_ = undoManager;
}

// Brings the pane to its starting state. The order matters: the preset list has to exist before a
// preset is looked up, and the default values have to be in place before the last preset is
// applied over them.
void XQVanoBatchSettingsController::awakeFromNib() {
    customPreset_ = std::make_shared<XQVanoBatchPreset>();
    customPreset_->setPresetName(kCustomPresetName);
    presetArray_ = ports_.presets();
    // The custom entry is appended after the loaded presets, so the list holds at least one entry
    // and customIndex has something to find.
    presetArray_.append(customPreset_);
    setOverlayItems({});
    // The callback holds a weak pointer and does nothing once the pane is gone.
    QPointer<XQVanoBatchSettingsController> self(this);
    reloadObservation_ = Platform::ScopedObservation(Platform::NotificationCenter::defaultCenter().addObserver(
        kPresetReloadNotification, nullptr, [self](const Platform::Notification&) {
            if (!self) return;
            self->reloadPresetPopups();
            emit self->presetReloadRequested();
        }));
    // A clip without a "flagged" property reads as an invalid variant, which is false, so it is
    // left out.
    flaggedSourceClipController_.setFilter([](const QObject& clip) { return clip.property("flagged").toBool(); },
                                           {QStringLiteral("flagged")});
    connect(&flaggedSourceClipController_, &Platform::ArrayController::arrangedObjectsChanged, this, [this] {
        const bool can = canStartBatchForSelectedClips();
        // Going from two flagged clips to three changes the list but not the answer, and nothing
        // is emitted; going from none to one emits true.
        if (can == couldStartBatchForSelectedClips_) return;
        couldStartBatchForSelectedClips_ = can;
        emit canStartBatchForSelectedClipsChanged(can);
    });
    emit layoutNeeded();

    // The defaults go through the setters so that listeners hear them. Setters that compare first
    // stay silent when the member already holds the value.
    setEntropyCoding(0);
    setH264Profile(0);
    setTargetBitRate(1024);
    setKeyFrameDuration(2.0f);
    setFramerate(0);
    setVideocodec(0);
    setAudiocodec(0);
    setStripAudioSetting(0);
    setTargetColorspace(0);
    setTargetColorPrimaries(2);
    setTargetColorTransfer(2);
    setTargetColorMatrix(2);
    setMirrorStyle(0);
    // Stored directly and before the last preset is looked up: any index found then differs from
    // it, so setSelectedPreset does not return early and the preset is applied.
    selectedPreset_ = kNotFound;

    const QString folder = defaults().objectForKey(kDestinationFolderKey).toString();
    const QUrl folderURL = folderFromDefault(folder);
    // Empty text is what chooseDestinationFolderFinished stores for "beside the sources", so only
    // text that is present but names no folder is logged.
    if (folder.isEmpty() || folderURL.isEmpty()) {
        // A folder text that names no folder would leave outputs with nowhere to go: write beside the sources.
        if (!folder.isEmpty())
            PLXLogWarning("the destination folder \"%s\" is not a folder; outputs go beside their sources",
                          qPrintable(folder));
        setUseSourceFolder(true);
        setDestinationFolderURL({});
    } else {
        setDestinationFolderURL(folderURL);
    }
    setFileNameTemplate(QStringLiteral("{{sourcename}}"));
    const QVariant lastPreset = defaults().objectForKey(kLastPresetKey);
    // With nothing stored the string is null and the call returns at once. An identifier that
    // matches no listed preset also leaves no preset selected.
    setCurrentPresetUUID(lastPreset.isValid() ? lastPreset.toString() : QString());
    // From here on announce records plain edits, so the values set above leave no such steps.
    // Steps that a setter registers itself depend on the undo manager, not on this flag.
    observingEdits_ = true;
}

// ---- announcing and recording

void XQVanoBatchSettingsController::announce(const QString& key, const QVariant& oldValue) {
    // Called after the member is stored, since the new value is read back by name. Listeners hear
    // the change before its undo step is recorded.
    const QVariant newValue = valueForKey(key);
    emit valueChanged(key, oldValue, newValue);
    if (observingEdits_) recordEdit(key, oldValue);
}

// Records nothing without an undo manager, while registration is disabled (as when one preset
// replaces another), or for a property without an edit name.
void XQVanoBatchSettingsController::recordEdit(const QString& key, const QVariant& oldValue) {
    Platform::UndoManager* undo = undoManager_;
    if (!undo || !undo->isUndoRegistrationEnabled()) return;
    const auto property = paneProperties().constFind(key);
    if (property == paneProperties().cend() || !property->editName) return;
    const QVariant restored = convertedOldValue(oldValue, property->oldValueAs);
    // The step holds key and value and goes back through the setter, so running it announces the
    // change and records the reverse step in turn.
    undo->registerUndo(this, [this, key, restored] { setValueForKey(key, restored); });
    undo->setActionName(QString::fromLatin1(property->editName));
}

void XQVanoBatchSettingsController::registerOwnStep(std::function<void()> undoStep, const QString& actionName,
                                                    bool nameWhileUndoing) {
    Platform::UndoManager* undo = undoManager_;
    if (!undo) return;
    undo->registerUndo(this, std::move(undoStep));
    // While undoing, the name is normally left alone: undoing "Enable LUT Options" runs the setter
    // with false, which would otherwise rename the step "Disable LUT Options".
    if (nameWhileUndoing || !undo->isUndoing()) undo->setActionName(actionName);
}

// Reads the old value by key before storing, so old and new are boxed the same way. It does not
// compare them: setting an equal value still announces it, and setters that want to stay quiet
// test for equality first.
template <typename T>
void XQVanoBatchSettingsController::assignPlain(const QString& key, T& member, const T& value) {
    const QVariant old = valueForKey(key);
    member = value;
    announce(key, old);
}

// ---- plain properties

void XQVanoBatchSettingsController::setFramerate(std::optional<qint64> value) {
    assignPlain(QStringLiteral("framerate"), framerate_, value);
}
void XQVanoBatchSettingsController::setFileNameTemplate(const QString& value) {
    assignPlain(QStringLiteral("fileNameTemplate"), fileNameTemplate_, value);
}
void XQVanoBatchSettingsController::setDestinationFolderURL(const QUrl& value) {
    assignPlain(QStringLiteral("destinationFolderURL"), destinationFolderURL_, value);
}
// Like the overlay items, the track count and the two mirror depths, this key has no edit name in
// the table, so a change is announced but leaves no undo step.
void XQVanoBatchSettingsController::setUseSourceFolder(bool value) {
    assignPlain(QStringLiteral("useSourceFolder"), useSourceFolder_, value);
}
void XQVanoBatchSettingsController::setDestinationFileFormatType(std::optional<qint64> value) {
    assignPlain(QStringLiteral("destinationFileFormatType"), destinationFileFormatType_, value);
}
void XQVanoBatchSettingsController::setOverlayItems(const QVariantList& value) {
    assignPlain(QStringLiteral("overlayItems"), overlayItems_, value);
}
void XQVanoBatchSettingsController::setCustomFrameWidth(quint64 value) {
    assignPlain(QStringLiteral("customFrameWidth"), customFrameWidth_, value);
}
void XQVanoBatchSettingsController::setCustomFrameHeight(quint64 value) {
    assignPlain(QStringLiteral("customFrameHeight"), customFrameHeight_, value);
}
void XQVanoBatchSettingsController::setSelectedScalingMode(quint64 value) {
    assignPlain(QStringLiteral("selectedScalingMode"), selectedScalingMode_, value);
}
void XQVanoBatchSettingsController::setSelectedScalingQuality(quint64 value) {
    assignPlain(QStringLiteral("selectedScalingQuality"), selectedScalingQuality_, value);
}
void XQVanoBatchSettingsController::setTargetBitRate(quint64 value) {
    // The label is derived and read-only, so no setter announces it. Its old text has to be taken
    // before the rate is stored; the three setters below do the same for their labels.
    const QVariant oldLabel = targetBitrateLabelString();
    assignPlain(QStringLiteral("targetBitRate"), targetBitRate_, value);
    emit valueChanged(QStringLiteral("targetBitrateLabelString"), oldLabel, targetBitrateLabelString());
}
void XQVanoBatchSettingsController::setAutoBitrate(bool value) {
    const QVariant oldLabel = targetBitrateLabelString();
    assignPlain(QStringLiteral("autoBitrate"), autoBitrate_, value);
    emit valueChanged(QStringLiteral("targetBitrateLabelString"), oldLabel, targetBitrateLabelString());
}
void XQVanoBatchSettingsController::setKeyFrameDuration(float value) {
    const QVariant oldLabel = targetKeyframeLabelString();
    assignPlain(QStringLiteral("keyFrameDuration"), keyFrameDuration_, value);
    emit valueChanged(QStringLiteral("targetKeyframeLabelString"), oldLabel, targetKeyframeLabelString());
}
void XQVanoBatchSettingsController::setAutoKeyframe(bool value) {
    const QVariant oldLabel = targetKeyframeLabelString();
    assignPlain(QStringLiteral("autoKeyframe"), autoKeyframe_, value);
    emit valueChanged(QStringLiteral("targetKeyframeLabelString"), oldLabel, targetKeyframeLabelString());
}
void XQVanoBatchSettingsController::setH264Profile(quint64 value) {
    assignPlain(QStringLiteral("h264Profile"), h264Profile_, value);
}
void XQVanoBatchSettingsController::setEntropyCoding(quint64 value) {
    assignPlain(QStringLiteral("entropyCoding"), entropyCoding_, value);
}
void XQVanoBatchSettingsController::setStripAudioSetting(quint64 value) {
    // Only 0 and 1 have a meaning when the settings are built; a larger value is ignored and the
    // current choice stays.
    if (value > 1) return;
    assignPlain(QStringLiteral("stripAudioSetting"), stripAudioSetting_, value);
}
void XQVanoBatchSettingsController::setStripAudioTrackCountValue(quint64 value) {
    assignPlain(QStringLiteral("stripAudioTrackCountValue"), stripAudioTrackCountValue_, value);
}
// Setting a component by hand leaves targetColorspace_ as it is; this holds for the two setters
// below as well.
void XQVanoBatchSettingsController::setTargetColorPrimaries(quint64 value) {
    assignPlain(QStringLiteral("targetColorPrimaries"), targetColorPrimaries_, value);
}
void XQVanoBatchSettingsController::setTargetColorTransfer(quint64 value) {
    assignPlain(QStringLiteral("targetColorTransfer"), targetColorTransfer_, value);
}
void XQVanoBatchSettingsController::setTargetColorMatrix(quint64 value) {
    assignPlain(QStringLiteral("targetColorMatrix"), targetColorMatrix_, value);
}
void XQVanoBatchSettingsController::setTimecodeOverwriteMode(quint64 value) {
    assignPlain(QStringLiteral("timecodeOverwriteMode"), timecodeOverwriteMode_, value);
}
void XQVanoBatchSettingsController::setMirrorSourceDepth(quint64 value) {
    assignPlain(QStringLiteral("mirrorSourceDepth"), mirrorSourceDepth_, value);
}
void XQVanoBatchSettingsController::setMirrorAfterDepth(quint64 value) {
    assignPlain(QStringLiteral("mirrorAfterDepth"), mirrorAfterDepth_, value);
}

// ---- setters with side effects

void XQVanoBatchSettingsController::setVideocodec(std::optional<qint64> value) {
    // An unchanged codec stops here, before a step is registered or the LUT and frame size are
    // reset.
    if (value == videocodec_) return;
    const std::optional<qint64> old = videocodec_;
    // Registered before the value changes and before the resets below, which record steps of their
    // own. The old codec is captured by value.
    registerOwnStep([this, old] { setVideocodec(old); }, QStringLiteral("Set Batch Video Format"));
    assignPlain(QStringLiteral("videocodec"), videocodec_, value);
    if (value && *value == 0) {
        // Passing the picture through leaves nothing to apply a LUT to or to scale.
        assignPlain(QStringLiteral("lut"), lut_, XQVKLutPtr{});
        // Returns early when no URL is set, which is why the LUT itself is cleared first.
        setLutURL({});
        setSelectedFrameSize(0);
    }
    // Has to follow the assignment, because it tests the container against both stored codecs. The
    // menu signal comes last, so whoever rebuilds the choices finds the final container.
    fallBackToAllowedFileFormat();
    emit fileFormatChoicesNeeded();
}

// Value 0 also resets the frame rate. No codec chosen is not the same as 0 and leaves the frame
// rate alone.
void XQVanoBatchSettingsController::setAudiocodec(std::optional<qint64> value) {
    if (value == audiocodec_) return;
    const std::optional<qint64> old = audiocodec_;
    registerOwnStep([this, old] { setAudiocodec(old); }, QStringLiteral("Set Batch Audio Format"));
    assignPlain(QStringLiteral("audiocodec"), audiocodec_, value);
    // Retiming needs the audio re-encoded.
    if (value && *value == 0) setFramerate(0);
    fallBackToAllowedFileFormat();
    emit fileFormatChoicesNeeded();
}

void XQVanoBatchSettingsController::fallBackToAllowedFileFormat() {
    // A container the menu no longer offers would fail the batch later or, worse, be written anyway; the step is
    // recorded with the codec's, so one undo brings both back. No container chosen yet stays unchosen.
    if (!destinationFileFormatType_ ||
        XQVanoBatchSettingsMenus::fileFormatAllowed(*destinationFileFormatType_, videocodec_, audiocodec_))
        return;
    setDestinationFileFormatType(0);
}

void XQVanoBatchSettingsController::setSelectedFrameSize(quint64 value) {
    // An unchanged size records and announces nothing, but layout is still asked for below.
    if (value != selectedFrameSize_) {
        const quint64 old = selectedFrameSize_;
        registerOwnStep([this, old] { setSelectedFrameSize(old); }, QStringLiteral("Set Scaled Framesize"));
        assignPlain(QStringLiteral("selectedFrameSize"), selectedFrameSize_, value);
    }
    emit layoutNeeded();
}

// Picks a colour space and, when the table knows it, the primaries, transfer and matrix that go
// with it; 18 gives 9, 18 and 9. An unknown code changes only the colour space.
void XQVanoBatchSettingsController::setTargetColorspace(quint64 value) {
    if (value == targetColorspace_) return;
    const quint64 old = targetColorspace_;
    registerOwnStep([this, old] { setTargetColorspace(old); }, QStringLiteral("Set Colorspace"), true);
    assignPlain(QStringLiteral("targetColorspace"), targetColorspace_, value);
    // The components are announced whether the table knows the code or not, so each records its own step.
    const QVariant oldPrimaries = boxed(targetColorPrimaries_);
    const QVariant oldTransfer = boxed(targetColorTransfer_);
    const QVariant oldMatrix = boxed(targetColorMatrix_);
    // All three are stored before the first is announced, so a listener that reads the other two
    // already finds values that belong together.
    if (const auto components = componentsOfColorspace(value)) {
        targetColorPrimaries_ = components->primaries;
        targetColorTransfer_ = components->transfer;
        targetColorMatrix_ = components->matrix;
    }
    announce(QStringLiteral("targetColorPrimaries"), oldPrimaries);
    announce(QStringLiteral("targetColorTransfer"), oldTransfer);
    announce(QStringLiteral("targetColorMatrix"), oldMatrix);
    emit layoutNeeded();
}

// Parses the file before storing anything: when that fails the alert is shown, the result is
// false, and URL, LUT, undo steps and lutURLFromPreset_ stay as they were. An empty URL clears
// both URL and LUT and counts as success.
bool XQVanoBatchSettingsController::setLutURL(const QUrl& value) {
    if (value == lutURL_) {
        // The same URL set again no longer counts as the preset's, so no question about the
        // preset's LUT follows. The file is not parsed again.
        lutURLFromPreset_ = false;
        return true;
    }
    XQVKLutPtr parsed;
    if (!value.isEmpty()) {
        // "look.cube" asks for the parser of "cube". A suffix without a parser leaves parsed null
        // and ends in the same alert as a file that cannot be parsed.
        if (const auto parser = XQVKLutParser::lutParserOfType(QFileInfo(value.path()).suffix()))
            parsed = parser->parseLutAtURL(value);
    }
    if (!value.isEmpty() && !parsed) {
        showLutError();
        return false;
    }
    lutURLFromPreset_ = false;
    const QUrl old = lutURL_;
    // The step keeps the URL and not the parsed LUT, so undo reads the old file again.
    registerOwnStep([this, old] { setLutURL(old); }, QStringLiteral("Set Batch LUT"));
    assignPlain(QStringLiteral("lutURL"), lutURL_, value);
    assignPlain(QStringLiteral("lut"), lut_, parsed);
    return true;
}

void XQVanoBatchSettingsController::showLutError() {
    ports_.alerts->setDetails(XQVanoLutErrorAlert::details(defaults()));
}

void XQVanoBatchSettingsController::setMirrorStyle(quint64 value) {
    if (value == mirrorStyle_) return;
    const quint64 old = mirrorStyle_;
    registerOwnStep([this, old] { setMirrorStyle(old); }, QStringLiteral("Set Mirror Style"));
    assignPlain(QStringLiteral("mirrorStyle"), mirrorStyle_, value);
}

// Shared by all section switches. An unchanged value returns before anything is recorded, so the
// follow-ups below run only when the flag really flips.
void XQVanoBatchSettingsController::setFlag(const QString& key, bool& member, bool value, const QString& onName,
                                            const QString& offName) {
    if (value == member) return;
    const bool old = member;
    // Undo goes by name through the public setter, which supplies both step names again.
    registerOwnStep([this, key, old] { setValueForKey(key, old); }, value ? onName : offName);
    assignPlain(key, member, value);
    // This and the mirror style below are reset when the section closes as well as when it opens.
    if (key == QLatin1String("enableScalingOptions")) setSelectedScalingQuality(1);
    if (key == QLatin1String("enableMirrorSource")) {
        // Stored directly: the section opens on "Clip Up" without a step of its own.
        const QVariant oldStyle = boxed(mirrorStyle_);
        mirrorStyle_ = kXQVanoMirrorStyleUp;
        // Emitted directly instead of through announce, which would also pass it on to recordEdit.
        emit valueChanged(QStringLiteral("mirrorStyle"), oldStyle, boxed(mirrorStyle_));
    }
    emit layoutNeeded();
}

void XQVanoBatchSettingsController::setEnableStripEmptyAudio(bool value) {
    setFlag(QStringLiteral("enableStripEmptyAudio"), enableStripEmptyAudio_, value,
            QStringLiteral("Enable Remove Audio Channels"), QStringLiteral("Disable Remove Audio Channels"));
}
void XQVanoBatchSettingsController::setEnableRetimingOptions(bool value) {
    setFlag(QStringLiteral("enableRetimingOptions"), enableRetimingOptions_, value,
            QStringLiteral("Enable Retiming Options"), QStringLiteral("Disable Retiming Options"));
}
void XQVanoBatchSettingsController::setEnableScalingOptions(bool value) {
    setFlag(QStringLiteral("enableScalingOptions"), enableScalingOptions_, value,
            QStringLiteral("Enable Scaling Options"), QStringLiteral("Disable Scaling Options"));
}
void XQVanoBatchSettingsController::setEnableOverlayOptions(bool value) {
    setFlag(QStringLiteral("enableOverlayOptions"), enableOverlayOptions_, value,
            QStringLiteral("Enable Overlay Options"), QStringLiteral("Disable Overlay Options"));
}
void XQVanoBatchSettingsController::setEnableColorConversion(bool value) {
    setFlag(QStringLiteral("enableColorConversion"), enableColorConversion_, value,
            QStringLiteral("Enable Color Conversion"), QStringLiteral("Disable Color Conversion"));
}
void XQVanoBatchSettingsController::setEnableLUTOptions(bool value) {
    setFlag(QStringLiteral("enableLUTOptions"), enableLUTOptions_, value, QStringLiteral("Enable LUT Options"),
            QStringLiteral("Disable LUT Options"));
}
void XQVanoBatchSettingsController::setEnableH264Options(bool value) {
    setFlag(QStringLiteral("enableH264Options"), enableH264Options_, value, QStringLiteral("Enable H264 Options"),
            QStringLiteral("Disable H264 Options"));
}
void XQVanoBatchSettingsController::setEnableTimecodeOverwrite(bool value) {
    setFlag(QStringLiteral("enableTimecodeOverwrite"), enableTimecodeOverwrite_, value,
            QStringLiteral("Enable Timecode Overwrite"), QStringLiteral("Disable Timecode Overwrite"));
}
void XQVanoBatchSettingsController::setEnableMirrorSource(bool value) {
    setFlag(QStringLiteral("enableMirrorSource"), enableMirrorSource_, value, QStringLiteral("Enable Folder Hierarchy"),
            QStringLiteral("Disable Folder Hierarchy"));
}

void XQVanoBatchSettingsController::closeLUTOptions() { setEnableLUTOptions(false); }
void XQVanoBatchSettingsController::closeRetimingOptions() { setEnableRetimingOptions(false); }
void XQVanoBatchSettingsController::closeScalingOptions() { setEnableScalingOptions(false); }
void XQVanoBatchSettingsController::closeH264Options() { setEnableH264Options(false); }
void XQVanoBatchSettingsController::closeOverlayOptions() { setEnableOverlayOptions(false); }
void XQVanoBatchSettingsController::closeStripSilentAudioOptions() { setEnableStripEmptyAudio(false); }
void XQVanoBatchSettingsController::closeTimecodeOverwrite() {
    // The flag goes off first, then the mode is reset; the mode is a plain property, so it records
    // a step of its own.
    setEnableTimecodeOverwrite(false);
    setTimecodeOverwriteMode(0);
}
void XQVanoBatchSettingsController::closeMirrorSource() {
    setEnableMirrorSource(false);
    setMirrorSourceDepth(0);
    setMirrorAfterDepth(0);
    // Flipping the flag has already stored this style. The call changes something only when the
    // flag was off beforehand and another style was set.
    setMirrorStyle(kXQVanoMirrorStyleUp);
}
void XQVanoBatchSettingsController::closeColorConversion() {
    // Going back to 0 also sets primaries, transfer and matrix to 2, the table's entry for 0,
    // unless the colour space was 0 already.
    setTargetColorspace(0);
    setEnableColorConversion(false);
}

QString XQVanoBatchSettingsController::targetBitrateLabelString() const {
    if (autoBitrate_) return QStringLiteral("Auto");
    const float rate = static_cast<float>(targetBitRate_);
    // 1024 shows as "1024 Kbps", 1025 as "1.0 Mbps" and 2560 as "2.5 Mbps".
    if (rate >= 1025.0f) return QString::asprintf("%.1f %s", static_cast<double>(rate * (1.0f / 1024.0f)), "Mbps");
    return QString::asprintf("%.0f %s", static_cast<double>(rate), "Kbps");
}

QString XQVanoBatchSettingsController::targetKeyframeLabelString() const {
    if (autoKeyframe_) return QStringLiteral("Auto");
    return QString::asprintf("%.1f s", static_cast<double>(keyFrameDuration_));
}

// ---- values by name

QVariant XQVanoBatchSettingsController::valueForKey(const QString& key) const {
    // An unknown name and a property that holds no value both give an invalid variant; callers
    // cannot tell them apart.
    const auto property = paneProperties().constFind(key);
    return property == paneProperties().cend() ? QVariant() : property->get(*this);
}

// The result says whether the name has a setter, not whether the value was taken: a LUT that fails
// to parse still gives true.
bool XQVanoBatchSettingsController::setValueForKey(const QString& key, const QVariant& value) {
    const auto property = paneProperties().constFind(key);
    if (property == paneProperties().cend() || !property->set) return false;
    property->set(*this, value);
    return true;
}

// ---- presets

qint64 XQVanoBatchSettingsController::customIndex() const {
    // Compares with isEqual and returns the first match, or kNotFound when nothing matches.
    for (qint64 index = 0; index < presetArray_.size(); ++index) {
        if (presetArray_[index]->isEqual(*customPreset_)) return index;
    }
    return kNotFound;
}

// Selects a preset by its place in presetArray_ and applies it. Any index other than kNotFound has
// to lie within that list. It calls setCurrentPresetUUID, which calls back here; the early return
// for an unchanged index ends that loop.
void XQVanoBatchSettingsController::setSelectedPreset(qint64 index) {
    if (index == selectedPreset_) return;
    const QVariant oldSelection(selectedPreset_);
    // Clearing the selection touches neither the pane's values nor the stored identifier, and it
    // records no undo step.
    if (index == kNotFound) {
        selectedPreset_ = kNotFound;
        emit valueChanged(QStringLiteral("selectedPreset"), oldSelection, QVariant(selectedPreset_));
        return;
    }
    const qint64 custom = customIndex();
    Platform::UndoManager* undo = undoManager_;
    const qint64 old = selectedPreset_;
    // Leaving the custom entry, every value the preset replaces records its own step in one group, so undo brings
    // back what was edited by hand. Leaving a preset, undo applies that preset again: its values record nothing.
    if (undo) {
        // With no earlier selection, old is kNotFound, so the second branch is taken and undo
        // clears the selection.
        if (old == custom) {
            undo->beginUndoGrouping();
        } else {
            undo->registerUndo(this, [this, old] { setSelectedPreset(old); });
            undo->disableUndoRegistration();
        }
    }
    // Stored before setCurrentPresetUUID below calls back with the same index; otherwise the two
    // would keep calling each other.
    selectedPreset_ = index;
    emit valueChanged(QStringLiteral("selectedPreset"), oldSelection, QVariant(selectedPreset_));
    const XQVanoBatchPresetPtr preset = presetArray_[index];
    setCurrentPresetUUID(preset->UUIDString());
    // Remembered in the preferences, where awakeFromNib looks for the preset to apply at the next
    // start.
    defaults().setObject(boxed(currentPresetUUID_), kLastPresetKey);
    // The custom entry stands for whatever the pane holds, so selecting it changes no values.
    if (index != custom) applyPreset(*preset);
    if (undo) {
        // Closes what was opened above, by the same test on old. A return added in between would
        // leave the group open or registration disabled.
        if (old == custom) {
            // Registered inside the group of the values' own steps, so one undo covers both the
            // selection and the values.
            undo->registerUndo(this, [this, custom] { setSelectedPreset(custom); });
            undo->endUndoGrouping();
        } else {
            undo->enableUndoRegistration();
        }
        if (!undo->isUndoing()) undo->setActionName(QStringLiteral("Set Preset"));
    }
}

void XQVanoBatchSettingsController::reloadPresetPopups() {
    customPreset_->setPresetName(kCustomPresetName);
    presetArray_ = ports_.presets();
    presetArray_.append(customPreset_);
    // The list is not a pane property and has no boxed form; the empty variants only tell
    // listeners to read it again.
    emit valueChanged(QStringLiteral("presetArray"), QVariant(), QVariant());
    // Positions may have shifted in the new list, so the current preset is found by its
    // identifier; if it is gone, the custom entry is selected. When the position found equals the
    // old one, setSelectedPreset returns early and the preset is not applied again.
    qint64 found = kNotFound;
    for (const XQVanoBatchPresetPtr& preset : std::as_const(presetArray_)) {
        if (preset->UUIDString() == currentPresetUUID_) found = presetArray_.indexOf(preset);
    }
    setSelectedPreset(found != kNotFound ? found : customIndex());
}

// Takes only an identifier that a listed preset carries; a null or unknown one changes nothing.
// Selecting that preset calls this method again with the same identifier, which emits once more
// and stops at the unchanged index.
void XQVanoBatchSettingsController::setCurrentPresetUUID(const QString& uuid) {
    if (uuid.isNull()) return;
    for (const XQVanoBatchPresetPtr& preset : std::as_const(presetArray_)) {
        if (preset->UUIDString() != uuid) continue;
        const QVariant old = boxed(currentPresetUUID_);
        currentPresetUUID_ = uuid;
        emit valueChanged(QStringLiteral("currentPresetUUID"), old, boxed(currentPresetUUID_));
        setSelectedPreset(presetArray_.indexOf(preset));
    }
}

void XQVanoBatchSettingsController::applyPreset(const XQVanoBatchPreset& preset) {
    // The preset's values are its settings, as the command line gets them, set through the pane's setters in the
    // table's order: a section's values only when its flag ends up on, the pane keeping what it held otherwise.
    const XQVanoBatchSettingsPtr settings = preset.getBatchSettings();
    const auto valueOf = [this](const QString& key) { return valueForKey(key); };
    for (const XQVanoBatchSettingRow& row : XQVanoBatchSettingsTable()) {
        // Rows that lack a preset value or a pane property have nothing to copy.
        if (!row.presetGet || !row.paneKey) continue;
        const QLatin1String key(row.paneKey);
        // The LUT is parsed and its section shown below; the frame rate and the "auto" switches are set whatever
        // their section's flag.
        if (key == QLatin1String("lutURL")) continue;
        const bool whateverTheFlag = row.isSectionFlag() || key == QLatin1String("framerate") ||
                                     key == QLatin1String("autoBitrate") || key == QLatin1String("autoKeyframe");
        // Tests the flag the pane holds at this moment, so in the table a section's flag has to
        // come before the section's values.
        if (!whateverTheFlag && row.section && !valueOf(QLatin1String(row.section)).toBool()) continue;
        setValueForKey(key, row.get(*settings));
        // The frame rate decides whether its section is on: none or 0 turns retiming off, any
        // other value turns it on.
        if (key == QLatin1String("framerate"))
            setEnableRetimingOptions(static_cast<int32_t>(framerate_.value_or(0)) != 0);
    }
    if (enableScalingOptions_) {
        // The custom size is the preset's own, whatever size is selected.
        setCustomFrameWidth(static_cast<quint64>(std::trunc(std::max(0.0, preset.customFrameSize().width()))));
        // A size of 1919.8 becomes 1919 and a negative one 0; converting a negative double to an
        // unsigned integer would be undefined.
        setCustomFrameHeight(static_cast<quint64>(std::trunc(std::max(0.0, preset.customFrameSize().height()))));
    }
    // The open editor shows the preset's overlays, so that its later edits start from them.
    if (enableOverlayOptions_ && overlayWindow_) overlayWindow_->loadOverlayItemsDescription(overlayItems_);
    // One switch and a choice stand for removing silent tracks and keeping the first tracks; the count is the
    // preset's own, 0 without one.
    if (settings->enablePreserveFirstAudioTracks()) {
        setEnableStripEmptyAudio(true);
        // Choice 1 keeps the first tracks and choice 0 removes silent ones;
        // retrieveCurrentBatchSettings reads them the same way.
        setStripAudioSetting(1);
        setStripAudioTrackCountValue(static_cast<quint32>(preset.preserveAudioTrackCount().value_or(0)));
    } else {
        setStripAudioSetting(0);
    }
    if (!enableColorConversion_) setTargetColorspace(0);
    // setLutURL clears lutURLFromPreset_, so the flag can only be set afterwards. An empty URL
    // also counts as taken, hence the second test.
    const bool lutTaken = setLutURL(settings->lutURL());
    lutURLFromPreset_ = lutTaken && !settings->lutURL().isEmpty();
    // Judged by the preset and not by lutTaken, so the section opens even when the preset's file
    // could not be read.
    setEnableLUTOptions(!preset.lutURL().isEmpty() || !preset.lutContents().isEmpty());
}

// ---- settings built

std::pair<QSizeF, QSizeF> XQVanoBatchSettingsController::scaledFrameSizes() const {
    // Both sizes stay 0 by 0 while the section is off or size 0 is selected. A custom 1280 by 720
    // is used for both; a listed format has its encoded and display sizes looked up separately.
    QSizeF encoded(0, 0);
    QSizeF display(0, 0);
    if (!enableScalingOptions_) return {encoded, display};
    if (selectedFrameSize_ == kCustomFrameSize) {
        encoded = display = QSizeF(static_cast<qreal>(customFrameWidth_), static_cast<qreal>(customFrameHeight_));
    } else if (selectedFrameSize_ != 0) {
        const auto format = static_cast<uint32_t>(selectedFrameSize_);
        encoded = QSizeF(XQVKVideoFormatMatrix::getEncodedWidthForFrameFormat(format),
                         XQVKVideoFormatMatrix::getEncodedHeightForFrameFormat(format));
        display = QSizeF(XQVKVideoFormatMatrix::getDisplayWidthForFrameFormat(format),
                         XQVKVideoFormatMatrix::getDisplayHeightForFrameFormat(format));
    }
    return {encoded, display};
}

XQVanoBatchSettingsPtr XQVanoBatchSettingsController::retrieveCurrentBatchSettings() const {
    auto settings = std::make_shared<XQVanoBatchSettings>();
    // Every field the pane holds, while its section is on, its codec chosen and its "auto" switch off; the
    // others keep a new object's values.
    const auto valueOf = [this](const QString& key) { return valueForKey(key); };
    // No codec chosen counts as codec 0 when the gates below are tested.
    const qint64 codec = videocodec_.value_or(0);
    for (const XQVanoBatchSettingRow& row : XQVanoBatchSettingsTable()) {
        if (!row.paneKey) continue;
        const QLatin1String key(row.paneKey);
        // The two audio-track choices are one switch and a choice in the pane (below).
        if (key == QLatin1String("enableStripEmptyAudio")) continue;
        // The gate reads the pane by name, so a value reaches the settings only under the pane's
        // present switches. Closed rows keep the new object's value.
        if (row.paneGateOpen(valueOf, codec)) row.set(*settings, valueOf(key));
    }
    const auto [encoded, display] = scaledFrameSizes();
    settings->setScaledEncodedFrameSize(encoded);
    settings->setScaledDisplayFrameSize(display);
    if (enableStripEmptyAudio_ && stripAudioSetting_ == 0) settings->setEnableStripEmptyAudio(true);
    // With the switch on, choice 1 and a count of 2, the first two tracks are to be kept. With the
    // switch off neither audio option is set, whatever the choice says.
    if (enableStripEmptyAudio_ && stripAudioSetting_ == 1) {
        settings->setEnablePreserveFirstAudioTracks(true);
        settings->setPreserveFirstAudioTracksCount(stripAudioTrackCountValue_);
    }
    settings->setPresetUUID(currentPresetUUID_);
    // Without a selection the settings carry the custom preset's name; otherwise the index has to
    // be valid in the present list.
    settings->setPresetName(selectedPreset_ == kNotFound ? kCustomPresetName
                                                         : presetArray_[selectedPreset_]->presetName());
    return settings;
}

// Needs a selected preset. It parses the LUT text stored in the preset with the parser for its
// URL's suffix and puts the result into the given settings. Without a parser or a parsed result
// the settings keep the LUT they came with.
XQVanoBatchSettingsPtr XQVanoBatchSettingsController::withPresetLut(const XQVanoBatchSettingsPtr& settings) const {
    const XQVanoBatchPreset& preset = *presetArray_[selectedPreset_];
    if (const auto parser = XQVKLutParser::lutParserOfType(QFileInfo(preset.lutURL().path()).suffix())) {
        if (XQVKLutPtr parsed = parser->parseLutInString(QString::fromUtf8(preset.lutContents())))
            settings->setLUT(parsed);
    }
    return settings;
}

// Runs completion at once when there is nothing to ask, otherwise from the button pressed in the
// alert, so callers cannot count on it having run on return.
void XQVanoBatchSettingsController::internalSettingsWithLutOverrideChecks(
    std::function<void(const XQVanoBatchSettingsPtr&)> completion) {
    // Taken before the alert is shown: edits made while it is open do not reach this batch.
    const XQVanoBatchSettingsPtr settings = retrieveCurrentBatchSettings();
    // True means no question is needed. It is asked only when the LUT section is on, the URL came
    // from the selected preset and still matches it, and the file can be read and differs from the
    // preset's stored text.
    const auto askNothing = [&] {
        if (!enableLUTOptions_ || selectedPreset_ == kNotFound || !lutURLFromPreset_) return true;
        const XQVanoBatchPreset& preset = *presetArray_[selectedPreset_];
        if (currentPresetUUID_ != preset.UUIDString() || settings->lutURL() != preset.lutURL()) return true;
        // A file that cannot be opened or read through leaves nothing to compare, so the settings
        // are used as they stand.
        QFile file(lutURL_.toLocalFile());
        if (!lutURL_.isLocalFile() || !file.open(QIODevice::ReadOnly)) return true;
        const QByteArray onDisk = file.readAll();
        if (file.error() != QFileDevice::NoError) return true;
        // A comparison byte by byte: a file that differs only in its line endings counts as
        // different. A preset without stored contents raises no question.
        return preset.lutContents().isEmpty() || preset.lutContents() == onDisk;
    };
    if (askNothing()) {
        completion(settings);
        return;
    }
    // The alert can outlive the pane. Without the pane, the "Preset LUT" button completes with the
    // settings as they were built.
    QPointer<XQVanoBatchSettingsController> self(this);
    // Both buttons need the one completion, so it is moved into a shared object that each handler
    // keeps alive.
    auto shared = std::make_shared<std::function<void(const XQVanoBatchSettingsPtr&)>>(std::move(completion));
    ports_.alerts->setDetails(TLVSharedModels::AlertDetails(
        QString(),
        QStringLiteral(
            "The LUT saved in this preset does not match the LUT saved on disk.  Which would you like to use?"),
        {TLVSharedModels::ButtonAction(
             QStringLiteral("Preset LUT"),
             [self, settings, shared] { (*shared)(self ? self->withPresetLut(settings) : settings); }, std::nullopt),
         TLVSharedModels::ButtonAction(
             QStringLiteral("LUT from Disk"), [settings, shared] { (*shared)(settings); }, std::nullopt)},
        std::nullopt));
}

void XQVanoBatchSettingsController::startBatch(const std::function<void(const XQVanoBatchSettingsPtr&)>& start) {
    if (!start) return;
    // Has to come before the settings are read, so that whatever ending the edit writes into the
    // pane is part of the snapshot.
    if (ports_.endEditing) ports_.endEditing();
    // start is captured by copy, because the completion may run after this call has returned.
    internalSettingsWithLutOverrideChecks([start](const XQVanoBatchSettingsPtr& settings) { start(settings); });
}

void XQVanoBatchSettingsController::startBatchForAllClips() { startBatch(ports_.startBatchForAllClipsWithSettings); }

// The controller's filter lets only flagged clips through, so any arranged object is enough.
bool XQVanoBatchSettingsController::canStartBatchForSelectedClips() const {
    return !flaggedSourceClipController_.arrangedObjects().isEmpty();
}

QString XQVanoBatchSettingsController::startBatchForSelectedClipsToolTip() const {
    return canStartBatchForSelectedClips()
               ? paneText("Converts the flagged clips.")
               : paneText(
                     "Converts the flagged clips; none is flagged. Flag a clip with the flag on its row or "
                     "tile, or select clips and choose Clip › Toggle Flags.");
}

void XQVanoBatchSettingsController::startBatchForSelectedClips() {
    // Selected means flagged: without a flagged clip there is nothing to start, as the menu item says.
    if (!canStartBatchForSelectedClips()) return;
    startBatch(ports_.startBatchForSelectedClipsWithSettings);
}

// ---- the pane's own controls

void XQVanoBatchSettingsController::chooseDestinationFolderFinished(bool confirmed, bool useSourceFolderChecked,
                                                                    const QList<QUrl>& urls) {
    if (!confirmed) return;
    // The checkbox counts even when no folder was picked; the stored folder and the URL then stay
    // as they were.
    setUseSourceFolder(useSourceFolderChecked);
    if (urls.isEmpty()) return;
    if (useSourceFolder_) {
        // awakeFromNib reads this empty text as "beside the sources" and does not log it.
        defaults().setObject(QString(""), kDestinationFolderKey);
        setDestinationFolderURL({});
    } else {
        // Saved fully encoded, a space as %20 for instance, so that the strict parsing in
        // folderFromDefault can read it back.
        defaults().setObject(urls.first().toString(QUrl::FullyEncoded), kDestinationFolderKey);
        setDestinationFolderURL(urls.first());
    }
}

void XQVanoBatchSettingsController::chooseLutFileFinished(const QList<QUrl>& urls) {
    // Only the first file is used; an empty list, as from a cancelled choice, keeps the present
    // LUT.
    if (!urls.isEmpty()) setLutURL(urls.first());
}

void XQVanoBatchSettingsController::clearLut() {
    // Returns early when the URL is already empty; the assignment after it clears a LUT in that
    // case too.
    setLutURL({});
    assignPlain(QStringLiteral("lut"), lut_, XQVKLutPtr{});
}

void XQVanoBatchSettingsController::stripAudioOptions(qint64 tag) {
    // Other tags are dropped before the cast, which would turn -1 into a huge unsigned number.
    if (tag == 0 || tag == 1) setStripAudioSetting(static_cast<quint64>(tag));
}

// ---- clips

void XQVanoBatchSettingsController::setSourceClips(const Platform::ObjectList& clips) {
    // Both controllers get the same list: this one serves the overlay frame, the other shows only
    // the flagged clips.
    sourceClipController_.setContent(clips);
    flaggedSourceClipController_.setContent(clips);
    refreshOverlayFrame();
}

// ---- overlay editor

void XQVanoBatchSettingsController::openOverlayEditor() {
    // One editor per pane: a second would edit a stale copy whose changes no batch would see.
    if (!overlayWindow_) {
        if (!ports_.makeOverlayEditor) return;
        overlayWindow_ = ports_.makeOverlayEditor();
        if (!overlayWindow_) return;
        // The pane's items are loaded before the handler is set, so loading them here cannot come
        // back as an edit.
        overlayWindow_->loadOverlayItemsDescription(overlayItems_);
        QPointer<XQVanoBatchSettingsController> self(this);
        overlayWindow_->setChangedHandler([self] {
            // The handler belongs to the editor and may run after the pane is gone, hence the test
            // of both pointers.
            if (self && self->overlayWindow_) self->setOverlayItems(self->overlayWindow_->overlayItemsDescription());
        });
    }
    refreshOverlayFrame();
    overlayWindow_->showWindow();
}

namespace {

// Keeps the order and leaves out objects that are not source clips.
QList<XQVanoSourceClipItemPtr> clipsOf(const Platform::ObjectList& objects) {
    QList<XQVanoSourceClipItemPtr> clips;
    for (const Platform::ObjectPtr& object : objects)
        if (auto clip = std::dynamic_pointer_cast<XQVanoSourceClipItem>(object)) clips.append(clip);
    return clips;
}

}  // namespace

XQVanoOverlayFrame XQVanoBatchSettingsController::overlayFrame() const {
    const Platform::ObjectList selected =
        ports_.selectedSourceClips ? ports_.selectedSourceClips() : Platform::ObjectList();
    // Uses all source clips, flagged or not, and settings built afresh, so the frame matches the
    // pane's scaling values of this moment.
    return XQVanoOverlayFrame::forClips(clipsOf(sourceClipController_.content()), clipsOf(selected),
                                        *retrieveCurrentBatchSettings());
}

// Sends the present frame to the open editor and watches the clips whose size is still unknown.
// Without an editor it only drops old watches; openOverlayEditor calls it again once there is one.
void XQVanoBatchSettingsController::refreshOverlayFrame() {
    // Without this, each refresh would add another connection to the same clip, and clips no
    // longer in the list would still trigger refreshes.
    for (const QMetaObject::Connection& connection : std::as_const(sizeWatches_)) disconnect(connection);
    sizeWatches_.clear();
    if (!overlayWindow_) return;
    overlayWindow_->setOutputFrame(overlayFrame());
    // Clips still opening have no size yet: the frame is worked out again once they have, once per turn of the
    // event loop however many arrive in it.
    const auto later = [this] {
        if (overlayFrameRefreshPending_) return;
        overlayFrameRefreshPending_ = true;
        // Queued with the pane as its context, so Qt drops the call if the pane is destroyed
        // first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the refresh, so a size that arrives from then on can queue
                // another one.
                overlayFrameRefreshPending_ = false;
                refreshOverlayFrame();
            },
            Qt::QueuedConnection);
    };
    for (const XQVanoSourceClipItemPtr& clip : clipsOf(sourceClipController_.content())) {
        // A clip is watched only while its size is empty; the refresh its signal queues drops the
        // watch, and does not renew it once the clip has a size.
        if (clip->displaySize().isEmpty())
            sizeWatches_ << connect(clip.get(), &XQVanoSourceClipItem::displaySizeChanged, this, later);
    }
}
