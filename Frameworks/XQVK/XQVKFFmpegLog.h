// FFmpeg's log lines in the program's one log sink: each line carries its severity and the FFmpeg object
// that logged it, and shows when the sink's threshold (the command line's logging level) lets it through.
#pragma once

#include <cstdarg>

// Writes one call of FFmpeg's log callback (its arguments unchanged) to the log sink. Safe on any thread,
// FFmpeg's own worker threads included.
void XQVKFFmpegLogToSink(void* object, int level, const char* format, va_list arguments);
