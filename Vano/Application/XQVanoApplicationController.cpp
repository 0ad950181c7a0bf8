/*
 * Takes the graphical mode from launch to quit, with the shell doing the widget work and an
 * operation queue holding the start-up order. The constructor fills the environment and creates
 * the first-window step. The launch later queues that step behind the announcement, and files or
 * URL commands handed over become operations that depend on it, so they find a window to work on.
 * Windows report activation and closing back, which keeps the window list and the activation order
 * in step. The quit command and the last window's close both end in endApplication, which waits a
 * limited time for conversions and their event handlers before it tells the shell to terminate.
 */
#include "Vano/Application/XQVanoApplicationController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/Dispatch.h"
#include "Platform/FileURL.h"
#include "Platform/UserDefaults.h"
#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"
#include "Vano/Application/XQCrashReportStartupOperation.h"
#include "Vano/Application/XQMegaphoneStartupOperation.h"
#include "Vano/Application/XQVanoURLScheme.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoConversionEvents.h"
#include "ZEVEventScripting/AppEvent.h"

namespace {

// The translation context is spelled out because a free function has no tr() of the class. It has
// to stay equal to the context under which the translations are filed.
QString delegateText(const char* text) { return QCoreApplication::translate("XQVanoApplicationController", text); }

const QSize kGeneralPaneSize(575, 285);
const QSize kPaneSize(575, 380);

// The operation is the window's step: it waits for the main thread, where the delegate's window work runs.
Platform::OperationPtr mainThreadOperation(QPointer<XQVanoApplicationController> delegate,
                                           std::function<void(XQVanoApplicationController&)> work) {
    // The pointer is tested inside the main-thread block, where the delegate lives, so a delegate
    // destroyed while the operation waited turns the step into nothing. Because the call is
    // synchronous, the operation finishes only after the work has returned, and operations that
    // depend on it can rely on the result.
    return Platform::BlockOperation::make([delegate, work = std::move(work)] {
        Platform::DispatchQueue::main()->sync([&] {
            if (delegate) work(*delegate);
        });
    });
}

// Fills in the program's own for what the caller left empty.
XQVanoApplicationController::Environment completed(XQVanoApplicationController::Environment environment) {
    // Only empty members are filled, so a caller can replace a single part and keep the rest. The
    // order matters: defaults, workspace and after have to be set before the announcement step
    // below copies them.
    if (!environment.defaults) environment.defaults = &Platform::UserDefaults::standard();
    if (environment.moviesFolder.isEmpty())
        environment.moviesFolder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!environment.workspace) environment.workspace = &TLVSystemServicesInjection::Workspace::shared();
    if (!environment.after) {
        environment.after = [](std::chrono::milliseconds delay, std::function<void()> block) {
            Platform::DispatchQueue::main()->after(delay, std::move(block));
        };
    }
    if (!environment.crashReportOperation) {
        // The shell pointer is copied out for the closure. Capturing the environment by reference
        // would leave the closure with a dangling reference, since it is a local value that is
        // moved to the caller.
        XQVanoApplicationShell* shell = environment.shell;
        environment.crashReportOperation = [shell] {
            return XQCrashReportStartupOperation::make(
                [shell](const TLVSharedModels::AlertDetails& alert) { return shell->runModalAlert(alert); });
        };
    }
    if (!environment.codecCheckOperation) {
        // The code-signature check has nothing to check here: a Linux build carries no signature, and the
        // video kit has no codecs of the application's own to load.
        environment.codecCheckOperation = [] { return Platform::BlockOperation::make({}); };
    }
    if (!environment.announcementOperation) {
        XQMegaphoneController::Environment megaphone;
        megaphone.makeWindow = [shell = environment.shell](XQMegaphoneController& controller, QString* whyNot) {
            return shell->makeMegaphoneWindow(controller, whyNot);
        };
        // These are the members completed above, so the announcement uses the same defaults,
        // workspace and timer as the delegate, including any the caller supplied.
        megaphone.defaults = environment.defaults;
        megaphone.workspace = environment.workspace;
        megaphone.after = environment.after;
        // The feed address is read when the factory is called, not when the environment is
        // completed. By then the constructor has registered the defaults. The lambda is mutable
        // because it writes the address into its own copy of the megaphone environment.
        environment.announcementOperation = [megaphone]() mutable {
            megaphone.feedBaseURL = XQMegaphoneController::feedBaseURL(*megaphone.defaults);
            return XQMegaphoneStartupOperation::make(megaphone);
        };
    }
    if (!environment.raiseStartedEvent) {
        environment.raiseStartedEvent = [] {
            // The scripts' outcome is theirs to log; the launch does not wait for it.
            EventListenerForKern::triggerWithEventInfoCompletionHandler(AppEventForKern::vlrStarted(), {}, [] {});
        };
    }
    return environment;
}

}  // namespace

// The environment is completed in the initialiser list, so the constructor body and all later
// methods can use its members without testing them for null. The shell is the exception: it has no
// default and is asserted below.
XQVanoApplicationController::XQVanoApplicationController(Environment environment, QObject* parent)
    : QObject(parent), environment_(completed(std::move(environment))), appStartUpQueue_(startUpQueueName) {
    Q_ASSERT(environment_.shell);
    // The step is created here but queued only in applicationDidFinishLaunching. Requests that
    // arrive before then can already name it as their dependency, and they stay waiting until it
    // has run.
    showMainWindowOp_ = mainThreadOperation(this, [](XQVanoApplicationController& self) { self.addNewWindow(); });
    registerDefaults(*environment_.defaults, environment_.moviesFolder);
}

XQVanoApplicationController::~XQVanoApplicationController() = default;

void XQVanoApplicationController::registerDefaults(Platform::UserDefaults& defaults, const QString& moviesFolder) {
    // canonicalFilePath resolves symbolic links but returns an empty string for a folder that does
    // not exist. The cleaned path then takes its place, so the destination default is not built on
    // an empty path.
    QString movies = QFileInfo(moviesFolder).canonicalFilePath();
    if (movies.isEmpty()) movies = QDir::cleanPath(moviesFolder);
    const QString destination = QDir(movies).filePath(QStringLiteral("Vellorin"));
    // The folder the batch settings propose is there at every launch; when it cannot be made, the default
    // still names it and the pre-flight reports it.
    if (!QFileInfo::exists(destination)) QDir().mkpath(destination);
    defaults.registerDefaults({
        {QStringLiteral("lastPreset"), lastPresetDefault},
        {QStringLiteral("destinationFolder"), QUrl::fromLocalFile(destination + u'/').toString()},
        {QStringLiteral("defaultViewIsThumb"), true},
        {QStringLiteral("audioBitDepth"), 24},
        {QStringLiteral("writeALEFiles"), false},
        {QStringLiteral("maxThreadCount"), 0},
        {QStringLiteral("disableHardwareCodec"), false},
        {QStringLiteral("alwaysWriteVideoRangeProRes"), false},
        {QStringLiteral("disableXvycc"), false},
        {QStringLiteral("disableRangeMapping"), false},
        {QStringLiteral("disableELST"), false},
        {QStringLiteral("disableAudioConsolidation"), false},
        {QStringLiteral("disableSpanDetection"), false},
        {QStringLiteral("disableSonyEIAdjustment"), false},
    });
}

void XQVanoApplicationController::applicationWillFinishLaunching() { environment_.shell->setDarkAppearance(); }

void XQVanoApplicationController::applicationDidFinishLaunching() {
    // Until this line has run there is no update controller, and checkForUpdates does nothing.
    updateController_ = std::make_unique<GLMUpdateController>();

    // The three factories are called here, once per launch. Only the crash-report step and the
    // first-window step are kept as members; the other two belong to the queue and to the closures
    // that hold them.
    crashManager_ = environment_.crashReportOperation();
    const Platform::OperationPtr codecCheck = environment_.codecCheckOperation();
    const Platform::OperationPtr announcement = environment_.announcementOperation();
    appStartUpQueue_.addOperation(crashManager_);
    // Each dependency is added before its operation enters the queue. Added afterwards, it could
    // come too late, because the queue may start an operation as soon as nothing holds it back.
    codecCheck->addDependency(crashManager_);
    appStartUpQueue_.addOperation(codecCheck);
    appStartUpQueue_.addOperation(announcement);
    showMainWindowOp_->addDependency(announcement);
    appStartUpQueue_.addOperation(showMainWindowOp_);
    // The announcement check gives up after 3 seconds of its own accord, and a page it shows in time is waited
    // for until it closes. Another announcement step that does not end in time is not waited for any longer.
    if (!std::dynamic_pointer_cast<XQMegaphoneStartupOperation>(announcement)) {
        environment_.after(announcementWait, [self = QPointer(this), window = showMainWindowOp_, announcement] {
            // Nothing is left to release if the window step is already running or done, or if the
            // announcement has ended and so no longer holds it. Otherwise the dependency is
            // dropped and the window opens while the announcement step goes on by itself.
            if (!self || window->isExecuting() || window->isFinished() || announcement->isFinished()) return;
            PLXLogWarning("The announcement check did not end in time; the first window opens without it.");
            window->removeDependency(announcement);
        });
    }

    // The Tallyport controller has to exist before the preferences are set up, because
    // setupPreferences dereferences it to fill the window's content.
    setupTallyport();
    setupPreferences();

    // Raising the event is posted to the main queue, so it happens after this method has returned.
    // The closure holds its own copy of the function and does not touch the delegate.
    Platform::DispatchQueue::main()->async([raise = environment_.raiseStartedEvent] { raise(); });
}

void XQVanoApplicationController::setupTallyport() {
    PLXLogInfo("Setting up Tallyport 3.0 for Vellorin...");
    vellorinTallyportController_ = std::make_shared<VellorinTallyportController>();
}

void XQVanoApplicationController::setupPreferences() {
    // Built once: the scripting pane registers the application's script handler, and a second one would run
    // every script twice.
    if (preferencesBuilt_) return;
    // Set before the window is built, so that a nested call during the build would return at the
    // guard as well.
    preferencesBuilt_ = true;
    XQVanoPreferencesWindowContent content;
    content.title = delegateText("Settings");
    content.panes = {
        {XQVanoPreferencePane::Kind::general, delegateText("General"), kGeneralPaneSize},
        {XQVanoPreferencePane::Kind::advanced, delegateText("Advanced"), kPaneSize},
        {XQVanoPreferencePane::Kind::tallyport, delegateText("Tallyport"), kPaneSize},
        // The scripting pane has a size of its own.
        {XQVanoPreferencePane::Kind::scripting, delegateText("Scripting"), std::nullopt},
    };
    content.tallyportController = vellorinTallyportController_->tallyportController();
    environment_.shell->buildPreferencesWindow(content);
}

// Looks for running conversions in all windows first and for paused ones only if none are running.
// With window 1 paused and window 2 converting, the question appears on window 2 and speaks of the
// conversion in process. With neither, the answer is immediate and no sheet is shown.
XQVanoApplicationController::TerminateReply XQVanoApplicationController::applicationShouldTerminate() {
    XQVanoMainWindowPtr asked;
    QString message;
    QString information;
    for (const XQVanoMainWindowPtr& window : mainWindowControllerArray_) {
        if (window->hasActiveConversions()) {
            asked = window;
            message = delegateText("Conversion in Process");
            information = delegateText("Closing Vellorin will abort unfinished conversions.");
            break;
        }
    }
    if (!asked) {
        // This second pass runs only when no window is converting, so the message about paused
        // work never hides a running conversion.
        for (const XQVanoMainWindowPtr& window : mainWindowControllerArray_) {
            if (window->hasPausedConversions()) {
                asked = window;
                message = delegateText("Paused Conversions");
                information = delegateText("Closing Vellorin will abort paused conversions.");
                break;
            }
        }
    }
    if (!asked) return TerminateReply::terminateNow;

    const QPointer<XQVanoApplicationController> self(this);
    // The answer is posted to the main queue instead of being delivered directly. terminate() sets
    // terminationPending_ only after applicationShouldTerminate has returned, and an answer that
    // arrived before that would be dropped.
    const auto reply = [self](bool shouldTerminate) {
        Platform::DispatchQueue::main()->async([self, shouldTerminate] {
            if (self) self->replyToApplicationShouldTerminate(shouldTerminate);
        });
    };
    TLVSharedModels::ButtonAction close(
        delegateText("Close Vellorin"),
        [self, reply] {
            if (!self) return;
            // The sheet belongs to one window, but agreeing to it cancels the converters of every
            // listed window. The reply comes afterwards, so the wait in endApplication starts with
            // the cancellations already requested.
            for (const XQVanoMainWindowPtr& window : self->mainWindowControllerArray_) window->cancelConverters();
            reply(true);
        },
        TLVSharedModels::ButtonRole::destructive);
    TLVSharedModels::ButtonAction cancel(
        delegateText("Cancel"), [reply] { reply(false); }, TLVSharedModels::ButtonRole::cancel);
    // A sheet that ends without a button (its window destroyed) answers no either.
    asked->beginSheet(TLVSharedModels::AlertDetails(message, information, {close, cancel}, std::nullopt), true);
    return TerminateReply::terminateLater;
}

// A second quit is ignored while the question is open or once the ending has begun, so there is
// one sheet at a time. With no conversions at risk the ending starts at once; otherwise
// replyToApplicationShouldTerminate continues it.
void XQVanoApplicationController::terminate() {
    if (terminating_ || terminationPending_) return;
    if (applicationShouldTerminate() == TerminateReply::terminateNow) {
        endApplication(mainWindowControllerArray_);
    } else {
        terminationPending_ = true;
    }
}

// Only the first answer to an open question counts. The flag is cleared before acting, so a later
// answer is ignored, and after a refusal the quit command can ask again.
void XQVanoApplicationController::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (!terminationPending_) return;
    terminationPending_ = false;
    if (shouldTerminate) endApplication(mainWindowControllerArray_);
}

// Setting terminating_ is final: nothing in this class clears it. From then on new requests,
// reopens and further quits are turned away, while the shell is told to terminate either when the
// work has ended or when the time limit is reached.
void XQVanoApplicationController::endApplication(const QList<XQVanoMainWindowPtr>& windows) {
    if (terminating_) return;
    terminating_ = true;
    struct Ending {
        qsizetype running = 0;
        bool ended = false;
    };
    // The counter and the flag are shared by closures that run after this function has returned,
    // so they cannot live on its stack.
    const auto ending = std::make_shared<Ending>();
    ending->running = windows.size();
    const QPointer<XQVanoApplicationController> self(this);
    // Two routes lead here, the normal end and the time limit. The ended flag lets whichever comes
    // first through and makes the other do nothing.
    const auto terminate = [self, ending] {
        if (ending->ended || !self) return;
        ending->ended = true;
        self->environment_.shell->terminate();
    };
    // Each ended conversion raised its "File Conversion Completed" event, whose handlers (the user's script for
    // it) run on a work queue: the process ends once they have run, within the same wait.
    const auto end = [terminate] {
        XQVanoWhenFileConversionEventsHandled([terminate] { Platform::runOnMainThread(terminate); });
    };
    // A cancelled converter finishes its file under the partial name before the process may end.
    environment_.after(conversionsEndWait, [ending, terminate] {
        if (ending->ended) return;
        PLXLogWarning("Conversions or their event scripts did not end within 5 seconds of the quit; quitting anyway.");
        terminate();
    });
    // With no windows no callback would ever count down to zero, so the end is started directly.
    // It still waits for event handlers that have not finished.
    if (windows.isEmpty()) {
        end();
        return;
    }
    for (const XQVanoMainWindowPtr& window : windows) {
        // The counter was set to the full number of windows before the first registration, so a
        // window that answers at once cannot end the count early. With two windows it goes from 2
        // to 1 and then to 0, and only the last step starts the end.
        window->whenConversionsEnd([ending, end] {
            if (--ending->running == 0) end();
        });
    }
}

// The argument is not used; the window list decides. While the first-window step is unfinished no
// window is opened here, because that step will open one itself and the user would get two.
bool XQVanoApplicationController::applicationShouldHandleReopen(bool) {
    if (mainWindowControllerArray_.isEmpty() && showMainWindowOp_->isFinished() && !terminating_) addNewWindow();
    return false;
}

XQVanoMainWindowPtr XQVanoApplicationController::addNewWindow() {
    // The new window is listed only after it has been shown. If showing it already reports an
    // activation, mainWindowDidBecomeMain finds it unlisted and ignores it, so the append to the
    // activation order adds its single entry.
    XQVanoMainWindowPtr window = environment_.shell->makeMainWindow(*this);
    window->showWindow();
    mainWindowControllerArray_.append(window);
    // Shown key and in front, it is the main window until another one is activated.
    activationOrder_.append(window.get());
    emit mainWindowControllerArrayChanged();
    return window;
}

// A window that is not listed, or reports its close a second time, is ignored. The pointer is
// removed from both lists together, since activationOrder_ holds raw pointers and must not name a
// window that is no longer listed.
void XQVanoApplicationController::mainWindowWillClose(XQVanoMainWindow* window) {
    const auto found = std::find_if(mainWindowControllerArray_.begin(), mainWindowControllerArray_.end(),
                                    [window](const XQVanoMainWindowPtr& listed) { return listed.get() == window; });
    if (found == mainWindowControllerArray_.end()) return;
    // The local copy keeps the window alive after it leaves the list. endApplication still needs
    // it, because its cancelled conversions may have to finish first.
    const XQVanoMainWindowPtr closing = *found;
    mainWindowControllerArray_.erase(found);
    activationOrder_.removeAll(window);
    emit mainWindowControllerArrayChanged();
    // There is no dock to reopen from: the last main window's close, which the window has confirmed, ends the
    // application.
    if (mainWindowControllerArray_.isEmpty() && showMainWindowOp_->isFinished()) endApplication({closing});
}

void XQVanoApplicationController::mainWindowDidBecomeMain(XQVanoMainWindow* window) {
    const bool listed = std::any_of(mainWindowControllerArray_.begin(), mainWindowControllerArray_.end(),
                                    [window](const XQVanoMainWindowPtr& entry) { return entry.get() == window; });
    if (!listed) return;
    // Removing before appending moves the window to the end without a duplicate. If A is activated
    // in the order A, B, C, the order becomes B, C, A; when A then closes, C is the main window.
    activationOrder_.removeAll(window);
    activationOrder_.append(window);
}

// Turns the raw pointer at the end of the activation order back into the shared one by comparing
// addresses. The result is null when no window is open, so callers have to test it.
XQVanoMainWindowPtr XQVanoApplicationController::mainWindow() const {
    if (activationOrder_.isEmpty()) return nullptr;
    for (const XQVanoMainWindowPtr& window : mainWindowControllerArray_) {
        if (window.get() == activationOrder_.last()) return window;
    }
    return nullptr;
}

XQVanoMainWindowPtr XQVanoApplicationController::targetWindow() {
    if (XQVanoMainWindowPtr window = mainWindow()) return window;
    return addNewWindow();
}

void XQVanoApplicationController::startTranscodeWithSettings(const XQVanoBatchSettingsPtr& settings) {
    // A copy of the list: a window may close while it starts its batch.
    const QList<XQVanoMainWindowPtr> windows = mainWindowControllerArray_;
    for (const XQVanoMainWindowPtr& window : windows) window->startBatchForAllClipsWithSettings(settings);
}

// The target window is chosen when the operation runs, not when it is queued. A request made
// before the first window exists therefore reaches that window, and one whose window has closed
// meanwhile goes to the next main window or to a new one.
void XQVanoApplicationController::queueForTargetWindow(std::function<void(XQVanoMainWindow& window)> work) {
    const Platform::OperationPtr operation =
        mainThreadOperation(this, [work = std::move(work)](XQVanoApplicationController& self) {
            // Tested at run time because a quit may have begun while the request waited. Without
            // it targetWindow() could open a new window in an application that is ending.
            if (self.terminating_) return;
            work(*self.targetWindow());
        });
    // Once the first-window step has finished this dependency is already met and no longer delays
    // the request.
    operation->addDependency(showMainWindowOp_);
    appStartUpQueue_.addOperation(operation);
}

void XQVanoApplicationController::applicationOpenFiles(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls << Platform::fileURLWithPath(path);
    queueForTargetWindow([urls](XQVanoMainWindow& window) { window.appendNewSourceClipsWithURLArray(urls); });
}

// An address without a query gives an empty dictionary, which handleGetURLEvent then treats as
// lacking every required key.
QHash<QString, QString> XQVanoApplicationController::parseQueryStringFromURL(const QString& urlText) {
    const std::optional<QString> query = Vano::rawQuery(urlText);
    return query ? Vano::queryDictionary(*query) : QHash<QString, QString>();
}

void XQVanoApplicationController::handleGetURLEvent(const QString& urlText) {
    PLXLogInfo("Launched with URL: %s", qPrintable(urlText));
    const std::optional<QString> specifier = Vano::resourceSpecifier(urlText);
    if (!specifier) {
        PLXLogWarning("The address %s is not a command Vellorin knows; it is ignored.", qPrintable(urlText));
        return;
    }
    // Only the copy used to recognise the command is lowered, so //ADD works like //add. The query
    // is parsed from the original text, which keeps the case of file paths.
    const QString command = specifier->toLower();
    const QHash<QString, QString> query = parseQueryStringFromURL(urlText);
    const QString sourcePath = QStringLiteral("sourcePath");
    const QString preset = QStringLiteral("preset");
    const QString destinationPath = QStringLiteral("destinationPath");
    // The prefix test disregards whatever follows the command word, such as a query.
    const bool adds = command.startsWith(QStringLiteral("//add"));
    const bool transcodes = command.startsWith(QStringLiteral("//transcode"));
    // What cannot be done is said, in the log and to the user in the window the address would have reached: an
    // address that names no command, or lacks what its command needs. A source that gives no clip is told of by
    // the window, with the address.
    const auto refuse = [this](const QString& logLine, const QString& why) {
        PLXLogWarning("%s", qPrintable(logLine));
        const TLVSharedModels::AlertDetails alert(delegateText("Vellorin cannot follow this address"), why,
                                                  {TLVSharedModels::ButtonAction(
                                                      delegateText("OK"), [] {}, std::nullopt)},
                                                  std::nullopt);
        queueForTargetWindow([alert](XQVanoMainWindow& window) { window.beginSheet(alert, false); });
    };
    // Returns the absent keys in the order asked for. A transcode address with only a preset
    // yields sourcePath and destinationPath, and the message names both. Presence alone is tested,
    // not whether the value is usable.
    const auto missing = [&query](const QStringList& keys) {
        QStringList absent;
        for (const QString& key : keys)
            if (!query.contains(key)) absent << key;
        return absent;
    };
    if (!adds && !transcodes) {
        // The message fills its markers in one arg() call with several values. Chained calls would
        // search the inserted address again, and a %2F in it could be taken for the marker %2.
        const QString scheme = Vano::urlScheme();
        refuse(QStringLiteral("The address %1 is not a command Vellorin knows; it is ignored.").arg(urlText),
               delegateText("The address “%1” asks for “%2”, which Vellorin does not know. Its addresses add clips "
                            "(%3://add?sourcePath=…) or convert them (%3://transcode?sourcePath=…&preset=…"
                            "&destinationPath=…).")
                   .arg(urlText, Vano::commandName(*specifier), scheme));
    }
    if (adds) {
        if (const QStringList absent = missing({sourcePath}); !absent.isEmpty()) {
            refuse(QStringLiteral("The address %1 lacks its sourcePath; it is ignored.").arg(urlText),
                   // A value that is not valid percent-encoding or UTF-8 was left out of the query.
                   delegateText("The address “%1” asks to add clips but does not say which: it lacks %2 (a value "
                                "that is not valid percent-encoding or UTF-8 counts as missing).")
                       .arg(urlText, absent.join(QStringLiteral(", "))));
        } else {
            // The address text travels with the clip to the window, which needs it if the source
            // turns out to give no clip.
            const QList<QUrl> sources{Platform::fileURLWithPath(query.value(sourcePath))};
            queueForTargetWindow(
                [sources, urlText](XQVanoMainWindow& window) { window.appendUserChosenURLs(sources, urlText); });
        }
    }
    if (transcodes) {
        if (const QStringList absent = missing({sourcePath, preset, destinationPath}); !absent.isEmpty()) {
            refuse(QStringLiteral("The address %1 needs sourcePath, preset and destinationPath; it is ignored.")
                       .arg(urlText),
                   delegateText("The address “%1” asks to convert clips but lacks %2 (a value that is not valid "
                                "percent-encoding or UTF-8 counts as missing).")
                       .arg(urlText, absent.join(QStringLiteral(", "))));
        } else {
            const QList<QUrl> sources{Platform::fileURLWithPath(query.value(sourcePath))};
            const QUrl destination = Platform::fileURLWithPath(query.value(destinationPath));
            // The values are captured by copy because the operation may run long after this method
            // and its query dictionary are gone. The preset is passed on as text and is not
            // checked here.
            queueForTargetWindow(
                [sources, presetText = query.value(preset), destination, urlText](XQVanoMainWindow& window) {
                    window.appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
                        sources, presetText, destination, urlText);
                });
        }
    }
}

// Splits mixed arguments into runs. For a.mov, b.mov, a URL command and c.mov it queues the first
// two files together, then the command, then the last file. Without arguments the call counts as a
// reopen.
void XQVanoApplicationController::handOver(const QStringList& arguments) {
    if (terminating_) {
        PLXLogInfo("A request came while Vellorin quits; it is ignored.");
        return;
    }
    // Opened again, the application comes to the front, as the system brings an application forward before its
    // delegate hears of files, addresses or a reopen.
    if (const XQVanoMainWindowPtr window = mainWindow()) window->showWindow();
    if (arguments.isEmpty()) {
        applicationShouldHandleReopen(!mainWindowControllerArray_.isEmpty());
        return;
    }
    QStringList paths;
    const auto openPaths = [this, &paths] {
        if (paths.isEmpty()) return;
        applicationOpenFiles(paths);
        paths.clear();
    };
    for (const QString& argument : arguments) {
        if (Vano::isApplicationURL(argument)) {
            // The paths collected so far are queued before the command, so requests enter the
            // queue in the order in which they were given.
            openPaths();
            handleGetURLEvent(argument);
        } else {
            paths << argument;
        }
    }
    // Queues the paths after the last URL command, or all of them when there was none. An empty
    // run queues nothing.
    openPaths();
}

void XQVanoApplicationController::checkForUpdates() {
    if (updateController_) updateController_->checkForUpdates();
}

void XQVanoApplicationController::showAboutWindow() {
    const QPointer<XQVanoApplicationController> self(this);
    environment_.shell->showAboutWindow({QStringLiteral("Vellorin"), XQVanoBatchBuilder::programVersionText(), webSite,
                                         [self](const QTextDocument& text) {
                                             // The about window may ask for its text after the
                                             // delegate is gone. It then gets a plain copy without
                                             // the application's text colour, so the result is a
                                             // valid document either way.
                                             return self ? self->aboutWindowText(text)
                                                         : std::unique_ptr<QTextDocument>(text.clone());
                                         }});
}

QUrl XQVanoApplicationController::feedbackURL() {
    // The characters a URL path allows stay as they are.
    const QByteArray pathCharacters = "!$&'()*+,;=:@/";
    // Spaces are encoded, so the subject reads Vellorin%20feedback. The finished text is already
    // encoded when it reaches fromEncoded, which parses it strictly and does not repair mistakes.
    const auto encoded = [&](const QString& text) { return QUrl::toPercentEncoding(text, pathCharacters); };
    const QByteArray text = "mailto:" + supportAddress.toUtf8() +
                            "?subject=" + encoded(QStringLiteral("Vellorin feedback")) +
                            "&body=" + encoded(QStringLiteral("Hi Tolvane team!"));
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

void XQVanoApplicationController::submitFeedback() { environment_.workspace->open(feedbackURL()); }

void XQVanoApplicationController::showManual() { environment_.workspace->open(manualPage); }

void XQVanoApplicationController::openPreferences() { environment_.shell->showPreferencesWindow(); }

// Works on a clone, so the caller's document stays as it was. Merging a format that holds only a
// foreground changes the colour and leaves fonts, sizes and links as they are; setting the format
// instead would wipe them.
std::unique_ptr<QTextDocument> XQVanoApplicationController::textInColor(const QTextDocument& text,
                                                                        const QColor& color) {
    std::unique_ptr<QTextDocument> copy(text.clone());
    QTextCursor cursor(copy.get());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setForeground(color);
    cursor.mergeCharFormat(format);
    return copy;
}

std::unique_ptr<QTextDocument> XQVanoApplicationController::aboutWindowText(const QTextDocument& text) const {
    // The colour is asked of the shell on each call, so a text made later uses the colour the
    // shell reports at that time.
    return textInColor(text, environment_.shell->systemTextColor());
}
