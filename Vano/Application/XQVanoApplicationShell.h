// What the application delegate asks of the widget side of the graphical mode: the appearance, new main
// windows, modal alerts, the preferences and about windows, and the end of the event loop.
// Vano/ApplicationUI implements it with widgets; tests give the delegate a fake. Main thread only.
#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "Frameworks/TLVTallyport/TLVTallyport.h"
#include "TLVSharedModels/Alert.h"
#include "Vano/Application/XQMegaphoneWindow.h"
#include "Vano/Application/XQVanoMainWindow.h"

class QTextDocument;
class XQMegaphoneController;
class XQVanoApplicationController;

// One pane of the preferences window, in the window's order.
struct XQVanoPreferencePane {
    enum class Kind { general, advanced, tallyport, scripting };
    Kind kind;
    QString title;
    // In points; none where the pane sizes itself.
    std::optional<QSize> size;
};

// What the preferences window is built from, once per launch.
struct XQVanoPreferencesWindowContent {
    QString title;
    QList<XQVanoPreferencePane> panes;
    // What the Tallyport pane is made with.
    TLVTallyport::TallyportControllerForKernPtr tallyportController;
};

// What the about window shows.
struct XQVanoAboutWindowContent {
    QString applicationName;
    QString version;
    QUrl webSite;
    // Prepares the credits and the acknowledgements for showing: a copy readable in the appearance.
    std::function<std::unique_ptr<QTextDocument>(const QTextDocument& text)> prepareText;
};

class XQVanoApplicationShell {
public:
    virtual ~XQVanoApplicationShell() = default;

    // The whole application takes the dark appearance; called before the first window exists.
    virtual void setDarkAppearance() = 0;
    // A new main window controller whose window is not shown yet. It reports to the delegate.
    virtual XQVanoMainWindowPtr makeMainWindow(XQVanoApplicationController& delegate) = 0;
    // Runs the alert as an application-modal alert and returns the index of the chosen button, -1 for none.
    virtual int runModalAlert(const TLVSharedModels::AlertDetails& alert) = 0;
    // Builds the preferences window and its panes, not resizable and not shown. Building the scripting pane
    // registers the application's script handler, so this is called once per launch.
    virtual void buildPreferencesWindow(const XQVanoPreferencesWindowContent& content) = 0;
    // Shows the preferences window and centres it on its screen.
    virtual void showPreferencesWindow() = 0;
    // Shows the about window, made on first use.
    virtual void showAboutWindow(const XQVanoAboutWindowContent& content) = 0;
    // The text colour of the application's appearance.
    virtual QColor systemTextColor() const = 0;
    // Ends the application's event loop.
    virtual void terminate() = 0;
    // A new announcement window, not shown yet, that reports what its page does to the controller (which
    // outlives it); none, with why in whyNot, when pages cannot be shown.
    virtual XQMegaphoneWindowPtr makeMegaphoneWindow(XQMegaphoneController& controller, QString* whyNot) = 0;
};
