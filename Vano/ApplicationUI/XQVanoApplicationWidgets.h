// The widget side of the graphical mode, as the application delegate asks for it: the dark appearance, main
// windows, alerts, and the preferences window with its panes and the about window.
#pragma once

#include <functional>
#include <memory>

#include "Vano/Application/XQVanoApplicationShell.h"
#include "Vano/ApplicationUI/XQMegaphoneWindowController.h"
#include "Vano/ApplicationUI/XQVanoAboutWindowController.h"
#include "Vano/ApplicationUI/XQVanoPreferencesWindowController.h"

class XQVanoApplicationWidgets : public XQVanoApplicationShell {
public:
    using MainWindowFactory = std::function<XQVanoMainWindowPtr(XQVanoApplicationController& delegate)>;

    XQVanoApplicationWidgets();
    ~XQVanoApplicationWidgets() override;

    // What makes main windows; the window of clips and batches by default.
    void setMainWindowFactory(MainWindowFactory factory) { mainWindowFactory_ = std::move(factory); }
    XQVanoPreferencesWindowController* preferencesWindowController() const { return preferences_.get(); }
    XQVanoAboutWindowController* aboutWindowController() const { return about_.get(); }

    void setDarkAppearance() override;
    XQVanoMainWindowPtr makeMainWindow(XQVanoApplicationController& delegate) override;
    int runModalAlert(const TLVSharedModels::AlertDetails& alert) override;
    void buildPreferencesWindow(const XQVanoPreferencesWindowContent& content) override;
    void showPreferencesWindow() override;
    void showAboutWindow(const XQVanoAboutWindowContent& content) override;
    QColor systemTextColor() const override;
    void terminate() override;
    XQMegaphoneWindowPtr makeMegaphoneWindow(XQMegaphoneController& controller, QString* whyNot) override;
    // What shows announcement pages: Qt's web engine unless set.
    void setMegaphoneWebEngine(XQMegaphoneWebEngine engine) { webEngine_ = std::move(engine); }

private:
    XQMegaphoneWebEngine webEngine_ = XQMegaphoneWebEngine::system();
    MainWindowFactory mainWindowFactory_;
    std::unique_ptr<XQVanoPreferencesWindowController> preferences_;
    std::unique_ptr<XQVanoAboutWindowController> about_;
};
