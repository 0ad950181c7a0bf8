// The preference panes' widgets offscreen: the ON/OFF switch sliding while its track changes at once, the General
// pane's pickers with stored values that are no option and its restart hint, the Advanced pane's master switch,
// the Tallyport pane's address field, and the alert for a setting that could not be saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVariantAnimation>

#include "Frameworks/TLVTallyportUI/TallyportPreferencesViewController.h"
#include "Platform/UserDefaults.h"
#include "TLVSystemServicesInjection/System workspace/DocumentationPage.h"
#include "Vellorin_Server/UI/AdvancedPreferencesView.h"
#include "Vellorin_Server/UI/GeneralPreferencesToggleStyle.h"
#include "Vellorin_Server/UI/GeneralPreferencesView.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

using TLVSystemServicesInjection::PreferencesStore;
using Vellorin_Server::GeneralPreferencesToggle;

namespace {

// A click as the user makes it: pressed and released at the point of the widget.
void click(QWidget& widget, QPoint at) {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget.mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
}
void click(QWidget& widget) { click(widget, widget.rect().center()); }

void press(QWidget& widget, int key, const QString& text = QString()) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier, text);
        QApplication::sendEvent(&widget, &event);
    }
}
void type(QWidget& widget, const QString& text) {
    for (const QChar character : text) press(widget, 0, QString(character));
}

QMessageBox* visibleBox(const QWidget& view) {
    for (QMessageBox* box : view.window()->findChildren<QMessageBox*>())
        if (box->isVisible()) return box;
    return nullptr;
}

class PreferencePanes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<Platform::UserDefaults>(folder.filePath("Vellorin.ini"));
        defaults->registerDefaults({{"maxThreadCount", 0}, {"audioBitDepth", 24}});
    }
    std::shared_ptr<PreferencesStore> store() const { return std::make_shared<PreferencesStore>(defaults.get()); }

    QTemporaryDir folder;
    std::unique_ptr<Platform::UserDefaults> defaults;
};

}  // namespace

// A click flips the switch: the track takes the accent colour at once, while knob and caption slide 34 points
// linearly over 0.1 s. A second click half-way turns the slide round; the knob ends where the state puts it.
TEST(PreferenceSwitch, TheKnobSlidesWhileTheTrackChangesAtOnce) {
    GeneralPreferencesToggle toggle(QStringLiteral("Write ALE files"));
    toggle.show();
    EXPECT_EQ(toggle.size(), QSize(60, 25));
    EXPECT_EQ(toggle.accessibleName(), "Write ALE files");
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggle.knobPosition(), -17);
    EXPECT_EQ(toggle.captionPosition(), 10) << "OFF stands on the side away from the knob";
    const QColor off = toggle.trackColor();

    click(toggle, QPoint(5, 12));
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(toggle.trackColor(), toggle.palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_NE(toggle.trackColor(), off);
    const std::vector<std::pair<int, qreal>> samples = {{0, -17}, {50, 0}, {100, 17}};
    for (const auto& [ms, knob] : samples) {
        toggle.slide().setCurrentTime(ms);
        EXPECT_NEAR(toggle.knobPosition(), knob, 0.01) << ms << " ms";
        EXPECT_NEAR(toggle.captionPosition(), -knob * 10 / 17, 0.01) << ms << " ms";
    }
    EXPECT_EQ(toggle.slide().duration(), 100);
    const QImage on = toggle.grab().toImage();
    EXPECT_EQ(on.pixelColor(30 + 17, 12), QColor(Qt::white)) << "the knob at the right end";
    EXPECT_EQ(on.pixelColor(12, 3).rgb(), toggle.trackColor().rgb());
    EXPECT_FALSE(TestSupport::keepScreenshot(toggle, "switch-on").isEmpty());

    click(toggle);
    toggle.slide().setCurrentTime(50);
    const qreal halfWay = toggle.knobPosition();
    EXPECT_NEAR(halfWay, 0, 0.01);
    click(toggle);
    click(toggle);
    EXPECT_FALSE(toggle.isChecked()) << "three flips from ON";
    EXPECT_NEAR(toggle.knobPosition(), halfWay, 0.01) << "each flip slides on from where the knob is";
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return toggle.knobPosition() == -17; }, 1000));
    EXPECT_EQ(toggle.trackColor(), off);
}

// The General pane: stored values that are no option show as their text with nothing selected, and nothing is
// written until the user picks; a pick shows the restart hint when the count differs from the launch's.
TEST_F(PreferencePanes, GeneralPickersShowStoredValuesAndTheRestartHint) {
    defaults->setInteger(3, "maxThreadCount");
    defaults->setInteger(32, "audioBitDepth");
    Vellorin_Server::GeneralPreferencesView view(std::make_shared<Vellorin_Server::GeneralPreferencesModel>(store()));
    view.resize(575, 330);
    view.show();
    QComboBox* jobs = view.parallelJobCountPicker();
    QComboBox* bits = view.audioBitDepthPicker();
    // Every control starts where the labels end and the distance after them does, one under the other.
    for (QWidget* control :
         {static_cast<QWidget*>(jobs), static_cast<QWidget*>(bits), static_cast<QWidget*>(view.writeALEFilesSwitch()),
          static_cast<QWidget*>(view.hardwareAccelerationSwitch())})
        EXPECT_EQ(control->mapTo(&view, QPoint()).x(), 20 + 225 + 10) << control->accessibleName().toStdString();
    EXPECT_EQ(view.restartHint()->mapTo(&view, QPoint()).x(), 20 + 225 + 10 + 5) << "hints line up with them";
    EXPECT_EQ(jobs->width(), 200);
    EXPECT_EQ(jobs->currentIndex(), -1);
    EXPECT_EQ(jobs->placeholderText(), "3");
    EXPECT_EQ(bits->currentIndex(), -1);
    EXPECT_EQ(bits->placeholderText(), "32bit");
    EXPECT_EQ(defaults->integerForKey("maxThreadCount"), 3);
    EXPECT_FALSE(view.restartHint()->isVisible());
    EXPECT_TRUE(view.writeALEFilesSwitch()->accessibleName() == "Write ALE files");
    EXPECT_TRUE(view.hardwareAccelerationSwitch()->isChecked()) << "ON while hardware codecs may be used";
    EXPECT_FALSE(TestSupport::keepScreenshot(view, "general-stored-values").isEmpty());

    jobs->setFocus();
    press(*jobs, Qt::Key_End);  // the last option, "8"
    EXPECT_EQ(jobs->currentText(), "8");
    EXPECT_EQ(defaults->integerForKey("maxThreadCount"), 8);
    EXPECT_TRUE(view.restartHint()->isVisible());
    EXPECT_EQ(view.restartHint()->text(), "Restart Vellorin for changes to take effect.");
    bits->setFocus();
    press(*bits, Qt::Key_Home);
    EXPECT_EQ(defaults->integerForKey("audioBitDepth"), 24);

    click(*view.hardwareAccelerationSwitch());
    EXPECT_TRUE(defaults->boolForKey("disableHardwareCodec"));
    click(*view.writeALEFilesSwitch());
    EXPECT_TRUE(defaults->boolForKey("writeALEFiles"));

    defaults->setInteger(0, "maxThreadCount");  // the launch value
    Vellorin_Server::GeneralPreferencesView fresh(std::make_shared<Vellorin_Server::GeneralPreferencesModel>(store()));
    fresh.show();
    fresh.parallelJobCountPicker()->setFocus();
    press(*fresh.parallelJobCountPicker(), Qt::Key_End);
    EXPECT_TRUE(fresh.restartHint()->isVisible());
    press(*fresh.parallelJobCountPicker(), Qt::Key_Home);  // "Automatic" again
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !fresh.restartHint()->isVisible(); }, 2000))
        << "it fades out";
}

// The Advanced pane: the master switch only enables the checkboxes, which keep their state; the descriptions keep
// their colour; "Learn More" is there whatever the master says, enabled when the build names a documentation web
// site and otherwise disabled, saying why.
TEST_F(PreferencePanes, AdvancedMasterSwitchOnlyEnablesTheCheckboxes) {
    Vellorin_Server::AdvancedPreferencesView view(std::make_shared<Vellorin_Server::AdvancedPreferencesModel>(store()));
    view.show();
    ASSERT_EQ(view.checkBoxes().size(), 6);
    const QStringList labels = {"Always write video range ProRes clips", "Prefer legacy color science for Premiere Pro",
                                "Ignore H.264/HEVC data levels",         "Disable A/V synchronization",
                                "Maintain source audio track count",     "Don't Join Spanned Files"};
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(view.checkBoxes()[index]->text(), labels[index]);
        EXPECT_FALSE(view.checkBoxes()[index]->isEnabled());
    }
    EXPECT_EQ(view.descriptions().last()->text(), "Prevents rejoining clips split across multiple files.");
    const bool hasSite = !TLVSystemServicesInjection::documentationHost().isEmpty();
    EXPECT_EQ(view.learnMoreButton()->isEnabled(), hasSite);
    EXPECT_EQ(view.learnMoreButton()->toolTip(),
              hasSite ? QString() : TLVSystemServicesInjection::noDocumentationPageText());

    click(*view.enableAdvancedSettingsSwitch());
    EXPECT_TRUE(defaults->boolForKey("enableAdvancedSettings"));
    QCheckBox* spans = view.checkBoxes().last();
    ASSERT_TRUE(spans->isEnabled());
    click(*spans, QPoint(6, spans->height() / 2));
    EXPECT_TRUE(defaults->boolForKey("disableSpanDetection"));
    click(*view.enableAdvancedSettingsSwitch());
    EXPECT_FALSE(spans->isEnabled());
    EXPECT_TRUE(spans->isChecked()) << "keeps its state";
    EXPECT_TRUE(defaults->boolForKey("disableSpanDetection")) << "and stays in effect";
    for (QLabel* description : view.descriptions())
        EXPECT_EQ(description->palette().color(QPalette::Disabled, QPalette::WindowText),
                  description->palette().color(QPalette::Active, QPalette::WindowText));
    EXPECT_FALSE(TestSupport::keepScreenshot(view, "advanced-master-off").isEmpty());
}

// The Tallyport pane: the switch writes its key; the field takes only an http or https address (Return on any
// other does nothing, and the field says why), and an empty one.
TEST_F(PreferencePanes, TallyportFieldTakesOnlyHttpAddresses) {
    TLVTallyport::TallyportPreferencesViewController pane(
        nullptr, std::make_shared<TLVTallyport::TallyportPreferencesModel>(store()));
    EXPECT_EQ(pane.toolbarItemLabel(), "Tallyport");
    EXPECT_FALSE(pane.toolbarItemImage().isNull());
    QWidget* widget = pane.widget();
    widget->resize(pane.size());
    widget->show();
    auto* view = qobject_cast<TLVTallyport::TallyportPreferencesView*>(widget);
    ASSERT_NE(view, nullptr);
    click(*view->notificationsSwitch(), QPoint(6, view->notificationsSwitch()->height() / 2));
    EXPECT_TRUE(defaults->boolForKey("GLMDefaultsTallyportNotifications"));

    QLineEdit* field = view->serviceAddressField();
    EXPECT_EQ(field->text(), "");
    field->setFocus();
    type(*field, "ftp://tallyport.example.com");
    press(*field, Qt::Key_Return);
    EXPECT_FALSE(defaults->hasStoredValue("TallyportServiceURL")) << "refused, never stored";
    EXPECT_TRUE(view->refusalLabel()->isVisible());
    EXPECT_FALSE(TestSupport::keepScreenshot(*widget, "tallyport-refused").isEmpty());
    field->selectAll();
    type(*field, "https://tallyport.example.com");
    press(*field, Qt::Key_Return);
    EXPECT_EQ(defaults->stringForKey("TallyportServiceURL"), "https://tallyport.example.com");
    EXPECT_FALSE(view->refusalLabel()->isVisible());
}

// A setting that cannot be saved (the settings folder cannot be made) is reported once, in an alert over the pane.
TEST_F(PreferencePanes, ASettingThatCannotBeSavedIsReportedOnce) {
    QFile blocker(folder.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Platform::UserDefaults unwritable(folder.filePath("blocker/Vellorin.ini"));
    Vellorin_Server::GeneralPreferencesView view(
        std::make_shared<Vellorin_Server::GeneralPreferencesModel>(std::make_shared<PreferencesStore>(&unwritable)));
    view.show();
    click(*view.writeALEFilesSwitch());
    QMessageBox* box = nullptr;
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return (box = visibleBox(view)) != nullptr; }));
    EXPECT_EQ(box->text(), "The setting could not be saved");
    EXPECT_FALSE(TestSupport::keepScreenshot(view, "setting-not-saved").isEmpty());
    box->buttons().first()->click();
    EXPECT_FALSE(visibleBox(view));
    click(*view.hardwareAccelerationSwitch());
    QCoreApplication::processEvents();
    EXPECT_FALSE(visibleBox(view)) << "once";
    EXPECT_TRUE(view.writeALEFilesSwitch()->isChecked());
}
