#include "Platform/LogSink.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstring>
#include <memory>

namespace Platform {
namespace {

std::atomic<LogSeverity> threshold{LogSeverity::error};

spdlog::logger& sinkLogger() {
    // Never destroyed: threads and exit handlers may still log while static objects go.
    static auto* logger = [] {
        auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        auto* created = new spdlog::logger("vellorin", std::move(sink));
        created->set_pattern("%Y-%m-%d %H:%M:%S.%e %v");
        created->set_level(spdlog::level::trace);
        created->flush_on(spdlog::level::trace);
        return created;
    }();
    return *logger;
}

LogSeverity severityOf(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return LogSeverity::debug;
        case QtInfoMsg:
            return LogSeverity::info;
        case QtWarningMsg:
            return LogSeverity::warning;
        case QtCriticalMsg:
            return LogSeverity::error;
        case QtFatalMsg:
            return LogSeverity::critical;
    }
    return LogSeverity::warning;
}

void qtMessageToLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const LogSeverity severity = severityOf(type);
    if (type != QtFatalMsg && !isLogged(severity)) return;
    QByteArray line = QByteArray(logSeverityName(severity)) + " qt";
    if (context.category && std::strcmp(context.category, "default") != 0)
        line += QByteArray(" [") + context.category + ']';
    line += ' ';
    line += message.toUtf8();
    writeLogLine(line);
}

}  // namespace

LogSeverity logThreshold() { return threshold.load(std::memory_order_relaxed); }

void setLogThreshold(LogSeverity value) { threshold.store(value, std::memory_order_relaxed); }

bool isLogged(LogSeverity severity) { return severity >= logThreshold(); }

const char* logSeverityName(LogSeverity severity) {
    switch (severity) {
        case LogSeverity::debug:
            return "debug";
        case LogSeverity::info:
            return "info";
        case LogSeverity::warning:
            return "warning";
        case LogSeverity::error:
            return "error";
        case LogSeverity::critical:
            return "critical";
    }
    return "info";
}

std::string escapedLogText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // C1 controls as UTF-8 (U+0080 to U+009F): some terminals act on them as they do on escape sequences.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            const auto code = static_cast<unsigned char>(text[++i]);
            escaped += "\\u00";
            escaped += kHex[code >> 4];
            escaped += kHex[code & 0xF];
            continue;
        }
        if (byte >= 0x20 && byte != 0x7F) {
            escaped += static_cast<char>(byte);
            continue;
        }
        switch (byte) {
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            default:
                escaped += "\\x";
                escaped += kHex[byte >> 4];
                escaped += kHex[byte & 0xF];
        }
    }
    return escaped;
}

QString escapedLogName(const QString& name) {
    QString escaped;
    escaped.reserve(name.size());
    for (const QChar c : name) {
        switch (c.unicode()) {
            case u'\\':
                escaped += QStringLiteral("\\\\");
                break;
            case u'"':
                escaped += QStringLiteral("\\\"");
                break;
            case 0x201C:
                escaped += QStringLiteral("\\u201c");
                break;
            case 0x201D:
                escaped += QStringLiteral("\\u201d");
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

void writeLogLine(std::string_view text) {
    // A line of the log is one line whatever its values hold: a name with a line break or a terminal's escape
    // sequence in it (from a card's XML, a file name) can neither forge a line of its own nor act on a terminal.
    // Line breaks that end the text are the line's own end, not part of it.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    sinkLogger().info("{}", escapedLogText(text));
}

void routeQtMessagesToLog() { qInstallMessageHandler(qtMessageToLog); }

}  // namespace Platform
