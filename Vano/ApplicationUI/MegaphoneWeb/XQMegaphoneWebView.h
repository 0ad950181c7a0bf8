// The announcement page's web view: an off-the-record web page whose scripts reach the program only through
// window.megaphone ("log", "launchURLString", "closeMegaphone"), and which refuses downloads, file choosers,
// permission requests, new windows and addresses that are not http or https.
//
// It is built into a library of its own (libVanoMegaphoneWeb.so) that the program loads only when it shows an
// announcement: the web engine's libraries would add a tenth of a second to every start of the program,
// command-line runs included. The library uses Qt and nothing of ours, and reports through the handlers.
// Main thread only.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

class XQMegaphoneWebView {
public:
    struct Handlers {
        // window.megaphone's methods.
        std::function<void(const QString& message)> log;
        std::function<void(const QString& text)> launchURLString;
        std::function<void(bool dismiss)> closeMegaphone;
        // The page loaded: its title and the size it takes, its body's width with the body's margins by its whole
        // document's height (0 when there is no body, or it has no width or height).
        std::function<void(const QString& title, int width, int height)> didFinishLoad;
        // A script alert, which shows no panel.
        std::function<void(const QString& message)> alert;
        // What the page asked for and did not get.
        std::function<void(const QString& what)> refused;
    };

    virtual ~XQMegaphoneWebView() = default;

    // The view, to be put into a window; this object deletes it unless the window has done so.
    virtual QWidget* widget() const = 0;
    virtual void load(const QUrl& url) = 0;
};

// The library's one entry point; the caller owns the result.
#define VELLORIN_MAKE_MEGAPHONE_WEB_VIEW "vellorinMakeMegaphoneWebView"
using XQMakeMegaphoneWebView = XQMegaphoneWebView* (*)(const XQMegaphoneWebView::Handlers& handlers);
extern "C" __attribute__((visibility("default"))) XQMegaphoneWebView* vellorinMakeMegaphoneWebView(
    const XQMegaphoneWebView::Handlers& handlers);
