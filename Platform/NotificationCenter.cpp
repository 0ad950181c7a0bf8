#include "Platform/NotificationCenter.h"

namespace Platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter;  // lives for the whole process
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* object, Observer observer,
                                                          DispatchQueuePtr queue) {
    std::lock_guard lock(mutex_);
    const Token token = nextToken_++;
    entries_.push_back({token, name, object, std::make_shared<Observer>(std::move(observer)), std::move(queue)});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry& entry) { return entry.token == token; });
}

void NotificationCenter::post(const QString& name, void* object, const QVariantMap& userInfo) {
    std::vector<Entry> matching;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& entry : entries_) {
            if ((entry.name.isEmpty() || entry.name == name) && (entry.object == nullptr || entry.object == object)) {
                matching.push_back(entry);
            }
        }
    }
    // Observers run outside the lock, so they may add or remove observations.
    const Notification notification{name, object, userInfo};
    for (const Entry& entry : matching) {
        if (entry.queue) {
            entry.queue->async([observer = entry.observer, notification] { (*observer)(notification); });
        } else {
            (*entry.observer)(notification);
        }
    }
}

}  // namespace Platform
