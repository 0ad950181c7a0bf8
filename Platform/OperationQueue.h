// Operations with dependencies, run by an operation queue: a queued operation starts once every operation it
// depends on has finished, and the queue runs ready operations side by side on a dispatch queue (the shared
// pool by default). Dependencies may cross queues and may name operations that are never queued.
#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/Dispatch.h"

namespace Platform {

class OperationQueue;

class Operation : public std::enable_shared_from_this<Operation> {
public:
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // This operation starts only after the other one has finished. Added once the operation has started, it
    // has no effect. Dependencies are held strongly.
    void addDependency(const std::shared_ptr<Operation>& operation);
    // An operation waiting only for this dependency starts at once, when it is queued.
    void removeDependency(const std::shared_ptr<Operation>& operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    // Every dependency has finished.
    bool isReady() const;
    bool isExecuting() const;
    bool isFinished() const;
    // Waits until the operation has finished; false when the time-out passed first. Never from a thread the
    // operation needs to finish.
    bool waitUntilFinished(std::optional<Milliseconds> timeout = std::nullopt) const;

protected:
    Operation() = default;
    // The operation's work, on the queue's thread. A synchronous operation has finished when it returns; an
    // asynchronous one when it calls finish(), from any thread.
    virtual void main() = 0;
    virtual bool isAsynchronous() const { return false; }
    void finish();

private:
    friend class OperationQueue;
    struct QueueState;
    enum class State { waiting, executing, finished };

    // False when the operation was queued before.
    bool enqueue(const std::shared_ptr<QueueState>& queue);
    // Starts the operation when it is queued, still waiting and ready.
    void startIfReady();
    void run();
    bool readyLocked() const;

    mutable std::mutex mutex_;
    mutable std::condition_variable finished_;
    std::vector<std::shared_ptr<Operation>> dependencies_;
    std::vector<std::weak_ptr<Operation>> dependents_;
    std::weak_ptr<QueueState> queue_;
    bool queued_ = false;
    State state_ = State::waiting;
};

using OperationPtr = std::shared_ptr<Operation>;

// An operation that runs one block.
class BlockOperation : public Operation {
public:
    static std::shared_ptr<BlockOperation> make(DispatchBlock block);

protected:
    explicit BlockOperation(DispatchBlock block) : block_(std::move(block)) {}
    void main() override;

private:
    DispatchBlock block_;
};

class OperationQueue {
public:
    // Operations run on the executor, the shared pool by default.
    explicit OperationQueue(QString name, DispatchQueuePtr executor = DispatchQueue::global());
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const QString& name() const { return name_; }
    // Keeps the operation until it has finished and starts it once it is ready. An operation is queued once;
    // a second time, or on a second queue, is ignored.
    void addOperation(const OperationPtr& operation);
    // The operations queued and not finished yet.
    size_t operationCount() const;

private:
    QString name_;
    std::shared_ptr<Operation::QueueState> state_;
};

}  // namespace Platform
