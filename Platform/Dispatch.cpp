#include "Platform/Dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <algorithm>
#include <exception>
#include <map>
#include <thread>

#include "Platform/ThreadBudget.h"

namespace Platform {
namespace {

using Clock = std::chrono::steady_clock;

thread_local DispatchQueue* tlsCurrentQueue = nullptr;

// Longer waits are cut to this, so that adding a caller's time-out to the clock cannot overflow.
constexpr Clock::duration kLongestWait = std::chrono::hours(24 * 365);

// Timed waits run on the steady clock, so a jump of the wall clock neither cuts them short nor stretches them.
// Under ThreadSanitizer they take a system-clock deadline instead: the steady-clock wait of this toolchain's
// standard library goes through a call the sanitizer does not intercept, which hides the lock hand-over and
// reports races that are not there.
template <typename Predicate>
bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Clock::duration timeout,
             Predicate predicate) {
    timeout = std::min(timeout, kLongestWait);
#if defined(__SANITIZE_THREAD__)
    return condition.wait_until(lock, std::chrono::system_clock::now() + timeout, predicate);
#else
    return condition.wait_until(lock, Clock::now() + timeout, predicate);
#endif
}

void waitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
#if defined(__SANITIZE_THREAD__)
    condition.wait_until(lock, std::chrono::system_clock::now() + (deadline - Clock::now()));
#else
    condition.wait_until(lock, deadline);
#endif
}

// Sets the running queue for the length of one block, restoring the outer one for nested runs.
class CurrentQueueScope {
public:
    explicit CurrentQueueScope(DispatchQueue* queue) : saved_(tlsCurrentQueue) { tlsCurrentQueue = queue; }
    ~CurrentQueueScope() { tlsCurrentQueue = saved_; }

private:
    DispatchQueue* saved_;
};

thread_local bool tlsPoolWorker = false;

// Worker threads shared by every queue. At most workerPoolLimit() workers run blocks at once, so a burst of
// blocks queues up instead of starting a thread each. Blocks may wait on one another (a semaphore, a group,
// a sync), so a worker that waits in one of those gives its place to another while it waits; waiting workers
// count only against a ceiling of kCeilingFactor times the limit. Idle workers retire after a while.
class WorkerPool {
public:
    static WorkerPool& shared() {
        static auto* pool = new WorkerPool;  // never destroyed: workers may outlive static destruction
        return *pool;
    }

    void submit(DispatchBlock task) {
        bool atCeiling = false;
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            atCeiling = !provideWorker();
        }
        if (atCeiling) warnAtCeiling();
    }

    // Called on a worker around a wait for other blocks.
    void park() {
        bool atCeiling = false;
        {
            std::lock_guard lock(mutex_);
            --running_;
            ++parked_;
            atCeiling = !provideWorker();
        }
        if (atCeiling) warnAtCeiling();
    }

    void unpark() {
        std::lock_guard lock(mutex_);
        --parked_;
        ++running_;  // may pass the limit for a moment; no worker takes a new block until it is back under
    }

private:
    static constexpr int kCeilingFactor = 4;
    static constexpr auto kIdleRetirement = std::chrono::seconds(15);

    WorkerPool() : runLimit_(std::max(1, workerPoolLimit())), threadCeiling_(runLimit_ * kCeilingFactor) {}

    // Wakes an idle worker or starts one for a queued block while fewer than the limit run. False when a
    // worker was wanted but the ceiling stopped it.
    bool provideWorker() {
        if (tasks_.empty() || running_ >= runLimit_) return true;
        const bool moreBlocksThanIdleWorkers = static_cast<long>(tasks_.size()) > idle_;
        if (moreBlocksThanIdleWorkers && running_ + idle_ < runLimit_) {
            if (threads_ < threadCeiling_) {
                ++threads_;
                ++idle_;  // a starting worker counts as idle until it takes a block
                std::thread([this] { work(); }).detach();
                return true;
            }
            if (idle_ == 0) return false;
        }
        if (idle_ > 0) wake_.notify_one();
        return true;
    }

    void warnAtCeiling() {
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true)) {
            qWarning("Dispatch: %d worker threads exist and the waiting ones hold them; blocks wait for a free worker",
                     threadCeiling_);
        }
    }

    void work() {
        tlsPoolWorker = true;
        std::unique_lock lock(mutex_);
        for (;;) {
            const bool woke =
                waitFor(wake_, lock, kIdleRetirement, [this] { return !tasks_.empty() && running_ < runLimit_; });
            --idle_;
            if (!woke) {
                --threads_;
                return;
            }
            DispatchBlock task = std::move(tasks_.front());
            tasks_.pop_front();
            ++running_;
            provideWorker();  // more queued blocks may use another worker
            lock.unlock();
            task();
            task = nullptr;  // release captures before taking the lock again
            lock.lock();
            --running_;
            ++idle_;
        }
    }

    const int runLimit_;
    const int threadCeiling_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<DispatchBlock> tasks_;
    long idle_ = 0;    // workers waiting for a block, or starting
    int running_ = 0;  // workers running a block and not parked
    int parked_ = 0;   // workers running a block that waits for other blocks
    int threads_ = 0;
};

// Parks the calling worker for the length of a wait for other blocks; does nothing on other threads.
class ParkedWhileWaiting {
public:
    ParkedWhileWaiting() : parked_(tlsPoolWorker) {
        if (parked_) WorkerPool::shared().park();
    }
    ~ParkedWhileWaiting() {
        if (parked_) WorkerPool::shared().unpark();
    }
    ParkedWhileWaiting(const ParkedWhileWaiting&) = delete;
    ParkedWhileWaiting& operator=(const ParkedWhileWaiting&) = delete;

private:
    const bool parked_;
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
                waitUntil(changed_, lock, first->first.first);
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
    static MainQueuePump* shared(const QCoreApplication* app) {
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

void logUncaughtException(const QString& label, std::exception_ptr exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        qCritical("Uncaught exception in a block on queue %s: %s", qPrintable(label), e.what());
    } catch (...) {
        qCritical("Uncaught exception in a block on queue %s", qPrintable(label));
    }
}

}  // namespace

// Blocks sent to the main queue before the application object exists wait in its list; the application's
// constructor calls this to ask the main thread for each of them.
struct MainQueueHooks {
    static void applicationCreated() {
        const QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) return;
        DispatchQueue& queue = *DispatchQueue::main();
        size_t kept = 0;
        {
            std::lock_guard lock(queue.mutex_);
            kept = queue.pending_.size();
        }
        // A block sent meanwhile from another thread has posted its own event; one event too many only
        // finds the list empty.
        for (size_t i = 0; i < kept; ++i) MainQueuePump::shared(app)->post();
    }
};

namespace {
[[maybe_unused]] const bool mainQueueHookAdded = (qAddPreRoutine(&MainQueueHooks::applicationCreated), true);
}  // namespace

DispatchQueue::DispatchQueue(QString label, Kind kind, int width)
    : label_(std::move(label)), kind_(kind), width_(kind == Kind::serial ? 1 : width) {}

DispatchQueue::~DispatchQueue() = default;

DispatchQueuePtr DispatchQueue::serial(const QString& label, QualityOfService) {
    return DispatchQueuePtr(new DispatchQueue(label, Kind::serial));
}

DispatchQueuePtr DispatchQueue::concurrent(const QString& label, QualityOfService) {
    return DispatchQueuePtr(new DispatchQueue(label, Kind::concurrent));
}

DispatchQueuePtr DispatchQueue::concurrent(const QString& label, int width, QualityOfService) {
    return DispatchQueuePtr(new DispatchQueue(label, Kind::concurrent, std::max(1, width)));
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
    } catch (...) {
        logUncaughtException(label_, std::current_exception());
    }
}

void DispatchQueue::async(DispatchBlock block) {
    switch (kind_) {
        case Kind::main: {
            // Blocks travel through our own locked list; the posted event only asks the main thread to
            // run the next one. This keeps the hand-over visible to the thread sanitizer. Without an
            // application object the block waits in the list until the application's constructor asks for it.
            const QCoreApplication* app = nullptr;
            {
                std::lock_guard lock(mutex_);
                pending_.push_back(std::move(block));
                app = QCoreApplication::instance();
            }
            if (app != nullptr) MainQueuePump::shared(app)->post();
            return;
        }
        case Kind::concurrent:
            if (width_ == 0) {
                WorkerPool::shared().submit(
                    [self = shared_from_this(), block = std::move(block)] { self->runBlock(block); });
                return;
            }
            [[fallthrough]];
        case Kind::serial: {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(block));
            if (draining_ >= width_) return;
            ++draining_;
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
                --draining_;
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
        CurrentQueueScope scope(this);
        block();
        return;
    }
    if (kind_ == Kind::main && QCoreApplication::instance() == nullptr) {
        qCritical("A block was sent synchronously to the main queue before the application object exists");
        throw DispatchError("The main queue cannot run a block before the application object exists.");
    }
    struct Completion {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::exception_ptr exception;
    };
    auto completion = std::make_shared<Completion>();
    async([&block, completion] {
        std::exception_ptr exception;
        try {
            block();
        } catch (...) {
            exception = std::current_exception();
        }
        std::lock_guard lock(completion->mutex);
        completion->exception = exception;
        completion->done = true;
        completion->finished.notify_all();
    });
    {
        std::unique_lock lock(completion->mutex);
        if (!completion->done) {
            ParkedWhileWaiting parked;
            completion->finished.wait(lock, [&] { return completion->done; });
        }
    }
    if (completion->exception) std::rethrow_exception(completion->exception);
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
    const auto empty = [this] { return count_ == 0; };
    if (empty()) return true;
    if (timeout && timeout->count() <= 0) return false;
    ParkedWhileWaiting parked;
    if (!timeout) {
        emptied_.wait(lock, empty);
        return true;
    }
    return waitFor(emptied_, lock, *timeout, empty);
}

void DispatchGroup::async(const DispatchQueuePtr& queue, DispatchBlock block) {
    enter();
    // A block that throws is logged before it leaves the group, so whoever waits for the group finds its
    // message written (and a process that ends after the wait never cuts the message short).
    queue->async([this, label = queue->label(), block = std::move(block)] {
        try {
            block();
        } catch (...) {
            logUncaughtException(label, std::current_exception());
        }
        leave();
    });
}

// MARK: - Semaphore

bool DispatchSemaphore::wait(std::optional<Milliseconds> timeout) {
    std::unique_lock lock(mutex_);
    const auto available = [this] { return value_ > 0; };
    if (!available()) {
        if (timeout && timeout->count() <= 0) return false;
        ParkedWhileWaiting parked;
        if (!timeout) {
            available_.wait(lock, available);
        } else if (!waitFor(available_, lock, *timeout, available)) {
            return false;
        }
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
