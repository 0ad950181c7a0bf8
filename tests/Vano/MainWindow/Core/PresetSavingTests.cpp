// The main window's presets and features on fake sheets, over a temporary Application Support folder: which save a
// preset gets (in place, through the sheet, made again), what a failed write shows, the preset manager's end and
// the feature sheet over the pane's flags.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "FakePorts.h"
#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Platform/UserDefaults.h"
#include "Vano/MainWindow/Core/XQVanoPresetSheets.h"
#include "Vano/MainWindow/Core/XQVanoWindowActions.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vano/Presets/XQVanoBatchSettingsTable.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsMenus.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedDataDir.h"

namespace PresetSavingTests {

const QString kHQ = QStringLiteral("ProRes 422 (HQ)");

// Stands for the sheets without showing any. The manager and the library end when a test calls the
// stored completion; the save panel has none, and its end comes from the controller's
// closeSavePanel(), which reports a code through endSavePanel().
struct FakeSheets : XQVanoPresetSheetsPort {
    void beginSavePanel() override { ++savePanels; }
    void endSavePanel(int returnCode) override { savePanelEnds << returnCode; }
    void beginPresetManager(std::function<void(int)> completion) override { managerEnd = std::move(completion); }
    void beginLibrary(const QStringList& enabledItemIDs,
                      std::function<void(int, const QStringList&)> completion) override {
        libraryGiven = enabledItemIDs;
        libraryEnd = std::move(completion);
    }

    int savePanels = 0;
    QList<int> savePanelEnds;
    std::function<void(int)> managerEnd;
    QStringList libraryGiven;
    std::function<void(int, const QStringList&)> libraryEnd;
};

using TestSupport::writeWholeFile;

QByteArray userPreset(const QString& name, const QString& uuid) {
    // Both values are filled in by one arg() call, so a "%1" or "%2" inside the UUID or name is
    // not replaced again. They go into the JSON unescaped, so neither may hold a quote or a
    // backslash.
    return QStringLiteral(R"({"UUID": "%1", "presetName": "%2", "videosettings": {"videocodec": "apcn"},
                             "audiosettings": {"audiocodec": "lpcm"}, "fileNameTemplate": "{{sourcename}}"})")
        .arg(uuid, name)
        .toUtf8();
}

// A window with its settings pane over a user folder of its own; user presets written before it are listed.
class SavingWindow : public ::testing::Test {
protected:
    // Tests write preset files straight into this folder, some of them before open(), so a missing
    // folder stops the test here.
    void SetUp() override { ASSERT_TRUE(QFileInfo(userFolder()).isDir()); }
    // Destroys the controller while the defaults, ports and sheets it was given are still alive.
    // pane_ points into it and must not be used afterwards.
    void TearDown() override { controller_.reset(); }
    // Kept apart from SetUp() so that a test can first write the preset files the pane is to list.
    void open() {
        controller_ = std::make_unique<XQVanoWindowController>(ports_.windowPorts());
        controller_->setUserDefaults(&defaults_);
        controller_->setThumbnailDrawer([](const XQVKMovieReaderPtr&, const auto&, auto) { return false; });
        controller_->setPresetSheets(sheets_);
        controller_->windowDidLoad();
        // Borrowed: the controller keeps the pane, and pane_ is null until open() has run.
        pane_ = &controller_->loadBatchSettingsPane();
    }
    static QString userFolder() { return XQVanoBatchPreset::userPresetFolder(); }
    static QString userPath(const QString& name) { return QDir(userFolder()).filePath(name); }
    static QStringList userFiles() { return QDir(userFolder()).entryList(QDir::Files); }
    // Gives the first row of that name, or -1. Callers that select the row then assert the current
    // UUID, which catches a name that was not found.
    qint64 rowNamed(const QString& name) const {
        for (qint64 row = 0; row < pane_->presetArray().size(); ++row)
            if (pane_->presetArray()[row]->presetName() == name) return row;
        return -1;
    }
    // Reads the file again on every call, so the checks see what reached the disk and not the
    // pane's objects in memory.
    XQVanoBatchPresetPtr stored(const QString& file) const {
        return XQVanoBatchPreset::presetFromURL(QUrl::fromLocalFile(userPath(file)));
    }

    // Declared first because the data folder and the defaults file are built from its path.
    // Members are destroyed in reverse order, so the directory outlasts both.
    QTemporaryDir folder_;
    TestSupport::ScopedDataDir data_{folder_.filePath("data")};
    Platform::UserDefaults defaults_{folder_.filePath("defaults.ini")};
    FakePorts::Ports ports_;
    std::shared_ptr<FakeSheets> sheets_ = std::make_shared<FakeSheets>();
    std::unique_ptr<XQVanoWindowController> controller_;
    XQVanoBatchSettingsController* pane_ = nullptr;
};

}  // namespace PresetSavingTests

using namespace PresetSavingTests;

TEST_F(SavingWindow, ABuiltInPresetIsSavedAsANewPresetThroughTheSheet) {
    open();
    pane_->setSelectedPreset(rowNamed(kHQ));
    // A built-in preset has a UUID too, so having one is not enough for a preset to be saved in
    // place.
    ASSERT_FALSE(pane_->currentPresetUUID().isEmpty());
    controller_->savePreset();
    EXPECT_EQ(sheets_->savePanels, 1);
    EXPECT_EQ(controller_->presetName(), "ProRes 422 (HQ) (modified)");
    EXPECT_TRUE(userFiles().isEmpty()) << "nothing before the sheet ends";

    // Replaces the suggested "(modified)" name, as typing in the sheet would; the file name and
    // the stored name both follow it.
    controller_->setPresetName("Mine");
    controller_->closeSavePanel("Save");
    // The "Save" button ends the panel with -1002; "Cancel" ends it with 0.
    EXPECT_EQ(sheets_->savePanelEnds, QList<int>({-1002}));
    ASSERT_EQ(userFiles(), QStringList({"Mine.vlpreset"}));
    const XQVanoBatchPresetPtr mine = stored("Mine.vlpreset");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->presetName(), "Mine");
    // The new preset must have an identity of its own, since the pane finds it by UUID after the
    // reload.
    EXPECT_FALSE(mine->UUIDString().isEmpty());
    EXPECT_EQ(pane_->currentPresetUUID(), mine->UUIDString()) << "the pane reloaded and took the new preset";
    EXPECT_EQ(pane_->presetArray()[pane_->selectedPreset()]->presetName(), "Mine");
}

TEST_F(SavingWindow, AUserPresetIsSavedInPlaceKeepingItsNameAndUUID) {
    ASSERT_TRUE(writeWholeFile(userPath("Own.vlpreset"), userPreset("Own", "0WN-1")));
    open();
    pane_->setSelectedPreset(rowNamed("Own"));
    ASSERT_EQ(pane_->currentPresetUUID(), "0WN-1");
    // A name still held from an earlier sheet must not rename a preset that is saved without one;
    // the stored name is checked against this below.
    controller_->setPresetName("left from before");
    // The file was written with "apcn" and without {{reel}}, so finding both new values in it
    // proves that the save rewrote the file from the pane.
    pane_->setVideocodec(XQVKFourCC("apch"));
    pane_->setFileNameTemplate("{{reel}}");
    controller_->savePreset();
    EXPECT_EQ(sheets_->savePanels, 0) << "no sheet";
    EXPECT_EQ(userFiles(), QStringList({"Own.vlpreset"}));
    const XQVanoBatchPresetPtr own = stored("Own.vlpreset");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->presetName(), "Own");
    EXPECT_EQ(own->UUIDString(), "0WN-1");
    EXPECT_EQ(own->videocodec(), XQVKFourCC("apch")) << "the fields follow the pane";
    EXPECT_EQ(own->fileNameTemplate(), "{{reel}}");
    EXPECT_EQ(pane_->currentPresetUUID(), "0WN-1");
}

TEST_F(SavingWindow, CustomAlwaysAsksWithTheLastNameAndCancelStoresNothing) {
    open();
    // The last row is Custom, the one with an empty UUID. With no preset behind it there is
    // nothing to save in place, so the sheet must ask.
    pane_->setSelectedPreset(pane_->presetArray().size() - 1);
    ASSERT_EQ(pane_->currentPresetUUID(), "");
    controller_->savePreset();
    EXPECT_EQ(sheets_->savePanels, 1);
    EXPECT_EQ(controller_->presetName(), "") << "at first the empty text";
    controller_->setPresetName("Typed");
    controller_->closeSavePanel("Cancel");
    EXPECT_EQ(sheets_->savePanelEnds, QList<int>({0}));
    EXPECT_TRUE(userFiles().isEmpty());
    // A second close without an open sheet must do nothing, even though a usable name, "Typed", is
    // still held.
    controller_->closeSavePanel("Save");
    EXPECT_TRUE(userFiles().isEmpty()) << "no sheet is shown any more";

    controller_->savePreset();
    EXPECT_EQ(sheets_->savePanels, 2);
    // Cancel drops the save but not the text: the name typed before it is offered again.
    EXPECT_EQ(controller_->presetName(), "Typed") << "what the sheet last held";
    // An empty name is no name.
    controller_->setPresetName("");
    controller_->closeSavePanel("Save");
    // The fallback name serves for both the file and the presetName inside it.
    ASSERT_EQ(userFiles(), QStringList({"Unnamed Preset.vlpreset"}));
    EXPECT_EQ(stored("Unnamed Preset.vlpreset")->presetName(), "Unnamed Preset");
}

TEST_F(SavingWindow, AUserPresetGoneFromDiskIsMadeAgainUnderItsUUIDAndName) {
    // The file name and the preset name differ on purpose: the preset made again must land in
    // Vanishing.vlpreset, which shows that the new file is named after the preset and not after
    // the lost file.
    ASSERT_TRUE(writeWholeFile(userPath("Gone.vlpreset"), userPreset("Vanishing", "G0NE-1")));
    open();
    pane_->setSelectedPreset(rowNamed("Vanishing"));
    // Removed only after the pane has loaded it, so the preset lives on in memory with its UUID
    // and name while its file is gone.
    ASSERT_TRUE(QFile::remove(userPath("Gone.vlpreset")));
    controller_->savePreset();
    EXPECT_EQ(sheets_->savePanels, 0);
    ASSERT_EQ(userFiles(), QStringList({"Vanishing.vlpreset"}));
    const XQVanoBatchPresetPtr again = stored("Vanishing.vlpreset");
    EXPECT_EQ(again->UUIDString(), "G0NE-1");
    EXPECT_EQ(again->presetName(), "Vanishing");
    EXPECT_EQ(pane_->currentPresetUUID(), "G0NE-1") << "the pane reloaded and kept it";
    // The listed preset must point to the new file, or the next save would look for the old path
    // again.
    EXPECT_EQ(pane_->presetArray()[pane_->selectedPreset()]->presetPath(),
              QUrl::fromLocalFile(userPath("Vanishing.vlpreset")));
}

TEST_F(SavingWindow, AnUnwritableFolderShowsTheWriteErrorAndThePaneKeepsItsValues) {
    open();
    pane_->setSelectedPreset(pane_->presetArray().size() - 1);
    pane_->setFileNameTemplate("{{reel}}_kept");
    // Even for a user with rights over every folder: the preset folder's place is taken by a file.
    ASSERT_TRUE(QDir(userFolder()).removeRecursively());
    // With a plain file where the folder should be, no path below it can be created, whatever
    // rights the user has.
    ASSERT_TRUE(writeWholeFile(userFolder(), "not a folder"));
    int reloads = 0;
    // Set up just before the save, so the reload from open() is not counted and exactly one is
    // expected.
    Platform::ScopedObservation observation(Platform::NotificationCenter::defaultCenter().addObserver(
        XQVanoBatchSettingsController::kPresetReloadNotification, nullptr, [&](const auto&) { ++reloads; }));

    controller_->savePreset();
    controller_->setPresetName("Nowhere");
    controller_->closeSavePanel("Save");
    ASSERT_TRUE(ports_.alerts->details().has_value());
    EXPECT_EQ(ports_.alerts->details()->message(),
              QStringLiteral("Could not write preset to file %1").arg(userPath("Nowhere.vlpreset")));
    EXPECT_EQ(reloads, 1) << "posted all the same";
    // The reload after a failed write must not reset the pane: the unsaved template is still there
    // and the selection is still Custom, so the user can try again.
    EXPECT_EQ(pane_->fileNameTemplate(), "{{reel}}_kept");
    EXPECT_EQ(pane_->currentPresetUUID(), "");
}

TEST_F(SavingWindow, EditingEndsBeforeTheSettingsAreReadForASaveOrAStart) {
    open();
    // The ender is the only place that sets the typed template, so finding it in the stored file
    // proves that editing ended before the settings were read.
    pane_->setSelectedPreset(pane_->presetArray().size() - 1);
    // As the naming field does when the window ends its editing: the typed template reaches the pane.
    controller_->setEditingEnder([this] { pane_->setFileNameTemplate("{{reel}}_typed"); });
    controller_->savePreset();
    controller_->setPresetName("Typed");
    controller_->closeSavePanel("Save");
    EXPECT_EQ(stored("Typed.vlpreset")->fileNameTemplate(), "{{reel}}_typed");

    // File > Convert All: the pane's start ends the editing first too.
    pane_->setFileNameTemplate("{{sourcename}}");
    // Convert All needs a clip in the list. The clip's file does not exist; only the start of the
    // batch matters here.
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(folder_.filePath("a.mov"))));
    controller_->addClipsInArray({clip}, {});
    XQVanoWindowActions actions(*controller_);
    // Brings the enabled states up to date after the clip was added; trigger() does nothing on a
    // disabled QAction.
    actions.validateActions();
    int ended = 0;
    // Replaces the first ender with a counter, so the saves above do not count towards the one
    // call expected.
    controller_->setEditingEnder([&] { ++ended; });
    actions.action(XQVanoWindowActions::startBatchForAllClips)->trigger();
    EXPECT_EQ(ended, 1);
}

TEST_F(SavingWindow, ThePresetManagerEndingAlwaysReloadsThePane) {
    open();
    controller_->managePresets();
    ASSERT_TRUE(sheets_->managerEnd);
    ASSERT_TRUE(writeWholeFile(userPath("Imported.vlpreset"), userPreset("Imported", "1MP-1")));
    // The file is already on disk, but the pane does not watch the folder: the list changes when
    // the manager ends.
    EXPECT_EQ(rowNamed("Imported"), -1);
    sheets_->managerEnd(-1002);
    EXPECT_NE(rowNamed("Imported"), -1);
    ASSERT_TRUE(QFile::remove(userPath("Imported.vlpreset")));
    controller_->managePresets();
    // The first round ended with -1002 and added a preset; this one ends with 0 and removes it, so
    // the reload depends on neither the code nor the kind of change.
    sheets_->managerEnd(0);
    EXPECT_EQ(rowNamed("Imported"), -1) << "with any code";
}

TEST_F(SavingWindow, TheFeatureSheetGetsAndSetsThePanesFlags) {
    open();
    // Overlay is switched on before the LUT, yet the LUT comes first in the list handed over: the
    // order does not follow the order of switching.
    pane_->setEnableOverlayOptions(true);
    pane_->setEnableLUTOptions(true);
    controller_->showLibrary();
    EXPECT_EQ(sheets_->libraryGiven,
              QStringList({"com.vuvezezovuzu.vellorin.lutenable", "com.vuvezezovuzu.vellorin.overlay"}))
        << "in the table's order";

    // Forgets the two switches made above, so that the undo below can only take back what the
    // sheet changed.
    controller_->undoManager().removeAllActions();
    // The returned list is the whole new state, not an addition: retiming goes on, while LUT and
    // overlay, which are not in it, go off.
    sheets_->libraryEnd(-1002, {"com.vuvezezovuzu.vellorin.retiming"});
    QStringList on;
    // Walks the whole feature table, so a flag wrongly left on shows up even if the test does not
    // name it.
    for (const XQVanoFeatureFlags::Feature& feature : XQVanoFeatureFlags::kFeatures)
        if (pane_->valueForKey(feature.paneKey).toBool()) on << feature.paneKey;
    EXPECT_EQ(on, QStringList({"enableRetimingOptions"}));
    // Three flags changed, and a single undo must restore all three.
    controller_->undoManager().undo();
    EXPECT_TRUE(pane_->enableLUTOptions() && pane_->enableOverlayOptions() && !pane_->enableRetimingOptions())
        << "one step of the history";

    // Ended otherwise, the sheet hands back the list it was given: nothing changes.
    controller_->showLibrary();
    const QStringList given = sheets_->libraryGiven;
    sheets_->libraryEnd(0, given);
    EXPECT_TRUE(pane_->enableLUTOptions() && pane_->enableOverlayOptions() && !pane_->enableRetimingOptions());
}

TEST_F(SavingWindow, TheCommandsNeedTheSheetsAndThePane) {
    open();
    XQVanoWindowActions actions(*controller_);
    actions.validateActions();
    for (const QString& command :
         {XQVanoWindowActions::savePreset, XQVanoWindowActions::managePresets, XQVanoWindowActions::showLibrary})
        EXPECT_TRUE(actions.action(command)->isEnabled()) << command.toStdString();
    actions.action(XQVanoWindowActions::showLibrary)->trigger();
    // The stored completion shows that the triggered command went all the way to the sheets port.
    EXPECT_TRUE(sheets_->libraryEnd);
    controller_->setPresetSheets(nullptr);
    // The enabled state is worked out in validateActions(), so it is run again once the sheets are
    // gone.
    actions.validateActions();
    EXPECT_FALSE(actions.action(XQVanoWindowActions::savePreset)->isEnabled());
}

namespace PresetSavingTests {

// A size of 2 needs 2 x 2 x 2 = 8 rows, with red changing fastest. Each corner maps to itself, so
// the table is a valid LUT that changes no colour.
const QByteArray kCube = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// A tag of the menu other than its first (which is mostly "source" or "off").
qint64 second(const XQVanoMenuItems& items) { return items.value(1).tag; }

// Every section on with values other than the defaults.
void fillEverySection(XQVanoBatchSettingsController& pane, const QString& lutPath) {
    namespace Menus = XQVanoBatchSettingsMenus;
    pane.setVideocodec(XQVKFourCC("avc1"));
    pane.setAudiocodec(XQVKFourCC("aac "));
    pane.setDestinationFileFormatType(3);
    pane.setFileNameTemplate("{{reel}}_{{sourcename}}_saved");
    pane.setEnableRetimingOptions(true);
    pane.setFramerate(second(Menus::framerateItems()));
    pane.setEnableLUTOptions(true);
    // The file must exist and parse as a LUT before this call. A failed ASSERT leaves only this
    // helper: the test goes on, with the sections below unset.
    ASSERT_TRUE(pane.setLutURL(QUrl::fromLocalFile(lutPath)));
    pane.setEnableScalingOptions(true);
    pane.setSelectedFrameSize(kXQVKFrameFormat1280x720);
    pane.setSelectedScalingMode(second(Menus::scalingModeItems()));
    pane.setSelectedScalingQuality(second(Menus::scalingQualityItems()));
    pane.setEnableH264Options(true);
    pane.setH264Profile(second(Menus::profileItems()));
    pane.setEntropyCoding(second(Menus::entropyItems()));
    // An uneven number, like the 1.5 below, makes a value that was lost and replaced by a default
    // easy to tell apart.
    pane.setTargetBitRate(4321);
    pane.setKeyFrameDuration(1.5f);
    pane.setEnableColorConversion(true);
    pane.setTargetColorspace(second(Menus::colorspaceItems()));
    pane.setEnableOverlayOptions(true);
    pane.setOverlayItems({QVariantMap{{"type", "text"}, {"text", "Saved"}}});
    pane.setEnableStripEmptyAudio(true);
    pane.stripAudioOptions(1);
    pane.setStripAudioTrackCountValue(2);
    pane.setEnableTimecodeOverwrite(true);
    pane.setTimecodeOverwriteMode(second(Menus::timecodeOverwriteModeItems()));
    pane.setEnableMirrorSource(true);
    pane.setMirrorStyle(kXQVanoMirrorStyleDown);
    pane.setMirrorSourceDepth(2);
    pane.setMirrorAfterDepth(1);
}

}  // namespace PresetSavingTests

TEST_F(SavingWindow, EveryFieldPresetsKeepSurvivesASaveAndWhatTheyLeaveOutStaysOut) {
    const QString lut = folder_.filePath("look.cube");
    ASSERT_TRUE(writeWholeFile(lut, kCube));
    open();
    pane_->setSelectedPreset(pane_->presetArray().size() - 1);
    fillEverySection(*pane_, lut);
    // Set so that its absence from the file means something: an empty destination would be missing
    // anyway.
    pane_->setDestinationFolderURL(QUrl::fromLocalFile(folder_.path()));
    // Taken before the save, this snapshot is what both the file and the reloaded pane are
    // measured against.
    const XQVanoBatchSettingsPtr before = pane_->retrieveCurrentBatchSettings();
    before->setEnableIconikMultichannelAACMode(true);

    controller_->savePreset();
    controller_->setPresetName("Everything");
    controller_->closeSavePanel("Save");
    const XQVanoBatchPresetPtr saved = stored("Everything.vlpreset");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->lutContents(), kCube) << "the LUT file's bytes go with it";

    // The command line's road from the file, and the window's (the pane took the new preset on reload).
    const XQVanoBatchSettingsPtr read = saved->getBatchSettings();
    const XQVanoBatchSettingsPtr applied = pane_->retrieveCurrentBatchSettings();
    // Makes sure the pane has really switched to the saved preset; otherwise the comparison below
    // would only look at the old Custom values.
    EXPECT_EQ(applied->presetUUID(), saved->UUIDString());
    int compared = 0;
    for (const XQVanoBatchSettingRow& row : XQVanoBatchSettingsTable()) {
        // Rows without a file key are not kept in presets. The UUID and name are skipped because
        // the save itself gives the preset new ones.
        if (!row.presetFileKey || QString(row.key) == "presetUUID" || QString(row.key) == "presetName") continue;
        EXPECT_EQ(row.get(*read), row.get(*before)) << row.key << " read back";
        EXPECT_EQ(row.get(*applied), row.get(*before)) << row.key << " applied to the pane";
        ++compared;
    }
    // Guards against a loop that passes because it skipped nearly every row.
    EXPECT_GE(compared, 30);

    // Left out: the destination, the display size, the parsed LUT, the multichannel AAC mode.
    QFile file(userPath("Everything.vlpreset"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    // The search is case-sensitive and covers values as well as keys, so the names and texts used
    // in this test must not contain these words. The quote after LUT limits that match to strings
    // ending in LUT.
    for (const char* absent : {"destination", "Display", "display", "Iconik", "LUT\""})
        EXPECT_FALSE(json.contains(absent)) << absent;
    EXPECT_FALSE(read->destinationFolderURL().isValid() && !read->destinationFolderURL().isEmpty());
    EXPECT_FALSE(read->enableIconikMultichannelAACMode());

    // Saved in place with its LUT file gone: the URL stays, without contents.
    ASSERT_TRUE(QFile::remove(lut));
    // The reload made "Everything" the current preset, so this save needs no sheet and the panel
    // count stays at 1.
    controller_->savePreset();
    EXPECT_EQ(sheets_->savePanels, 1) << "in place";
    const XQVanoBatchPresetPtr again = stored("Everything.vlpreset");
    EXPECT_EQ(again->lutURL(), QUrl::fromLocalFile(lut));
    // The bytes come from the LUT file at the time of the save; those stored by the first save are
    // not carried over.
    EXPECT_TRUE(again->lutContents().isEmpty());
}
