#include "Platform/OperationQueue.h"

#include <QtGlobal>
#include <algorithm>
#include <exception>

namespace Platform {

// What a queue shares with its operations: they reach it weakly, so a queue that goes away releases what waits
// in it, while a running operation keeps itself alive.
struct Operation::QueueState {
    QString name;
    DispatchQueuePtr executor;
    mutable std::mutex mutex;
    std::vector<OperationPtr> operations;
};

Operation::~Operation() = default;

void Operation::addDependency(const std::shared_ptr<Operation>& operation) {
    if (!operation || operation.get() == this) return;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::waiting) return;
        if (std::find(dependencies_.begin(), dependencies_.end(), operation) != dependencies_.end()) return;
        dependencies_.push_back(operation);
    }
    std::lock_guard lock(operation->mutex_);
    operation->dependents_.push_back(weak_from_this());
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation) {
    {
        std::lock_guard lock(mutex_);
        std::erase(dependencies_, operation);
    }
    // The dependency keeps its weak entry: when it finishes, this operation has started already or still
    // waits for others, and either way its own state decides.
    startIfReady();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
    std::lock_guard lock(mutex_);
    return dependencies_;
}

bool Operation::readyLocked() const {
    // Dependencies are locked after their dependents, never the other way round.
    return std::all_of(dependencies_.begin(), dependencies_.end(),
                       [](const OperationPtr& dependency) { return dependency->isFinished(); });
}

bool Operation::isReady() const {
    std::lock_guard lock(mutex_);
    return readyLocked();
}

bool Operation::isExecuting() const {
    std::lock_guard lock(mutex_);
    return state_ == State::executing;
}

bool Operation::isFinished() const {
    std::lock_guard lock(mutex_);
    return state_ == State::finished;
}

bool Operation::waitUntilFinished(std::optional<Milliseconds> timeout) const {
    std::unique_lock lock(mutex_);
    const auto done = [this] { return state_ == State::finished; };
    if (!timeout) {
        finished_.wait(lock, done);
        return true;
    }
    return finished_.wait_for(lock, *timeout, done);
}

bool Operation::enqueue(const std::shared_ptr<QueueState>& queue) {
    {
        std::lock_guard lock(mutex_);
        if (queued_) return false;
        queue_ = queue;
        queued_ = true;
    }
    startIfReady();
    return true;
}

void Operation::startIfReady() {
    std::shared_ptr<QueueState> queue;
    {
        std::lock_guard lock(mutex_);
        if (!queued_ || state_ != State::waiting || !readyLocked()) return;
        queue = queue_.lock();
        if (!queue) return;
        state_ = State::executing;
    }
    queue->executor->async([self = shared_from_this()] { self->run(); });
}

void Operation::run() {
    try {
        main();
    } catch (const std::exception& error) {
        qWarning("An operation failed: %s", error.what());
        finish();
        return;
    } catch (...) {
        qWarning("An operation failed");
        finish();
        return;
    }
    if (!isAsynchronous()) finish();
}

void Operation::finish() {
    std::vector<std::weak_ptr<Operation>> dependents;
    std::shared_ptr<QueueState> queue;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::finished) return;
        state_ = State::finished;
        dependents.swap(dependents_);
        queue = queue_.lock();
    }
    finished_.notify_all();
    // Held by the caller or by the running block, so removing it from its queue does not end it here.
    const OperationPtr self = shared_from_this();
    if (queue) {
        std::lock_guard lock(queue->mutex);
        std::erase(queue->operations, self);
    }
    for (const std::weak_ptr<Operation>& weakDependent : dependents) {
        if (const OperationPtr dependent = weakDependent.lock()) dependent->startIfReady();
    }
}

std::shared_ptr<BlockOperation> BlockOperation::make(DispatchBlock block) {
    return std::shared_ptr<BlockOperation>(new BlockOperation(std::move(block)));
}

void BlockOperation::main() {
    if (block_) block_();
}

OperationQueue::OperationQueue(QString name, DispatchQueuePtr executor)
    : name_(std::move(name)), state_(std::make_shared<Operation::QueueState>()) {
    state_->name = name_;
    state_->executor = std::move(executor);
}

OperationQueue::~OperationQueue() = default;

void OperationQueue::addOperation(const OperationPtr& operation) {
    if (!operation) return;
    // Listed before it can start, so that its finish finds it in the list.
    {
        std::lock_guard lock(state_->mutex);
        if (std::find(state_->operations.begin(), state_->operations.end(), operation) != state_->operations.end())
            return;
        state_->operations.push_back(operation);
    }
    if (!operation->enqueue(state_)) {
        std::lock_guard lock(state_->mutex);
        std::erase(state_->operations, operation);
    }
}

size_t OperationQueue::operationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->operations.size();
}

}  // namespace Platform
