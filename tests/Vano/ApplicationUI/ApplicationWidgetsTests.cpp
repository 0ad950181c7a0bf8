// The graphical mode's widgets offscreen, driven by the real application delegate: the quit sheet over a main
// window that converts, the preferences window and its scripting pane end to end, and the about window. Pictures
// are kept as test artefacts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <optional>

#include "Platform/UserDefaults.h"
#include "Vano/Application/XQMegaphoneController.h"
#include "Vano/Application/XQVanoApplicationController.h"
#include "Vano/Application/XQVanoCommandLine.h"
#include "Vano/ApplicationUI/XQMegaphoneWindowController.h"
#include "Vano/ApplicationUI/XQVanoApplicationMainWindow.h"
#include "Vano/ApplicationUI/XQVanoApplicationWidgets.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/MainWindow/XQVanoPresetSheetWidgets.h"
#include "Vano/MainWindow/XQVanoWindow.h"
#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vano/Settings/XQVanoConflictWindow.h"
#include "Vano/Settings/XQVanoMetadataWindow.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"
#include "Vellorin_Server/UI/AdvancedPreferencesView.h"
#include "Vellorin_Server/UI/GeneralPreferencesToggleStyle.h"
#include "Vellorin_Server/UI/GeneralPreferencesView.h"
#include "ZEVEventScripting/EventLog.h"
#include "ZEVEventScripting/ScriptingSettings.h"
#include "ZEVEventScriptingUI/ScriptingSettingsViewController.h"
#include "ZEVEventScriptingUI/ScriptingSettingsViews.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshot.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestSupport.h"

namespace {

// The main window with conversions under way: cancelled, they take until the test ends them.
class ConvertingWindow : public XQVanoApplicationMainWindow {
public:
    using XQVanoApplicationMainWindow::XQVanoApplicationMainWindow;

    bool converting = true;
    int cancels = 0;
    std::function<void()> ended;
    // Off: the window's own conversions, none of which converts.
    bool scripted = true;

    bool hasActiveConversions() const override {
        return scripted ? converting : XQVanoApplicationMainWindow::hasActiveConversions();
    }
    void cancelConverters() override {
        ++cancels;
        converting = false;
        if (!scripted) XQVanoApplicationMainWindow::cancelConverters();
    }
    void whenConversionsEnd(std::function<void()> done) override {
        if (scripted)
            ended = std::move(done);
        else
            XQVanoApplicationMainWindow::whenConversionsEnd(std::move(done));
    }
};

// The widget side, but the application loop is the test's.
class TestWidgets : public XQVanoApplicationWidgets {
public:
    int terminations = 0;
    void terminate() override { ++terminations; }
};

QMessageBox* visibleBox() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) return box;
    return nullptr;
}

QAbstractButton* buttonTitled(QMessageBox& box, const QString& title) {
    for (QAbstractButton* button : box.buttons())
        if (button->text() == title) return button;
    return nullptr;
}

class ApplicationWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // Named as the program is: the event log and the scripting pane take the application's name.
        QCoreApplication::setApplicationName(QStringLiteral("Vellorin"));
        defaults_ = std::make_unique<Platform::UserDefaults>(folder_.filePath("defaults.ini"));
        widgets_.setMainWindowFactory([this](XQVanoApplicationController& delegate) {
            auto window = std::make_shared<ConvertingWindow>(delegate, defaults_.get());
            windows_ << window;
            return window;
        });
        XQVanoApplicationController::Environment environment;
        environment.shell = &widgets_;
        environment.defaults = defaults_.get();
        environment.moviesFolder = folder_.filePath("Movies");
        // The events' scripts and the crash reports of this test process are not the application's business.
        environment.crashReportOperation = [] { return Platform::BlockOperation::make({}); };
        environment.raiseStartedEvent = [] {};
        delegate_ = std::make_unique<XQVanoApplicationController>(std::move(environment));
        delegate_->applicationWillFinishLaunching();
        delegate_->applicationDidFinishLaunching();
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return delegate_->showMainWindowOp()->isFinished(); }));
    }

    QTemporaryDir folder_;
    std::unique_ptr<Platform::UserDefaults> defaults_;
    TestWidgets widgets_;
    QList<std::shared_ptr<ConvertingWindow>> windows_;
    std::unique_ptr<XQVanoApplicationController> delegate_;
};

}  // namespace

// Quitting while the window converts: a sheet on that window asks, in the dark appearance; "Close Vellorin"
// cancels its conversions and the application ends once they have ended.
TEST_F(ApplicationWidgets, TheQuitSheetAsksOnTheConvertingWindow) {
    ASSERT_EQ(windows_.size(), 1);
    ConvertingWindow& window = *windows_[0];
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(),
              QApplication::palette().color(QPalette::WindowText).lightness());
    window.appendNewSourceClipsWithURLArray({QUrl::fromLocalFile("/Volumes/A001/CLIPS/A001C003.mov")});
    delegate_->terminate();
    QMessageBox* sheet = visibleBox();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), window.window()) << "a sheet on the window";
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->text(), "Conversion in Process");
    EXPECT_EQ(sheet->informativeText(), "Closing Vellorin will abort unfinished conversions.");
    EXPECT_EQ(sheet->icon(), QMessageBox::Warning);
    EXPECT_EQ(sheet->defaultButton()->text(), "Close Vellorin");
    ASSERT_TRUE(sheet->escapeButton());
    EXPECT_EQ(sheet->escapeButton()->text(), "Cancel");
    EXPECT_FALSE(TestSupport::keepScreenshot(*window.window(), "quit-sheet").isEmpty());

    buttonTitled(*sheet, "Cancel")->click();
    ASSERT_TRUE(TestSupport::processEventsUntil([] { return visibleBox() == nullptr; }));
    // The answer reaches the delegate through the main queue.
    TestSupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(window.cancels, 0);
    EXPECT_FALSE(delegate_->isTerminating());

    delegate_->terminate();
    sheet = visibleBox();
    ASSERT_NE(sheet, nullptr);
    buttonTitled(*sheet, "Close Vellorin")->click();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return delegate_->isTerminating(); }));
    EXPECT_EQ(window.cancels, 1);
    EXPECT_EQ(widgets_.terminations, 0) << "the cancelled conversion still ends its file";
    ASSERT_TRUE(window.ended);
    window.ended();
    EXPECT_EQ(widgets_.terminations, 1);
}

// Every confirmation shows its buttons in one order, as the one alert builder lays them out: the confirming action
// at the left, "Cancel" at the right of it, the first the default one. The quit alert, the problems sheet, the save
// sheet and the add-metadata sheet alike.
TEST_F(ApplicationWidgets, EveryConfirmationHasItsButtonsInOneOrder) {
    ASSERT_EQ(windows_.size(), 1);
    ConvertingWindow& window = *windows_[0];
    XQVanoWindow& main = *window.window();
    main.show();
    // The dialog's visible buttons from left to right, the default one first in the answer when it is the first.
    const auto shownOrder = [](QWidget& dialog) {
        QList<QPushButton*> buttons;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->isVisible()) buttons << button;
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        QStringList titles;
        for (QPushButton* button : buttons) titles << button->text() + (button->isDefault() ? "*" : "");
        return titles;
    };
    XQVanoProblemsSheet problems(&main);
    XQVanoGlobalMetadataSheetController metadata;
    const struct {
        const char* name;
        std::function<QWidget*()> show;
        QStringList order;
    } confirmations[] = {
        {"the quit alert",
         [&]() -> QWidget* {
             delegate_->terminate();
             return visibleBox();
         },
         {"Close Vellorin*", "Cancel"}},
        {"the problems sheet",
         [&]() -> QWidget* {
             problems.beginProblemsSheet(
                 {XQVanoOutputFileError::errorWithDescriptionDomainFatalClipDestination(
                     "Destination: /out/a.mov", "⚠️Destination file will be overwritten.", false, nullptr, QUrl())},
                 [](int) {});
             return problems.currentSheet();
         },
         {"Continue*", "Cancel"}},
        {"the save sheet",
         [&]() -> QWidget* {
             auto* sheet = new XQVanoPresetSaveSheet(*window.controller(), &main);
             sheet->setAttribute(Qt::WA_DeleteOnClose);
             sheet->show();
             return sheet;
         },
         {"Save*", "Cancel"}},
        {"the add-metadata sheet",
         [&]() -> QWidget* {
             auto* sheet = new XQVanoGlobalMetadataSheet(metadata, &main);
             sheet->setAttribute(Qt::WA_DeleteOnClose);
             sheet->show();
             return sheet;
         },
         {"Add*", "Cancel"}},
    };
    for (const auto& confirmation : confirmations) {
        SCOPED_TRACE(confirmation.name);
        QWidget* dialog = confirmation.show();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(TestSupport::processEventsUntil([dialog] { return dialog->isVisible(); }));
        EXPECT_EQ(shownOrder(*dialog), confirmation.order);
        QPushButton* cancel = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "Cancel") cancel = button;
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->accessibleName(), "Cancel");
        cancel->click();
        TestSupport::processEventsUntil([] { return false; }, 50);
    }
    EXPECT_FALSE(delegate_->isTerminating());
    EXPECT_EQ(window.cancels, 0);
}

// A start with an announcement to show whose web engine does not start (as Qt's does not as root with its sandbox
// on) or cannot make its view: the page stays unshown and unseen, one log line says why, and the main window
// opens, as with no announcement. The program goes on.
TEST(ApplicationStart, AnAnnouncementThatCannotBeShownLeavesTheStartToTheMainWindow) {
    const struct {
        const char* name;
        XQMegaphoneWebEngine engine;
        QString why;
    } engines[] = {
        {"an engine that does not start",
         {[] { return std::optional<QString>("the test's engine does not start"); }, nullptr},
         "the test's engine does not start"},
        {"an engine whose view cannot be made",
         {[] { return std::optional<QString>(); },
          [](const XQMegaphoneWebView::Handlers&, QString* whyNot) -> XQMegaphoneWebView* {
              *whyNot = "the test's engine has no view";
              return nullptr;
          }},
         "the test's engine has no view"},
    };
    const QString uuid = QStringLiteral("0c9e4b1a-7d52-4f0e-9a61-3b8c2e5d7f14");
    for (const auto& e : engines) {
        SCOPED_TRACE(e.name);
        QTemporaryDir folder;
        TestSupport::LocalHttpServer server([&](const QByteArray& target, const QByteArray&) {
            TestSupport::LocalHttpServer::Answer answer;
            if (target.startsWith("/feed"))
                answer.body = QStringLiteral(R"([{"UUID": "%1", "minCnt": -1, "URL": "%2"}])")
                                  .arg(uuid, server.url(QStringLiteral("/page")))
                                  .toUtf8();
            return answer;
        });
        ASSERT_TRUE(server.isListening());
        Platform::UserDefaults defaults(folder.filePath("defaults.ini"));
        defaults.setObject(server.url(QStringLiteral("/feed")), XQMegaphoneController::feedURLKey);
        XQVanoApplicationWidgets widgets;
        widgets.setMegaphoneWebEngine(e.engine);
        QList<std::shared_ptr<ConvertingWindow>> windows;
        widgets.setMainWindowFactory([&](XQVanoApplicationController& delegate) {
            auto window = std::make_shared<ConvertingWindow>(delegate, &defaults);
            window->converting = false;
            windows << window;
            return window;
        });
        XQVanoApplicationController::Environment environment;
        environment.shell = &widgets;
        environment.defaults = &defaults;
        environment.moviesFolder = folder.filePath("Movies");
        environment.crashReportOperation = [] { return Platform::BlockOperation::make({}); };
        environment.raiseStartedEvent = [] {};
        TestSupport::StandardErrorCapture log;
        {
            XQVanoApplicationController delegate(std::move(environment));
            delegate.applicationWillFinishLaunching();
            delegate.applicationDidFinishLaunching();
            EXPECT_TRUE(
                TestSupport::processEventsUntil([&] { return delegate.showMainWindowOp()->isFinished(); }, 20000))
                << "the main window opens";
            EXPECT_EQ(windows.size(), 1);
            EXPECT_FALSE(server.requests().isEmpty()) << "the feed was asked";
        }
        const QString written = log.text();
        const QString line = QStringLiteral("The announcement %1 is not shown: %2.").arg(uuid, e.why);
        EXPECT_EQ(written.count(line), 1) << written.toStdString();
        EXPECT_EQ(written.count(uuid), 1) << "one line says why: " << written.toStdString();
        defaults.synchronize();
        EXPECT_TRUE(defaults.arrayForKey(XQMegaphoneController::dismissedUUIDsKey).isEmpty())
            << "it stays unseen, for a later start";
    }
}

// The main window as the delegate reaches it: the application's menus around its own, the clips of what is
// handed over, and its close taking it off the delegate's list, which ends the application as the last window.
TEST_F(ApplicationWidgets, TheMainWindowAddsWhatIsHandedOverAndLeavesTheListOnClose) {
    ASSERT_EQ(windows_.size(), 1);
    ConvertingWindow& window = *windows_[0];
    window.scripted = false;
    XQVanoWindow* shown = window.window();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    QStringList menus;
    for (QAction* menu : shown->menuBar()->actions()) menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"Vellorin", "File", "Edit", "Clip", "View", "Conversions", "Help"}));
    // The application's File menu takes the window's file commands after its own.
    QStringList fileItems;
    for (QAction* item : shown->menuBar()->actions()[1]->menu()->actions())
        if (!item->isSeparator()) fileItems << item->text();
    EXPECT_EQ(fileItems, (QStringList{"New Window", "Close Window", "Add files...", "Convert Selected", "Convert All",
                                      "Save Preset...", "Manage Presets..."}));

    TestSupport::ClipSpec spec;
    spec.frames = 3;
    const QString movie = TestSupport::makeClip(spec);
    ASSERT_FALSE(movie.isEmpty());
    ASSERT_TRUE(QDir(folder_.path()).mkpath("card"));
    const QString first = folder_.filePath("card/A001.mov");
    const QString second = folder_.filePath("B001.mov");
    ASSERT_TRUE(QFile::copy(movie, first) && QFile::copy(movie, second));
    delegate_->applicationOpenFiles({folder_.filePath("card")});
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window.controller()->sourceClips().size() == 1; }));
    // The hand-over's undo step closes once the event that added it is over; the next add is a step of its own.
    TestSupport::processEventsUntil([] { return false; }, 100);
    const QList<XQVanoSourceClipItemPtr> added = window.appendNewSourceClipsWithURLArray({QUrl::fromLocalFile(second)});
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0]->clipName(), "B001");
    EXPECT_EQ(window.controller()->sourceClips().size(), 2);
    EXPECT_EQ(window.controller()->sourceClips().last(), added[0]);
    // The window's history is in its Edit menu, named after the step.
    QMenu* edit = shown->menuBar()->actions()[2]->menu();
    ASSERT_NE(edit, nullptr);
    QAction* undo = edit->actions().value(0);
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), "Undo Add Clip");
    EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    undo->trigger();
    EXPECT_EQ(window.controller()->sourceClips().size(), 1);
    EXPECT_EQ(edit->actions().value(1)->text(), "Redo Add Clip");

    EXPECT_FALSE(window.hasActiveConversions());
    shown->close();
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(delegate_->mainWindowControllerArray().isEmpty());
    EXPECT_TRUE(delegate_->isTerminating()) << "the last window closed";
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return widgets_.terminations == 1; }))
        << "nothing converts, so nothing is waited for";
}

// The preferences window: its panes in order, each giving the window its size, which the user cannot change,
// with every control inside it and named; the about window's texts in the appearance's text colour.
TEST_F(ApplicationWidgets, PreferencesAndAboutWindows) {
    XQVanoPreferencesWindowController* preferences = widgets_.preferencesWindowController();
    ASSERT_NE(preferences, nullptr);
    QMainWindow* window = preferences->window();
    EXPECT_FALSE(window->isVisible()) << "built at launch, shown when asked";
    delegate_->openPreferences();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Settings");
    QStringList titles;
    for (QAction* action : window->findChild<QToolBar*>()->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"General", "Advanced", "Tallyport", "Scripting"}));
    // Each pane at least at the size the application gives it, larger where its controls need the room (the
    // General and Advanced contents ask for more), every control inside it; the window fixed at that size.
    const QSize sizes[] = {{575, 285}, {575, 380}, {575, 380}, {703, 347}};
    const QStringList identifiers = {"GeneralPreferences", "AdvancedPreferences", "TallyportPreferences", "Scripting"};
    const QStringList pictures = {"preferences-general", "preferences-advanced", "preferences-tallyport",
                                  "preferences-scripting-pane"};
    QStackedWidget* stack = window->findChild<QStackedWidget*>();
    for (int pane = 0; pane < 4; ++pane) {
        SCOPED_TRACE(pane);
        window->findChild<QToolBar*>()->actions()[pane]->trigger();
        EXPECT_EQ(preferences->selectedPane(), pane);
        EXPECT_EQ(preferences->panes()[size_t(pane)]->viewIdentifier(), identifiers[pane]);
        EXPECT_EQ(stack->width(), sizes[pane].width());
        EXPECT_GE(stack->height(), sizes[pane].height());
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
        EXPECT_EQ(window->size(), window->minimumSize());
        QWidget* shown = stack->currentWidget();
        for (QWidget* control : shown->findChildren<QWidget*>()) {
            if (!control->isVisibleTo(shown) || control->isWindow()) continue;
            const QRect inPane(control->mapTo(shown, QPoint(0, 0)), control->size());
            EXPECT_TRUE(shown->rect().contains(inPane))
                << control->metaObject()->className() << " " << control->accessibleName().toStdString();
        }
        for (QWidget* control : shown->findChildren<QWidget*>()) {
            const bool reachable = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                                   qobject_cast<QLineEdit*>(control) || qobject_cast<QListWidget*>(control);
            if (!reachable) continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << control->metaObject()->className();
        }
        EXPECT_FALSE(TestSupport::keepScreenshot(*window, pictures[pane]).isEmpty());
    }
    window->findChild<QToolBar*>()->actions()[0]->trigger();

    delegate_->showAboutWindow();
    ASSERT_NE(widgets_.aboutWindowController(), nullptr);
    QDialog* about = widgets_.aboutWindowController()->window();
    ASSERT_TRUE(about->isVisible());
    const QColor text = QApplication::palette().color(QPalette::Text);
    const QList<QTextBrowser*> views = about->findChildren<QTextBrowser*>();
    ASSERT_EQ(views.size(), 2);
    for (QTextBrowser* view : views) {
        EXPECT_FALSE(view->toPlainText().isEmpty());
        QTextCursor cursor(view->document());
        cursor.movePosition(QTextCursor::NextCharacter);
        EXPECT_EQ(cursor.charFormat().foreground().color(), text);
    }
    EXPECT_FALSE(TestSupport::keepScreenshot(*about, "about-window").isEmpty());
}

namespace {

// A suite of its own: a process of its own, its conversion beside the other suites.
class ScriptingPaneInTheApplication : public ApplicationWidgets {};

// Chooses the file in the open panel as a user does once the panel runs (modally, inside the click that opened it):
// goes to the file's folder, types its name into the name field and presses "Select". selectFile alone leaves the
// name field as it is once the field has focus, which it has as soon as the panel is active; whether that happened
// before the first tick is a matter of timing.
void answerOpenPanel(const QString& path, bool* selected) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, selected] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel) return;
        poll->deleteLater();
        panel->selectFile(path);
        if (auto* name = panel->findChild<QLineEdit*>("fileNameEdit")) name->setText(QFileInfo(path).fileName());
        for (QPushButton* button : panel->findChildren<QPushButton*>()) {
            if (button->text() != "Select") continue;
            *selected = true;
            button->click();
            break;
        }
        // A panel that refused the answer fails the test instead of waiting forever.
        if (panel->isVisible()) panel->reject();
    });
    poll->start(20);
}

}  // namespace

// A Python script chosen in the application's own scripting pane for "File Conversion Completed", through its
// notice and its open panel, runs once when a clip converts through the window's core; its output, the four
// values of the event, lands in the event log.
TEST_F(ScriptingPaneInTheApplication, AScriptChosenInThePaneRunsOnceForAConvertedClip) {
    QTemporaryDir work;
    const QDir dir(work.path());
    ASSERT_TRUE(dir.mkpath("src") && dir.mkpath("out"));
    const QString script = dir.filePath("completed.py");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "import json, sys\nfor key, value in sorted(json.loads(sys.argv[1]).items()):\n"
            "    print(key + '=' + value)\n");
    }
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 10;
    const QString movie = TestSupport::makeClip(spec);
    ASSERT_FALSE(movie.isEmpty());
    const QString source = dir.filePath("src/A001.mov");
    ASSERT_TRUE(QFile::copy(movie, source));

    XQVanoPreferencesWindowController* preferences = widgets_.preferencesWindowController();
    ASSERT_NE(preferences, nullptr);
    delegate_->openPreferences();
    auto* pane = dynamic_cast<ZEVEventScriptingUI::ScriptingSettingsViewController*>(preferences->pane("Scripting"));
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->isWidgetLoaded()) << "built when first shown";
    preferences->window()->findChild<QAction*>("Scripting")->trigger();
    ASSERT_TRUE(pane->isWidgetLoaded());
    EXPECT_EQ(preferences->window()->findChild<QStackedWidget*>()->size(), QSize(703, 347));
    EXPECT_EQ(pane->contentView().eventLog, ZEVEventScripting::EventLog::shared()->logURL());
    auto* view = pane->widget()->findChild<ZEVEventScriptingUI::ScriptingSettingsView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->scriptResponsibilityOverlay()->isVisible());
    EXPECT_FALSE(TestSupport::keepScreenshot(*preferences->window(), "preferences-scripting-notice").isEmpty());
    view->scriptResponsibilityOverlay()->checkBox()->click();
    view->scriptResponsibilityOverlay()->okButton()->click();
    ASSERT_FALSE(view->scriptResponsibilityOverlay()->isVisible());

    ZEVEventScripting::ScriptingSettings& model = pane->model();
    ASSERT_EQ(model.triggers().size(), 2);
    EXPECT_EQ(view->eventList()->item(0)->text(), "Vellorin Started");
    EXPECT_EQ(view->eventList()->item(1)->text(), "File Conversion Completed");
    view->eventList()->setCurrentRow(1);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return model.selectedTrigger() == model.triggers().at(1); }));
    bool selected = false;
    answerOpenPanel(script, &selected);
    view->detailView()->browseButton()->click();
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return view->detailView() && view->detailView()->scriptField()->text() == "completed.py"; }, 20000));
    EXPECT_TRUE(selected) << "the panel's button reads \"Select\"";
    EXPECT_EQ(model.triggers().at(1).scriptURL(), QUrl::fromLocalFile(script));
    EXPECT_FALSE(TestSupport::keepScreenshot(*preferences->window(), "preferences-scripting").isEmpty());

    QList<XQVanoSourceClipItemPtr> clips;
    for (const XQVKClipItemPtr& item :
         JSONClipPreparseCoderWrapper::cliplistForURLs({QUrl::fromLocalFile(source)}, nullptr)) {
        const XQVanoSourceClipItemPtr clip = XQVanoCommandLine::loadSourceClip(item, nullptr);
        ASSERT_TRUE(clip);
        clips << clip;
    }
    ASSERT_EQ(clips.size(), 1);
    QCoreApplication::processEvents();  // the clip's metadata lands on the main thread
    const XQVanoBatchPresetPtr preset = XQVanoBatchPreset::presetWithNameOrUUID("ProRes 422 (Proxy)");
    ASSERT_TRUE(preset);
    const XQVanoBatchSettingsPtr settings = preset->getBatchSettings();
    settings->setDestinationFolderURL(QUrl::fromLocalFile(dir.filePath("out")));
    XQVanoWindowController window(XQVanoWindowPorts::standard());
    window.batchStarter().startBatchForClipsWithSettings(clips, settings);
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return window.scheduler().batchProgressDescription().startsWith("Conversion"); }, 240000));
    EXPECT_EQ(window.scheduler().batchProgressDescription(), "Conversion complete.");

    const auto log = [] { return ZEVEventScripting::EventLog::shared()->log(); };
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return log().contains("Succeeded executing Python"); }, 30000))
        << log().toStdString();
    TestSupport::processEventsUntil([] { return false; }, 500);
    EXPECT_EQ(log().count("Succeeded executing Python script"), 1) << log().toStdString();
    EXPECT_EQ(log().count("File Conversion Completed:"), 1) << log().toStdString();
    for (const QString& value :
         QStringList{"FileConversionCompleted_status=Success", "FileConversionCompleted_sourcePath=" + source,
                     "FileConversionCompleted_destinationPath=" + dir.filePath("out/A001.mov"),
                     "FileConversionCompleted_error=none"})
        EXPECT_TRUE(log().contains(value)) << value.toStdString() << "\n" << log().toStdString();
}

namespace {

// A suite of its own: its conversions run beside the other suites.
class PreferencePromises : public ApplicationWidgets {
protected:
    // The pane's widget, shown in the preferences window.
    QWidget& showPane(const QString& identifier) {
        XQVanoPreferencesWindowController& preferences = *widgets_.preferencesWindowController();
        preferences.window()->findChild<QAction*>(identifier)->trigger();
        return *preferences.pane(identifier)->widget();
    }
    // Converts the clip through the window's core with the preset into the folder; true when it finished.
    static bool convert(const QString& clip, const QString& preset, const QString& folder) {
        QList<XQVanoSourceClipItemPtr> clips;
        for (const XQVKClipItemPtr& item : JSONClipPreparseCoderWrapper::cliplistForURLs({QUrl::fromLocalFile(clip)}))
            clips << XQVanoCommandLine::loadSourceClip(item, nullptr);
        QCoreApplication::processEvents();  // the clip's metadata lands on the main thread
        const XQVanoBatchSettingsPtr settings = XQVanoBatchPreset::presetWithNameOrUUID(preset)->getBatchSettings();
        settings->setDestinationFolderURL(QUrl::fromLocalFile(folder));
        XQVanoWindowController window(XQVanoWindowPorts::standard());
        window.batchStarter().startBatchForClipsWithSettings(clips, settings);
        TestSupport::processEventsUntil(
            [&] { return window.scheduler().batchProgressDescription().startsWith("Conversion"); }, 240000);
        return window.scheduler().batchProgressDescription() == "Conversion complete.";
    }
};

}  // namespace

// What the panes promise holds for the next conversion: "Maintain source audio track count" keeps a two-track
// clip's two tracks (off, they become one), the bit depth picked is the PCM written, and "Write ALE Files" writes
// the batch's ALE file beside the outputs (off, none).
TEST_F(PreferencePromises, TrackCountBitDepthAndALEFilesHoldForTheNextConversion) {
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 5;
    spec.audioTracks = 2;
    spec.audioChannels = 1;
    const QString clip = TestSupport::makeClip(spec);
    ASSERT_FALSE(clip.isEmpty());
    QTemporaryDir work;
    const QDir dir(work.path());

    QWidget& advanced = showPane("AdvancedPreferences");
    auto* advancedView = qobject_cast<Vellorin_Server::AdvancedPreferencesView*>(&advanced);
    ASSERT_NE(advancedView, nullptr);
    QWidget& general = showPane("GeneralPreferences");
    auto* generalView = qobject_cast<Vellorin_Server::GeneralPreferencesView*>(&general);
    ASSERT_NE(generalView, nullptr);
    QCheckBox* maintain = advancedView->checkBoxes().at(4);
    ASSERT_EQ(maintain->text(), "Maintain source audio track count");

    struct Run {
        const char* name;
        bool maintain;
        const char* bits;
        bool ale;
        int streams;
        const char* codec;
    };
    const std::vector<Run> runs = {{"on", true, "16bit", true, 2, "pcm_s16le"},
                                   {"off", false, "24bit", false, 1, "pcm_s24le"}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        if (!advancedView->enableAdvancedSettingsSwitch()->isChecked())
            advancedView->enableAdvancedSettingsSwitch()->click();
        if (maintain->isChecked() != run.maintain) maintain->click();
        advancedView->enableAdvancedSettingsSwitch()->click();  // off again: the setting stays in effect
        QComboBox* bits = generalView->audioBitDepthPicker();
        bits->setCurrentIndex(bits->findText(run.bits));
        emit bits->activated(bits->currentIndex());
        if (generalView->writeALEFilesSwitch()->isChecked() != run.ale) generalView->writeALEFilesSwitch()->click();

        const QString out = dir.filePath(run.name);
        ASSERT_TRUE(QDir().mkpath(out));
        ASSERT_TRUE(convert(clip, "ProRes 422 (HQ)", out));
        const QString movie = out + "/" + QFileInfo(clip).completeBaseName() + ".mov";
        const TestSupport::ProbeResult probed = TestSupport::probe(movie);
        ASSERT_TRUE(probed.ok) << probed.error.toStdString();
        int audio = 0;
        for (const TestSupport::ProbeStream& stream : probed.streams) {
            if (stream.codecType != "audio") continue;
            ++audio;
            EXPECT_EQ(stream.codecName, run.codec);
        }
        EXPECT_EQ(audio, run.streams);
        EXPECT_EQ(QDir(out).entryList({"batch-*.ale"}).size(), run.ale ? 1 : 0);
    }
}
