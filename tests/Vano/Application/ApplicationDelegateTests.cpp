// The application delegate of the graphical mode with fake windows, a fake widget side and timers advanced by
// hand: the start-up graph, reopening, quitting, URL commands and opened files, and the registered defaults.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Dispatch.h"
#include "Platform/UserDefaults.h"
#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"
#include "Vano/Application/XQVanoApplicationController.h"
#include "Vano/Pipeline/XQVanoConversionEvents.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingWorkspace.h"
#include "tests/support/TestSupport.h"

namespace {

using Milliseconds = std::chrono::milliseconds;

// What happened, in order, across threads.
class Journal {
public:
    void note(const QString& entry) {
        std::lock_guard lock(mutex_);
        entries_ << entry;
    }
    QStringList entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    QStringList entries_;
};

// A main window whose converters have the given statuses. Cancelled conversions keep running until the test
// ends them, as a converter finishing its partial file does.
class FakeWindow : public XQVanoMainWindow {
public:
    struct Transcode {
        QList<QUrl> urls;
        QString preset;
        QUrl destination;
    };

    explicit FakeWindow(QString name) : name(std::move(name)) {}

    QString name;
    QList<int> statuses;
    bool conversionsRunning = false;
    int shows = 0;
    int cancels = 0;
    QList<QUrl> appended;
    QList<QUrl> userChosen;  // of the appended, those added at the user's word
    QStringList addresses;   // the addresses that asked for adds and conversions
    QList<Transcode> transcodes;
    QList<XQVanoBatchSettingsPtr> batches;
    std::optional<TLVSharedModels::AlertDetails> sheet;
    bool sheetCritical = false;

    void showWindow() override { ++shows; }
    QList<XQVanoSourceClipItemPtr> appendNewSourceClipsWithURLArray(const QList<QUrl>& urls) override {
        appended += urls;
        return {};
    }
    void appendUserChosenURLs(const QList<QUrl>& urls, const QString& address) override {
        userChosen += urls;
        addresses << address;
        appendNewSourceClipsWithURLArray(urls);
    }
    void appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(const QList<QUrl>& urls,
                                                                                    const QString& preset,
                                                                                    const QUrl& destinationFolder,
                                                                                    const QString& address) override {
        transcodes.append({urls, preset, destinationFolder});
        addresses << address;
    }
    void startBatchForAllClipsWithSettings(const XQVanoBatchSettingsPtr& settings) override { batches << settings; }
    bool hasActiveConversions() const override { return statuses.contains(0) || statuses.contains(1); }
    bool hasPausedConversions() const override { return statuses.contains(4); }
    void cancelConverters() override {
        ++cancels;
        for (int& status : statuses)
            if (status != 2) status = 3;
    }
    void whenConversionsEnd(std::function<void()> ended) override {
        if (conversionsRunning) {
            waiting_ << std::move(ended);
        } else {
            ended();
        }
    }
    void beginSheet(const TLVSharedModels::AlertDetails& alert, bool critical) override {
        sheet = alert;
        sheetCritical = critical;
    }

    // The cancelled conversions have finished their files.
    void endConversions() {
        conversionsRunning = false;
        const auto waiting = std::exchange(waiting_, {});
        for (const auto& ended : waiting) ended();
    }
    // Clicks the sheet's button with that title.
    void answerSheet(const QString& title) {
        ASSERT_TRUE(sheet);
        const TLVSharedModels::AlertDetails alert = *std::exchange(sheet, std::nullopt);
        for (const TLVSharedModels::ButtonAction& button : alert.buttons())
            if (button.title() == title) return button.action()();
        FAIL() << "no button " << title.toStdString();
    }

private:
    QList<std::function<void()>> waiting_;
};

class FakeShell : public XQVanoApplicationShell {
public:
    explicit FakeShell(Journal& journal) : journal_(journal) {}

    QList<std::shared_ptr<FakeWindow>> made;
    int terminations = 0;
    std::optional<XQVanoPreferencesWindowContent> preferences;
    int preferencesShown = 0;
    std::optional<XQVanoAboutWindowContent> about;

    void setDarkAppearance() override { journal_.note("dark appearance"); }
    XQVanoMainWindowPtr makeMainWindow(XQVanoApplicationController&) override {
        auto window = std::make_shared<FakeWindow>(QStringLiteral("window %1").arg(made.size() + 1));
        made << window;
        journal_.note("new " + window->name);
        return window;
    }
    int runModalAlert(const TLVSharedModels::AlertDetails&) override { return -1; }
    void buildPreferencesWindow(const XQVanoPreferencesWindowContent& content) override {
        preferences = content;
        journal_.note("preferences window");
    }
    void showPreferencesWindow() override { ++preferencesShown; }
    void showAboutWindow(const XQVanoAboutWindowContent& content) override { about = content; }
    QColor systemTextColor() const override { return QColor(0xEE, 0xEE, 0xEE); }
    void terminate() override { ++terminations; }
    XQMegaphoneWindowPtr makeMegaphoneWindow(XQMegaphoneController&, QString*) override { return nullptr; }

private:
    Journal& journal_;
};

using FakeWorkspace = TestSupport::RecordingWorkspace;

// Timers that run when the test says the time has come.
class ManualTimers {
public:
    XQVanoApplicationController::After after() {
        return [this](Milliseconds delay, std::function<void()> block) { pending_.append({delay, std::move(block)}); };
    }
    // Runs every block due within the delay.
    void advance(Milliseconds delay) {
        const auto pending = std::exchange(pending_, {});
        for (const auto& [due, block] : pending) {
            if (due <= delay) {
                block();
            } else {
                pending_.append({due, block});
            }
        }
    }

private:
    QList<std::pair<Milliseconds, std::function<void()>>> pending_;
};

// A start-up step that runs until the test lets it go.
class Gate {
public:
    Platform::OperationPtr operation(Journal& journal, const QString& name) {
        return Platform::BlockOperation::make([semaphore = semaphore_, &journal, name] {
            semaphore->wait();
            journal.note(name);
        });
    }
    void open() {
        if (!opened_) semaphore_->signal();
        opened_ = true;
    }

private:
    std::shared_ptr<Platform::DispatchSemaphore> semaphore_ = std::make_shared<Platform::DispatchSemaphore>(0);
    bool opened_ = false;
};

class ApplicationDelegate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        defaults_ = std::make_unique<Platform::UserDefaults>(folder_.filePath("defaults.ini"));
    }
    void TearDown() override {
        for (Gate* gate : {&crash_, &codecs_, &announcement_}) gate->open();
        if (delegate_) {
            EXPECT_TRUE(TestSupport::processEventsUntil([&] { return settled(); }, 20000));
        }
    }

    // The delegate over the fakes; each start-up step is held while its gate is shut.
    XQVanoApplicationController& make(bool gatesOpen = true) {
        if (gatesOpen)
            for (Gate* gate : {&crash_, &codecs_, &announcement_}) gate->open();
        XQVanoApplicationController::Environment environment;
        environment.shell = &shell_;
        environment.defaults = defaults_.get();
        environment.moviesFolder = folder_.filePath("Movies");
        environment.workspace = &workspace_;
        environment.after = timers_.after();
        environment.crashReportOperation = [this] { return crash_.operation(journal_, "C"); };
        environment.codecCheckOperation = [this] { return codecs_.operation(journal_, "K"); };
        environment.announcementOperation = [this] { return announcement_.operation(journal_, "M"); };
        environment.raiseStartedEvent = [this] { journal_.note("started event"); };
        delegate_ = std::make_unique<XQVanoApplicationController>(std::move(environment));
        return *delegate_;
    }

    void launch() {
        delegate_->applicationWillFinishLaunching();
        delegate_->applicationDidFinishLaunching();
    }
    bool firstWindowShown() {
        return TestSupport::processEventsUntil([&] { return !shell_.made.isEmpty(); }, 20000);
    }
    // Every queued operation has run and the main thread has done what it was sent.
    bool settled() const { return delegate_->appStartUpQueue().operationCount() == 0; }
    void settle() {
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return settled(); }, 20000));
        QCoreApplication::processEvents();
    }
    // Runs the main thread for a while, for what should not happen.
    static void idle(int ms = 200) {
        TestSupport::processEventsUntil([] { return false; }, ms);
    }

    QTemporaryDir folder_;
    std::unique_ptr<Platform::UserDefaults> defaults_;
    Journal journal_;
    FakeShell shell_{journal_};
    TestSupport::RecordingWorkspace workspace_;
    ManualTimers timers_;
    Gate crash_, codecs_, announcement_;
    std::unique_ptr<XQVanoApplicationController> delegate_;
};

}  // namespace

// C and M start together, K waits for C, W waits for M only. The launch's own main-thread steps come before the
// first window; the preferences window (whose scripting pane registers the script handler) is built once, before
// the started event, which is raised once.
TEST_F(ApplicationDelegate, TheFirstWindowWaitsForTheAnnouncementStepOnly) {
    for (const QString slow : {"C", "K"}) {
        SCOPED_TRACE(slow.toStdString());
        shell_.made.clear();
        journal_.clear();
        crash_ = {};
        codecs_ = {};
        announcement_ = {};
        Gate& held = slow == "C" ? crash_ : codecs_;
        XQVanoApplicationController& delegate = make(false);
        announcement_.open();
        (slow == "C" ? codecs_ : crash_).open();
        launch();
        ASSERT_TRUE(firstWindowShown()) << "the window does not wait for " << slow.toStdString();
        EXPECT_FALSE(journal_.entries().contains(slow));
        EXPECT_FALSE(journal_.entries().contains("K"));
        if (slow == "C") {
            EXPECT_FALSE(delegate.crashManager()->isFinished());
        }
        held.open();
        settle();
        const QStringList order = journal_.entries();
        EXPECT_LT(order.indexOf("C"), order.indexOf("K"));
        EXPECT_LT(order.indexOf("M"), order.indexOf("new window 1"));
        EXPECT_LT(order.indexOf("dark appearance"), order.indexOf("preferences window"));
        EXPECT_LT(order.indexOf("preferences window"), order.indexOf("started event"));
        EXPECT_LT(order.indexOf("preferences window"), order.indexOf("new window 1"));
        EXPECT_EQ(order.count("started event"), 1);
        EXPECT_EQ(order.count("preferences window"), 1);
        EXPECT_EQ(shell_.made.size(), 1);
        delegate_.reset();
    }
}

// A slow announcement step holds the first window back, with the requests that came early, for at most 3 s.
TEST_F(ApplicationDelegate, EarlyRequestsRunAfterTheFirstWindowWhichWaitsAtMostThreeSeconds) {
    XQVanoApplicationController& delegate = make(false);
    crash_.open();
    codecs_.open();
    // Requests that come before the launch has finished (a start's own arguments).
    delegate.handOver({"/clips/a.mov", "vellorin://transcode?sourcePath=/clips/b.mov&preset=HQ&destinationPath=/out",
                       "/clips/c.mov"});
    delegate.applicationShouldHandleReopen(false);
    launch();
    idle();
    EXPECT_TRUE(shell_.made.isEmpty()) << "nothing opens before the first window step";
    EXPECT_FALSE(delegate.showMainWindowOp()->isFinished());

    timers_.advance(Milliseconds(2999));
    idle(100);
    EXPECT_TRUE(shell_.made.isEmpty());
    timers_.advance(XQVanoApplicationController::announcementWait);
    ASSERT_TRUE(firstWindowShown()) << "the window waits no longer than 3 s";
    const FakeWindow& window = *shell_.made.first();
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return window.appended.size() == 2 && window.transcodes.size() == 1; }, 20000))
        << "the early requests run while the announcement step still runs";
    EXPECT_EQ(shell_.made.size(), 1) << "the early requests go into the first window";
    EXPECT_EQ(window.shows, 1);
    EXPECT_EQ(QSet<QUrl>(window.appended.begin(), window.appended.end()),
              (QSet<QUrl>{QUrl::fromLocalFile("/clips/a.mov"), QUrl::fromLocalFile("/clips/c.mov")}));
    ASSERT_EQ(window.transcodes.size(), 1);
    EXPECT_EQ(window.transcodes[0].urls, QList<QUrl>{QUrl::fromLocalFile("/clips/b.mov")});
    announcement_.open();
}

// A reopen (a start handing over nothing) opens nothing before the first window step, nor while a window is
// listed, nor once the application quits; the delegate always answers that it did the work.
TEST_F(ApplicationDelegate, ReopenBeforeAndAfterTheFirstWindow) {
    XQVanoApplicationController& delegate = make(false);
    crash_.open();
    codecs_.open();
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(false));
    delegate.handOver({});
    launch();
    idle();
    EXPECT_TRUE(shell_.made.isEmpty());
    announcement_.open();
    ASSERT_TRUE(firstWindowShown());
    settle();
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(true));
    delegate.handOver({});
    EXPECT_EQ(shell_.made.size(), 1);
    EXPECT_EQ(shell_.made[0]->shows, 2) << "a start handing over nothing brings the window to the front";

    // The last window closes while a cancelled conversion still finishes: the application quits, and a
    // reopen meanwhile opens nothing.
    shell_.made[0]->conversionsRunning = true;
    delegate.mainWindowWillClose(shell_.made[0].get());
    EXPECT_TRUE(delegate.isTerminating());
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(false));
    delegate.handOver({"/clips/late.mov"});
    EXPECT_EQ(shell_.made.size(), 1);
    EXPECT_EQ(shell_.terminations, 0) << "the quit waits for the conversion";
    shell_.made[0]->endConversions();
    EXPECT_EQ(shell_.terminations, 1);
}

// Which window is asked before quitting, with which question; and what the answers do.
TEST_F(ApplicationDelegate, QuitAsksTheFirstWindowWithActiveThenPausedConversions) {
    struct Case {
        const char* name;
        QList<QList<int>> statuses;
        int asked;  // index of the window, -1: quits at once
        const char* message;
    };
    const Case cases[] = {
        {"only the second is converting", {{2, 3}, {2, 1}}, 1, "Conversion in Process"},
        {"active before paused", {{4}, {1}}, 1, "Conversion in Process"},
        {"a queued converter counts as active", {{2}, {0}}, 1, "Conversion in Process"},
        {"paused only", {{2}, {4, 2}}, 1, "Paused Conversions"},
        {"finished or cancelled", {{2, 3}, {3}}, -1, ""},
        {"no converters", {{}, {}}, -1, ""},
    };
    XQVanoApplicationController& delegate = make();
    launch();
    ASSERT_TRUE(firstWindowShown());
    delegate.addNewWindow();
    settle();
    ASSERT_EQ(shell_.made.size(), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 2; ++i) {
            shell_.made[i]->statuses = c.statuses[i];
            shell_.made[i]->sheet.reset();
        }
        const auto reply = delegate.applicationShouldTerminate();
        if (c.asked < 0) {
            EXPECT_EQ(reply, XQVanoApplicationController::TerminateReply::terminateNow);
            EXPECT_FALSE(shell_.made[0]->sheet || shell_.made[1]->sheet);
            continue;
        }
        EXPECT_EQ(reply, XQVanoApplicationController::TerminateReply::terminateLater);
        ASSERT_TRUE(shell_.made[c.asked]->sheet);
        EXPECT_FALSE(shell_.made[1 - c.asked]->sheet);
        const TLVSharedModels::AlertDetails& sheet = *shell_.made[c.asked]->sheet;
        EXPECT_EQ(sheet.title(), c.message);
        EXPECT_EQ(sheet.message(), QString(c.message) == "Paused Conversions"
                                       ? "Closing Vellorin will abort paused conversions."
                                       : "Closing Vellorin will abort unfinished conversions.");
        ASSERT_EQ(sheet.buttons().size(), 2);
        EXPECT_EQ(sheet.buttons()[0].title(), "Close Vellorin");
        EXPECT_EQ(sheet.buttons()[1].title(), "Cancel");
        EXPECT_TRUE(shell_.made[c.asked]->sheetCritical);
    }
    EXPECT_EQ(shell_.terminations, 0);
}

// "Close Vellorin" cancels the converters of every window, then the application waits for their conversions
// to end (their files renamed " (partial)"), at most 5 seconds; "Cancel" changes nothing.
TEST_F(ApplicationDelegate, AConfirmedQuitCancelsEveryWindowAndWaitsAtMostFiveSeconds) {
    XQVanoApplicationController& delegate = make();
    launch();
    ASSERT_TRUE(firstWindowShown());
    delegate.addNewWindow();
    settle();
    FakeWindow& first = *shell_.made[0];
    FakeWindow& second = *shell_.made[1];
    first.statuses = {2, 4};
    second.statuses = {1, 0};

    delegate.terminate();
    second.answerSheet("Cancel");
    idle(50);
    EXPECT_EQ(first.cancels + second.cancels, 0);
    EXPECT_FALSE(delegate.isTerminating());

    delegate.terminate();
    second.conversionsRunning = true;
    first.conversionsRunning = true;
    second.answerSheet("Close Vellorin");
    EXPECT_EQ(first.cancels, 1);
    EXPECT_EQ(second.cancels, 1);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return delegate.isTerminating(); }));
    EXPECT_EQ(shell_.terminations, 0) << "the cancelled conversions are still writing";
    first.endConversions();
    EXPECT_EQ(shell_.terminations, 0);
    second.endConversions();
    EXPECT_EQ(shell_.terminations, 1);
    timers_.advance(XQVanoApplicationController::conversionsEndWait);
    EXPECT_EQ(shell_.terminations, 1) << "ends once";
}

TEST_F(ApplicationDelegate, AConversionThatDoesNotEndHoldsTheQuitFiveSecondsOnly) {
    XQVanoApplicationController& delegate = make();
    launch();
    ASSERT_TRUE(firstWindowShown());
    settle();
    FakeWindow& window = *shell_.made[0];
    window.statuses = {1};
    window.conversionsRunning = true;
    // The last window closed after its own "Close Window": its cancelled conversion gets the same time.
    delegate.mainWindowWillClose(&window);
    timers_.advance(Milliseconds(4999));
    EXPECT_EQ(shell_.terminations, 0);
    timers_.advance(XQVanoApplicationController::conversionsEndWait);
    EXPECT_EQ(shell_.terminations, 1);
    window.endConversions();
    EXPECT_EQ(shell_.terminations, 1);
}

namespace {

// Holds the raised "File Conversion Completed" events unhandled until the test handles them, while it lives.
class HeldEvents {
public:
    HeldEvents() {
        previous_ = XQVanoSetFileConversionCompletedSink([state = state_](const QVariantMap&, auto done) {
            std::lock_guard lock(state->mutex);
            state->completions.push_back(std::move(done));
        });
    }
    ~HeldEvents() {
        handleAll();
        XQVanoSetFileConversionCompletedSink(previous_);
    }
    size_t count() const {
        std::lock_guard lock(state_->mutex);
        return state_->completions.size();
    }
    // A conversion's event, raised and waiting to be handled.
    bool raise() {
        const size_t before = count();
        XQVanoTriggerFileConversionCompleted({{kXQVanoConversionEventStatusKey, kXQVanoConversionEventSuccess}}, {});
        return TestSupport::processEventsUntil([&] { return count() == before + 1; });
    }
    // Their handlers end, on a work thread.
    void handleAll() {
        std::vector<XQVanoConversionEventCompletion> held;
        {
            std::lock_guard lock(state_->mutex);
            held.swap(state_->completions);
        }
        std::thread([held] {
            for (const auto& completion : held) completion();
        }).join();
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<XQVanoConversionEventCompletion> completions;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    XQVanoConversionEventSink previous_;
};

}  // namespace

// The "File Conversion Completed" event of a conversion that ended just before the quit is handled (the user's
// script for it runs on a work queue) before the process ends; one whose handling does not end holds the quit
// five seconds only.
TEST_F(ApplicationDelegate, AQuitWaitsForTheConversionsEventsToBeHandled) {
    HeldEvents events;
    XQVanoApplicationController& delegate = make();
    launch();
    ASSERT_TRUE(firstWindowShown());
    settle();
    ASSERT_TRUE(events.raise());
    delegate.terminate();
    idle(50);
    EXPECT_TRUE(delegate.isTerminating());
    EXPECT_EQ(shell_.terminations, 0) << "the event is still being handled";
    events.handleAll();
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return shell_.terminations == 1; }));
    timers_.advance(XQVanoApplicationController::conversionsEndWait);
    idle(50);
    EXPECT_EQ(shell_.terminations, 1) << "ends once";
}

TEST_F(ApplicationDelegate, AnEventWhoseHandlingDoesNotEndHoldsTheQuitFiveSecondsOnly) {
    HeldEvents events;
    XQVanoApplicationController& delegate = make();
    launch();
    ASSERT_TRUE(firstWindowShown());
    settle();
    ASSERT_TRUE(events.raise());
    delegate.terminate();
    timers_.advance(Milliseconds(4999));
    idle(50);
    EXPECT_EQ(shell_.terminations, 0);
    timers_.advance(XQVanoApplicationController::conversionsEndWait);
    EXPECT_EQ(shell_.terminations, 1);
    events.handleAll();
    idle(50);
    EXPECT_EQ(shell_.terminations, 1) << "ends once";
}

// URL commands: the command path ignores case, the query's keys do not; values are percent-decoded, "+" kept. An
// address that names no command, or lacks what its command needs, is told to the user in the window it would have
// reached: the address itself and what is wrong with it.
TEST_F(ApplicationDelegate, URLCommandsReachTheMainWindow) {
    struct Case {
        const char* url;
        QStringList added;
        QStringList transcode;  // source, preset, destination
        const char* told = nullptr;
    };
    const Case cases[] = {
        {"vellorin://add?sourcePath=/clips/a.mov", {"/clips/a.mov"}, {}},
        {"vellorin://ADD?sourcePath=/clips/a.mov", {"/clips/a.mov"}, {}},
        {"VELLORIN://add?sourcePath=/clips/a.mov", {"/clips/a.mov"}, {}},
        {"vellorin://add?SourcePath=/clips/a.mov",
         {},
         {},
         "asks to add clips but does not say which: it lacks sourcePath"},
        {"vellorin://add?sourcePath=/clips/My%20Clips", {"/clips/My Clips"}, {}},
        {"vellorin://add?sourcePath=/clips/a+b.mov", {"/clips/a+b.mov"}, {}},
        {"vellorin://add?sourcePath=/clips/%C3%A9t%C3%A9.mov", {"/clips/été.mov"}, {}},
        {"vellorin://add?sourcePath=/clips/100%.mov", {}, {}, "lacks sourcePath (a value that is not valid percent"},
        {"vellorin://add?sourcePath=/clips/%E9t%E9.mov", {}, {}, "lacks sourcePath"},
        {"vellorin://add?x=1&sourcePath=/clips/a.mov&sourcePath=/clips/b.mov", {"/clips/b.mov"}, {}},
        {"vellorin://add", {}, {}, "lacks sourcePath"},
        {"vellorin://remove?sourcePath=/clips/a.mov", {}, {}, "asks for “remove”, which Vellorin does not know"},
        {"vellorin://frobnicate?x=1", {}, {}, "asks for “frobnicate”, which Vellorin does not know"},
        {"file:///clips/a.mov?sourcePath=/clips/a.mov", {}, {}},
        {"vellorin://transcode?sourcePath=/clips/a.mov&preset=ProRes%20422&destinationPath=/out",
         {},
         {"/clips/a.mov", "ProRes 422", "/out"}},
        {"vellorin://transcode?sourcePath=/clips/a.mov&preset=HQ",
         {},
         {},
         "asks to convert clips but lacks destinationPath"},
        {"vellorin://transcode?preset=HQ", {}, {}, "lacks sourcePath, destinationPath"},
        {"vellorin://Transcode?destinationPath=/out&preset=%2Fp%2Fx.vlpreset&sourcePath=/a.mov",
         {},
         {"/a.mov", "/p/x.vlpreset", "/out"}},
    };
    XQVanoApplicationController& delegate = make();
    launch();
    ASSERT_TRUE(firstWindowShown());
    settle();
    FakeWindow& window = *shell_.made[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        window.appended.clear();
        window.userChosen.clear();
        window.transcodes.clear();
        window.addresses.clear();
        window.sheet.reset();
        delegate.handleGetURLEvent(QString::fromUtf8(c.url));
        settle();
        QStringList added;
        for (const QUrl& url : window.appended) added << url.toLocalFile();
        EXPECT_EQ(added, c.added);
        // Added at the user's word: a source that gives no clip is told of, as a drop's is, with the address.
        EXPECT_EQ(window.userChosen, window.appended);
        if (!added.isEmpty() || !c.transcode.isEmpty()) {
            EXPECT_EQ(window.addresses, QStringList{c.url});
        }
        if (c.told) {
            ASSERT_TRUE(window.sheet) << "told to the user";
            EXPECT_EQ(window.sheet->title(), "Vellorin cannot follow this address");
            EXPECT_TRUE(window.sheet->message().contains(QString::fromUtf8(c.told)))
                << window.sheet->message().toStdString();
            EXPECT_TRUE(window.sheet->message().contains(QString::fromUtf8(c.url)))
                << "names the address: " << window.sheet->message().toStdString();
        } else {
            EXPECT_FALSE(window.sheet) << window.sheet->message().toStdString();
        }
        if (c.transcode.isEmpty()) {
            EXPECT_TRUE(window.transcodes.isEmpty());
            continue;
        }
        ASSERT_EQ(window.transcodes.size(), 1);
        EXPECT_EQ(window.transcodes[0].urls, QList<QUrl>{QUrl::fromLocalFile(c.transcode[0])});
        EXPECT_EQ(window.transcodes[0].preset, c.transcode[1]);
        EXPECT_EQ(window.transcodes[0].destination.toLocalFile(), c.transcode[2]);
    }
    EXPECT_EQ(shell_.made.size(), 1);
}

TEST(ApplicationDelegateQuery, PairsAreSplitAtAmpersandsAndEqualSigns) {
    struct Case {
        const char* url;
        QHash<QString, QString> pairs;
    };
    const Case cases[] = {
        {"vellorin://x?a=1&b&c=2=3&a=4", {{"a", "4"}}},
        {"vellorin://x?q=My%20Clips&plus=a+b", {{"q", "My Clips"}, {"plus", "a+b"}}},
        {"vellorin://x?bad=%zz&short=%4&good=%41", {{"good", "A"}}},
        {"vellorin://x?k%3Dy=v%26w", {{"k=y", "v&w"}}},
        {"vellorin://x?=empty&none=", {{"", "empty"}, {"none", ""}}},
        {"vellorin://x", {}},
        {"vellorin://x?", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XQVanoApplicationController::parseQueryStringFromURL(c.url), c.pairs) << c.url;
}

// Requests go to the last activated window still open; with none open, a new window takes them.
TEST_F(ApplicationDelegate, OpenedFilesGoToTheMainWindow) {
    XQVanoApplicationController& delegate = make();
    launch();
    ASSERT_TRUE(firstWindowShown());
    settle();
    delegate.addNewWindow();
    ASSERT_EQ(shell_.made.size(), 2);
    FakeWindow& first = *shell_.made[0];
    FakeWindow& second = *shell_.made[1];
    struct Step {
        std::function<void()> change;
        FakeWindow* target;
    };
    const Step steps[] = {
        {[] {}, &second},
        {[&] { delegate.mainWindowDidBecomeMain(&first); }, &first},
        {[&] { delegate.mainWindowDidBecomeMain(&second); }, &second},
        // The main window closes while another program is active: the one activated before it is the main one.
        {[&] { delegate.mainWindowWillClose(&second); }, &first},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].change();
        first.appended.clear();
        second.appended.clear();
        delegate.applicationOpenFiles({"/clips/one.mov", "/clips/two.mov"});
        settle();
        EXPECT_EQ(steps[i].target->appended,
                  (QList<QUrl>{QUrl::fromLocalFile("/clips/one.mov"), QUrl::fromLocalFile("/clips/two.mov")}));
        EXPECT_EQ(shell_.made.size(), 2);
    }
    EXPECT_EQ(delegate.mainWindowControllerArray().size(), 1);

    // Every batch setting goes to every window.
    delegate.addNewWindow();
    const auto settings = std::make_shared<XQVanoBatchSettings>();
    delegate.startTranscodeWithSettings(settings);
    EXPECT_EQ(first.batches, QList<XQVanoBatchSettingsPtr>{settings});
    EXPECT_EQ(shell_.made[2]->batches, QList<XQVanoBatchSettingsPtr>{settings});
    EXPECT_TRUE(second.batches.isEmpty());
}

// The destination folder is made in the Movies folder (its links resolved) and registered as a folder URL;
// what the user stored wins.
TEST_F(ApplicationDelegate, RegisteredDefaultsMakeTheDestinationFolder) {
    const QString real = folder_.filePath("Real Movies");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, folder_.filePath("Movies")));
    make();
    EXPECT_TRUE(QFileInfo(real + "/Vellorin").isDir());
    EXPECT_EQ(defaults_->stringForKey("destinationFolder"), QUrl::fromLocalFile(real + "/Vellorin/").toString());
    EXPECT_EQ(defaults_->stringForKey("lastPreset"), "288A3D05-25A5-4B49-BC41-A4F56D55BB91");
    EXPECT_EQ(defaults_->integerForKey("maxThreadCount"), 0);
    EXPECT_EQ(defaults_->integerForKey("audioBitDepth"), 24);
    EXPECT_TRUE(defaults_->boolForKey("defaultViewIsThumb"));
    EXPECT_FALSE(defaults_->objectForKey("disableSonyEIAdjustment").toBool());

    defaults_->setObject(QStringLiteral("file:///elsewhere/"), "destinationFolder");
    XQVanoApplicationController::registerDefaults(*defaults_, folder_.filePath("Movies"));
    EXPECT_EQ(defaults_->stringForKey("destinationFolder"), "file:///elsewhere/");

    // A Movies folder that cannot hold it: nothing made, the default still names it.
    QFile blocker(folder_.filePath("Blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    Platform::UserDefaults other(folder_.filePath("other.ini"));
    XQVanoApplicationController::registerDefaults(other, folder_.filePath("Blocked"));
    EXPECT_EQ(other.stringForKey("destinationFolder"),
              QUrl::fromLocalFile(folder_.filePath("Blocked/Vellorin/")).toString());
}

// The preferences window's panes; the menu actions; the about window's texts in the appearance's colour.
TEST_F(ApplicationDelegate, PreferencesMenuActionsAndAboutTexts) {
    XQVanoApplicationController& delegate = make();
    launch();
    ASSERT_TRUE(shell_.preferences);
    EXPECT_EQ(shell_.preferences->title, "Settings");
    QStringList panes;
    for (const XQVanoPreferencePane& pane : shell_.preferences->panes) {
        panes << (pane.size
                      ? QStringLiteral("%1 %2x%3").arg(pane.title).arg(pane.size->width()).arg(pane.size->height())
                      : pane.title);
    }
    EXPECT_EQ(panes, (QStringList{"General 575x285", "Advanced 575x380", "Tallyport 575x380", "Scripting"}))
        << "the scripting pane has its own size";
    ASSERT_TRUE(delegate.vellorinTallyportController());
    EXPECT_EQ(shell_.preferences->tallyportController, delegate.vellorinTallyportController()->tallyportController())
        << "the Tallyport pane is made with the framework controller";

    delegate.openPreferences();
    EXPECT_EQ(shell_.preferencesShown, 1);
    delegate.submitFeedback();
    delegate.showManual();
    ASSERT_EQ(workspace_.opened.size(), 2);
    EXPECT_EQ(workspace_.opened[0].toString(QUrl::FullyEncoded),
              "mailto:support@tolvane.com?subject=Vellorin%20feedback&body=Hi%20Tolvane%20team!");
    EXPECT_EQ(workspace_.opened[1], XQVanoApplicationController::manualPage);
    ASSERT_TRUE(delegate.updateController());
    EXPECT_EQ(delegate.updateController()->releaseBuildsBehind(), 0);
    EXPECT_FALSE(delegate.updateController()->canCheckForUpdates());

    delegate.showAboutWindow();
    ASSERT_TRUE(shell_.about && shell_.about->prepareText);
    EXPECT_EQ(shell_.about->applicationName, "Vellorin");
    QTextDocument credits;
    credits.setHtml("<p>Made by <span style=\"color:#000000\">Tolvane</span>, <b>with care</b>.</p>");
    const std::unique_ptr<QTextDocument> shown = shell_.about->prepareText(credits);
    EXPECT_EQ(shown->toPlainText(), credits.toPlainText());
    for (int position = 0; position < shown->characterCount() - 1; ++position) {
        QTextCursor cursor(shown.get());
        cursor.setPosition(position + 1);
        EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0xEE, 0xEE, 0xEE)) << position;
    }
    settle();
}
