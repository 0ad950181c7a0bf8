/*
 * Puts the platform's dispatch queues, timers and system clock behind the window's abstract ports.
 * standard() fills a set of ports with these adapters; from there a block passes through an
 * executor to the queue it wraps, and a timer's handler runs on the main queue. The adapters stay
 * private to this unit, so callers depend on the port interfaces alone.
 */
#include "Vano/MainWindow/Core/XQVanoWindowPorts.h"

#include "Platform/Dispatch.h"
#include "TLVSharedModels/Alert.h"
#include "Vano/MainWindow/Core/XQVanoDesktopNotifications.h"
#include "Vano/MainWindow/Core/XQVanoRecentDocumentsList.h"

namespace {

class DispatchTimerHandle : public XQVanoTimer {
public:
    // The timer is resumed here, so a handle is already running when the caller receives it.
    DispatchTimerHandle(XQVanoClock::Milliseconds interval, std::function<void()> handler)
        : timer_(Platform::DispatchQueue::main(), interval, std::move(handler)) {
        timer_.resume();
    }
    void cancel() override { timer_.cancel(); }
    bool isCancelled() const override { return timer_.isCancelled(); }

private:
    // Held by value: the timer lives just as long as the handle, so the caller must keep the
    // handle for as long as it wants ticks.
    Platform::DispatchTimer timer_;
};

class SystemClock : public XQVanoClock {
public:
    // Local wall-clock time: it can jump when the system time is set, so a difference of two
    // readings is not a strict measure of elapsed time.
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<XQVanoTimer> scheduleRepeating(Milliseconds interval, std::function<void()> handler) override {
        return std::make_unique<DispatchTimerHandle>(interval, std::move(handler));
    }
};

class DispatchExecutor : public XQVanoExecutor {
public:
    // The queue must not be null, as label() and async() use it unchecked.
    explicit DispatchExecutor(Platform::DispatchQueuePtr queue) : queue_(std::move(queue)) {}
    QString label() const override { return queue_->label(); }
    void async(std::function<void()> block) override { queue_->async(std::move(block)); }

private:
    Platform::DispatchQueuePtr queue_;
};

class DispatchExecutors : public XQVanoExecutors {
public:
    std::shared_ptr<XQVanoExecutor> makeSerialQueue(const QString& label) override {
        return std::make_shared<DispatchExecutor>(Platform::DispatchQueue::serial(label));
    }
    std::shared_ptr<XQVanoExecutor> makeConcurrentQueue(const QString& label) override {
        return std::make_shared<DispatchExecutor>(Platform::DispatchQueue::concurrent(label));
    }
    // Passes the width on to the queue, where the base class's default would drop it.
    std::shared_ptr<XQVanoExecutor> makeConcurrentQueue(const QString& label, int width) override {
        return std::make_shared<DispatchExecutor>(Platform::DispatchQueue::concurrent(label, width));
    }
    void postToMain(std::function<void()> block) override { Platform::DispatchQueue::main()->async(std::move(block)); }
};

}  // namespace

// filePicker stays null here and has to be set before it is used. Copies of the returned struct
// share the same port objects.
XQVanoWindowPorts XQVanoWindowPorts::standard() {
    XQVanoWindowPorts ports;
    ports.alerts = TLVSharedModels::AlertPresenter::make();
    ports.clock = std::make_shared<SystemClock>();
    ports.executors = std::make_shared<DispatchExecutors>();
    ports.recentDocuments = std::make_shared<XQVanoRecentDocumentsList>();
    ports.userNotifications = std::make_shared<XQVanoDesktopNotifications>();
    return ports;
}
