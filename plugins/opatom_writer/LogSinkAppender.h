// The log4cplus appender the plug-in hands to the MediaProcessor library: each of the library's lines goes to
// the process's one log sink under its own level, so the command line's logging level decides what shows.
#pragma once

#include <log4cplus/appender.h>

#include "Platform/LogSink.h"

namespace MediaProcessor::Demos::Common {

class LogSinkAppender : public log4cplus::Appender {
public:
    LogSinkAppender();
    ~LogSinkAppender() override;

    void close() override;

    // The sink's severity of a log4cplus level.
    static Platform::LogSeverity severityOf(log4cplus::LogLevel level);

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override;
};

}  // namespace MediaProcessor::Demos::Common
