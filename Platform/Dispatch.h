// Dispatch queues, groups, semaphores and timers: the work-scheduling model the core is written against.
// Serial queues run one block at a time in submission order; concurrent queues run blocks on a shared worker
// pool bounded by the thread budget, all at once or at most a given number at once; the main queue is the Qt
// main thread.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Platform {

using DispatchBlock = std::function<void()>;
using Milliseconds = std::chrono::milliseconds;

// Thrown by sync when the queue cannot run the block at all (the main queue before the application object
// exists).
class DispatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Quality of service is kept for the callers' sake; every queue shares one pool here.
enum class QualityOfService { background, utility, defaultQoS, userInitiated, userInteractive };

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { serial, concurrent, main };

    static std::shared_ptr<DispatchQueue> serial(const QString& label,
                                                 QualityOfService qos = QualityOfService::defaultQoS);
    static std::shared_ptr<DispatchQueue> concurrent(const QString& label,
                                                     QualityOfService qos = QualityOfService::defaultQoS);
    // A concurrent queue that runs at most `width` of its blocks at once (at least 1), started in submission
    // order; the others wait in the queue, not in the shared pool, so that a burst of thousands of blocks
    // neither holds the pool's workers nor waits ahead of other queues' blocks.
    static std::shared_ptr<DispatchQueue> concurrent(const QString& label, int width,
                                                     QualityOfService qos = QualityOfService::defaultQoS);
    // The process-wide concurrent queue.
    static std::shared_ptr<DispatchQueue> global(QualityOfService qos = QualityOfService::defaultQoS);
    // The Qt main thread. Blocks run from its event loop. Blocks sent before the application object exists
    // are kept and run, in order, once it does.
    static std::shared_ptr<DispatchQueue> main();
    // The queue whose block is running on this thread, or null.
    static DispatchQueue* current();

    ~DispatchQueue();

    const QString& label() const { return label_; }
    Kind kind() const { return kind_; }
    // True while the calling thread runs a block of this queue (for the main queue: is the main thread).
    bool isCurrent() const;

    // An exception that leaves the block is logged and goes no further.
    void async(DispatchBlock block);
    // Runs the block on this queue and waits for it; an exception that leaves the block reaches the caller.
    // Called from a block of the same serial queue (or from the main thread for the main queue) it runs
    // inline instead of deadlocking. On the main queue before the application object exists it throws
    // DispatchError: nothing could run the block while the caller waits.
    void sync(const DispatchBlock& block);
    void after(Milliseconds delay, DispatchBlock block);

    // Runs the oldest waiting block of the main queue; called by the main thread's event pump.
    static void runNextMainQueueBlock();

private:
    friend struct MainQueueHooks;
    DispatchQueue(QString label, Kind kind, int width = 0);
    void drain();
    void runNextMainBlock();
    void runBlock(const DispatchBlock& block);

    QString label_;
    Kind kind_;
    std::mutex mutex_;
    // Serial queues and those of a width: the most blocks run at once (0: no limit, the pool runs them).
    int width_ = 0;
    std::deque<DispatchBlock> pending_;  // serial, main and width-limited queues
    int draining_ = 0;                   // workers that take this queue's blocks one after the other
};

using DispatchQueuePtr = std::shared_ptr<DispatchQueue>;

// Runs the block on the Qt main thread, inline when already there.
void runOnMainThread(DispatchBlock block);

class DispatchGroup {
public:
    void enter();
    void leave();
    // Runs the block on the queue once every entered block has left; at once when nothing is entered.
    void notify(const DispatchQueuePtr& queue, DispatchBlock block);
    // Waits until the group is empty. Returns false on time-out.
    bool wait(std::optional<Milliseconds> timeout = std::nullopt);
    // enter, run the block on the queue, leave (also when the block throws).
    void async(const DispatchQueuePtr& queue, DispatchBlock block);

private:
    std::mutex mutex_;
    std::condition_variable emptied_;
    long count_ = 0;
    std::vector<std::pair<DispatchQueuePtr, DispatchBlock>> notifications_;
};

class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value) : value_(value) {}
    // Takes one unit. Returns false when the time-out passed first.
    bool wait(std::optional<Milliseconds> timeout = std::nullopt);
    void signal();

private:
    std::mutex mutex_;
    std::condition_variable available_;
    long value_;
};

// A repeating timer whose handler runs on a queue. The handler stops being called after cancel() or
// destruction; a handler already dispatched may still run once.
class DispatchTimer {
public:
    DispatchTimer(DispatchQueuePtr queue, Milliseconds interval, DispatchBlock handler);
    ~DispatchTimer();
    DispatchTimer(const DispatchTimer&) = delete;
    DispatchTimer& operator=(const DispatchTimer&) = delete;

    // The first call comes one interval after resume().
    void resume();
    void cancel();
    bool isCancelled() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A share of one turn of the main thread's event loop, for work spread over turns so that the loop runs again
// soon (thousands of list items taken in, a few a turn): over() says when the share is spent, reading the clock
// every few steps. Every such work takes the same share, so that a turn holds them all and stays short.
class MainThreadSlice {
public:
    static constexpr Milliseconds length{2};

    MainThreadSlice() : end_(std::chrono::steady_clock::now() + length) {}
    bool over() { return ++steps_ % 8 == 0 && std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
    int steps_ = 0;
};

// A block that runs once per flag across threads.
using DispatchOnceFlag = std::once_flag;
template <typename F>
void dispatchOnce(DispatchOnceFlag& flag, F&& block) {
    std::call_once(flag, std::forward<F>(block));
}

}  // namespace Platform
