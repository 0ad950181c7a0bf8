// The scripting pane as this application makes it: named "Vellorin", listing its two events, opening addresses
// in the user's default applications.
#include "Vellorin_Server/AppEvents.h"
#include "ZEVEventScriptingUI/ScriptingSettingsViewController.h"

namespace ZEVEventScriptingUI {

std::unique_ptr<ScriptingSettingsViewController> ScriptingSettingsViewController::initWithAppTriggers() {
    return std::make_unique<ScriptingSettingsViewController>(QStringLiteral("Vellorin"),
                                                             Vellorin_Server::appScriptTriggers());
}

}  // namespace ZEVEventScriptingUI
