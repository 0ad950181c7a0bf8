// The scripting pane without its views: the log and documentation addresses it takes from the application's name,
// what it tells the preferences window, the footer's buttons and what each hands to the desktop, a missing
// Application Support folder, and the one script handler of a process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"
#include "ZEVEventScripting/EventLog.h"
#include "ZEVEventScriptingUI/ScriptingSettingsViewController.h"
#include "tests/ZEVEventScripting/ScriptingTestSupport.h"
#include "tests/support/RecordingWorkspace.h"
#include "tests/support/TestSupport.h"

using namespace ZEVEventScripting;
using ZEVEventScriptingUI::ScriptingSettingsViewController;

namespace {

// A file system without an Application Support folder.
class NoApplicationSupport : public TLVSystemServicesInjection::FileManager {
public:
    QList<QUrl> urls(TLVSystemServicesInjection::SearchPathDirectory directory,
                     TLVSystemServicesInjection::SearchPathDomainMask domains) override {
        if (directory == TLVSystemServicesInjection::SearchPathDirectory::applicationSupportDirectory) return {};
        return FileManager::urls(directory, domains);
    }
};

QList<QPushButton*> footerButtons(const QWidget& pane) {
    QList<QPushButton*> buttons;
    for (QPushButton* button : pane.findChildren<QPushButton*>())
        if (button->text() == "Show Log" || button->text() == "Learn More") buttons << button;
    return buttons;
}

// Clicks the pane's "Show Log" and waits for the alert it shows; none when none shows.
QMessageBox* alertOfShowLog(QWidget& pane) {
    footerButtons(pane).value(0)->click();
    QMessageBox* box = nullptr;
    TestSupport::processEventsUntil([&] {
        box = pane.findChild<QMessageBox*>();
        return box && box->isVisible();
    });
    return box && box->isVisible() ? box : nullptr;
}

class ScriptingPane : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The event log is named after the application, as the pane's "Show Log" is.
        QCoreApplication::setApplicationName(QStringLiteral("Vellorin"));
    }

    QList<ScriptTrigger> triggers() const {
        return {ScriptTrigger(started, "Started", "GLMDefaultsTestStartedScript", store),
                ScriptTrigger(finished, "Finished", "GLMDefaultsTestFinishedScript", store)};
    }
    // The pane over the user's preferences, handing addresses to the recording workspace.
    std::unique_ptr<ScriptingSettingsViewController> makePane(
        const QString& appName, ZEVEventScriptingUI::ScriptingPaneServices services = {}) {
        return std::make_unique<ScriptingSettingsViewController>(
            appName, triggers(), [this](const QUrl& url) { return workspace.open(url); }, std::move(services));
    }

    std::shared_ptr<TLVSystemServicesInjection::KeyValueStoring> store =
        TLVSystemServicesInjection::UserDefaultsStore::standard();
    TestSupport::RecordingWorkspace workspace;
    AppEvent started{"Started", "Fires when started."};
    AppEvent finished{"Finished", "Fires when a file is done."};
};

}  // namespace

// The log path keeps the name's letters, the documentation path lowers them; the log is the file the event log
// writes, there before its first entry. The pane names itself, builds its widget only when asked, and its footer
// hands "Show Log" the log and "Learn More" nothing, this build naming no documentation host.
TEST_F(ScriptingPane, AddressesIdentityAndFooter) {
    const QString data = qEnvironmentVariable("VELLORIN_DATA_DIR");
    ASSERT_FALSE(data.isEmpty());
    for (const QString name : {"Vellorin", "MyTool"}) {
        SCOPED_TRACE(name.toStdString());
        const auto pane = makePane(name);
        EXPECT_EQ(pane->contentView().eventLog,
                  QUrl::fromLocalFile(data + "/" + name + "/Event Log/" + name + "Events.log"));
        EXPECT_EQ(ScriptingSettingsViewController::learnMoreScripting(name, "docs.tolvane.com"),
                  QUrl("https://docs.tolvane.com/app/" + name.toLower() + "/docs/scripting"));
        EXPECT_EQ(pane->contentView().learnMore, std::nullopt);
    }
    ASSERT_TRUE(EventLog::shared());
    const auto pane = makePane("Vellorin");
    EXPECT_EQ(pane->contentView().eventLog, EventLog::shared()->logURL());
    EXPECT_TRUE(QFileInfo::exists(EventLog::shared()->logURL().toLocalFile())) << "there before the first entry";

    EXPECT_EQ(pane->viewIdentifier(), "Scripting");
    EXPECT_EQ(pane->toolbarItemLabel(), "Scripting");
    EXPECT_EQ(ScriptingSettingsViewController::userInterfaceIdentifier(), "scripting");
    EXPECT_FALSE(pane->toolbarItemImage().isNull());
    EXPECT_EQ(pane->toolbarItemImage().pixmap(32, 32).size(), QSize(32, 32));
    EXPECT_EQ(pane->size(), QSize(703, 347));
    EXPECT_FALSE(pane->isWidgetLoaded()) << "made when first shown";

    QWidget* widget = pane->widget();
    EXPECT_EQ(widget->objectName(), "scripting");
    EXPECT_EQ(widget->size(), QSize(703, 347));
    widget->show();
    const QList<QPushButton*> footer = footerButtons(*widget);
    ASSERT_EQ(footer.size(), 2);
    EXPECT_EQ(footer[0]->text(), "Show Log");
    EXPECT_EQ(footer[1]->text(), "Learn More");
    EXPECT_LT(footer[0]->geometry().right(), footer[1]->geometry().left());
    EXPECT_GT(footer[1]->mapTo(widget, footer[1]->rect().topRight()).x(), 703 - 20 - 2) << "at the trailing end";
    // Without a documentation site "Learn More" is off and says why.
    EXPECT_FALSE(footer[1]->isEnabled());
    EXPECT_EQ(footer[1]->toolTip(), TLVSystemServicesInjection::noDocumentationPageText());
    footer[0]->click();
    footer[1]->click();
    footer[1]->click();
    EXPECT_EQ(workspace.opened, QList<QUrl>{EventLog::shared()->logURL()});
}

// A log that no program can open (no xdg-open, no handler for it): "Show Log" tells the user, and where the file is.
TEST_F(ScriptingPane, AShowLogThatNothingCanOpenSaysWhereTheLogIs) {
    ASSERT_TRUE(EventLog::shared());
    ScriptingSettingsViewController pane("Vellorin", triggers(), [](const QUrl&) { return false; });
    QWidget* widget = pane.widget();
    widget->show();
    QMessageBox* box = alertOfShowLog(*widget);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "The event log could not be opened");
    EXPECT_TRUE(box->informativeText().contains(EventLog::shared()->logURL().toLocalFile()))
        << box->informativeText().toStdString();
    box->buttons().value(0)->click();
}

// Without an Application Support folder the pane is still built; "Show Log" says the folder is missing and opens
// nothing.
TEST_F(ScriptingPane, WithoutApplicationSupportShowLogSaysSo) {
    NoApplicationSupport files;
    ZEVEventScriptingUI::ScriptingPaneServices services;
    services.fileManager = &files;
    const auto pane = makePane("MyTool", services);
    EXPECT_EQ(pane->contentView().eventLog, std::nullopt);
    QWidget* widget = pane->widget();
    widget->show();
    QMessageBox* box = alertOfShowLog(*widget);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Could not find application support directory for MyTool");
    EXPECT_TRUE(workspace.opened.isEmpty());
    box->buttons().value(0)->click();
    EXPECT_FALSE(box->isVisible());
}

// One handler per process: a second model gets none, so an event runs its script once; the handler leaves with
// its model. Without the user's acceptance the script does not run at all.
TEST_F(ScriptingPane, ASecondModelRunsNoScriptTwice) {
    QTemporaryDir folder;
    const QString script = folder.filePath("notify.py");
    ScriptingTestSupport::writeFile(script, "print('ran')\n");
    store->set(true, kUserAcceptsResponsibilityForScriptsKey);
    triggers().at(1).setScriptURL(QUrl::fromLocalFile(script));
    ASSERT_TRUE(EventLog::shared());
    const auto runs = [] { return EventLog::shared()->log().count("Succeeded executing Python script"); };
    const auto entries = [] { return EventLog::shared()->log().count("Finished:"); };
    const qsizetype runsBefore = runs(), entriesBefore = entries();

    auto pane = makePane("Vellorin");
    auto second = std::make_unique<ScriptingSettings>(triggers(), nullptr, store);
    EXPECT_TRUE(pane->model().handler());
    EXPECT_FALSE(second->handler()) << "refused";
    AppEventListener::shared().triggerEvent(finished, {{"status", "Success"}});
    EXPECT_EQ(runs(), runsBefore + 1);
    EXPECT_EQ(entries(), entriesBefore + 1);

    store->set(false, kUserAcceptsResponsibilityForScriptsKey);
    AppEventListener::shared().triggerEvent(finished, {{"status", "Success"}});
    EXPECT_EQ(runs(), runsBefore + 1) << "not accepted, not run";
    EXPECT_TRUE(EventLog::shared()->log().contains("Not executing script"));

    second.reset();
    pane.reset();
    EXPECT_TRUE(AppEventListener::shared().handlers().handlers(finished).empty());
    AppEventListener::shared().triggerEvent(finished, {{"status", "Success"}});
    EXPECT_EQ(entries(), entriesBefore + 2) << "the handler left with its model";
    triggers().at(1).setScriptURL(std::nullopt);
}
