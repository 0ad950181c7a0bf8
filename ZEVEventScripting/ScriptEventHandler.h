// The handler that acts on script triggers: for a raised event it writes the event and its data to the
// event log, runs the script chosen for it (only once the user has accepted responsibility for scripts)
// and logs the outcome.
#pragma once

#include <QList>
#include <memory>

#include "ZEVEventScripting/AppEvent.h"
#include "ZEVEventScripting/ScriptTrigger.h"

namespace ZEVEventScripting {

class EventLog;

// The map as event-log text: one line per entry, `indentation"key" = value;`, joined by line feeds.
// Numbers, "yes", "no" and texts that read whole as a C-locale double stand bare; other texts are quoted;
// nested maps open a brace block two spaces further in. Nothing inside a value is escaped.
QString serializeToEventLogString(const QVariantMap& map, const QString& spacing);

class ScriptEventHandler : public AppEventHandler, public std::enable_shared_from_this<ScriptEventHandler> {
public:
    // Makes the handler and registers it with the listener for the event of each trigger, in list order.
    // Without an event log scripts still run and nothing is logged.
    static std::shared_ptr<ScriptEventHandler> make(QList<ScriptTrigger> triggers, std::shared_ptr<EventLog> eventLog,
                                                    AppEventListener& eventListener);

    const QList<ScriptTrigger>& triggers() const { return triggers_; }
    const std::shared_ptr<EventLog>& eventLog() const { return eventLog_; }
    AppEventListener& eventListener() const { return eventListener_; }

    void handle(const AppEvent& event, const EventInfo& info) override;
    // Runs the trigger's script with its prefixed event data and logs the outcome.
    void triggerScript(const ScriptTrigger& trigger, const EventInfo& elements);

private:
    ScriptEventHandler(QList<ScriptTrigger> triggers, std::shared_ptr<EventLog> eventLog,
                       AppEventListener& eventListener);
    void log(const QString& head, const QVariantMap& body);

    const QList<ScriptTrigger> triggers_;
    const std::shared_ptr<EventLog> eventLog_;
    AppEventListener& eventListener_;
};

}  // namespace ZEVEventScripting
