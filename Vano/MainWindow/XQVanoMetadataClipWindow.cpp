#include "Vano/MainWindow/XQVanoMetadataClipWindow.h"

#include <QGuiApplication>
#include <QScreen>

#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/MainWindow/Core/XQVanoWindowPlacement.h"

// A clip's window opened by the main window

XQVanoMetadataClipWindow::XQVanoMetadataClipWindow() {
    controller_ = new XQVanoMetadataWindowController;
    window_ = new XQVanoMetadataWindow(*controller_);
    controller_->setParent(window_);
    controller_->setDelegate(this);
}

XQVanoMetadataClipWindow::~XQVanoMetadataClipWindow() {
    if (!window_) return;
    controller_->setDelegate(nullptr);
    delete window_.data();
}

void XQVanoMetadataClipWindow::setWindowDelegate(XQVanoWindowController* controller) {
    delegate_ = controller;
    controller_->setUndoManager(controller ? &controller->undoManager() : nullptr);
}

void XQVanoMetadataClipWindow::showWindow() {
    // Beside the metadata windows already open, not over them.
    if (!window_->isVisible()) {
        QList<QPoint> taken;
        if (delegate_) {
            for (const Platform::ObjectPtr& object : delegate_->metaWindows()) {
                auto* other = qobject_cast<XQVanoMetadataClipWindow*>(object.get());
                if (other && other != this && other->window_ && other->window_->isVisible())
                    taken << other->window_->pos();
            }
        }
        const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
        if (screen)
            window_->move(XQVanoWindowPlacement::cascadedTopLeft(screen->availableGeometry(), window_->size(), taken));
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void XQVanoMetadataClipWindow::openSourceClip(const XQVanoSourceClipItemPtr& clip) {
    controller_->openSourceClip(clip);
}

XQVanoSourceClipItemPtr XQVanoMetadataClipWindow::shownClip() const { return controller_->clipItem(); }

void XQVanoMetadataClipWindow::closeWindow() {
    if (window_) window_->close();
}

// The main window lets go of this when told, which takes the window with it: it is told once the window's close
// is over, by a call that the main window's controller receives, not this.
void XQVanoMetadataClipWindow::windowControllerWillClose(QObject*) {
    if (!delegate_) return;
    QMetaObject::invokeMethod(
        delegate_.data(),
        [self = QPointer<XQVanoMetadataClipWindow>(this), delegate = delegate_] {
            if (self && delegate) delegate->windowControllerWillClose(self.data());
        },
        Qt::QueuedConnection);
}
