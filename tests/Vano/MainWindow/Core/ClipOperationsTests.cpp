// The main window's clip operations with fake ports: flags and in/out points with undo and redo, the join test,
// joins as a span or a timeline and their separation, revealing, keys, select-all, "Add files..." and the
// enabling of the window's commands. Real transport-stream segments show joins and separations of files.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <memory>
#include <set>
#include <thread>

#include "FakePorts.h"
#include "Platform/UserDefaults.h"
#include "ScriptedConversion.h"
#include "Vano/MainWindow/Core/XQVanoMenuItemValidation.h"
#include "Vano/MainWindow/Core/XQVanoWindowActions.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoBridgeAdapters.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/TestSupport.h"

namespace ClipOperationsTests {

// A window over fake ports in which queued work runs only when a test asks for it. Most tests use
// clips whose facts are written in by hand; load() is for those that open real files.
struct OperationsWindow {
    OperationsWindow() : defaults(folder.filePath("defaults.ini")) {
        controller = std::make_unique<XQVanoWindowController>(ports.windowPorts());
        controller->setUserDefaults(&defaults);
        controller->setWorkspace(&workspace);
        // The drawer reports that it drew nothing, so opening a clip here gives it its facts but
        // no picture.
        controller->setThumbnailDrawer([](const XQVKMovieReaderPtr&, const auto&, auto) { return false; });
    }
    // Clips in the list, not opened, with the adds forgotten by the undo manager.
    void list(const QList<XQVanoSourceClipItemPtr>& clips) {
        // The event is ended before the undo manager is emptied, so that the group holding the
        // adds is closed when it is thrown away. The selection is cleared last, so tests start
        // from none whatever adding did to it.
        controller->addClipsInArray(clips, {});
        endEvent();
        undo().removeAllActions();
        controller->sourceArrayController().setSelectionIndexes({});
    }
    // Opens the clips waiting to be opened with the real reader.
    void load() {
        // The opening work runs before the main queue so that what it hands over is delivered in
        // the same call.
        ports.executors->run(XQVanoWindowController::thumbnailQueueLabel);
        ports.executors->runMain();
    }
    // The clips in the order shown, as the clip objects themselves, so tests can compare identity
    // and not only names. An object of another type would appear as a null pointer.
    QList<XQVanoSourceClipItemPtr> arranged() const {
        QList<XQVanoSourceClipItemPtr> clips;
        for (const auto& object : controller->sourceArrayController().arrangedObjects())
            clips.append(std::dynamic_pointer_cast<XQVanoSourceClipItem>(object));
        return clips;
    }
    QStringList names() const {
        QStringList names;
        for (const auto& clip : arranged()) names << clip->clipName();
        return names;
    }
    void select(const Platform::IndexSet& indexes) { controller->sourceArrayController().setSelectionIndexes(indexes); }
    Platform::UndoManager& undo() { return controller->undoManager(); }
    // Ends the undo manager's group of the event, as returning to the event loop does.
    static void endEvent() { QCoreApplication::processEvents(); }

    // The order matters: defaults takes a path in the folder, and the controller, declared last,
    // is destroyed before the defaults, ports and workspace it points to.
    QTemporaryDir folder;
    Platform::UserDefaults defaults;
    FakePorts::Ports ports;
    FakePorts::Workspace workspace;
    std::unique_ptr<XQVanoWindowController> controller;
};

QUrl fileURL(const QString& path) { return QUrl::fromLocalFile(path); }

// A clip as it is before opening: it has an item but no track texts and no duration, which is
// enough for the join test to refuse it.
XQVanoSourceClipItemPtr clipOf(const XQVKClipItemPtr& item) {
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(item);
    return clip;
}

// A clip as the loader leaves it: its track texts and duration set.
XQVanoSourceClipItemPtr openedClip(const XQVKClipItemPtr& item, const QString& video = "H.264 1920x1080",
                                   const QString& audio = "2 ch 48 kHz", int32_t timescale = 25) {
    XQVanoSourceClipItemPtr clip = clipOf(item);
    clip->setVideoDetails(video);
    clip->setAudioDetails(audio);
    // The duration is 250 units of the timescale, 10 s at the default 25. The join test is
    // concerned with the timescale, which is why callers can change it.
    clip->setMovieDuration(CMTimeMake(250, timescale));
    return clip;
}

// The path need not exist, because the facts are written in and nothing is opened. Clips made here
// have equal facts, so two or more of them can be joined.
XQVanoSourceClipItemPtr movie(const QString& path) { return openedClip(XQVKClipItem::clipItemWithURL(fileURL(path))); }

// The stamps are given by hand in the 90 kHz units of a transport stream, so 90000 is one second.
std::shared_ptr<XQVKMTSClipItem> mts(const QString& path, uint64_t firstPTS, uint64_t lastPTS) {
    auto item = XQVKMTSClipItem::clipItemWithURL(fileURL(path));
    item->setFirstPTS(firstPTS);
    item->setLastPTS(lastPTS);
    return item;
}

QList<QUrl> urlsOf(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls << fileURL(path);
    return urls;
}

// Three segments of one transport stream with continuous time stamps, as a camera splits a recording: the
// segment muxer cuts a three-second stream at each second's key frame.
QStringList transportStreamSegments() {
    // At 25 frames a second, a key frame interval of exactly 25, with scene cuts switched off,
    // puts a key frame on each second, where the muxer can cut: 3 s give three files. The folder
    // is made first because ffmpeg does not create it.
    const QString folder = TestSupport::makeShared("continuous-segments", [](const QString& partial) {
        return QDir().mkpath(partial) && TestSupport::runFFmpeg({"-f",
                                                                 "lavfi",
                                                                 "-i",
                                                                 "testsrc=size=160x90:rate=25:duration=3",
                                                                 "-f",
                                                                 "lavfi",
                                                                 "-i",
                                                                 "sine=frequency=440:sample_rate=48000:duration=3",
                                                                 "-c:v",
                                                                 "libx264",
                                                                 "-pix_fmt",
                                                                 "yuv420p",
                                                                 "-g",
                                                                 "25",
                                                                 "-keyint_min",
                                                                 "25",
                                                                 "-sc_threshold",
                                                                 "0",
                                                                 "-c:a",
                                                                 "mp2",
                                                                 "-f",
                                                                 "segment",
                                                                 "-segment_time",
                                                                 "1",
                                                                 "-segment_format",
                                                                 "mpegts",
                                                                 partial + "/%05d.MTS"});
    });
    // An empty list stands for failure; callers assert that there are three segments before they
    // index any.
    if (folder.isEmpty()) return {};
    QStringList paths;
    // Sorting by name gives the recording order, because the numbers are padded to five digits.
    for (const QString& name : QDir(folder).entryList({"*.MTS"}, QDir::Files, QDir::Name)) paths << folder + "/" + name;
    return paths;
}

// The first and last presentation time stamps of the video packets, as ffprobe reads them.
std::pair<qint64, qint64> videoPTSRange(const QString& path) {
    // Returns {-1, -1} when the file has no video stream or no packets of it, which callers rule
    // out by requiring a first stamp of at least 0.
    const auto video = TestSupport::probe(path).first("video");
    qint64 first = -1, last = -1;
    for (const TestSupport::ProbePacket& packet : TestSupport::probePackets(path)) {
        if (!video || packet.streamIndex != video->index) continue;
        // Looks for the smallest and largest stamp instead of taking the first and last packet:
        // with B-frames, packets are stored in decoding order and their presentation stamps go up
        // and down.
        if (first < 0 || packet.pts < first) first = packet.pts;
        if (packet.pts > last) last = packet.pts;
    }
    return {first, last};
}

}  // namespace ClipOperationsTests

using namespace ClipOperationsTests;

// Toggling turns each clip's own flag over and does not set them all to one value, so undo has to
// bring back a mixture.
TEST(ClipOperations, TogglingFlagsUndoesAndRedoesEveryClip) {
    OperationsWindow window;
    const QList<XQVanoSourceClipItemPtr> clips{movie("/v/a.mov"), movie("/v/b.mov"), movie("/v/c.mov")};
    window.list(clips);
    // One clip is flagged beforehand: {false, true, false} must become {true, false, true}, which
    // setting one common value could not produce.
    clips[1]->setFlagged(true);
    const auto flags = [&clips] { return QList<bool>{clips[0]->flagged(), clips[1]->flagged(), clips[2]->flagged()}; };

    window.controller->flagClipsForClipArray(clips);
    // Ending the event closes the undo group, so that the three changes form one step and a later
    // operation starts another.
    OperationsWindow::endEvent();
    EXPECT_EQ(flags(), QList<bool>({true, false, true}));
    EXPECT_EQ(window.undo().undoActionName(), "Toggle Flags");
    window.undo().undo();
    EXPECT_EQ(flags(), QList<bool>({false, true, false})) << "undo restores all three";
    ASSERT_TRUE(window.undo().canRedo()) << "undoing registers the inverse";
    EXPECT_EQ(window.undo().redoActionName(), "Toggle Flags");
    window.undo().redo();
    EXPECT_EQ(flags(), QList<bool>({true, false, true}));
    window.undo().undo();
    EXPECT_EQ(flags(), QList<bool>({false, true, false})) << "and again";

    // One clip from the context menu while three others are selected; the selection form.
    window.select({0, 1, 2});
    // An explicit array is acted on whatever the selection is. With one clip the action's name is
    // singular, and only the third flag turns: {false, true, false} becomes {false, true, true}.
    window.controller->flagClipsForClipArray({clips[2]});
    OperationsWindow::endEvent();
    EXPECT_EQ(window.undo().undoActionName(), "Toggle Flag");
    EXPECT_EQ(flags(), QList<bool>({false, true, true}));
    window.select({0, 1});
    // This form takes its clips from the selection, here the first two: {false, true, true}
    // becomes {true, false, true}.
    window.controller->flagClip();
    OperationsWindow::endEvent();
    EXPECT_EQ(flags(), QList<bool>({true, false, true}));
    EXPECT_EQ(window.undo().undoActionName(), "Toggle Flags");
}

// The clip collections' context menu: the selection, or the clip under the pointer alone when it lies outside
// it; its items in order, each enabled by its rule, each acting on those targets.
TEST(ClipOperations, TheClipMenuActsOnTheSelectionOrTheClipUnderThePointer) {
    OperationsWindow window;
    const QList<XQVanoSourceClipItemPtr> clips{movie("/v/a.mov"), movie("/v/b.mov"), movie("/v/c.mov")};
    window.list(clips);
    // Marks disabled items with " (off)", so one list comparison checks the titles, their order
    // and their state together.
    const auto titles = [](const QList<QAction*>& items) {
        QStringList made;
        for (QAction* item : items) made << item->text() + (item->isEnabled() ? "" : " (off)");
        return made;
    };
    QObject owner;
    window.select({0, 1});
    // The clip under the pointer belongs to the selection, so the whole selection is the target:
    // the title is plural and joining is offered. With no in or out points and no joined clip,
    // those two items are off.
    const QList<QAction*> overSelected = window.controller->clipMenuItemsForItem(clips[1], &owner);
    EXPECT_EQ(titles(overSelected), (QStringList{"Add files...", "Toggle Flags", "Clear In/Out Points (off)",
                                                 "Join Clips", "Split Joined Clips (off)", "Show in Finder..."}));
    overSelected[1]->trigger();
    OperationsWindow::endEvent();
    EXPECT_EQ((QList<bool>{clips[0]->flagged(), clips[1]->flagged(), clips[2]->flagged()}),
              (QList<bool>{true, true, false}));
    // This clip lies outside the selection {0, 1}, so the menu is built for it alone.
    const QList<QAction*> overOther = window.controller->clipMenuItemsForItem(clips[2], &owner);
    EXPECT_EQ(overOther[1]->text(), "Toggle Flag") << "the clip outside the selection alone";
    // Item 5 is "Show in Finder...", by the order checked above; inserting a menu item would shift
    // these indexes.
    overOther[5]->trigger();
    EXPECT_EQ(window.workspace.revealed, (QList<QList<QUrl>>{urlsOf({"/v/c.mov"})}));
    EXPECT_EQ(window.controller->sourceArrayController().selectionIndexes(), Platform::IndexSet({0, 1}))
        << "the menu changes no selection";
    window.select({});
    // With no clip under the pointer and nothing selected there is no target, so only adding files
    // remains enabled.
    const QList<QAction*> overNothing = window.controller->clipMenuItemsForItem(nullptr, &owner);
    EXPECT_EQ(titles(overNothing),
              (QStringList{"Add files...", "Toggle Flags (off)", "Clear In/Out Points (off)", "Join Clips (off)",
                           "Split Joined Clips (off)", "Show in Finder... (off)"}));
}

TEST(ClipOperations, ClearingTrimsChangesOnlyTrimmedClipsAndUndoRedoes) {
    OperationsWindow window;
    const XQVanoSourceClipItemPtr trimmed = movie("/v/a.mov");
    const XQVanoSourceClipItemPtr untouched = movie("/v/b.mov");
    window.list({trimmed, untouched});
    // Only the in point is set, at 50/25 = 2 s; the out point stays at positive infinity. Undo
    // must therefore restore one real time and one open end.
    trimmed->setTrimStart(CMTimeMake(50, 25));
    // Counts every trim change of the second clip through the clearing and each undo and redo, so
    // that even writing back equal values would have to stay silent.
    int untouchedChanges = 0;
    QObject::connect(untouched.get(), &XQVanoSourceClipItem::trimStartChanged, [&] { ++untouchedChanges; });
    QObject::connect(untouched.get(), &XQVanoSourceClipItem::trimEndChanged, [&] { ++untouchedChanges; });

    window.controller->clearTrimsForClipArray({trimmed, untouched});
    OperationsWindow::endEvent();
    EXPECT_FALSE(trimmed->trimEnabled());
    // A clip without trims runs from negative to positive infinity; these two values mean "no in
    // point" and "no out point".
    EXPECT_EQ(CMTimeCompare(trimmed->trimStart(), kCMTimeNegativeInfinity), 0);
    EXPECT_EQ(CMTimeCompare(trimmed->trimEnd(), kCMTimePositiveInfinity), 0);
    EXPECT_EQ(untouchedChanges, 0) << "a clip without trims is left alone";
    EXPECT_EQ(window.undo().undoActionName(), "Clear In/Out Points");

    // The old times come back as they were, which needs them to be recorded before they are
    // cleared.
    window.undo().undo();
    EXPECT_EQ(CMTimeCompare(trimmed->trimStart(), CMTimeMake(50, 25)), 0) << "the in point comes back";
    EXPECT_EQ(CMTimeCompare(trimmed->trimEnd(), kCMTimePositiveInfinity), 0) << "the out point as it was";
    ASSERT_TRUE(window.undo().canRedo());
    EXPECT_EQ(window.undo().redoActionName(), "Clear In/Out Points");
    window.undo().redo();
    EXPECT_FALSE(trimmed->trimEnabled());
    window.undo().undo();
    EXPECT_TRUE(trimmed->trimEnabled());
    EXPECT_EQ(untouchedChanges, 0);
}

// Clips can be joined when there are at least two, all opened, of exactly the same class, with
// equal video text, sound text and timescale. Each refused case breaks one of these rules.
TEST(ClipOperations, TheJoinTest) {
    // Makes an item of the base class itself, to be paired with its MTS subclass: the class test
    // is an exact match and fails in both directions.
    const auto muxedBase = [](const QString& path) { return XQVKMuxedClipItem::clipItemWithURL(fileURL(path)); };
    const auto plain = [](const QString& path) { return XQVKClipItem::clipItemWithURL(fileURL(path)); };
    struct Case {
        const char* name;
        QList<XQVanoSourceClipItemPtr> clips;
        bool joinable;
    };
    // This has the class that the other clip needs but no facts, so only its being unopened can
    // refuse it.
    XQVanoSourceClipItemPtr unopened = clipOf(mts("/c/B.MTS", 0, 0));
    // A silent clip has an empty sound text but is opened. It shows that an empty sound text is a
    // fact to compare and does not make a clip count as unopened.
    XQVanoSourceClipItemPtr silent = openedClip(mts("/c/C.MTS", 0, 0), "H.264 1920x1080", "");
    // Two unopened clips agree in everything, since all their facts are empty, and are refused
    // nevertheless. Comparing facts for equality alone would let them through.
    const Case cases[] = {
        {"same kind and facts", {openedClip(mts("/c/A.MTS", 0, 0)), openedClip(mts("/c/B.MTS", 0, 0))}, true},
        {"three movies", {movie("/v/a.mov"), movie("/v/b.mov"), movie("/v/c.mov")}, true},
        {"a subclass is not the class", {openedClip(muxedBase("/c/A.MTS")), openedClip(mts("/c/B.MTS", 0, 0))}, false},
        {"the class is not its subclass",
         {openedClip(mts("/c/A.MTS", 0, 0)), openedClip(muxedBase("/c/B.MTS"))},
         false},
        {"sibling kinds",
         {openedClip(mts("/c/A.MTS", 0, 0)), openedClip(XQVKM2TClipItem::clipItemWithURL(fileURL("/c/B.m2t")))},
         false},
        {"an unopened clip", {openedClip(mts("/c/A.MTS", 0, 0)), unopened}, false},
        {"two unopened clips", {clipOf(plain("/v/a.mov")), clipOf(plain("/v/b.mov"))}, false},
        {"different video", {movie("/v/a.mov"), openedClip(plain("/v/b.mov"), "H.264 1280x720")}, false},
        {"different sound",
         {movie("/v/a.mov"), openedClip(plain("/v/b.mov"), "H.264 1920x1080", "1 ch 48 kHz")},
         false},
        {"different timescales",
         {movie("/v/a.mov"), openedClip(plain("/v/b.mov"), "H.264 1920x1080", "2 ch 48 kHz", 30000)},
         false},
        {"the third differs", {movie("/v/a.mov"), movie("/v/b.mov"), openedClip(plain("/v/c.mov"), "ProRes")}, false},
        {"one clip", {movie("/v/a.mov")}, false},
        {"none", {}, false},
        {"no sound on both", {silent, openedClip(mts("/c/D.MTS", 0, 0), "H.264 1920x1080", "")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XQVanoWindowController::canClipsBeJoined(c.clips), c.joinable);
    }
}

TEST(ClipOperations, MuxedFilesJoinAsOneSpanOnlyWhenTheirTimeStampsContinue) {
    // B starts this far from A's last time stamp; near 2^33 a float cannot tell 39,999 from 40,000.
    struct Case {
        const char* name;
        uint64_t aLast;
        int64_t gap;
        bool span;
    };
    // The distance must be below 40,000 in either direction: after 900000, a start at 939999 makes
    // a span and one at 940000 a timeline. Just below 2^33 neighbouring floats are 512 apart, so
    // the sums have to be done in integers.
    const Case cases[] = {
        {"39,999 above", 900000, 39999, true},
        {"40,000 above", 900000, 40000, false},
        {"39,999 below", 900000, -39999, true},
        {"40,000 below", 900000, -40000, false},
        {"the same stamp", 900000, 0, true},
        {"39,999 above near 2^33", 8589000000, 39999, true},
        {"40,000 above near 2^33", 8589000000, 40000, false},
        {"40,000 below near 2^33", 8589000000, -40000, false},
        {"39,999 below near 2^33", 8589000000, -39999, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperationsWindow window;
        // A negative gap wraps round when cast, and the unsigned sum wraps back: 900000 with a gap
        // of -39999 gives 860001.
        const uint64_t bFirst = c.aLast + uint64_t(c.gap);
        const XQVanoSourceClipItemPtr x = movie("/v/x.mov");
        const XQVanoSourceClipItemPtr a = openedClip(mts("/c/A.MTS", c.aLast - 90000, c.aLast));
        const XQVanoSourceClipItemPtr b = openedClip(mts("/c/B.MTS", bFirst, bFirst + 90000));
        // B is listed before A on purpose. A span sorts its files by path while a timeline keeps
        // the order given, and only a list out of path order can show the difference.
        window.list({x, b, a});
        window.select({1, 2});
        window.controller->joinSelectedClips();
        OperationsWindow::endEvent();

        ASSERT_EQ(window.arranged().size(), 2);
        // The joined clip takes the place of the first of its parts, index 1, behind the clip that
        // was not selected.
        const XQVanoSourceClipItemPtr joined = window.arranged()[1];
        EXPECT_EQ(window.arranged()[0], x);
        EXPECT_TRUE(joined->isJoinedClip());
        EXPECT_FALSE(joined->flagged());
        if (c.span) {
            // The exact class is checked before the static cast, which does no check of its own.
            ASSERT_TRUE(XQVKIsMemberOfClass<XQVKMTSClipItem>(joined->clipitem())) << "one item of the same class";
            auto span = std::static_pointer_cast<XQVKMTSClipItem>(joined->clipitem());
            EXPECT_EQ(span->clipURL(), fileURL("/c/A.MTS")) << "the first file by path";
            EXPECT_EQ(span->clipName(), "A");
            // The joins hold only the further files; the first one is the item's own URL.
            EXPECT_EQ(span->joinURLs(), urlsOf({"/c/B.MTS"}));
            // The span runs from A's first stamp to B's last, whatever the gap between them, so it
            // can be tested in turn against a third file.
            EXPECT_EQ(span->firstPTS(), c.aLast - 90000);
            EXPECT_EQ(span->lastPTS(), bFirst + 90000);
        } else {
            ASSERT_TRUE(XQVKIsMemberOfClass<XQVKTimelineClipItem>(joined->clipitem()));
            const auto parts = std::static_pointer_cast<XQVKTimelineClipItem>(joined->clipitem())->sourceClips();
            ASSERT_EQ(parts.size(), 2u);
            EXPECT_EQ(parts[0], b->clipitem()) << "in the order given";
            EXPECT_EQ(parts[1], a->clipitem());
        }
        EXPECT_EQ(window.undo().undoActionName(), "Joined Selected Clips");
        window.undo().undo();
        // Compares the clip objects themselves: undo puts the old ones back at their old places
        // and does not make new clips from the files.
        EXPECT_EQ(window.arranged(), (QList<XQVanoSourceClipItemPtr>{x, b, a})) << "one undo restores both";
    }
}

// Plain movies have no time stamps to continue, so they always become a timeline here. B stands
// before A in the list, and the timeline must not sort them.
TEST(ClipOperations, ATimelineJoinKeepsTheGivenOrderAtTheFirstClipsPlace) {
    OperationsWindow window;
    const QList<XQVanoSourceClipItemPtr> clips{movie("/v/x.mov"), movie("/v/B.mov"), movie("/v/y.mov"),
                                               movie("/v/A.mov"), movie("/v/z.mov")};
    window.list(clips);
    window.select({1, 3});
    window.controller->joinSelectedClips();
    OperationsWindow::endEvent();

    EXPECT_EQ(window.names(), QStringList({"x", "B", "y", "z"})) << "the timeline is named after its first clip";
    const XQVanoSourceClipItemPtr joined = window.arranged()[1];
    ASSERT_TRUE(XQVKIsMemberOfClass<XQVKTimelineClipItem>(joined->clipitem()));
    const auto parts = std::static_pointer_cast<XQVKTimelineClipItem>(joined->clipitem())->sourceClips();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], clips[1]->clipitem());
    EXPECT_EQ(parts[1], clips[3]->clipitem());
    EXPECT_EQ(window.undo().undoActionName(), "Joined Selected Clips");
    // Nothing has run on this queue: five openings were queued by the adds and the sixth comes
    // from the joined clip.
    EXPECT_EQ(window.ports.executors->waiting(XQVanoWindowController::thumbnailQueueLabel), 6)
        << "the joined clip is opened like any added clip";

    window.undo().undo();
    EXPECT_EQ(window.arranged(), clips) << "each clip back at its place, the joined one gone";
    EXPECT_EQ(window.undo().redoActionName(), "Joined Selected Clips");
    // Redo must take both parts out again and put the timeline in their place, so the list has
    // four names as after the join.
    window.undo().redo();
    EXPECT_EQ(window.names(), QStringList({"x", "B", "y", "z"}));
}

// Joining a clip that is already a span adds to its files; the file it held before must not be
// lost or replaced.
TEST(ClipOperations, ASpanJoinedWithAnotherKeepsItsOwnFiles) {
    OperationsWindow window;
    auto first = mts("/c/A.MTS", 0, 180000);
    first->setJoinURLs(urlsOf({"/c/A2.MTS"}));
    first->setLastPTS(180000);
    const XQVanoSourceClipItemPtr a = openedClip(first);
    // B starts 3600 units after the span's end at 180000, one frame at 25 frames a second and well
    // under 40,000, so the two continue each other.
    const XQVanoSourceClipItemPtr b = openedClip(mts("/c/B.MTS", 183600, 270000));
    window.list({a, b});
    // The clips are passed with B first, and the files still come out in path order, with A2 kept
    // between A and B.
    window.controller->joinClipsForClipArray({b, a});
    ASSERT_EQ(window.arranged().size(), 1);
    auto span = std::dynamic_pointer_cast<XQVKMTSClipItem>(window.arranged()[0]->clipitem());
    ASSERT_TRUE(span);
    EXPECT_EQ(span->allURLs(), urlsOf({"/c/A.MTS", "/c/A2.MTS", "/c/B.MTS"}));
    EXPECT_EQ(span->lastPTS(), 270000u);
    // The join builds a new item instead of extending the first one. Changing that in place would
    // leave undo with a clip that already contains the other file.
    EXPECT_TRUE(first->joinURLs() == urlsOf({"/c/A2.MTS"})) << "the listed clip's item is not changed";
}

// Separation replaces a joined clip by its parts, starting at the joined clip's index and pushing
// later clips back.
TEST(ClipOperations, SeparatingATimelinePutsItsClipsAtItsPlace) {
    OperationsWindow window;
    auto timeline = std::make_shared<XQVKTimelineClipItem>();
    for (const char* name : {"p", "q", "r"}) {
        auto part = XQVKClipItem::clipItemWithURL(fileURL(QStringLiteral("/v/%1.mov").arg(name)));
        // QLatin1String makes this a comparison of text; two plain char pointers would be compared
        // by address. Parts p and q share the source "/v", and r has its own.
        part->setUserSourceURL(fileURL(name == QLatin1String("r") ? "/v/other" : "/v"));
        timeline->addSourceClipToTimeline(part);
    }
    const XQVanoSourceClipItemPtr joined = clipOf(timeline);
    const XQVanoSourceClipItemPtr plainClip = movie("/v/plain.mov");
    window.list({movie("/v/a.mov"), movie("/v/b.mov"), movie("/v/c.mov"), plainClip, joined, movie("/v/e.mov")});
    // The selection also holds a clip that is not joined, to show that it neither moves nor stops
    // the other from being separated.
    window.select({3, 4});
    window.controller->separateJoinedClip();
    OperationsWindow::endEvent();

    EXPECT_EQ(window.names(), QStringList({"a", "b", "c", "plain", "p", "q", "r", "e"}))
        << "at positions 4, 5 and 6; the clip that is not joined is passed over";
    EXPECT_EQ(window.undo().undoActionName(), "Separate Joined Clip");
    // Three parts come back but two sources are noted, since p and q have the same one.
    EXPECT_EQ(window.ports.recentDocuments->noted, urlsOf({"/v", "/v/other"})) << "each source noted once";
    window.undo().undo();
    EXPECT_EQ(window.names(), QStringList({"a", "b", "c", "plain", "p", "e"}));
    EXPECT_EQ(window.arranged()[4], joined) << "one undo restores the joined clip";
}

TEST(ClipOperations, RealSegmentsJoinAsASpanAndSeparateInPathOrder) {
    // Real files are used so that the stamps come from the reader itself; ffprobe serves as an
    // independent witness for the same values.
    const QStringList segments = transportStreamSegments();
    ASSERT_EQ(segments.size(), 3) << "ffmpeg made three segments";
    // The fixture: each segment starts where the one before ended, as ffprobe reads them.
    const auto first = videoPTSRange(segments[0]);
    const auto second = videoPTSRange(segments[1]);
    const auto third = videoPTSRange(segments[2]);
    ASSERT_GE(first.first, 0);
    // The fixture must meet the join limit of 40,000 before the join is tried; otherwise a later
    // failure could be due to the media and not to the join.
    ASSERT_LT(std::abs(second.first - first.second), 40000);
    ASSERT_LT(std::abs(third.first - second.second), 40000);

    OperationsWindow window;
    // The last argument leaves span detection off. With it on, the three continuous files could be
    // listed as one clip and there would be nothing to join by hand.
    window.controller->insertNewSourceClipsWithURLArray(urlsOf(segments), Platform::NotFound, false);
    // The join test needs opened clips, so the files are read before anything is compared.
    window.load();
    ASSERT_EQ(window.arranged().size(), 3) << "without span detection each file is a clip";
    for (const auto& clip : window.arranged()) {
        EXPECT_TRUE(XQVKIsKindOfClass<XQVKMuxedClipItem>(clip->clipitem()));
        EXPECT_FALSE(clip->isJoinedClip());
    }
    const QList<XQVanoSourceClipItemPtr> loaded = window.arranged();
    ASSERT_TRUE(XQVanoWindowController::canClipsBeJoined({loaded[0], loaded[1]}));
    window.undo().removeAllActions();

    // The second and first segments, in that order: one span in path order, at the second's place.
    window.controller->joinClipsForClipArray({loaded[1], loaded[0]});
    OperationsWindow::endEvent();
    ASSERT_EQ(window.arranged().size(), 2);
    // The list was first, second, third. Taking out the two joined clips leaves the third at index
    // 0, and the span goes in at index 1, the place of the clip given first.
    EXPECT_EQ(window.arranged()[0], loaded[2]);
    const XQVanoSourceClipItemPtr joined = window.arranged()[1];
    auto span = std::dynamic_pointer_cast<XQVKMuxedClipItem>(joined->clipitem());
    ASSERT_TRUE(span) << "continuous segments join as one span, not a timeline";
    EXPECT_EQ(span->allURLs(), urlsOf({segments[0], segments[1]}));
    // The stamps must equal what ffprobe read: the first segment's smallest and the second
    // segment's largest.
    EXPECT_EQ(qint64(span->firstPTS()), first.first);
    EXPECT_EQ(qint64(span->lastPTS()), second.second);
    // Opened, the span plays both files: as many frames as ffprobe counts in the two.
    window.load();
    // Frames are counted by ffprobe for each file and added up. A failed probe adds 0, so it
    // cannot pass unnoticed through the check below.
    qint64 frames = 0;
    for (const QString& segment : {segments[0], segments[1]})
        frames += TestSupport::probe(segment, true).first("video").value_or(TestSupport::ProbeStream()).frameCount;
    // One segment holds about 25 frames, so more than 25 means that both files were counted.
    ASSERT_GT(frames, 25);
    // At 25 frames a second, 50 frames would be 2 s; the margin of a millisecond is far less than
    // the 0.04 s of a single frame.
    EXPECT_NEAR(CMTimeGetSeconds(joined->movieDuration()), frames / 25.0, 0.001);
    EXPECT_TRUE(XQVanoWindowController::canClipsBeJoined({joined, window.arranged()[0]}))
        << "the span joins with the third file like any opened clip";

    // A span of three, its further files in another order: three clips in path order at its place.
    window.controller->joinClipsForClipArray(window.arranged());
    OperationsWindow::endEvent();
    ASSERT_EQ(window.arranged().size(), 1);
    auto three = std::dynamic_pointer_cast<XQVKMuxedClipItem>(window.arranged()[0]->clipitem());
    ASSERT_TRUE(three);
    EXPECT_EQ(three->allURLs(), urlsOf(segments));
    // The stored order of the joins is reversed by hand, so that separation has to sort by path to
    // give the files back in sequence.
    three->setJoinURLs({fileURL(segments[2]), fileURL(segments[1])});
    // list() also empties the undo manager, so the single undo further down can only take back the
    // separation.
    window.list({movie("/v/zz.mov")});
    window.controller->separateJoinedClipForClipArray({window.arranged()[0]});
    OperationsWindow::endEvent();
    ASSERT_EQ(window.arranged().size(), 4);
    // The three files take indexes 0 to 2 and push the added movie to 3. Each must be a clip of
    // its own again, not joined anew because the stamps continue.
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(window.arranged()[index]->clipURL(), fileURL(segments[index]));
        EXPECT_FALSE(window.arranged()[index]->isJoinedClip()) << "span detection is off";
    }
    EXPECT_EQ(window.arranged()[3]->clipName(), "zz");
    EXPECT_EQ(window.undo().undoActionName(), "Separate Joined Clip");
    window.undo().undo();
    ASSERT_EQ(window.arranged().size(), 2);
    // The restored clip holds the very same item, with its joins, and not a copy built from the
    // files.
    EXPECT_EQ(window.arranged()[0]->clipitem(), three) << "one undo puts the span back";
}

TEST(ClipOperations, RevealSelectAllKeysAndAddFiles) {
    OperationsWindow window;
    const QList<XQVanoSourceClipItemPtr> clips{movie("/v/a.mov"), movie("/v/b.mov"), movie("/v/c.mov")};
    window.list(clips);

    // Clips given explicitly are revealed together in the order given, c before a; the second call
    // takes the selection.
    window.controller->showInFinderForClipArray({clips[2], clips[0]});
    window.select({1});
    window.controller->showInFinder();
    EXPECT_EQ(window.workspace.revealed, (QList<QList<QUrl>>{urlsOf({"/v/c.mov", "/v/a.mov"}), urlsOf({"/v/b.mov"})}));

    // Ctrl+A selects every clip and goes on; other keys go on untouched.
    window.select({1});
    const QKeyEvent plainA(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // The return value says whether the key was taken. A plain letter is neither taken nor acted
    // on.
    EXPECT_FALSE(window.controller->keyDown(plainA));
    EXPECT_EQ(window.controller->sourceArrayController().selectionIndexes(), Platform::IndexSet({1}));
    const QKeyEvent controlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A is the one key here that acts and still returns false, so a caller must not read
    // false as "nothing happened".
    EXPECT_FALSE(window.controller->keyDown(controlA)) << "the event still goes on";
    EXPECT_EQ(window.controller->sourceArrayController().selectionIndexes(), Platform::IndexSet({0, 1, 2}));

    // The arrows walk the list one clip at a time and stop at its ends; from no selection they start at an end.
    struct ArrowCase {
        Platform::IndexSet from;
        Qt::Key key;
        Platform::IndexSet to;
    };
    // Down and Right go on from the last selected clip, Up and Left from the first: {0, 1} with
    // Down gives 2, and {0, 2} with Up stays at 0. The result is always a single clip inside the
    // list.
    const ArrowCase arrows[] = {
        {{0}, Qt::Key_Down, {1}}, {{1}, Qt::Key_Right, {2}}, {{2}, Qt::Key_Down, {2}},
        {{2}, Qt::Key_Up, {1}},   {{0}, Qt::Key_Left, {0}},  {{}, Qt::Key_Down, {0}},
        {{}, Qt::Key_Up, {2}},    {{0, 2}, Qt::Key_Up, {0}}, {{0, 1}, Qt::Key_Down, {2}},
    };
    for (const ArrowCase& c : arrows) {
        window.select(c.from);
        const QKeyEvent arrow(QEvent::KeyPress, c.key, Qt::NoModifier);
        // The arrows are taken even at the ends of the list, where the selection does not change.
        EXPECT_TRUE(window.controller->keyDown(arrow));
        EXPECT_EQ(window.controller->sourceArrayController().selectionIndexes(), c.to) << c.from << " " << c.key;
    }

    // Delete and Backspace remove the selection and take the key.
    struct KeyCase {
        Qt::Key key;
        Platform::IndexSet selection;
        QStringList left;
        QString actionName;
    };
    // The rows depend on each other: the first removes a and c and leaves b, which the second row
    // then removes as index 0. The action's name follows the number of clips removed.
    const KeyCase keys[] = {
        {Qt::Key_Backspace, {0, 2}, {"b"}, "Remove Clips"},
        {Qt::Key_Delete, {0}, {}, "Remove Clip"},
    };
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(c.actionName.toStdString());
        window.select(c.selection);
        const QKeyEvent event(QEvent::KeyPress, c.key, Qt::NoModifier);
        EXPECT_TRUE(window.controller->keyDown(event));
        OperationsWindow::endEvent();
        EXPECT_EQ(window.names(), c.left);
        EXPECT_EQ(window.undo().undoActionName(), c.actionName);
    }
    window.controller->selectAll();
    EXPECT_TRUE(window.controller->sourceArrayController().selectionIndexes().isEmpty()) << "nothing to select";

    // "Add files...": files and folders together, several at once, by the bridge's extensions.
    window.controller->openFile();
    // The fake picker only records the request; nothing is chosen until the test calls answer(),
    // as with a real panel that stays open.
    ASSERT_EQ(window.ports.filePicker->requests.size(), 1u);
    const XQVanoFilePicker::Options options = window.ports.filePicker->requests.front().options;
    EXPECT_TRUE(options.canChooseFiles);
    EXPECT_TRUE(options.canChooseDirectories);
    EXPECT_TRUE(options.allowsMultipleSelection);
    EXPECT_EQ(options.allowedFileTypes, JSONClipPreparseCoderWrapper::supportedFileTypes());
    // An empty answer is how cancelling reaches the controller.
    EXPECT_TRUE(window.ports.filePicker->answer({})) << "cancelled";
    EXPECT_TRUE(window.names().isEmpty()) << "a cancelled panel adds nothing";
    TestSupport::ClipSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = 2;
    // This time the file has to exist, because the choice is searched for clips on the discovery
    // queue.
    const QString made = TestSupport::makeClip(spec);
    ASSERT_FALSE(made.isEmpty());
    window.controller->openFile();
    EXPECT_TRUE(window.ports.filePicker->answer({fileURL(made)}));
    // Listed in the background: the answer returns at once, the clip comes once found.
    EXPECT_TRUE(window.names().isEmpty());
    // Exactly one piece of work was queued for the choice. It runs before the main queue, which
    // then puts the clip it found into the list.
    EXPECT_EQ(window.ports.executors->run(XQVanoClipList::discoveryQueueLabel), 1);
    window.ports.executors->runMain();
    EXPECT_EQ(window.names(), QStringList({QFileInfo(made).completeBaseName()}));
    // A choice with no clip in it adds nothing, silently.
    window.controller->openFile();
    // A path that does not exist goes the whole way through discovery and ends with neither a clip
    // nor an alert.
    EXPECT_TRUE(window.ports.filePicker->answer({fileURL(made + ".missing")}));
    window.ports.executors->run(XQVanoClipList::discoveryQueueLabel);
    window.ports.executors->runMain();
    EXPECT_EQ(window.names().size(), 1);
    EXPECT_FALSE(window.ports.alerts->details());
}

// Checks the actions against the state of list, selection, flags and conversions in turn. Ending
// the event after a change gives the actions time to follow, since they are brought up to date
// from the event loop.
TEST(ClipOperations, WindowCommandsAreEnabledByTheirRules) {
    OperationsWindow window;
    XQVanoWindowActions actions(*window.controller);
    // An unknown command counts as disabled instead of ending in a null pointer.
    const auto enabled = [&actions](const QString& command) {
        QAction* item = actions.action(command);
        return item && item->isEnabled();
    };
    using A = XQVanoWindowActions;

    // An empty list.
    EXPECT_FALSE(enabled(A::startBatchForAllClips));
    EXPECT_FALSE(enabled(A::startBatchForSelectedClips));
    EXPECT_FALSE(enabled(A::flagClip)) << "needs a selected clip";
    EXPECT_TRUE(enabled(A::openFile));
    EXPECT_TRUE(enabled(A::selectAll));
    for (const QString& command : {A::pauseConverters, A::resumeConverters, A::cancelConverters})
        EXPECT_FALSE(enabled(command)) << command.toStdString();
    // The title names the view that the command leads to, not the one shown now.
    EXPECT_EQ(actions.action(A::switchClipListVsThumb)->text(), "Switch To Thumbnail View");

    // Clips, none flagged: the actions follow without being asked.
    auto timeline = std::make_shared<XQVKTimelineClipItem>();
    timeline->addSourceClipToTimeline(XQVKClipItem::clipItemWithURL(fileURL("/v/p.mov")));
    timeline->addSourceClipToTimeline(XQVKClipItem::clipItemWithURL(fileURL("/v/q.mov")));
    const QList<XQVanoSourceClipItemPtr> clips{movie("/v/a.mov"), movie("/v/b.mov"), clipOf(timeline)};
    window.list(clips);
    OperationsWindow::endEvent();
    EXPECT_TRUE(enabled(A::startBatchForAllClips));
    EXPECT_FALSE(enabled(A::startBatchForSelectedClips)) << "no flagged clip";
    // Starting "for selected clips" depends on flagged clips and not on the selection, which is
    // still empty here.
    clips[1]->setFlagged(true);
    OperationsWindow::endEvent();
    EXPECT_TRUE(enabled(A::startBatchForSelectedClips));

    // Separating needs one joined clip among the selected ones, while joining needs all of them to
    // fit together.
    struct SelectionCase {
        const char* name;
        Platform::IndexSet selection;
        bool flag, join, separate;
    };
    // Clip 2 is a timeline and was not opened. Beside the plain clip 1 it cannot be joined, but it
    // can be separated.
    const SelectionCase selections[] = {
        {"nothing selected", {}, false, false, false},
        {"one clip", {0}, true, false, false},
        {"two joinable clips", {0, 1}, true, true, false},
        {"a joined clip among them", {1, 2}, true, false, true},
    };
    for (const SelectionCase& c : selections) {
        SCOPED_TRACE(c.name);
        window.select(c.selection);
        OperationsWindow::endEvent();
        EXPECT_EQ(enabled(A::flagClip), c.flag);
        EXPECT_EQ(enabled(A::showInFinder), c.flag);
        EXPECT_EQ(enabled(A::joinSelectedClips), c.join);
        EXPECT_EQ(enabled(A::separateJoinedClip), c.separate);
    }
    // The last row left clips 1 and 2 selected, hence the plural.
    EXPECT_EQ(actions.action(A::flagClip)->text(), "Toggle Flags");

    // Preview and metadata are offered only where the window can open their windows.
    EXPECT_FALSE(enabled(A::openPreview));
    EXPECT_FALSE(enabled(A::openMetadata));
    using Kind = XQVanoClipWindowController::Kind;
    // The factory returns a null window, which is enough: the command is enabled because a factory
    // is set, and nothing is opened here.
    window.controller->setClipWindowFactory(Kind::metadata, [](auto) { return XQVanoClipWindowControllerPtr(); });
    // The check is asked for directly here, instead of being left to the event loop as after the
    // changes above.
    actions.validateActions();
    EXPECT_FALSE(enabled(A::openPreview)) << "each kind by its own maker";
    EXPECT_TRUE(enabled(A::openMetadata));
    window.controller->setClipWindowFactory(Kind::preview, [](auto) { return XQVanoClipWindowControllerPtr(); });
    actions.validateActions();
    EXPECT_TRUE(enabled(A::openPreview));

    // Triggering runs the controller's operation on the selection.
    window.select({0});
    // The actions have to catch up with the new selection before one is triggered, because a
    // disabled QAction ignores trigger().
    OperationsWindow::endEvent();
    actions.action(A::flagClip)->trigger();
    EXPECT_TRUE(clips[0]->flagged());
    EXPECT_EQ(actions.action(A::flagClip)->text(), "Toggle Flag");
    int startedAll = 0;
    // Only the second handler is set. Both commands are triggered and the count is 1, so the
    // command with the empty handler does nothing.
    actions.setStartBatchHandlers({}, [&startedAll] { ++startedAll; });
    actions.action(A::startBatchForAllClips)->trigger();
    actions.action(A::startBatchForSelectedClips)->trigger();
    EXPECT_EQ(startedAll, 1);

    // One paused conversion and nothing else.
    auto conversion = std::make_shared<FakePorts::ScriptedConversion>(5);
    // A paused conversion cannot be paused again but can be resumed or cancelled, so the three
    // commands must differ.
    conversion->entry()->setStatus(int(XQVanoConverterStatus::paused));
    window.controller->scheduler().enqueueBatch({conversion});
    OperationsWindow::endEvent();
    EXPECT_FALSE(enabled(A::pauseConverters));
    EXPECT_TRUE(enabled(A::resumeConverters));
    EXPECT_TRUE(enabled(A::cancelConverters));
    // A status change of the entry alone is seen too, made on a converter's thread.
    std::thread([entry = conversion->entry()] { entry->setStatus(int(XQVanoConverterStatus::finished)); }).join();
    // The status was changed on another thread, which has already been joined; the news still has
    // to come through the main thread's event loop, so the wait processes events.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !enabled(A::resumeConverters); }));
    EXPECT_FALSE(enabled(A::cancelConverters));

    window.controller->switchToThumbView();
    OperationsWindow::endEvent();
    EXPECT_EQ(actions.action(A::switchClipListVsThumb)->text(), "Switch To List View");
    // Triggering the same action again switches back, so the one command works in both directions.
    actions.action(A::switchClipListVsThumb)->trigger();
    EXPECT_FALSE(window.controller->isThumbView());
}

// An item can carry three requirements. Any that is set and not met disables it; only when all
// pass does the command's own rule decide.
TEST(ClipOperations, MenuItemFlagsAreCheckedInOrderBeforeTheCommand) {
    OperationsWindow window;
    // The second clip's video text differs, so the pair cannot be joined although both are of the
    // same class.
    window.list({movie("/v/a.mov"), openedClip(XQVKClipItem::clipItemWithURL(fileURL("/v/b.mov")), "ProRes")});
    // Items of another menu, over two clips that are neither joined nor joinable.
    struct Case {
        const char* name;
        Platform::IndexSet selection;
        bool needsClip, needsJoined, canJoin;
        QString command;
        bool enabled;
    };
    // "anything" matches no rule, so with its flags met it is enabled. The last row shows the
    // order: starting all clips would be allowed with clips listed, but the missing selection has
    // already ended the check.
    const Case cases[] = {
        {"flags never set", {}, false, false, false, "anything", true},
        {"a clip is selected", {0}, true, false, false, "anything", true},
        {"no clip is selected", {}, true, false, false, "anything", false},
        {"not joined", {0, 1}, false, true, false, "anything", false},
        {"cannot be joined", {0, 1}, false, false, true, "anything", false},
        {"the flags pass, the command decides", {0}, true, false, false, XQVanoWindowActions::pauseConverters, false},
        {"a failing flag ends the check", {}, true, false, false, XQVanoWindowActions::startBatchForAllClips, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.select(c.selection);
        QAction item(QStringLiteral("Item"));
        // The object name is how the validation learns which command an item stands for.
        item.setObjectName(c.command);
        XQVanoMenuItemValidation::setNeedsClipSelected(item, c.needsClip);
        XQVanoMenuItemValidation::setNeedsJoinSelected(item, c.needsJoined);
        XQVanoMenuItemValidation::setCanJoinSelected(item, c.canJoin);
        EXPECT_EQ(window.controller->validateMenuItem(item), c.enabled);
    }
}

// The menus and the set of actions must match one to one, so that a command added to one and
// forgotten in the other is noticed.
TEST(ClipOperations, TheWindowsMenusHoldEveryCommandOnce) {
    OperationsWindow window;
    XQVanoWindowActions actions(*window.controller);
    QStringList titles;
    QStringList commands;
    for (const XQVanoWindowActions::Menu& menu : actions.menus()) {
        titles << menu.title;
        ASSERT_FALSE(menu.actions.isEmpty());
        // A separator is a null entry in the list, so null at either end would mean a separator
        // with nothing beyond it. The list must not be empty, or first() and last() would be
        // invalid.
        EXPECT_TRUE(menu.actions.first() && menu.actions.last()) << "separators only between actions";
        for (QAction* item : menu.actions)
            if (item) commands << item->objectName();
    }
    EXPECT_EQ(titles, QStringList({"File", "Edit", "Clip", "View", "Conversions"}));
    // Equal counts, no duplicates and a successful lookup of each name together show that no
    // command is missing and none appears twice.
    EXPECT_EQ(commands.size(), actions.actions().size());
    EXPECT_EQ(commands.removeDuplicates(), 0);
    for (const QString& command : commands) EXPECT_EQ(actions.action(command)->objectName(), command);
    EXPECT_EQ(actions.action("noSuchCommand"), nullptr);
    EXPECT_EQ(actions.action(XQVanoWindowActions::openFile)->text(), "Add files...");
    EXPECT_TRUE(XQVanoMenuItemValidation::canJoinSelected(*actions.action(XQVanoWindowActions::joinSelectedClips)));
    EXPECT_TRUE(XQVanoMenuItemValidation::needsJoinSelected(*actions.action(XQVanoWindowActions::separateJoinedClip)));
}

namespace ClipOperationsTests {

// Rows with the same common key but different key and key space form a group: one value set for
// "reel" is written once for each of its writable rows.
XQMetadataLookupHelper::Row keyRow(const QString& commonKey, const QString& key, const QString& keySpace,
                                   bool readOnly) {
    XQMetadataLookupHelper::Row row;
    row.category = "Camera";
    row.commonKey = commonKey;
    row.key = key;
    row.keyspace = keySpace;
    row.readOnly = readOnly;
    row.type = "string";
    return row;
}

// Ends each sheet as the test says: Add with a key and a value, or Cancel.
struct ScriptedMetadataSheet : XQVanoGlobalMetadataSheetPort {
    // The completion runs before this call returns, so the values are already written when the
    // triggering line is done. A test changes the fields beforehand to script the next answer.
    void beginGlobalMetadataSheet(Completion completion) override {
        ++shown;
        completion(returnCode, commonKey, value);
    }
    int returnCode = addReturnCode;
    QString commonKey = "reel";
    QVariant value = "R9";
    int shown = 0;
};

// The common key is fixed while key and key space vary, so two such items fall into the same
// "reel" collection.
XQMetadataItemPtr reelItem(const QString& key, const QString& keySpace, const QString& value) {
    XQMetadataItemPtr item = XQMetadataItem::metadataItemForKey("reel");
    item->setKey(key);
    item->setKeySpace(keySpace);
    item->setMetadataValue(value);
    return item;
}

}  // namespace ClipOperationsTests

// A value for many clips from the sheet: each clip gets items of its own, one per writable key and key space;
// the flagged command leaves unflagged clips alone; a clip's former items, override and hidden flag come back with
// undo, in one step. Cancel, and a key without writable keys, change and record nothing. Then the menu's
// trimmed target.
TEST(ClipOperations, MetadataForManyClipsIsOneStepOfItemsOfTheirOwn) {
    // The controller is given a pointer to this table; being static, it outlives the window. Three
    // "reel" rows can be written, and the one "encoder" row is read-only.
    static const XQMetadataLookupHelper table(
        {keyRow("reel", "reel", "common", false), keyRow("reel", "reel", "tmcd", false),
         keyRow("reel", "com.vuvezezovuzu.vellorin.reel", "mdta", false), keyRow("encoder", "encoder", "udta", true)});
    OperationsWindow window;
    const QList<XQVanoSourceClipItemPtr> clips{movie("/v/a.mov"), movie("/v/b.mov"), movie("/v/c.mov")};
    window.list(clips);
    // As the loader gives them: containers the clips watch.
    for (const XQVanoSourceClipItemPtr& clip : clips) clip->setMetadata(XQMetadataContainer::container());
    auto sheet = std::make_shared<ScriptedMetadataSheet>();
    XQVanoWindowActions actions(*window.controller);
    // Validates first, so each check sees the present state of sheet, flags and clips without
    // waiting for the event loop.
    const auto enabled = [&actions](const QString& command) {
        actions.validateActions();
        return actions.action(command)->isEnabled();
    };
    EXPECT_FALSE(enabled(XQVanoWindowActions::setGlobalMetadata)) << "no sheet to show";
    window.controller->setGlobalMetadataSheet(sheet);
    window.controller->setMetadataLookup(&table);
    EXPECT_TRUE(enabled(XQVanoWindowActions::setGlobalMetadata));
    EXPECT_FALSE(enabled(XQVanoWindowActions::setGlobalMetadataForFlagged)) << "nothing flagged";

    // The first clip held two reels, one chosen, and hid them.
    const XQMetadataItemPtr heldA = reelItem("reel", "tmcd", "A001");
    const XQMetadataItemPtr heldB = reelItem("com.vuvezezovuzu.vellorin.reel", "mdta", "B002");
    clips[0]->metadata()->addValue(heldA);
    clips[0]->metadata()->addValue(heldB);
    const XQMetadataCollectionItemPtr held = clips[0]->metadata()->getCollectionForCommonKey("reel");
    // An override and the hidden flag are set as well as the two items, because undo has to
    // restore the collection's state along with its contents.
    held->setOverrideKey(QStringLiteral("REEL"));
    held->setHidden(true);
    clips[1]->setFlagged(true);
    clips[2]->setFlagged(true);
    EXPECT_TRUE(enabled(XQVanoWindowActions::setGlobalMetadataForFlagged));

    actions.action(XQVanoWindowActions::setGlobalMetadataForFlagged)->trigger();
    OperationsWindow::endEvent();
    EXPECT_EQ(held->metadataItems(), (std::vector<XQMetadataItemPtr>{heldA, heldB})) << "not flagged";
    // Gathers item addresses across both clips: two clips with three writable keys each must give
    // six different objects.
    std::set<XQMetadataItem*> distinct;
    for (const XQVanoSourceClipItemPtr& clip : {clips[1], clips[2]}) {
        const XQMetadataCollectionItemPtr reel = clip->metadata()->getCollectionForCommonKey("reel");
        ASSERT_TRUE(reel);
        ASSERT_EQ(reel->metadataItems().size(), 3u);
        for (const XQMetadataItemPtr& item : reel->metadataItems()) {
            distinct.insert(item.get());
            EXPECT_EQ(item->parentCollection(), reel) << "each item in its own clip's collection";
        }
        EXPECT_EQ(clip->reelName(), "R9");
    }
    EXPECT_EQ(distinct.size(), 6u) << "no item shared between clips";
    EXPECT_EQ(window.undo().undoActionName(), "Add Metadata");
    // Edits one clip's item after the write; had the clips shared an item, the other clip's value
    // would change with it.
    clips[1]->metadata()->getCollectionForCommonKey("reel")->metadataItems()[0]->setMetadataValue("X1");
    EXPECT_EQ(clips[2]->metadata()->getCollectionForCommonKey("reel")->metadataItems()[0]->metadataValue(), "R9")
        << "an edit in one clip stays there";
    // The flagged clips had no reel before, so undo removes the whole collection and does not
    // leave an empty one behind.
    window.undo().undo();
    EXPECT_FALSE(clips[1]->metadata()->getCollectionForCommonKey("reel"));
    EXPECT_FALSE(clips[2]->metadata()->getCollectionForCommonKey("reel"));

    actions.action(XQVanoWindowActions::setGlobalMetadata)->trigger();
    OperationsWindow::endEvent();
    OperationsWindow::endEvent();
    // The existing collection is refilled and kept as an object, so pointers to it, such as held,
    // stay valid through the write, the undo and the redo.
    ASSERT_EQ(clips[0]->metadata()->getCollectionForCommonKey("reel"), held);
    EXPECT_EQ(held->metadataItems().size(), 3u) << "in place of what it held";
    EXPECT_FALSE(held->overrideKey().has_value());
    EXPECT_FALSE(held->hidden()) << "shown again";
    EXPECT_EQ(clips[2]->reelName(), "R9");
    window.undo().undo();
    EXPECT_EQ(held->metadataItems(), (std::vector<XQMetadataItemPtr>{heldA, heldB})) << "exactly what it had";
    EXPECT_EQ(held->overrideKey(), "REEL");
    EXPECT_TRUE(held->hidden());
    EXPECT_FALSE(clips[2]->metadata()->getCollectionForCommonKey("reel"));
    // Redo and the undo after it repeat the round trip, which shows that restoring the old state
    // also records how to write the new one again.
    window.undo().redo();
    OperationsWindow::endEvent();
    EXPECT_EQ(held->metadataItems().size(), 3u);
    EXPECT_EQ(clips[1]->reelName(), "R9");
    window.undo().undo();
    EXPECT_EQ(held->metadataItems(), (std::vector<XQMetadataItemPtr>{heldA, heldB}));

    // Cancel, and a key with read-only keys only: nothing is written or recorded.
    window.undo().removeAllActions();
    // Two ways to end without a change: the sheet is cancelled, or the chosen key has no writable
    // row in the table.
    sheet->returnCode = XQVanoGlobalMetadataSheetPort::cancelReturnCode;
    window.controller->setGlobalMetadata();
    sheet->returnCode = XQVanoGlobalMetadataSheetPort::addReturnCode;
    sheet->commonKey = "encoder";
    window.controller->setGlobalMetadata();
    OperationsWindow::endEvent();
    // The sheet was shown for the flagged clips, for all clips, for the cancelled try and for
    // "encoder": the last two got as far as the sheet and stopped after it.
    EXPECT_EQ(sheet->shown, 4);
    // Not even an empty step may be recorded, or the user's next undo would appear to do nothing.
    EXPECT_FALSE(window.undo().canUndo());
    EXPECT_EQ(held->metadataItems(), (std::vector<XQMetadataItemPtr>{heldA, heldB})) << "the items stay";
    EXPECT_FALSE(clips[1]->metadata()->getCollectionForCommonKey("encoder"));

    // One trimmed target enables clearing in and out points.
    clips[2]->setTrimEnd(CMTimeMake(50, 25));
    QObject owner;
    // Nothing is selected, so the menu's only target is the clip under the pointer, and an out
    // point alone is enough to count as trimmed.
    const QList<QAction*> items = window.controller->clipMenuItemsForItem(clips[2], &owner);
    EXPECT_EQ(items[1]->text(), "Toggle Flag");
    EXPECT_TRUE(items[2]->isEnabled());
    EXPECT_EQ(items[2]->text(), "Clear In/Out Points");
}

// The same pipeline: a reel written through the sheet into two real clips names their outputs ("{{reel}}") and
// fills the Reel column of their batch's ALE rows.
TEST(ClipOperations, AReelFromTheSheetReachesTheNamesAndTheALERowsOfABatch) {
    const QStringList segments = transportStreamSegments();
    ASSERT_EQ(segments.size(), 3);
    OperationsWindow window;
    window.controller->insertNewSourceClipsWithURLArray(urlsOf({segments[0], segments[1]}), Platform::NotFound, false);
    // The clips must be opened first, since it is loading that gives them the metadata containers
    // the reel is written into.
    window.load();
    ASSERT_EQ(window.arranged().size(), 2);
    auto sheet = std::make_shared<ScriptedMetadataSheet>();
    // No lookup table is set here, so the reel's keys come from the one the controller uses by
    // itself.
    window.controller->setGlobalMetadataSheet(sheet);
    window.controller->setGlobalMetadata();
    OperationsWindow::endEvent();
    OperationsWindow::endEvent();

    QTemporaryDir out;
    auto settings = std::make_shared<XQVanoBatchSettings>();
    settings->setDestinationFolderURL(QUrl::fromLocalFile(out.path()));
    // The reel is the same for both clips, so the counter is what keeps their file names apart.
    settings->setFileNameTemplate("{{reel}}_{{autoincrement}}");
    XQVanoBatchBuilder builder;
    XQVanoBatchBuilder::SourceClips clips;
    for (const XQVanoSourceClipItemPtr& clip : window.arranged()) clips.push_back(clip);
    builder.setSourceClips(clips);
    builder.setBatchSettings(settings);
    const XQVanoBatchBuilder::FileConverters converters = builder.arrayOfFileConverters();
    ASSERT_EQ(converters.size(), 2u);
    for (const XQVanoFileConverterPtr& converter : converters)
        EXPECT_TRUE(converter->destinationURL().fileName().startsWith("R9_"))
            << converter->destinationURL().toString().toStdString();

    const QString ale = out.filePath("batch.ale");
    Platform::ErrorRef error;
    ASSERT_TRUE(XQVanoBridgeAdapters::writeALEFileForToError(converters, QUrl::fromLocalFile(ale), &error));
    QFile file(ale);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // An ALE file is tab-separated text in which a line "Column" comes just before the column
    // names and a line "Data" before the rows. Finding both by name keeps the test independent of
    // how long the heading is.
    const qsizetype columns = lines.indexOf("Column");
    ASSERT_GE(columns, 0);
    const qsizetype reel = lines[columns + 1].split('\t').indexOf("Reel");
    ASSERT_GE(reel, 0);
    const qsizetype data = lines.indexOf("Data");
    ASSERT_GE(data, 0);
    // value() gives an empty string for a missing row or cell, so a short file fails the
    // comparison instead of reading out of range.
    for (int row = 1; row <= 2; ++row) EXPECT_EQ(lines.value(data + row).split('\t').value(reel), "R9") << row;
}
