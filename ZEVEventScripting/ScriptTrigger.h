// A script trigger ties an application event to the stored choice of script for it and names the values
// the script receives: every key of the event data gets the trigger's prefix and an underscore.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "ZEVEventScripting/AppEvent.h"

namespace TLVSystemServicesInjection {
class KeyValueStoring;
}

namespace ZEVEventScripting {

// Where the user's acceptance of responsibility for running scripts is stored.
inline const QString kUserAcceptsResponsibilityForScriptsKey =
    QStringLiteral("GLMDefaultsUserAcceptsResponsibilityForScripts");

// Whether the store holds true under that key; anything but a stored boolean counts as not accepted.
bool userAcceptsResponsibilityForScripts(TLVSystemServicesInjection::KeyValueStoring& storage);

class ScriptTrigger {
public:
    using MapInfo = std::function<EventInfo(const EventInfo&)>;

    static EventInfo unchanged(const EventInfo& info) { return info; }

    // The stored mapInfo applies the given function, then prefixes every key of its result.
    ScriptTrigger(AppEvent event, QString keyPrefix, QString storageKey,
                  std::shared_ptr<TLVSystemServicesInjection::KeyValueStoring> storage, MapInfo mapInfo = unchanged);

    const AppEvent& event() const { return event_; }
    const QString& storageKey() const { return storageKey_; }
    const QString& keyPrefix() const { return keyPrefix_; }
    const std::shared_ptr<TLVSystemServicesInjection::KeyValueStoring>& storage() const { return storage_; }
    const MapInfo& mapInfo() const { return mapInfo_; }

    // The chosen script, read from and written to the store, so every copy sees the same choice.
    std::optional<QUrl> scriptURL() const;
    void setScriptURL(const std::optional<QUrl>& url) const;
    // The chosen script's file name, empty when none is chosen.
    QString fileName() const;
    bool clearDisabled() const { return !scriptURL().has_value(); }

    // Equal when the events and storage keys are; prefix, store and mapping take no part.
    bool operator==(const ScriptTrigger& other) const {
        return event_ == other.event_ && storageKey_ == other.storageKey_;
    }

private:
    AppEvent event_;
    QString storageKey_;
    QString keyPrefix_;
    std::shared_ptr<TLVSystemServicesInjection::KeyValueStoring> storage_;
    MapInfo mapInfo_;
};

inline size_t qHash(const ScriptTrigger& trigger, size_t seed = 0) {
    return qHash(trigger.event().id(), seed) ^ qHash(trigger.storageKey(), seed);
}

}  // namespace ZEVEventScripting
