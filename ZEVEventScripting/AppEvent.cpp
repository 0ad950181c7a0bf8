#include "ZEVEventScripting/AppEvent.h"

#include <algorithm>

#include "Platform/Dispatch.h"

namespace ZEVEventScripting {

AppEvent::AppEvent(QString title, QString info)
    : id_(QUuid::createUuid()), title_(std::move(title)), info_(std::move(info)) {}

void AppEventHandlerManager::add(AppEventHandlerPtr handler, const AppEvent& event) {
    std::lock_guard lock(mutex_);
    auto& list = lookup_[event];
    if (std::find(list.begin(), list.end(), handler) == list.end()) list.push_back(std::move(handler));
}

void AppEventHandlerManager::remove(const AppEventHandlerPtr& handler, const AppEvent& event) {
    std::lock_guard lock(mutex_);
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
    for (const AppEventHandlerPtr& handler : handlers_.handlers(event)) handler->handle(event, info);
}

}  // namespace ZEVEventScripting

void EventListenerForKern::trigger(const AppEventForKern& event, const ZEVEventScripting::EventInfo& info) {
    ZEVEventScripting::AppEventListener::shared().triggerEvent(event.zibelValue(), info);
}

void EventListenerForKern::triggerWithEventInfoCompletionHandler(AppEventForKernPtr event, const QVariantMap& info,
                                                                 std::function<void()> completionHandler) {
    Platform::DispatchQueue::global()->async(
        [event = std::move(event), info, completionHandler = std::move(completionHandler)]() mutable {
            if (event) trigger(*event, info);
            event.reset();
            if (completionHandler) completionHandler();
        });
}
