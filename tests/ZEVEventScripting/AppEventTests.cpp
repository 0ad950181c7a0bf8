/*
 * Checks how events find their handlers: by identity, in the order added, and without one event
 * holding up another. Handlers write a start and an end line to a shared journal, so the order of
 * its lines shows which runs overlapped. Tests on the fixture's own listener read the journal
 * right after triggerEvent and so rely on it returning after the handlers have finished. The last
 * two tests raise events through EventListenerForKern, which reports back through a completion,
 * and wait on semaphores instead.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

#include "Platform/Dispatch.h"
#include "ZEVEventScripting/AppEvent.h"

using namespace ZEVEventScripting;
using Platform::DispatchSemaphore;

namespace {

// Upper limit for the timed waits, so that a lost signal fails the test rather than hanging it.
constexpr std::chrono::seconds kPatience(10);

// Records each call; a handler given a gate waits for it before returning.
class RecordingHandler : public AppEventHandler {
public:
    RecordingHandler(QString name, std::shared_ptr<QStringList> journal, std::shared_ptr<std::mutex> lock)
        : name_(std::move(name)), journal_(std::move(journal)), lock_(std::move(lock)) {}

    void handle(const AppEvent&, const EventInfo& info) override {
        // Without an "n" in the info the value is an empty string, which leaves the line ending in
        // a space, as in "h start ".
        note(name_ + QStringLiteral(" start ") + info.value(QStringLiteral("n")).toString());
        // Signalled after the start line is written and before the gate, so whoever waits for it
        // knows that the line is in the journal and the handler is about to block.
        if (started) started->signal();
        // Waits without holding the journal lock, which note() has already released. Holding it
        // here would stop other handlers from writing and defeat the side by side test.
        if (gate) gate->wait();
        note(name_ + QStringLiteral(" end"));
    }

    std::shared_ptr<Platform::DispatchSemaphore> started;
    std::shared_ptr<Platform::DispatchSemaphore> gate;

private:
    void note(const QString& line) {
        std::lock_guard guard(*lock_);
        journal_->append(line);
    }

    QString name_;
    std::shared_ptr<QStringList> journal_;
    std::shared_ptr<std::mutex> lock_;
};

// Handlers share the journal and its lock through shared pointers, so one left registered with the
// shared listener still has valid objects after the fixture is gone.
class AppEventTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingHandler> handler(const QString& name) {
        return std::make_shared<RecordingHandler>(name, journal, lock);
    }
    QStringList lines() {
        std::lock_guard guard(*lock);
        return *journal;
    }

    std::shared_ptr<QStringList> journal = std::make_shared<QStringList>();
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    AppEventListener listener;
    AppEvent event{QStringLiteral("Event"), QStringLiteral("Fires in tests.")};
};

}  // namespace

TEST_F(AppEventTest, EventsAreEqualOnlyAsCopies) {
    // Same title and info, yet a different event: identity comes from construction, and copying or
    // a round trip through the wrapper preserves it.
    const AppEvent same(event.title(), event.info());
    EXPECT_NE(event, same);
    const AppEvent copy = event;
    EXPECT_EQ(copy, event);
    EXPECT_EQ(qHash(copy), qHash(event));
    EXPECT_EQ(AppEventForKern(event).zibelValue(), event);

    listener.handlers().add(handler("h"), event);
    listener.triggerEvent(same, {});
    EXPECT_TRUE(lines().isEmpty());
    listener.triggerEvent(AppEventForKern(event).zibelValue(), {});
    EXPECT_EQ(lines(), (QStringList{"h start ", "h end"}));
}

TEST_F(AppEventTest, HandlersRunOnceEachInTheOrderAdded) {
    auto first = handler("first");
    auto second = handler("second");
    listener.handlers().add(first, event);
    listener.handlers().add(second, event);
    // Adding a handler again for the same event changes nothing: it keeps its first place and runs
    // once.
    listener.handlers().add(first, event);
    listener.triggerEvent(event, {{QStringLiteral("n"), 1}});
    EXPECT_EQ(lines(), (QStringList{"first start 1", "first end", "second start 1", "second end"}));
}

TEST_F(AppEventTest, RemovingLeavesTheOthersAndAnEmptyList) {
    auto first = handler("first");
    auto second = handler("second");
    listener.handlers().remove(first, event);  // nothing registered yet
    // Removing from an unknown event must not create an entry for it. This differs from the end of
    // the test, where removing the last handler leaves the event known with an empty list.
    EXPECT_FALSE(listener.handlers().lookup().contains(event));
    listener.handlers().add(first, event);
    listener.handlers().add(second, event);
    listener.handlers().remove(handler("stranger"), event);
    listener.handlers().remove(first, event);
    listener.triggerEvent(event, {});
    EXPECT_EQ(lines(), (QStringList{"second start ", "second end"}));
    listener.handlers().remove(second, event);
    EXPECT_TRUE(listener.handlers().lookup().contains(event));
    EXPECT_TRUE(listener.handlers().handlers(event).empty());
}

TEST_F(AppEventTest, RaisingWithoutHandlersCompletesOnce) {
    const auto wrapper = std::make_shared<const AppEventForKern>(AppEvent(QStringLiteral("Unheard"), QString()));
    std::atomic<int> completions = 0;
    DispatchSemaphore done(0);
    EventListenerForKern::triggerWithEventInfoCompletionHandler(wrapper, {}, [&] {
        ++completions;
        done.signal();
    });
    ASSERT_TRUE(done.wait(kPatience));
    // Leaves time for a wrong second completion, which the semaphore wait alone would not notice.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(completions, 1);
}

TEST_F(AppEventTest, TwoEventsRunSideBySideWhileOneEventsHandlersRunInOrder) {
    const AppEvent slowEvent(QStringLiteral("Slow"), QString());
    const AppEvent quickEvent(QStringLiteral("Quick"), QString());
    auto blocking = handler("slow-first");
    blocking->gate = std::make_shared<DispatchSemaphore>(0);
    blocking->started = std::make_shared<DispatchSemaphore>(0);
    // The raising call takes no listener, so the handlers are registered with the shared one.
    // Events made just for this test keep them apart from other registrations.
    auto& shared = AppEventListener::shared();
    shared.handlers().add(blocking, slowEvent);
    shared.handlers().add(handler("slow-second"), slowEvent);
    shared.handlers().add(handler("quick"), quickEvent);

    DispatchSemaphore slowDone(0);
    DispatchSemaphore quickDone(0);
    EventListenerForKern::triggerWithEventInfoCompletionHandler(std::make_shared<const AppEventForKern>(slowEvent),
                                                                {{QStringLiteral("n"), 1}}, [&] { slowDone.signal(); });
    // Fixes the first journal line before the quick event is raised; otherwise the two starts
    // could come in either order.
    ASSERT_TRUE(blocking->started->wait(kPatience));
    EventListenerForKern::triggerWithEventInfoCompletionHandler(
        std::make_shared<const AppEventForKern>(quickEvent), {{QStringLiteral("n"), 2}}, [&] { quickDone.signal(); });

    // The second event is handled while the first event's first handler is still running.
    ASSERT_TRUE(quickDone.wait(kPatience));
    // The missing "slow-second" line matters as much as the quick ones: handlers of one event wait
    // for their predecessor, which is still held at the gate.
    EXPECT_EQ(lines(), (QStringList{"slow-first start 1", "quick start 2", "quick end"}));

    blocking->gate->signal();
    ASSERT_TRUE(slowDone.wait(kPatience));
    EXPECT_EQ(lines(), (QStringList{"slow-first start 1", "quick start 2", "quick end", "slow-first end",
                                    "slow-second start 1", "slow-second end"}));
}
