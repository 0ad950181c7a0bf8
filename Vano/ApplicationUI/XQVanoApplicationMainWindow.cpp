#include "Vano/ApplicationUI/XQVanoApplicationMainWindow.h"

#include <QApplication>
#include <QMenuBar>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Vano/Application/XQVanoApplicationController.h"
#include "Vano/ApplicationUI/XQVanoAlertBoxes.h"
#include "Vano/ApplicationUI/XQVanoApplicationMenus.h"
#include "Vano/Look/XQWindowNiceCenter.h"
#include "Vano/MainWindow/XQVanoWindow.h"
#include "Vano/MainWindow/XQVanoWindowFilePicker.h"

namespace {

QString displayedPath(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.toString(); }

}  // namespace

XQVanoApplicationMainWindow::XQVanoApplicationMainWindow(XQVanoApplicationController& delegate,
                                                         Platform::UserDefaults* defaults)
    : delegate_(&delegate) {
    XQVanoWindowPorts ports = XQVanoWindowPorts::standard();
    ports.filePicker = std::make_shared<XQVanoWindowFilePicker>();
    auto controller = std::make_unique<XQVanoWindowController>(std::move(ports));
    controller->setUserDefaults(defaults);
    controller->setApplicationDelegate(this);
    // Batches are reported to the monitoring service through the application's one reporter, when the user wants.
    const QPointer<XQVanoApplicationController> application(&delegate);
    controller->batchStarter().setTallyport(
        {[application](XQVanoBatchBuilder& builder) {
             const VellorinTallyportControllerPtr tallyport =
                 application ? application->vellorinTallyportController() : nullptr;
             return tallyport ? tallyport->startTallyportBatchWithBatchBuilder(builder) : QUuid();
         },
         [application](const XQVanoConversionScheduler::Entries& entries) {
             if (const VellorinTallyportControllerPtr tallyport =
                     application ? application->vellorinTallyportController() : nullptr)
                 tallyport->updateTallyportBatchWithFileConverters(entries);
         }});
    // The window's alerts look like the application's: the caution look when the first button loses work.
    auto* window = new XQVanoWindow(std::move(controller), &XQVanoAlertBoxes::beginSheet);  // deleted with this
    installApplicationMenus(*window, delegate);
    // The window's own menus go before the Help menu, the last of the application's.
    const QList<QAction*> menus = window->menuBar()->actions();
    window->installWindowMenus(menus.isEmpty() ? nullptr : menus.last());
    QObject::connect(window, &XQVanoWindow::windowActivated, window, [this, self = delegate_] {
        if (self) self->mainWindowDidBecomeMain(this);
    });
    window_ = window;
}

XQVanoApplicationMainWindow::~XQVanoApplicationMainWindow() {
    // The window may be the one whose close released this object: it goes once its event is over.
    if (window_) {
        window_->controller().setApplicationDelegate(nullptr);
        QObject::disconnect(window_, &XQVanoWindow::windowActivated, nullptr, nullptr);
        window_->hide();
        window_->deleteLater();
    }
}

XQVanoWindow* XQVanoApplicationMainWindow::window() const { return window_; }

XQVanoWindowController* XQVanoApplicationMainWindow::controller() const {
    return window_ ? &window_->controller() : nullptr;
}

void XQVanoApplicationMainWindow::showWindow() {
    if (!window_) return;
    if (!window_->isVisible()) centerWindowNice(*window_);
    window_->show();
    window_->raise();
    window_->activateWindow();
    // An alert that holds the whole application (a pending crash report's) stays in front of a new window,
    // even on a display without a window manager to keep it there.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->raise();
}

QList<XQVanoSourceClipItemPtr> XQVanoApplicationMainWindow::appendNewSourceClipsWithURLArray(const QList<QUrl>& urls) {
    if (!window_) return {};
    for (const QUrl& url : urls) PLXLogInfo("Opened in the window: %s", qPrintable(displayedPath(url)));
    XQVanoWindowController& controller = window_->controller();
    const QList<XQVKClipItemPtr> added = controller.appendNewSourceClipsWithURLArray(urls);
    QList<XQVanoSourceClipItemPtr> clips;
    for (const XQVanoSourceClipItemPtr& clip : controller.sourceClips())
        if (added.contains(clip->clipitem())) clips << clip;
    return clips;
}

void XQVanoApplicationMainWindow::appendUserChosenURLs(const QList<QUrl>& urls, const QString& address) {
    if (!window_) return;
    for (const QUrl& url : urls) PLXLogInfo("Opened in the window: %s", qPrintable(displayedPath(url)));
    window_->controller().appendUserChosenURLsInBackground(urls, address);
}

void XQVanoApplicationMainWindow::appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
    const QList<QUrl>& urls, const QString& preset, const QUrl& destinationFolder, const QString& address) {
    if (!window_) return;
    for (const QUrl& url : urls) PLXLogInfo("Opened in the window to convert: %s", qPrintable(displayedPath(url)));
    window_->controller().appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
        urls, preset, destinationFolder, address);
}

void XQVanoApplicationMainWindow::startBatchForAllClipsWithSettings(const XQVanoBatchSettingsPtr& settings) {
    if (window_) window_->controller().startBatchForAllClipsWithSettings(settings);
}

bool XQVanoApplicationMainWindow::hasActiveConversions() const {
    return window_ && window_->controller().hasActiveConversions();
}

bool XQVanoApplicationMainWindow::hasPausedConversions() const {
    return window_ && window_->controller().hasPausedConversions();
}

void XQVanoApplicationMainWindow::cancelConverters() {
    if (window_) window_->controller().cancelConverters();
}

void XQVanoApplicationMainWindow::whenConversionsEnd(std::function<void()> ended) {
    if (window_)
        window_->controller().scheduler().whenConversionsEnd(std::move(ended));
    else if (ended)
        ended();
}

void XQVanoApplicationMainWindow::beginSheet(const TLVSharedModels::AlertDetails& alert, bool critical) {
    if (window_) XQVanoAlertBoxes::beginSheet(*window_, alert, critical);
}

void XQVanoApplicationMainWindow::mainWindowWillClose(XQVanoWindowController* controller) {
    // Conversions cancelled by the close still end their files, under their partial names: the window and its
    // controller stay until they have.
    if (controller) controller->scheduler().whenConversionsEnd([keep = weak_from_this().lock()] {});
    if (delegate_) delegate_->mainWindowWillClose(this);
}

GLMUpdateController* XQVanoApplicationMainWindow::updateController() const {
    return delegate_ ? delegate_->updateController() : nullptr;
}

void XQVanoApplicationMainWindow::checkForUpdates() {
    if (delegate_) delegate_->checkForUpdates();
}
