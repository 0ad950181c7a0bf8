// The media kit's logging: a small logging facade (logger with a label and one handler, levels, per-handler
// metadata), the kit's handler PLXLogger with its process-wide override level, and the kit's shared logger.
// Every line goes to standard error; standard output is reserved for the command line's status lines.
#pragma once

#include <QMap>
#include <QString>
#include <optional>
#include <source_location>

namespace PellixKit {

// Rising severity; a handler drops messages below its level.
enum class LogLevel { trace, debug, info, notice, warning, error, critical };

using LogMetadata = QMap<QString, QString>;

// Formats lines ("<time> <level> <label> :<metadata> [<source>] <message>") and writes them to the process's
// log sink on standard error. It does not filter: the logger asks its handler's level and the sink's
// threshold first.
class StreamLogHandler {
public:
    explicit StreamLogHandler(QString label);

    const QString& label() const { return label_; }
    LogLevel logLevel() const { return logLevel_; }
    void setLogLevel(LogLevel level) { logLevel_ = level; }

    void log(LogLevel level, const QString& message, const LogMetadata& metadata, const QString& source,
             const QString& file, const QString& function, unsigned line) const;

private:
    QString label_;
    LogLevel logLevel_ = LogLevel::info;
};

// The kit's log handler. Its effective level is the process-wide override once one has been set, so one
// call quiets or opens up every handler of the kit at once.
class PLXLogger {
public:
    explicit PLXLogger(const QString& label);
    static PLXLogger shared(const QString& label) { return PLXLogger(label); }

    // Cannot be cleared once set.
    static void overrideGlobalLogLevel(LogLevel level);

    // The override when one is set, else the handler's own level.
    LogLevel logLevel() const;
    // Sets the handler's own level (and its stream handler's); the override, if any, still wins.
    void setLogLevel(LogLevel level);

    const LogMetadata& metadata() const { return metadata_; }
    void setMetadata(LogMetadata metadata) { metadata_ = std::move(metadata); }
    std::optional<QString> metadataValue(const QString& key) const;
    // An absent value removes the key.
    void setMetadataValue(const QString& key, const std::optional<QString>& value);

    void log(LogLevel level, const QString& message, const LogMetadata& metadata, const QString& source,
             const QString& file, const QString& function, unsigned line) const;
    // Older form: the source is the name of the folder that holds the source file ("n/a" without one).
    void log(LogLevel level, const QString& message, const LogMetadata& metadata, const QString& file,
             const QString& function, unsigned line) const;

    static QString sourceFromFilePath(const QString& file);

private:
    LogLevel logLevel_ = LogLevel::info;
    StreamLogHandler stdoutStream_;  // named after its role in the facade; it writes to standard error
    LogMetadata metadata_;
};

// A labelled logger over one handler. Messages below the handler's effective level, or below the log sink's
// threshold (the command line's logging level), are dropped before any formatting happens.
class Logger {
public:
    Logger(QString label, PLXLogger handler) : label_(std::move(label)), handler_(std::move(handler)) {}

    const QString& label() const { return label_; }
    const PLXLogger& handler() const { return handler_; }

    // Whether a message of the level would be written: callers ask first where building the message costs.
    bool isLogging(LogLevel level) const;

    void log(LogLevel level, const QString& message, const LogMetadata& metadata = {},
             std::source_location location = std::source_location::current()) const;

    void trace(const QString& m, std::source_location l = std::source_location::current()) const {
        log(LogLevel::trace, m, {}, l);
    }
    void debug(const QString& m, std::source_location l = std::source_location::current()) const {
        log(LogLevel::debug, m, {}, l);
    }
    void info(const QString& m, std::source_location l = std::source_location::current()) const {
        log(LogLevel::info, m, {}, l);
    }
    void notice(const QString& m, std::source_location l = std::source_location::current()) const {
        log(LogLevel::notice, m, {}, l);
    }
    void warning(const QString& m, std::source_location l = std::source_location::current()) const {
        log(LogLevel::warning, m, {}, l);
    }
    void error(const QString& m, std::source_location l = std::source_location::current()) const {
        log(LogLevel::error, m, {}, l);
    }
    void critical(const QString& m, std::source_location l = std::source_location::current()) const {
        log(LogLevel::critical, m, {}, l);
    }

private:
    QString label_;
    PLXLogger handler_;
};

// The kit's process-wide logger, made on first use and never replaced.
const Logger& logger();

}  // namespace PellixKit
