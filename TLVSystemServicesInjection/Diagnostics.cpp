/*
 * Writes lines to standard error through one logger, built on first use.
 */
#include "TLVSystemServicesInjection/Diagnostics.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace TLVSystemServicesInjection {

void writeDiagnostic(const QString& line) {
    static const auto logger = [] {
        auto made = std::make_shared<spdlog::logger>("Scripting", std::make_shared<spdlog::sinks::stderr_sink_mt>());
        made->set_pattern("%Y-%m-%d %H:%M:%S.%e %v");
        made->set_level(spdlog::level::trace);
        made->flush_on(spdlog::level::trace);
        return made;
    }();
    // The text is an argument, not the format, so braces in it stay as they are.
    logger->info("{}", line.toStdString());
}

}  // namespace TLVSystemServicesInjection
