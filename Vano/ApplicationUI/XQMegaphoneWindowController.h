// The announcement's page window: a plain window around the web view of libVanoMegaphoneWeb.so, which is
// loaded on first use. It forwards what the page does to its XQMegaphoneController, and tells it when the user
// closes the window. Main thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "Vano/Application/XQMegaphoneWindow.h"
#include "Vano/ApplicationUI/MegaphoneWeb/XQMegaphoneWebView.h"

class XQMegaphoneController;

// What shows the pages: whether it can start in this process, and what makes its view. A page that cannot be shown
// never takes the program down: the engine is not started when it would not run.
struct XQMegaphoneWebEngine {
    // Why the engine cannot start here; nothing when it can.
    std::function<std::optional<QString>()> whyItCannotStart;
    // The view over the handlers, the engine loaded on first use; null, with why in whyNot, when it cannot be made.
    std::function<XQMegaphoneWebView*(const XQMegaphoneWebView::Handlers& handlers, QString* whyNot)> makeView;

    // Qt's web engine in libVanoMegaphoneWeb.so, beside the program or in its plug-in folder. It does not start
    // as root with its sandbox on: Chromium ends the whole process then, and the program keeps the sandbox.
    static XQMegaphoneWebEngine system();
};

class XQMegaphoneWindowController : public XQMegaphoneWindow {
public:
    // The window's content size before the page gives its own, in points.
    static constexpr QSize defaultContentSize{640, 480};

    // A window for the controller's page; none, with why in whyNot, when the engine cannot start or its view
    // cannot be made.
    static std::shared_ptr<XQMegaphoneWindowController> make(
        XQMegaphoneController& controller, QString* whyNot = nullptr,
        const XQMegaphoneWebEngine& engine = XQMegaphoneWebEngine::system());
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
