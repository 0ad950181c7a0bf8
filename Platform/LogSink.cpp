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

void writeLogLine(std::string_view text) { sinkLogger().info("{}", text); }

void routeQtMessagesToLog() { qInstallMessageHandler(qtMessageToLog); }

}  // namespace Platform
