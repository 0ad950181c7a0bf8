/*
 * Delivers application events to their registered handlers. A call from the core passes through
 * EventListenerForKern to the shared AppEventListener, which takes a copy of the event's list from
 * its manager and calls handle() on the entries in turn. The blocking path runs on the caller's
 * thread; the other copies the event data and runs on the global queue. The manager's table is
 * shared between threads, and its mutex is held for the table access, not while handlers run.
 */
#include "ZEVEventScripting/AppEvent.h"

#include <algorithm>

#include "Platform/Dispatch.h"

namespace ZEVEventScripting {
namespace {

// Building from pointer and size allocates new storage, where a plain QString copy would share the
// old one.
QString detachedText(const QString& text) { return QString(text.constData(), text.size()); }

QVariantMap detachedMap(const QVariantMap& original);

// A copy that shares no data with the original. Part of the reference counting of Qt's shared values runs
// inside Qt's library, out of the thread sanitizer's sight, so event data handed to a worker thread is
// copied whole rather than shared with the caller.
QVariant detached(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QString:
            return detachedText(value.toString());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return QByteArray(bytes.constData(), bytes.size());
        }
        case QMetaType::QStringList: {
            QStringList texts;
            for (const QString& text : value.toStringList()) texts.append(detachedText(text));
            return texts;
        }
        case QMetaType::QVariantList: {
            QVariantList list;
            // Elements go back through detached(), so a text in a map in a list is copied as well.
            for (const QVariant& element : value.toList()) list.append(detached(element));
            return list;
        }
        case QMetaType::QVariantMap:
            return detachedMap(value.toMap());
        default:
            return value;
    }
}

QVariantMap detachedMap(const QVariantMap& original) {
    QVariantMap map;
    for (auto it = original.cbegin(); it != original.cend(); ++it)
        map.insert(detachedText(it.key()), detached(it.value()));
    return map;
}

}  // namespace

AppEvent::AppEvent(QString title, QString info)
    : id_(QUuid::createUuid()), title_(std::move(title)), info_(std::move(info)) {}

void AppEventHandlerManager::add(AppEventHandlerPtr handler, const AppEvent& event) {
    std::lock_guard lock(mutex_);
    auto& list = lookup_[event];
    if (std::find(list.begin(), list.end(), handler) == list.end()) list.push_back(std::move(handler));
}

void AppEventHandlerManager::remove(const AppEventHandlerPtr& handler, const AppEvent& event) {
    std::lock_guard lock(mutex_);
    // Uses find() because operator[] would add an empty list for an event that never had a
    // handler.
    auto found = lookup_.find(event);
    if (found == lookup_.end()) return;
    std::erase(found.value(), handler);
}

std::vector<AppEventHandlerPtr> AppEventHandlerManager::handlers(const AppEvent& event) const {
    std::lock_guard lock(mutex_);
    return lookup_.value(event);
}

QHash<AppEvent, std::vector<AppEventHandlerPtr>> AppEventHandlerManager::lookup() const {
    std::lock_guard lock(mutex_);
    return lookup_;
}

AppEventListener& AppEventListener::shared() {
    static auto* listener = new AppEventListener;  // lives for the whole process
    return *listener;
}

void AppEventListener::triggerEvent(const AppEvent& event, const EventInfo& info) {
    // The manager's lock is free again before the first handle(), so a handler may add or remove
    // handlers without deadlock.
    for (const AppEventHandlerPtr& handler : handlers_.handlers(event)) handler->handle(event, info);
}

}  // namespace ZEVEventScripting

void EventListenerForKern::trigger(const AppEventForKern& event, const ZEVEventScripting::EventInfo& info) {
    ZEVEventScripting::AppEventListener::shared().triggerEvent(event.zibelValue(), info);
}

void EventListenerForKern::triggerWithEventInfoCompletionHandler(AppEventForKernPtr event, const QVariantMap& info,
                                                                 std::function<void()> completionHandler) {
    // The capture is evaluated before async() is entered, so the copy is made on the caller's
    // thread.
    Platform::DispatchQueue::global()->async([event = std::move(event), info = ZEVEventScripting::detachedMap(info),
                                              completionHandler = std::move(completionHandler)]() mutable {
        if (event) trigger(*event, info);
        // The task drops its hold on the event before it reports completion. A null event skips
        // the dispatch, but completion is still reported.
        event.reset();
        if (completionHandler) completionHandler();
    });
}
