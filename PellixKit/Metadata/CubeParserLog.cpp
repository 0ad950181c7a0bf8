/*
 * Passes each skipped header line to the kit's logger as one info message.
 */
#include "PellixKit/Metadata/CubeParserLog.h"

#include "PellixKit/Core/KitLogging.h"

namespace PellixKit {

void logSkippedCubeHeader(const QString& line) {
    logger().info(QStringLiteral("Found Unknown Header, Skipping: ") + line);
}

}  // namespace PellixKit
