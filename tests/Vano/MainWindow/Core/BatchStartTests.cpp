// A batch's start through the window's core: the wait for clips still opening (the preprocessing entry and its
// text, ten looks a second on the clock moved by hand), the pre-flight and the problems sheet (cancel, continue
// and the overwrites it accepts), and the converters built, stamped and enqueued after the call.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FakePorts.h"
#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Vano/MainWindow/Core/XQVanoBatchStart.h"
#include "tests/support/ScopedUserDefault.h"

namespace {

// Drives a real batch starter and scheduler over fake ports, so that nothing happens until a test
// lets it. Clip files are created in a temporary folder and handed to the starter. While clips are
// still unopened, moving the fake clock makes the starter look again, and once they are loaded the
// pre-flight either shows the problems sheet or goes on to build converters. FakeSheet keeps the
// sheet's completion until the test answers it, and runMain() then lets the posted work go
// through. A test therefore starts the batch, advances the clock or runs the main queue, answers
// the sheet if there is one, and runs the main queue again before it reads the converters.
class FakeSheet : public XQVanoProblemsSheetPresenter {
public:
    void requestUserAttention() override { ++attentionRequests; }
    // The completion is stored, not called, so the test picks the moment and the answer. An empty
    // completion later means that no sheet was shown.
    void beginProblemsSheet(const XQVanoOutputFileErrors& shown, std::function<void(int)> done) override {
        errors = shown;
        completion = std::move(done);
    }
    int attentionRequests = 0;
    XQVanoOutputFileErrors errors;
    std::function<void(int)> completion;
};

// The member order matters: ports and record come before scheduler because the constructor's
// initializer list uses both to build it. The starter is declared after the scheduler it works on,
// so it is destroyed first.
struct Fixture {
    Fixture() : scheduler(record, ports.windowPorts(), ports.executors->makeConcurrentQueue("work")) {
        starter = std::make_unique<XQVanoBatchStarter>(scheduler, ports.windowPorts());
        starter->setProblemsSheet(sheet);
        // A fixed answer keeps the pre-flight independent of the disk the tests run on. The cast
        // comes before the shift because 1 << 40 does not fit a 32-bit int.
        starter->setFileSystemInfoProvider([](const QString&) {
            return std::optional<XQVanoFileSystemInfo>({qint64(1) << 40, true, QString()});
        });
        starter->showProgressSidebarTab = [this] { tabs << "progress"; };
        starter->showBatchSettingsSidebarTab = [this] { tabs << "settings"; };
        // The output name comes from the "sourcename" metadata that clips() adds, so clip1 is
        // written as clip1.mov in the out folder. The overwrite test relies on this.
        settings->setFileNameTemplate("{{sourcename}}");
        settings->setDestinationFolderURL(QUrl::fromLocalFile(out.path()));
        QObject::connect(&scheduler, &XQVanoConversionScheduler::batchProgressDescriptionChanged,
                         [this](const QString& text) { descriptions << text; });
    }
    // Makes count clips, of which the first loaded ones are already open: clips(4, 1) gives clip0
    // open and clip1 to clip3 still opening. Names restart at clip0 on each call, so a second call
    // in one fixture reuses the same files.
    QList<XQVanoSourceClipItemPtr> clips(int count, int loaded) {
        QList<XQVanoSourceClipItemPtr> made;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("clip%1").arg(i);
            QFile file(QDir(sources.path()).filePath(name + ".mov"));
            // Opening for writing creates an empty file, which is enough here because the source
            // only has to exist. A missing one would be warned of and left out.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            auto clip = std::make_shared<XQVanoSourceClipItem>();
            clip->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(file.fileName())));
            auto metadata = XQMetadataContainer::container();
            metadata->addValue(std::make_shared<XQMetadataItemString>("sourcename", "file", name));
            clip->setMetadata(metadata);
            clip->setClipLoaded(i < loaded);
            made << clip;
        }
        return made;
    }
    // The scheduler's list also holds the preprocessing entry, which is not a file converter. The
    // cast drops it and the order of the rest is kept.
    std::vector<XQVanoFileConverterPtr> converters() const {
        std::vector<XQVanoFileConverterPtr> found;
        for (const auto& entry : scheduler.enqueuedFileConverters()) {
            if (auto converter = std::dynamic_pointer_cast<XQVanoFileConverter>(entry)) found.push_back(converter);
        }
        return found;
    }

    QTemporaryDir sources, out;
    FakePorts::Ports ports;
    // Two slots, so a batch of four leaves two converters waiting their turn.
    XQVanoConversionSlots record{2};
    XQVanoConversionScheduler scheduler;
    std::shared_ptr<FakeSheet> sheet = std::make_shared<FakeSheet>();
    std::unique_ptr<XQVanoBatchStarter> starter;
    XQVanoBatchSettingsPtr settings = std::make_shared<XQVanoBatchSettings>();
    QStringList tabs;
    QStringList descriptions;
};

}  // namespace

TEST(BatchStart, WaitsForClipsStillOpeningAndCountsThemUp) {
    Fixture f;
    const auto clips = f.clips(4, 1);
    f.starter->startBatchForClipsWithSettings(clips, f.settings);
    // The entry is listed within the call itself, before the clock moves or the main queue runs.
    const auto entries = f.scheduler.enqueuedFileConverters();
    ASSERT_EQ(entries.size(), 1u);
    const auto entry = entries[0];
    EXPECT_EQ(entry->progressType(), 1);
    EXPECT_EQ(entry->status(), 1);
    EXPECT_EQ(f.tabs, QStringList{"progress"});
    // The first text has no count. The second comes from a look made during the call, which finds
    // clip0 open: 1 of 4, hence a progress of 0.25.
    EXPECT_EQ(f.descriptions, (QStringList{"Preprocessing clips.", "Preprocessing clips (1 of 4)"}));
    EXPECT_EQ(entry->progressLabelString(), "Preprocessing clips (1 of 4)");
    EXPECT_FLOAT_EQ(entry->progress(), 0.25f);

    // Nothing opens for a second: at most ten looks, and the text stays.
    f.ports.clock->advance(std::chrono::seconds(1));
    // A look that finds the same count sends no new text, otherwise the list would grow with each
    // look in that second.
    EXPECT_EQ(f.descriptions.size(), 2);
    // Each round opens one more clip and moves the clock by one look: clips[1] gives 2 of 4 and
    // 0.5, clips[2] gives 3 of 4 and 0.75.
    for (int loaded = 2; loaded <= 4; ++loaded) {
        clips[loaded - 1]->setClipLoaded(true);
        f.ports.clock->advance(std::chrono::milliseconds(100));
        // The look that finds the fourth clip also runs the pre-flight and finishes the entry, so
        // the label has moved on by the time it can be read. Only the recorded descriptions still
        // show "4 of 4".
        if (loaded < 4) {
            EXPECT_EQ(entry->progressLabelString(), QStringLiteral("Preprocessing clips (%1 of 4)").arg(loaded));
            EXPECT_FLOAT_EQ(entry->progress(), loaded / 4.0f);
        }
    }
    EXPECT_TRUE(f.descriptions.contains("Preprocessing clips (4 of 4)"));
    // The pre-flight passed: the entry is done and the converters join after the call.
    EXPECT_EQ(entry->status(), 2);
    EXPECT_EQ(entry->progressLabelString(), "Preprocessing clips");
    EXPECT_FLOAT_EQ(entry->progress(), 1.0f);
    // Building the converters is posted to the main queue, so none exist until runMain().
    EXPECT_TRUE(f.converters().empty());
    f.ports.executors->runMain();
    const auto converters = f.converters();
    ASSERT_EQ(converters.size(), 4u);
    EXPECT_FALSE(converters[0]->batchID().isNull());
    for (const auto& converter : converters) {
        EXPECT_EQ(converter->batchID(), converters[0]->batchID());
        // No Tallyport callbacks were set in this fixture, so there is no transfer to stamp.
        EXPECT_TRUE(converter->tolvaneTallyportTransferID().isNull());
        EXPECT_FALSE(converter->destinationReplacementAccepted());
    }
    EXPECT_EQ(f.ports.executors->waiting("work"), 2) << "a pass started as many as there are slots free";
    // The timer behind the looks must stop once the wait is over.
    EXPECT_EQ(f.ports.clock->runningTimers(), 0);
    EXPECT_EQ(f.sheet->attentionRequests, 0);

    // All clips loaded: no entry, the text untouched before the pre-flight; a second batch gets its own ID, after
    // the first.
    f.descriptions.clear();
    f.starter->startBatchForClipsWithSettings(f.clips(2, 2), f.settings);
    EXPECT_TRUE(f.descriptions.isEmpty());
    f.ports.executors->runMain();
    const auto all = f.converters();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_NE(all[4]->batchID(), all[0]->batchID());
    // Six converters and the first batch's preprocessing entry, which stays listed after it is
    // done. The second batch added no entry of its own.
    EXPECT_EQ(f.scheduler.enqueuedFileConverters().size(), 7u);
}

TEST(BatchStart, TheProblemsSheetCancelsOrContinuesAndContinuingAcceptsTheOverwrites) {
    // 0 cancels the sheet and 1 continues.
    for (const int returnCode : {0, 1}) {
        SCOPED_TRACE(returnCode);
        Fixture f;
        // This file sits where the second of the three clips will be written, so exactly one
        // conflict is expected, at index 1.
        QFile taken(QDir(f.out.path()).filePath("clip1.mov"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.close();
        // The pre-flight finds the taken name.
        const auto clips = f.clips(3, 3);
        f.starter->startBatchForClipsWithSettings(clips, f.settings);
        f.ports.executors->runMain();
        // An assertion and not an expectation, because calling an empty std::function below would
        // throw.
        ASSERT_NE(f.sheet->completion, nullptr);
        EXPECT_EQ(f.sheet->attentionRequests, 1);
        ASSERT_EQ(f.sheet->errors.size(), 1u);
        EXPECT_EQ(f.sheet->errors[0].errorDomain(), "⚠️Destination file will be overwritten.");
        f.sheet->completion(returnCode);
        f.ports.executors->runMain();
        const auto converters = f.converters();
        if (returnCode == 0) {
            EXPECT_TRUE(converters.empty());
            EXPECT_EQ(f.tabs.last(), "settings");
        } else {
            ASSERT_EQ(converters.size(), 3u);
            // Continuing accepts the overwrite only for the converter whose name was taken. The
            // other two must not gain the right to replace a file.
            for (size_t i = 0; i < converters.size(); ++i)
                EXPECT_EQ(converters[i]->destinationReplacementAccepted(), i == 1) << i;
            EXPECT_EQ(f.tabs.last(), "progress");
        }
    }
}

// A listed clip whose file was deleted after it was added: the sheet warns of it, and the batch goes on without it.
TEST(BatchStart, AClipWhoseFileVanishedIsAWarningAndLeftOut) {
    Fixture f;
    const auto clips = f.clips(3, 3);
    // The file goes after the clip was made and marked loaded, so only the pre-flight can notice.
    ASSERT_TRUE(QFile::remove(clips[1]->clipURL().toLocalFile()));
    f.starter->startBatchForClipsWithSettings(clips, f.settings);
    f.ports.executors->runMain();
    ASSERT_NE(f.sheet->completion, nullptr);
    ASSERT_EQ(f.sheet->errors.size(), 1u);
    EXPECT_EQ(f.sheet->errors[0].errorDomain(), "⚠️Source file could not be loaded and will be ignored.");
    // Starts as the opposite of the expected value, so the check fails if the call leaves it
    // unwritten.
    bool haveFatalErrors = true;
    XQVanoErrorDomainGroup::groupsForErrors(f.sheet->errors, &haveFatalErrors);
    EXPECT_FALSE(haveFatalErrors) << "Continue stays enabled";
    f.sheet->completion(XQVanoProblemsSheetPresenter::continueReturnCode);
    f.ports.executors->runMain();
    const auto converters = f.converters();
    // The vanished clip1 leaves no gap: the second converter belongs to clip2.
    ASSERT_EQ(converters.size(), 2u);
    EXPECT_EQ(converters[0]->sourceClip()->clipURL(), clips[0]->clipURL());
    EXPECT_EQ(converters[1]->sourceClip()->clipURL(), clips[2]->clipURL());
}

// Clips that cannot be loaded are ignored, so they take no part in the name checks (an undefined name would
// clash with itself and lack its metadata); a batch left with nothing to convert says so and does not start.
TEST(BatchStart, UnloadableClipsAreOnlyWarnedOfAndABatchOfNothingDoesNotStart) {
    // The warning appears once for each bad clip and is not merged. The heading for an empty batch
    // is added last, and only when no good clip remains.
    const QString ignored = QStringLiteral("⚠️Source file could not be loaded and will be ignored.");
    struct Case {
        const char* name;
        int good;
        int unloadable;
        QStringList problems;
        size_t converters;
    };
    const Case cases[] = {
        {"mixed with good clips", 2, 2, {ignored, ignored}, 2},
        {"only unloadable files", 0, 2, {ignored, ignored, XQVanoBatchStarter::nothingToConvertHeading}, 0},
        {"no clip at all", 0, 0, {XQVanoBatchStarter::nothingToConvertHeading}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        QList<XQVanoSourceClipItemPtr> clips = f.clips(c.good, c.good);
        for (int i = 0; i < c.unloadable; ++i) {
            // As the loader leaves a file it could not open: no facts, no metadata, a fatal error.
            auto clip = std::make_shared<XQVanoSourceClipItem>();
            const QString path = QDir(f.sources.path()).filePath(QStringLiteral("corrupt%1.mov").arg(i));
            QFile file(path);
            // The file does exist, so the warning has to come from the clip's error and not from a
            // missing source.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            clip->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
            clip->clipitem()->setError(Platform::makeError("XQVanoClipFatal", -13, "Could not open movie file"));
            // A failed clip still counts as loaded. Otherwise the starter would wait for it, and
            // the sheet would not appear without moving the clock.
            clip->setClipLoaded(true);
            clips << clip;
        }
        f.starter->startBatchForClipsWithSettings(clips, f.settings);
        f.ports.executors->runMain();
        ASSERT_NE(f.sheet->completion, nullptr);
        QStringList shown;
        for (const XQVanoOutputFileError& error : f.sheet->errors) shown << error.errorDomain();
        EXPECT_EQ(shown, c.problems);
        bool fatal = false;
        XQVanoErrorDomainGroup::groupsForErrors(f.sheet->errors, &fatal);
        EXPECT_EQ(fatal, c.converters == 0) << "Continue is off only when nothing is left";
        // Continue is sent even where the sheet would have it disabled, to show that an empty
        // batch does not start on that answer either.
        f.sheet->completion(XQVanoProblemsSheetPresenter::continueReturnCode);
        f.ports.executors->runMain();
        EXPECT_EQ(f.converters().size(), c.converters);
        // The whole list is compared: with no wait for clips, the progress tab is shown only once
        // the batch goes ahead, and a refused batch goes straight to the settings.
        EXPECT_EQ(f.tabs, c.converters ? QStringList{"progress"} : QStringList{"settings"});
    }
}

// An image overlay whose stored picture is a keyed archive: the problems sheet says so before anything is written,
// and the user cannot go on.
TEST(BatchStart, AnOverlayPictureThatCannotBeReadStopsTheBatchOnTheSheet) {
    Fixture f;
    f.settings->setEnableOverlayOptions(true);
    // The picture is valid base64, but the bytes inside are a property list header and not an
    // image.
    f.settings->setOverlayItems({QVariantMap{{"overlayType", "imageOverlay"},
                                             {"bounds", "{{0.1, 0.1}, {0.2, 0.2}}"},
                                             {"image", QByteArray("bplist00\xd4\x01\x02\x03").toBase64()}}});
    f.starter->startBatchForClipsWithSettings(f.clips(2, 2), f.settings);
    f.ports.executors->runMain();
    ASSERT_NE(f.sheet->completion, nullptr);
    ASSERT_EQ(f.sheet->errors.size(), 1u);
    EXPECT_EQ(f.sheet->errors[0].errorDomain(), "❗️The overlay image cannot be read.");
    bool fatal = false;
    XQVanoErrorDomainGroup::groupsForErrors(f.sheet->errors, &fatal);
    EXPECT_TRUE(fatal);
    f.sheet->completion(XQVanoProblemsSheetPresenter::cancelReturnCode);
    f.ports.executors->runMain();
    EXPECT_TRUE(f.converters().empty());
    // The refusal comes before any output file is created.
    EXPECT_TRUE(QDir(f.out.path()).isEmpty());
}

TEST(BatchStart, CancellingTheSheetLeavesTheReasonOnTheListedPreprocessingEntry) {
    Fixture f;
    // The folder "missing" is never created, which gives the pre-flight a fatal problem.
    f.settings->setDestinationFolderURL(QUrl::fromLocalFile(f.out.filePath("missing")));
    const auto clips = f.clips(2, 1);
    f.starter->startBatchForClipsWithSettings(clips, f.settings);
    // One clip is still opening, so the entry is listed. It is fetched now to follow its state
    // through the cancel.
    const auto entry = f.scheduler.enqueuedFileConverters().at(0);
    clips[1]->setClipLoaded(true);
    // After a wait the pre-flight runs inside the look itself, so the sheet is up without
    // runMain().
    f.ports.clock->advance(std::chrono::milliseconds(100));
    ASSERT_NE(f.sheet->completion, nullptr);
    bool fatal = false;
    XQVanoErrorDomainGroup::groupsForErrors(f.sheet->errors, &fatal);
    EXPECT_TRUE(fatal) << "a missing destination is fatal";
    f.sheet->completion(XQVanoProblemsSheetPresenter::cancelReturnCode);
    // The entry ends in 3 with an error, where a batch that passes ends in 2. Both are set by the
    // answer itself, before the main queue runs.
    EXPECT_EQ(entry->status(), 3);
    ASSERT_TRUE(entry->error());
    EXPECT_EQ(entry->error()->domain(), "XQVanoClipFatal");
    EXPECT_EQ(entry->error()->code(), -1);
    EXPECT_EQ(entry->error()->localizedDescription(), "User cancelled batch.");
    EXPECT_EQ(f.tabs, (QStringList{"progress", "settings"}));
    f.ports.executors->runMain();
    EXPECT_TRUE(f.converters().empty());
}

TEST(BatchStart, ARequestWhoseWindowClosedIsDropped) {
    Fixture f;
    const auto clips = f.clips(2, 0);
    f.starter->startBatchForClipsWithSettings(clips, f.settings);
    // Closed while both clips are still opening, so the request is pending at this point.
    f.starter->windowWillClose();
    // The clips open, a second passes and the main queue runs: whatever could have carried the
    // request on gets its chance, and still no sheet or converter appears.
    for (const auto& clip : clips) clip->setClipLoaded(true);
    f.ports.clock->advance(std::chrono::seconds(1));
    f.ports.executors->runMain();
    EXPECT_EQ(f.sheet->completion, nullptr);
    EXPECT_TRUE(f.converters().empty());
    EXPECT_EQ(f.ports.clock->runningTimers(), 0);
}

TEST(BatchStart, TallyportReportingFollowsItsDefault) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        // Declared before the fixture, so the default is in place when the starter is built and
        // outlasts it.
        TestSupport::ScopedUserDefault reporting(XQVanoBatchStarter::tallyportNotificationsKey, on);
        Fixture f;
        const QUuid transfer = QUuid::createUuid();
        int updates = 0;
        // The first callback supplies the transfer ID that the converters are stamped with, the
        // second is told of the enqueued entries. Both are installed in either case, so only the
        // default decides whether they count.
        f.starter->setTallyport({[&](XQVanoBatchBuilder&) { return transfer; },
                                 [&](const XQVanoConversionScheduler::Entries& entries) {
                                     ++updates;
                                     EXPECT_EQ(entries.size(), 2u);
                                 }});
        f.starter->startBatchForClipsWithSettings(f.clips(2, 2), f.settings);
        f.ports.executors->runMain();
        f.ports.executors->runMain();
        const auto converters = f.converters();
        ASSERT_EQ(converters.size(), 2u);
        for (const auto& converter : converters) {
            EXPECT_EQ(converter->tolvaneTallyportTransferID(), on ? transfer : QUuid());
            EXPECT_EQ(converter->batchID(), converters[0]->batchID());
        }
        // One update covers the batch with both its entries, not one update for each converter.
        EXPECT_EQ(updates, on ? 1 : 0);
    }
}
