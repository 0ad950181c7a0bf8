/*
 * Delivers posted notifications to the observers registered for their name. Entries are stored by
 * token, with a second index from name to tokens; both change together under one mutex. Posting
 * copies the matching entries under that lock and calls them after releasing it.
 */
#include "Platform/NotificationCenter.h"

#include <algorithm>
#include <iterator>

namespace Platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter;  // lives for the whole process
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* object, Observer observer,
                                                          DispatchQueuePtr queue) {
    std::lock_guard lock(mutex_);
    const Token token = nextToken_++;
    entries_.emplace(token,
                     Entry{token, name, object, std::make_shared<Observer>(std::move(observer)), std::move(queue)});
    tokensByName_[name].insert(token);
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(token);
    // An unknown or already removed token is ignored.
    if (found == entries_.end()) return;
    const auto named = tokensByName_.find(found->second.name);
    if (named != tokensByName_.end()) {
        named->erase(token);
        // Drops the emptied set, so the index holds only names still observed.
        if (named->empty()) tokensByName_.erase(named);
    }
    entries_.erase(found);
}

void NotificationCenter::post(const QString& name, void* object, const QVariantMap& userInfo) {
    std::vector<Entry> matching;
    {
        std::lock_guard lock(mutex_);
        // The observers of this name and those of every name, in the order they were added.
        static const std::set<Token> none;
        const auto named = tokensByName_.constFind(name);
        // An empty name already finds the observers of every name in the first lookup; searching
        // again would call them twice.
        const auto any = name.isEmpty() ? tokensByName_.constEnd() : tokensByName_.constFind(QString());
        const std::set<Token>& ofName = named != tokensByName_.constEnd() ? *named : none;
        const std::set<Token>& ofAny = any != tokensByName_.constEnd() ? *any : none;
        std::vector<Token> tokens;
        tokens.reserve(ofName.size() + ofAny.size());
        // Tokens rise with each registration, so merging the two sorted sets gives the order of
        // adding.
        std::merge(ofName.begin(), ofName.end(), ofAny.begin(), ofAny.end(), std::back_inserter(tokens));
        for (const Token token : tokens) {
            const Entry& entry = entries_.at(token);
            // A null object in the entry accepts any sender.
            if (entry.object == nullptr || entry.object == object) matching.push_back(entry);
        }
    }
    // Observers run outside the lock, so they may add or remove observations.
    const Notification notification{name, object, userInfo};
    for (const Entry& entry : matching) {
        if (entry.queue) {
            // The task shares ownership of the observer and copies the notification, so both
            // outlive this call, and an observer removed meanwhile can still be called.
            entry.queue->async([observer = entry.observer, notification] { (*observer)(notification); });
        } else {
            (*entry.observer)(notification);
        }
    }
}

}  // namespace Platform
