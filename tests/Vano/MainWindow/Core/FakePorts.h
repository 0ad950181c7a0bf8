// Fakes of the main window's ports for its tests: pickers and alerts the test answers, notifications and
// recent documents it reads back, a clock it advances by hand, and queues whose blocks it runs when it chooses.
#pragma once

#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "TLVSharedModels/Alert.h"
#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"
#include "Vano/MainWindow/Core/XQVanoWindowPorts.h"
#include "tests/support/RecordingWorkspace.h"

namespace FakePorts {

class FilePicker : public XQVanoFilePicker {
public:
    struct Request {
        Options options;
        Completion completion;
    };
    void chooseURLs(const Options& options, Completion completion) override {
        requests.push_back({options, std::move(completion)});
    }
    // Answers the oldest open request (no URLs: cancelled). False when none is open.
    bool answer(const QList<QUrl>& urls);

    std::deque<Request> requests;
};

class UserNotifications : public XQVanoUserNotifications {
public:
    struct Delivered {
        QString title;
        QString informativeText;
        bool playsDefaultSound;
    };
    void deliverNotification(const QString& title, const QString& informativeText, bool playsDefaultSound) override {
        delivered.push_back({title, informativeText, playsDefaultSound});
    }
    std::vector<Delivered> delivered;
};

class RecentDocuments : public XQVanoRecentDocuments {
public:
    void noteNewRecentDocumentURL(const QUrl& url) override { noted.append(url); }
    QList<QUrl> noted;
};

// Time stands still until advance() moves it; due timers fire then, in the order of their due times.
class Clock : public XQVanoClock {
public:
    QDateTime now() const override { return now_; }
    std::unique_ptr<XQVanoTimer> scheduleRepeating(Milliseconds interval, std::function<void()> handler) override;
    void advance(Milliseconds duration);
    // Timers neither cancelled nor gone.
    int runningTimers() const;

private:
    struct TimerState;
    class Timer;
    QDateTime now_ = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    std::vector<std::weak_ptr<TimerState>> timers_;
};

// Blocks wait in their queue until the test runs them.
class Executors : public XQVanoExecutors {
public:
    std::shared_ptr<XQVanoExecutor> makeSerialQueue(const QString& label) override { return queue(label, true); }
    std::shared_ptr<XQVanoExecutor> makeConcurrentQueue(const QString& label) override { return queue(label, false); }
    // The width is noted; a test runs a queue's blocks one by one.
    std::shared_ptr<XQVanoExecutor> makeConcurrentQueue(const QString& label, int width) override {
        widths_[label] = width;
        return queue(label, false);
    }
    void postToMain(std::function<void()> block) override { pending[mainLabel].push_back(std::move(block)); }

    // Runs the queue's waiting blocks, and those they add, in order; returns how many ran.
    int run(const QString& label);
    int runMain() { return run(mainLabel); }
    qsizetype waiting(const QString& label) const;
    // Whether a queue of the label was made, and whether it was serial.
    std::optional<bool> madeSerial(const QString& label) const;
    // The most blocks a concurrent queue of the label was made to run at once; none when not given.
    std::optional<int> madeWidth(const QString& label) const;

    static inline const QString mainLabel = QStringLiteral("main");
    std::map<QString, std::deque<std::function<void()>>> pending;

private:
    std::shared_ptr<XQVanoExecutor> queue(const QString& label, bool serial);
    std::map<QString, bool> made_;
    std::map<QString, int> widths_;
};

// Records what the window asks of the desktop: documents opened, files revealed in the file manager.
using Workspace = TestSupport::RecordingWorkspace;

struct Ports {
    std::shared_ptr<FilePicker> filePicker = std::make_shared<FilePicker>();
    std::shared_ptr<UserNotifications> userNotifications = std::make_shared<UserNotifications>();
    std::shared_ptr<RecentDocuments> recentDocuments = std::make_shared<RecentDocuments>();
    std::shared_ptr<Clock> clock = std::make_shared<Clock>();
    std::shared_ptr<Executors> executors = std::make_shared<Executors>();
    std::shared_ptr<TLVSharedModels::AlertPresenter> alerts = TLVSharedModels::AlertPresenter::make();

    XQVanoWindowPorts windowPorts() const {
        return {alerts, filePicker, userNotifications, recentDocuments, clock, executors};
    }
};

// Presses the button of that title in the alert being shown, as the view does: the alert ends, then the button's
// action runs. False when no alert is shown or it has no such button.
bool pressAlertButton(TLVSharedModels::AlertPresenter& alerts, const QString& title);

}  // namespace FakePorts
