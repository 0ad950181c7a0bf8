// The graphical mode's widgets offscreen, driven by the real application delegate: the quit sheet over a main
// window that converts, the preferences-window shell and the about window. Pictures are kept as test artefacts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>

#include "Platform/UserDefaults.h"
#include "Vano/Application/XQVanoApplicationController.h"
#include "Vano/ApplicationUI/XQVanoApplicationMainWindow.h"
#include "Vano/ApplicationUI/XQVanoApplicationWidgets.h"
#include "Vano/MainWindow/XQVanoWindow.h"
#include "ZEVEventScripting/ScriptingSettings.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshot.h"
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
        environment.makeScriptingModel = [](std::shared_ptr<ZEVEventScripting::URLProvidingService>) {
            return std::unique_ptr<ZEVEventScripting::ScriptingSettings>();
        };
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
    EXPECT_EQ(fileItems,
              (QStringList{"New Window", "Close Window", "Add files...", "Convert Selected", "Convert All"}));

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

// The preferences window: its panes in order, each giving the window its size, which the user cannot change;
// the about window's texts in the appearance's text colour.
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
    const QSize sizes[] = {{575, 285}, {575, 380}, {575, 380}, {575, 380}};
    for (int pane = 0; pane < 4; ++pane) {
        SCOPED_TRACE(pane);
        window->findChild<QToolBar*>()->actions()[pane]->trigger();
        EXPECT_EQ(preferences->selectedPane(), pane);
        EXPECT_EQ(window->findChild<QStackedWidget*>()->size(), sizes[pane]);
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
        EXPECT_EQ(window->size(), window->minimumSize());
    }
    window->findChild<QToolBar*>()->actions()[0]->trigger();
    EXPECT_FALSE(TestSupport::keepScreenshot(*window, "preferences-window").isEmpty());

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
