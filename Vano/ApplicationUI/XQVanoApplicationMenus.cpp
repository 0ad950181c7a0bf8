/*
 * Fills a main window's menu bar with three menus whose items act on the application delegate. The
 * handlers that reach the delegate hold a guarded pointer to it, so an item chosen after the
 * delegate is gone does nothing; Close Window talks to the window itself. The state of the update
 * item is read once, while the menus are built.
 */
#include "Vano/ApplicationUI/XQVanoApplicationMenus.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

#include "Vano/Application/XQVanoApplicationController.h"

namespace {

QString menuText(const char* text) { return QCoreApplication::translate("XQVanoApplicationMenus", text); }

}  // namespace

void installApplicationMenus(QMainWindow& window, XQVanoApplicationController& delegate) {
    const QPointer<XQVanoApplicationController> target(&delegate);
    // Turns a delegate method into a menu handler: the outer lambda takes the method, and the
    // inner one, kept by the menu item, tests the guard at the moment of the call.
    const auto call = [target](void (XQVanoApplicationController::*action)()) {
        return [target, action] {
            if (target) (target.data()->*action)();
        };
    };
    QMenuBar* bar = window.menuBar();

    QMenu* application = bar->addMenu(QStringLiteral("Vellorin"));
    application->addAction(menuText("About Vellorin"), call(&XQVanoApplicationController::showAboutWindow));
    application->addSeparator();
    QAction* settings =
        application->addAction(menuText("Settings…"), call(&XQVanoApplicationController::openPreferences));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QAction* updates =
        application->addAction(menuText("Check for Updates…"), call(&XQVanoApplicationController::checkForUpdates));
    updates->setEnabled(delegate.updateController() && delegate.updateController()->canCheckForUpdates());
    application->addSeparator();
    QAction* quit = application->addAction(menuText("Quit Vellorin"), call(&XQVanoApplicationController::terminate));
    quit->setShortcut(QKeySequence::Quit);

    QMenu* file = bar->addMenu(menuText("File"));
    // `call` takes only void methods without parameters; a method of any other signature needs its
    // own lambda with the same guard.
    QAction* newWindow = file->addAction(menuText("New Window"), [target] {
        if (target) target->addNewWindow();
    });
    newWindow->setShortcut(QKeySequence::New);
    QAction* close = file->addAction(menuText("Close Window"), &window, &QWidget::close);
    close->setShortcut(QKeySequence::Close);

    QMenu* help = bar->addMenu(menuText("Help"));
    help->addAction(menuText("Vellorin Manual"), call(&XQVanoApplicationController::showManual));
    help->addAction(menuText("Send Feedback…"), call(&XQVanoApplicationController::submitFeedback));
}
