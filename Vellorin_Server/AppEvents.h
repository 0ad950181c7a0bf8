// The application's side of event scripting: its two events ("Vellorin Started", "File Conversion
// Completed", members of AppEvent and AppEventForKern) and the script triggers the scripting pane lists.
#pragma once

#include <QList>
#include <memory>

#include "ZEVEventScripting/AppEvent.h"
#include "ZEVEventScripting/ScriptTrigger.h"

namespace TLVSystemServicesInjection {
class KeyValueStoring;
}

namespace Vellorin_Server {

// The trigger of "Vellorin Started", then that of "File Conversion Completed", both keeping their script
// choice in the store (the user's preferences by default).
QList<ZEVEventScripting::ScriptTrigger> appScriptTriggers(
    std::shared_ptr<TLVSystemServicesInjection::KeyValueStoring> storage = nullptr);

}  // namespace Vellorin_Server
