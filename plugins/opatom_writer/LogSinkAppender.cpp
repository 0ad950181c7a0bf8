/*
 * Turns each library event into one line of severity, logger name and message for the log sink,
 * unless the sink does not log that severity.
 */
#include "plugins/opatom_writer/LogSinkAppender.h"

#include <log4cplus/loglevel.h>
#include <log4cplus/spi/loggingevent.h>

#include <QByteArray>

namespace MediaProcessor::Demos::Common {

LogSinkAppender::LogSinkAppender() = default;

// destructorImpl() calls the virtual close(), so it must run here, while this class's part of the
// object still exists.
LogSinkAppender::~LogSinkAppender() { destructorImpl(); }

void LogSinkAppender::close() { closed = true; }

Platform::LogSeverity LogSinkAppender::severityOf(log4cplus::LogLevel level) {
    using Platform::LogSeverity;
    // Tested from the highest level down, so a level between two named ones takes the lower: 35000
    // is a warning.
    if (level >= log4cplus::FATAL_LOG_LEVEL) return LogSeverity::critical;
    if (level >= log4cplus::ERROR_LOG_LEVEL) return LogSeverity::error;
    if (level >= log4cplus::WARN_LOG_LEVEL) return LogSeverity::warning;
    if (level >= log4cplus::INFO_LOG_LEVEL) return LogSeverity::info;
    return LogSeverity::debug;
}

void LogSinkAppender::append(const log4cplus::spi::InternalLoggingEvent& event) {
    const Platform::LogSeverity severity = severityOf(event.getLogLevel());
    if (!Platform::isLogged(severity)) return;
    Platform::writeLogLine(QByteArray(Platform::logSeverityName(severity)) + ' ' +
                           QByteArray::fromStdString(event.getLoggerName()) + ' ' +
                           QByteArray::fromStdString(event.getMessage()));
}

}  // namespace MediaProcessor::Demos::Common
