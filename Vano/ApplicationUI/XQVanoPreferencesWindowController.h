// The preferences window: a toolbar of panes (images above their labels) over the selected pane, the window sized
// to that pane and not resizable. Built once per launch with its panes, which it owns; a pane's widget is made
// when the pane is first shown.
#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>
#include <vector>

#include "TLVSettingsComponents/UI/PreferencePane.h"

class QStackedWidget;
class QActionGroup;
class QToolBar;

class XQVanoPreferencesWindowController {
public:
    using Panes = std::vector<std::unique_ptr<TLVSettingsComponents::PreferencePane>>;

    // The panes in the toolbar's order; the first is selected.
    XQVanoPreferencesWindowController(const QString& title, Panes panes);
    ~XQVanoPreferencesWindowController();
    XQVanoPreferencesWindowController(const XQVanoPreferencesWindowController&) = delete;
    XQVanoPreferencesWindowController& operator=(const XQVanoPreferencesWindowController&) = delete;

    QMainWindow* window() const { return window_.get(); }
    QToolBar* toolbar() const { return toolbar_; }
    // Shows the window and brings it to the front.
    void showWindow();
    // Shows the pane at the index and gives the window its size: the pane's, or more where its widget cannot be
    // laid out in that.
    void selectPane(int index);
    int selectedPane() const;
    const Panes& panes() const { return panes_; }
    // The pane of that identifier, or null.
    TLVSettingsComponents::PreferencePane* pane(const QString& viewIdentifier) const;

private:
    Panes panes_;
    std::unique_ptr<QMainWindow> window_;
    QToolBar* toolbar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QActionGroup* paneActions_ = nullptr;
};
