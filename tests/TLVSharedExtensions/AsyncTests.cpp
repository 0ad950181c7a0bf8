/*
 * Runs Task::doTask, the async collection operations and orElseAsync through a table of cases and
 * compares the lines each case leaves behind with an expected list, order included. A case starts
 * its operation with closures that note their calls in a Trace, then hands the future to
 * outcome(), which adds the last line and raises the flag that ends the case. The values and most
 * failures come from later() and failingLater(), which finish their futures on a worker thread
 * while the test keeps processing events. Trace and flag are captured by reference, so they must
 * outlive all of a case's closures.
 */
#include <gtest/gtest.h>

#include <QPromise>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

#include "Platform/Dispatch.h"
#include "TLVSharedExtensions/AsyncCollections.h"
#include "TLVSharedExtensions/Task.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestSupport.h"

using namespace TLVSharedExtensions;

namespace {

// What one case did, in order: the closures' calls and, last, the outcome.
class Trace {
public:
    // A call on another thread does not fail here: its line gets a suffix that no expected list
    // holds, so the comparison at the end of the case fails and shows which call it was.
    void note(const QString& line) {
        // Every closure runs where its caller does: on the main thread.
        lines_ << (QThread::currentThread() == QCoreApplication::instance()->thread() ? line : line + " (off main)");
    }
    // Futures handed out and not yet finished, when a closure starts: always 0, as no two closures overlap.
    std::shared_ptr<std::atomic<int>> open = std::make_shared<std::atomic<int>>(0);
    const QStringList& lines() const { return lines_; }

private:
    QStringList lines_;
};

// A value that arrives later, from a worker thread.
template <typename T>
QFuture<T> later(Trace& trace, T value) {
    // QPromise can be moved but not copied, so the queued closure shares it through a pointer,
    // which also keeps it alive after this function has returned.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    // Counted before the work is queued; otherwise the worker could take its one away first and
    // the count would pass through -1.
    ++*trace.open;
    // Captures the counter's pointer and not the trace, so the worker thread touches nothing but
    // the atomic and the promise.
    Platform::DispatchQueue::global()->async([promise, value, open = trace.open] {
        QThread::msleep(2);
        // Taken back before the future finishes. The next closure may start as soon as finish() is
        // called, and "map 2, open 0" would then read 1.
        --*open;
        promise->addResult(value);
        promise->finish();
    });
    return promise->future();
}

// The 0 is there only to be dropped: the conversion to QFuture<void> keeps the state of the future
// and loses its result.
QFuture<void> later(Trace& trace) { return QFuture<void>(later(trace, 0)); }

// A failure that arrives later, from a worker thread.
template <typename T>
QFuture<T> failingLater(const Platform::Error& error) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    Platform::DispatchQueue::global()->async([promise, error] {
        // The exception has to be stored before finish(), as a finished promise takes no more. No
        // result is added, so the same code serves failingLater<void> and failingLater<int>.
        promise->setException(TaskError(error));
        promise->finish();
    });
    return promise->future();
}

const Platform::Error diskFull("Disk", 28, QStringLiteral("The disk is full."),
                               {{Platform::NSFilePathErrorKey, QStringLiteral("/media/out")}});

QString text(int value) { return QString::number(value); }
// Without an overload of its own a bool would turn into an int and the trace would say "=> 0"
// instead of "=> false".
QString text(bool value) { return value ? "true" : "false"; }
QString text(const QList<int>& values) {
    QStringList items;
    for (int value : values) items << QString::number(value);
    return "[" + items.join(", ") + "]";
}
// A present value looks just like a plain int: mapping 4 to 5 gives "=> 5".
QString text(const std::optional<int>& value) { return value ? QString::number(*value) : "none"; }
// Domain, code and description, as in "Disk 28 The disk is full."; the file path in the error's
// dictionary is not shown.
QString text(const Platform::Error& error) {
    return QStringLiteral("%1 %2 %3").arg(error.domain()).arg(error.code()).arg(error.localizedDescription());
}

// Writes the future's outcome into the trace once it has finished; the case is over then.
template <typename T>
void outcome(Trace& trace, const QFuture<T>& future, bool& over) {
    whenFinished(future, [&trace, &over](QFuture<T> done) {
        // Asked first, because result() on a failed future would throw the stored exception out of
        // this closure.
        if (const std::exception_ptr failure = failureOf(done)) {
            // The void case needs a branch chosen at compile time, since QFuture<void> has no
            // result to hand to text().
            trace.note("failed: " + text(errorOf(failure)));
        } else if constexpr (std::is_void_v<T>) {
            trace.note("done");
        } else {
            trace.note("=> " + text(done.result()));
        }
        // Set last, so that the trace already holds the outcome when the waiting test sees the
        // flag.
        over = true;
    });
}

// doTask's closures, noting their calls and what they are given.
std::function<QFuture<void>()> operation(Trace& trace, std::function<QFuture<void>()> end) {
    // `end` is copied because the closure outlives this call. The note comes before end(), so an
    // operation that throws has left its line too.
    return [&trace, end] {
        trace.note("operation");
        return end();
    };
}
std::function<QFuture<void>(const Platform::Error&)> catchNoting(Trace& trace) {
    return [&trace](const Platform::Error& error) {
        // Says in words that the error equals diskFull, so a case can tell an error passed on
        // unchanged from one that was wrapped, which is written out in full.
        trace.note(error == diskFull ? "catch: that very error" : "catch: " + text(error));
        return later(trace);
    };
}
std::function<void()> completionNoting(Trace& trace) {
    return [&trace] { trace.note("completion"); };
}

struct Case {
    const char* name;
    // May return while `over` is still false; the futures it started go on using both references.
    std::function<void(Trace&, bool& over)> run;
    QStringList expected;
};

}  // namespace

TEST(AsyncOperations, Table) {
    const Case cases[] = {
        {"task that succeeds",
         [](Trace& t, bool& over) {
             outcome(t,
                     Task::doTask(std::nullopt, operation(t, [&t] { return later(t); }), catchNoting(t),
                                  completionNoting(t)),
                     over);
         },
         {"operation", "completion", "done"}},
        {"task that fails",
         [](Trace& t, bool& over) {
             // The caught failure does not reach the outer future, which ends in "done" after the
             // completion.
             outcome(t,
                     Task::doTask(Platform::QualityOfService::userInitiated,
                                  operation(t, [] { return failingLater<void>(diskFull); }), catchNoting(t),
                                  completionNoting(t)),
                     over);
         },
         {"operation", "catch: that very error", "completion", "done"}},
        {"task without completion",
         [](Trace& t, bool& over) {
             outcome(
                 t,
                 Task::doTask(std::nullopt, operation(t, [] { return failingLater<void>(diskFull); }), catchNoting(t)),
                 over);
         },
         {"operation", "catch: that very error", "done"}},
        {"task whose operation throws a runtime error",
         [](Trace& t, bool& over) {
             // Throws instead of returning a failed future. The return type must be spelled out,
             // since a body without a return statement would make the closure return void.
             const auto throwing = []() -> QFuture<void> { throw std::runtime_error("The reel name is too long."); };
             outcome(t, Task::doTask(std::nullopt, operation(t, throwing), catchNoting(t), completionNoting(t)), over);
         },
         {"operation", "catch: TLVSharedExtensions.TaskError 1 The reel name is too long.", "completion", "done"}},
        {"task whose operation fails later with a runtime error, and whose catch throws too",
         [](Trace& t, bool& over) {
             const auto failing = [] {
                 return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::out_of_range("No frame 900.")));
             };
             // Its own exception shows up nowhere in the expected lines: the completion still runs
             // and the task still ends in "done".
             const auto throwingCatch = [&t](const Platform::Error& error) -> QFuture<void> {
                 t.note("catch: " + text(error));
                 throw std::logic_error("and then this");
             };
             outcome(t, Task::doTask(std::nullopt, operation(t, failing), throwingCatch, completionNoting(t)), over);
         },
         {"operation", "catch: TLVSharedExtensions.TaskError 1 No frame 900.", "completion", "done"}},
        {"asyncMap doubles [1, 2, 3]",
         [](Trace& t, bool& over) {
             outcome(t,
                     asyncMap(QList<int>{1, 2, 3},
                              [&t](int x) {
                                  // An open count of 0 at each call shows that the elements are
                                  // taken one after the other, not all started at once.
                                  t.note(QStringLiteral("map %1, open %2").arg(x).arg(t.open->load()));
                                  return later(t, 2 * x);
                              }),
                     over);
         },
         {"map 1, open 0", "map 2, open 0", "map 3, open 0", "=> [2, 4, 6]"}},
        {"asyncMap failing on the second element",
         [](Trace& t, bool& over) {
             outcome(t,
                     asyncMap(QList<int>{1, 2, 3},
                              [&t](int x) {
                                  t.note(QStringLiteral("map %1").arg(x));
                                  // Element 3 has no line in the expected list: the failure of 2
                                  // ends the walk, and the result for 1 is dropped.
                                  return x == 2 ? failingLater<int>(diskFull) : later(t, x);
                              }),
                     over);
         },
         {"map 1", "map 2", "failed: Disk 28 The disk is full."}},
        {"asyncCompactMap leaving out the second",
         [](Trace& t, bool& over) {
             outcome(t,
                     asyncCompactMap(
                         std::vector<int>{1, 2, 3},
                         [&t](int x) { return later(t, x == 2 ? std::optional<int>() : std::optional<int>(10 * x)); }),
                     over);
         },
         {"=> [10, 30]"}},
        {"asyncFlatMap",
         [](Trace& t, bool& over) {
             // Parentheses matter: QList<int>(3, 3) is three threes, while braces would make a
             // list of two.
             outcome(t, asyncFlatMap(QList<int>{1, 2, 3}, [&t](int x) { return later(t, QList<int>(x, x)); }), over);
         },
         {"=> [1, 2, 2, 3, 3, 3]"}},
        {"asyncForEach",
         [](Trace& t, bool& over) {
             outcome(t,
                     asyncForEach(QList<int>{1, 2},
                                  [&t](int x) {
                                      t.note(QStringLiteral("visit %1").arg(x));
                                      return later(t);
                                  }),
                     over);
         },
         {"visit 1", "visit 2", "done"}},
        {"asyncAllSatisfy over [true, false, true]",
         [](Trace& t, bool& over) {
             outcome(t,
                     asyncAllSatisfy(QList<bool>{true, false, true},
                                     [&t](bool b) {
                                         // Expected twice for three elements, as the false in
                                         // second place settles the answer.
                                         t.note("predicate");
                                         return later(t, b);
                                     }),
                     over);
         },
         {"predicate", "predicate", "=> false"}},
        {"asyncAllSatisfy over nothing",
         [](Trace& t, bool& over) {
             outcome(t, asyncAllSatisfy(QList<bool>{}, [&t](bool b) { return later(t, b); }), over);
         },
         {"=> true"}},
        {"asyncMap over nothing",
         [](Trace& t, bool& over) { outcome(t, asyncMap(QList<int>{}, [&t](int x) { return later(t, x); }), over); },
         {"=> []"}},
        {"asyncMap of an absent value",
         [](Trace& t, bool& over) {
             outcome(t,
                     asyncMap(std::optional<int>(),
                              [&t](int x) {
                                  // Must not appear in the trace: an absent value passes through
                                  // without the closure being called.
                                  t.note("transform");
                                  return later(t, x);
                              }),
                     over);
         },
         {"=> none"}},
        {"asyncMap of a present value",
         [](Trace& t, bool& over) {
             outcome(t,
                     asyncMap(std::optional<int>(4),
                              [&t](int x) {
                                  t.note("transform");
                                  return later(t, x + 1);
                              }),
                     over);
         },
         {"transform", "=> 5"}},
        {"?? of an absent value",
         [](Trace& t, bool& over) {
             outcome(t,
                     orElseAsync(std::optional<int>(),
                                 [&t] {
                                     t.note("fallback");
                                     return later(t, 7);
                                 }),
                     over);
         },
         {"fallback", "=> 7"}},
        {"?? of a present value",
         [](Trace& t, bool& over) {
             outcome(t,
                     orElseAsync(std::optional<int>(3),
                                 [&t] {
                                     // Not expected here, since a present value leaves the
                                     // fallback uncalled.
                                     t.note("fallback");
                                     return later(t, 7);
                                 }),
                     over);
         },
         {"=> 3"}},
        {"?? whose fallback fails",
         [](Trace& t, bool& over) {
             outcome(t, orElseAsync(std::optional<int>(), [] { return failingLater<int>(diskFull); }), over);
         },
         {"failed: Disk 28 The disk is full."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        bool over = false;
        c.run(trace, over);
        // ASSERT and not EXPECT: a case that never ends has only half a trace to compare, so the
        // test stops here.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return over; }, 20000));
        EXPECT_EQ(trace.lines(), c.expected);
    }
}
