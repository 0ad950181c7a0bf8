// What the main window's rules reach outside themselves: alerts, file pickers, user notifications, recent
// documents, the clock with its timers, and the queues work runs on. The window is made with real ones; tests
// give it fakes, answer pickers and alerts themselves, and advance time by hand.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace TLVSharedModels {
class AlertPresenter;
}

// Asks the user for files or folders. Asynchronous: the window goes on while the panel is open.
class XQVanoFilePicker {
public:
    struct Options {
        bool canChooseFiles = true;
        bool canChooseDirectories = false;
        bool allowsMultipleSelection = false;
        bool canCreateDirectories = false;
        QStringList allowedFileTypes;  // file name extensions without the dot; empty: any file
        QString prompt;                // the confirming button's title; empty: the panel's own
        QUrl directoryURL;             // where the panel starts; empty: the panel's choice
    };
    // Called once on the main thread: the chosen URLs, none when the user cancelled.
    using Completion = std::function<void(const QList<QUrl>& urls)>;

    virtual ~XQVanoFilePicker() = default;
    virtual void chooseURLs(const Options& options, Completion completion) = 0;
};

// Tells the user something through the desktop's notifications.
class XQVanoUserNotifications {
public:
    virtual ~XQVanoUserNotifications() = default;
    virtual void deliverNotification(const QString& title, const QString& informativeText, bool playsDefaultSound) = 0;
};

// The desktop's list of recently used documents.
class XQVanoRecentDocuments {
public:
    virtual ~XQVanoRecentDocuments() = default;
    virtual void noteNewRecentDocumentURL(const QUrl& url) = 0;
};

// A repeating timer; it stops when cancelled or when it goes.
class XQVanoTimer {
public:
    virtual ~XQVanoTimer() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};

class XQVanoClock {
public:
    using Milliseconds = std::chrono::milliseconds;

    virtual ~XQVanoClock() = default;
    virtual QDateTime now() const = 0;
    // Calls the handler on the main thread one interval from now and then every interval, without leeway.
    virtual std::unique_ptr<XQVanoTimer> scheduleRepeating(Milliseconds interval, std::function<void()> handler) = 0;
};

// A queue that runs blocks: one at a time in order (serial) or side by side (concurrent).
class XQVanoExecutor {
public:
    virtual ~XQVanoExecutor() = default;
    virtual QString label() const = 0;
    virtual void async(std::function<void()> block) = 0;
};

class XQVanoExecutors {
public:
    virtual ~XQVanoExecutors() = default;
    virtual std::shared_ptr<XQVanoExecutor> makeSerialQueue(const QString& label) = 0;
    virtual std::shared_ptr<XQVanoExecutor> makeConcurrentQueue(const QString& label) = 0;
    // A concurrent queue that runs at most `width` blocks at once; the others wait in it, in order. Queues that
    // run their blocks one by one for a test may leave the width aside, as this default does.
    virtual std::shared_ptr<XQVanoExecutor> makeConcurrentQueue(const QString& label, int width) {
        Q_UNUSED(width);
        return makeConcurrentQueue(label);
    }
    // Runs the block on the main thread, after what the main thread is doing now.
    virtual void postToMain(std::function<void()> block) = 0;
};

struct XQVanoWindowPorts {
    std::shared_ptr<TLVSharedModels::AlertPresenter> alerts;
    std::shared_ptr<XQVanoFilePicker> filePicker;
    std::shared_ptr<XQVanoUserNotifications> userNotifications;
    std::shared_ptr<XQVanoRecentDocuments> recentDocuments;
    std::shared_ptr<XQVanoClock> clock;
    std::shared_ptr<XQVanoExecutors> executors;

    // A new alert presenter, the system clock with timers on the main queue, the dispatch queues and the
    // program's own list of recent documents and the desktop's notifications. The file picker is the window's
    // (its widgets give it).
    static XQVanoWindowPorts standard();
};
