/*
 * Defines the app events for launching and for a finished file conversion, and builds a script
 * trigger for each. An event is made once, and both its AppEventForKern wrapper and its triggers
 * are constructed from that one object. The list of triggers, by contrast, is built anew on each
 * call.
 */
#include "Vellorin_Server/AppEvents.h"

#include <QCoreApplication>

#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"

using ZEVEventScripting::AppEvent;

// Function-local statics: made once, thread-safely, on first use, and shared for the rest of the process.

const AppEvent& AppEvent::vlrStarted() {
    // The texts are translated on the first call only, so a translator installed later does not
    // change them.
    static const AppEvent event(
        QCoreApplication::translate("Localizable", "Vellorin Started", "Vellorin started app event."),
        QCoreApplication::translate("Localizable", "Fires when launching Vellorin.", "Fires when launching Vellorin"));
    return event;
}

const AppEvent& AppEvent::vlrFileConversionCompleted() {
    // The third argument is Qt's disambiguation text, which takes part in the translation look-up
    // and is not displayed.
    static const AppEvent event(
        QCoreApplication::translate("Localizable", "File Conversion Completed", "File Conversion Completed app event."),
        QCoreApplication::translate("Localizable", "Fires when a file conversion is done.",
                                    "Fires when a file conversion is done"));
    return event;
}

std::shared_ptr<const AppEventForKern> AppEventForKern::vlrStarted() {
    // Asking for the event here creates it when needed, so callers may fetch wrapper and event in
    // either order.
    static const auto wrapper = std::make_shared<const AppEventForKern>(AppEvent::vlrStarted());
    return wrapper;
}

std::shared_ptr<const AppEventForKern> AppEventForKern::vlrFileConversionCompleted() {
    static const auto wrapper = std::make_shared<const AppEventForKern>(AppEvent::vlrFileConversionCompleted());
    return wrapper;
}

namespace Vellorin_Server {

QList<ZEVEventScripting::ScriptTrigger> appScriptTriggers(
    std::shared_ptr<TLVSystemServicesInjection::KeyValueStoring> storage) {
    // Null selects the standard user defaults; settling this before the list is built gives both
    // triggers the same storage.
    if (!storage) storage = TLVSystemServicesInjection::UserDefaultsStore::standard();
    return {
        ZEVEventScripting::ScriptTrigger(AppEvent::vlrStarted(), QStringLiteral("VellorinStarted"),
                                         QStringLiteral("GLMDefaultsVellorinStartedScript"), storage),
        ZEVEventScripting::ScriptTrigger(AppEvent::vlrFileConversionCompleted(),
                                         QStringLiteral("FileConversionCompleted"),
                                         QStringLiteral("GLMDefaultsVellorinFileConversionCompletedScript"), storage),
    };
}

}  // namespace Vellorin_Server
