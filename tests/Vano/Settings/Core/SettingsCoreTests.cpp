// The batch settings pane without widgets: its value transformers and labels, start-up from the preferences,
// presets applied, the settings a batch gets, and undo of edits, with a private preference store, presets made
// in memory and the window's undo manager.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <array>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Platform/ValueTransformer.h"
#include "TLVSharedModels/Alert.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "Vano/Presets/XQVanoBatchSettingsTable.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsTransformers.h"
#include "tests/support/CubeLuts.h"
#include "tests/support/MediaMaker.h"

namespace {

using Pane = XQVanoBatchSettingsController;
// The value selectedPreset() gives when no entry is chosen. It differs from the custom entry,
// which has a real index at the end of the preset array.
constexpr qint64 kNone = Pane::kNotFound;
// A two-point cube with red changing fastest, where each corner maps to itself. The second row, "1
// 0 0", is the result for pure red.
const QByteArray kCube = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
// It differs from kCube in the last row alone: white becomes 0.5 grey. Both texts are complete
// cubes, so TheLutQuestion can set one against the other without a parse failure.
const QByteArray kOtherCube = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n0.5 0.5 0.5\n";

// Goes through the registry by name, so a missing registration fails the comparison with the
// readable value "unregistered" instead of dereferencing null. No row of the table expects that
// text.
QVariant transformed(const QString& name, const QVariant& value) {
    const auto transformer = Platform::ValueTransformer::valueTransformerForName(name);
    return transformer ? transformer->transformedValue(value) : QVariant(QStringLiteral("unregistered"));
}

// A fresh UUID on each call keeps presets apart even when they share a name, which matters because
// the pane finds its last preset by UUID. Fields not set here stay at the preset's own defaults.
XQVanoBatchPresetPtr presetNamed(const QString& name) {
    auto preset = std::make_shared<XQVanoBatchPreset>();
    preset->setPresetName(name);
    preset->setUUIDString(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    return preset;
}

// Ends the user event, as the event loop does between two clicks.
void endEvent() { QCoreApplication::processEvents(); }

// Shared ground for the pane tests. A test fills presets_ and, if it needs one, makeOverlayEditor_
// before it calls makePane(), then reads alerts from shownAlerts_ and steps from undo_.
class PaneFixture : public ::testing::Test {
protected:
    // Records each alert as "title | message", so an alert without a title begins with " | ". A
    // change to no details, as when an alert is dismissed, is skipped and leaves the earlier
    // entries in place.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        defaults_ = std::make_unique<Platform::UserDefaults>(folder_.filePath("prefs.ini"));
        alerts_ = TLVSharedModels::AlertPresenter::make();
        QObject::connect(alerts_.get(), &TLVSharedModels::AlertPresenter::detailsChanged, [this](const auto& details) {
            if (details) shownAlerts_.append(details->title() + " | " + details->message());
        });
    }

    // A pane started up over the presets, with the window's undo manager given afterwards.
    std::unique_ptr<Pane> makePane() {
        XQVanoBatchSettingsPorts ports;
        ports.alerts = alerts_;
        ports.defaults = defaults_.get();
        // Reads presets_ at the time of the call, so a test can change the list later and have
        // reloadPresetPopups() see the new one.
        ports.presets = [this] { return presets_; };
        // This is a copy, unlike the presets above: a factory assigned to makeOverlayEditor_ after
        // this point does not reach the pane.
        ports.makeOverlayEditor = makeOverlayEditor_;
        auto pane = std::make_unique<Pane>(std::move(ports));
        // Start-up runs before the undo manager is set, so the values it takes from the
        // preferences cannot become undo steps. StartUpFromThePreferences relies on this order.
        pane->awakeFromNib();
        // Panes made in one test share this manager. A test that makes a second pane and then
        // undoes must first clear the steps of the earlier one.
        pane->setUndoManager(&undo_);
        return pane;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The file is
    // closed when the local goes out of scope, so the bytes are on disk before the caller uses the
    // returned path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(folder_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Declared first and so destroyed last: the preference store, whose file lies in this folder,
    // is gone before the folder is removed.
    QTemporaryDir folder_;
    std::unique_ptr<Platform::UserDefaults> defaults_;
    std::shared_ptr<TLVSharedModels::AlertPresenter> alerts_;
    // Grows until a test clears it, so a check on its size or emptiness covers everything since
    // the last clear().
    QStringList shownAlerts_;
    // What the presets port hands out. The custom entry is not part of it: the pane adds that
    // itself, after these.
    QList<XQVanoBatchPresetPtr> presets_;
    std::function<std::unique_ptr<XQVanoOverlayEditor>()> makeOverlayEditor_;
    Platform::UndoManager undo_;
};

// Checks the values shown for given inputs, then that no registered transformer converts back. The
// URL rows tell a missing value from an explicit null: the first reads "Source Folder", the second
// is empty.
TEST(SettingsTransformers, ConvertForDisplayOneWay) {
    Pane::registerClassDefaults(Platform::UserDefaults::standard());
    // An invalid QVariant means no value was given, while the next one is a valid QVariant that
    // holds a null pointer. The two must stay distinct, since kXQURLtoStringTransformer answers
    // them differently.
    const QVariant nil;
    const QVariant null = QVariant::fromValue(nullptr);
    // The trailing slash is part of the case: the name is still "Out", while the path keeps the
    // slash as given.
    const QUrl out = QUrl::fromLocalFile("/Volumes/Media/Out/");
    const QUrl home = QUrl::fromLocalFile(QDir::homePath() + "/Movies/Out");
    struct Case {
        QString name;
        QVariant value;
        QVariant expected;
    };
    // The edges lie in the less obvious rows. Frame size -1 also counts as custom when it arrives
    // as the unsigned 32-bit 4294967295, and the sound code "none" counts as LPCM although 0 does
    // not.
    const std::vector<Case> cases = {
        {kXQURLtoStringTransformer, nil, QString("Source Folder")},
        {kXQURLtoStringTransformer, null, QString("")},
        {kXQURLtoStringTransformer, out, QString("Out")},
        {kXQURLtoPathTransformer, nil, QString("")},
        {kXQURLtoPathTransformer, null, QString("")},
        {kXQURLtoPathTransformer, home, QString("~/Movies/Out")},
        {kXQURLtoPathTransformer, out, QString("/Volumes/Media/Out/")},
        {kXQURLisNil, nil, true},
        {kXQURLisNil, null, true},
        {kXQURLisNil, out, false},
        {kXQFourCCisNotPassthrough, nil, false},
        {kXQFourCCisNotPassthrough, qint64{0}, false},
        {kXQFourCCisNotPassthrough, qint64{XQVKFourCC("apch")}, true},
        {kXQFourCCisDNX, qint64{XQVKFourCC("dnxH")}, true},
        {kXQFourCCisDNX, qint64{XQVKFourCC("dh44")}, true},
        {kXQFourCCisDNX, qint64{XQVKFourCC("apch")}, false},
        {kXQFourCCisH264, qint64{XQVKFourCC("avc1")}, true},
        {kXQFourCCisH264, qint64{XQVKFourCC("hvc1")}, false},
        {kXQFourCCisH264orHEVC, qint64{XQVKFourCC("hvc1")}, true},
        {kXQFourCCisH264orHEVC, qint64{XQVKFourCC("apcn")}, false},
        {kXQFrameSizeIsCustom, qint64{-1}, true},
        {kXQFrameSizeIsCustom, quint64{4294967295u}, true},
        {kXQFrameSizeIsCustom, qint64{0}, false},
        {kXQPresetUUIDIsCustom, nil, true},
        {kXQPresetUUIDIsCustom, QString(""), true},
        {kXQPresetUUIDIsCustom, QString("6F1C"), false},
        {kXQFourCCisLPCM, qint64{XQVKFourCC("lpcm")}, true},
        {kXQFourCCisLPCM, qint64{XQVKFourCC("none")}, true},
        {kXQFourCCisLPCM, qint64{0}, false},
        {kXQFourCCisLPCM, qint64{XQVKFourCC("aac ")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " of " + c.value.toString().toStdString());
        EXPECT_EQ(transformed(c.name, c.value), c.expected);
    }
    // Goes over the full list of names, so a transformer added to the list but not to the table
    // above is still checked for being registered and one-way.
    for (const QString& name : batchSettingsValueTransformerNames()) {
        const auto transformer = Platform::ValueTransformer::valueTransformerForName(name);
        // Must stop here on null, because the next line dereferences the transformer.
        ASSERT_TRUE(transformer) << name.toStdString();
        EXPECT_FALSE(transformer->allowsReverseTransformation()) << name.toStdString();
    }
}

// One pane goes through the rows in order and keeps its state. That is why the bit rate still
// reads "Auto" in the last two rows, which touch the keyframes alone.
TEST_F(PaneFixture, LabelsFollowTheirInputsAndSayTheyChanged) {
    auto pane = makePane();
    QStringList changed;
    // valueChanged also reports the edited property itself, so the list is narrowed to the label
    // keys.
    QObject::connect(pane.get(), &Pane::valueChanged, [&](const QString& key, const QVariant&, const QVariant&) {
        if (key.endsWith("LabelString")) changed.append(key);
    });
    struct Case {
        std::function<void(Pane&)> edit;
        QString bitrateLabel;
        QString keyframeLabel;
        QString announced;
    };
    // 1024 is the last value shown in Kbps. Above it the label divides by 1024: 1025 gives 1.0
    // Mbps and 1536 gives 1.5 Mbps. The first row assigns the value the pane starts with, and the
    // label is announced all the same.
    const std::vector<Case> cases = {
        {[](Pane& p) { p.setTargetBitRate(1024); }, "1024 Kbps", "2.0 s", "targetBitrateLabelString"},
        {[](Pane& p) { p.setTargetBitRate(1025); }, "1.0 Mbps", "2.0 s", "targetBitrateLabelString"},
        {[](Pane& p) { p.setTargetBitRate(1536); }, "1.5 Mbps", "2.0 s", "targetBitrateLabelString"},
        {[](Pane& p) { p.setAutoBitrate(true); }, "Auto", "2.0 s", "targetBitrateLabelString"},
        {[](Pane& p) { p.setKeyFrameDuration(0.5f); }, "Auto", "0.5 s", "targetKeyframeLabelString"},
        {[](Pane& p) { p.setAutoKeyframe(true); }, "Auto", "Auto", "targetKeyframeLabelString"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitrateLabel.toStdString() + " / " + c.keyframeLabel.toStdString());
        changed.clear();
        c.edit(*pane);
        EXPECT_EQ(pane->targetBitrateLabelString(), c.bitrateLabel);
        EXPECT_EQ(pane->targetKeyframeLabelString(), c.keyframeLabel);
        // Comparing the whole list proves that the label was announced once and that the other
        // label was not announced with it.
        EXPECT_EQ(changed, QStringList{c.announced});
    }
}

// Start-up takes the folder and the last preset from the preferences. A folder that is missing,
// empty or not an absolute file URL means the source folder, and a UUID that matches no preset
// leaves nothing selected.
TEST_F(PaneFixture, StartUpFromThePreferences) {
    const XQVanoBatchPresetPtr h264 = presetNamed("H.264");
    h264->setVideocodec(XQVKFourCC("avc1"));
    h264->setOutputType(3);
    const QString folderURL = QUrl::fromLocalFile(folder_.path()).toString();
    // The expected uuid has two forms of empty: a null string when nothing is selected, and ""
    // when the custom entry is.
    struct Case {
        const char* what;
        QList<XQVanoBatchPresetPtr> presets;
        QVariant destinationFolder;
        QVariant lastPreset;
        bool useSourceFolder;
        QUrl folder;
        qint64 selected;
        QString uuid;
        qint64 videocodec;
    };
    // With one preset in the list the custom entry sits at index 1, which is the selection
    // expected in the last row. "DELETED" matches no preset, so that row selects nothing rather
    // than the custom entry.
    const std::vector<Case> cases = {
        {"no presets, no preferences", {}, QVariant(), QVariant(), true, {}, kNone, QString(), 0},
        {"an empty folder", {h264}, QString(""), QString("DELETED"), true, {}, kNone, QString(), 0},
        {"a folder that is not a URL", {h264}, QString("not a folder"), QVariant(), true, {}, kNone, QString(), 0},
        {"a relative file URL", {h264}, QString("file:Out"), QVariant(), true, {}, kNone, QString(), 0},
        {"a folder set",
         {h264},
         folderURL,
         h264->UUIDString(),
         false,
         QUrl(folderURL),
         0,
         h264->UUIDString(),
         XQVKFourCC("avc1")},
        {"the custom entry's empty UUID", {h264}, QVariant(), QString(""), true, {}, 1, QString(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presets_ = c.presets;
        // The store is shared by the rounds, so both preferences are written in each one, even
        // when the row has no value for them.
        defaults_->setObject(c.destinationFolder, Pane::kDestinationFolderKey);
        defaults_->setObject(c.lastPreset, Pane::kLastPresetKey);
        auto pane = makePane();
        // One more than the presets given, for the custom entry at the end.
        ASSERT_EQ(pane->presetArray().size(), c.presets.size() + 1);
        EXPECT_EQ(pane->presetArray().last(), pane->customPreset());
        EXPECT_EQ(pane->customPreset()->presetName(), "Custom");
        EXPECT_EQ(pane->customPreset()->UUIDString(), "");
        EXPECT_EQ(pane->useSourceFolder(), c.useSourceFolder);
        EXPECT_EQ(pane->destinationFolderURL(), c.folder);
        EXPECT_EQ(pane->selectedPreset(), c.selected);
        EXPECT_EQ(pane->currentPresetUUID(), c.uuid);
        // QString treats null and "" as equal, so the comparison above cannot tell no selection
        // from the custom entry. This line does.
        EXPECT_EQ(pane->currentPresetUUID().isNull(), c.uuid.isNull());
        EXPECT_EQ(pane->videocodec(), c.videocodec);
        // The selected preset of the "a folder set" row gives no template, so this default holds
        // there too.
        EXPECT_EQ(pane->fileNameTemplate(), "{{sourcename}}");
        EXPECT_EQ(pane->targetBitRate(), 1024u);
        EXPECT_EQ(pane->targetColorPrimaries(), 2u);
        EXPECT_FALSE(undo_.canUndo()) << "start-up records nothing";
    }
}

// Each round selects a preset in a new pane, optionally after some edits. The rows depend on the
// order in which the pane applies the preset's fields, because several setters change other fields
// as they run.
TEST_F(PaneFixture, ApplyingAPresetStepByStep) {
    const QString lut = writeFile("look.cube", kCube);
    struct Case {
        const char* what;
        std::function<void(Pane&)> before;
        std::function<void(XQVanoBatchPreset&)> preset;
        std::function<void(const Pane&)> check;
    };
    // A preset with colour conversion on, and what the pane then holds: colour space, primaries, transfer, matrix.
    const auto colour = [](quint64 space, std::array<quint64, 3> parts) {
        // The inner function captures by value because it is kept in the table and runs after this
        // call has returned.
        return [space, parts](XQVanoBatchPreset& p) {
            p.setEnableColorConversion(true);
            p.setTargetColorspace(space);
            p.setTargetColorPrimaries(parts[0]);
            p.setTargetColorTransfer(parts[1]);
            p.setTargetColorMatrix(parts[2]);
        };
    };
    // The check that pairs with colour(): the colour space and its three components as the pane
    // holds them after the selection.
    const auto components = [](quint64 space, std::array<quint64, 3> parts) {
        return [space, parts](const Pane& p) {
            EXPECT_EQ(p.targetColorspace(), space);
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ((std::array{p.targetColorPrimaries(), p.targetColorTransfer(), p.targetColorMatrix()}), parts);
        };
    };
    // In the colour rows, a change of space fills in its components: from 16 to 1, the preset's 5,
    // 6, 7 end as 1, 1, 1. If the pane is on 1 already, nothing is filled in and 5, 6, 7 stay.
    const std::vector<Case> cases = {
        {"frame rate 0 switches retiming off", [](Pane& p) { p.setEnableRetimingOptions(true); },
         [](XQVanoBatchPreset& p) { p.setFramerate(0); },
         [](const Pane& p) { EXPECT_FALSE(p.enableRetimingOptions()); }},
        {"another rate switches it on",
         {},
         [](XQVanoBatchPreset& p) {
             // Passing the sound through sets the frame rate to 0, so the preset needs a real
             // sound codec for 2500 to hold.
             p.setAudiocodec(XQVKFourCC("lpcm"));
             p.setFramerate(2500);
         },
         [](const Pane& p) {
             EXPECT_TRUE(p.enableRetimingOptions());
             EXPECT_EQ(p.framerate(), 2500);
         }},
        {"LUT contents without a URL",
         {},
         [](XQVanoBatchPreset& p) { p.setLutContents(kCube); },
         [](const Pane& p) {
             // The contents alone open the LUT section; the URL stays empty because the preset has
             // none.
             EXPECT_TRUE(p.enableLUTOptions());
             EXPECT_TRUE(p.lutURL().isEmpty());
         }},
        {"a LUT file",
         {},
         [lut](XQVanoBatchPreset& p) {
             // A real codec is needed here: passing the picture through would drop the LUT.
             p.setVideocodec(XQVKFourCC("apch"));
             p.setLutURL(QUrl::fromLocalFile(lut));
         },
         [lut](const Pane& p) {
             EXPECT_TRUE(p.enableLUTOptions());
             EXPECT_EQ(p.lutURL(), QUrl::fromLocalFile(lut));
             EXPECT_TRUE(p.lut());
         }},
        {"keeping the first tracks off over setting 1",
         [](Pane& p) {
             // The pane starts on setting 1, so the 0 expected below shows that the preset
             // replaces it and does not merely leave a default.
             p.setEnableStripEmptyAudio(true);
             p.setStripAudioSetting(1);
         },
         [](XQVanoBatchPreset& p) { p.setEnableStripEmptyAudio(true); },
         [](const Pane& p) {
             EXPECT_EQ(p.stripAudioSetting(), 0u);
             const auto settings = p.retrieveCurrentBatchSettings();
             EXPECT_TRUE(settings->enableStripEmptyAudio());
             // Setting 0 means that silent tracks are removed without keeping the first ones, so
             // of the two flags just the strip flag reaches the batch.
             EXPECT_FALSE(settings->enablePreserveFirstAudioTracks());
         }},
        {"keeping the first two tracks",
         {},
         [](XQVanoBatchPreset& p) {
             p.setEnablePreserveFirstAudioTracks(true);
             p.setPreserveAudioTrackCount(2);
         },
         [](const Pane& p) {
             // The preset sets only the flag for keeping the first tracks, yet the strip section
             // must open, because in the pane that choice is setting 1 within it.
             EXPECT_TRUE(p.enableStripEmptyAudio());
             EXPECT_EQ(p.stripAudioSetting(), 1u);
             EXPECT_EQ(p.stripAudioTrackCountValue(), 2u);
         }},
        {"colour space 1 over another", [](Pane& p) { p.setTargetColorspace(16); }, colour(1, {5, 6, 7}),
         components(1, {1, 1, 1})},
        {"colour space 1 over itself keeps the preset's components", [](Pane& p) { p.setTargetColorspace(1); },
         colour(1, {5, 6, 7}), components(1, {5, 6, 7})},
        {"custom components 'xxxx'",
         {},
         colour(XQVKFourCC("xxxx"), {9, 18, 0}),
         components(XQVKFourCC("xxxx"), {9, 18, 0})},
        {"colour conversion off resets the colour space", [](Pane& p) { p.setTargetColorspace(16); },
         [](XQVanoBatchPreset& p) { p.setTargetColorspace(18); },
         [](const Pane& p) {
             // The preset names space 18 but has conversion off, so 18 is not taken over. The
             // pane's 16 goes back to 0 and the matrix to its starting value 2.
             EXPECT_EQ(p.targetColorspace(), 0u);
             EXPECT_EQ(p.targetColorMatrix(), 2u);
         }},
        {"H.264 options off keep the pane's", [](Pane& p) { p.setTargetBitRate(5000); },
         [](XQVanoBatchPreset& p) { p.setTargetBitrate(100); },
         [](const Pane& p) { EXPECT_EQ(p.targetBitRate(), 5000u); }},
        {"scaling to a custom size",
         {},
         [](XQVanoBatchPreset& p) {
             p.setVideocodec(XQVKFourCC("apcn"));
             p.setEnableScalingOptions(true);
             p.setSelectedFrameSize(kXQVKFrameFormatCustom);
             // Fractions are cut off, not rounded: 1000.9 becomes 1000 and 500.2 becomes 500.
             p.setCustomFrameSize(QSizeF(1000.9, 500.2));
             // Switching scaling on sets the quality to 1. A 0 at the end therefore proves that
             // the preset's quality was applied after the flag.
             p.setScalingQuality(0);
         },
         [](const Pane& p) {
             EXPECT_EQ(p.selectedFrameSize(), kXQVKFrameFormatCustom);
             EXPECT_EQ(p.customFrameWidth(), 1000u);
             EXPECT_EQ(p.customFrameHeight(), 500u);
             EXPECT_EQ(p.selectedScalingQuality(), 0u) << "the preset's quality comes after the flag's";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const XQVanoBatchPresetPtr preset = presetNamed(c.what);
        c.preset(*preset);
        presets_ = {preset};
        shownAlerts_.clear();
        // With the key removed, the pane starts with nothing selected, and the check at the end of
        // the round proves that this selection stored the UUID.
        defaults_->removeObjectForKey(Pane::kLastPresetKey);
        auto pane = makePane();
        // Rows without preparation hold an empty function, and calling one would throw.
        if (c.before) c.before(*pane);
        pane->setSelectedPreset(0);
        c.check(*pane);
        EXPECT_TRUE(shownAlerts_.isEmpty()) << shownAlerts_.join("\n").toStdString();
        EXPECT_EQ(defaults_->stringForKey(Pane::kLastPresetKey), preset->UUIDString());
    }
}

// Selecting a preset is one undo step, whatever number of fields it changes. What the undo brings
// back depends on the start: the custom entry returns with its hand edits, a preset is selected
// again, and no selection leaves the values as they are.
TEST_F(PaneFixture, UndoingAPresetSelection) {
    const XQVanoBatchPresetPtr prores = presetNamed("ProRes");
    prores->setVideocodec(XQVKFourCC("apch"));
    prores->setAudiocodec(XQVKFourCC("lpcm"));
    prores->setFileNameTemplate("{{sourcename}}_hq");
    prores->setOutputType(0);
    const XQVanoBatchPresetPtr h264 = presetNamed("H.264");
    h264->setVideocodec(XQVKFourCC("avc1"));
    h264->setAudiocodec(XQVKFourCC("aac "));
    h264->setOutputType(3);
    presets_ = {prores, h264};
    // An empty UUID in the preferences selects the custom entry, which follows the two presets at
    // index 2.
    defaults_->setObject(QString(""), Pane::kLastPresetKey);
    auto pane = makePane();
    ASSERT_EQ(pane->selectedPreset(), 2) << "the custom entry";

    // From the custom entry: hand edits come back with one undo, and so does the custom selection.
    pane->setFileNameTemplate("mine");
    pane->setTargetColorspace(16);
    pane->setVideocodec(XQVKFourCC("apcn"));
    // Closes the step of the hand edits. Without it they would share a step with the selection
    // below, and one undo would take both back.
    endEvent();
    pane->setSelectedPreset(0);
    endEvent();
    EXPECT_EQ(undo_.undoActionName(), "Set Preset");
    EXPECT_EQ(pane->fileNameTemplate(), "{{sourcename}}_hq");
    EXPECT_EQ(pane->targetColorspace(), 0u);
    // Takes back the selection alone; the hand edits are in an earlier step and must still be
    // there afterwards.
    undo_.undo();
    EXPECT_EQ(pane->selectedPreset(), 2);
    EXPECT_EQ(pane->fileNameTemplate(), "mine");
    EXPECT_EQ(pane->targetColorspace(), 16u);
    // Nobody set 9 by hand: it came with colour space 16 and has to return together with it.
    EXPECT_EQ(pane->targetColorMatrix(), 9u);
    EXPECT_EQ(pane->videocodec(), XQVKFourCC("apcn"));
    // The sound codec and the file format were not touched before the selection, so they go back
    // to their unset values, not to the preset's.
    EXPECT_EQ(pane->audiocodec(), 0);
    EXPECT_FALSE(pane->destinationFileFormatType().has_value());

    // Preset to preset: one step that selects the earlier preset again.
    pane->setSelectedPreset(0);
    endEvent();
    pane->setSelectedPreset(1);
    endEvent();
    EXPECT_EQ(undo_.undoActionName(), "Set Preset");
    EXPECT_EQ(pane->destinationFileFormatType(), 3);
    undo_.undo();
    EXPECT_EQ(pane->selectedPreset(), 0);
    EXPECT_EQ(pane->videocodec(), XQVKFourCC("apch"));
    EXPECT_EQ(pane->destinationFileFormatType(), 0);
    // The steps unwind in turn: from preset 1 to preset 0 above, and now from preset 0 to the
    // custom entry with its edits.
    undo_.undo();
    EXPECT_EQ(pane->selectedPreset(), 2);
    EXPECT_EQ(pane->fileNameTemplate(), "mine");

    // From no selection: undo clears the selection and leaves the preset's values.
    defaults_->removeObjectForKey(Pane::kLastPresetKey);
    // The key was removed just before, so this pane starts with nothing selected although the
    // first pane had stored a preset.
    auto fresh = makePane();
    // The first pane's steps are in the same manager; without this the undo below could reach one
    // of them.
    undo_.removeAllActions();
    ASSERT_EQ(fresh->selectedPreset(), kNone);
    fresh->setSelectedPreset(1);
    endEvent();
    undo_.undo();
    EXPECT_EQ(fresh->selectedPreset(), kNone);
    EXPECT_EQ(fresh->videocodec(), XQVKFourCC("avc1"));
    // The current UUID is separate from the selection and survives the undo.
    EXPECT_EQ(fresh->currentPresetUUID(), h264->UUIDString());
    const auto settings = fresh->retrieveCurrentBatchSettings();
    // The name follows the selection and the UUID follows currentPresetUUID(), so after this undo
    // the batch is called "Custom" while it still carries the preset's UUID.
    EXPECT_EQ(settings->presetName(), "Custom");
    EXPECT_EQ(settings->presetUUID(), h264->UUIDString());
}

// Some setters change further fields or refuse their input. One pane runs through them in order,
// and each part builds on the state the part before left, so parts cannot be moved freely.
TEST_F(PaneFixture, SettersWithSideEffects) {
    const QString lut = writeFile("look.cube", kCube);
    // The only data row has two numbers where three are needed, so the file has a known extension
    // but does not parse.
    const QString broken = writeFile("broken.cube", "LUT_3D_SIZE 2\n0 0\n");
    auto pane = makePane();

    // Passing the picture through drops the LUT and the frame size; one undo brings all back.
    pane->setVideocodec(XQVKFourCC("apch"));
    ASSERT_TRUE(pane->setLutURL(QUrl::fromLocalFile(lut)));
    pane->setSelectedFrameSize(kXQVKFrameFormatCustom);
    // Ends the step here, so that the undo below returns to this state and not to the one before
    // the LUT was chosen.
    endEvent();
    // Codec 0 passes the picture through.
    pane->setVideocodec(0);
    EXPECT_FALSE(pane->lut());
    EXPECT_TRUE(pane->lutURL().isEmpty());
    EXPECT_EQ(pane->selectedFrameSize(), 0u);
    endEvent();
    // The dropped LUT and frame size were recorded in the same event as the codec, so they belong
    // to one step.
    undo_.undo();
    EXPECT_EQ(pane->videocodec(), XQVKFourCC("apch"));
    EXPECT_EQ(pane->lutURL(), QUrl::fromLocalFile(lut));
    EXPECT_TRUE(pane->lut());
    EXPECT_EQ(pane->selectedFrameSize(), kXQVKFrameFormatCustom);

    // Passing the sound through drops retiming; one undo brings both back.
    pane->setAudiocodec(XQVKFourCC("lpcm"));
    pane->setFramerate(2400);
    endEvent();
    pane->setAudiocodec(0);
    EXPECT_EQ(pane->framerate(), 0);
    endEvent();
    undo_.undo();
    EXPECT_EQ(pane->framerate(), 2400);
    EXPECT_EQ(pane->audiocodec(), XQVKFourCC("lpcm"));

    // Scaling toggled: quality "Good", named after it.
    pane->setSelectedScalingQuality(0);
    // The 0 gets a step of its own, so the 1 expected below can come only from the scaling flag.
    endEvent();
    pane->setEnableScalingOptions(true);
    endEvent();
    EXPECT_EQ(pane->selectedScalingQuality(), 1u);
    // The flag's setter also sets the quality, and the step takes the name of that later change.
    EXPECT_EQ(undo_.undoActionName(), "Set Scaling Quality");

    // A known colour space fills the components; an unknown one keeps them; one undo restores all four.
    pane->setTargetColorspace(16);
    // Space 16 brings primaries 9, transfer 16 and matrix 9, in place of the starting value 2 for
    // each.
    EXPECT_EQ(pane->targetColorPrimaries(), 9u);
    EXPECT_EQ(pane->targetColorTransfer(), 16u);
    EXPECT_EQ(pane->targetColorMatrix(), 9u);
    endEvent();
    // The step is named after a component rather than the colour space, because the components are
    // filled in after it.
    EXPECT_EQ(undo_.undoActionName(), "Set Color Matrix");
    pane->setTargetColorspace(XQVKFourCC("qqqq"));
    EXPECT_EQ(pane->targetColorTransfer(), 16u);
    endEvent();
    // The first undo takes back the unknown space, the second takes back 16 together with its
    // components, down to 0 and 2, 2, 2.
    undo_.undo();
    undo_.undo();
    EXPECT_EQ(pane->targetColorspace(), 0u);
    EXPECT_EQ(pane->targetColorPrimaries(), 2u);
    EXPECT_EQ(pane->targetColorTransfer(), 2u);
    EXPECT_EQ(pane->targetColorMatrix(), 2u);

    // A LUT no parser reads: the alert, and nothing changed or recorded.
    endEvent();
    // Kept so that the loop can show that a refused LUT adds no step: the name of the next undo
    // stays the same.
    const QString nameBefore = undo_.undoActionName();
    // Two ways to fail: a file with a known extension and bad contents, and a path with an unknown
    // extension where no file was written.
    for (const QString& bad : {broken, folder_.filePath("look.xyz")}) {
        shownAlerts_.clear();
        EXPECT_FALSE(pane->setLutURL(QUrl::fromLocalFile(bad)));
        endEvent();
        // The LUT chosen at the start of the test is still in place after the refusal.
        EXPECT_EQ(pane->lutURL(), QUrl::fromLocalFile(lut));
        ASSERT_EQ(shownAlerts_.size(), 1);
        // The start and the end of the message are checked separately, so the list of formats
        // between them can change without breaking the test.
        EXPECT_TRUE(shownAlerts_[0].startsWith(
            "Error loading LUT | An error occurred loading this LUT.  It may be in a format that Vellorin does not "
            "currently support (supported formats: "));
        EXPECT_TRUE(shownAlerts_[0].endsWith(").  If in doubt, please email support at support@vellorin.app."));
        EXPECT_EQ(undo_.undoActionName(), nameBefore);
    }

    // Strip setting 2 is not a setting.
    pane->setStripAudioSetting(1);
    // An out-of-range setting is ignored, not clamped or reset, so the 1 assigned just before
    // stays.
    pane->setStripAudioSetting(2);
    EXPECT_EQ(pane->stripAudioSetting(), 1u);

    // Flags: named by the value switched to; the same value records nothing; the mirror opens on "Clip Up".
    endEvent();
    pane->setEnableTimecodeOverwrite(true);
    endEvent();
    EXPECT_EQ(undo_.undoActionName(), "Enable Timecode Overwrite");
    endEvent();
    // Closing the section touches the mode as well as the flag, and the step takes the mode's
    // name.
    pane->closeTimecodeOverwrite();
    endEvent();
    EXPECT_EQ(undo_.undoActionName(), "Set Timecode Overwrite Mode");
    endEvent();
    pane->setEnableMirrorSource(true);
    // The style is filled in by the flag's setter; nothing here chose one.
    EXPECT_EQ(pane->mirrorStyle(), kXQVanoMirrorStyleUp);
    endEvent();
    // The flag is on already, so this adds no step and the name checked below is still that of the
    // first call.
    pane->setEnableMirrorSource(true);
    endEvent();
    EXPECT_EQ(undo_.undoActionName(), "Enable Folder Hierarchy");
}

// Fields of a section that is off, or that the codec does not use, must not reach the batch, even
// though the pane still holds their values.
TEST_F(PaneFixture, SettingsBuiltFromTheSectionsThatAreOn) {
    const XQVanoBatchPresetPtr preset = presetNamed("Preset");
    presets_ = {preset};
    struct Case {
        const char* what;
        std::function<void(Pane&)> edit;
        std::function<void(const XQVanoBatchSettings&)> check;
    };
    // The same edits for three codecs, so a difference between the three results comes from the
    // codec alone.
    const auto h264On = [](qint64 codec) {
        return [codec](Pane& p) {
            p.setVideocodec(codec);
            p.setEnableH264Options(true);
            p.setTargetBitRate(3000);
            p.setAutoKeyframe(true);
            p.setEntropyCoding(XQVKFourCC("cabc"));
            p.setH264Profile(XQVKFourCC("high"));
        };
    };
    const std::vector<Case> cases = {
        {"'apch' carries no H.264 fields", h264On(XQVKFourCC("apch")),
         [](const XQVanoBatchSettings& s) {
             EXPECT_FALSE(s.enableH264Options().has_value());
             // The pane holds 3000, but for this codec the field stays at its default.
             EXPECT_EQ(s.targetBitrate(), 0);
             EXPECT_FALSE(s.autoKeyframe().has_value());
         }},
        {"'hvc1' carries rates, not entropy or profile", h264On(XQVKFourCC("hvc1")),
         [](const XQVanoBatchSettings& s) {
             EXPECT_EQ(s.enableH264Options(), true);
             EXPECT_EQ(s.targetBitrate(), 3000);
             EXPECT_EQ(s.autoBitrate(), false);
             EXPECT_EQ(s.autoKeyframe(), true);
             // The automatic keyframe choice leaves the duration at 0, although the pane has one
             // of its own.
             EXPECT_EQ(s.keyFrameDuration(), 0.0);
             EXPECT_EQ(s.entropyCoding(), 0);
             EXPECT_EQ(s.encodingProfile(), 0);
         }},
        {"'avc1' carries everything", h264On(XQVKFourCC("avc1")),
         [](const XQVanoBatchSettings& s) {
             EXPECT_EQ(s.entropyCoding(), XQVKFourCC("cabc"));
             EXPECT_EQ(s.encodingProfile(), XQVKFourCC("high"));
             EXPECT_EQ(s.targetBitrate(), 3000);
         }},
        {"scaling to the source size",
         [](Pane& p) {
             p.setVideocodec(XQVKFourCC("apcn"));
             p.setEnableScalingOptions(true);
         },
         [](const XQVanoBatchSettings& s) {
             // No frame size was selected, and 0 by 0 stands for keeping the source's size.
             EXPECT_EQ(s.scaledEncodedFrameSize(), QSizeF(0, 0));
             EXPECT_EQ(s.scaledDisplayFrameSize(), QSizeF(0, 0));
             // The quality was not chosen here: switching scaling on sets it to 1.
             EXPECT_EQ(s.scalingQuality(), 1);
         }},
        {"scaling to 1000 x 500",
         [](Pane& p) {
             p.setVideocodec(XQVKFourCC("apcn"));
             p.setEnableScalingOptions(true);
             p.setSelectedFrameSize(kXQVKFrameFormatCustom);
             p.setCustomFrameWidth(1000);
             p.setCustomFrameHeight(500);
         },
         [](const XQVanoBatchSettings& s) {
             // A custom size is used for both the encoded and the displayed frame.
             EXPECT_EQ(s.scaledEncodedFrameSize(), QSizeF(1000, 500));
             EXPECT_EQ(s.scaledDisplayFrameSize(), QSizeF(1000, 500));
         }},
        {"scaling off leaves no sizes",
         [](Pane& p) {
             p.setVideocodec(XQVKFourCC("apcn"));
             p.setSelectedFrameSize(kXQVKFrameFormatCustom);
             p.setCustomFrameWidth(1000);
         },
         [](const XQVanoBatchSettings& s) {
             EXPECT_EQ(s.enableScalingOptions(), false);
             // The selected size is absent, not 0, when scaling is off.
             EXPECT_FALSE(s.selectedFrameSize().has_value());
             EXPECT_EQ(s.scaledEncodedFrameSize(), QSizeF(0, 0));
         }},
        {"nothing selected",
         {},
         [](const XQVanoBatchSettings& s) {
             EXPECT_EQ(s.presetName(), "Custom");
             // Nothing selected and the custom entry share the name "Custom"; they differ in the
             // UUID, which is null here and an empty string in the next row.
             EXPECT_TRUE(s.presetUUID().isNull());
         }},
        {"the custom entry", [](Pane& p) { p.setSelectedPreset(1); },
         [](const XQVanoBatchSettings& s) {
             EXPECT_EQ(s.presetName(), "Custom");
             EXPECT_EQ(s.presetUUID(), "");
             // Needed beside the line above, since a null string would also compare equal to "".
             EXPECT_FALSE(s.presetUUID().isNull());
         }},
        {"a preset, edited since",
         [](Pane& p) {
             p.setSelectedPreset(0);
             p.setFileNameTemplate("edited");
         },
         [preset](const XQVanoBatchSettings& s) {
             // Editing after the selection keeps the preset's name and UUID, so the batch still
             // says where it began while the template is the edited one.
             EXPECT_EQ(s.presetName(), "Preset");
             EXPECT_EQ(s.presetUUID(), preset->UUIDString());
             EXPECT_EQ(s.fileNameTemplate(), "edited");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Some rows select an entry, which is stored as the last preset. Without this the next
        // row's pane would start on it.
        defaults_->removeObjectForKey(Pane::kLastPresetKey);
        auto pane = makePane();
        if (c.edit) c.edit(*pane);
        c.check(*pane->retrieveCurrentBatchSettings());
    }
    // A frame-format code: the video kit's sizes.
    auto pane = makePane();
    pane->setVideocodec(XQVKFourCC("apcn"));
    pane->setEnableScalingOptions(true);
    // A frame-format code written as four characters, in contrast to the custom size, whose width
    // and height come from the pane's fields.
    const quint64 format = XQVKFourCC("1080");
    pane->setSelectedFrameSize(format);
    const auto settings = pane->retrieveCurrentBatchSettings();
    // The expected sizes come from the format table itself, so this checks that the pane uses the
    // table and not what numbers it holds. Encoded and display sizes are looked up separately and
    // may differ.
    EXPECT_EQ(settings->scaledEncodedFrameSize(),
              QSizeF(XQVKVideoFormatMatrix::getEncodedWidthForFrameFormat(format),
                     XQVKVideoFormatMatrix::getEncodedHeightForFrameFormat(format)));
    EXPECT_EQ(settings->scaledDisplayFrameSize(),
              QSizeF(XQVKVideoFormatMatrix::getDisplayWidthForFrameFormat(format),
                     XQVKVideoFormatMatrix::getDisplayHeightForFrameFormat(format)));
}

// A preset can carry a LUT's contents besides its path. When the two differ, the user is asked
// which to use, and the settings are held back until the answer. The rows show when the question
// comes and when it does not.
TEST_F(PaneFixture, TheLutQuestion) {
    const QString lutPath = writeFile("look.cube", kCube);
    // It has the same bytes as look.cube. It serves just to move the pane to another path and
    // back.
    const QString other = writeFile("other.cube", kCube);
    const XQVanoBatchPresetPtr preset = presetNamed("Look");
    preset->setVideocodec(XQVKFourCC("apch"));
    preset->setLutURL(QUrl::fromLocalFile(lutPath));
    // The saved contents differ from the file at the saved path, which is what leads to the
    // question. The second preset has the same path with matching contents.
    preset->setLutContents(kOtherCube);
    const XQVanoBatchPresetPtr same = presetNamed("Same");
    same->setVideocodec(XQVKFourCC("apch"));
    same->setLutURL(QUrl::fromLocalFile(lutPath));
    same->setLutContents(kCube);
    presets_ = {preset, same};
    // Asks for the settings and presses the button titled as the answer. With an empty answer the
    // callback must have run by the time the call returns, without an alert; otherwise the result
    // stays null until the button's action runs.
    const auto ask = [this](Pane& pane, const QString& answer) {
        shownAlerts_.clear();
        XQVanoBatchSettingsPtr result;
        // The callback writes to a local by reference, so it has to run before this function
        // returns. Pressing the button inside the function sees to that.
        pane.internalSettingsWithLutOverrideChecks([&](const XQVanoBatchSettingsPtr& s) { result = s; });
        if (answer.isEmpty()) {
            EXPECT_TRUE(shownAlerts_.isEmpty());
            return result;
        }
        EXPECT_FALSE(result) << "waits for the answer";
        EXPECT_EQ(shownAlerts_, QStringList{" | The LUT saved in this preset does not match the LUT saved on disk.  "
                                            "Which would you like to use?"});
        // A copy, so the loop over its buttons stays valid even if a button's action clears the
        // presenter's details.
        const auto details = alerts_->details();
        if (!details) return result;
        for (const auto& button : details->buttons()) {
            if (button.title() == answer) button.action()();
        }
        return result;
    };
    struct Case {
        const char* what;
        std::function<void(Pane&)> edit;
        QString answer;  // empty: no question
    };
    // The last row moves look.cube away, so it has to stay last: the other rows load that file.
    const std::vector<Case> cases = {
        {"nothing selected", [&](Pane& p) { EXPECT_TRUE(p.setLutURL(QUrl::fromLocalFile(lutPath))); }, {}},
        {"the preset's LUT differs: preset", [](Pane& p) { p.setSelectedPreset(0); }, "Preset LUT"},
        {"the preset's LUT differs: disk", [](Pane& p) { p.setSelectedPreset(0); }, "LUT from Disk"},
        {"the LUT section off",
         [](Pane& p) {
             p.setSelectedPreset(0);
             p.closeLUTOptions();
         },
         {}},
        {"a LUT chosen again",
         [&](Pane& p) {
             // Choosing a file by hand settles the matter. The pane ends on the path the preset
             // names, whose contents still differ, yet there is no question.
             p.setSelectedPreset(0);
             p.setLutURL(QUrl::fromLocalFile(other));
             p.setLutURL(QUrl::fromLocalFile(lutPath));
         },
         {}},
        {"the same bytes", [](Pane& p) { p.setSelectedPreset(1); }, {}},
        {"the file gone",
         [&](Pane& p) {
             // The preset is selected while the file is still there, so the pane has its LUT
             // loaded. Afterwards there is nothing on disk to compare with, and the loaded LUT is
             // used.
             p.setSelectedPreset(0);
             QFile::rename(lutPath, lutPath + ".gone");
         },
         {}},
    };
    XQVKLutPtr fromPreset, fromDisk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defaults_->removeObjectForKey(Pane::kLastPresetKey);
        auto pane = makePane();
        c.edit(*pane);
        const XQVanoBatchSettingsPtr settings = ask(*pane, c.answer);
        ASSERT_TRUE(settings);
        if (c.answer == "Preset LUT") {
            // Compares objects, not contents: the preset's LUT is a separate object, and the
            // answer does not replace the one in the pane.
            EXPECT_NE(settings->LUT(), pane->lut()) << "the pane's own LUT is kept";
        } else if (pane->enableLUTOptions()) {
            EXPECT_EQ(settings->LUT(), pane->lut());
        }
        if (c.answer == "Preset LUT") fromPreset = settings->LUT();
        if (c.answer == "LUT from Disk") fromDisk = settings->LUT();
        if (!c.answer.isEmpty()) {
            EXPECT_TRUE(settings->LUT());
        }
    }
    // Both answers must have been given in the loop; otherwise the comparison below would say
    // nothing.
    ASSERT_TRUE(fromPreset && fromDisk);
    EXPECT_NE(fromPreset, fromDisk);
}

// Goes through setValueForKey() for each watched property and checks the step's name, the undo and
// the redo. The redo leaves the new value in place, so later rows run on a pane already edited by
// the earlier ones.
TEST_F(PaneFixture, EditObserverRecordsEachPlainProperty) {
    auto pane = makePane();
    struct Case {
        const char* key;
        QVariant value;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"selectedScalingMode", quint64{2}, "Set Scaling Mode"},
        {"selectedScalingQuality", quint64{1}, "Set Scaling Quality"},
        {"customFrameWidth", quint64{1000}, "Set Frame Width"},
        {"customFrameHeight", quint64{500}, "Set Frame Height"},
        {"entropyCoding", quint64{XQVKFourCC("cvlc")}, "Set Entropy Coding"},
        {"h264Profile", quint64{XQVKFourCC("main")}, "Set Profile"},
        {"targetBitRate", quint64{8000}, "Set Target Bitrate"},
        {"keyFrameDuration", 0.5f, "Set Keyframe Duration"},
        {"autoBitrate", true, "Toggle Auto Target Bitrate"},
        {"autoKeyframe", true, "Toggle Auto Keyframe Duration"},
        {"fileNameTemplate", QString("{{reel}}"), "Set Destination File Name"},
        {"destinationFolderURL", QUrl::fromLocalFile("/Volumes/Out"), "Set Destination Folder"},
        {"framerate", qint64{2997}, "Set Retimed Framerate"},
        {"destinationFileFormatType", qint64{1}, "Set File Format"},
        {"targetColorPrimaries", quint64{9}, "Set Color Primaries"},
        {"targetColorTransfer", quint64{16}, "Set Color Transfer"},
        {"targetColorMatrix", quint64{9}, "Set Color Matrix"},
        {"timecodeOverwriteMode", quint64{2}, "Set Timecode Overwrite Mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Read just before the edit and not assumed to be a default, since an earlier row may have
        // changed it.
        const QVariant before = pane->valueForKey(c.key);
        ASSERT_TRUE(pane->setValueForKey(c.key, c.value));
        // Closes the step, so that the undo covers this one property and not the previous row's.
        endEvent();
        EXPECT_EQ(undo_.undoActionName(), c.name);
        undo_.undo();
        EXPECT_EQ(pane->valueForKey(c.key), before);
        EXPECT_EQ(undo_.redoActionName(), c.name);
        undo_.redo();
        EXPECT_EQ(pane->valueForKey(c.key), c.value);
    }
    // Unwatched: no step.
    undo_.removeAllActions();
    pane->setStripAudioTrackCountValue(4);
    pane->setMirrorSourceDepth(2);
    pane->setMirrorAfterDepth(3);
    pane->setUseSourceFolder(false);
    endEvent();
    EXPECT_FALSE(undo_.canUndo());
    // An observed property records even an unchanged assignment.
    pane->setFileNameTemplate(pane->fileNameTemplate());
    endEvent();
    // This differs from the section flags, where assigning the same value adds no step.
    EXPECT_TRUE(undo_.canUndo());
}

// The undone value must be no value at all, not an empty URL, because the display reads a missing
// folder as the source folder.
TEST_F(PaneFixture, AFolderChosenFromNoneIsUndoneToNil) {
    auto pane = makePane();
    ASSERT_TRUE(pane->destinationFolderURL().isEmpty());
    pane->setDestinationFolderURL(QUrl::fromLocalFile(folder_.path()));
    endEvent();
    undo_.undo();
    EXPECT_TRUE(pane->destinationFolderURL().isEmpty());
    // Checked through the key as well, since destinationFolderURL() returns an empty URL in either
    // case.
    EXPECT_FALSE(pane->valueForKey("destinationFolderURL").isValid());
}

// An overlay editor without a window. It keeps the list the pane loads, counts the times it is
// shown and holds the pane's handler, so a test can play the user by changing list and calling
// changed().
class FakeOverlayEditor : public XQVanoOverlayEditor {
public:
    void showWindow() override { ++shown; }
    void loadOverlayItemsDescription(const QVariantList& items) override { list = items; }
    QVariantList overlayItemsDescription() const override { return list; }
    void setChangedHandler(std::function<void()> handler) override { changed = std::move(handler); }
    void setOutputFrame(const XQVanoOverlayFrame&) override {}
    int shown = 0;
    QVariantList list;
    // Empty until the pane sets it; calling it before then would throw.
    std::function<void()> changed;
};

// The pane makes its editor once, on the first opening, and then keeps the two in step both ways:
// an edit in the editor reaches the batch, and selecting a preset reaches the open editor.
TEST_F(PaneFixture, OneOverlayEditorWhoseEditsReachTheBatch) {
    int made = 0;
    // Has to be assigned before makePane(), which copies it into the ports.
    makeOverlayEditor_ = [&made] {
        ++made;
        return std::make_unique<FakeOverlayEditor>();
    };
    const QVariantMap text{{"tokenString", "{{reel}}"}};
    const QVariantMap other{{"tokenString", "{{sourcename}}"}};
    const XQVanoBatchPresetPtr preset = presetNamed("Burn-in");
    preset->setEnableOverlays(true);
    preset->setOverlayItems(QVariantList{other});
    presets_ = {preset};
    auto pane = makePane();
    pane->setEnableOverlayOptions(true);
    // Set before the editor exists, so the list checked below must have been handed over when it
    // opened.
    pane->setOverlayItems({text});
    pane->openOverlayEditor();
    pane->openOverlayEditor();
    // The cast holds because the factory above makes no other type.
    auto* editor = static_cast<FakeOverlayEditor*>(pane->overlayWindow());
    ASSERT_TRUE(editor);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(editor->shown, 2) << "opening again raises it";
    EXPECT_EQ(editor->list, QVariantList{text});

    // The list changes first and the handler runs second, since the handler carries no data and
    // the pane has to read the new list from the editor.
    editor->list = {text, other};
    editor->changed();
    EXPECT_EQ(pane->retrieveCurrentBatchSettings()->overlayItems(), (QVariantList{text, other}));

    pane->setSelectedPreset(0);
    EXPECT_EQ(editor->list, QVariantList{other}) << "the preset's overlays replace the editor's";
    EXPECT_EQ(pane->retrieveCurrentBatchSettings()->overlayItems(), QVariantList{other});
}

// The list of flagged clips follows the flags themselves: the second half changes them without
// calling setSourceClips() again.
TEST_F(PaneFixture, TheFlaggedClipsFollowTheirFlags) {
    auto pane = makePane();
    auto first = std::make_shared<XQVanoSourceClipItem>();
    auto second = std::make_shared<XQVanoSourceClipItem>();
    second->setFlagged(true);
    pane->setSourceClips({first, second});
    EXPECT_EQ(pane->sourceClipController().arrangedObjects().size(), 2);
    EXPECT_EQ(pane->flaggedSourceClipController().arrangedObjects(), Platform::ObjectList{second});
    first->setFlagged(true);
    second->setFlagged(false);
    EXPECT_EQ(pane->flaggedSourceClipController().arrangedObjects(), Platform::ObjectList{first});
}

// "Convert Selected" follows the menu item's rule: it can start only while a clip of the window is flagged, and
// otherwise does nothing (no batch without a clip, no empty progress tab); its tooltip says how to flag clips.
TEST_F(PaneFixture, ConvertSelectedIsEnabledByTheFlags) {
    // The pane is built by hand because makePane() does not set the port that starts a batch.
    XQVanoBatchSettingsPorts ports;
    ports.alerts = alerts_;
    ports.defaults = defaults_.get();
    ports.presets = [this] { return presets_; };
    int starts = 0;
    ports.startBatchForSelectedClipsWithSettings = [&](const XQVanoBatchSettingsPtr&) { ++starts; };
    Pane pane(std::move(ports));
    pane.awakeFromNib();
    QList<bool> announced;
    // Connected after start-up, so the list holds only what the steps below cause.
    QObject::connect(&pane, &Pane::canStartBatchForSelectedClipsChanged, [&](bool can) { announced << can; });
    auto first = std::make_shared<XQVanoSourceClipItem>();
    auto second = std::make_shared<XQVanoSourceClipItem>();
    struct Step {
        const char* name;
        std::function<void()> change;
        bool can;
    };
    // The steps build on each other. When the window is left with the second clip alone, the first
    // is still flagged but is no longer in the window, so it does not count and the button goes
    // off.
    const Step steps[] = {
        {"no clips", [] {}, false},
        {"two clips, none flagged",
         [&] {
             pane.setSourceClips({first, second});
         },
         false},
        {"one flagged", [&] { second->setFlagged(true); }, true},
        {"both flagged", [&] { first->setFlagged(true); }, true},
        {"one unflagged again", [&] { second->setFlagged(false); }, true},
        {"the flagged one removed", [&] { pane.setSourceClips({second}); }, false},
        {"flagged again", [&] { second->setFlagged(true); }, true},
        {"every clip removed", [&] { pane.setSourceClips({}); }, false},
    };
    int expectedStarts = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(pane.canStartBatchForSelectedClips(), step.can);
        // A greyed button says why and how clips are flagged; an active one, what it converts.
        const QString tip = pane.startBatchForSelectedClipsToolTip();
        EXPECT_TRUE(tip.startsWith("Converts the flagged clips")) << tip.toStdString();
        // Both phrases together must appear exactly when no batch can start.
        EXPECT_EQ(tip.contains("none is flagged") && tip.contains("Clip › Toggle Flags"), !step.can)
            << tip.toStdString();
        // Called in the disabled steps too, where the count must not move: the method itself has
        // to refuse, not just the button.
        pane.startBatchForSelectedClips();
        if (step.can) ++expectedStarts;
        EXPECT_EQ(starts, expectedStarts);
    }
    // The eight steps give off, off, on, on, on, off, on, off. That is four changes, and steps
    // that keep the state announce nothing.
    EXPECT_EQ(announced, (QList<bool>{true, false, true, false})) << "each change of the rule, once";
}

// Selects each listed preset, compares the batch with the preset's own settings, and runs the
// pre-flight on one small clip. Warnings are accepted, fatal problems are not.
TEST_F(PaneFixture, BuiltInPresetsApplyAndPassThePreflight) {
    // Set before the presets are listed, so that the data folder already lies in this test's
    // temporary folder.
    qputenv("VELLORIN_DATA_DIR", folder_.filePath("data").toUtf8());
    presets_ = XQVanoBatchPreset::getPresets();
    ASSERT_FALSE(presets_.isEmpty());
    TestSupport::ClipSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = 5;
    const QString clip = TestSupport::makeClip(spec);
    ASSERT_FALSE(clip.isEmpty());
    // The pre-flight names outputs from the clip's file; nothing else of the clip is read.
    auto source = std::make_shared<XQVanoSourceClipItem>();
    source->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(clip)));
    source->setClipLoaded(true);
    auto pane = makePane();
    // Stops one short of the end, because the last entry is the custom one and no preset to
    // compare with.
    for (qint64 index = 0; index + 1 < pane->presetArray().size(); ++index) {
        const XQVanoBatchPresetPtr preset = pane->presetArray()[index];
        SCOPED_TRACE(preset->presetName().toStdString());
        shownAlerts_.clear();
        pane->setSelectedPreset(index);
        EXPECT_TRUE(shownAlerts_.isEmpty());
        const XQVanoBatchSettingsPtr built = pane->retrieveCurrentBatchSettings();
        // The settings the preset gives by itself, without the pane.
        const XQVanoBatchSettingsPtr expected = preset->getBatchSettings();
        // An absent codec and codec 0 count as the same here.
        EXPECT_EQ(built->videocodec().value_or(0), expected->videocodec().value_or(0));
        EXPECT_EQ(built->audiocodec().value_or(0), expected->audiocodec().value_or(0));
        EXPECT_EQ(built->outputType(), expected->outputType());
        EXPECT_EQ(built->fileNameTemplate(), expected->fileNameTemplate());
        EXPECT_EQ(built->presetUUID(), preset->UUIDString());
        // With the section off the pane leaves its values out of the batch, so there is nothing to
        // compare.
        if (pane->enableRetimingOptions()) {
            EXPECT_EQ(built->framerate(), expected->framerate());
        }
        if (pane->enableScalingOptions()) {
            EXPECT_EQ(built->scaledEncodedFrameSize(), expected->scaledEncodedFrameSize());
            EXPECT_EQ(built->scaledDisplayFrameSize(), expected->scaledDisplayFrameSize());
        }
        // A folder that exists and is new for each preset, so neither a missing destination nor
        // another round's files can cause a problem.
        QTemporaryDir out;
        built->setDestinationFolderURL(QUrl::fromLocalFile(out.path()));
        XQVanoBatchBuilder builder;
        builder.setBatchSettings(built);
        builder.setSourceClips({source});
        builder.testOutputFiles();
        for (const auto& problem : builder.errorList())
            EXPECT_FALSE(problem.isFatal()) << problem.errorDomain().toStdString();
    }
}

// Changing a codec can leave the chosen container unable to hold it. The container then becomes 0
// within the same undo step, so undo and redo move both together.
TEST_F(PaneFixture, ACodecChangeMovesAContainerItCannotGoIntoToQuickTime) {
    auto pane = makePane();
    pane->setVideocodec(XQVKFourCC("dnxH"));
    pane->setAudiocodec(XQVKFourCC("lpcm"));
    pane->setDestinationFileFormatType(1);
    // Closes the set-up step, so that the undo below returns to this combination.
    endEvent();
    // H.264 cannot go into OP1a: the container follows in the same step, and one undo brings both back.
    pane->setVideocodec(XQVKFourCC("avc1"));
    EXPECT_EQ(pane->destinationFileFormatType(), 0);
    endEvent();
    undo_.undo();
    EXPECT_EQ(pane->videocodec(), XQVKFourCC("dnxH"));
    EXPECT_EQ(pane->destinationFileFormatType(), 1);
    // The redo has to bring the container along too, or the pane would show a pair that does not
    // go together.
    undo_.redo();
    EXPECT_EQ(pane->videocodec(), XQVKFourCC("avc1"));
    EXPECT_EQ(pane->destinationFileFormatType(), 0);
    // Back to 'dnxH', 'lpcm' and container 1, the start for the next part.
    undo_.undo();

    // OP-Atom holds no sound or PCM; leaving PCM for no sound keeps it, leaving it for AAC does not.
    pane->setDestinationFileFormatType(2);
    endEvent();
    pane->setAudiocodec(XQVKFourCC("none"));
    EXPECT_EQ(pane->destinationFileFormatType(), 2);
    // Separates the two sound changes, so the undo below stops at "none" and not at LPCM.
    endEvent();
    pane->setAudiocodec(XQVKFourCC("aac "));
    EXPECT_EQ(pane->destinationFileFormatType(), 0);
    endEvent();
    undo_.undo();
    EXPECT_EQ(pane->destinationFileFormatType(), 2);
    EXPECT_EQ(pane->audiocodec(), XQVKFourCC("none"));

    // No container chosen yet stays unchosen; an allowed one stays.
    auto fresh = makePane();
    fresh->setVideocodec(XQVKFourCC("avc1"));
    // An unset container is not turned into 0, even though the codec changed.
    EXPECT_EQ(fresh->destinationFileFormatType(), std::nullopt);
    fresh->setDestinationFileFormatType(3);
    // Container 3 can hold 'hvc1' as well as 'avc1', so this change leaves it alone.
    fresh->setVideocodec(XQVKFourCC("hvc1"));
    EXPECT_EQ(fresh->destinationFileFormatType(), 3);
}

// After a reload the pane finds its preset again by UUID, not by index, since the list may have
// grown or shrunk in the meantime.
TEST_F(PaneFixture, PresetReloadSelectsTheCurrentPresetOrCustom) {
    const XQVanoBatchPresetPtr first = presetNamed("First");
    const XQVanoBatchPresetPtr second = presetNamed("Second");
    second->setVideocodec(XQVKFourCC("apch"));
    presets_ = {first, second};
    auto pane = makePane();
    pane->setSelectedPreset(1);
    ASSERT_EQ(pane->currentPresetUUID(), second->UUIDString());

    // A preset saved before it: the list grows and the same preset is selected at its new place.
    presets_ = {presetNamed("New"), first, second};
    pane->reloadPresetPopups();
    EXPECT_EQ(pane->presetArray().size(), 4);
    // The list is now New, First, Second, Custom, so the preset has moved from index 1 to index 2.
    EXPECT_EQ(pane->selectedPreset(), 2);
    EXPECT_EQ(pane->presetArray().last()->presetName(), "Custom");

    // The preset deleted in the manager: "Custom", the last item.
    presets_ = {first};
    pane->reloadPresetPopups();
    // Index 1 was also the preset's first place, so the number alone would prove little; the next
    // line shows that the custom entry is there now.
    EXPECT_EQ(pane->selectedPreset(), 1);
    EXPECT_EQ(pane->presetArray()[1], pane->customPreset());
}

// Calls the methods that receive the panels' results, without opening a panel. The order matters,
// since each part begins with the folder, LUT or setting that the previous part left.
TEST_F(PaneFixture, TheFolderAndLutPanelsAndTheRadioButtons) {
    // A stored folder lets the pane start with "use source folder" off, so the cancelled panel
    // below has something it could wrongly change.
    defaults_->setObject(QUrl::fromLocalFile(folder_.path()).toString(), Pane::kDestinationFolderKey);
    auto pane = makePane();
    const QUrl start = pane->destinationFolderURL();
    ASSERT_FALSE(start.isEmpty());
    // The folder is not created; the pane takes the URL as the panel gives it.
    const QUrl other = QUrl::fromLocalFile(folder_.filePath("other"));

    // Cancelled: nothing, whatever the check box says.
    pane->chooseDestinationFolderFinished(false, true, {other});
    EXPECT_EQ(pane->destinationFolderURL(), start);
    EXPECT_FALSE(pane->useSourceFolder());
    // A folder chosen.
    pane->chooseDestinationFolderFinished(true, false, {other});
    EXPECT_EQ(pane->destinationFolderURL(), other);
    // The choice is also stored, in the URL form that start-up reads.
    EXPECT_EQ(defaults_->objectForKey(Pane::kDestinationFolderKey).toString(), other.toString());
    // "Use Source Folder" checked: no folder and "" stored, whatever folder the panel shows.
    pane->chooseDestinationFolderFinished(true, true, {other});
    EXPECT_TRUE(pane->useSourceFolder());
    EXPECT_TRUE(pane->destinationFolderURL().isEmpty());
    // Start-up reads the empty string as the source folder, so the choice holds for the next pane.
    EXPECT_EQ(defaults_->objectForKey(Pane::kDestinationFolderKey).toString(), "");
    // Confirmed without a URL: only the check box counts.
    pane->chooseDestinationFolderFinished(true, false, {});
    // The folder was cleared by the call before, so the pane now has the source folder off and no
    // folder of its own.
    EXPECT_FALSE(pane->useSourceFolder());
    EXPECT_TRUE(pane->destinationFolderURL().isEmpty());

    // The LUT panel: a cancel and a file that does not parse keep the LUT; clearing drops it.
    const QUrl lut = QUrl::fromLocalFile(writeFile("look.cube", kCube));
    const QUrl broken = QUrl::fromLocalFile(writeFile("broken.cube", "LUT_3D_SIZE 2\n0 0\n"));
    pane->chooseLutFileFinished({lut});
    EXPECT_EQ(pane->lutURL(), lut);
    // An empty list is how a cancelled panel arrives.
    pane->chooseLutFileFinished({});
    shownAlerts_.clear();
    pane->chooseLutFileFinished({broken});
    EXPECT_EQ(pane->lutURL(), lut);
    EXPECT_TRUE(pane->lut());
    ASSERT_EQ(shownAlerts_.size(), 1);
    EXPECT_TRUE(shownAlerts_[0].startsWith("Error loading LUT | "));
    pane->clearLut();
    EXPECT_TRUE(pane->lutURL().isEmpty());
    EXPECT_FALSE(pane->lut());

    // Radio tags 0 and 1 are the settings; any other is ignored.
    for (const auto& [tag, expected] :
         std::vector<std::pair<qint64, quint64>>{{1, 1}, {2, 1}, {-1, 1}, {0, 0}, {7, 0}}) {
        // An ignored tag keeps the setting of the last valid one: 2 and -1 follow 1 and still
        // expect 1, while 7 follows 0 and expects 0.
        pane->stripAudioOptions(tag);
        EXPECT_EQ(pane->stripAudioSetting(), expected) << tag;
    }
}

}  // namespace

namespace {

// Compares one field of two settings. For a LUT it checks only that both have one or both have
// none; whether the contents agree is not compared.
bool sameField(const XQVanoBatchSettingRow& row, const QVariant& a, const QVariant& b) {
    // A parsed LUT is a new object on each road: what matters is that both have one.
    if (row.type == XQVanoSettingType::lut) return a.isValid() == b.isValid();
    return a == b;
}

// The window's settings (the preset applied to the pane, the batch built from it) against the command line's (the
// preset's settings), every row of the table as it says the roads compare.
void expectRoadsAgree(const Pane& pane, const XQVanoBatchPreset& preset, const XQVanoBatchSettings& window,
                      const XQVanoBatchSettings& commandLine) {
    // Gives a table row access to the pane's current values by key, so that the row can decide
    // whether its section is open.
    const auto valueOf = [&pane](const QString& key) { return pane.valueForKey(key); };
    // No codec chosen counts as 0, the same as passing the picture through.
    const qint64 codec = pane.videocodec().value_or(0);
    for (const XQVanoBatchSettingRow& row : XQVanoBatchSettingsTable()) {
        SCOPED_TRACE(row.key);
        const QVariant fromWindow = row.get(window);
        const QVariant fromCommandLine = row.get(commandLine);
        const QLatin1String key(row.key);
        // The table says for each field how the two roads relate, so a new field is covered as
        // soon as it has a row. Fields marked byName need a rule of their own in the last case.
        switch (row.roads) {
            case XQVanoSettingRoads::same:
                EXPECT_TRUE(sameField(row, fromWindow, fromCommandLine)) << fromWindow.toString().toStdString();
                break;
            case XQVanoSettingRoads::gated:
                // With the section open, both roads must agree. With it closed, the window gives
                // the default, whatever value the preset still carries.
                if (row.paneGateOpen(valueOf, codec)) {
                    EXPECT_TRUE(sameField(row, fromWindow, fromCommandLine))
                        << fromWindow.toString().toStdString() << " / " << fromCommandLine.toString().toStdString();
                } else {
                    EXPECT_TRUE(sameField(row, fromWindow, row.defaultValue()));
                }
                break;
            case XQVanoSettingRoads::paneOnly:
                // The preset cannot supply such a field, so the command line has the default and
                // the window has the pane's own value.
                EXPECT_EQ(fromCommandLine, row.defaultValue());
                EXPECT_EQ(fromWindow, pane.valueForKey(QLatin1String(row.paneKey)));
                break;
            case XQVanoSettingRoads::byName:
                if (key == QLatin1String("enableStripEmptyAudio")) {
                    // Keeping the first tracks takes precedence in the window. If the preset has
                    // both flags on, the command line has strip on while the window has it off.
                    EXPECT_EQ(window.enableStripEmptyAudio(),
                              commandLine.enableStripEmptyAudio() && !commandLine.enablePreserveFirstAudioTracks());
                } else if (key == QLatin1String("preserveFirstAudioTracksCount")) {
                    // The count is compared with the preset itself, and only while the first
                    // tracks are kept; otherwise the window has the default.
                    EXPECT_EQ(fromWindow, commandLine.enablePreserveFirstAudioTracks()
                                              ? QVariant(quint64(preset.preserveAudioTrackCount().value_or(0)))
                                              : row.defaultValue());
                } else if (row.type == XQVanoSettingType::lut) {
                    EXPECT_TRUE(
                        sameField(row, fromWindow, row.paneGateOpen(valueOf, codec) ? fromCommandLine : QVariant()));
                } else {
                    // The colour components: presets that name a colour space the pane knows carry its components.
                    EXPECT_TRUE(sameField(row, fromWindow,
                                          row.paneGateOpen(valueOf, codec) ? fromCommandLine : row.defaultValue()));
                }
                // Reached by all the byName rows, whichever of the rules above applied.
                break;
        }
    }
}

}  // namespace

// Runs each preset along three roads: through the pane, straight to settings as the command line
// does, and through the pane into a saved preset that is read back. The edited presets add
// combinations of sections to the ones already listed.
TEST_F(PaneFixture, EveryPresetGivesTheSameSettingsInTheWindowAndOnTheCommandLineAndWhenSavedFromThePane) {
    qputenv("VELLORIN_DATA_DIR", folder_.filePath("data").toUtf8());
    QList<XQVanoBatchPresetPtr> presets = XQVanoBatchPreset::getPresets();
    // A fixed count, so adding or removing a listed preset means changing it here.
    ASSERT_EQ(presets.size(), 17);
    const QString lut = writeFile("look.cube", TestSupport::kSwapRedBlueCube);
    const QVariantList overlays = {
        QVariantMap{{"overlayType", "textOverlay"}, {kXQVanoOverlayTokenStringKey, "{{reel}} {{timecode}}"}},
        QVariantMap{{"overlayType", "imageOverlay"}, {"opacity", 0.5}}};
    struct Edit {
        const char* name;
        std::function<void(XQVanoBatchPreset&)> edit;
    };
    // Each entry opens several sections at once or sets fields its codec does not use, so that
    // both open and closed gates in the table are reached.
    const std::vector<Edit> edits = {
        {"H.264 with an automatic bit rate",
         [](XQVanoBatchPreset& p) {
             p.setVideocodec(XQVKFourCC("avc1"));
             p.setAudiocodec(XQVKFourCC("aac "));
             p.setOutputType(3);
             p.setEnableH264Options(true);
             p.setAutoBitrate(true);
             // A rate is set besides the automatic choice, so the roads must agree on both fields,
             // not just on the one in effect.
             p.setTargetBitrate(9000);
             p.setKeyFrameDuration(2.5);
             p.setEncodingProfile(XQVKFourCC("high"));
             p.setEntropyCoding(XQVKFourCC("cabc"));
         }},
        {"DNx with a chosen profile",
         [](XQVanoBatchPreset& p) {
             p.setVideocodec(XQVKFourCC("dnxX"));
             p.setAudiocodec(XQVKFourCC("lpcm"));
             p.setOutputType(1);
             // H.264 options on a DNx codec: the window and the command line have to treat the
             // fields as the table says, even where the codec does not use them.
             p.setEnableH264Options(true);
             p.setEncodingProfile(XQVKFourCC("main"));
             p.setTargetBitrate(4000);
         }},
        {"a LUT and a custom size",
         [&lut](XQVanoBatchPreset& p) {
             p.setVideocodec(XQVKFourCC("apcn"));
             p.setLutURL(QUrl::fromLocalFile(lut));
             p.setEnableScalingOptions(true);
             p.setSelectedFrameSize(qint64(kXQVKFrameFormatCustom));
             p.setCustomFrameSize(QSizeF(1280, 536));
             p.setScalingMode(1);
             p.setScalingQuality(1);
         }},
        {"overlays and a colour space",
         [&overlays](XQVanoBatchPreset& p) {
             p.setVideocodec(XQVKFourCC("apch"));
             p.setEnableOverlays(true);
             p.setOverlayItems(overlays);
             p.setEnableColorConversion(true);
             p.setTargetColorspace(1);
             p.setTargetColorPrimaries(1);
             p.setTargetColorTransfer(1);
             p.setTargetColorMatrix(1);
         }},
        {"mirrored folders, the first tracks and a timecode",
         [](XQVanoBatchPreset& p) {
             p.setVideocodec(XQVKFourCC("apco"));
             p.setAudiocodec(XQVKFourCC("lpcm"));
             p.setEnableMirrorSource(true);
             p.setMirrorStyle(kXQVanoMirrorStyleDown);
             p.setMirrorSourceDepth(2);
             p.setMirrorAfterDepth(1);
             p.setEnablePreserveFirstAudioTracks(true);
             p.setPreserveAudioTrackCount(2);
             p.setEnableTimecodeOverwrite(true);
             p.setTimecodeOverwriteMode(2);
         }},
        {"retiming, silent tracks removed and a 1080 size",
         [](XQVanoBatchPreset& p) {
             p.setVideocodec(XQVKFourCC("hvc1"));
             p.setAudiocodec(XQVKFourCC("aac "));
             p.setOutputType(3);
             // The rate is a four-character code here, not a number such as 2500.
             p.setFramerate(XQVKFourCC("f25p"));
             p.setEnableStripEmptyAudio(true);
             p.setEnableScalingOptions(true);
             p.setSelectedFrameSize(qint64(kXQVKFrameFormat1920x1080));
             p.setEnableH264Options(true);
             p.setAutoKeyframe(true);
             p.setTargetBitrate(12000);
         }},
    };
    // Edited presets go through their files as the user's would.
    for (const Edit& edit : edits) {
        XQVanoBatchPreset preset;
        preset.setPresetName(QString::fromLatin1(edit.name));
        edit.edit(preset);
        // A new UUID in the name gives each edited preset a file of its own.
        preset.setPresetPath(QUrl::fromLocalFile(folder_.filePath(QUuid::createUuid().toString() + ".vlpreset")));
        ASSERT_TRUE(preset.saveWithError()) << edit.name;
        // The preset read back is the one compared, so a field lost on the way to the file or back
        // would show up in the rounds below.
        XQVanoBatchPresetPtr read = XQVanoBatchPreset::presetFromURL(preset.presetPath());
        ASSERT_TRUE(read) << edit.name;
        presets.append(read);
    }
    // The pane loads its list from this copy. The loop later replaces presets_ for other panes,
    // while it goes on indexing the local list, which still matches the first pane's entries.
    presets_ = presets;
    auto pane = makePane();
    pane->setDestinationFolderURL(QUrl::fromLocalFile(folder_.filePath("out")));
    for (qint64 index = 0; index < presets.size(); ++index) {
        const XQVanoBatchPreset& preset = *presets[index];
        SCOPED_TRACE(preset.presetName().toStdString());
        pane->setSelectedPreset(index);
        const XQVanoBatchSettingsPtr window = pane->retrieveCurrentBatchSettings();
        // Called here for the preset as it is, and again at the end of the round for the one saved
        // from the pane.
        expectRoadsAgree(*pane, preset, *window, *preset.getBatchSettings());

        // Saved from the pane and read back, the preset gives the pane the same settings, and the command line
        // what the table says it gives.
        XQVanoBatchPreset saved;
        saved.setPresetName(QStringLiteral("Saved"));
        // Takes the settings the window built, not the original preset, so what is tested is
        // saving from the pane.
        saved.writeBatchSettings(*window);
        saved.setPresetPath(QUrl::fromLocalFile(folder_.filePath(QStringLiteral("saved %1.vlpreset").arg(index))));
        ASSERT_TRUE(saved.saveWithError());
        const XQVanoBatchPresetPtr back = XQVanoBatchPreset::presetFromURL(saved.presetPath());
        ASSERT_TRUE(back);
        // The second pane lists just the saved preset, at index 0, with the custom entry after it.
        presets_ = {back};
        auto other = makePane();
        // The folder is copied from the first pane, so that a different destination cannot appear
        // as a difference between the two batches.
        other->setDestinationFolderURL(pane->destinationFolderURL());
        other->setSelectedPreset(0);
        const XQVanoBatchSettingsPtr again = other->retrieveCurrentBatchSettings();
        for (const XQVanoBatchSettingRow& row : XQVanoBatchSettingsTable()) {
            // The saved preset has its own name and identity, so these two fields are expected to
            // differ.
            if (qstrcmp(row.key, "presetUUID") == 0 || qstrcmp(row.key, "presetName") == 0) continue;
            EXPECT_TRUE(sameField(row, row.get(*again), row.get(*window)))
                << row.key << ": " << row.get(*again).toString().toStdString() << " / "
                << row.get(*window).toString().toStdString();
        }
        // The saved preset must also keep the two roads in agreement, not just give the pane the
        // same values.
        expectRoadsAgree(*other, *back, *again, *back->getBatchSettings());
    }
    // The list was not cleared during the test, so this covers every selection in both panes,
    // including the LUT loads.
    EXPECT_TRUE(shownAlerts_.isEmpty()) << shownAlerts_.join('\n').toStdString();
}
