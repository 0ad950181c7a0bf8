// Lines of the scripting modules for the program's one log sink on standard error (standard output belongs
// to the command line's status lines). Texts go out as given, so a test can look for them.
#pragma once

#include <QString>

namespace TLVSystemServicesInjection {

void writeDiagnostic(const QString& line);

}  // namespace TLVSystemServicesInjection
