/*
 * Runs the user's script for an event and records each step in the event log. make() registers the
 * handler for the events of its triggers; a dispatch then enters handle(), which finds the
 * trigger, maps the event data, logs it and passes the mapped data to triggerScript(). That method
 * checks for a script, the user's consent and a supported type, in this order, before it executes
 * anything. The log bodies are maps that serializeToEventLogString() turns into lines of the form
 * "key" = value;.
 */
#include "ZEVEventScripting/ScriptEventHandler.h"

#include <locale.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <clocale>
#include <cstdlib>

#include "TLVSystemServicesInjection/Services/Shell.h"
#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"
#include "ZEVEventScripting/EventLog.h"
#include "ZEVEventScripting/ScriptType.h"

namespace ZEVEventScripting {
namespace {

const QString kEvent = QStringLiteral("Event");
const QString kScriptPath = QStringLiteral("Script Path");
const QString kError = QStringLiteral("Error");

// Decides which values are written without quotes. Bool is among them because describe() turns it
// into 1 or 0.
bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Bool:
            return true;
        default:
            return false;
    }
}

// Whether the whole text reads as a double in the C locale, with no white space in front.
bool readsAsDouble(const QString& text) {
    // strtod skips leading white space, so it has to be ruled out beforehand.
    if (text.isEmpty() || text.front().isSpace()) return false;
    // Created once and kept for the process. With the process locale, a decimal comma could change
    // which texts count as numbers.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const QByteArray bytes = text.toUtf8();
    char* end = nullptr;
    strtod_l(bytes.constData(), &end, cLocale);
    // The parse must use up all the bytes: "3.5" passes, while "12 kHz" stops after 12 and "3,5"
    // after 3.
    return end == bytes.constData() + bytes.size();
}

// The standard text of a value: texts as they are, numbers in decimal, collections as compact JSON.
QString describe(const QVariant& value) {
    // Tested first because toString() would give "true" or "false".
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.typeId() == QMetaType::QVariantMap) {
        return QString::fromUtf8(
            QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact));
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(QJsonDocument::Compact));
    }
    return value.toString();
}

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Calls serializeToEventLogString() for a map, which calls back here for each value, so maps nest.
// With two spaces of spacing, the inner lines get four and the closing brace two.
QString valueText(const QVariant& value, const QString& spacing) {
    if (value.typeId() == QMetaType::QVariantMap) {
        return QStringLiteral("{\n") + serializeToEventLogString(value.toMap(), spacing + QStringLiteral("  ")) +
               QLatin1Char('\n') + spacing + QLatin1Char('}');
    }
    if (isNumber(value)) return describe(value);
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // These texts go out bare, so the text "1" and the number 1 look the same in the log.
        if (text == u"yes" || text == u"no" || readsAsDouble(text)) return text;
        return quoted(text);
    }
    return quoted(describe(value));
}

}  // namespace

QString serializeToEventLogString(const QVariantMap& map, const QString& spacing) {
    QStringList lines;
    // QVariantMap iterates in key order, not in order of insertion: a failure body comes out as
    // Error, Event, Script Path.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        lines.append(spacing + quoted(it.key()) + QStringLiteral(" = ") + valueText(it.value(), spacing) +
                     QLatin1Char(';'));
    }
    return lines.join(QLatin1Char('\n'));
}

std::shared_ptr<ScriptEventHandler> ScriptEventHandler::make(QList<ScriptTrigger> triggers,
                                                             std::shared_ptr<EventLog> eventLog,
                                                             AppEventListener& eventListener) {
    std::shared_ptr<ScriptEventHandler> handler(
        new ScriptEventHandler(std::move(triggers), std::move(eventLog), eventListener));
    // Registering needs a shared pointer to the handler, which the constructor does not have yet.
    // The listener's lists then keep the handler alive, even if the caller drops the result, until
    // it is removed from them. Triggers with the same event lead to one registration, as add()
    // ignores a handler already listed.
    for (const ScriptTrigger& trigger : handler->triggers_) eventListener.handlers().add(handler, trigger.event());
    return handler;
}

ScriptEventHandler::ScriptEventHandler(QList<ScriptTrigger> triggers, std::shared_ptr<EventLog> eventLog,
                                       AppEventListener& eventListener)
    : triggers_(std::move(triggers)), eventLog_(std::move(eventLog)), eventListener_(eventListener) {}

void ScriptEventHandler::log(const QString& head, const QVariantMap& body) {
    // Without a log the handler still runs scripts; it just leaves no record.
    if (!eventLog_) return;
    // The body ends in a line break and add() appends another, which leaves a blank line between
    // entries.
    eventLog_->add(head + QStringLiteral(":\n{\n") + serializeToEventLogString(body, QStringLiteral("  ")) +
                   QStringLiteral("\n}\n"));
}

void ScriptEventHandler::handle(const AppEvent& event, const EventInfo& info) {
    // The first trigger with this event is used; a later one for the same event is not reached.
    const auto trigger = std::find_if(triggers_.begin(), triggers_.end(),
                                      [&](const ScriptTrigger& candidate) { return candidate.event() == event; });
    if (trigger == triggers_.end()) return;

    const EventInfo elements = trigger->mapInfo()(info);
    QVariantMap described;
    // Values become text for the log alone, while the script gets the mapped values as they are. A
    // true is stored as the text "1", which valueText() then writes without quotes; a nested map
    // becomes compact JSON in quotes.
    for (auto it = elements.cbegin(); it != elements.cend(); ++it) described.insert(it.key(), describe(it.value()));
    log(event.title(), described);
    triggerScript(*trigger, elements);
}

void ScriptEventHandler::triggerScript(const ScriptTrigger& trigger, const EventInfo& elements) {
    const std::optional<QUrl> url = trigger.scriptURL();
    // No script chosen is a normal state: the event itself has been logged by now, and nothing
    // more is written.
    if (!url) return;
    const QString scriptPath = url->toLocalFile();
    const QString title = trigger.event().title();

    // A script path may reach the preferences without the user having accepted what running it means.
    if (!userAcceptsResponsibilityForScripts(*trigger.storage())) {
        log(QStringLiteral("Not executing script"),
            {{kEvent, title},
             {kScriptPath, scriptPath},
             {kError, QStringLiteral("Responsibility for running scripts has not been accepted")}});
        return;
    }

    // Checked after consent, so an unsupported file without consent is logged as not accepted, not
    // as unsupported.
    const std::optional<ScriptType> type = ScriptType::fromURL(*url);
    if (!type) {
        log(QStringLiteral("Failed executing unsupported script"),
            {{kEvent, title}, {kScriptPath, scriptPath}, {kError, QStringLiteral("Unsupported Script Type")}});
        return;
    }

    TLVSystemServicesInjection::Shell shell;
    try {
        // Blocks this dispatch until the script's output is there, and the handlers after this one
        // wait as well.
        const QString output = type->execute(*url, elements, shell);
        log(QStringLiteral("Succeeded executing ") + type->rawValue() + QStringLiteral(" script"),
            {{kEvent, title}, {kScriptPath, scriptPath}, {QStringLiteral("Output"), output}});
    } catch (const ScriptTypeError& error) {
        // An error without a description is logged as "Unknown Error", so the Error line is not
        // left blank.
        const QString description = error.localizedDescription();
        log(QStringLiteral("Failed executing ") + type->rawValue() + QStringLiteral(" script"),
            {{kEvent, title},
             {kScriptPath, scriptPath},
             {kError, description.isEmpty() ? QStringLiteral("Unknown Error") : description}});
    }
}

}  // namespace ZEVEventScripting
