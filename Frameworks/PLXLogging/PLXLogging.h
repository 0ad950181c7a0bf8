// The core's logging framework: one process-wide level and lines tagged with file, line and method,
// written to the process's log sink on standard error. Call sites guard on the level through the macros below.
#pragma once

#include <QString>
#include <atomic>

class PLXLogging {
public:
    // Levels the command line sets: 3 errors, 5 adds warnings, 7 adds info lines. Setting it sets the log
    // sink's threshold too, so the media kit, FFmpeg and Qt lines follow the same level.
    static unsigned logLevel();
    static void setLogLevel(unsigned level);

    // Writes one line tagged with the last path component of the file, the line and the method.
    static void logfileNameLineNumberMethodNameFormat(const char* fileName, int lineNumber, const QString& methodName,
                                                      const QString& message);
    // printf-style form; "%s" takes UTF-8 text (qPrintable for QString arguments).
    static void logfileNameLineNumberMethodNameFormat(const char* fileName, int lineNumber, const QString& methodName,
                                                      const char* format, ...) __attribute__((format(printf, 4, 5)));

private:
    static std::atomic<unsigned> level_;
};

// Guarded call sites: the line is built only when the level is above the threshold.
#define PLX_LOG_ABOVE(threshold, ...)                                                                      \
    do {                                                                                                   \
        if (PLXLogging::logLevel() > (threshold))                                                          \
            PLXLogging::logfileNameLineNumberMethodNameFormat(__FILE__, __LINE__, QString(), __VA_ARGS__); \
    } while (0)

#define PLXLogError(...) PLX_LOG_ABOVE(2, __VA_ARGS__)
#define PLXLogWarning(...) PLX_LOG_ABOVE(4, __VA_ARGS__)
#define PLXLogInfo(...) PLX_LOG_ABOVE(6, __VA_ARGS__)
#define PLXLogDetail(...) PLX_LOG_ABOVE(8, __VA_ARGS__)
