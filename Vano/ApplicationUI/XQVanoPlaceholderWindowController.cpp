/*
 * Lists the files and folders handed to it in a plain window and reports that window's activation
 * and closing to the application delegate. The window refers back to its controller, so the
 * controller's destructor cuts the window's way to the delegate before leaving it to be deleted
 * later. Requests to convert end in a log line or an alert about the preset.
 */
#include "Vano/ApplicationUI/XQVanoPlaceholderWindowController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/Dispatch.h"
#include "Vano/Application/XQVanoApplicationController.h"
#include "Vano/ApplicationUI/XQVanoAlertBoxes.h"
#include "Vano/ApplicationUI/XQVanoApplicationMenus.h"
#include "Vano/Look/XQWindowNiceCenter.h"
#include "Vano/Presets/XQVanoBatchPreset.h"

namespace {

QString placeholderText(const char* text) {
    return QCoreApplication::translate("XQVanoPlaceholderWindowController", text);
}

QString displayedPath(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.toString(); }

}  // namespace

// Tells the delegate when it becomes the active window and when it closes.
class XQVanoPlaceholderWindowController::Window : public QMainWindow {
public:
    Window(XQVanoPlaceholderWindowController& controller, XQVanoApplicationController& delegate)
        : controller_(controller), delegate_(&delegate) {}
    // The controller is going: nothing more is told.
    void forget() { delegate_ = nullptr; }

protected:
    void changeEvent(QEvent* event) override {
        QMainWindow::changeEvent(event);
        // Qt sends ActivationChange both when a window gains and when it loses activation, so the
        // isActiveWindow test leaves out the loss.
        if (event->type() == QEvent::ActivationChange && isActiveWindow() && delegate_)
            delegate_->mainWindowDidBecomeMain(&controller_);
    }
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        // The delegate may release the controller here; nothing of it is used afterwards.
        if (delegate_) delegate_->mainWindowWillClose(&controller_);
    }

private:
    XQVanoPlaceholderWindowController& controller_;
    QPointer<XQVanoApplicationController> delegate_;
};

XQVanoPlaceholderWindowController::XQVanoPlaceholderWindowController(XQVanoApplicationController& delegate) {
    auto* window = new Window(*this, delegate);  // deleted with the controller
    window->setWindowTitle(QStringLiteral("Vellorin"));
    // Closing only hides the window. Its deletion belongs to the controller's destructor, and
    // showWindow can bring a closed window back as long as the controller lives.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* content = new QWidget(window);
    auto* layout = new QVBoxLayout(content);
    auto* heading = new QLabel(placeholderText("Files and folders"), content);
    layout->addWidget(heading);
    list_ = new QListWidget(content);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(list_, 1);
    window->setCentralWidget(content);
    installApplicationMenus(*window, delegate);
    window->resize(960, 600);
    window_ = window;
}

XQVanoPlaceholderWindowController::~XQVanoPlaceholderWindowController() {
    // The window may be the one whose close event released this controller.
    if (window_) {
        // The cast holds because the constructor stores nothing but a Window in `window_`. After
        // forget() an event that still arrives before the deletion cannot pass on the dead
        // controller.
        static_cast<Window*>(window_.data())->forget();
        // Deleted from the event loop, not here: this destructor may be running inside the
        // window's own closeEvent, and a direct delete would destroy the object whose method is
        // still on the stack.
        window_->deleteLater();
    }
}

QStringList XQVanoPlaceholderWindowController::listedItems() const {
    QStringList items;
    for (int row = 0; row < list_->count(); ++row) items << list_->item(row)->text();
    return items;
}

void XQVanoPlaceholderWindowController::showWindow() {
    if (!window_) return;
    // Only a hidden window is centred, so one that is already open stays where the user put it.
    if (!window_->isVisible()) centerWindowNice(*window_);
    window_->show();
    window_->raise();
    window_->activateWindow();
    // An alert that holds the whole application (a pending crash report's) stays in front of a new window,
    // even on a display without a window manager to keep it there.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->raise();
}

// Adds a row and a log line for each URL, in order; a URL that comes twice is listed twice. The
// result is empty because no clip items are made from the rows.
QList<XQVanoSourceClipItemPtr> XQVanoPlaceholderWindowController::appendNewSourceClipsWithURLArray(
    const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        list_->addItem(displayedPath(url));
        PLXLogInfo("Opened in the window: %s", qPrintable(displayedPath(url)));
    }
    return {};
}

void XQVanoPlaceholderWindowController::appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
    const QList<QUrl>& urls, const QString& preset, const QUrl& destinationFolder) {
    // The files are listed first, so they stay in the window even when the preset turns out to be
    // unknown.
    appendNewSourceClipsWithURLArray(urls);
    if (!XQVanoBatchPreset::presetWithNameOrUUID(preset)) {
        XQVanoAlertBoxes::runModal(TLVSharedModels::AlertDetails(
            placeholderText("Can't find preset"),
            placeholderText(
                "The preset '%1' could not be found. You can pass a builtin preset name, UUID, or full path.")
                .arg(preset),
            {TLVSharedModels::ButtonAction(
                placeholderText("OK"), [] {}, std::nullopt)},
            std::nullopt));
        return;
    }
    PLXLogWarning("This window cannot convert yet: the preset %s into %s is not started.", qPrintable(preset),
                  qPrintable(displayedPath(destinationFolder)));
}

void XQVanoPlaceholderWindowController::startBatchForAllClipsWithSettings(const XQVanoBatchSettingsPtr&) {
    PLXLogWarning("This window cannot convert yet: the batch is not started.");
}

void XQVanoPlaceholderWindowController::whenConversionsEnd(std::function<void()> ended) {
    // There is no conversion to wait for, so `ended` is queued on the main queue at once rather
    // than called from inside this method.
    Platform::DispatchQueue::main()->async(std::move(ended));
}

void XQVanoPlaceholderWindowController::beginSheet(const TLVSharedModels::AlertDetails& alert, bool critical) {
    // Once the window is gone there is nothing to attach a sheet to, and the alert is dropped.
    if (window_) XQVanoAlertBoxes::beginSheet(*window_, alert, critical);
}
