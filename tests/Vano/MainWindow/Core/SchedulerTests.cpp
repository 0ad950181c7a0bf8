// The window's scheduler with scripted conversions, fake queues and a clock moved by hand: record shared by two
// windows, list order, starts that are slow to run, pause, resume and cancel, the batch's progress, its ALE
// file and the finish texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include "FakePorts.h"
#include "Platform/NotificationCenter.h"
#include "ScriptedConversion.h"
#include "Vano/MainWindow/Core/XQVanoConversionScheduler.h"
#include "tests/support/ScopedUserDefault.h"

namespace {

using FakePorts::ScriptedConversion;
using Scripted = std::shared_ptr<ScriptedConversion>;

// One window as the tests see it: a scheduler with its own named work queue. Two of these built on
// the same record compete for the same slots. The name is kept because the tests pass it to run()
// to let that window's posted starts happen. Ports and record are taken by reference and must
// outlive the window.
struct SchedulerWindow {
    SchedulerWindow(FakePorts::Ports& ports, XQVanoConversionSlots& record, const QString& name)
        : work(name), scheduler(record, ports.windowPorts(), ports.executors->makeConcurrentQueue(name)) {}
    // A batch of clips of those seconds, one batch ID.
    std::vector<Scripted> enqueue(const std::vector<double>& seconds, const QUrl& destination = {}) {
        // The returned vector holds the very objects given to the scheduler, typed as scripted, so
        // a test can make them report and finish and can count their starts, pauses and cancels.
        std::vector<Scripted> made;
        XQVanoConversionScheduler::Conversions conversions;
        const QUuid batch = QUuid::createUuid();
        for (double s : seconds) {
            auto conversion = destination.isEmpty() ? std::make_shared<ScriptedConversion>(s)
                                                    : std::make_shared<ScriptedConversion>(s, destination);
            // The shared ID is set before enqueueBatch(), so the scheduler finds the clips already
            // marked as one batch when it takes them in.
            conversion->entry()->setBatchID(batch);
            made.push_back(conversion);
            conversions.push_back(conversion);
        }
        scheduler.enqueueBatch(conversions);
        return made;
    }
    QString work;
    XQVanoConversionScheduler scheduler;
};

int running(const std::vector<Scripted>& conversions) {
    return int(std::count_if(conversions.begin(), conversions.end(),
                             [](const Scripted& c) { return c->status() == int(XQVanoConverterStatus::converting); }));
}

}  // namespace

TEST(ConversionScheduler, TwoWindowsShareTheLimitAndStartInListOrder) {
    // With three clips per window the limits cover different situations: 1 and 2 are used up by
    // the first window, while 4 exceeds its three clips and leaves one slot for the second window.
    for (const int limit : {1, 2, 4}) {
        SCOPED_TRACE(limit);
        FakePorts::Ports ports;
        XQVanoConversionSlots record(limit);
        SchedulerWindow first(ports, record, "first"), second(ports, record, "second");
        const auto a = first.enqueue({5, 5, 5});
        const auto b = second.enqueue({5, 5, 5});
        ports.executors->run(first.work);
        ports.executors->run(second.work);
        EXPECT_EQ(running(a), std::min(limit, 3));
        // For a limit of 4 the first window runs min(4, 3) = 3 and both together min(4, 6) = 4, so
        // the second window gets exactly one. For a limit of 2 it gets none at this point.
        EXPECT_EQ(running(a) + running(b), std::min(limit, 6));
        for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i]->starts, int(i) < limit ? 1 : 0) << "strict order";

        // A slot freed in the first window goes to its own next conversion at once; with nothing left there,
        // the second window's next pass takes it.
        int ended = 0;
        while (ended < 6) {
            for (const auto& list : {a, b}) {
                for (const Scripted& c : list) {
                    if (c->status() != int(XQVanoConverterStatus::converting)) continue;
                    c->finish();
                    ++ended;
                    // At most one conversion per window ends in a round, so slots come free a few
                    // at a time and the limit is checked after each refill instead of once after
                    // everything has ended.
                    break;
                }
            }
            first.scheduler.popNextClipAndProcess();
            second.scheduler.popNextClipAndProcess();
            ports.executors->run(first.work);
            ports.executors->run(second.work);
            EXPECT_LE(running(a) + running(b), limit);
        }
        for (const auto& list : {a, b}) {
            for (const Scripted& c : list) EXPECT_EQ(c->starts, 1);
        }
        // With all six ended, the record must be full again. A slot lost or given back twice along
        // the way would show here as a count below or above the limit.
        EXPECT_EQ(record.freeCount(), limit);
    }
}

TEST(ConversionScheduler, APostedStartIsPickedOnceAndAPauseBeforeItRunsKeepsItPaused) {
    FakePorts::Ports ports;
    XQVanoConversionSlots record(4);
    SchedulerWindow window(ports, record, "work");
    const auto c = window.enqueue({5, 5});
    // The starts wait on the work queue while the conversions still read "queued": passes leave them alone.
    for (int pass = 0; pass < 3; ++pass) window.scheduler.popNextClipAndProcess();
    // A slot is taken when the start is posted, not when it runs: two posted starts leave 4 - 2 =
    // 2 free. The three extra passes must not post the same conversions again, although their
    // status has not changed yet.
    EXPECT_EQ(ports.executors->waiting("work"), 2);
    EXPECT_EQ(record.freeCount(), 2);

    // Paused before its start ran: the slot comes back, the start does nothing, the conversion stays paused.
    window.scheduler.pauseConversions();
    EXPECT_EQ(record.freeCount(), 4);
    ports.executors->run("work");
    // Pausing does not need to pull the posted start out of the queue. The start still runs, finds
    // that it no longer applies and leaves the conversion alone.
    EXPECT_EQ(c[0]->starts, 0);
    EXPECT_EQ(c[0]->status(), int(XQVanoConverterStatus::paused));
    // A paused conversion is no candidate for a pass, even with all four slots free. It takes a
    // call to resumeConversions() to make it one again.
    window.scheduler.popNextClipAndProcess();
    EXPECT_EQ(ports.executors->waiting("work"), 0);

    // Resumed, it waits for a slot like a queued one and starts once.
    window.scheduler.resumeConversions();
    ports.executors->run("work");
    EXPECT_EQ(c[0]->starts, 1);
    EXPECT_EQ(c[1]->starts, 1);
}

TEST(ConversionScheduler, PausedConversionsFreeTheirSlotsAndAnEndRightAfterPauseGivesItsSlotBackOnce) {
    FakePorts::Ports ports;
    XQVanoConversionSlots record(2);
    SchedulerWindow window(ports, record, "work");
    // Three clips for two slots: two run and the third stays queued, so the pause below meets both
    // kinds.
    const auto first = window.enqueue({10, 10, 10});
    ports.executors->run("work");
    ASSERT_EQ(running(first), 2);

    window.scheduler.pauseConversions();
    EXPECT_EQ(first[0]->pauses, 1);
    EXPECT_EQ(first[2]->pauses, 0) << "a queued one is paused without a message";
    EXPECT_EQ(record.freeCount(), 2) << "two paused, two slots free";
    // The paused conversions hold no slot, so this batch can take both, although it stands behind
    // them in the list.
    const auto second = window.enqueue({10, 10});
    ports.executors->run("work");
    EXPECT_EQ(running(second), 2) << "what is queued behind them starts";

    // The first conversion ends just after it was paused: no second slot comes back.
    first[0]->finish();
    first[0]->finish();
    // The second batch holds both slots, so the count must stay 0. The first conversion gave its
    // slot back when it was paused; returning it again at its end would let a third conversion run
    // beside the two.
    EXPECT_EQ(record.freeCount(), 0);
    // One clip of 10 seconds has ended and finish() was called twice, so the total must read 10
    // and not 20.
    EXPECT_EQ(window.scheduler.totals().timeCompleted(), 10u) << "its end is counted once";
    second[0]->finish();
    second[1]->finish();
    EXPECT_EQ(record.freeCount(), 2);

    window.scheduler.resumeConversions();
    ports.executors->run("work");
    // The conversion ran before the pause, so the start after resuming is its second. first[0] has
    // ended and is not started again, which leaves two conversions for the two slots and none
    // free.
    EXPECT_EQ(first[1]->starts, 2) << "its start resumes it";
    EXPECT_EQ(first[2]->starts, 1);
    EXPECT_EQ(record.freeCount(), 0);
}

TEST(ConversionScheduler, CancelEndsPausedAndQueuedConversionsOnceAndTheBatchWritesItsALE) {
    TestSupport::ScopedUserDefault ale(XQVanoConversionScheduler::writeALEFilesKey, true);
    FakePorts::Ports ports;
    XQVanoConversionSlots record(1);
    SchedulerWindow window(ports, record, "work");
    std::vector<int> aleRows;
    // Replaces the file writing with a note of how many conversions were handed over. One entry in
    // aleRows is one call, so the list also shows how often the batch was taken as complete.
    // Returning true reports success.
    window.scheduler.setALEWriter([&](const XQVanoConversionScheduler::Conversions& batch, const QUrl&, auto*) {
        aleRows.push_back(int(batch.size()));
        return true;
    });
    const auto c = window.enqueue({4, 4, 4});
    ports.executors->run("work");
    // The progress report puts the first conversion clearly under way before the pause. That
    // decides how it is cancelled below: through a message to it, not by the window alone.
    c[0]->report(0.5f);
    window.scheduler.pauseConversions();
    EXPECT_EQ(record.freeCount(), 1);

    // The paused one was under way: it is told to cancel and ends through its own report. The queued ones
    // never began: the window ends them itself, with no slot and no report.
    window.scheduler.cancelConversions();
    EXPECT_EQ(c[0]->cancels, 1);
    for (const Scripted& conversion : c) EXPECT_EQ(conversion->status(), int(XQVanoConverterStatus::cancelled));
    // All three already read "cancelled", so status alone does not complete a batch. The window
    // waits for the final report of the conversion that had been started.
    EXPECT_TRUE(aleRows.empty()) << "the paused one has not ended yet";
    EXPECT_EQ(record.freeCount(), 1);
    c[0]->finish(int(XQVanoConverterStatus::cancelled));
    EXPECT_EQ(aleRows, std::vector<int>{3}) << "the batch is complete once, with every conversion";
    EXPECT_EQ(record.freeCount(), 1);
    // Ended clips count with their full length, whatever share of them was converted: 3 * 4 = 12,
    // although the first stood at one half and the others never began.
    EXPECT_EQ(window.scheduler.totals().timeCompleted(), 12u);
    EXPECT_EQ(window.scheduler.batchProgressDescription(), "Conversion finished: 0 failed, 3 cancelled.");
    EXPECT_EQ(ports.userNotifications->delivered.size(), 1u);
}

TEST(ConversionScheduler, ProgressIsTheBatchsTrueFraction) {
    FakePorts::Ports ports;
    XQVanoConversionSlots record(2);
    SchedulerWindow window(ports, record, "work");

    // Two clips of 2.9 and 3.9 seconds count 2, then the whole part of 2 + 3.9.
    window.enqueue({2.9, 3.9});
    EXPECT_EQ(window.scheduler.totals().totalDuration(), 5u);

    // 10 s and 20 s side by side: each report counts both, so the bar never jumps back.
    SchedulerWindow both(ports, record, "both");
    const auto c = both.enqueue({10, 20});
    ports.executors->run("both");
    c[0]->report(0.5f);
    // Half of the 10 second clip is 5 of 30 seconds. The clips are weighted by length: half of the
    // 20 second clip then adds 10, which makes 15 of 30.
    EXPECT_FLOAT_EQ(both.scheduler.progress(), 5.0f / 30);
    c[1]->report(0.5f);
    EXPECT_FLOAT_EQ(both.scheduler.progress(), 15.0f / 30);
    c[0]->report(1.0f);
    // The first clip is now complete with 10 seconds and the second still stands at 10, so 20 of
    // 30. The finish() that follows must not add those 10 seconds a second time.
    EXPECT_FLOAT_EQ(both.scheduler.progress(), 20.0f / 30);
    c[0]->finish();
    EXPECT_FLOAT_EQ(both.scheduler.progress(), 20.0f / 30);
    c[1]->report(7.0f);
    // The report of 7 counts as 1, so the second clip gives its 20 seconds and not 140: (10 + 20)
    // / 30 = 1.
    EXPECT_FLOAT_EQ(both.scheduler.progress(), 1.0f) << "a report out of range is clamped";
}

TEST(ConversionScheduler, TotalsRestartForANewRunAndAccumulateWhileOneIsUnderWay) {
    struct Case {
        const char* name;
        bool firstStillRunning;
        // Seconds expected once the second clip of 30 is in. After a finished and cleared run the
        // count begins again with 30; while the first is still converting, the two add up to 60.
        quint64 total;
        float progressAtSecondStart;
    };
    for (const Case& test : {Case{"restart", false, 30, 0.0f}, Case{"accumulate", true, 60, 0.0f}}) {
        SCOPED_TRACE(test.name);
        FakePorts::Ports ports;
        XQVanoConversionSlots record(2);
        SchedulerWindow window(ports, record, "work");
        const auto first = window.enqueue({30});
        ports.executors->run("work");
        first[0]->report(test.firstStillRunning ? 0.5f : 1.0f);
        if (!test.firstStillRunning) {
            first[0]->finish();
            window.scheduler.clearBatchProgress();
            EXPECT_TRUE(window.scheduler.enqueuedFileConverters().empty());
        }
        window.enqueue({30});
        EXPECT_EQ(window.scheduler.totals().totalDuration(), test.total);
        // While the first clip is at one half, 15 of now 60 seconds are done, so the bar goes from
        // 0.5 back to 0.25 when work is added. After a restart nothing of the earlier run remains
        // and it reads 0.
        EXPECT_FLOAT_EQ(window.scheduler.progress(), test.firstStillRunning ? 15.0f / 60 : 0.0f);
    }

    // Every clip shorter than a second: each counts as an equal share.
    FakePorts::Ports ports;
    XQVanoConversionSlots record(2);
    SchedulerWindow window(ports, record, "work");
    const auto c = window.enqueue({0.4, 0.5});
    ports.executors->run("work");
    EXPECT_EQ(window.scheduler.totals().totalDuration(), 0u);
    c[0]->report(0.5f);
    // Both lengths come to 0 whole seconds, so seconds cannot serve as the divisor. The share goes
    // by the number of clips: half of one out of two is 0.25, and one finished out of two is 0.5.
    EXPECT_FLOAT_EQ(window.scheduler.progress(), 0.25f);
    c[0]->finish();
    EXPECT_FLOAT_EQ(window.scheduler.progress(), 0.5f);
}

TEST(ConversionScheduler, FinishTextsAndNotice) {
    struct Case {
        // One pair for each of the two clips enqueued below, in order. A failure is the status
        // "finished" with an error text; "cancelled" is counted apart, so the second case reads 1
        // failed, 1 cancelled.
        std::vector<std::pair<int, QString>> ends;  // status, error
        QString text;
    };
    const int done = int(XQVanoConverterStatus::finished), cancelled = int(XQVanoConverterStatus::cancelled);
    const std::vector<Case> cases = {
        {{{done, {}}, {done, {}}}, "Conversion complete."},
        {{{done, "The disk is full."}, {cancelled, {}}}, "Conversion finished: 1 failed, 1 cancelled."},
        {{{done, "The disk is full."}, {done, {}}}, "Conversion finished: 1 failed, 0 cancelled."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text.toStdString());
        FakePorts::Ports ports;
        XQVanoConversionSlots record(2);
        SchedulerWindow window(ports, record, "work");
        int statusPosts = 0;
        // The default notification center is shared by the whole process and the handler refers to
        // a local counter. The scoped observation ends with the case, so a later case cannot reach
        // a counter that is gone.
        Platform::ScopedObservation observing(Platform::NotificationCenter::defaultCenter().addObserver(
            XQVanoConversionScheduler::statusChangesNotification, nullptr,
            [&](const Platform::Notification&) { ++statusPosts; }));
        const auto c = window.enqueue({3, 3});
        ports.executors->run("work");
        ports.executors->runMain();
        EXPECT_EQ(window.scheduler.batchProgressDescription(), "Converting files");
        c[0]->finish(test.ends[0].first, test.ends[0].second);
        // One of two conversions has ended. The text must not change and no notice may go out
        // until the batch is complete, even when that first end was a failure.
        EXPECT_EQ(window.scheduler.batchProgressDescription(), "Converting files");
        EXPECT_TRUE(ports.userNotifications->delivered.empty());
        c[1]->finish(test.ends[1].first, test.ends[1].second);
        EXPECT_EQ(window.scheduler.batchProgressDescription(), test.text);
        ASSERT_EQ(ports.userNotifications->delivered.size(), 1u);
        EXPECT_EQ(ports.userNotifications->delivered[0].title, "Conversions Finished");
        EXPECT_EQ(ports.userNotifications->delivered[0].informativeText, test.text);
        EXPECT_TRUE(ports.userNotifications->delivered[0].playsDefaultSound);
        EXPECT_EQ(statusPosts, 1);
    }
}

TEST(ConversionScheduler, TheBatchALEFileTakesAFreeNameAndAFailedWriteIsShown) {
    TestSupport::ScopedUserDefault ale(XQVanoConversionScheduler::writeALEFilesKey, true);
    // qgetenv() gives a null array for a variable that is not set. Keeping that apart from an
    // empty value lets the end of the test remove TZ again instead of leaving it set but empty.
    const QByteArray savedTZ = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    QTemporaryDir folder;
    FakePorts::Ports ports;
    // 13:05:09 UTC is 14:05:09 in Berlin on 2 March 2024.
    ports.clock->advance(
        std::chrono::milliseconds(ports.clock->now().msecsTo(QDateTime(QDate(2024, 3, 2), QTime(13, 5, 9), Qt::UTC))));
    XQVanoConversionSlots record(2);
    SchedulerWindow window(ports, record, "work");
    std::vector<QString> written;
    bool failing = false;
    window.scheduler.setALEWriter(
        [&](const XQVanoConversionScheduler::Conversions&, const QUrl& url, Platform::ErrorRef* error) {
            if (failing) {
                *error = Platform::makeError("NSCocoaErrorDomain", 513, "The folder is not writable.");
                return false;
            }
            written.push_back(url.toLocalFile());
            // Really creates the file. The second batch ends at the same second and would get the
            // same name, so the " (1)" can come only from finding the first file already in the
            // folder.
            QFile file(url.toLocalFile());
            return file.open(QIODevice::WriteOnly);
        });
    const QUrl destination = QUrl::fromLocalFile(folder.filePath("a.mov"));
    for (int batch = 0; batch < 2; ++batch) {
        const auto c = window.enqueue({3}, destination);
        ports.executors->run("work");
        c[0]->finish();
    }
    const QString name = folder.filePath("batch-2024-03-02 14-05-09");
    EXPECT_EQ(written, (std::vector<QString>{name + ".ale", name + " (1).ale"}));

    // The conversion itself succeeds while its ALE file does not. The text must therefore keep
    // "Conversion complete." and add the description of the write error, without counting a failed
    // conversion.
    failing = true;
    const auto c = window.enqueue({3}, destination);
    ports.executors->run("work");
    c[0]->finish();
    EXPECT_EQ(window.scheduler.batchProgressDescription(),
              "Conversion complete. Error writing ALE file: The folder is not writable.");
    if (savedTZ.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", savedTZ);
    }

    // With the default off, no file is written and the notice still comes.
    TestSupport::ScopedUserDefault off(XQVanoConversionScheduler::writeALEFilesKey, false);
    // The writer has to work again here, because a failing one returns before it notes the name.
    // The empty list below would then not prove that the writer was left uncalled.
    failing = false;
    written.clear();
    const auto d = window.enqueue({3}, destination);
    ports.executors->run("work");
    d[0]->finish();
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(window.scheduler.batchProgressDescription(), "Conversion complete.");
}

TEST(ConversionScheduler, ClearingDropsWhatEndedAndKeepsTheRestInOrder) {
    FakePorts::Ports ports;
    XQVanoConversionSlots record(2);
    SchedulerWindow window(ports, record, "work");
    // An entry of the list that is no conversion. Its status 2 marks it as ended, so clearing
    // drops it too, but it adds nothing to the completed seconds checked at the end.
    auto preprocessing = std::make_shared<XQVanoGenericItemProgress>();
    preprocessing->setProgressType(1);
    preprocessing->setStatus(2);
    window.scheduler.appendEntry(preprocessing);
    const auto c = window.enqueue({3, 3, 3, 3, 3});
    ports.executors->run("work");  // the first two run
    c[0]->finish();
    c[1]->finish(int(XQVanoConverterStatus::cancelled));
    ports.executors->run("work");  // the next two run; the last waits
    // The status is set on the entry itself, not through pauseConversions(), which would pause the
    // running and queued clips as well. The list then holds one running, one paused and one queued
    // conversion.
    c[3]->entry()->setStatus(int(XQVanoConverterStatus::paused));
    // Running (1), paused (4) and queued (0) stay, in list order.
    window.scheduler.clearBatchProgress();
    const auto kept = window.scheduler.enqueuedFileConverters();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(c[4]->status(), int(XQVanoConverterStatus::queued));
    // These compare pointers, not labels: the list must keep the same entry objects in their old
    // order, not equal copies.
    EXPECT_EQ(kept[0], c[2]->entry());
    EXPECT_EQ(kept[1], c[3]->entry());
    EXPECT_EQ(kept[2], c[4]->entry());
    // Two clips of 3 seconds have ended, the cancelled one included, which makes 6. Both entries
    // have left the list, so the totals cannot be worked out from what is still listed.
    EXPECT_EQ(window.scheduler.totals().timeCompleted(), 6u) << "clearing keeps the totals";
    EXPECT_EQ(window.scheduler.batchProgressDescription(), "Converting files") << "of what the list holds";
    EXPECT_FALSE(window.scheduler.canClearBatchProgress()) << "nothing left has ended";
}

// The status line speaks of what the list holds: a cancelled batch cleared away no longer counts in the next
// batch's finish, and a list cleared of everything shows the idle text, with no second finish notice.
TEST(ConversionScheduler, TheStatusLineAfterAClearTellsOfWhatIsLeft) {
    FakePorts::Ports ports;
    XQVanoConversionSlots record(2);
    SchedulerWindow window(ports, record, "work");
    window.scheduler.setIdleDescription("Add clips, choose a preset, hit convert.");
    EXPECT_FALSE(window.scheduler.canClearBatchProgress());
    const auto cancelled = window.enqueue({3});
    ports.executors->run("work");
    window.scheduler.cancelConversions();
    // Cancelling asks a running conversion to stop; the finish text comes when the conversion
    // itself reports its end, as here.
    cancelled[0]->finish(int(XQVanoConverterStatus::cancelled));
    EXPECT_EQ(window.scheduler.batchProgressDescription(), "Conversion finished: 0 failed, 1 cancelled.");
    const auto good = window.enqueue({3});
    ports.executors->run("work");
    good[0]->finish();
    EXPECT_EQ(window.scheduler.batchProgressDescription(), "Conversion finished: 0 failed, 1 cancelled.")
        << "the cancelled entry is still listed";
    ASSERT_TRUE(window.scheduler.canClearBatchProgress());
    // Notices have already gone out for the batches that ended, so the check after clearing
    // compares with this count and not with zero.
    const size_t notices = ports.userNotifications->delivered.size();
    window.scheduler.clearBatchProgress();
    EXPECT_TRUE(window.scheduler.enqueuedFileConverters().empty());
    EXPECT_EQ(window.scheduler.batchProgressDescription(), "Add clips, choose a preset, hit convert.");
    EXPECT_EQ(ports.userNotifications->delivered.size(), notices) << "a clear is no finish";
    const auto next = window.enqueue({3});
    ports.executors->run("work");
    next[0]->finish();
    // The earlier cancelled entry was cleared away, so this finish has no cancelled count, unlike
    // the finish of the good batch before the clear.
    EXPECT_EQ(window.scheduler.batchProgressDescription(), "Conversion complete.");
}
