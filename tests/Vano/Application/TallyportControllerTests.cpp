// The Tallyport reports of a batch against a fake service: the transfer made at the start, the update passes
// while it runs, the final states and the bounded retries while the service has not confirmed the group.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <mutex>

#include "Frameworks/TLVTallyport/TLVTallyport.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Vano/Application/VellorinTallyportController.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "tests/support/TestSupport.h"

using namespace TLVTallyport;

namespace {

// Records what reaches the service; answers groups as told (at once, or only when the test says so).
class FakeTallyportService : public TallyportTransport {
public:
    // With accept or reject the completion runs inside createTransferGroup itself, before that
    // call returns. With never it stays unanswered in the stored group until a test calls
    // confirm().
    enum class GroupAnswer { accept, reject, never };
    explicit FakeTallyportService(GroupAnswer answer) : answer_(answer) {}

    void createTransferGroup(const TallyportTransferGroupCreateForKern& group, const QString& appName,
                             int appCode) override {
        // The lock is still held when a completion is called below. std::mutex is not recursive,
        // so a completion must not call this service again on the same thread.
        std::lock_guard lock(mutex_);
        // Stored before it is answered, so a test finds the group here whatever the answer, and
        // its completion can still be called later.
        groups.push_back(group);
        this->appName = appName;
        this->appCode = appCode;
        if (answer_ == GroupAnswer::accept) group.completion(nullptr);
        if (answer_ == GroupAnswer::reject)
            group.completion(Platform::makeError(kTallyportErrorDomain, 3, QStringLiteral("rejected")));
    }
    void updateTransfer(const TallyportTransferUpdateForKern& update) override {
        std::lock_guard lock(mutex_);
        updates.push_back(update);
        // An update may come without a completion, so it is tested before the call; a group's
        // completion is called untested and has to be set when the answer is accept or reject.
        if (update.completion) update.completion(nullptr);
    }
    // Confirms the last group now.
    void confirm() { groups.back().completion(nullptr); }

    // confirm() takes the last entry, so at least one group must have been created before it is
    // called.
    std::vector<TallyportTransferGroupCreateForKern> groups;
    std::vector<TallyportTransferUpdateForKern> updates;
    QString appName;
    int appCode = 0;

private:
    std::mutex mutex_;
    GroupAnswer answer_;
};

// Runs the main queue for a while.
void runMainQueue(int milliseconds) {
    // The condition is never true, so the wait ends only when the time is up.
    TestSupport::processEventsUntil([] { return false; }, milliseconds);
}

class TallyportReports : public testing::Test {
protected:
    // The rate is static and so shared by all controllers: it is shortened here to let a test see
    // several passes in a fraction of a second, and TearDown sets it to 2 so that the short rate
    // does not leak into other tests.
    void SetUp() override { VellorinTallyportController::refreshRate = 0.05f; }
    void TearDown() override { VellorinTallyportController::refreshRate = 2.0f; }

    std::shared_ptr<VellorinTallyportController> controllerOver(FakeTallyportService::GroupAnswer answer) {
        // Replaces the service of an earlier call, so a test that loops over cases starts each one
        // with empty records. The fixture and the controller share the object, which is how a test
        // reads what the controller sent.
        service_ = std::make_shared<FakeTallyportService>(answer);
        return std::make_shared<VellorinTallyportController>(
            std::make_shared<TallyportControllerForKern>(QStringLiteral("Vellorin"), 1, service_));
    }

    // A builder over clips of the given lengths in seconds, converting into a temporary folder.
    XQVanoBatchBuilder builderFor(const std::vector<double>& seconds) {
        auto settings = std::make_shared<XQVanoBatchSettings>();
        settings->setPresetName(QStringLiteral("ProRes 422 (Proxy)"));
        settings->setDestinationFolderURL(QUrl::fromLocalFile(folder_.path()));
        settings->setFileNameTemplate(QStringLiteral("{{sourcename}}"));
        XQVanoBatchBuilder::SourceClips clips;
        for (size_t i = 0; i < seconds.size(); ++i) {
            auto clip = std::make_shared<XQVanoSourceClipItem>();
            clip->setClipitem(
                XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(QStringLiteral("/media/c%1.mov").arg(i))));
            // Length and frame rate are set by hand, as the totals and speeds the tests expect are
            // worked out from them. At 600 ticks a second, 2.5 s is exactly 1500 ticks.
            clip->setMovieDuration(CMTimeMakeWithSeconds(seconds[i], 600));
            clip->setFramerate(kXQVKFrameRate25);
            clips.push_back(clip);
        }
        XQVanoBatchBuilder builder;
        builder.setBatchSettings(settings);
        builder.setSourceClips(clips);
        return builder;
    }

    // Converters of the batch carrying its transfer ID.
    static VellorinTallyportController::ProgressItems itemsOf(XQVanoBatchBuilder& builder, const QUuid& transferID,
                                                              std::vector<XQVanoFileConverterPtr>* converters) {
        *converters = builder.arrayOfFileConverters();
        // The items refer to the same converters that the caller gets through the pointer, so a
        // status or progress set there later is what the controller reads on its next pass.
        VellorinTallyportController::ProgressItems items;
        for (const XQVanoFileConverterPtr& converter : *converters) {
            converter->setTolvaneTallyportTransferID(transferID);
            items.push_back(converter);
        }
        return items;
    }

    // A member, so that the destination folder lasts for the whole test, longer than the builders
    // that hold its path; it is removed with the fixture.
    QTemporaryDir folder_;
    std::shared_ptr<FakeTallyportService> service_;
};

}  // namespace

TEST_F(TallyportReports, TheBatchStartsAsOneRunningTransferSizedInMediaSeconds) {
    struct Case {
        std::vector<double> seconds;
        const char* sourceName;
        qint64 total;
    };
    // The fraction is lost from the sum, not from the single clips: three clips of 1.5 s make 4.5
    // and so 4, where cutting each one first would give 3. A batch without clips still makes a
    // transfer, of size 0.
    const Case cases[] = {{{2.5}, "1 file", 2}, {{1.5, 1.5, 1.5}, "3 files", 4}, {{}, "0 files", 0}};
    for (const Case& c : cases) {
        auto controller = controllerOver(FakeTallyportService::GroupAnswer::accept);
        XQVanoBatchBuilder builder = builderFor(c.seconds);
        const QUuid transferID = controller->startTallyportBatchWithBatchBuilder(builder);
        ASSERT_EQ(service_->groups.size(), 1u);
        EXPECT_EQ(service_->appName, "Vellorin");
        EXPECT_EQ(service_->appCode, 1);
        const TallyportTransferGroupCreateForKern& group = service_->groups[0];
        ASSERT_EQ(group.transfers.size(), 1u);
        const TallyportTransferCreateForKern& transfer = group.transfers[0];
        EXPECT_EQ(transfer.transferID, transferID);
        EXPECT_EQ(transfer.source.name, c.sourceName);
        EXPECT_EQ(transfer.source.kind, "dark");
        EXPECT_EQ(transfer.destination.name, "ProRes 422 (Proxy)");
        EXPECT_EQ(transfer.stateDescription, "Vellorin Transcode");
        EXPECT_EQ(transfer.totalSize, c.total);
        // Nothing is converted yet, so the time remaining is the whole length of the media.
        EXPECT_EQ(transfer.timeRemaining, c.total);
        EXPECT_EQ(transfer.uploadedSize, 0);
        EXPECT_EQ(transfer.state, 3);
        EXPECT_FALSE(transfer.options.showProgressNumbers || transfer.options.showTransferSpeeds);
        // The fake has already accepted the group by now, but the controller is asked about it
        // only after the main queue has had a chance to run.
        runMainQueue(20);
        EXPECT_TRUE(controller->transferConfirmed(transferID));
    }
}

TEST_F(TallyportReports, PassesRepeatWhileTheBatchRunsAndEndInItsFinalState) {
    struct Case {
        const char* name;
        bool failOne;
        bool cancelOne;
        int state;
    };
    // The expected states rank the outcomes: 8 needs every clip finished, one cancelled clip turns
    // it into 7, and a failure wins over a cancellation, giving 9 where both occur.
    const Case cases[] = {
        {"all finished", false, false, 8},
        {"one cancelled", false, true, 7},
        {"one failed, one cancelled", true, true, 9},
    };
    for (const Case& c : cases) {
        auto controller = controllerOver(FakeTallyportService::GroupAnswer::accept);
        XQVanoBatchBuilder builder = builderFor({4, 4, 4});
        const QUuid transferID = controller->startTallyportBatchWithBatchBuilder(builder);
        // Lets the acceptance take effect first: an update before the group is confirmed sends
        // nothing, and the count of one below would fail.
        runMainQueue(10);
        std::vector<XQVanoFileConverterPtr> converters;
        const auto items = itemsOf(builder, transferID, &converters);
        // One clip done, one half done and one not started, of 4 s each: 4 + 2 + 0 = 6 of 12 media
        // seconds sent, which leaves 6.
        converters[0]->setStatus(2);
        converters[0]->setProgress(1);
        converters[1]->setStatus(1);
        converters[1]->setProgress(0.5);

        controller->updateTallyportBatchWithFileConverters(items);
        // Checked without running the main queue, so the first pass has to go out within the call
        // itself.
        ASSERT_EQ(service_->updates.size(), 1u) << c.name;
        EXPECT_EQ(service_->updates[0].state, 3);
        EXPECT_EQ(service_->updates[0].uploadedSize, 6);
        EXPECT_EQ(service_->updates[0].totalSize, 12);
        EXPECT_EQ(service_->updates[0].timeRemaining, 6) << "the first pass has one sample";
        // Only the clip with status 1 is counted; the finished one and the one not yet started are
        // not.
        EXPECT_TRUE(service_->updates[0].stateDescription.endsWith(" - 1 clips"))
            << service_->updates[0].stateDescription.toStdString();
        // 120 ms is more than two refreshes of 0.05 s, enough for at least one pass that the
        // controller starts by itself.
        runMainQueue(120);
        EXPECT_GE(service_->updates.size(), 2u) << "a pass every refresh while a clip runs";

        for (size_t i = 1; i < converters.size(); ++i) {
            converters[i]->setProgress(1);
            converters[i]->setStatus(2);
        }
        // The status stays 2: it is the error alone that makes this clip count as failed.
        if (c.failOne) converters[1]->setError(Platform::makeError(kXQVanoClipFatal, -11, "Could not open movie file"));
        if (c.cancelOne) converters[2]->setStatus(3);
        // No update is asked for here. The repeating pass has to notice that no clip is running,
        // send the final state and drop what it keeps for the transfer, which is the sign waited
        // for.
        TestSupport::processEventsUntil([&] { return !controller->hasBookkeepingFor(transferID); }, 2000);
        ASSERT_FALSE(service_->updates.empty());
        EXPECT_EQ(service_->updates.back().state, c.state) << c.name;
        EXPECT_EQ(service_->updates.back().stateDescription, "");
        const size_t sent = service_->updates.size();
        // Four refreshes long, so a pass still scheduled would show up as one more update.
        runMainQueue(200);
        EXPECT_EQ(service_->updates.size(), sent) << "no pass after the final state";

        bool completed = false;
        // The group is confirmed and the fake answers updates at once, so the completion has run
        // by the time the call returns.
        controller->finalizeCompletion(items, [&](const Platform::ErrorRef& error) { completed = !error; });
        EXPECT_TRUE(completed);
        EXPECT_EQ(service_->updates.back().state, c.state);
        EXPECT_EQ(service_->updates.back().timeRemaining, 0);
    }
}

TEST_F(TallyportReports, NothingIsSentBeforeTheGroupIsConfirmed) {
    auto controller = controllerOver(FakeTallyportService::GroupAnswer::never);
    XQVanoBatchBuilder builder = builderFor({4});
    const QUuid transferID = controller->startTallyportBatchWithBatchBuilder(builder);
    std::vector<XQVanoFileConverterPtr> converters;
    const auto items = itemsOf(builder, transferID, &converters);
    // A quarter of 4 s would be reported as 1. That value must never arrive, which tells a fresh
    // reading from one kept since this call.
    converters[0]->setStatus(1);
    converters[0]->setProgress(0.25);
    controller->updateTallyportBatchWithFileConverters(items);
    // Three refreshes pass, so the retries are held back as well as the first attempt.
    runMainQueue(150);
    EXPECT_TRUE(service_->updates.empty());

    // Changed before the confirmation, so the first update let through must already carry 0.75 of
    // 4 s, which is 3.
    converters[0]->setProgress(0.75);
    service_->confirm();
    TestSupport::processEventsUntil([&] { return !service_->updates.empty(); }, 2000);
    ASSERT_FALSE(service_->updates.empty());
    EXPECT_EQ(service_->updates[0].uploadedSize, 3) << "the retry sends the state of its own time";
}

TEST_F(TallyportReports, TheFinalReportGivesUpAfterSixRetries) {
    auto controller = controllerOver(FakeTallyportService::GroupAnswer::never);
    XQVanoBatchBuilder builder = builderFor({1});
    const QUuid transferID = controller->startTallyportBatchWithBatchBuilder(builder);
    std::vector<XQVanoFileConverterPtr> converters;
    const auto items = itemsOf(builder, transferID, &converters);
    converters[0]->setStatus(2);
    // A counter rather than a flag, so that a completion called twice would be noticed.
    int completions = 0;
    controller->finalizeCompletion(items, [&](const Platform::ErrorRef&) { ++completions; });
    // Without a confirmed group the final report waits for retries instead of completing within
    // the call.
    EXPECT_EQ(completions, 0);
    TestSupport::processEventsUntil([&] { return completions > 0; }, 3000);
    EXPECT_EQ(completions, 1);
    // The retries are bounded so that a service that stays silent cannot hold up the end of a
    // batch for ever; the completion still comes, though no update was sent.
    EXPECT_EQ(controller->finalizeAttempts(), 6);
    EXPECT_TRUE(service_->updates.empty());
}

TEST_F(TallyportReports, ARejectedGroupSwitchesReportingOff) {
    auto controller = controllerOver(FakeTallyportService::GroupAnswer::reject);
    XQVanoBatchBuilder builder = builderFor({1});
    const QUuid transferID = controller->startTallyportBatchWithBatchBuilder(builder);
    // The rejection takes effect once the main queue has run; from then on the controller holds no
    // service controller, and the final report has nothing to wait for.
    runMainQueue(20);
    EXPECT_FALSE(controller->tallyportController());
    std::vector<XQVanoFileConverterPtr> converters;
    const auto items = itemsOf(builder, transferID, &converters);
    bool completed = false;
    controller->finalizeCompletion(items, [&](const Platform::ErrorRef& error) { completed = !error; });
    EXPECT_TRUE(completed) << "completes at once";
    EXPECT_TRUE(service_->updates.empty());
}

TEST_F(TallyportReports, RatesNeedHalfASecondOfProgress) {
    auto converter = std::make_shared<XQVanoFileConverter>();
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setMovieDuration(CMTimeMakeWithSeconds(10, 600));
    clip->setFramerate(kXQVKFrameRate25);
    converter->setSourceClip(clip);
    // Values no measurement gives, so that a call without a rate can be seen to leave its outputs
    // alone.
    float fps = -1;
    float speedup = -1;
    EXPECT_FALSE(VellorinTallyportController::calculateFramesPerSecondProcessedFpsSpeedup(*converter, &fps, &speedup))
        << "the first call takes the starting point";
    EXPECT_EQ(fps, -1);

    // One second ago at 0: half of 250 frames in a second.
    converter->setLastTimestamp(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 1.0);
    // Together with the timestamp set back by a second, this stands in for a real wait between two
    // passes.
    converter->setLastProgress(0);
    converter->setProgress(0.5);
    EXPECT_TRUE(VellorinTallyportController::calculateFramesPerSecondProcessedFpsSpeedup(*converter, &fps, &speedup));
    // Half of 10 s is 5 s of media in one second, hence five times real time. The measured second
    // is slightly longer than 1.0 by the time the call reads the clock: 125 / 1.016 is about 123,
    // so the bound of 2 allows some 16 ms.
    EXPECT_NEAR(fps, 125, 2);
    EXPECT_NEAR(speedup, 5, 0.1);
    // Once a rate has been given, no elapsed time is carried over to the next measurement.
    EXPECT_EQ(converter->accumulatedTimeElapsed(), 0);
}

// The running state's text gives the speed of the converters that have one: a converter's first pass only takes
// its starting point, so until one has a rate the text says the speed is being measured, and a converter that has
// just started does not pull the others' figures towards "0fps (0x real-time)".
TEST_F(TallyportReports, TheRunningTextCountsOnlyConvertersWithARate) {
    auto controller = controllerOver(FakeTallyportService::GroupAnswer::accept);
    XQVanoBatchBuilder builder = builderFor({10, 10});
    const QUuid transferID = controller->startTallyportBatchWithBatchBuilder(builder);
    runMainQueue(10);
    std::vector<XQVanoFileConverterPtr> converters;
    const auto items = itemsOf(builder, transferID, &converters);
    // The text of a pass, with the changes made first.
    const auto pass = [&](const std::function<void()>& change) {
        change();
        const size_t sent = service_->updates.size();
        // The main queue does not run between the two counts, so exactly one update, the one of
        // this call, may be added.
        controller->updateTallyportBatchWithFileConverters(items);
        EXPECT_EQ(service_->updates.size(), sent + 1);
        return service_->updates.back().stateDescription;
    };
    EXPECT_EQ(pass([&] { converters[0]->setStatus(1); }), "Measuring speed - 1 clips") << "its first pass";

    // About a second later half of its 250 frames are done, some 125 frames a second, five times real time; the
    // second converter starts and has no rate yet, which would halve the mean.
    const QString text = pass([&] {
        // Overwrites the starting point that the first pass took, so the rate comes out as if a
        // second had gone by.
        converters[0]->setLastTimestamp(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 1.0);
        converters[0]->setLastProgress(0);
        converters[0]->setProgress(0.5);
        converters[1]->setStatus(1);
    });
    // Both running clips are counted in the text, although only one of them has a rate.
    static const QRegularExpression running(QStringLiteral("^(\\d+)fps processed \\((\\d+)x real-time\\) - 2 clips$"));
    const QRegularExpressionMatch match = running.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    // The limits lie between the true figures and the halved ones: a mean with a zero in it would
    // give about 62 fps and 2.5x. They still allow for a slow run, as 125 frames in 1.38 s are
    // just over 90 a second.
    EXPECT_GE(match.captured(1).toInt(), 90) << text.toStdString();
    EXPECT_GE(match.captured(2).toInt(), 3) << "the one rate measured, not halved: " << text.toStdString();

    // With no clip running the repeating passes come to an end, and the wait below sees to it that
    // this happens while the converters still exist.
    for (const XQVanoFileConverterPtr& converter : converters) {
        converter->setProgress(1);
        converter->setStatus(2);
    }
    TestSupport::processEventsUntil([&] { return !controller->hasBookkeepingFor(transferID); }, 2000);
}

TEST(TallyportService, WithoutAnAddressNothingIsSentAndTheGroupIsRefused) {
    TallyportHTTPTransport transport{QString()};
    // Starts out null, so the assertion below also fails if the completion is never called. No
    // event loop runs in this test: the refusal has to come before createTransferGroup returns.
    Platform::ErrorRef answer;
    TallyportTransferGroupCreateForKern group;
    group.completion = [&](const Platform::ErrorRef& error) { answer = error; };
    transport.createTransferGroup(group, QStringLiteral("Vellorin"), 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->localizedDescription(), "No Tallyport service is set.");
}
