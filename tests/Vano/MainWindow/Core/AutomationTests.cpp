// Another program's request to add clips and convert them with a preset, through the window's core with fake
// queues: what converts nothing (an unknown preset, URLs without a clip), the batch's own clips read on the work
// queue in list order with an unreadable file left out, a window closed before the reading ends, and a
// destination the pre-flight refuses.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "FakePorts.h"
#include "Platform/UserDefaults.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Pipeline/XQVanoOutputFileError.h"
#include "tests/support/MediaMaker.h"

namespace AutomationTests {

// Each test sends one request to a window controller and then runs the fake executors by hand: the
// discovery queue, the main queue, the work queue and the main queue again. Blocks wait until the
// test runs their queue, so it can look at the state between two steps, or close or destroy the
// window there. Outcomes are read from the alert, the recorded problems sheet, the clip list and
// the enqueued converters. The order matters: the batch's block reaches the work queue only after
// the listing has been taken in on the main queue.
const QString kPreset = QStringLiteral("ProRes 422 (Proxy)");

// Takes the place of the sheet on screen and keeps what it was given. The completion is stored and
// not called, so for the batch starter the sheet stays open without an answer.
class SheetRecorder : public XQVanoProblemsSheetPresenter {
public:
    void requestUserAttention() override {}
    void beginProblemsSheet(const XQVanoOutputFileErrors& shown, std::function<void(int)> done) override {
        errors = shown;
        ++sheets;
        completion = std::move(done);
    }
    XQVanoOutputFileErrors errors;
    int sheets = 0;
    std::function<void(int)> completion;
};

// Two small movies and a file with a movie's extension but no media, in one folder; and a window over it.
struct AutomationWindow {
    // Checks in here are EXPECT, not ASSERT: a fatal assertion returns from its function, which a
    // constructor does not allow. A failed set-up is therefore reported, but the test still runs
    // on.
    AutomationWindow() : defaults(folder.filePath("defaults.ini")) {
        TestSupport::ClipSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.frames = 3;
        const QString movie = TestSupport::makeClip(spec);
        EXPECT_FALSE(movie.isEmpty());
        QDir root(folder.path());
        root.mkpath("src");
        root.mkpath("out");
        for (const char* name : {"src/b.mov", "src/a.mov"}) EXPECT_TRUE(QFile::copy(movie, root.filePath(name)));
        QFile empty(root.filePath("src/c.mov"));
        EXPECT_TRUE(empty.open(QIODevice::WriteOnly) && empty.write("no media here\n") > 0);
        empty.close();
        // Handed over as b, c, a, so that a, b, c in the list shows the list's own order and not
        // the request's.
        for (const char* name : {"src/b.mov", "src/c.mov", "src/a.mov"})
            sources << QUrl::fromLocalFile(root.filePath(name));
        destination = QUrl::fromLocalFile(root.filePath("out"));

        controller = std::make_unique<XQVanoWindowController>(ports.windowPorts());
        controller->setUserDefaults(&defaults);
        // The drawer makes no picture, so opening a clip for the list involves no drawing.
        controller->setThumbnailDrawer([](const XQVKMovieReaderPtr&, const auto&, auto) { return false; });
        controller->batchStarter().setProblemsSheet(sheet);
        // The callback holds this, so the fixture has to stay where it was built.
        controller->batchStarter().showProgressSidebarTab = [this] { ++progressTabs; };
    }
    qsizetype waiting(const QString& queue) const { return ports.executors->waiting(queue); }
    // The request's files listed in the background, and the clips found taken into the list.
    void listRequested() {
        // One request makes one listing block, however many URLs it holds.
        EXPECT_EQ(waiting(XQVanoClipList::discoveryQueueLabel), 1);
        ports.executors->run(XQVanoClipList::discoveryQueueLabel);
        // This run does more than fill the list: an alert, or the block that reads the batch,
        // comes out of it too, and the tests check for them right after.
        ports.executors->runMain();
    }
    QList<XQVanoSourceClipItemPtr> listed() const { return controller->sourceClips(); }
    // Keeps the queue's order but passes over entries of another type, so an empty result alone
    // does not prove an empty queue.
    std::vector<XQVanoFileConverterPtr> converters() const {
        std::vector<XQVanoFileConverterPtr> found;
        for (const auto& entry : controller->enqueuedFileConverters())
            if (auto converter = std::dynamic_pointer_cast<XQVanoFileConverter>(entry)) found.push_back(converter);
        return found;
    }

    // Declared before defaults, whose constructor asks it for a path: members are built in the
    // order of declaration.
    QTemporaryDir folder;
    Platform::UserDefaults defaults;
    QList<QUrl> sources;
    QUrl destination;
    FakePorts::Ports ports;
    std::shared_ptr<SheetRecorder> sheet = std::make_shared<SheetRecorder>();
    // Declared after defaults and ports, so it is destroyed before them; it is given the bare
    // address of defaults.
    std::unique_ptr<XQVanoWindowController> controller;
    int progressTabs = 0;
};

// Comparing names in sequence checks the order of the clips as well as which ones are there.
QStringList fileNames(const QList<XQVanoSourceClipItemPtr>& clips) {
    QStringList names;
    for (const auto& clip : clips) names << clip->clipURL().fileName();
    return names;
}

}  // namespace AutomationTests

using namespace AutomationTests;

TEST(Automation, RequestsThatConvertNothingSayWhy) {
    struct Case {
        const char* what;
        bool sources;  // the fixture's files, or a path that holds nothing
        QString preset;
        QString title;
        QString message;
        // Three for the fixture's files, since c.mov is listed too: its lack of media shows only
        // when it is opened.
        int listed;
    };
    // The name has quotes of its own, which must appear unchanged inside the quotes of the
    // message.
    const QString unknown = QStringLiteral("No Such Preset 'x'");
    const std::vector<Case> cases = {
        {"unknown preset", true, unknown, "Can't find preset",
         "The preset '" + unknown + "' could not be found. You can pass a builtin preset name, UUID, or full path.", 3},
        {"no clip under the paths", false, kPreset, "No clips found", "Vellorin found no clips in the dropped items.",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so alerts, lists and counts do not carry over.
        AutomationWindow window;
        const QList<QUrl> urls =
            c.sources ? window.sources : QList<QUrl>{QUrl::fromLocalFile(window.folder.filePath("missing.mov"))};
        window.controller->appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
            urls, c.preset, window.destination);
        // Even the unknown preset is reported only after the listing, which is why its clips are
        // in the list by then.
        window.listRequested();
        const auto& alert = window.ports.alerts->details();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), c.message);
        ASSERT_EQ(alert->buttons().size(), 1);
        EXPECT_EQ(alert->buttons().front().title(), "OK");
        EXPECT_EQ(window.listed().size(), c.listed) << "the clips found stay in the list";
        EXPECT_EQ(window.waiting(XQVanoWindowController::workQueueLabel), 0) << "no batch is read";
        // Runs whatever is still waiting on the main queue, so the checks below would catch a
        // batch started late.
        window.ports.executors->runMain();
        EXPECT_EQ(window.controller->batchStarter().waitingRequests(), 0);
        EXPECT_TRUE(window.controller->enqueuedFileConverters().empty());
        EXPECT_EQ(window.progressTabs, 0);
    }
}

TEST(Automation, TheBatchReadsItsOwnClipsOnTheWorkQueueAndLeavesOutWhatCannotBeRead) {
    AutomationWindow window;
    window.controller->appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
        window.sources, kPreset, window.destination);
    // The call returns before the files are listed: nothing is added or read yet.
    EXPECT_TRUE(window.listed().isEmpty());
    EXPECT_EQ(window.waiting(XQVanoWindowController::workQueueLabel), 0);
    window.listRequested();
    EXPECT_FALSE(window.ports.alerts->details());
    EXPECT_EQ(fileNames(window.listed()), QStringList({"a.mov", "b.mov", "c.mov"}));
    // Nothing is read on the main thread: one block waits on the work queue, the list's openings on theirs.
    EXPECT_EQ(window.waiting(XQVanoWindowController::workQueueLabel), 1);
    // One opening for each listed clip, apart from the single block that reads the whole batch.
    EXPECT_EQ(window.waiting(XQVanoWindowController::thumbnailQueueLabel), 3);
    EXPECT_EQ(window.progressTabs, 0);

    // The list's own opening marks the file without media.
    window.ports.executors->run(XQVanoWindowController::thumbnailQueueLabel);
    window.ports.executors->runMain();
    // Index 2 is c.mov, as the list is in name order.
    const XQVanoSourceClipItemPtr unreadable = window.listed().at(2);
    ASSERT_TRUE(unreadable->error());
    EXPECT_EQ(unreadable->error()->localizedDescription(), "Could not open movie file");

    // The batch is read on the work queue, and its converters are enqueued in the main run that
    // follows.
    window.ports.executors->run(XQVanoWindowController::workQueueLabel);
    window.ports.executors->runMain();
    // Delivers events posted to Qt's own loop, which is separate from the fake queues.
    QCoreApplication::processEvents();
    EXPECT_GE(window.progressTabs, 1);
    const auto converters = window.converters();
    ASSERT_EQ(converters.size(), 2u) << "the file without media stays out of the batch";
    QList<XQVanoSourceClipItemPtr> batch;
    for (const auto& converter : converters) batch << converter->sourceClip();
    EXPECT_EQ(fileNames(batch), QStringList({"a.mov", "b.mov"})) << "in the list's order";
    for (const auto& converter : converters) {
        const QList<QUrl> outputs = converter->outputFileURLs();
        ASSERT_EQ(outputs.size(), 1);
        // The outputs go to the requested folder, not beside their sources in src.
        EXPECT_EQ(QFileInfo(outputs.front().toLocalFile()).absolutePath(), window.destination.toLocalFile());
    }
    EXPECT_EQ(window.listed().size(), 3) << "the unreadable clip stays listed with its error";
    EXPECT_TRUE(window.listed().at(2)->error());

    // The batch's clips are objects of their own: the list's clips flagged and trimmed leave them alone.
    for (const auto& clip : window.listed()) {
        // Both changes are made after the batch exists, so a clip shared with the list would show
        // them below.
        clip->setFlagged(true);
        clip->setTrimStart(CMTimeMake(1, 25));
    }
    for (const auto& clip : batch) {
        // The list holds shared pointers, so contains compares objects: two clips over the same
        // file still count as different.
        EXPECT_FALSE(window.listed().contains(clip));
        EXPECT_FALSE(clip->flagged());
        EXPECT_FALSE(clip->trimEnabled());
    }
}

TEST(Automation, AWindowClosedWhileTheBatchIsReadStartsNothing) {
    AutomationWindow window;
    window.controller->appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
        window.sources, kPreset, window.destination);
    window.listRequested();
    window.ports.executors->run(XQVanoWindowController::workQueueLabel);
    // The reading is done and its result waits on the main queue; closing now means the run below
    // must drop that result and leave no request waiting.
    window.controller->windowWillClose();
    window.ports.executors->runMain();
    EXPECT_EQ(window.controller->batchStarter().waitingRequests(), 0);
    EXPECT_TRUE(window.controller->enqueuedFileConverters().empty());
    EXPECT_EQ(window.progressTabs, 0);

    // The controller itself gone: the reading finds nobody to start for.
    AutomationWindow gone;
    gone.controller->appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(gone.sources, kPreset,
                                                                                                gone.destination);
    gone.listRequested();
    // Here the controller goes before the reading starts, so the block runs without it. What is
    // left to check is the fixture's own counter.
    gone.controller.reset();
    gone.ports.executors->run(XQVanoWindowController::workQueueLabel);
    gone.ports.executors->runMain();
    EXPECT_EQ(gone.progressTabs, 0);
}

TEST(Automation, ADestinationThePreflightRefusesIsAFatalGroupOnTheSheet) {
    struct Case {
        const char* what;
        QString destination;  // under the fixture's folder
        bool writable;
    };
    // Each case has one reason for refusal: no such path, a path that is a file although reported
    // writable, and a real folder reported as not writable.
    const std::vector<Case> cases = {
        {"missing", "nowhere", true},
        {"a file", "src/a.mov", true},
        {"unwritable", "out", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutomationWindow window;
        // Answers in place of the real file system, so no permissions on disk need changing. A
        // path that does not exist gives an empty optional. Capturing c by reference is sound
        // because the cases outlive the window made in the loop.
        window.controller->batchStarter().setFileSystemInfoProvider([&c](const QString& path) {
            if (!QFileInfo::exists(path)) return std::optional<XQVanoFileSystemInfo>();
            // The cast comes before the shift, since shifting a 32-bit int by 40 would be
            // undefined.
            return std::optional<XQVanoFileSystemInfo>({qint64(1) << 40, c.writable, QString()});
        });
        window.controller->appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
            window.sources, kPreset, QUrl::fromLocalFile(window.folder.filePath(c.destination)));
        window.listRequested();
        window.ports.executors->run(XQVanoWindowController::workQueueLabel);
        window.ports.executors->runMain();
        // The whole batch makes one sheet, not one for each clip.
        ASSERT_EQ(window.sheet->sheets, 1);
        bool haveFatalErrors = false;
        const auto groups = XQVanoErrorDomainGroup::groupsForErrors(window.sheet->errors, &haveFatalErrors);
        EXPECT_TRUE(haveFatalErrors) << "Continue is disabled";
        EXPECT_TRUE(std::any_of(groups.begin(), groups.end(), [](const auto& group) { return group.isFatal(); }));
        // The sheet has had no answer, and no converter may be queued while it waits.
        EXPECT_TRUE(window.converters().empty());
    }
}
