// What the tests of the main window on a real display share: an application delegate of their own, a window made
// with standard ports and its menus, waits for the display, and real pointer and keys through xdotool.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <memory>

#include "Frameworks/TLVUpdateController/GLMUpdateController.h"
#include "Platform/UserDefaults.h"
#include "Vano/MainWindow/XQVanoWindow.h"
#include "tests/support/Process.h"

namespace WindowOnDisplayTests {

inline void settle() {
    for (int i = 0; i < 15; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class WindowApplication : public XQVanoWindowApplicationDelegate {
public:
    void mainWindowWillClose(XQVanoWindowController*) override { ++closes; }
    GLMUpdateController* updateController() const override { return updates.get(); }
    void checkForUpdates() override { ++checks; }

    std::unique_ptr<GLMUpdateController> updates = std::make_unique<GLMUpdateController>();
    int checks = 0;
    int closes = 0;
};

inline std::unique_ptr<XQVanoWindow> makeWindow(Platform::UserDefaults& defaults, WindowApplication& application) {
    auto controller = std::make_unique<XQVanoWindowController>(XQVanoWindowPorts::standard());
    controller->setUserDefaults(&defaults);
    controller->setApplicationDelegate(&application);
    auto window = std::make_unique<XQVanoWindow>(std::move(controller));
    window->installWindowMenus();
    return window;
}

inline QAction* menuAction(QMainWindow& window, const QString& title) {
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu())
            for (QAction* action : menu->menu()->actions())
                if (action->text() == title) return action;
    return nullptr;
}

// Runs xdotool with the arguments, as a user's pointer and keys; true when it succeeded.
inline bool xdotool(const QStringList& arguments) {
    const TestSupport::ProcessResult run = TestSupport::runProcess("xdotool", arguments, 30000);
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.standardError.toStdString();
    return run.finished && run.exitCode == 0;
}

inline QStringList moveTo(const QWidget& widget, const QPoint& point) {
    const QPoint global = widget.mapToGlobal(point);
    return {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())};
}

inline QStringList moveTo(const QWidget& widget) { return moveTo(widget, widget.rect().center()); }

}  // namespace WindowOnDisplayTests
