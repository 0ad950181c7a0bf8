// The about window: the application's name and version, its web site, the credits and the acknowledgements.
// Made on first use. Its two texts are shown as the application delegate prepares them (in the appearance's
// text colour, readable on the dark background).
#pragma once

#include <QDialog>
#include <memory>

#include "Vano/Application/XQVanoApplicationShell.h"

class QTextBrowser;

class XQVanoAboutWindowController {
public:
    explicit XQVanoAboutWindowController(const XQVanoAboutWindowContent& content);
    ~XQVanoAboutWindowController();
    XQVanoAboutWindowController(const XQVanoAboutWindowController&) = delete;
    XQVanoAboutWindowController& operator=(const XQVanoAboutWindowController&) = delete;

    QDialog* window() const { return window_.get(); }
    void showWindow();
    // The credits and the acknowledgements as written, before the delegate prepares them.
    static QString creditsText();
    static QString acknowledgementsText();

private:
    std::unique_ptr<QDialog> window_;
};
