// The main window's preset and feature sheets on a real display, by real clicks and keys: the pane's "+" opens the
// feature sheet, whose confirmation shows the sections chosen; the preset manager lists built-in presets with their
// lock and the user's, and renames one in its cell; the save sheet proposes "%@ (modified)" for a built-in preset;
// and a template typed into the naming field counts, without leaving it, for Save Preset and for File › Convert
// All. One test case: each costs an X server.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include "CardFolder.h"
#include "Vano/MainWindow/Core/XQVanoWindowActions.h"
#include "Vano/MainWindow/XQVanoLibraryManagerWindow.h"
#include "Vano/MainWindow/XQVanoPresetSheetWidgets.h"
#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vano/Settings/XQTokenField.h"
#include "Vano/Settings/XQVanoBatchSettingsView.h"
#include "Vano/Settings/XQVanoPresetManagerWindow.h"
#include "WindowOnDisplay.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/ScopedDataDir.h"
#include "tests/support/Screenshot.h"

namespace PresetSheetsOnDisplay {

using CardFolder::waitUntil;
using namespace WindowOnDisplayTests;

bool click(const QWidget& widget) { return xdotool(moveTo(widget) + QStringList{"click", "1"}); }

bool shownOnScreen(QWidget* widget) {
    return widget && widget->isVisible() && widget->windowHandle() && widget->windowHandle()->isExposed();
}

XQVanoBatchPresetPtr stored(const QString& file) {
    return XQVanoBatchPreset::presetFromURL(
        QUrl::fromLocalFile(QDir(XQVanoBatchPreset::userPresetFolder()).filePath(file)));
}

}  // namespace PresetSheetsOnDisplay

using namespace PresetSheetsOnDisplay;

TEST(PresetSheetsOnDisplay, FeatureSheetPresetManagerAndSaveSheetByRealInput) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QTemporaryDir tree;
    const TestSupport::ScopedDataDir data(tree.filePath("data"));
    const QDir user(XQVanoBatchPreset::userPresetFolder());
    ASSERT_TRUE(QDir().mkpath(tree.filePath("out")));
    ASSERT_TRUE(TestSupport::writeWholeFile(
        user.filePath("Mine.vlpreset"),
        R"({"UUID": "M1NE", "presetName": "My Preset", "videosettings": {"videocodec": "apco"}})"));
    TestSupport::ClipSpec spec;
    spec.width = 160;
    spec.height = 90;
    spec.frames = 4;
    const QString clip = tree.filePath("clip.mov");
    ASSERT_TRUE(QFile::copy(TestSupport::makeClip(spec), clip));

    Platform::UserDefaults defaults(tree.filePath("defaults.ini"));
    WindowApplication application;
    std::unique_ptr<XQVanoWindow> window = makeWindow(defaults, application);
    XQVanoWindowController& controller = window->controller();
    XQVanoBatchSettingsController& pane = window->batchSettingsController();
    XQVanoBatchSettingsView& view = *window->batchSettingsView();
    XQVanoPresetSheetWidgets& sheets = window->presetSheets();
    window->resize(1280, 800);
    window->move(20, 20);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return shownOnScreen(window.get()); }, 10000));
    settle();

    // The "+" opens the feature sheet; LUT and overlays ticked and confirmed show their sections.
    ASSERT_FALSE(pane.enableLUTOptions() || pane.enableOverlayOptions());
    ASSERT_TRUE(click(*view.view("addSectionButton")));
    ASSERT_TRUE(waitUntil([&] { return shownOnScreen(sheets.library()); }, 10000));
    XQVanoLibraryManagerWindow* library = sheets.library();
    settle();
    const auto tick = [&](const QString& name) {
        for (QCheckBox* box : library->findChildren<QCheckBox*>())
            if (box->accessibleName() == name) return click(*box);
        ADD_FAILURE() << "no check box named " << name.toStdString();
        return false;
    };
    ASSERT_TRUE(tick("LUT"));
    ASSERT_TRUE(tick("Video Overlays"));
    settle();
    TestSupport::keepScreenshot(*library, "FeatureSheet");
    ASSERT_TRUE(click(*library->addButton()));
    ASSERT_TRUE(waitUntil([&] { return !sheets.library(); }, 10000)) << "the sheet ended and went";
    EXPECT_TRUE(pane.enableLUTOptions());
    EXPECT_TRUE(pane.enableOverlayOptions());
    EXPECT_FALSE(pane.enableRetimingOptions());
    settle();
    EXPECT_TRUE(view.view("lutHeaderView")->isVisible());
    EXPECT_TRUE(view.view("overlaySettingsHeaderView")->isVisible());
    EXPECT_FALSE(view.view("retimingHeaderView")->isVisible());
    TestSupport::keepScreenshot(*window, "FeatureSheetConfirmed");

    // The manager: built-in presets with the lock and the user's; a rename in the cell rewrites that file under the
    // new name.
    ASSERT_TRUE(click(*view.view("managePresetsButton")));
    ASSERT_TRUE(waitUntil([&] { return shownOnScreen(sheets.presetManager()); }, 10000));
    XQVanoPresetManagerWindow* manager = sheets.presetManager();
    QTreeView* table = manager->table();
    settle();
    int mine = -1;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        if (table->model()->index(row, 0).data().toString() == "My Preset") mine = row;
    ASSERT_GE(mine, 0);
    const QModelIndex mineIndex = table->model()->index(mine, 0);
    table->scrollTo(mineIndex);
    settle();
    TestSupport::keepScreenshot(*manager, "PresetManager");
    const QRect cell = table->visualRect(mineIndex);
    ASSERT_TRUE(xdotool(moveTo(*table->viewport(), cell.center()) + QStringList{"click", "1"}));
    settle();
    EXPECT_TRUE(manager->deleteButton()->isEnabled()) << "a user's preset selected";
    // The pointer is there already (a move there with --sync would wait for a motion that never comes).
    ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(waitUntil([&] { return table->indexWidget(mineIndex) || table->findChild<QLineEdit*>(); }, 5000));
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Renamed Preset"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    // The file follows the name.
    ASSERT_TRUE(waitUntil(
        [&] {
            const XQVanoBatchPresetPtr renamed = stored("Renamed Preset.vlpreset");
            return renamed && renamed->presetName() == "Renamed Preset";
        },
        10000));
    EXPECT_EQ(stored("Mine.vlpreset"), nullptr);
    ASSERT_TRUE(click(*manager->okButton()));
    ASSERT_TRUE(waitUntil([&] { return !sheets.presetManager(); }, 10000));
    bool listed = false;
    for (const XQVanoBatchPresetPtr& preset : pane.presetArray()) listed |= preset->presetName() == "Renamed Preset";
    EXPECT_TRUE(listed) << "the pane read the presets again when the manager closed";

    // A built-in preset: the save sheet proposes "%@ (modified)"; Save stores it as the user's.
    qint64 hq = -1;
    for (qint64 row = 0; row < pane.presetArray().size(); ++row)
        if (pane.presetArray()[row]->presetName() == "ProRes 422 (HQ)") hq = row;
    ASSERT_GE(hq, 0);
    pane.setSelectedPreset(hq);
    settle();
    ASSERT_TRUE(click(*view.view("savePresetButton")));
    ASSERT_TRUE(waitUntil([&] { return shownOnScreen(sheets.savePanel()); }, 10000));
    XQVanoPresetSaveSheet* save = sheets.savePanel();
    EXPECT_EQ(save->nameField()->text(), "ProRes 422 (HQ) (modified)");
    settle();
    TestSupport::keepScreenshot(*save, "SaveSheet");
    ASSERT_TRUE(click(*save->saveButton()));
    ASSERT_TRUE(waitUntil([&] { return !save->isVisible(); }, 10000));
    const XQVanoBatchPresetPtr modified = stored("ProRes 422 (HQ) (modified).vlpreset");
    ASSERT_NE(modified, nullptr);
    EXPECT_EQ(pane.currentPresetUUID(), modified->UUIDString());

    // Editing ends first: a template typed into the naming field, still being edited, counts for Save Preset
    // (its shortcut) and for File › Convert All.
    pane.setSelectedPreset(pane.presetArray().size() - 1);
    pane.setEnableLUTOptions(false);
    pane.setEnableOverlayOptions(false);
    pane.setDestinationFolderURL(QUrl::fromLocalFile(tree.filePath("out")));
    settle();
    auto* naming = view.viewAs<XQTokenField>("fileNameTemplateField");
    ASSERT_TRUE(click(*naming));
    ASSERT_TRUE(xdotool({"key", "ctrl+End"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "_typed"}));
    settle();
    ASSERT_TRUE(naming->hasFocus());
    EXPECT_EQ(pane.fileNameTemplate(), "{{sourcename}}") << "not handed on while being edited";
    ASSERT_TRUE(xdotool({"key", "ctrl+s"}));
    ASSERT_TRUE(waitUntil([&] { return shownOnScreen(sheets.savePanel()); }, 10000));
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Typed"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitUntil([&] { return stored("Typed.vlpreset") != nullptr; }, 10000));
    EXPECT_EQ(stored("Typed.vlpreset")->fileNameTemplate(), "{{sourcename}}_typed");

    controller.appendNewSourceClipsWithURLArray({QUrl::fromLocalFile(clip)});
    ASSERT_TRUE(
        waitUntil([&] { return controller.sourceClips().size() == 1 && controller.sourceClips()[0]->clipLoaded(); }));
    ASSERT_TRUE(xdotool({"click", "1"}));  // the pointer is over the field still
    ASSERT_TRUE(xdotool({"key", "ctrl+End"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "_conv"}));
    settle();
    ASSERT_TRUE(naming->hasFocus());
    QAction* convertAll = window->windowActions().action(XQVanoWindowActions::startBatchForAllClips);
    window->windowActions().validateActions();
    ASSERT_TRUE(convertAll->isEnabled());
    convertAll->trigger();  // as the File menu's item does, the focus left where it is
    const QString output = QDir(tree.filePath("out")).filePath("clip_typed_conv.mov");
    EXPECT_TRUE(
        waitUntil([&] { return controller.scheduler().batchProgressDescription() == "Conversion complete."; }, 120000))
        << controller.scheduler().batchProgressDescription().toStdString();
    EXPECT_TRUE(QFile::exists(output)) << QDir(tree.filePath("out")).entryList().join(", ").toStdString();
    window->close();
}
