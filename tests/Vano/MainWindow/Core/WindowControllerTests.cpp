// The main window controller's set-up, with fake ports: its queues and lists, the one-second timer driven by a
// clock advanced by hand, the hidden info ribbon, and the process's one limit on running conversions.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "FakePorts.h"
#include "Platform/ThreadBudget.h"
#include "Platform/ValueTransformer.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Settings/Core/XQFileNameTemplateToTokenTransformer.h"

namespace {

// Counts the scheduler's passes.
class CountingController : public XQVanoWindowController {
public:
    using XQVanoWindowController::XQVanoWindowController;
    void popNextClipAndProcess() override { ++passes; }
    int passes = 0;
};

}  // namespace

TEST(WindowController, RegistersTheNamingTransformerWhenTheProgramStarts) {
    // Before any window controller was made: the naming fields bind through it by name.
    const auto transformer =
        Platform::ValueTransformer::valueTransformerForName(kFileNameTemplateToTokenTransformerName);
    ASSERT_TRUE(transformer);
    EXPECT_TRUE(transformer->allowsReverseTransformation());
    EXPECT_EQ(transformer->reverseTransformedValue(transformer->transformedValue(QStringLiteral("{{reel}}_x"))),
              QVariant(QStringLiteral("{{reel}}_x")));
}

TEST(WindowController, SetUpQueuesListsTimerAndRibbon) {
    FakePorts::Ports ports;
    auto controller = std::make_unique<CountingController>(ports.windowPorts());
    EXPECT_EQ(controller->thumbnailQueue()->label(), "com.vellorin.thumbnailQueue");
    // Clips open side by side, one a core.
    EXPECT_EQ(ports.executors->madeSerial("com.vellorin.thumbnailQueue"), false);
    EXPECT_EQ(ports.executors->madeWidth("com.vellorin.thumbnailQueue"), Platform::coreCount());
    EXPECT_EQ(controller->workQueue()->label(), "com.vellorin.workQueue");
    EXPECT_EQ(ports.executors->madeSerial("com.vellorin.workQueue"), false);
    EXPECT_TRUE(controller->sourceClips().isEmpty());
    EXPECT_TRUE(controller->previewWindows().isEmpty());
    EXPECT_TRUE(controller->metaWindows().isEmpty());
    EXPECT_TRUE(controller->enqueuedFileConverters().empty());
    EXPECT_EQ(controller->presetName(), "");
    EXPECT_FALSE(controller->presetName().isNull());
    EXPECT_FALSE(controller->undoManager().canUndo());

    // The timer fires one second after creation, then every second, whether or not anything is queued.
    EXPECT_TRUE(controller->isSchedulingTimerRunning());
    ports.clock->advance(std::chrono::milliseconds(999));
    EXPECT_EQ(controller->passes, 0);
    ports.clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(controller->passes, 1);
    ports.clock->advance(std::chrono::milliseconds(3500));
    EXPECT_EQ(controller->passes, 4);

    controller->awakeFromNib();
    EXPECT_EQ(controller->infoRibbonVisibleContraint(), -24) << "the ribbon starts hidden";

    // Closing the window stops the timer; so does the controller's going.
    controller->windowWillClose();
    EXPECT_FALSE(controller->isSchedulingTimerRunning());
    ports.clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(controller->passes, 4);
    auto second = std::make_unique<CountingController>(ports.windowPorts());
    EXPECT_EQ(ports.clock->runningTimers(), 1);
    second.reset();
    EXPECT_EQ(ports.clock->runningTimers(), 0);
    ports.clock->advance(std::chrono::seconds(2));  // nothing left to call
}

TEST(WindowController, TheTimerHoldsItsControllerWeakly) {
    // A real timer on the main queue: its handler must not keep the controller, nor call it once it has gone.
    XQVanoWindowPorts ports = XQVanoWindowPorts::standard();
    auto controller = std::make_unique<CountingController>(ports);
    EXPECT_TRUE(controller->isSchedulingTimerRunning());
    QPointer<CountingController> watched(controller.get());
    controller.reset();
    EXPECT_TRUE(watched.isNull());
    QCoreApplication::processEvents();
}

TEST(ConversionSlots, OneRecordForEveryWindowAndEachSlotTakenAndGivenBackOnce) {
    FakePorts::Ports ports;
    XQVanoWindowController first(ports.windowPorts());
    XQVanoWindowController second(ports.windowPorts());
    EXPECT_EQ(&first.transcodeThreadCountSemaphore(), &second.transcodeThreadCountSemaphore());
    EXPECT_EQ(&first.transcodeThreadCountSemaphore(), &XQVanoConversionSlots::shared());
    EXPECT_EQ(XQVanoConversionSlots::shared().count(), Platform::concurrentConversionCount());

    // "maxThreadCount" 3: three conversions at once, whatever the processor.
    XQVanoConversionSlots record(Platform::conversionCountFor(3, "Apple M2 Ultra"));
    QObject a, b, c, d;
    auto e = std::make_unique<QObject>();
    EXPECT_TRUE(record.tryTake(&a));
    EXPECT_FALSE(record.tryTake(&a)) << "a converter holds one slot at most";
    EXPECT_TRUE(record.tryTake(&b));
    EXPECT_TRUE(record.tryTake(e.get()));
    EXPECT_FALSE(record.tryTake(&c)) << "all three are taken";
    EXPECT_EQ(record.freeCount(), 0);

    EXPECT_TRUE(record.giveBack(&a));
    EXPECT_FALSE(record.giveBack(&a)) << "given back once only";
    EXPECT_FALSE(record.giveBack(&d)) << "a converter that holds none gives nothing";
    EXPECT_FALSE(record.holdsSlot(&a));
    EXPECT_TRUE(record.tryTake(&c));
    EXPECT_FALSE(record.tryTake(&d));

    // A converter that goes while holding a slot gives it back.
    e.reset();
    EXPECT_EQ(record.freeCount(), 1);
    EXPECT_TRUE(record.tryTake(&d));
    EXPECT_FALSE(record.tryTake(nullptr));
}
