// The main window's info ribbon, with its animation held by the test, its sidebar tabs, and the wait for its
// conversions to end, on fake ports.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakePorts.h"
#include "ScriptedConversion.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"

namespace WindowStateTests {

// Holds each run of the ribbon: its changes are applied at once, its completion waits for the test.
struct RibbonRuns {
    struct Run {
        QString textWhenMoved;
        qreal constant = 0;
        std::function<void()> completion;
    };
    std::vector<Run> runs;

    void attach(XQVanoWindowController& controller) {
        controller.setInfoRibbonAnimationRunner(
            [this, &controller](double, const std::function<void()>& changes, std::function<void()> completion) {
                changes();
                runs.push_back(
                    {controller.infoRibbonText(), controller.infoRibbonVisibleContraint(), std::move(completion)});
            });
    }
    void complete(size_t index) {
        ASSERT_LT(index, runs.size());
        ASSERT_TRUE(runs[index].completion);
        std::exchange(runs[index].completion, {})();
    }
};

struct StateWindow {
    FakePorts::Ports ports;
    std::unique_ptr<XQVanoWindowController> controller = std::make_unique<XQVanoWindowController>(ports.windowPorts());
    RibbonRuns ribbon;
    StateWindow() {
        controller->awakeFromNib();
        ribbon.attach(*controller);
    }
};

}  // namespace WindowStateTests

using namespace WindowStateTests;

TEST(InfoRibbon, ANewWindowShowsNoRibbon) {
    StateWindow window;
    EXPECT_EQ(window.controller->infoRibbonVisibleContraint(), -24);
    EXPECT_EQ(window.controller->infoRibbonText(), "");
}

// Each case: texts set one after another, every run completed at once or left running; then the ribbon's place
// and text, and what it showed while each run moved it.
TEST(InfoRibbon, TextsSlideTheRibbonInAndOut) {
    struct Step {
        QString text;
        bool completes;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<QString> textsWhenMoved;
        std::vector<qreal> constants;
        qreal constant;
        QString text;
    };
    const QString update = QStringLiteral("1 update available");
    const std::vector<Case> cases = {
        {"a text slides in showing it", {{update, true}}, {update}, {0}, 0, update},
        {"none slides it out, then clears the text",
         {{update, true}, {QString(), true}},
         {update, update},
         {0, -24},
         -24,
         ""},
        {"the empty text hides it as none does",
         {{update, true}, {QStringLiteral(""), true}},
         {update, update},
         {0, -24},
         -24,
         ""},
        {"two texts in a row keep it shown with the second", {{"A", true}, {"B", true}}, {"A", "B"}, {0, 0}, 0, "B"},
        {"a text while the ribbon slides out shows it again, and the old run's end keeps it",
         {{"A", true}, {QString(), false}, {"A", true}},
         {"A", "A", "A"},
         {0, -24, 0},
         0,
         "A"},
        {"hiding a hidden ribbon", {{QString(), true}}, {""}, {-24}, -24, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateWindow window;
        std::vector<size_t> leftRunning;
        for (const Step& step : c.steps) {
            window.controller->setInfoRibbonText(step.text);
            const size_t run = window.ribbon.runs.size() - 1;
            if (step.completes)
                window.ribbon.complete(run);
            else
                leftRunning.push_back(run);
        }
        // Runs that were overtaken end last, as an interrupted animation's completion comes at its end.
        for (size_t run : leftRunning) window.ribbon.complete(run);
        std::vector<QString> texts;
        std::vector<qreal> constants;
        for (const auto& run : window.ribbon.runs) {
            texts.push_back(run.textWhenMoved);
            constants.push_back(run.constant);
        }
        EXPECT_EQ(texts, c.textsWhenMoved);
        EXPECT_EQ(constants, c.constants);
        EXPECT_EQ(window.controller->infoRibbonVisibleContraint(), c.constant);
        EXPECT_EQ(window.controller->infoRibbonText(), c.text);
    }
}

TEST(InfoRibbon, AHiddenRibbonKeepsItsTextUntilItIsOutOfSight) {
    StateWindow window;
    QStringList announced;
    QObject::connect(window.controller.get(), &XQVanoWindowController::infoRibbonTextChanged,
                     [&](const QString& text) { announced << text; });
    window.controller->setInfoRibbonText("1 update available");
    window.ribbon.complete(0);
    window.controller->setInfoRibbonText({});
    EXPECT_EQ(window.controller->infoRibbonVisibleContraint(), -24);
    EXPECT_EQ(window.controller->infoRibbonText(), "1 update available") << "still sliding out";
    window.ribbon.complete(1);
    EXPECT_EQ(window.controller->infoRibbonText(), "");
    EXPECT_EQ(announced, QStringList({"1 update available", ""}));
}

TEST(InfoRibbon, AClickRunsTheActionOnlyWhenOneIsSet) {
    StateWindow window;
    window.controller->performInfoRibbonAction();  // none: nothing happens

    int checks = 0;
    window.controller->setInfoRibbonAction([&] { ++checks; });
    window.controller->performInfoRibbonAction();
    window.controller->performInfoRibbonAction();
    EXPECT_EQ(checks, 2);
    // The text and the action are set apart: hiding the ribbon keeps the action.
    window.controller->setInfoRibbonText({});
    window.controller->performInfoRibbonAction();
    EXPECT_EQ(checks, 3);
    // An action that takes itself away runs to its end.
    window.controller->setInfoRibbonAction([&] {
        window.controller->setInfoRibbonAction({});
        ++checks;
    });
    window.controller->performInfoRibbonAction();
    window.controller->performInfoRibbonAction();
    EXPECT_EQ(checks, 4);
}

TEST(SidebarTabs, ErrorsAndProgressSelectTheLastTabAndTheBatchStarterSwitchesThem) {
    StateWindow window;
    XQVanoWindowController& controller = *window.controller;
    using Tab = XQVanoWindowController::SidebarTab;
    std::vector<Tab> shown;
    QObject::connect(&controller, &XQVanoWindowController::selectedSidebarTabChanged,
                     [&](Tab tab) { shown.push_back(tab); });
    EXPECT_EQ(controller.selectedSidebarTab(), Tab::batchSettings) << "settings first";

    controller.showBatchErrors();
    EXPECT_EQ(controller.selectedSidebarTab(), Tab::progress);
    controller.showProgressSidebarTab();
    EXPECT_EQ(controller.selectedSidebarTab(), Tab::progress) << "the same tab";
    controller.showBatchSettingsSidebarTab();
    EXPECT_EQ(controller.selectedSidebarTab(), Tab::batchSettings);
    EXPECT_EQ(shown, std::vector<Tab>({Tab::progress, Tab::batchSettings}));

    // A batch start shows the progress; a cancelled one goes back to the settings.
    controller.batchStarter().showProgressSidebarTab();
    EXPECT_EQ(controller.selectedSidebarTab(), Tab::progress);
    controller.batchStarter().showBatchSettingsSidebarTab();
    EXPECT_EQ(controller.selectedSidebarTab(), Tab::batchSettings);

    // Switching tabs while a conversion runs leaves it running.
    auto conversion = std::make_shared<FakePorts::ScriptedConversion>(4);
    controller.scheduler().enqueueBatch({conversion});
    window.ports.executors->run(XQVanoWindowController::workQueueLabel);
    ASSERT_EQ(conversion->status(), int(XQVanoConverterStatus::converting));
    controller.showProgressSidebarTab();
    controller.showBatchSettingsSidebarTab();
    EXPECT_EQ(conversion->status(), int(XQVanoConverterStatus::converting));
    EXPECT_EQ(conversion->cancels + conversion->pauses, 0);
    conversion->finish();
}

// A quit cancels, then waits until the cancelled conversions have ended their files.
TEST(ConversionsEnd, TheWaitEndsOnceTheLastConversionUnderWayHasReportedItsEnd) {
    StateWindow window;
    XQVanoConversionScheduler& scheduler = window.controller->scheduler();
    int idle = 0;
    scheduler.whenConversionsEnd([&] { ++idle; });
    EXPECT_EQ(idle, 0) << "after the current call";
    window.ports.executors->runMain();
    EXPECT_EQ(idle, 1) << "nothing converts";

    // One running, one queued behind it for want of a slot... or both running: either way, both must end.
    auto first = std::make_shared<FakePorts::ScriptedConversion>(4);
    auto second = std::make_shared<FakePorts::ScriptedConversion>(4);
    scheduler.enqueueBatch({first, second});
    window.ports.executors->run(XQVanoWindowController::workQueueLabel);
    ASSERT_EQ(first->status(), int(XQVanoConverterStatus::converting));
    int ended = 0;
    window.controller->cancelConverters();
    scheduler.whenConversionsEnd([&] { ++ended; });
    window.ports.executors->runMain();
    EXPECT_EQ(ended, 0) << "the cancelled run still writes its file";
    first->finish(int(XQVanoConverterStatus::cancelled));
    if (second->starts > 0) second->finish(int(XQVanoConverterStatus::cancelled));
    window.ports.executors->runMain();
    EXPECT_EQ(ended, 1);
    window.ports.executors->runMain();
    EXPECT_EQ(ended, 1) << "once";
}

// The entries that carry an error, in list order, as errors come; entries cleared from the list leave it.
TEST(BatchErrors, TheErrorListFollowsTheEntriesAndTheirErrors) {
    StateWindow window;
    XQVanoWindowController& controller = *window.controller;
    Platform::ArrayController& errors = controller.batchErrorsController();
    EXPECT_TRUE(errors.arrangedObjects().isEmpty());
    std::vector<std::shared_ptr<FakePorts::ScriptedConversion>> batch;
    XQVanoConversionScheduler::Conversions conversions;
    for (int i = 0; i < 3; ++i) {
        batch.push_back(std::make_shared<FakePorts::ScriptedConversion>(2));
        conversions.push_back(batch.back());
    }
    controller.scheduler().enqueueBatch(conversions);
    window.ports.executors->run(XQVanoWindowController::workQueueLabel);
    EXPECT_EQ(errors.content().size(), 3) << "it sees every entry";
    EXPECT_TRUE(errors.arrangedObjects().isEmpty()) << "none has an error yet";

    batch[2]->finish(int(XQVanoConverterStatus::finished), "The disk is full.");
    batch[0]->finish(int(XQVanoConverterStatus::finished), "The source has gone.");
    batch[1]->finish();
    window.ports.executors->runMain();
    ASSERT_EQ(errors.arrangedObjects().size(), 2);
    EXPECT_EQ(errors.arrangedObjects()[0], std::dynamic_pointer_cast<QObject>(batch[0]->entry())) << "list order";
    EXPECT_EQ(errors.arrangedObjects()[1], std::dynamic_pointer_cast<QObject>(batch[2]->entry()));
    EXPECT_TRUE(errors.selectionIndexes().isEmpty());

    controller.scheduler().clearBatchProgress();
    EXPECT_TRUE(errors.content().isEmpty());
    EXPECT_TRUE(errors.arrangedObjects().isEmpty());
}
