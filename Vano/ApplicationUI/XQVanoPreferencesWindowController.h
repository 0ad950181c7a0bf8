// The preferences window: a toolbar of panes (icons above their titles) over the selected pane, the window
// sized to that pane and not resizable. Built once per launch. Until the panes of their own are built, each
// pane is a placeholder naming itself.
#pragma once

#include <QList>
#include <QMainWindow>
#include <memory>

#include "Vano/Application/XQVanoApplicationShell.h"

class QStackedWidget;
class QActionGroup;

class XQVanoPreferencesWindowController {
public:
    explicit XQVanoPreferencesWindowController(const XQVanoPreferencesWindowContent& content);
    ~XQVanoPreferencesWindowController();
    XQVanoPreferencesWindowController(const XQVanoPreferencesWindowController&) = delete;
    XQVanoPreferencesWindowController& operator=(const XQVanoPreferencesWindowController&) = delete;

    QMainWindow* window() const { return window_.get(); }
    // Shows the window and brings it to the front.
    void showWindow();
    // Shows the pane at the index and gives the window its size.
    void selectPane(int index);
    int selectedPane() const;
    const QList<XQVanoPreferencePane>& panes() const { return panes_; }

private:
    std::unique_ptr<QMainWindow> window_;
    QStackedWidget* stack_ = nullptr;
    QActionGroup* paneActions_ = nullptr;
    QList<XQVanoPreferencePane> panes_;
};
