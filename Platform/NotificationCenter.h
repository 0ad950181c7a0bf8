// Process-wide notifications by name. Observers are called on the poster's thread, or on their own queue
// when they gave one, in the order they were added. Adding and removing an observer, and posting, cost what
// they touch, not every observation there is (a list of ten thousand clips observes with each of its tiles).
#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Platform/Dispatch.h"

namespace Platform {

struct Notification {
    QString name;
    void* object = nullptr;  // the sender, compared by identity; not owned
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = quint64;

    static NotificationCenter& defaultCenter();

    // Observes notifications of a name (every name when empty) from an object (every object when null).
    Token addObserver(const QString& name, const void* object, Observer observer, DispatchQueuePtr queue = nullptr);
    void removeObserver(Token token);

    void post(const QString& name, void* object = nullptr, const QVariantMap& userInfo = {});

private:
    struct Entry {
        Token token;
        QString name;
        const void* object;
        std::shared_ptr<Observer> observer;
        DispatchQueuePtr queue;
    };
    std::mutex mutex_;
    // By token, which is the order of adding.
    std::map<Token, Entry> entries_;
    // The tokens of each name's observers; those of every name under the empty name.
    QHash<QString, std::set<Token>> tokensByName_;
    Token nextToken_ = 1;
};

// Removes its observation when it goes away.
class ScopedObservation {
public:
    ScopedObservation() = default;
    explicit ScopedObservation(NotificationCenter::Token token) : token_(token) {}
    ~ScopedObservation() { reset(); }
    ScopedObservation(ScopedObservation&& other) noexcept : token_(std::exchange(other.token_, 0)) {}
    ScopedObservation& operator=(ScopedObservation&& other) noexcept {
        if (this != &other) {
            reset();
            token_ = std::exchange(other.token_, 0);
        }
        return *this;
    }
    void reset() {
        if (token_ != 0) NotificationCenter::defaultCenter().removeObserver(std::exchange(token_, 0));
    }

private:
    NotificationCenter::Token token_ = 0;
};

}  // namespace Platform
