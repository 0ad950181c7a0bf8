// Our crash-reporting client. Started once per process, it records a report when the process dies of a fatal
// signal (from the signal handler, with async-signal-safe calls only) and, at the next start, offers each
// pending report to the before-send hook. A report holds the program's name and version, the signal, the
// process ID, the time and the stack's return addresses: no file contents, no environment. Reports are kept
// owner-only in their folder. A report the hook returns is sent to the endpoint when one is set; with no
// endpoint (the default) nothing leaves the machine and the report is kept in the folder's "kept" subfolder.
// A report the hook drops is deleted. What became of each report the hook returned is then told to the
// after-handling hook, so that no one is told a report was sent when it was not.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class CrashReporter {
public:
    // A pending report as the hook sees it.
    struct Event {
        QString identifier;  // the report's file name
        QString path;
        QString text;
    };
    // Returns the event to send it, or nothing to drop it. Called on the thread that starts the client.
    using BeforeSend = std::function<std::optional<Event>(const Event& event)>;
    // What became of a report the before-send hook returned: sent, or not sent and kept at keptPath (in the
    // "kept" subfolder when no endpoint is set; in the folder, to be offered again, when sending failed; empty
    // when it could not be kept).
    using AfterHandling = std::function<void(const Event& event, bool sent, const QString& keptPath)>;

    struct Options {
        QString endpoint;  // where reports go; empty sends nothing
        bool enableAppHangTracking = false;
        bool enableMetrics = false;
        BeforeSend beforeSend;
        AfterHandling afterHandling;
        QString reportsFolder;  // made owner-only when missing
        QString releaseName;    // program name and version written into each report
    };

    // Installs the signal handlers (once per process), then offers the reports of earlier runs to the hook.
    static void start(const Options& options);
    // The folder of the application's reports: "Crash Reports" in the application's data folder.
    static QString defaultReportsFolder();
    // Whether start() has run in this process.
    static bool isStarted();
};
