// The open panel through which the scripting model asks for a script: one existing file of the allowed types,
// confirmed with "Select". Main thread only; it runs modally over the active window.
#pragma once

#include "ZEVEventScripting/ScriptingSettings.h"

namespace ZEVEventScriptingUI {

class EventURLProvider : public ZEVEventScripting::URLProvidingService {
public:
    std::optional<QUrl> selectURL(const QStringList& allowedFileExtensions) override;
};

}  // namespace ZEVEventScriptingUI
