#include "Frameworks/PLXLogging/PLXLogging.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdarg>
#include <cstring>

namespace {

spdlog::logger& logger() {
    // Standard output is reserved for the command line's machine-read lines.
    static const auto instance = [] {
        auto created =
            std::make_shared<spdlog::logger>("PLXLogging", std::make_shared<spdlog::sinks::stderr_sink_mt>());
        created->set_pattern("%Y-%m-%d %H:%M:%S.%e %v");
        created->set_level(spdlog::level::trace);
        return created;
    }();
    return *instance;
}

const char* lastPathComponent(const char* path) {
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    return slash ? slash + 1 : (path ? path : "");
}

}  // namespace

// Errors only until the command line asks for more, as its usage text says.
std::atomic<unsigned> PLXLogging::level_{3};

unsigned PLXLogging::logLevel() { return level_.load(std::memory_order_relaxed); }

void PLXLogging::setLogLevel(unsigned level) { level_.store(level, std::memory_order_relaxed); }

void PLXLogging::logfileNameLineNumberMethodNameFormat(const char* fileName, int lineNumber, const QString& methodName,
                                                       const QString& message) {
    const QByteArray method = methodName.toUtf8();
    logger().info("[{}:{}{}{}] {}", lastPathComponent(fileName), lineNumber, method.isEmpty() ? "" : " ",
                  method.constData(), message.toUtf8().constData());
}

void PLXLogging::logfileNameLineNumberMethodNameFormat(const char* fileName, int lineNumber, const QString& methodName,
                                                       const char* format, ...) {
    va_list args;
    va_start(args, format);
    const QString message = QString::vasprintf(format, args);
    va_end(args);
    logfileNameLineNumberMethodNameFormat(fileName, lineNumber, methodName, message);
}
