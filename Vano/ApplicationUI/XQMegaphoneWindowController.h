// The announcement's page window: a plain window around the web view of libVanoMegaphoneWeb.so, which is
// loaded on first use. It forwards what the page does to its XQMegaphoneController, and tells it when the user
// closes the window. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "Vano/Application/XQMegaphoneWindow.h"

class XQMegaphoneController;
class XQMegaphoneWebView;

class XQMegaphoneWindowController : public XQMegaphoneWindow {
public:
    // The window's content size before the page gives its own, in points.
    static constexpr QSize defaultContentSize{640, 480};

    // A window for the controller's page; none when the web view's library cannot be loaded (logged).
    static std::shared_ptr<XQMegaphoneWindowController> make(XQMegaphoneController& controller);
    ~XQMegaphoneWindowController() override;

    QWidget* window() const { return window_; }

    void showWindow() override;
    void loadURL(const QUrl& url) override;
    void setTitle(const QString& title) override;
    void setContentSize(const QSize& size) override;
    void close() override;
    void showAlert(const TLVSharedModels::AlertDetails& alert) override;

private:
    XQMegaphoneWindowController() = default;

    QPointer<QWidget> window_;
    std::unique_ptr<XQMegaphoneWebView> webView_;
};
