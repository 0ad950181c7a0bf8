#include "Platform/Dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <future>
#include <map>
#include <thread>

namespace Platform {
namespace {

using Clock = std::chrono::steady_clock;

thread_local DispatchQueue* tlsCurrentQueue = nullptr;

// Timed waits take a system-clock deadline: the steady-clock waits of the standard library go through a call
// that the thread sanitizer of this toolchain does not see, which hides the lock hand-over and shows races
// that are not there. A jump of the wall clock only makes such a wait shorter or longer.
template <typename Predicate>
bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Clock::duration timeout,
             Predicate predicate) {
    return condition.wait_until(lock, std::chrono::system_clock::now() + timeout, predicate);
}

// Sets the running queue for the length of one block, restoring the outer one for nested runs.
class CurrentQueueScope {
public:
    explicit CurrentQueueScope(DispatchQueue* queue) : saved_(tlsCurrentQueue) { tlsCurrentQueue = queue; }
    ~CurrentQueueScope() { tlsCurrentQueue = saved_; }

private:
    DispatchQueue* saved_;
};

// Worker threads shared by every queue. The pool grows while blocks wait for workers (a block may
// block on a semaphore or a group, as the callers do) and idle workers retire after a while.
class WorkerPool {
public:
    static WorkerPool& shared() {
        static auto* pool = new WorkerPool;  // never destroyed: workers may outlive static destruction
        return *pool;
    }

    void submit(DispatchBlock task) {
        std::unique_lock lock(mutex_);
        tasks_.push_back(std::move(task));
        if (static_cast<long>(tasks_.size()) > idle_ && threads_ < kMaxThreads) {
            ++threads_;
            std::thread([this] { work(); }).detach();
        } else {
            wake_.notify_one();
        }
    }

private:
    static constexpr int kMaxThreads = 512;
    static constexpr auto kIdleRetirement = std::chrono::seconds(15);

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (tasks_.empty()) {
                ++idle_;
                const bool woke = waitFor(wake_, lock, kIdleRetirement, [this] { return !tasks_.empty(); });
                --idle_;
                if (!woke) {
                    --threads_;
                    return;
                }
            }
            DispatchBlock task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            task = nullptr;  // release captures before taking the lock again
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<DispatchBlock> tasks_;
    long idle_ = 0;
    int threads_ = 0;
};

// One thread that fires delayed blocks at their deadlines.
class Scheduler {
public:
    static Scheduler& shared() {
        static auto* scheduler = new Scheduler;  // never destroyed, like the pool
        return *scheduler;
    }

    void at(Clock::time_point deadline, DispatchBlock block) {
        std::lock_guard lock(mutex_);
        entries_.emplace(std::make_pair(deadline, sequence_++), std::move(block));
        changed_.notify_one();
    }

private:
    Scheduler() {
        std::thread([this] { run(); }).detach();
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (entries_.empty()) {
                changed_.wait(lock);
                continue;
            }
            auto first = entries_.begin();
            if (Clock::now() < first->first.first) {
                // Woken early by a new entry; the loop then looks at the first entry again.
                changed_.wait_until(lock, std::chrono::system_clock::now() + (first->first.first - Clock::now()));
                continue;
            }
            DispatchBlock block = std::move(first->second);
            entries_.erase(first);
            lock.unlock();
            block();
            block = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::pair<Clock::time_point, unsigned long long>, DispatchBlock> entries_;
    unsigned long long sequence_ = 0;
};

// Qt hands events between threads with synchronisation the thread sanitizer cannot see, so the main queue
// marks the hand-over itself: a release after the event is made, an acquire before it is read.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
char mainQueueHandOver;
void handOverReleased() { __tsan_release(&mainQueueHandOver); }
void handOverAcquired() { __tsan_acquire(&mainQueueHandOver); }
#else
void handOverReleased() {}
void handOverAcquired() {}
#endif

// Lives on the main thread and runs one main-queue block per event it receives.
class MainQueuePump : public QObject {
public:
    static QEvent::Type eventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    // Made on first use and moved to the application's thread, whichever thread asks first.
    static MainQueuePump* shared(QCoreApplication* app) {
        static MainQueuePump* pump = [app] {
            auto* created = new MainQueuePump;  // lives for the whole process
            created->moveToThread(app->thread());
            return created;
        }();
        return pump;
    }

    void post() {
        auto* event = new QEvent(eventType());
        handOverReleased();
        QCoreApplication::postEvent(this, event);
    }

    bool event(QEvent* event) override {
        handOverAcquired();
        if (event->type() != eventType()) return QObject::event(event);
        DispatchQueue::runNextMainQueueBlock();
        return true;
    }
};

bool onMainThread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

DispatchQueue::DispatchQueue(QString label, Kind kind) : label_(std::move(label)), kind_(kind) {}

DispatchQueue::~DispatchQueue() = default;

DispatchQueuePtr DispatchQueue::serial(const QString& label, QualityOfService) {
    return DispatchQueuePtr(new DispatchQueue(label, Kind::serial));
}

DispatchQueuePtr DispatchQueue::concurrent(const QString& label, QualityOfService) {
    return DispatchQueuePtr(new DispatchQueue(label, Kind::concurrent));
}

DispatchQueuePtr DispatchQueue::global(QualityOfService) {
    static const DispatchQueuePtr queue(new DispatchQueue(QStringLiteral("com.vellorin.global"), Kind::concurrent));
    return queue;
}

DispatchQueuePtr DispatchQueue::main() {
    static const DispatchQueuePtr queue(new DispatchQueue(QStringLiteral("com.vellorin.main-thread"), Kind::main));
    return queue;
}

DispatchQueue* DispatchQueue::current() {
    if (tlsCurrentQueue == nullptr && onMainThread()) return main().get();
    return tlsCurrentQueue;
}

bool DispatchQueue::isCurrent() const {
    if (kind_ == Kind::main) return onMainThread();
    return tlsCurrentQueue == this;
}

void DispatchQueue::runBlock(const DispatchBlock& block) {
    CurrentQueueScope scope(this);
    try {
        block();
    } catch (const std::exception& e) {
        qWarning("Uncaught exception in a block on queue %s: %s", qPrintable(label_), e.what());
    } catch (...) {
        qWarning("Uncaught exception in a block on queue %s", qPrintable(label_));
    }
}

void DispatchQueue::async(DispatchBlock block) {
    switch (kind_) {
        case Kind::main: {
            auto* app = QCoreApplication::instance();
            if (app == nullptr) {
                qWarning("No QCoreApplication: a block for the main queue was dropped");
                return;
            }
            // Blocks travel through our own locked list; the posted event only asks the main thread to
            // run the next one. This keeps the hand-over visible to the thread sanitizer.
            {
                std::lock_guard lock(mutex_);
                pending_.push_back(std::move(block));
            }
            MainQueuePump::shared(app)->post();
            return;
        }
        case Kind::concurrent:
            WorkerPool::shared().submit(
                [self = shared_from_this(), block = std::move(block)] { self->runBlock(block); });
            return;
        case Kind::serial: {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(block));
            if (draining_) return;
            draining_ = true;
        }
            WorkerPool::shared().submit([self = shared_from_this()] { self->drain(); });
            return;
    }
}

void DispatchQueue::runNextMainQueueBlock() { main()->runNextMainBlock(); }

void DispatchQueue::runNextMainBlock() {
    DispatchBlock block;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return;
        block = std::move(pending_.front());
        pending_.pop_front();
    }
    runBlock(block);
}

void DispatchQueue::drain() {
    for (;;) {
        DispatchBlock block;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                draining_ = false;
                return;
            }
            block = std::move(pending_.front());
            pending_.pop_front();
        }
        runBlock(block);
    }
}

void DispatchQueue::sync(const DispatchBlock& block) {
    if (isCurrent() || kind_ == Kind::concurrent) {
        runBlock(block);
        return;
    }
    if (kind_ == Kind::main && QCoreApplication::instance() == nullptr) {
        qWarning("No QCoreApplication: a block for the main queue was dropped");
        return;
    }
    std::promise<void> done;
    async([&block, &done] {
        block();
        done.set_value();
    });
    done.get_future().wait();
}

void DispatchQueue::after(Milliseconds delay, DispatchBlock block) {
    Scheduler::shared().at(Clock::now() + delay, [self = shared_from_this(), block = std::move(block)]() mutable {
        self->async(std::move(block));
    });
}

void runOnMainThread(DispatchBlock block) {
    if (onMainThread()) {
        block();
    } else {
        DispatchQueue::main()->async(std::move(block));
    }
}

// MARK: - Group

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave() {
    std::vector<std::pair<DispatchQueuePtr, DispatchBlock>> ready;
    {
        std::lock_guard lock(mutex_);
        if (count_ <= 0) {
            qWarning("DispatchGroup: leave() without a matching enter()");
            return;
        }
        if (--count_ > 0) return;
        ready.swap(notifications_);
        emptied_.notify_all();
    }
    for (auto& [queue, block] : ready) queue->async(std::move(block));
}

void DispatchGroup::notify(const DispatchQueuePtr& queue, DispatchBlock block) {
    {
        std::lock_guard lock(mutex_);
        if (count_ > 0) {
            notifications_.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

bool DispatchGroup::wait(std::optional<Milliseconds> timeout) {
    std::unique_lock lock(mutex_);
    if (!timeout) {
        emptied_.wait(lock, [this] { return count_ == 0; });
        return true;
    }
    return waitFor(emptied_, lock, *timeout, [this] { return count_ == 0; });
}

void DispatchGroup::async(const DispatchQueuePtr& queue, DispatchBlock block) {
    enter();
    queue->async([this, block = std::move(block)] {
        block();
        leave();
    });
}

// MARK: - Semaphore

bool DispatchSemaphore::wait(std::optional<Milliseconds> timeout) {
    std::unique_lock lock(mutex_);
    const auto available = [this] { return value_ > 0; };
    if (!timeout) {
        available_.wait(lock, available);
    } else if (!waitFor(available_, lock, *timeout, available)) {
        return false;
    }
    --value_;
    return true;
}

void DispatchSemaphore::signal() {
    std::lock_guard lock(mutex_);
    ++value_;
    available_.notify_one();
}

// MARK: - Timer

struct DispatchTimer::State : std::enable_shared_from_this<DispatchTimer::State> {
    DispatchQueuePtr queue;
    Milliseconds interval;
    DispatchBlock handler;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> started{false};

    void schedule(Clock::time_point deadline) {
        std::weak_ptr<State> weak = shared_from_this();
        Scheduler::shared().at(deadline, [weak, deadline] {
            auto self = weak.lock();
            if (!self || self->cancelled) return;
            self->queue->async([weak] {
                auto state = weak.lock();
                if (state && !state->cancelled) state->handler();
            });
            self->schedule(deadline + self->interval);
        });
    }
};

DispatchTimer::DispatchTimer(DispatchQueuePtr queue, Milliseconds interval, DispatchBlock handler)
    : state_(std::make_shared<State>()) {
    state_->queue = std::move(queue);
    state_->interval = std::max(interval, Milliseconds(1));
    state_->handler = std::move(handler);
}

DispatchTimer::~DispatchTimer() { cancel(); }

void DispatchTimer::resume() {
    if (state_->cancelled || state_->started.exchange(true)) return;
    state_->schedule(Clock::now() + state_->interval);
}

void DispatchTimer::cancel() { state_->cancelled = true; }

bool DispatchTimer::isCancelled() const { return state_->cancelled; }

}  // namespace Platform
