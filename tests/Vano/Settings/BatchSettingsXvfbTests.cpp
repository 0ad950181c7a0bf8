// The settings pane on a display, as a user sees it: with "ProRes 422 (HQ)" and "H.264 MP4" applied and with all
// nine sections on. One test case: each costs an X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QWindow>

#include "TLVSharedModels/Alert.h"
#include "Vano/Settings/Core/XQFileNameTemplateToTokenTransformer.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"
#include "Vano/Settings/XQVanoBatchSettingsView.h"
#include "tests/support/Screenshot.h"

namespace {

void settleView() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(BatchSettingsOnDisplay, PresetsAppliedAndAllSectionsOn) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    qputenv("VELLORIN_DATA_DIR", folder.filePath("data").toUtf8());
    Platform::UserDefaults defaults(folder.filePath("prefs.ini"));
    XQVanoBatchSettingsPorts ports;
    ports.alerts = TLVSharedModels::AlertPresenter::make();
    ports.defaults = &defaults;
    XQVanoBatchSettingsController pane(std::move(ports));
    pane.awakeFromNib();

    // The pane sits in the sidebar's scroll view, on the window's dark background.
    QScrollArea window;
    window.setWindowTitle(QStringLiteral("Batch Settings"));
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    colours.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
    window.setPalette(colours);
    window.setWidgetResizable(true);
    window.setFrameShape(QFrame::NoFrame);
    registerFileNameTemplateToTokenTransformer();
    auto* view = new XQVanoBatchSettingsView(pane);
    view->setAutoFillBackground(true);
    view->setPalette(colours);
    window.setWidget(view);
    window.resize(380, 780);
    window.move(40, 0);
    window.show();
    for (int i = 0; i < 100 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i) settleView();
    ASSERT_TRUE(window.windowHandle()->isExposed());

    const auto applyPreset = [&](const QString& name) {
        auto* presets = view->viewAs<QComboBox>("presetPopup");
        const int index = presets->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        presets->setCurrentIndex(index);
        emit presets->activated(index);
        QApplication::processEvents();
    };
    applyPreset("ProRes 422 (HQ)");
    EXPECT_EQ(view->viewAs<QComboBox>("videoPopup")->currentText(), "Apple ProRes 422 (HQ)");
    settleView();
    EXPECT_FALSE(TestSupport::keepScreenshot(window, "settings-pane-display-prores-422-hq").isEmpty());
    applyPreset("H.264 MP4");
    EXPECT_EQ(view->viewAs<QComboBox>("destFormatPopup")->currentText(), "Mpeg (.mp4)");
    settleView();
    EXPECT_FALSE(TestSupport::keepScreenshot(window, "settings-pane-display-h264-mp4").isEmpty());

    for (const char* flag : {"enableMirrorSource", "enableTimecodeOverwrite", "enableH264Options", "enableLUTOptions",
                             "enableColorConversion", "enableOverlayOptions", "enableScalingOptions",
                             "enableRetimingOptions", "enableStripEmptyAudio"})
        pane.setValueForKey(QString::fromLatin1(flag), true);
    QApplication::processEvents();
    settleView();
    // On a real display too, every view sits where the pass put it.
    const XQVanoBatchSettingsLayout& layout = view->lastLayout();
    for (const QString& name : XQVanoBatchSettingsLayoutPass::allViews()) {
        EXPECT_EQ(view->view(name)->isVisible(), layout.isShown(name)) << name.toStdString();
        if (layout.isShown(name)) {
            EXPECT_LE(
                (QRectF(view->view(name)->geometry()).topLeft() - layout.frames[name].topLeft()).manhattanLength(), 2.0)
                << name.toStdString();
        }
    }
    // The screen is 800 high: the pane is seen in the scroll view, its top and then its end.
    EXPECT_FALSE(TestSupport::keepScreenshot(window, "settings-pane-display-all-sections").isEmpty());
    EXPECT_GT(view->height(), window.viewport()->height());
    window.ensureWidgetVisible(view->view("convertAllButton"));
    settleView();
    EXPECT_FALSE(TestSupport::keepScreenshot(window, "settings-pane-display-all-sections-end").isEmpty());
}
