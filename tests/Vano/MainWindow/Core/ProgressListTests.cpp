// The progress list without widgets: what a row shows for each state of its entry (and when), the list's
// additions and clearing, the list following a window's scheduler, and the batch bars' geometry.
#include <gtest/gtest.h>

#include <thread>

#include "FakePorts.h"
#include "ScriptedConversion.h"
#include "Vano/MainWindow/Core/XQVanoBatchProgressBars.h"
#include "Vano/MainWindow/Core/XQVanoGenericItemProgress.h"
#include "Vano/MainWindow/Core/XQVanoProgressItemViewController.h"
#include "Vano/MainWindow/Core/XQVanoProgressSidebarController.h"
#include "Vano/Pipeline/XQErrorUtils.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "tests/support/QtPrinters.h"

namespace {

// Rows refresh through queued events, so nothing shows until the event loop has run. Several
// passes are made because handling one event can post another, which a single pass might leave
// waiting.
void drainProgressRowEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Status and label are set before the entry is handed out, so no row or list is observing yet and
// a test starts without refreshes of this setup.
std::shared_ptr<XQVanoGenericItemProgress> progressListEntry(int status, const QString& label = {}) {
    auto entry = std::make_shared<XQVanoGenericItemProgress>();
    entry->setStatus(status);
    entry->setProgressLabelString(label);
    return entry;
}

// An entry whose finished conversion left something out.
class WarnedEntry : public XQVanoGenericItemProgress {
public:
    QStringList texts;
    QStringList warnings() const override { return texts; }
};

// The cast is to a reference, so an item that is no XQVanoBatchItemProgress throws std::bad_cast
// and fails the test instead of dropping out of the labels unnoticed.
QStringList progressLabelsOf(const Platform::ObjectList& items) {
    QStringList labels;
    for (const auto& item : items) labels << dynamic_cast<XQVanoBatchItemProgress&>(*item).progressLabelString();
    return labels;
}

}  // namespace

TEST(ProgressRow, StatusTextAndBarColourFollowTheEntry) {
    const QColor fatal = XQErrorUtils::displayColorForDomain(kXQVanoClipFatal);
    const QColor warning = XQErrorUtils::displayColorForDomain(kXQVanoBatchWarning);
    // An invalid colour is how a row says "no override". If the lookups gave invalid colours, the
    // rows for failures and warnings would match without showing any colour, so the test stops
    // here first.
    ASSERT_TRUE(fatal.isValid() && warning.isValid());
    const QColor clipWarning = XQErrorUtils::displayColorForDomain(kXQVanoClipWarning);
    const QString gone = QStringLiteral("The source file could not be read.");
    const QString leftOut = QStringLiteral(
        "The first 0.500 seconds of sound, before the first picture, were left out: this output type starts every "
        "track together, and its pictures cannot be held.");
    const struct {
        const char* name;
        // 1 is running, 2 ended, 3 cancelled and 4 paused. Failure has no number of its own: it is
        // status 2 together with an error. Cancelled and paused entries show their own text even
        // when an error is set, so the status is decided before the error.
        int status;
        QString domain;  // empty: no error
        QString description;
        // A default QColor is invalid and stands for "no override": the bar keeps its own look.
        // The foreign domain shows that an error can have a text and still leave both bar and text
        // without a special colour.
        QColor bar;
        QString text;
        QColor textColor;
        // Warnings count once the status is 2 and no error is set. With status 1 they belong to an
        // earlier run and stay hidden; with an error the error's text and colour win.
        QStringList warnings;  // of the finished conversion
    } cases[] = {
        {"running", 1, {}, {}, {}, {}, {}, {}},
        {"finished", 2, {}, {}, {}, {}, {}, {}},
        {"paused", 4, {}, {}, XQVanoProgressItemViewController::systemGray, "Paused", {}, {}},
        {"paused over an error",
         4,
         kXQVanoClipFatal,
         gone,
         XQVanoProgressItemViewController::systemGray,
         "Paused",
         {},
         {}},
        {"cancelled with the batch's error",
         3,
         kXQVanoBatchFatal,
         "User cancelled batch.",
         XQVanoProgressItemViewController::systemGray,
         "User Cancelled",
         {},
         {}},
        {"failed", 2, kXQVanoClipFatal, gone, fatal, gone, fatal, {}},
        {"warned", 2, kXQVanoBatchWarning, "Low disk space.", warning, "Low disk space.", warning, {}},
        {"foreign domain", 2, "NSPOSIXErrorDomain", "No space left on device", {}, "No space left on device", {}, {}},
        {"finished, sound left out", 2, {}, {}, clipWarning, leftOut, clipWarning, {leftOut}},
        {"failed, the error over a warning", 2, kXQVanoClipFatal, gone, fatal, gone, fatal, {leftOut}},
        {"running with a warning of the run before", 1, {}, {}, {}, {}, {}, {leftOut}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = std::make_shared<WarnedEntry>();
        entry->setStatus(c.status);
        entry->setProgressLabelString("A001.mov");
        entry->texts = c.warnings;
        if (!c.domain.isEmpty()) entry->setError(Platform::makeError(c.domain, -1, c.description));
        XQVanoProgressItemViewController row;
        row.setRepresentedObject(entry);
        // setRepresentedObject() merely queues the first refresh. Without running the loop here,
        // the checks below would read a row that has not looked at its entry yet.
        drainProgressRowEvents();
        EXPECT_EQ(row.barOverrideColor(), c.bar);
        EXPECT_EQ(row.errorString().string(), c.text);
        if (!c.text.isEmpty()) {
            // An empty text has no run to look at, which is why this sits behind the isEmpty()
            // check. Exactly one run means that the whole text has a single colour, and the ASSERT
            // protects first().
            ASSERT_EQ(row.errorString().runs().size(), 1);
            EXPECT_EQ(row.errorString().runs().first().foregroundColor, c.textColor);
        }
        EXPECT_EQ(row.progressLabelString(), "A001.mov");
    }

    // No entry: nothing of its own, and the row's size is the list's.
    XQVanoProgressItemViewController empty;
    // Called directly rather than through the event loop: a row must cope with a refresh while it
    // has no entry.
    empty.updateUI();
    EXPECT_FALSE(empty.barOverrideColor().isValid());
    EXPECT_TRUE(empty.errorString().isEmpty());
    EXPECT_TRUE(std::isinf(empty.size().width()));
    EXPECT_EQ(empty.size().height(), 37);
    EXPECT_EQ(empty.paddingLeft(), 7);
    EXPECT_EQ(empty.paddingRight(), 7);
}

TEST(ProgressRow, RefreshesFromTheEventLoopWithTheLatestStateAndLetsGoOfItsOldEntry) {
    auto entry = progressListEntry(1);
    XQVanoProgressItemViewController row;
    int refreshes = 0;
    QObject::connect(&row, &XQVanoProgressItemViewController::displayChanged, [&] { ++refreshes; });
    row.setRepresentedObject(entry);
    EXPECT_EQ(refreshes, 0) << "the first refresh is queued too";
    drainProgressRowEvents();
    EXPECT_EQ(refreshes, 1);

    // Paused, then resumed: gray with "Paused", then its own bar and no text. Changes made on another thread
    // are read on this one.
    std::thread([&] { entry->setStatus(4); }).join();
    // join() guarantees that the status is already 4, yet the text is still empty. The refresh
    // waits for this thread's event loop, so a change made on another thread does not touch the
    // row from there.
    EXPECT_TRUE(row.errorString().isEmpty());
    drainProgressRowEvents();
    EXPECT_EQ(row.errorString().string(), "Paused");
    EXPECT_EQ(row.barOverrideColor(), XQVanoProgressItemViewController::systemGray);
    // The three changes end at status 1. A refresh reads the entry when it is delivered, not when
    // it was queued, so the passing 4 must leave neither "Paused" nor the gray bar behind.
    entry->setStatus(1);
    entry->setStatus(4);
    entry->setStatus(1);
    drainProgressRowEvents();
    EXPECT_TRUE(row.errorString().isEmpty());
    EXPECT_FALSE(row.barOverrideColor().isValid());

    // A row moved to another entry no longer follows the first.
    auto other = progressListEntry(2);
    row.setRepresentedObject(other);
    drainProgressRowEvents();
    // Taken after the loop has run, so the refresh for the new entry is already counted. Any later
    // increase could come only from the first entry, which changes both its status and its error
    // below.
    const int before = refreshes;
    entry->setStatus(3);
    entry->setError(Platform::makeError(kXQVanoClipFatal, -1, "late"));
    drainProgressRowEvents();
    EXPECT_EQ(refreshes, before);
    EXPECT_TRUE(row.errorString().isEmpty());
    row.setRepresentedObject(nullptr);
    drainProgressRowEvents();
    EXPECT_EQ(row.entry(), nullptr);
    EXPECT_TRUE(row.errorString().isEmpty());
}

TEST(ProgressRow, ContextMenuOutline) {
    XQVanoProgressItemViewController row;
    row.setSelectedForContextualMenu(true);
    EXPECT_EQ(row.contextMenuHighlight(), (XQVanoProgressItemViewController::ContextMenuHighlight{
                                              5, 1.5, XQVanoProgressItemViewController::systemGray}));
    row.setSelectedForContextualMenu(false);
    // Deselecting has to reset the width and the colour, not just one of them, so nothing of the
    // outline is left in the returned value.
    EXPECT_EQ(row.contextMenuHighlight().borderWidth, 0);
    EXPECT_FALSE(row.contextMenuHighlight().borderColor.isValid());
}

TEST(ProgressSidebar, ClearingKeepsQueuedRunningAndPausedInTheirOrder) {
    const struct {
        // Each status also serves as its entry's label, so the kept labels show which entries
        // survived and in what order. From 2, 4, 3, 0, 2, 1 the ended ones (2 and 3) go, which
        // leaves 4, 0, 1 unsorted.
        std::vector<int> statuses;
        QStringList kept;
    } cases[] = {
        {{0, 1, 2, 3, 4}, {"0", "1", "4"}},
        {{2, 4, 3, 0, 2, 1}, {"4", "0", "1"}},
        {{2, 3}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statuses.size());
        XQVanoCollectionViewModel list;
        list.registerViewControllerClass<XQVanoProgressItemViewController>(XQVanoGenericItemProgress::staticMetaObject);
        XQVanoProgressSidebarController sidebar;
        sidebar.awakeFromNib(&list);
        Platform::ObjectList items;
        for (int status : c.statuses) items << progressListEntry(status, QString::number(status));
        sidebar.addProgressItems(items);
        EXPECT_EQ(list.itemCount(), qsizetype(c.statuses.size()));
        // Connected after the items were added, so it counts the changes made by clearing alone.
        int changes = 0;
        QObject::connect(&sidebar.progressItemsArrayController(), &Platform::ArrayController::arrangedObjectsChanged,
                         [&] { ++changes; });
        sidebar.clearProgressItems();
        EXPECT_EQ(progressLabelsOf(sidebar.progressItems()), c.kept);
        EXPECT_EQ(progressLabelsOf(list.itemsArray()), c.kept);
        // Removing three of six entries must be announced as one change, not three, or the list
        // would be rearranged for each removal. When nothing is removed, as with the empty list,
        // there must be no announcement.
        EXPECT_EQ(changes, c.kept.size() < qsizetype(c.statuses.size()) ? 1 : 0) << "one step, or none";
    }
}

TEST(ProgressSidebar, FollowsTheSchedulersEntries) {
    FakePorts::Ports ports;
    XQVanoConversionSlots record(1);
    XQVanoConversionScheduler scheduler(record, ports.windowPorts(), ports.executors->makeConcurrentQueue("work"));
    auto preprocessing = progressListEntry(1, "Preprocessing clips");
    // Appended before the sidebar follows the scheduler, so the sidebar can get this entry only by
    // taking over the existing list and not from an announcement of an addition.
    scheduler.appendEntry(preprocessing);

    XQVanoCollectionViewModel list;
    list.registerViewControllerClass<XQVanoProgressItemViewController>(XQVanoGenericItemProgress::staticMetaObject);
    XQVanoProgressSidebarController sidebar;
    sidebar.awakeFromNib(&list);
    sidebar.followScheduler(scheduler);
    EXPECT_EQ(progressLabelsOf(sidebar.progressItems()), QStringList{"Preprocessing clips"})
        << "what was there already";
    EXPECT_TRUE(sidebar.progressItemsArrayController().selectionIndexes().isEmpty());

    std::vector<FakePorts::ScriptedConversionPtr> conversions;
    XQVanoConversionScheduler::Conversions batch;
    // The conversions are kept in two lists of the same objects: one typed as scripted, so the
    // test can drive them, and one typed as the scheduler expects.
    for (int i = 0; i < 3; ++i) {
        auto conversion = std::make_shared<FakePorts::ScriptedConversion>(10);
        conversion->entry()->setProgressLabelString(QStringLiteral("clip%1").arg(i));
        conversions.push_back(conversion);
        batch.push_back(conversion);
    }
    scheduler.enqueueBatch(batch);
    EXPECT_EQ(progressLabelsOf(sidebar.progressItems()),
              (QStringList{"Preprocessing clips", "clip0", "clip1", "clip2"}));
    EXPECT_EQ(list.itemCount(), 4);
    EXPECT_TRUE(sidebar.progressItemsArrayController().selectionIndexes().isEmpty()) << "new rows are not selected";

    // The preprocessing is over and the first clip finished; the scheduler drops both, the list follows.
    preprocessing->setStatus(2);
    // The record has a single slot, so this run starts clip0 alone. clip1 and clip2 have not ended
    // when the list is cleared and must stay.
    ports.executors->run("work");
    ASSERT_EQ(conversions[0]->status(), 1);
    conversions[0]->finish();
    scheduler.clearBatchProgress();
    EXPECT_EQ(progressLabelsOf(sidebar.progressItems()), (QStringList{"clip1", "clip2"}));
}

TEST(BatchProgressBars, OneThinBarPerDelegateFromTheBottomUp) {
    XQVanoBatchProgressBars bars;
    EXPECT_EQ(bars.intrinsicHeight(), 0);
    int resized = 0, redrawn = 0;
    QObject::connect(&bars, &XQVanoBatchProgressBars::intrinsicSizeChanged, [&] { ++resized; });
    QObject::connect(&bars, &XQVanoBatchProgressBars::needsDisplay, [&] { ++redrawn; });
    auto first = progressListEntry(0);
    EXPECT_TRUE(bars.addProgressDelegate(first.get()));
    EXPECT_FALSE(bars.addProgressDelegate(first.get())) << "added twice: nothing the second time";
    QObject plain;
    // Refused because a plain QObject has no progress to watch. The refusal must leave no trace:
    // the height stays 2 and intrinsicSizeChanged has come once, for the first delegate.
    EXPECT_FALSE(bars.addProgressDelegate(&plain)) << "no observable progress";
    EXPECT_EQ(bars.intrinsicHeight(), 2);
    EXPECT_EQ(resized, 1);

    const QSizeF bounds(200, 10);
    EXPECT_TRUE(bars.barRects(bounds).isEmpty()) << "progress 0 draws nothing";
    // Adding a delegate may already have asked for a redraw, so the count starts afresh to measure
    // the progress change alone.
    redrawn = 0;
    first->setProgress(1);
    EXPECT_EQ(redrawn, 1);
    EXPECT_EQ(bars.barRects(bounds), QList<QRectF>{QRectF(0, 8, 200, 2)}) << "full width along the bottom";

    auto second = std::make_shared<XQVanoGenericItemProgress>();
    // The bars take a plain pointer and do not own the delegate. That is why destroying the entry
    // further down has to remove its bar without a call to removeProgressDelegate().
    bars.addProgressDelegate(second.get());
    second->setProgress(0.25f);
    EXPECT_EQ(bars.intrinsicHeight(), 4);
    // Bars are two high and stack upwards from the bottom edge: the first starts at 10 - 2 = 8 and
    // the second at 10 - 4 = 6. Widths follow the progress, so 0.25 of 200 is 50.
    EXPECT_EQ(bars.barRects(bounds), (QList<QRectF>{QRectF(0, 8, 200, 2), QRectF(0, 6, 50, 2)}));

    bars.removeProgressDelegate(first.get());
    EXPECT_EQ(bars.progressDelegates(), QList<QObject*>{second.get()});
    // With the first bar gone, the second moves down into its place, from y = 6 to y = 8, and
    // keeps its width of 50.
    EXPECT_EQ(bars.barRects(bounds), QList<QRectF>{QRectF(0, 8, 50, 2)});
    redrawn = 0;
    first->setProgress(0.5f);
    EXPECT_EQ(redrawn, 0) << "a removed delegate is no longer observed";
    second.reset();
    EXPECT_EQ(bars.intrinsicHeight(), 0) << "a delegate that goes leaves";
    bars.addProgressDelegate(first.get());
    bars.removeAllProgressDelegates();
    EXPECT_TRUE(bars.progressDelegates().isEmpty());
    EXPECT_EQ(bars.intrinsicHeight(), 0);
}
