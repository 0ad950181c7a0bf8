/*
 * Turns one FFmpeg log call into one sink line: the level becomes a severity, the sink's threshold
 * is checked, and only then is the text formatted and written.
 */
#include "Frameworks/XQVK/XQVKFFmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QByteArray>

#include "Platform/LogSink.h"

namespace {

// FFmpeg's levels fall as severity rises, so in-between values take the milder neighbour: 20,
// between error (16) and warning (24), gives warning.
Platform::LogSeverity severityOf(int level) {
    if (level <= AV_LOG_FATAL) return Platform::LogSeverity::critical;
    if (level <= AV_LOG_ERROR) return Platform::LogSeverity::error;
    if (level <= AV_LOG_WARNING) return Platform::LogSeverity::warning;
    if (level <= AV_LOG_INFO) return Platform::LogSeverity::info;
    return Platform::LogSeverity::debug;
}

}  // namespace

void XQVKFFmpegLogToSink(void* object, int level, const char* format, va_list arguments) {
    // AV_LOG_QUIET is negative, so severityOf would call it critical.
    if (level == AV_LOG_QUIET) return;
    const Platform::LogSeverity severity = severityOf(level);
    if (!Platform::isLogged(severity)) return;
    // FFmpeg sends some lines in pieces; the object's name ("[mov @ 0x…]") leads only a line's first piece.
    thread_local int printPrefix = 1;
    char text[1024];
    va_list copy;
    va_copy(copy, arguments);
    // The length may exceed the buffer when text is cut to 1023 bytes, so it only tells failure or
    // emptiness.
    const int length = av_log_format_line2(object, level, format, copy, text, sizeof text, &printPrefix);
    va_end(copy);
    if (length <= 0) return;
    QByteArray line = QByteArray(text).trimmed();
    if (line.isEmpty()) return;
    Platform::writeLogLine(QByteArray(Platform::logSeverityName(severity)) + " ffmpeg " + line);
}
