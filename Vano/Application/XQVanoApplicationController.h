// The application delegate of the graphical mode: the launch (a small graph of start-up operations), the open
// main windows, the quit confirmation, the preferences and about windows, the menu actions, the update check,
// the Tallyport controller, and the requests other programs hand over (files to open, URL commands of the
// application's scheme, a reopen).
//
// Start-up graph, queued when the application has finished launching: the crash-report set-up C and the
// announcement step M start at once; the codec check K waits for C; the first main window W waits only for
// M. The announcement check ends within 3 seconds unless it shows a page, which W waits for until it closes;
// another step M is not waited for more than 3 seconds. Opened files and URL commands wait for W.
//
// Lives for the whole process. Every method runs on the main thread; queued operations do their window work
// synchronously on the main thread.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

#include "Frameworks/TLVUpdateController/GLMUpdateController.h"
#include "Platform/OperationQueue.h"
#include "Vano/Application/VellorinTallyportController.h"
#include "Vano/Application/XQVanoApplicationShell.h"
#include "Vano/Application/XQVanoMainWindow.h"

class QTextDocument;

namespace Platform {
class UserDefaults;
}
namespace TLVSystemServicesInjection {
class SystemWorkspace;
}

class XQVanoApplicationController : public QObject {
    Q_OBJECT

public:
    // Runs the block on the main thread after the delay.
    using After = std::function<void(std::chrono::milliseconds delay, std::function<void()> block)>;
    using OperationFactory = std::function<Platform::OperationPtr()>;

    // What the delegate works with. Empty members take the program's own.
    struct Environment {
        XQVanoApplicationShell* shell = nullptr;  // required; outlives the delegate
        Platform::UserDefaults* defaults = nullptr;
        // The user's Movies folder; the destination folder is made inside it.
        QString moviesFolder;
        TLVSystemServicesInjection::SystemWorkspace* workspace = nullptr;
        After after;
        // The start-up steps: crash-report set-up, codec check, announcement check.
        OperationFactory crashReportOperation;
        OperationFactory codecCheckOperation;
        OperationFactory announcementOperation;
        // Raises the application-started event; its scripts run in the background.
        std::function<void()> raiseStartedEvent;
    };

    enum class TerminateReply { terminateNow, terminateLater };

    // The registered destination-folder default and the start-up queue's name.
    static inline const QString startUpQueueName = QStringLiteral("com.vuvezezovuzu.appStartup");
    static inline const QString lastPresetDefault = QStringLiteral("288A3D05-25A5-4B49-BC41-A4F56D55BB91");
    static inline const QUrl webSite = QUrl(QStringLiteral("https://www.tolvane.com/vellorin"));
    static inline const QUrl manualPage = QUrl(QStringLiteral("https://www.tolvane.com/vellorin/manual"));
    static inline const QString supportAddress = QStringLiteral("support@tolvane.com");
    // How long the first window waits for the announcement step, and a quit for cancelled conversions and the
    // events of ended ones.
    static constexpr std::chrono::milliseconds announcementWait{3000};
    static constexpr std::chrono::milliseconds conversionsEndWait{5000};

    // The launch's first steps: the start-up queue, the first-window step, the registered defaults.
    explicit XQVanoApplicationController(Environment environment, QObject* parent = nullptr);
    ~XQVanoApplicationController() override;

    // Registers the graphical mode's defaults; the destination folder ("Vellorin" in the Movies folder) is
    // made when missing, failures ignored.
    static void registerDefaults(Platform::UserDefaults& defaults, const QString& moviesFolder);

    // Application-delegate operations.
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    TerminateReply applicationShouldTerminate();
    // The answer to a terminate-later: YES quits once the conversions have ended.
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    // With no main window and the first window step done, opens a new window. Always false.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    bool applicationSupportsSecureRestorableState() const { return true; }
    // Adds the files or folders, in order, to the target window once the first window exists.
    void applicationOpenFiles(const QStringList& paths);

    // A URL of the application's scheme: "//add" opens its sourcePath, "//transcode" converts sourcePath with
    // preset into destinationPath in the target window; anything else is only logged.
    void handleGetURLEvent(const QString& urlText);
    // The query's pairs of a URL text.
    static QHash<QString, QString> parseQueryStringFromURL(const QString& urlText);

    // What a later start hands over, and a first start's own arguments: the main window comes to the front;
    // nothing is a reopen; URLs of the application's scheme are URL commands; the other arguments are paths to
    // open, consecutive ones together.
    void handOver(const QStringList& arguments);

    // The Quit command: asks applicationShouldTerminate and quits when told to.
    void terminate();
    // Termination has been decided: the application ends once conversions have ended.
    bool isTerminating() const { return terminating_; }

    // Window management.
    XQVanoMainWindowPtr addNewWindow();
    void mainWindowWillClose(XQVanoMainWindow* window);
    // The window has become the main window (activated).
    void mainWindowDidBecomeMain(XQVanoMainWindow* window);
    void startTranscodeWithSettings(const XQVanoBatchSettingsPtr& settings);
    const QList<XQVanoMainWindowPtr>& mainWindowControllerArray() const { return mainWindowControllerArray_; }
    // The window that is the main window: the last activated one still open.
    XQVanoMainWindowPtr mainWindow() const;
    // The first listed window that is the main window, else a new window.
    XQVanoMainWindowPtr targetWindow();

    // Menu actions.
    void checkForUpdates();
    void showAboutWindow();
    void submitFeedback();
    void showManual();
    void openPreferences();
    // The feedback mail's address, subject and body.
    static QUrl feedbackURL();
    // A copy of an about-window text in the application's text colour over its whole length.
    std::unique_ptr<QTextDocument> aboutWindowText(const QTextDocument& text) const;
    static std::unique_ptr<QTextDocument> textInColor(const QTextDocument& text, const QColor& color);

    // The launch's parts.
    const Platform::OperationQueue& appStartUpQueue() const { return appStartUpQueue_; }
    const Platform::OperationPtr& showMainWindowOp() const { return showMainWindowOp_; }
    const Platform::OperationPtr& crashManager() const { return crashManager_; }
    GLMUpdateController* updateController() const { return updateController_.get(); }
    const VellorinTallyportControllerPtr& vellorinTallyportController() const { return vellorinTallyportController_; }

signals:
    // A window was added to or removed from mainWindowControllerArray.
    void mainWindowControllerArrayChanged();

private:
    void setupTallyport();
    void setupPreferences();
    // Queues work for the target window behind the first-window step.
    void queueForTargetWindow(std::function<void(XQVanoMainWindow& window)> work);
    // Ends the application once the windows' conversions have ended and their events have been handled, or after
    // conversionsEndWait.
    void endApplication(const QList<XQVanoMainWindowPtr>& windows);

    Environment environment_;
    Platform::OperationQueue appStartUpQueue_;
    Platform::OperationPtr showMainWindowOp_;
    Platform::OperationPtr crashManager_;
    QList<XQVanoMainWindowPtr> mainWindowControllerArray_;
    // The listed windows from the least to the most recently activated; only compared, never dereferenced.
    // The main window is the last one: the last activated window still open, since requests of other
    // programs come while none of ours is active.
    QList<XQVanoMainWindow*> activationOrder_;
    std::unique_ptr<GLMUpdateController> updateController_;
    VellorinTallyportControllerPtr vellorinTallyportController_;
    bool preferencesBuilt_ = false;
    bool terminationPending_ = false;
    bool terminating_ = false;
};
