// Where the Cube parser reports the header lines it skips. Kept apart from the parser so that the parser's
// sources build on their own (the fuzzer supplies a silent stand-in).
#pragma once

#include <QString>

namespace PellixKit {

// One info-level message through the kit's logger; returns nothing and cannot fail.
void logSkippedCubeHeader(const QString& line);

}  // namespace PellixKit
