// The main window's life with fake ports: closing with conversions under way, converter control and the
// conversion slots, the remembered view mode, the update notice on a clock advanced by hand, and the clip
// list's undoable adds and removals with the preview windows of removed clips.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "FakePorts.h"
#include "Frameworks/TLVUpdateController/GLMUpdateController.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "ScriptedConversion.h"
#include "Vano/MainWindow/Core/XQVanoRecentDocumentsList.h"
#include "Vano/MainWindow/Core/XQVanoToolbar.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/TestSupport.h"

namespace WindowLifeTests {

// Counts the scheduler's passes.
class CountingController : public XQVanoWindowController {
public:
    using XQVanoWindowController::XQVanoWindowController;
    // The override does not call the base, so a tick of the one-second timer raises the counter
    // and schedules nothing. The starts these tests see therefore come from calls they make
    // themselves, such as adding a batch or resuming.
    void popNextClipAndProcess() override { ++passes; }
    int passes = 0;
};

// Plays the application's side of the window: it records who reported closing, counts requests to
// check for updates, and hands out a real update controller whose count the tests set with
// setReleaseBuildsBehind. The window takes a raw pointer to it, so it must outlive the controller.
class FakeApplication : public XQVanoWindowApplicationDelegate {
public:
    // Keeps the bare pointer for comparing identities and does not own it; the list must not be
    // read through once that controller has gone.
    void mainWindowWillClose(XQVanoWindowController* controller) override { closed.append(controller); }
    GLMUpdateController* updateController() const override { return updates.get(); }
    void checkForUpdates() override { ++checks; }

    QList<XQVanoWindowController*> closed;
    std::unique_ptr<GLMUpdateController> updates = std::make_unique<GLMUpdateController>();
    int checks = 0;
};

// A clip window without any interface: it remembers the clip it was given and counts its closings.
// One class serves both kinds, since the factory passes in the kind to report.
class FakeClipWindow : public XQVanoClipWindowController {
public:
    explicit FakeClipWindow(Kind kind) : kind_(kind) {}
    Kind kind() const override { return kind_; }
    void setWindowDelegate(XQVanoWindowController* controller) override { delegate = controller; }
    void showWindow() override { shown = true; }
    void openSourceClip(const XQVanoSourceClipItemPtr& clip) override { clip_ = clip; }
    XQVanoSourceClipItemPtr shownClip() const override { return clip_; }
    // Telling the delegate comes last, and no member is touched after it, so the call stays valid
    // even if the controller lets go of its reference to this window while handling it. The null
    // check covers a window closed before it was given a delegate.
    void closeWindow() override {
        ++closes;
        if (delegate) delegate->windowControllerWillClose(this);
    }

    XQVanoWindowController* delegate = nullptr;
    bool shown = false;
    int closes = 0;

private:
    Kind kind_;
    XQVanoSourceClipItemPtr clip_;
};

// Counts the posts of the converters' status-change notification while it lives.
class StatusPosts {
public:
    // The observer captures this object's address, so a StatusPosts must stay where it was made;
    // the tests keep it as a local. Counting starts at construction, which is why it is made just
    // before the step under test.
    StatusPosts() {
        token_ = Platform::NotificationCenter::defaultCenter().addObserver(
            XQVanoWindowController::statusChangesNotification, nullptr, [this](const auto&) { ++count; });
    }
    // Without the removal, a post after the test's end would write to a counter that no longer
    // exists.
    ~StatusPosts() { Platform::NotificationCenter::defaultCenter().removeObserver(token_); }
    int count = 0;

private:
    Platform::NotificationCenter::Token token_ = 0;
};

// Holds all but `free` of the process's conversion slots while it lives, so that the test decides what runs.
class SlotPin {
public:
    // Takes slots until `free` are left. The record is shared by the whole process and refuses a
    // second slot to the same holder, so each slot needs an object of its own. With 8 slots free,
    // SlotPin(2) takes 6. It can lower the free count but not raise it: if fewer are free already
    // it takes nothing, which is why tests assert the count afterwards.
    explicit SlotPin(int free) {
        XQVanoConversionSlots& record = XQVanoWindowController::transcodeThreadCountSemaphore();
        while (record.freeCount() > free) {
            auto holder = std::make_unique<QObject>();
            // A refused take ends the loop, which would otherwise spin for ever on a free count
            // that no longer falls.
            if (!record.tryTake(holder.get())) break;
            holders_.push_back(std::move(holder));
        }
    }

private:
    std::vector<std::unique_ptr<QObject>> holders_;  // each gives its slot back when it goes
};

using FakePorts::ScriptedConversion;
using ScriptedConversions = std::vector<FakePorts::ScriptedConversionPtr>;

// A window controller with everything it leans on. The order of the members matters: the defaults
// need the folder's path when they are built, and the controller comes last so that it is
// destroyed first, while the defaults, ports and application it points to still exist.
struct Window {
    Window() : defaults(folder.filePath("defaults.ini")) {
        controller = std::make_unique<CountingController>(ports.windowPorts());
        controller->setUserDefaults(&defaults);
        controller->setApplicationDelegate(&application);
        // A drawer that does nothing but return false, so the pictures in these tests are the ones
        // they set themselves.
        controller->setThumbnailDrawer([](const XQVKMovieReaderPtr&, const auto&, auto) { return false; });
    }
    // One batch of scripted conversions through the window's scheduler, each showing its status when added;
    // the queued ones get a start, if a slot is free, that waits on the work queue.
    ScriptedConversions enqueue(const QList<int>& statuses) {
        // Two lists of the same shared objects: one typed for the test, which can then call finish
        // and read the counters, and one of the type the scheduler accepts.
        ScriptedConversions made;
        XQVanoConversionScheduler::Conversions conversions;
        const QUuid batch = QUuid::createUuid();
        for (int status : statuses) {
            auto conversion = std::make_shared<ScriptedConversion>(5);
            // The status is set before the batch is handed over, so a case can begin in any state
            // without being driven there. The tests use 0 for queued, 1 for running, 2 for
            // finished, 3 for cancelled and 4 for paused.
            conversion->entry()->setStatus(status);
            conversion->entry()->setBatchID(batch);
            made.push_back(conversion);
            conversions.push_back(conversion);
        }
        // Adding the batch already takes slots and puts starts on the work queue. With one slot
        // free, two queued conversions give one waiting start; nothing has begun until runStarts
        // is called.
        controller->scheduler().enqueueBatch(conversions);
        return made;
    }
    // Runs the starts waiting on the work queue.
    void runStarts() { ports.executors->run(XQVanoWindowController::workQueueLabel); }
    qsizetype waitingStarts() const { return ports.executors->waiting(XQVanoWindowController::workQueueLabel); }
    QList<XQVanoSourceClipItemPtr> arranged() const {
        QList<XQVanoSourceClipItemPtr> clips;
        // Follows the order the array controller shows. An object of another class becomes a null
        // pointer here, which namesOf prints as "?" rather than failing.
        for (const auto& object : controller->sourceArrayController().arrangedObjects())
            clips.append(std::dynamic_pointer_cast<XQVanoSourceClipItem>(object));
        return clips;
    }
    // Ends the undo manager's group of the event, as returning to the event loop does.
    static void endEvent() { QCoreApplication::processEvents(); }

    // Each Window has its own folder and so its own defaults file, which keeps a remembered
    // setting from leaking from one test into another.
    QTemporaryDir folder;
    Platform::UserDefaults defaults;
    FakePorts::Ports ports;
    FakeApplication application;
    std::unique_ptr<CountingController> controller;
};

// Makes a clip from a path alone; the tests pass paths such as "/v/a.mov" without creating the
// file. The clip's name is the file's base name, here "a".
XQVanoSourceClipItemPtr namedClip(const QString& path) {
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
    return clip;
}

QStringList namesOf(const QList<XQVanoSourceClipItemPtr>& clips) {
    QStringList names;
    for (const auto& clip : clips) names << (clip ? clip->clipName() : QStringLiteral("?"));
    return names;
}

// Works on any list of pointers to things with a status, so the same expected list can be held
// against the test's conversions and against the scheduler's own entries.
template <typename List>
QList<int> statusesOf(const List& list) {
    QList<int> statuses;
    for (const auto& item : list) statuses << item->status();
    return statuses;
}

// The scheduler's account of a batch that ended with those failed and cancelled.
QString finishText(int failed, int cancelled) {
    // Finished conversions do not appear in the text: four cancelled and one finished read as "0
    // failed, 4 cancelled".
    return QStringLiteral("Conversion finished: %1 failed, %2 cancelled.").arg(failed).arg(cancelled);
}

}  // namespace WindowLifeTests

using namespace WindowLifeTests;

// Closing is decided from the statuses alone. Anything queued or running, a preprocessing entry
// included, brings the "in Process" question; failing that, a paused conversion brings the
// "Paused" one; with only finished or cancelled entries left the window closes unasked. Each case
// gets a fresh Window, so no entry or alert carries over.
TEST(WindowLife, ClosingAsksWhatTheConversionsNeed) {
    struct Case {
        const char* name;
        QList<int> statuses;
        int preprocessing;  // the status of a batch's preprocessing entry added first; -1: none
        QString message;    // empty: the window closes without asking
        QString informative;
    };
    const Case cases[] = {
        {"one running", {2, 1}, -1, "Conversion in Process", "Closing the window will abort unfinished conversions."},
        {"one queued", {0}, -1, "Conversion in Process", "Closing the window will abort unfinished conversions."},
        {"paused only", {4, 2, 3}, -1, "Paused Conversions", "Closing the window will abort paused conversions."},
        {"preprocessing", {}, 1, "Conversion in Process", "Closing the window will abort unfinished conversions."},
        {"preprocessing done", {2}, 2, "", ""},
        {"finished only", {2, 2}, -1, "", ""},
        {"nothing", {}, -1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        // The statuses expected in the scheduler. The preprocessing entry is appended before the
        // batch, so its status goes in front: a preprocessing status of 2 with a batch of {2}
        // gives {2, 2}.
        QList<int> statuses = c.statuses;
        if (c.preprocessing >= 0) {
            auto preprocessing = std::make_shared<XQVanoGenericItemProgress>();
            preprocessing->setProgressType(1);
            preprocessing->setStatus(c.preprocessing);
            window.controller->scheduler().appendEntry(preprocessing);
            statuses.prepend(c.preprocessing);
        }
        // The work queue is not run in this test, so a queued entry still has status 0 when the
        // window is asked to close, even if a slot was taken for it.
        window.enqueue(c.statuses);
        ASSERT_EQ(statusesOf(window.controller->enqueuedFileConverters()), statuses) << "the scheduler's entries";
        // A false result means that the question was put, not that closing was refused: the answer
        // comes later, when a button of the alert is pressed.
        const bool closes = window.controller->windowShouldClose();
        EXPECT_EQ(closes, c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_FALSE(window.ports.alerts->details());
            continue;
        }
        ASSERT_TRUE(window.ports.alerts->details());
        EXPECT_EQ(window.ports.alerts->details()->title(), c.message);
        EXPECT_EQ(window.ports.alerts->details()->message(), c.informative);
        QStringList buttons;
        for (const auto& button : window.ports.alerts->details()->buttons()) buttons << button.title();
        EXPECT_EQ(buttons, QStringList({"Close Window", "Cancel"}));
        // "Cancel" keeps everything as it was.
        StatusPosts posts;
        // The counter of posts was made just before this press, so the zero below covers what the
        // button does and not what adding the batch posted.
        EXPECT_TRUE(FakePorts::pressAlertButton(*window.ports.alerts, "Cancel"));
        EXPECT_EQ(statusesOf(window.controller->enqueuedFileConverters()), statuses);
        EXPECT_EQ(posts.count, 0);
        EXPECT_FALSE(window.controller->isTornDown());
        EXPECT_TRUE(window.application.closed.isEmpty());
    }
}

// Brings five conversions into five different situations, opens a preview and a metadata window,
// and closes through the alert. It then checks three things in turn: what closing does at once,
// that work arriving later has no effect, and that the two runs still under way end the batch by
// their own reports.
TEST(WindowLife, CloseWindowCancelsEveryUnfinishedConverterAndTearsTheWindowDown) {
    Window window;
    XQVanoConversionSlots& record = XQVanoWindowController::transcodeThreadCountSemaphore();
    const SlotPin two(2);
    ASSERT_EQ(record.freeCount(), 2);
    // One batch: the first runs and is paused, the second finishes, the third is cancelled on its own.
    const ScriptedConversions first = window.enqueue({0, 0, 0});
    // Two slots are free, so the first two conversions begin and the third waits without one.
    window.runStarts();
    // The finish frees a slot, which goes to the third conversion; its start then waits on the
    // work queue, hence the second runStarts. The third is ended with status 3, so only the first
    // is still running when the pause comes.
    first[1]->finish();
    window.runStarts();
    first[2]->finish(3);
    window.controller->pauseConverters();
    // A second batch with one slot: its first runs, its second waits, never begun.
    const SlotPin one(1);
    const ScriptedConversions second = window.enqueue({0, 0});
    // Pausing had left two slots free and the second pin took one of them. The last goes to the
    // first conversion of this batch, and the other stays queued.
    window.runStarts();
    const ScriptedConversions converters = {first[0], first[1], first[2], second[0], second[1]};
    ASSERT_EQ(statusesOf(converters), QList<int>({4, 2, 3, 1, 0}));
    // The paused conversion holds no slot; the two pins and the one running conversion account for
    // all of them.
    ASSERT_EQ(record.freeCount(), 0);
    window.controller->sourceArrayController().addObject(namedClip("/v/a.mov"));
    window.controller->sourceArrayController().setSelectionIndexes({0});
    for (const auto kind : {XQVanoClipWindowController::Kind::preview, XQVanoClipWindowController::Kind::metadata})
        window.controller->setClipWindowFactory(kind, [](auto made) { return std::make_shared<FakeClipWindow>(made); });
    window.controller->openPreview();
    window.controller->openMetadata();
    // value(0) gives a null pointer when the list is empty, so a window that failed to open stops
    // the test at the assertion below instead of reading past the end. The static cast is sound
    // because the factory above makes nothing but FakeClipWindow.
    const auto preview = std::static_pointer_cast<FakeClipWindow>(window.controller->previewWindows().value(0));
    const auto metadata = std::static_pointer_cast<FakeClipWindow>(window.controller->metaWindows().value(0));
    ASSERT_TRUE(preview && metadata);
    // One build behind before the window loads. The main queue is not run until after the closing,
    // so whatever loading posts there is still waiting at that point and must then show no notice.
    window.application.updates->setReleaseBuildsBehind(1);
    window.controller->windowDidLoad();

    int hides = 0;
    QObject::connect(window.controller.get(), &XQVanoWindowController::windowHideRequested, [&hides] { ++hides; });
    StatusPosts posts;
    ASSERT_FALSE(window.controller->windowShouldClose());
    ASSERT_TRUE(FakePorts::pressAlertButton(*window.ports.alerts, "Close Window"));
    EXPECT_EQ(hides, 1);
    // The paused, the running and the queued conversion become 3; the finished one keeps its 2 and
    // the cancelled one its 3. Statuses change at once, before the runs themselves have ended.
    EXPECT_EQ(statusesOf(converters), QList<int>({3, 2, 3, 3, 3}));
    EXPECT_EQ(statusesOf(window.controller->enqueuedFileConverters()), QList<int>({3, 2, 3, 3, 3}));
    EXPECT_EQ(posts.count, 1) << "one notification";
    EXPECT_EQ(converters[0]->cancels, 1) << "the paused run is told to stop";
    EXPECT_EQ(converters[3]->cancels, 1) << "the running one is told to stop";
    EXPECT_EQ(converters[4]->starts, 0) << "the waiting one never begins";
    // Status 3 is not the end of a run. The paused and the running conversion have only been told
    // to stop, so the batch stays open until both report their finish.
    EXPECT_TRUE(window.ports.userNotifications->delivered.empty()) << "two runs have not ended yet";
    EXPECT_EQ(window.application.closed, QList<XQVanoWindowController*>({window.controller.get()}));
    EXPECT_TRUE(window.controller->isTornDown());
    EXPECT_FALSE(window.controller->isSchedulingTimerRunning());
    // Exactly one closing for each window: the window's own report back to the controller must not
    // make the controller close it again.
    EXPECT_EQ(preview->closes, 1);
    EXPECT_EQ(metadata->closes, 1);
    EXPECT_TRUE(window.controller->previewWindows().isEmpty());
    EXPECT_TRUE(window.controller->metaWindows().isEmpty());

    // Late work finds nothing to do: no opening is queued, no update notice is shown.
    const qsizetype waiting = window.ports.executors->waiting(XQVanoWindowController::thumbnailQueueLabel);
    window.controller->openClipAndGenerateThumb(namedClip("/v/b.mov"));
    EXPECT_EQ(window.ports.executors->waiting(XQVanoWindowController::thumbnailQueueLabel), waiting);
    // Runs what was posted before the closing, then, after a new count is set, anything that count
    // might have posted. The ribbon must stay empty after both.
    window.ports.executors->runMain();
    window.application.updates->setReleaseBuildsBehind(3);
    window.ports.executors->runMain();
    EXPECT_EQ(window.controller->infoRibbonText(), "") << "observations ended";
    const int passes = window.controller->passes;
    // Three seconds would be three ticks of a running timer; the count of passes must not move.
    window.ports.clock->advance(std::chrono::seconds(3));
    EXPECT_EQ(window.controller->passes, passes);

    // The two runs end through their own reports: the running one's slot comes back once, and the batch's end
    // is told once, with its own post.
    converters[0]->finish(3);
    // The paused conversion gave its slot back when it was paused, so this finish frees none. The
    // batch is still open, because the other run has not ended.
    converters[3]->finish(3);
    // A repeated report from the same run: it must neither free a second slot nor announce the end
    // again.
    converters[3]->finish(3);
    EXPECT_FALSE(record.holdsSlot(converters[3].get()));
    EXPECT_EQ(record.freeCount(), 1);
    // Both batches share one account, because the second was added while the first still had a
    // paused conversion. Four of the five were cancelled, one of them before the window closed;
    // the finished one is not mentioned.
    EXPECT_EQ(window.controller->scheduler().batchProgressDescription(), finishText(0, 4));
    EXPECT_EQ(window.ports.userNotifications->delivered.size(), 1u);
    // One post for the cancelling at the closing and one for the end of the batch.
    EXPECT_EQ(posts.count, 2);
}

// When no conversion has begun there is no run to wait for, so cancelling is also the end of the
// batch: slot, account and notification are all settled inside the one call, without the work
// queue being run.
TEST(WindowLife, CancellingWhatNeverBeganEndsTheBatchAtOnceWithOnePost) {
    Window window;
    XQVanoConversionSlots& record = XQVanoWindowController::transcodeThreadCountSemaphore();
    const SlotPin one(1);
    // The first holds the slot, its start still waiting on the work queue; the second waits for a slot.
    const ScriptedConversions conversions = window.enqueue({0, 0});
    // The slot is taken when the start is queued, not when it runs: one start is waiting and no
    // slot is free, though neither conversion has begun.
    ASSERT_EQ(window.waitingStarts(), 1);
    ASSERT_EQ(record.freeCount(), 0);
    StatusPosts posts;
    window.controller->cancelConverters();
    EXPECT_EQ(statusesOf(conversions), QList<int>({3, 3}));
    EXPECT_EQ(record.freeCount(), 1) << "the waiting start's slot is free";
    EXPECT_EQ(posts.count, 1) << "the batch's end and the cancel are one post";
    EXPECT_EQ(window.controller->scheduler().batchProgressDescription(), finishText(0, 2));
    EXPECT_EQ(window.ports.userNotifications->delivered.size(), 1u);
    EXPECT_FALSE(window.controller->hasActiveConversions());
    EXPECT_FALSE(window.controller->hasPausedConversions());
    EXPECT_TRUE(window.controller->windowShouldClose());
    // Runs the work queue after the cancelling. Whether or not the old start is still in it, the
    // conversion must not begin and the slot must not be freed a second time.
    window.runStarts();
    EXPECT_EQ(conversions[0]->starts, 0) << "a withdrawn start does nothing";
    EXPECT_EQ(record.freeCount(), 1);
}

TEST(WindowLife, CloseWindowEndsASuspendedConversionWithItsPartialFile) {
    // A real conversion through the window's scheduler, paused halfway (and, in the later cases, resumed but
    // not yet started again, so still suspended): cancelling it must let its run end, keeping its file under
    // the partial name, give back nothing twice, and tell the batch's end only once that run has ended.
    TestSupport::ClipSpec spec;
    // 600 frames leave room to pause in the middle; a run that finished before the pause would
    // leave nothing suspended to cancel.
    spec.width = 640;
    spec.height = 360;
    spec.frames = 600;
    const QString source = TestSupport::makeClip(spec);
    ASSERT_FALSE(source.isEmpty());
    // Where the conversion stands when the window closes. In all three its run is suspended, but
    // its status and slot differ: paused with status 4 and no slot, resumed with status 0 and no
    // slot, or resumed with status 0 and a slot held by a start that has not run.
    enum class Resumed { no, waitingForASlot, startNotRunYet };
    struct Case {
        const char* name;
        Resumed resumed;
        QString title;
    };
    for (const Case& c : {Case{"paused", Resumed::no, "Paused Conversions"},
                          Case{"resumed, waiting for a slot", Resumed::waitingForASlot, "Conversion in Process"},
                          Case{"resumed, its start not run yet", Resumed::startNotRunYet, "Conversion in Process"}}) {
        SCOPED_TRACE(c.name);
        Window window;
        // A new output folder for each case, so that a partial file left by one case cannot
        // satisfy the checks of the next.
        QTemporaryDir output;
        auto settings = std::make_shared<XQVanoBatchSettings>();
        settings->setVideocodec(XQVKFourCC("avc1"));
        settings->setAudiocodec(XQVKFourCC("lpcm"));
        settings->setOutputType(0);
        settings->setDestinationFolderURL(QUrl::fromLocalFile(output.path()));
        // A template without tokens, so the output's name is known beforehand: "A001.mov" when
        // complete and "A001 (partial).mov" when not.
        settings->setFileNameTemplate("A001");
        XQVanoBatchBuilder builder;
        auto clip = namedClip(source);
        // The clip was made from a path alone and the window has not opened it, so its duration
        // and metadata are read here and set by hand before the builder uses it.
        const auto reader = XQVKMovieReader::movieReaderForSourceClip(clip->clipitem());
        ASSERT_TRUE(reader);
        clip->setMovieDuration(reader->movieDuration());
        clip->setMetadata(reader->metadata());
        builder.setSourceClips({clip});
        builder.setBatchSettings(settings);
        const auto built = builder.arrayOfFileConverters();
        ASSERT_EQ(built.size(), 1u);
        const XQVanoFileConverterPtr converter = built.front();
        const QString partial = QDir(output.path()).filePath("A001 (partial).mov");

        // The converter's reports reach the scheduler through this conversion, which counts them on the way.
        struct Watched : XQVanoFileConverterConversion {
            using XQVanoFileConverterConversion::XQVanoFileConverterConversion;
            // Notes the value and then passes the report on. Without the call to the base the
            // scheduler would not hear of the progress.
            void fileConverterSetProgressValue(XQVanoFileConverter* converter, float value) override {
                progress = value;
                XQVanoFileConverterConversion::fileConverterSetProgressValue(converter, value);
            }
            void fileConverterFinishedWriting(XQVanoFileConverter* converter) override {
                ++finishes;
                // Looks for the file before the report is passed on, so the answer describes the
                // moment the run ends and not what the scheduler does in response.
                partialAtFinish = QFile::exists(partialPath);
                XQVanoFileConverterConversion::fileConverterFinishedWriting(converter);
            }
            QString partialPath;
            float progress = 0;
            int finishes = 0;
            bool partialAtFinish = false;
        };
        const auto conversion = std::make_shared<Watched>(converter);
        conversion->partialPath = partial;
        XQVanoConversionSlots& record = XQVanoWindowController::transcodeThreadCountSemaphore();
        // No pin is held here, so the number of free slots depends on the machine. The later
        // checks compare with this starting count instead of a fixed one.
        const int free = record.freeCount();
        window.controller->scheduler().enqueueBatch({conversion});
        // The slot is recorded under the file converter, not under the conversion object wrapped
        // around it; asking the record about the conversion would look up the wrong holder.
        EXPECT_TRUE(record.holdsSlot(converter.get())) << "the scheduler took a slot for it";
        window.runStarts();
        // Waits for real progress, so that there is a run to suspend. Pausing at just over 5%
        // leaves most of the clip unwritten.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return conversion->progress > 0.05f; }, 60000));
        window.controller->pauseConverters();
        EXPECT_EQ(record.freeCount(), free) << "pausing gave the slot back";
        // The condition never holds, so events are processed for the whole interval. A finish
        // wrongly reported by a paused run would have time to arrive before the two checks below.
        TestSupport::processEventsUntil([] { return false; }, 300);
        EXPECT_EQ(converter->status(), 4);
        EXPECT_EQ(conversion->finishes, 0);
        if (c.resumed != Resumed::no) {
            // The pin exists in one case only and ends with this block, so its slots are free
            // again before the window closes and the final count can be compared with the starting
            // one.
            std::optional<SlotPin> noSlot;
            if (c.resumed == Resumed::waitingForASlot) noSlot.emplace(0);
            window.controller->resumeConverters();
            // Resuming makes the conversion queued again rather than running. It needs a slot and
            // a start like any other, though its run is already half done.
            EXPECT_EQ(converter->status(), 0);
            EXPECT_EQ(window.waitingStarts(), c.resumed == Resumed::startNotRunYet ? 1 : 0);
            EXPECT_EQ(record.holdsSlot(converter.get()), c.resumed == Resumed::startNotRunYet);
        }

        // The title follows the status, not the run: a resumed conversion counts as in process
        // although it is as suspended as a paused one.
        ASSERT_FALSE(window.controller->windowShouldClose());
        EXPECT_EQ(window.ports.alerts->details()->title(), c.title);
        ASSERT_TRUE(FakePorts::pressAlertButton(*window.ports.alerts, "Close Window"));
        // The conversion already has status 3 here, but its run must still wake, close its file
        // and report. An announcement now would come while the file is still being written.
        EXPECT_TRUE(window.ports.userNotifications->delivered.empty()) << "the batch is not over before its run";
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return conversion->finishes > 0; }, 30000))
            << "the suspended run ended through its finish";
        // Allows time for a second finish to show itself; the count below must still be 1.
        TestSupport::processEventsUntil([] { return false; }, 100);
        EXPECT_EQ(conversion->finishes, 1);
        EXPECT_EQ(converter->status(), 3);
        // Holds for all three cases: the paused one gave its slot back earlier, the one waiting
        // for a slot had none to give, and the one whose start was queued gives back the slot it
        // took on resuming.
        EXPECT_EQ(record.freeCount(), free) << "nothing given back twice";
        EXPECT_FALSE(record.holdsSlot(converter.get()));
        EXPECT_TRUE(conversion->partialAtFinish) << "the output has its partial name when the run reports its end";
        ASSERT_EQ(window.ports.userNotifications->delivered.size(), 1u);
        EXPECT_EQ(window.ports.userNotifications->delivered[0].informativeText, finishText(0, 1));
        EXPECT_FALSE(QFile::exists(QDir(output.path()).filePath("A001.mov")));
        ASSERT_TRUE(QFile::exists(partial));
        const TestSupport::ProbeResult probe = TestSupport::probe(partial, true);
        ASSERT_TRUE(probe.ok) << qPrintable(probe.error);
        const auto video = probe.first("video");
        ASSERT_TRUE(video);
        // More than no frames and fewer than 600: the partial file can be read and holds what was
        // written before the cancelling, not the whole clip.
        EXPECT_GT(video->frameCount, 0);
        EXPECT_LT(video->frameCount, spec.frames);
    }
}

// Follows the slots, the posts and the waiting starts through pause, pause again, resume, resume
// again and cancel. The first conversion is a finished batch of its own, there to show that none
// of these steps touches it.
TEST(WindowLife, PauseGivesBackTheRunningConvertersSlotsAndResumeSchedulesOnce) {
    Window window;
    XQVanoConversionSlots& record = XQVanoWindowController::transcodeThreadCountSemaphore();
    const SlotPin two(2);
    ASSERT_EQ(record.freeCount(), 2);
    // One that ran and finished, then a batch of three on two slots: two run, one waits.
    const ScriptedConversions done = window.enqueue({0});
    window.runStarts();
    done[0]->finish();
    const ScriptedConversions batch = window.enqueue({0, 0, 0});
    window.runStarts();
    window.ports.executors->runMain();
    ASSERT_EQ(window.controller->scheduler().batchProgressDescription(), "Converting files");
    ASSERT_EQ(window.ports.userNotifications->delivered.size(), 1u) << "the first batch's end";
    const ScriptedConversions converters = {done[0], batch[0], batch[1], batch[2]};
    // The finished batch keeps its 2; of the new three, two run on the two slots and the third is
    // queued.
    ASSERT_EQ(statusesOf(converters), QList<int>({2, 1, 1, 0}));
    ASSERT_EQ(record.freeCount(), 0) << "the running ones hold the slots";

    StatusPosts posts;
    window.controller->pauseConverters();
    EXPECT_EQ(record.freeCount(), 2) << "one slot back for each running converter";
    EXPECT_FALSE(record.holdsSlot(converters[1].get()));
    EXPECT_EQ(statusesOf(converters), QList<int>({2, 4, 4, 4}));
    EXPECT_EQ(converters[1]->pauses, 1);
    // The queued conversion gets status 4 like the others, but it has no run to suspend, so its
    // pause is not called.
    EXPECT_EQ(converters[3]->pauses, 0) << "a queued one is paused without a message";
    EXPECT_EQ(posts.count, 1);
    EXPECT_TRUE(window.controller->hasPausedConversions());
    EXPECT_FALSE(window.controller->hasActiveConversions());
    // Pausing again changes nothing: no slot is given back twice.
    window.controller->pauseConverters();
    EXPECT_EQ(record.freeCount(), 2);
    // A second pause still posts although no status changes; a resume with nothing paused, further
    // down, does not.
    EXPECT_EQ(posts.count, 2);

    window.controller->resumeConverters();
    EXPECT_EQ(statusesOf(converters), QList<int>({2, 0, 0, 0}));
    // The starts are there as soon as the call returns, without waiting for the timer. Three
    // conversions are queued again, but two slots allow two starts.
    EXPECT_EQ(window.waitingStarts(), 2) << "one scheduling pass at once: a start for each free slot";
    EXPECT_EQ(record.freeCount(), 0);
    EXPECT_EQ(posts.count, 3);
    EXPECT_TRUE(window.controller->hasActiveConversions());
    // Nothing paused: nothing posted, no pass.
    window.controller->resumeConverters();
    EXPECT_EQ(posts.count, 3);
    EXPECT_EQ(window.waitingStarts(), 2);

    // Cancelled before their new starts ran, the two that were under way are still suspended: they are told
    // to stop and end through their own reports; the one that never began ends at once.
    window.controller->cancelConverters();
    // All three had status 0, yet they differ underneath: two have a suspended run from before the
    // pause, and one has never begun.
    EXPECT_EQ(statusesOf(converters), QList<int>({2, 3, 3, 3}));
    EXPECT_EQ(posts.count, 4);
    EXPECT_EQ(converters[1]->cancels, 1);
    EXPECT_EQ(window.controller->scheduler().batchProgressDescription(), "Converting files")
        << "not over before those runs end";
    EXPECT_EQ(window.ports.userNotifications->delivered.size(), 1u);
    window.runStarts();
    // The 1 is the start from before the pause. The start queued by resuming must not run once the
    // conversion is cancelled, or it would wake a run that was told to stop.
    EXPECT_EQ(converters[1]->starts, 1) << "the withdrawn start did not run";
    converters[1]->finish(3);
    converters[2]->finish(3);
    EXPECT_EQ(record.freeCount(), 2);
    // Three cancelled, all from the second batch. The batch that finished earlier was announced on
    // its own and is not counted again.
    EXPECT_EQ(window.controller->scheduler().batchProgressDescription(), finishText(0, 3));
    EXPECT_EQ(window.ports.userNotifications->delivered.size(), 2u);
    // Pause, second pause, resume and cancel made four posts; the end of the batch adds the fifth.
    EXPECT_EQ(posts.count, 5);
}

TEST(WindowLife, TheViewModeIsRememberedForTheNextWindow) {
    Window window;
    int changes = 0;
    QObject::connect(window.controller.get(), &XQVanoWindowController::viewModeChanged, [&changes] { ++changes; });
    window.controller->windowDidLoad();
    EXPECT_FALSE(window.controller->isThumbView()) << "no remembered choice: the list";
    // Passes for a stored false as well as for a missing value, since both read as false; the test
    // does not settle whether loading writes the setting.
    EXPECT_EQ(window.defaults.objectForKey("defaultViewIsThumb").toBool(), false);
    window.controller->switchClipListVsThumb();
    EXPECT_TRUE(window.controller->isThumbView());
    EXPECT_TRUE(window.defaults.boolForKey("defaultViewIsThumb"));
    // Loading announces the mode once, even when it is the list, and the switch announces it
    // again. A view can therefore set itself up from the signal alone.
    EXPECT_EQ(changes, 2);

    // A second controller that shares the ports and the defaults with the first. The choice has to
    // travel through the stored setting, because the new object starts with no view state from the
    // old one.
    WindowLifeTests::CountingController next(window.ports.windowPorts());
    // The defaults must be set before windowDidLoad, which reads the remembered mode.
    next.setUserDefaults(&window.defaults);
    next.windowDidLoad();
    EXPECT_TRUE(next.isThumbView());
    next.switchClipListVsThumb();
    next.switchClipListVsThumb();
    EXPECT_TRUE(next.isThumbView()) << "twice returns to the first view";
    EXPECT_TRUE(window.defaults.boolForKey("defaultViewIsThumb"));
}

// The loaded window's toolbar: the controller is its delegate and allows, in order, the flexible space, the space,
// the separator and the centred item, which the toolbar keeps in the middle between its flexible spaces and which
// shows the batch progress text. An item the delegate does not allow, or any item without a delegate, is not shown.
TEST(WindowLife, TheToolbarShowsWhatItsDelegateAllowsAroundTheCentredItem) {
    Window window;
    XQVanoToolbar& toolbar = window.controller->toolbar();
    EXPECT_TRUE(toolbar.shownItemIdentifiers().isEmpty()) << "no delegate before the window has loaded";
    // Connected before the window loads, so that the change caused by setting the delegate is
    // counted.
    int changes = 0;
    QObject::connect(&toolbar, &XQVanoToolbar::itemsChanged, [&] { ++changes; });
    window.controller->windowDidLoad();
    EXPECT_EQ(toolbar.delegate(), window.controller.get());
    const QString centred = "com.vuvezezovuzu.vellorin.mainwindowtoolbarcentered";
    EXPECT_EQ(toolbar.centeredItemIdentifier(), centred);
    EXPECT_EQ(window.controller->toolbarAllowedItemIdentifiers(toolbar),
              (QStringList{"flexibleSpace", "space", "separator", centred}));
    EXPECT_EQ(toolbar.shownItemIdentifiers(), (QStringList{"flexibleSpace", centred, "flexibleSpace"}));
    // At least one signal is required, not an exact number: how many steps the set-up takes is no
    // part of the rule.
    EXPECT_GE(changes, 1);
    EXPECT_EQ(window.controller->scheduler().batchProgressDescription(), "Add clips, choose a preset, hit convert.");

    // Toolbars built directly from a list of placed items. What is shown is the placed list, in
    // its own order, without the items the delegate does not allow; "print" drops out, and without
    // a delegate nothing is left.
    const struct {
        const char* name;
        QStringList placed;
        bool delegated;
        QStringList shown;
    } toolbars[] = {
        {"every allowed kind",
         {"space", centred, "separator", "flexibleSpace"},
         true,
         {"space", centred, "separator", "flexibleSpace"}},
        {"an item not allowed", {"flexibleSpace", "print", centred}, true, {"flexibleSpace", centred}},
        {"no delegate", {"flexibleSpace", centred}, false, {}},
    };
    for (const auto& t : toolbars) {
        SCOPED_TRACE(t.name);
        XQVanoToolbar other(t.placed);
        // Uses the loaded window's controller as delegate, so these cases are judged by the same
        // allowed list as the window's own toolbar.
        if (t.delegated) other.setDelegate(window.controller.get());
        EXPECT_EQ(other.shownItemIdentifiers(), t.shown);
    }
}

// Follows the notice from the update count to the ribbon: a new count posts to the main queue,
// running that queue sets the text and its action, and the clock takes both away. Clock and queue
// are moved by hand, so each step can be checked before the next.
TEST(WindowLife, TheUpdateNoticeShowsTheCountForSixtySeconds) {
    Window window;
    auto& updates = *window.application.updates;
    window.controller->windowDidLoad();
    window.ports.executors->runMain();
    EXPECT_EQ(window.controller->infoRibbonText(), "") << "up to date: no notice";

    updates.setReleaseBuildsBehind(1);
    // A changed count does not touch the ribbon directly; without the runMain that follows, the
    // text would stay empty.
    EXPECT_EQ(window.controller->infoRibbonText(), "") << "the notice waits for the main queue";
    window.ports.executors->runMain();
    EXPECT_EQ(window.controller->infoRibbonText(), "1 update available");
    ASSERT_TRUE(window.controller->infoRibbonAction());
    // The first pair of parentheses fetches the action and the second runs it; it must reach the
    // application's checkForUpdates.
    window.controller->infoRibbonAction()();
    EXPECT_EQ(window.application.checks, 1);

    // Half of the first notice's time. The second notice appears at 30 seconds, and its text
    // replaces the first.
    window.ports.clock->advance(std::chrono::seconds(30));
    updates.setReleaseBuildsBehind(3);
    window.ports.executors->runMain();
    EXPECT_EQ(window.controller->infoRibbonText(), "3 updates available");
    // The first notice's sixty seconds end: the second's text goes with it.
    window.ports.clock->advance(std::chrono::seconds(30));
    EXPECT_EQ(window.controller->infoRibbonText(), "");
    EXPECT_FALSE(window.controller->infoRibbonAction());
    // Moves the clock from 60 to 120 seconds, past the 90 at which the second notice's own sixty
    // seconds would end. Nothing may reappear or fail there.
    window.ports.clock->advance(std::chrono::seconds(60));
    EXPECT_EQ(window.controller->infoRibbonText(), "");

    updates.setReleaseBuildsBehind(2);
    window.ports.executors->runMain();
    updates.setReleaseBuildsBehind(0);
    window.ports.executors->runMain();
    EXPECT_EQ(window.controller->infoRibbonText(), "") << "a count of 0 clears at once";
}

// Follows clips through add, remove, undo and remove again, along with what hangs on them: their
// open windows, their pictures and the names of the undo steps.
TEST(WindowLife, RemovingClipsClosesTheirWindowsAndUndoPutsThemBack) {
    Window window;
    auto& list = window.controller->sourceArrayController();
    QList<XQVanoSourceClipItemPtr> clips;
    for (const char* name : {"a", "b", "c", "d", "e"}) clips << namedClip(QStringLiteral("/v/%1.mov").arg(name));
    // An empty list of indexes appends the clips in the order given.
    window.controller->addClipsInArray(clips, {});
    // Closes the undo group, so that the adding and the later removal are two steps; without it
    // one undo could take back both.
    Window::endEvent();
    EXPECT_EQ(window.controller->undoManager().undoActionName(), "Add Clips");
    EXPECT_EQ(window.controller->sourceClips().size(), 5) << "adds land in the clip list";

    for (const auto kind : {XQVanoClipWindowController::Kind::preview, XQVanoClipWindowController::Kind::metadata})
        window.controller->setClipWindowFactory(kind, [](auto made) { return std::make_shared<FakeClipWindow>(made); });
    list.setSelectionIndexes({3});
    window.controller->openPreview();
    window.controller->openMetadata();
    // Opening metadata again for the same clip makes another window instead of showing the first,
    // so removing the clip has two metadata windows to close.
    window.controller->openMetadata();
    list.setSelectionIndexes({0});
    window.controller->openPreview();
    ASSERT_EQ(window.controller->previewWindows().size(), 2);
    ASSERT_EQ(window.controller->metaWindows().size(), 2) << "a second metadata window for the same clip";
    // The lists keep the order of opening: the preview of d was opened first, then that of a.
    const auto previewOfD = std::static_pointer_cast<FakeClipWindow>(window.controller->previewWindows()[0]);
    const auto previewOfA = std::static_pointer_cast<FakeClipWindow>(window.controller->previewWindows()[1]);
    EXPECT_TRUE(previewOfD->shown);
    EXPECT_EQ(previewOfD->delegate, window.controller.get());

    // Gives each clip a picture, so that the test can tell a picture cleared by the removal from
    // one that was never there.
    for (const auto& clip : clips) clip->setThumbnailImage(QImage(4, 4, QImage::Format_RGB32));
    // Handed over in another order than the list's, with a clip the list does not hold.
    window.controller->removeClipsInArray({clips[4], clips[3], namedClip("/v/x.mov"), clips[1]});
    EXPECT_EQ(namesOf(window.arranged()), QStringList({"a", "c"}));
    EXPECT_EQ(window.controller->undoManager().undoActionName(), "Remove Clips");
    EXPECT_EQ(previewOfD->closes, 0) << "windows close after the list has changed";
    // The windows of removed clips close from the main queue, after the list is already right. The
    // preview of a, which stays in the list, is left open.
    window.ports.executors->runMain();
    EXPECT_EQ(previewOfD->closes, 1);
    EXPECT_EQ(previewOfA->closes, 0);
    EXPECT_EQ(window.controller->previewWindows().size(), 1);
    EXPECT_TRUE(window.controller->metaWindows().isEmpty());
    EXPECT_TRUE(clips[3]->thumbnailImage().isNull());
    EXPECT_FALSE(clips[0]->thumbnailImage().isNull());

    Window::endEvent();
    // Openings from the first adding are still waiting, since this queue is not run here. The
    // check below therefore looks for an increase of three, for b, d and e.
    const qsizetype opened = window.ports.executors->waiting(XQVanoWindowController::thumbnailQueueLabel);
    window.controller->undoManager().undo();
    // The clips were removed in the order e, d, b, but undo goes by their old places, so the list
    // is back in its first order.
    EXPECT_EQ(namesOf(window.arranged()), QStringList({"a", "b", "c", "d", "e"})) << "each back at its place";
    EXPECT_EQ(window.ports.executors->waiting(XQVanoWindowController::thumbnailQueueLabel), opened + 3)
        << "clips that come back are opened again";
    EXPECT_EQ(window.controller->undoManager().redoActionName(), "Remove Clips") << "no name set while undoing";

    // Nothing to remove: no step.
    Window::endEvent();
    window.controller->removeClipsInArray({});
    // A clip the list does not hold counts as nothing to remove. An empty step would leave the
    // user with an undo that changes nothing.
    window.controller->removeClipsInArray({namedClip("/v/y.mov")});
    Window::endEvent();
    // The removal has been undone, so the adding is again the step that undo would take back.
    EXPECT_EQ(window.controller->undoManager().undoActionName(), "Add Clips");

    // Removing the selection, one clip.
    list.setSelectionIndexes({2});
    // Index 2 is c in the restored list. One clip gives the singular name "Remove Clip".
    window.controller->removeClip();
    EXPECT_EQ(window.controller->undoManager().undoActionName(), "Remove Clip");
    EXPECT_EQ(namesOf(window.arranged()), QStringList({"a", "b", "d", "e"}));
}

// Adds real files by folder, by single file, at an index and in the background. Throughout, the
// files found are put in path order, one call makes one undo step, and a search that finds nothing
// changes neither the list nor the undo history.
TEST(WindowLife, AddingClipsFromURLs) {
    // A card folder: two movies whose names sort by code unit, a sound-only file, and a folder of its own.
    TestSupport::ClipSpec movie;
    movie.width = 64;
    movie.height = 48;
    movie.frames = 2;
    TestSupport::ClipSpec sound;
    // With no video codec the made file has sound alone, which the listing must leave out.
    sound.videoCodec.clear();
    sound.container = "wav";
    const QString movieFile = TestSupport::makeClip(movie);
    const QString soundFile = TestSupport::makeClip(sound);
    ASSERT_FALSE(movieFile.isEmpty());
    ASSERT_FALSE(soundFile.isEmpty());
    QTemporaryDir cards;
    QDir root(cards.path());
    ASSERT_TRUE(root.mkpath("v") && root.mkpath("w"));
    // The names mix cases on purpose: "B" has code 66 and "a" has 97, so B.mov comes before a.mov,
    // while an order that ignored case would put a first.
    for (const char* name : {"v/a.mov", "v/B.mov", "w/c.mov", "w/d.mov", "w/e.mov"})
        ASSERT_TRUE(QFile::copy(movieFile, root.filePath(name)));
    ASSERT_TRUE(QFile::copy(soundFile, root.filePath("v/sound.wav")));

    Window window;
    // The folder is given without a final slash; the recent documents below record it with one.
    const auto added = window.controller->appendNewSourceClipsWithURLArray({QUrl::fromLocalFile(root.filePath("v"))});
    QStringList addedNames;
    for (const auto& item : added) addedNames << item->clipName();
    EXPECT_EQ(addedNames, QStringList({"B", "a"})) << "path order, the sound-only item left out";
    EXPECT_EQ(namesOf(window.arranged()), QStringList({"B", "a"}));
    EXPECT_EQ(window.ports.recentDocuments->noted, QList<QUrl>({QUrl::fromLocalFile(root.filePath("v") + "/")}))
        << "one recent document per dropped folder";
    Window::endEvent();
    EXPECT_EQ(window.controller->undoManager().undoActionName(), "Add Clips");
    // One opening is queued for each clip that was added, and none for the sound-only file.
    EXPECT_EQ(window.ports.executors->waiting(XQVanoWindowController::thumbnailQueueLabel), 2);

    // One clip: "Add Clip".
    int fades = 0;
    QList<qsizetype> scrolls;
    QObject::connect(window.controller.get(), &XQVanoWindowController::dragPromptFadeRequested, [&] { ++fades; });
    QObject::connect(window.controller.get(), &XQVanoWindowController::scrollToDisplayIndex,
                     [&](qsizetype index) { scrolls << index; });
    window.controller->appendNewSourceClipsWithURLArray({QUrl::fromLocalFile(root.filePath("w/c.mov"))});
    Window::endEvent();
    EXPECT_EQ(window.controller->undoManager().undoActionName(), "Add Clip");
    EXPECT_EQ(fades, 1);
    // The list held two clips, so the new one is at index 2, and the view is asked to scroll
    // there.
    EXPECT_EQ(scrolls, QList<qsizetype>({2}));

    // Two more at the end, then three at index 2 of five, in path order.
    window.controller->appendNewSourceClipsWithURLArray(
        {QUrl::fromLocalFile(root.filePath("w/e.mov")), QUrl::fromLocalFile(root.filePath("w/d.mov"))});
    Window::endEvent();
    // The files were handed over as e, then d, but they are added in path order.
    EXPECT_EQ(namesOf(window.arranged()), QStringList({"B", "a", "c", "d", "e"}));
    window.controller->insertNewSourceClipsWithURLArray({QUrl::fromLocalFile(root.filePath("w"))}, 2, true);
    Window::endEvent();
    // The same files may be in the list twice: c, d and e go in at index 2, and the copies already
    // there move back by three.
    EXPECT_EQ(namesOf(window.arranged()), QStringList({"B", "a", "c", "d", "e", "c", "d", "e"}));
    EXPECT_EQ(scrolls.last(), 2);
    window.controller->undoManager().undo();
    EXPECT_EQ(namesOf(window.arranged()), QStringList({"B", "a", "c", "d", "e"})) << "one drop, one undo step";

    // A count of indexes that does not match appends.
    auto extra = namedClip("/v/z.mov");
    // Two clips with a single index cannot be matched, so the index 0 is ignored and both go to
    // the end: the five clips become seven, with the new ones at 5 and 6.
    window.controller->addClipsInArray({extra, namedClip("/v/y.mov")}, {0});
    ASSERT_EQ(window.arranged().size(), 7);
    EXPECT_EQ(window.arranged().at(5), extra);

    // Nothing found: no step, the end of the list shown, and, for what the user dropped, one message.
    Window::endEvent();
    const QString before = window.controller->undoManager().undoActionName();
    const qsizetype count = window.controller->sourceClips().size();
    // Two different reasons for finding nothing, a file with sound only and a file that does not
    // exist, share one message.
    EXPECT_TRUE(window.controller
                    ->appendUserChosenURLs({QUrl::fromLocalFile(root.filePath("v/sound.wav")),
                                            QUrl::fromLocalFile(root.filePath("missing.mov"))})
                    .isEmpty());
    Window::endEvent();
    EXPECT_EQ(window.controller->undoManager().undoActionName(), before);
    EXPECT_EQ(window.controller->sourceClips().size(), count);
    // With nothing added, the scroll goes to the number of clips, which is one past the last index
    // and so stands for the end of the list.
    EXPECT_EQ(scrolls.last(), count);
    ASSERT_TRUE(window.ports.alerts->details());
    EXPECT_EQ(window.ports.alerts->details()->title(), "No clips found");
    EXPECT_EQ(window.ports.alerts->details()->message(), "Vellorin found no clips in the dropped items.");
    EXPECT_EQ(window.ports.alerts->details()->buttons().size(), 1);

    // Asked for by an address (listed in the background, as the program's addresses are): the message names it,
    // the path it asked for and why nothing came of it, once the listing has found nothing.
    const struct {
        const char* path;
        // The path's marker appears twice in the text, and one call to arg fills both places.
        QString message;
    } asked[] = {
        {"missing.mov", "The address “vellorin://add?sourcePath=%1” asked Vellorin to add “%1”, which does not exist."},
        {"v/sound.wav",
         "The address “vellorin://add?sourcePath=%1” asked Vellorin to add “%1”, in which it found no "
         "clips."},
    };
    for (const auto& a : asked) {
        SCOPED_TRACE(a.path);
        const QString path = root.filePath(a.path);
        // Clears the alert of the step before, so that what is found later was put up by this
        // case.
        window.ports.alerts->setDetails(std::nullopt);
        // Empty until the completion is called, which tells "called with no clips" apart from "not
        // called": an empty optional does not equal 0.
        std::optional<qsizetype> heard;
        window.controller->appendUserChosenURLsInBackground(
            {QUrl::fromLocalFile(path)}, "vellorin://add?sourcePath=" + path,
            [&heard](const QList<XQVKClipItemPtr>& added) { heard = added.size(); });
        EXPECT_FALSE(window.ports.alerts->details());
        // The order matters: the listing runs on its own queue and then posts its result to the
        // main queue, which calls the completion and puts up the message.
        window.ports.executors->run(XQVanoClipList::discoveryQueueLabel);
        window.ports.executors->runMain();
        EXPECT_EQ(heard, 0);
        ASSERT_TRUE(window.ports.alerts->details());
        EXPECT_EQ(window.ports.alerts->details()->title(), "No clips found");
        EXPECT_EQ(window.ports.alerts->details()->message(), a.message.arg(path));
    }
}

TEST(WindowLife, RecentDocumentsAreUniqueNewestFirstAndAtMostTen) {
    QTemporaryDir folder;
    Platform::UserDefaults defaults(folder.filePath("defaults.ini"));
    XQVanoRecentDocumentsList list(&defaults);
    const auto url = [](int n) { return QUrl::fromLocalFile(QStringLiteral("/cards/%1/").arg(n)); };
    // Twelve folders for ten places: 12 down to 3 remain, and the two oldest, 1 and 2, drop out.
    for (int n = 1; n <= 12; ++n) list.noteNewRecentDocumentURL(url(n));
    // A folder already in the list moves to the front instead of being added again, so no other
    // entry is pushed out and 3 stays last.
    list.noteNewRecentDocumentURL(url(5));
    // An empty address is ignored; it takes no place in the list.
    list.noteNewRecentDocumentURL(QUrl());
    QList<QUrl> expected = {url(5), url(12), url(11), url(10), url(9), url(8), url(7), url(6), url(4), url(3)};
    EXPECT_EQ(list.recentDocumentURLs(), expected);
    // Kept in the user defaults: another list over the same store reads them.
    EXPECT_EQ(XQVanoRecentDocumentsList(&defaults).recentDocumentURLs(), expected);
    // The limit holds for the stored list too, not just for what is read back from it.
    EXPECT_EQ(defaults.arrayForKey("recentDocumentURLs").size(), 10);
}
