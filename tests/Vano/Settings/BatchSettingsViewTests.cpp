// The batch settings pane on screen, offscreen: frames as the layout pass computes them, sections shown and
// hidden by their toggles and close buttons, the menus bound to the controller (a codec change moving the
// container, undone in one step), the panels, and what the menus allow reaching the pre-flight.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <tuple>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "TLVSharedModels/Alert.h"
#include "Vano/Look/XQStyledMenuItemHosts.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Settings/Core/XQFileNameTemplateToTokenTransformer.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"
#include "Vano/Settings/XQVanoBatchSettingsView.h"
#include "tests/support/Screenshot.h"

namespace {

using Pane = XQVanoBatchSettingsController;
namespace Pass = XQVanoBatchSettingsLayoutPass;

// Chooses the item of that title as a click does.
void choose(QComboBox* combo, const QString& title) {
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

class PaneView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        qputenv("VELLORIN_DATA_DIR", folder_.filePath("data").toUtf8());
        defaults_ = std::make_unique<Platform::UserDefaults>(folder_.filePath("prefs.ini"));
        XQVanoBatchSettingsPorts ports;
        ports.alerts = alerts_;
        ports.defaults = defaults_.get();
        pane_ = std::make_unique<Pane>(std::move(ports));
        pane_->awakeFromNib();
        window_ = std::make_unique<QWidget>();
        QPalette colours = window_->palette();
        colours.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
        colours.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
        window_->setPalette(colours);
        window_->setAutoFillBackground(true);
        // The program registers the naming field's transformer when it starts; the test does it here.
        registerFileNameTemplateToTokenTransformer();
        view_ = new XQVanoBatchSettingsView(*pane_, window_.get());
        pane_->setUndoManager(&undo_);
        window_->resize(380, 900);
        view_->resize(380, 900);
        window_->show();
        QApplication::processEvents();
    }

    void selectPreset(const QString& name) {
        auto* presets = view_->viewAs<QComboBox>("presetPopup");
        choose(presets, name);
        ASSERT_EQ(pane_->presetArray()[pane_->selectedPreset()]->presetName(), name);
        QApplication::processEvents();
    }

    // Every view shows exactly when the last pass placed it, where it placed it.
    void expectFramesOfTheLastPass() {
        const XQVanoBatchSettingsLayout& layout = view_->lastLayout();
        for (const QString& name : Pass::allViews()) {
            QWidget* widget = view_->view(name);
            ASSERT_NE(widget, nullptr) << name.toStdString();
            EXPECT_EQ(widget->isVisibleTo(view_), layout.isShown(name)) << name.toStdString();
            if (!layout.isShown(name)) continue;
            const QRectF frame = layout.frames[name];
            const QRect geometry = widget->geometry();
            EXPECT_LE(std::abs(geometry.x() - frame.x()), 1.0) << name.toStdString();
            EXPECT_LE(std::abs(geometry.y() - frame.y()), 1.0) << name.toStdString();
            EXPECT_LE(std::abs(geometry.width() - frame.width()), 1.0) << name.toStdString();
            EXPECT_LE(std::abs(geometry.height() - frame.height()), 1.0) << name.toStdString();
        }
    }

    QTemporaryDir folder_;
    std::unique_ptr<Platform::UserDefaults> defaults_;
    std::shared_ptr<TLVSharedModels::AlertPresenter> alerts_ = TLVSharedModels::AlertPresenter::make();
    Platform::UndoManager undo_;
    std::unique_ptr<Pane> pane_;
    std::unique_ptr<QWidget> window_;
    XQVanoBatchSettingsView* view_ = nullptr;
};

TEST_F(PaneView, SectionsFollowTheirTogglesAndCloseButtons) {
    expectFramesOfTheLastPass();
    EXPECT_FALSE(view_->view("lutHeaderView")->isVisibleTo(view_));

    // The "+" and the preset row's buttons run the window's commands they are given, enabled as those are.
    auto* add = view_->view("additionalOptionsHeaderView")->findChild<QToolButton*>("addSectionButton");
    ASSERT_NE(add, nullptr);
    QAction save, manage, library;
    int saved = 0, managed = 0, shown = 0;
    QObject::connect(&save, &QAction::triggered, [&] { ++saved; });
    QObject::connect(&manage, &QAction::triggered, [&] { ++managed; });
    QObject::connect(&library, &QAction::triggered, [&] { ++shown; });
    manage.setEnabled(false);
    view_->setCommandActions(&save, &manage, &library);
    add->click();
    view_->viewAs<QToolButton>("savePresetButton")->click();
    EXPECT_FALSE(view_->view("managePresetsButton")->isEnabled());
    manage.setEnabled(true);
    EXPECT_TRUE(view_->view("managePresetsButton")->isEnabled());
    view_->viewAs<QToolButton>("managePresetsButton")->click();
    EXPECT_EQ(std::tuple(saved, managed, shown), std::tuple(1, 1, 1));
    EXPECT_EQ(view_->view("savePresetButton")->accessibleName(), "Save Preset");
    EXPECT_EQ(view_->view("managePresetsButton")->accessibleName(), "Manage Presets");

    // Sections switched on in any order appear in their fixed order.
    static const char* const flags[] = {"enableStripEmptyAudio", "enableRetimingOptions",   "enableScalingOptions",
                                        "enableOverlayOptions",  "enableColorConversion",   "enableLUTOptions",
                                        "enableH264Options",     "enableTimecodeOverwrite", "enableMirrorSource"};
    for (int index : {8, 2, 5, 0, 7, 1, 4, 6, 3}) pane_->setValueForKey(flags[index], true);
    QApplication::processEvents();
    EXPECT_TRUE(pane_->enableMirrorSource());
    EXPECT_TRUE(pane_->enableScalingOptions());
    expectFramesOfTheLastPass();
    qreal previous = 0;
    for (const QStringList& section : Pass::sectionViews()) {
        const QRect header = view_->view(section.first())->geometry();
        EXPECT_GT(header.top(), previous) << section.first().toStdString();
        previous = header.top();
    }
    // The mirror section opens on "Clip Up", its depth row showing.
    EXPECT_EQ(view_->viewAs<QComboBox>("mirrorStylePopup")->currentText(), "Clip Up");
    EXPECT_TRUE(view_->view("mirrorSourceDepthField")->isVisibleTo(view_));
    EXPECT_FALSE(view_->view("mirrorAfterDepthField")->isVisibleTo(view_));
    choose(view_->viewAs<QComboBox>("mirrorStylePopup"), "Root Down");
    EXPECT_EQ(pane_->mirrorStyle(), XQVKFourCC("mcdn"));
    EXPECT_TRUE(view_->view("mirrorAfterDepthField")->isVisibleTo(view_));
    EXPECT_FALSE(view_->view("mirrorSourceDepthField")->isVisibleTo(view_));

    // A custom size shows its fields; a custom colour space its three rows.
    choose(view_->viewAs<QComboBox>("frameSizePopup"), "Custom");
    EXPECT_TRUE(view_->view("customFrameWidthField")->isVisibleTo(view_));
    pane_->setTargetColorspace(XQVKFourCC("xxxx"));
    EXPECT_TRUE(view_->view("colorMatrixPopup")->isVisibleTo(view_));
    EXPECT_EQ(view_->viewAs<QComboBox>("colorspacePopup")->currentIndex(), -1);
    expectFramesOfTheLastPass();
    window_->resize(380, static_cast<int>(view_->lastLayout().height));
    view_->resize(380, static_cast<int>(view_->lastLayout().height));
    QApplication::processEvents();
    TestSupport::keepScreenshot(*window_, "settings-pane-all-sections");

    // A custom width out of range is refused and the stored one stays.
    auto* width = view_->viewAs<QLineEdit>("customFrameWidthField");
    width->setText("1920");
    emit width->editingFinished();
    EXPECT_EQ(pane_->customFrameWidth(), 1920u);
    width->setText("");
    width->insert("40000");
    emit width->editingFinished();
    EXPECT_EQ(pane_->customFrameWidth(), 1920u);
    EXPECT_EQ(width->text(), "1920");

    // The close buttons switch their sections off one by one.
    for (const QStringList& section : Pass::sectionViews()) {
        auto* close = view_->view(section.first())->findChild<QToolButton*>(section.first() + "Close");
        ASSERT_NE(close, nullptr) << section.first().toStdString();
        close->click();
        QApplication::processEvents();
        EXPECT_FALSE(view_->view(section.first())->isVisibleTo(view_)) << section.first().toStdString();
    }
    EXPECT_FALSE(pane_->enableLUTOptions());
    EXPECT_FALSE(pane_->enableMirrorSource());
    expectFramesOfTheLastPass();
    EXPECT_EQ(view_->view("convertAllButton")->y(),
              qRound(view_->lastLayout().frames["additionalOptionsHeaderView"].bottom() + 24));

    // The radio buttons are one group with ids 0 and 1.
    QButtonGroup* group = view_->stripAudioGroup();
    EXPECT_EQ(group->id(view_->viewAs<QRadioButton>("stripSilentAudioToggle")), 0);
    EXPECT_EQ(group->id(view_->viewAs<QRadioButton>("stripTracksAudioToggle")), 1);
    view_->viewAs<QRadioButton>("stripTracksAudioToggle")->click();
    EXPECT_EQ(pane_->stripAudioSetting(), 1u);
    pane_->setStripAudioSetting(0);
    EXPECT_TRUE(view_->viewAs<QRadioButton>("stripSilentAudioToggle")->isChecked());
}

TEST_F(PaneView, MenusBindToTheControllerAndTheContainerFollowsTheCodec) {
    selectPreset("ProRes 422 (HQ)");
    EXPECT_EQ(view_->viewAs<QComboBox>("videoPopup")->currentText(), "Apple ProRes 422 (HQ)");
    TestSupport::keepScreenshot(*window_, "settings-pane-prores-422-hq");
    selectPreset("H.264 MP4");
    EXPECT_EQ(view_->viewAs<QComboBox>("videoPopup")->currentText(), "H.264");
    EXPECT_EQ(view_->viewAs<QComboBox>("destFormatPopup")->currentText(), "Mpeg (.mp4)");
    TestSupport::keepScreenshot(*window_, "settings-pane-h264-mp4");

    // A DNx preset in MXF; choosing H.264 moves the container to QuickTime, and one undo brings both back.
    selectPreset("DNxHR HQ MXF");
    const std::optional<qint64> dnx = pane_->videocodec();
    const std::optional<qint64> mxf = pane_->destinationFileFormatType();
    ASSERT_TRUE(mxf && *mxf != 0);
    auto* formats = view_->viewAs<QComboBox>("destFormatPopup");
    EXPECT_TRUE(XQStyledMenuItemDelegate::isItemEnabled(*formats, formats->currentIndex()));
    choose(view_->viewAs<QComboBox>("videoPopup"), "H.264");
    EXPECT_EQ(pane_->destinationFileFormatType(), 0);
    EXPECT_EQ(formats->currentText(), "QuickTime (.mov)");
    EXPECT_FALSE(XQStyledMenuItemDelegate::isItemEnabled(*formats, formats->findText("OP1a (.mxf)")));
    EXPECT_TRUE(XQStyledMenuItemDelegate::isItemEnabled(*formats, formats->findText("Mpeg (.mp4)")));
    QApplication::processEvents();
    undo_.undo();
    EXPECT_EQ(pane_->videocodec(), dnx);
    EXPECT_EQ(pane_->destinationFileFormatType(), mxf);
    EXPECT_EQ(formats->currentIndex(), formats->findData(QVariant(static_cast<quint32>(*mxf))));
    // What the pane set is the list's selected item, which readers say.
    const auto selectedRows = [](QComboBox* combo) {
        QList<int> rows;
        for (const QModelIndex& index : combo->view()->selectionModel()->selectedIndexes()) rows << index.row();
        return rows;
    };
    EXPECT_EQ(selectedRows(formats), QList<int>{formats->currentIndex()});

    // The Rec 2020 spaces' matrix shows; 'ffmp' shows nothing rather than a wrong codec.
    pane_->setTargetColorspace(16);
    EXPECT_EQ(view_->viewAs<QComboBox>("colorMatrixPopup")->currentData().toUInt(), 9u);
    pane_->setVideocodec(XQVKFourCC("ffmp"));
    EXPECT_EQ(view_->viewAs<QComboBox>("videoPopup")->currentIndex(), -1);
    EXPECT_TRUE(selectedRows(view_->viewAs<QComboBox>("videoPopup")).isEmpty());

    // A preset reload where the current preset has gone selects "Custom", the last item.
    pane_->reloadPresetPopups();
    Platform::NotificationCenter::defaultCenter().post(Pane::kPresetReloadNotification);
    QApplication::processEvents();
    auto* presets = view_->viewAs<QComboBox>("presetPopup");
    EXPECT_EQ(presets->count(), pane_->presetArray().size());
    EXPECT_EQ(selectedRows(presets), QList<int>{presets->currentIndex()});

    // The suggestions insert one pill each and keep their four items.
    auto* suggestions = view_->viewAs<QComboBox>("fileNameTemplateSuggestionsPopup");
    const QString before = pane_->fileNameTemplate();
    choose(suggestions, suggestions->itemText(1));
    EXPECT_EQ(pane_->fileNameTemplate(), before + "{{autoincrement}}");
    EXPECT_EQ(suggestions->count(), 4);
    EXPECT_EQ(suggestions->currentIndex(), -1);

    // The menu shows each suggestion as the field shows it, a pill around the token's name: an outline left
    // and right of the words, in the text's colour. A reader hears the words.
    suggestions->showPopup();
    QApplication::processEvents();
    QAbstractItemView* list = suggestions->view();
    const QRect first = list->visualRect(list->model()->index(0, 0));
    const QImage shown = list->viewport()->grab(first).toImage();
    TestSupport::keepScreenshot(*list->window(), QStringLiteral("file-name-suggestions-offscreen"));
    suggestions->hidePopup();
    // Words make no long line across a row of pixels; a pill's top and bottom edges do.
    const QColor background = shown.pixelColor(shown.width() - 1, shown.height() / 2);
    int edges = 0;
    for (int y = 0; y < shown.height(); ++y) {
        int run = 0, longest = 0;
        for (int x = 0; x < shown.width(); ++x) {
            run = std::abs(shown.pixelColor(x, y).lightness() - background.lightness()) > 40 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        edges += longest >= 30 ? 1 : 0;
    }
    EXPECT_GE(edges, 2) << "a pill's top and bottom edges";
    EXPECT_EQ(suggestions->itemText(0), "Source Name");
}

TEST_F(PaneView, WhatTheMenusAllowButTheContainerCannotHoldEndsInThePreflight) {
    choose(view_->viewAs<QComboBox>("videoPopup"), "H.264");
    choose(view_->viewAs<QComboBox>("audioPopup"), "Uncompressed (PCM)");
    choose(view_->viewAs<QComboBox>("destFormatPopup"), "Mpeg (.mp4)");
    ASSERT_EQ(pane_->destinationFileFormatType(), 3);
    const XQVanoBatchSettingsPtr settings = pane_->retrieveCurrentBatchSettings();
    const XQVanoOutputFileErrors expected = XQVanoBatchBuilder::audioNotCompatibleWithContainer(*settings);
    ASSERT_FALSE(expected.empty());
    // The problem is the settings' own: the pre-flight finds it before any clip is looked at.

    QTemporaryDir out;
    settings->setDestinationFolderURL(QUrl::fromLocalFile(out.path()));
    XQVanoBatchBuilder builder;
    builder.setBatchSettings(settings);
    EXPECT_FALSE(builder.testOutputFiles());
    bool found = false;
    for (const auto& problem : builder.errorList()) {
        found |= problem.isFatal() && problem.errorDomain() == expected.front().errorDomain() &&
                 problem.errorDescription() == expected.front().errorDescription();
    }
    EXPECT_TRUE(found);
}

TEST_F(PaneView, ThePanels) {
    // The folder panel carries the check box; checked and confirmed, the source folder is used.
    QFileDialog* folder = view_->chooseDestinationFolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->testOption(QFileDialog::DontUseNativeDialog));
    auto* useSource = folder->findChild<QCheckBox*>("useSourceFolderCheckbox");
    ASSERT_NE(useSource, nullptr);
    EXPECT_EQ(useSource->text(), "Use Source Folder");
    folder->setDirectory(folder_.path());
    folder->selectFile(folder_.path());
    TestSupport::keepScreenshot(*folder, "settings-pane-folder-panel");
    useSource->setChecked(false);
    QMetaObject::invokeMethod(folder, "accept");
    QApplication::processEvents();
    EXPECT_FALSE(pane_->useSourceFolder());
    EXPECT_EQ(pane_->destinationFolderURL().toLocalFile().chopped(0), QDir(folder_.path()).absolutePath());

    folder = view_->chooseDestinationFolder();
    folder->findChild<QCheckBox*>("useSourceFolderCheckbox")->setChecked(true);
    folder->reject();
    QApplication::processEvents();
    EXPECT_FALSE(pane_->useSourceFolder());
    EXPECT_FALSE(pane_->destinationFolderURL().isEmpty());

    // The LUT panel filters by the kit's formats; a cancel changes nothing.
    QFileDialog* lut = view_->chooseLutFile();
    ASSERT_NE(lut, nullptr);
    EXPECT_TRUE(lut->nameFilters().join(" ").contains("*.cube"));
    lut->reject();
    QApplication::processEvents();
    EXPECT_TRUE(pane_->lutURL().isEmpty());

    // A LUT chosen, then one that does not parse: the alert, and the field keeps the first.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString good = write("look.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const QString broken = write("broken.cube", "LUT_3D_SIZE 2\n0 0\n");
    QStringList alerts;
    QObject::connect(alerts_.get(), &TLVSharedModels::AlertPresenter::detailsChanged, [&](const auto& details) {
        if (details) alerts.append(details->title());
    });
    for (const QString& path : {good, broken}) {
        lut = view_->chooseLutFile();
        lut->setDirectory(folder_.path());
        lut->selectFile(path);
        QMetaObject::invokeMethod(lut, "accept");
        QApplication::processEvents();
    }
    EXPECT_EQ(pane_->lutURL(), QUrl::fromLocalFile(good));
    EXPECT_EQ(view_->viewAs<QLineEdit>("lutFileField")->text(), "look.cube");
    EXPECT_EQ(alerts, QStringList{"Error loading LUT"});
}

}  // namespace
