// The process's one log sink. Every logger of the program (PLXLogging, the media kit's logger, FFmpeg's log
// callback, Qt's messages) writes its lines here: one spdlog sink on standard error, under one threshold that
// the command line's logging level sets. Standard output never receives a log line.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace Platform {

enum class LogSeverity { debug, info, warning, error, critical };

// Loggers that know a line's severity drop lines below the threshold. Errors and worse until the program
// sets it, as the command line's default logging level says.
LogSeverity logThreshold();
void setLogThreshold(LogSeverity threshold);
bool isLogged(LogSeverity severity);

// The severity's name as lines show it ("warning").
const char* logSeverityName(LogSeverity severity);

// Writes one line (time stamp, then the text) to standard error at once. The caller has decided that the line
// shows. Lines of different threads never interleave. Control characters in the text are written escaped
// (escapedLogText), so that the line stays one line.
void writeLogLine(std::string_view text);
inline void writeLogLine(const QByteArray& text) {
    writeLogLine(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

// The text with its control characters (C0, DEL and C1) written as \n, \r, \t, \xNN or \u00NN.
std::string escapedLogText(std::string_view text);

// A name from outside (a card's XML, a file name) for a log line, to go between quotes: backslashes and quotes
// (", “ and ”) escaped, so that the name can neither end its quotes early nor pass for more than one name.
// Line breaks and other controls are escaped by writeLogLine itself.
QString escapedLogName(const QString& name);

// Sends Qt's messages (qDebug … qFatal) to the sink under the threshold; a fatal message always shows.
void routeQtMessagesToLog();

}  // namespace Platform
