// The application's menus in a main window's menu bar: the application menu (about, settings, updates, quit),
// the File menu (new window, close window) and the Help menu (manual, feedback). Each item calls the
// application delegate; "Check for Updates…" is enabled only while the update checker can check.
#pragma once

class QMainWindow;
class XQVanoApplicationController;

void installApplicationMenus(QMainWindow& window, XQVanoApplicationController& delegate);
