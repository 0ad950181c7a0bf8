#include "Frameworks/PLXLogging/PLXLogging.h"

#include <cstdarg>
#include <cstring>

#include "Platform/LogSink.h"

namespace {

const char* lastPathComponent(const char* path) {
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    return slash ? slash + 1 : (path ? path : "");
}

}  // namespace

// Errors only until the command line asks for more, as its usage text says.
std::atomic<unsigned> PLXLogging::level_{3};

unsigned PLXLogging::logLevel() { return level_.load(std::memory_order_relaxed); }

void PLXLogging::setLogLevel(unsigned level) {
    level_.store(level, std::memory_order_relaxed);
    // The one level of the program: the other loggers of the process follow it through the sink's threshold.
    using Platform::LogSeverity;
    Platform::setLogThreshold(level > 8   ? LogSeverity::debug
                              : level > 6 ? LogSeverity::info
                              : level > 4 ? LogSeverity::warning
                              : level > 2 ? LogSeverity::error
                                          : LogSeverity::critical);
}

void PLXLogging::logfileNameLineNumberMethodNameFormat(const char* fileName, int lineNumber, const QString& methodName,
                                                       const QString& message) {
    // The call site has compared the level already; the line always shows.
    QByteArray line = QByteArray("[") + lastPathComponent(fileName) + ':' + QByteArray::number(lineNumber);
    if (!methodName.isEmpty()) line += ' ' + methodName.toUtf8();
    line += "] " + message.toUtf8();
    Platform::writeLogLine(line);
}

void PLXLogging::logfileNameLineNumberMethodNameFormat(const char* fileName, int lineNumber, const QString& methodName,
                                                       const char* format, ...) {
    va_list args;
    va_start(args, format);
    const QString message = QString::vasprintf(format, args);
    va_end(args);
    logfileNameLineNumberMethodNameFormat(fileName, lineNumber, methodName, message);
}
