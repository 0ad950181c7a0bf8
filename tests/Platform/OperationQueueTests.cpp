#include <gtest/gtest.h>

#include <QStringList>
#include <mutex>
#include <thread>

#include "Platform/OperationQueue.h"

using namespace Platform;

namespace {

constexpr Milliseconds kWait{10000};

// Records the order in which operations ran.
class Journal {
public:
    void note(const QString& name) {
        std::lock_guard lock(mutex_);
        entries_ << name;
    }
    QStringList entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    QStringList entries_;
};

// An operation that runs until the test lets it go.
class HeldOperation : public Operation {
public:
    static std::shared_ptr<HeldOperation> make(Journal& journal, QString name) {
        return std::shared_ptr<HeldOperation>(new HeldOperation(journal, std::move(name)));
    }
    void release() { gate_.signal(); }
    bool started() { return started_.wait(kWait); }

protected:
    HeldOperation(Journal& journal, QString name) : journal_(journal), name_(std::move(name)) {}
    void main() override {
        started_.signal();
        gate_.wait();
        journal_.note(name_);
    }

private:
    Journal& journal_;
    QString name_;
    DispatchSemaphore gate_{0};
    DispatchSemaphore started_{0};
};

// Finishes when told to, from any thread, after its main has returned.
class AsynchronousOperation : public Operation {
public:
    static std::shared_ptr<AsynchronousOperation> make() {
        return std::shared_ptr<AsynchronousOperation>(new AsynchronousOperation);
    }
    void complete() { finish(); }

protected:
    void main() override {}
    bool isAsynchronous() const override { return true; }
};

OperationPtr noting(Journal& journal, const QString& name) {
    return BlockOperation::make([&journal, name] { journal.note(name); });
}

}  // namespace

// C and M start together, K waits for C, W waits for M only: a slow C holds back K but not W.
TEST(OperationQueue, AnOperationStartsOnceEachOfItsDependenciesHasFinished) {
    OperationQueue queue(QStringLiteral("test.graph"));
    Journal journal;
    const auto c = HeldOperation::make(journal, "C");
    const OperationPtr k = noting(journal, "K");
    const OperationPtr m = noting(journal, "M");
    const OperationPtr w = noting(journal, "W");
    queue.addOperation(c);
    k->addDependency(c);
    queue.addOperation(k);
    queue.addOperation(m);
    w->addDependency(m);
    queue.addOperation(w);

    ASSERT_TRUE(c->started());
    ASSERT_TRUE(w->waitUntilFinished(kWait));
    EXPECT_FALSE(k->isReady());
    EXPECT_FALSE(k->isExecuting() || k->isFinished());
    // M and W leave the queue just after they tell their finish.
    for (int i = 0; i < 1000 && queue.operationCount() > 2; ++i) std::this_thread::sleep_for(Milliseconds(5));
    EXPECT_EQ(queue.operationCount(), 2u) << "C runs, K waits";
    c->release();
    ASSERT_TRUE(k->waitUntilFinished(kWait));
    const QStringList order = journal.entries();
    EXPECT_LT(order.indexOf("M"), order.indexOf("W"));
    EXPECT_LT(order.indexOf("C"), order.indexOf("K"));
    EXPECT_EQ(order.size(), 4);
    // Its finish is told before the queue lets it go.
    for (int i = 0; i < 1000 && queue.operationCount() > 0; ++i) std::this_thread::sleep_for(Milliseconds(5));
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, DependenciesMayBeRemovedCrossQueuesOrNeverBeQueued) {
    Journal journal;
    OperationQueue first(QStringLiteral("test.first"));
    OperationQueue second(QStringLiteral("test.second"));

    // A dependency removed while it still runs lets the waiting operation go at once.
    const auto slow = HeldOperation::make(journal, "slow");
    const OperationPtr waiting = noting(journal, "waiting");
    waiting->addDependency(slow);
    first.addOperation(slow);
    first.addOperation(waiting);
    ASSERT_TRUE(slow->started());
    EXPECT_FALSE(waiting->isFinished());
    waiting->removeDependency(slow);
    ASSERT_TRUE(waiting->waitUntilFinished(kWait));
    slow->release();
    ASSERT_TRUE(slow->waitUntilFinished(kWait));

    // A dependency on another queue, finished by an asynchronous operation's own call.
    const auto asynchronous = AsynchronousOperation::make();
    const OperationPtr after = noting(journal, "after");
    after->addDependency(asynchronous);
    second.addOperation(after);
    first.addOperation(asynchronous);
    first.addOperation(asynchronous);  // a second time changes nothing
    second.addOperation(asynchronous);
    EXPECT_FALSE(after->waitUntilFinished(Milliseconds(100))) << "main returned, but the operation has not finished";
    asynchronous->complete();
    ASSERT_TRUE(after->waitUntilFinished(kWait));

    // A dependency never queued holds its dependent until it is removed.
    const OperationPtr never = noting(journal, "never");
    const OperationPtr held = noting(journal, "held");
    held->addDependency(never);
    second.addOperation(held);
    EXPECT_FALSE(held->waitUntilFinished(Milliseconds(100)));
    held->removeDependency(never);
    ASSERT_TRUE(held->waitUntilFinished(kWait));
    EXPECT_EQ(journal.entries(), (QStringList{"waiting", "slow", "after", "held"}));
}
