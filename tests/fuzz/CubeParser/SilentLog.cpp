// The fuzzer's stand-in for the parser's log line: at fuzzing speed the skipped-line messages are only
// noise. The parser still decodes each skipped line before handing it here.
#include "PellixKit/Metadata/CubeParserLog.h"

namespace PellixKit {

void logSkippedCubeHeader(const QString& line) { (void)line.size(); }

}  // namespace PellixKit
