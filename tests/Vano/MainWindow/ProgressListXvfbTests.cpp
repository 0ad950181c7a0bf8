// The progress list on a real display while real converters run a batch of the window's: rows appear as the
// batch is enqueued, their bars fill, pausing greys the running rows with "Paused", resuming goes on to the end,
// and a clip cut short after it was opened fails in its own row, in the fatal colour, while the others finish;
// then the problems sheet a second batch raises; and the main window's own progress tab through a batch. One
// suite, so one X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

#include "Platform/UserDefaults.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/MainWindow/XQVanoClipBatchProgressView.h"
#include "Vano/MainWindow/XQVanoProgressItemView.h"
#include "Vano/MainWindow/XQVanoProgressSidebarView.h"
#include "Vano/MainWindow/XQVanoWindow.h"
#include "Vano/Pipeline/XQErrorUtils.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vano/Settings/XQVanoConflictWindow.h"
#include "tests/Vano/MainWindow/Core/BatchWithACutClip.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

namespace {

bool waitForCondition(const std::function<bool()>& done, int seconds = 240) {
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    while (!done() && !deadline.hasExpired()) TestSupport::waitForEvents(10);
    return done();
}

// The clip every case converts: enough frames to be caught under way, each small, since nothing here looks at the
// pictures and "ProRes 422 (Proxy)" costs by the pixel.
constexpr int kClipFrames = 60;

QString progressListClip() {
    TestSupport::ClipSpec spec;
    spec.width = 160;
    spec.height = 90;
    spec.frames = kClipFrames;
    spec.videoCodec = "prores";
    spec.extraArgs = QStringList{"-movflags", "+faststart"};  // the index first: a cut leaves promised frames out
    return TestSupport::makeClip(spec);
}

void settleDisplay() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

TEST(ProgressListOnDisplay, RowsFollowARealBatchThroughPauseResumeAndAFailedClip) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QTemporaryDir folder;
    const QDir dir(folder.path());
    BatchWithACutClip batch;
    ASSERT_TRUE(batch.make(progressListClip(), dir));
    const QList<XQVanoSourceClipItemPtr>& clips = batch.clips;
    const XQVanoBatchSettingsPtr& settings = batch.settings;
    const QString cutPath = dir.filePath("src/cut.mov");

    // The window's progress tab as the window hosts it: the list, the batch bars, the status line.
    XQVanoWindowController window(XQVanoWindowPorts::standard());
    XQVanoConversionScheduler& scheduler = window.scheduler();
    QWidget tab;
    tab.setWindowTitle(QStringLiteral("Progress"));
    auto* layout = new QVBoxLayout(&tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* sidebar = new XQVanoProgressSidebarView(window, &tab);
    auto* bars = new XQVanoClipBatchProgressView(window, &tab);
    auto* status = new QLabel(&tab);
    QObject::connect(&scheduler, &XQVanoConversionScheduler::batchProgressDescriptionChanged, status, &QLabel::setText);
    layout->addWidget(sidebar, 1);
    layout->addWidget(bars);
    layout->addWidget(status);
    tab.resize(380, 260);
    tab.show();
    ASSERT_TRUE(waitForCondition([&] { return sidebar->isVisible(); }, 5));

    auto& list = sidebar->progressCollectionView()->model();
    const auto rowOf = [&](const std::shared_ptr<XQVanoBatchItemProgress>& entry) -> XQVanoProgressItemView* {
        auto* controller = list.controllerForItem(dynamic_cast<QObject*>(entry.get()));
        return controller ? qobject_cast<XQVanoProgressItemView*>(controller->viewIfLoaded()) : nullptr;
    };
    const auto entriesWithStatus = [&](int wanted) {
        int count = 0;
        for (const auto& entry : scheduler.enqueuedFileConverters()) count += entry->status() == wanted ? 1 : 0;
        return count;
    };

    window.batchStarter().startBatchForClipsWithSettings(clips, settings);
    ASSERT_TRUE(waitForCondition([&] {
        for (const auto& entry : scheduler.enqueuedFileConverters()) {
            if (entry->status() == 1 && entry->progress() > 0.1f && entry->progress() < 0.8f) return true;
        }
        return false;
    })) << "a conversion under way";
    // Paused at once, before anything else here lets the converters go on: the clip is short, and a row that ran
    // must still be running when the pause comes.
    TestSupport::keepScreenshot(tab, QStringLiteral("progress-sidebar-running"));
    scheduler.pauseConversions();
    const auto entries = scheduler.enqueuedFileConverters();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(list.itemCount(), 4);
    for (const auto& entry : entries) {
        auto* row = rowOf(entry);
        ASSERT_NE(row, nullptr) << "every row is on screen";
        EXPECT_EQ(row->progressLabel()->text(), entry->progressLabelString());
    }

    // Paused: the rows that ran say so in gray; nothing runs.
    settleDisplay();
    ASSERT_GT(entriesWithStatus(4), 0);
    EXPECT_EQ(entriesWithStatus(1), 0);
    for (const auto& entry : entries) {
        if (entry->status() != 4) continue;
        EXPECT_EQ(rowOf(entry)->progressBar()->overloadColor(), XQVanoProgressItemViewController::systemGray);
        EXPECT_FALSE(rowOf(entry)->errorStringRect().isEmpty());
    }
    TestSupport::keepScreenshot(tab, QStringLiteral("progress-sidebar-paused"));

    // Resumed, the batch runs to its end; only the cut clip's row shows an error.
    scheduler.resumeConversions();
    settleDisplay();
    EXPECT_EQ(entriesWithStatus(4), 0);
    ASSERT_TRUE(waitForCondition([&] { return scheduler.batchProgressDescription().startsWith("Conversion"); }))
        << scheduler.batchProgressDescription().toStdString();
    settleDisplay();
    EXPECT_EQ(status->text(), "Conversion finished: 1 failed, 0 cancelled.");
    EXPECT_EQ(bars->progressDelegates(), QList<QObject*>{&scheduler});
    for (const auto& entry : entries) {
        const auto converter = std::dynamic_pointer_cast<XQVanoFileConverter>(entry);
        ASSERT_TRUE(converter && converter->sourceClip());
        const bool isCut = converter->sourceClip()->clipURL().toLocalFile() == cutPath;
        SCOPED_TRACE(entry->progressLabelString().toStdString());
        EXPECT_EQ(entry->status(), 2);
        XQVanoProgressItemView* row = rowOf(entry);
        ASSERT_NE(row, nullptr);
        if (isCut) {
            ASSERT_TRUE(entry->error());
            EXPECT_EQ(XQErrorUtils::displayColorForError(entry->error()),
                      XQErrorUtils::displayColorForDomain(kXQVanoClipFatal))
                << entry->error()->domain().toStdString();
            EXPECT_EQ(row->progressBar()->overloadColor(), XQErrorUtils::displayColorForError(entry->error()));
            EXPECT_FALSE(row->errorStringRect().isEmpty());
        } else {
            EXPECT_FALSE(entry->error());
            EXPECT_FALSE(row->progressBar()->overloadColor().isValid());
            EXPECT_TRUE(row->errorStringRect().isEmpty());
            EXPECT_DOUBLE_EQ(row->progressBar()->doubleValue(), 1.0);
        }
    }
    TestSupport::keepScreenshot(tab, QStringLiteral("progress-sidebar-finished"));
    for (int i = 0; i < 3; ++i) {
        const TestSupport::ProbeResult probe =
            TestSupport::probe(dir.filePath(QStringLiteral("out/clip%1.mov").arg(i)), true);
        ASSERT_TRUE(probe.ok) << probe.error.toStdString();
        EXPECT_EQ(probe.first("video")->codecName, "prores");
        EXPECT_EQ(probe.first("video")->frameCount, kClipFrames);
    }

    // Clearing drops the finished rows.
    scheduler.clearBatchProgress();
    settleDisplay();
    EXPECT_EQ(list.itemCount(), 0);

    // Again into the same folder, with a LUT that cannot be read: the problems sheet over the window holds a
    // fatal group and a warning group, "Continue" is off, and cancelling leaves no trace in the list (the clips
    // were open, so the batch had no preprocessing entry).
    auto sheets = std::make_shared<XQVanoProblemsSheet>(&tab);
    window.batchStarter().setProblemsSheet(sheets);
    settings->setLutURL(QUrl::fromLocalFile(dir.filePath("missing.cube")));
    window.batchStarter().startBatchForClipsWithSettings(clips.mid(0, 3), settings);
    ASSERT_TRUE(waitForCondition([&] { return sheets->currentSheet() && sheets->currentSheet()->isVisible(); }, 30));
    XQVanoConflictWindow* sheet = sheets->currentSheet();
    const QAbstractItemModel* groups = sheet->errorOutline()->model();
    ASSERT_EQ(groups->rowCount(), 2);
    EXPECT_TRUE(groups->index(0, 0).data().toString().contains("LUT"))
        << groups->index(0, 0).data().toString().toStdString();
    EXPECT_TRUE(groups->index(1, 0).data().toString().contains("overwritten"))
        << groups->index(1, 0).data().toString().toStdString();
    EXPECT_EQ(groups->rowCount(groups->index(1, 0)), 3);
    EXPECT_FALSE(sheet->continueButton()->isEnabled());
    settleDisplay();
    TestSupport::keepScreenshot(*sheet, QStringLiteral("problems-sheet-fatal-and-warning-on-display"));
    sheet->cancelButton()->click();
    settleDisplay();
    EXPECT_TRUE(scheduler.enqueuedFileConverters().empty());
    EXPECT_EQ(list.itemCount(), 0);
}

TEST(ProgressListOnDisplay, TheMainWindowShowsItsBatchInItsProgressTab) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QTemporaryDir folder;
    const QDir dir(folder.path());
    ASSERT_TRUE(dir.mkpath("src") && dir.mkpath("out"));
    const QString made = progressListClip();
    ASSERT_FALSE(made.isEmpty());
    QList<QUrl> sources;
    for (const char* name : {"A001.mov", "A002.mov", "A003.mov"}) {
        ASSERT_TRUE(QFile::copy(made, dir.filePath(QStringLiteral("src/") + name)));
        sources << QUrl::fromLocalFile(dir.filePath(QStringLiteral("src/") + name));
    }
    Platform::UserDefaults defaults(dir.filePath("defaults.ini"));
    auto madeController = std::make_unique<XQVanoWindowController>(XQVanoWindowPorts::standard());
    madeController->setUserDefaults(&defaults);
    XQVanoWindow window(std::move(madeController));
    XQVanoWindowController& controller = window.controller();
    window.show();
    ASSERT_TRUE(waitForCondition([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10));
    settleDisplay();

    // The clips go in as a drop would put them, still opening when the batch starts.
    controller.appendNewSourceClipsWithURLArray(sources);
    ASSERT_EQ(controller.sourceClips().size(), 3);
    const XQVanoBatchSettingsPtr settings =
        XQVanoBatchPreset::presetWithNameOrUUID("ProRes 422 (Proxy)")->getBatchSettings();
    settings->setDestinationFolderURL(QUrl::fromLocalFile(dir.filePath("out")));
    XQVanoConversionScheduler& scheduler = controller.scheduler();
    controller.batchStarter().startBatchForClipsWithSettings(controller.sourceClips(), settings);
    ASSERT_TRUE(waitForCondition([&] {
        for (const auto& entry : scheduler.enqueuedFileConverters()) {
            if (entry->status() == 1 && entry->progress() > 0.1f && entry->progress() < 0.8f) return true;
        }
        return false;
    })) << "a conversion under way";
    settleDisplay();
    EXPECT_EQ(window.sidebarTabView()->currentWidget(), window.progressTab()) << "the batch shows its progress";
    auto& list = window.progressController()->progressCollectionView()->model();
    EXPECT_EQ(list.itemCount(), qsizetype(scheduler.enqueuedFileConverters().size()));
    EXPECT_EQ(window.batchProgressStatus()->progressDelegates(), QList<QObject*>{&scheduler});
    TestSupport::keepScreenshot(window, QStringLiteral("main-window-progress-mid-batch"));

    ASSERT_TRUE(waitForCondition([&] { return scheduler.batchProgressDescription().startsWith("Conversion"); }))
        << scheduler.batchProgressDescription().toStdString();
    settleDisplay();
    EXPECT_EQ(window.batchProgressDescription()->text(), "Conversion complete.");
    for (const auto& entry : scheduler.enqueuedFileConverters()) {
        auto* controllerOfRow = list.controllerForItem(dynamic_cast<QObject*>(entry.get()));
        ASSERT_NE(controllerOfRow, nullptr);
        auto* row = qobject_cast<XQVanoProgressItemView*>(controllerOfRow->view());
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->errorStringRect().isEmpty()) << entry->progressLabelString().toStdString();
    }
    TestSupport::keepScreenshot(window, QStringLiteral("main-window-progress-finished"));
    for (const char* name : {"A001.mov", "A002.mov", "A003.mov"}) {
        const TestSupport::ProbeResult probe = TestSupport::probe(dir.filePath(QStringLiteral("out/") + name), true);
        ASSERT_TRUE(probe.ok) << probe.error.toStdString();
        EXPECT_EQ(probe.first("video")->codecName, "prores");
        EXPECT_EQ(probe.first("video")->frameCount, kClipFrames);
    }
}
