// Application events and the process-wide listener that hands each raised event, with the data of that
// occurrence, to the handlers registered for it, one after the other. The core raises events through the
// two bridge classes at the end (EventListenerForKern, AppEventForKern).
#pragma once

#include <QHash>
#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ZEVEventScripting {

// The data of one occurrence: text keys, values of any kind (the core passes texts).
using EventInfo = QVariantMap;

// A named thing that happens in the application. Every construction draws a new id, so two events built
// separately are never equal; copies are.
class AppEvent {
public:
    AppEvent(QString title, QString info);

    const QUuid& id() const { return id_; }
    const QString& title() const { return title_; }
    // When the event fires, in one line; not the data of an occurrence.
    const QString& info() const { return info_; }

    bool operator==(const AppEvent& other) const = default;

    // The application's two events, each made once on first use (the application module defines them).
    static const AppEvent& vlrStarted();
    static const AppEvent& vlrFileConversionCompleted();

private:
    QUuid id_;
    QString title_;
    QString info_;
};

inline size_t qHash(const AppEvent& event, size_t seed = 0) { return qHash(event.id(), seed); }

// Reacts to events. handle() runs on the worker thread of the dispatch and may block (a script run); the
// next handler of that dispatch starts when it returns. A handler reports its own failures.
class AppEventHandler {
public:
    virtual ~AppEventHandler() = default;
    virtual void handle(const AppEvent& event, const EventInfo& info) = 0;
};

using AppEventHandlerPtr = std::shared_ptr<AppEventHandler>;

// The handlers of each event, in the order they were added. Lists hold their handlers strongly; handlers
// are told apart by identity. Safe to use from any thread.
class AppEventHandlerManager {
public:
    // Appends the handler to the event's list unless that very handler is already in it.
    void add(AppEventHandlerPtr handler, const AppEvent& event);
    // Removes every occurrence of the handler; an emptied list stays as an empty list.
    void remove(const AppEventHandlerPtr& handler, const AppEvent& event);

    // A copy of the event's list, empty when it has none.
    std::vector<AppEventHandlerPtr> handlers(const AppEvent& event) const;
    QHash<AppEvent, std::vector<AppEventHandlerPtr>> lookup() const;

private:
    mutable std::mutex mutex_;
    QHash<AppEvent, std::vector<AppEventHandlerPtr>> lookup_;
};

class AppEventListener {
public:
    // The process-wide listener, never destroyed.
    static AppEventListener& shared();

    AppEventHandlerManager& handlers() { return handlers_; }

    // Calls every handler registered for the event, in list order, each after the previous one returned.
    // The list is copied first, so registrations made meanwhile do not affect this dispatch. Blocks until
    // the last handler has returned.
    void triggerEvent(const AppEvent& event, const EventInfo& info);

private:
    AppEventHandlerManager handlers_;
};

}  // namespace ZEVEventScripting

// One event wrapped so that the core can hold and pass it.
class AppEventForKern {
public:
    explicit AppEventForKern(ZEVEventScripting::AppEvent zibelValue) : zibelValue_(std::move(zibelValue)) {}
    AppEventForKern() = delete;

    const ZEVEventScripting::AppEvent& zibelValue() const { return zibelValue_; }

    // The application's two events, each one shared wrapper made on first use (the application module
    // defines them).
    static std::shared_ptr<const AppEventForKern> vlrStarted();
    static std::shared_ptr<const AppEventForKern> vlrFileConversionCompleted();

private:
    const ZEVEventScripting::AppEvent zibelValue_;
};

using AppEventForKernPtr = std::shared_ptr<const AppEventForKern>;

// How the core raises events.
class EventListenerForKern {
public:
    EventListenerForKern() = delete;

    // Dispatches to the shared listener and blocks until every handler has returned.
    static void trigger(const AppEventForKern& event, const ZEVEventScripting::EventInfo& info);

    // Returns at once. A task on the worker pool dispatches the event to the shared listener and then calls
    // the completion handler once, on that worker thread. Each call is its own task, so events raised
    // together are handled side by side.
    static void triggerWithEventInfoCompletionHandler(AppEventForKernPtr event, const QVariantMap& info,
                                                      std::function<void()> completionHandler);
};
