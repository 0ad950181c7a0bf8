/*
 * Carries a message from the caller to the process's log sink. Logger::log drops it if isLogging
 * says so, otherwise merges the metadata, derives the source from the caller's file and passes it
 * to PLXLogger, whose StreamLogHandler formats one line and writes it. Filtering happens only in
 * Logger; the handlers write whatever they are given. The override level is the one state shared
 * by all PLXLogger objects, and a mutex guards it.
 */
#include "PellixKit/Core/KitLogging.h"

#include <cstdio>
#include <mutex>

#include "Platform/LogSink.h"

namespace PellixKit {

namespace {

// There is no default case, so a compiler can warn when a new level lacks a text; the last return
// serves values outside the enumeration.
const char* levelText(LogLevel level) {
    switch (level) {
        case LogLevel::trace:
            return "trace";
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::notice:
            return "notice";
        case LogLevel::warning:
            return "warning";
        case LogLevel::error:
            return "error";
        case LogLevel::critical:
            return "critical";
    }
    return "info";
}

// Folds seven levels into the sink's five severities. A threshold in the sink therefore cannot
// separate notice from info, though the written line still shows which it was.
Platform::LogSeverity sinkSeverity(LogLevel level) {
    switch (level) {
        case LogLevel::trace:
        case LogLevel::debug:
            return Platform::LogSeverity::debug;
        case LogLevel::info:
        case LogLevel::notice:
            return Platform::LogSeverity::info;
        case LogLevel::warning:
            return Platform::LogSeverity::warning;
        case LogLevel::error:
            return Platform::LogSeverity::error;
        case LogLevel::critical:
            return Platform::LogSeverity::critical;
    }
    return Platform::LogSeverity::info;
}

struct Override {
    std::mutex lock;
    std::optional<LogLevel> level;
};

// A local static is built on first use, under the language's own locking, so loggers made during
// program start-up can already rely on it.
Override& globalOverride() {
    static Override instance;
    return instance;
}

}  // namespace

StreamLogHandler::StreamLogHandler(QString label) : label_(std::move(label)) {}

void StreamLogHandler::log(LogLevel level, const QString& message, const LogMetadata& metadata, const QString& source,
                           const QString&, const QString&, unsigned) const {
    QString prettyMetadata;
    // The map is walked in key order, and each pair brings its own leading space: clip=A001 and
    // take=2 give " clip=A001 take=2".
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        prettyMetadata += QLatin1Char(' ') + it.key() + QLatin1Char('=') + it.value();
    }
    // All five texts go in with one arg call, which replaces the markers in a single pass. In a
    // chain of calls, a "%5" inside the metadata would be taken for a marker.
    const QByteArray line = QStringLiteral("%1 %2 :%3 [%4] %5")
                                .arg(QLatin1String(levelText(level)), label_, prettyMetadata, source, message)
                                .toUtf8();
    Platform::writeLogLine(line);
}

PLXLogger::PLXLogger(const QString& label) : stdoutStream_(label) {}

void PLXLogger::overrideGlobalLogLevel(LogLevel level) {
    Override& o = globalOverride();
    std::lock_guard guard(o.lock);
    o.level = level;
}

// The override is looked up at each call, so a change reaches existing handlers at once and their
// own levels stay stored beneath it.
LogLevel PLXLogger::logLevel() const {
    Override& o = globalOverride();
    std::lock_guard guard(o.lock);
    return o.level.value_or(logLevel_);
}

void PLXLogger::setLogLevel(LogLevel level) {
    logLevel_ = level;
    stdoutStream_.setLogLevel(level);
}

std::optional<QString> PLXLogger::metadataValue(const QString& key) const {
    const auto it = metadata_.constFind(key);
    // An absent key gives no value, which callers can tell from a key stored with an empty text.
    if (it == metadata_.cend()) return std::nullopt;
    return *it;
}

void PLXLogger::setMetadataValue(const QString& key, const std::optional<QString>& value) {
    if (value) {
        metadata_.insert(key, *value);
    } else {
        metadata_.remove(key);
    }
}

// No level is checked here, so a call made directly on the handler is written whatever its level.
void PLXLogger::log(LogLevel level, const QString& message, const LogMetadata& metadata, const QString& source,
                    const QString& file, const QString& function, unsigned line) const {
    stdoutStream_.log(level, message, metadata, source, file, function, line);
}

void PLXLogger::log(LogLevel level, const QString& message, const LogMetadata& metadata, const QString& file,
                    const QString& function, unsigned line) const {
    log(level, message, metadata, sourceFromFilePath(file), file, function, line);
}

// The folder is the last part but one: "/src/Core/a.cpp" splits into "", "src", "Core" and
// "a.cpp", and gives "Core". The empty part before a leading "/" counts towards the three.
QString PLXLogger::sourceFromFilePath(const QString& file) {
    const QStringList parts = file.split(QLatin1Char('/'));
    if (parts.size() < 3) return QStringLiteral("n/a");
    return parts.at(parts.size() - 2);
}

bool Logger::isLogging(LogLevel level) const {
    // The handler's own level, then the program's one threshold that the command line's logging level sets.
    return level >= handler_.logLevel() && Platform::isLogged(sinkSeverity(level));
}

void Logger::log(LogLevel level, const QString& message, const LogMetadata& metadata,
                 std::source_location location) const {
    if (!isLogging(level)) return;
    // Starts from a copy of the handler's metadata, so values given with the call win for the same
    // key and the handler itself stays unchanged.
    LogMetadata merged = handler_.metadata();
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) merged.insert(it.key(), it.value());
    // The location is a default argument, evaluated where the call is written, so this is the
    // caller's file and not this one.
    const QString file = QString::fromUtf8(location.file_name());
    handler_.log(level, message, merged, PLXLogger::sourceFromFilePath(file), file,
                 QString::fromUtf8(location.function_name()), location.line());
}

// The reference is const and gives no way to change the handler's own level, so the process-wide
// override is what adjusts this logger at run time.
const Logger& logger() {
    static const Logger instance = [] {
        const QString label = QStringLiteral("com.vuvezezovuzu.PellixKit");
        return Logger(label, PLXLogger(label));
    }();
    return instance;
}

}  // namespace PellixKit
