/*
 * Makes the widgets the application delegate asks for and keeps the two windows that exist once,
 * preferences and about. Main windows come from a replaceable factory and are handed to the
 * caller, while the preferences window has to be built from its content before it can be shown.
 * The about window is made at the first request and reused after that.
 */
#include "Vano/ApplicationUI/XQVanoApplicationWidgets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStyleFactory>

#include "Frameworks/TLVTallyportUI/TallyportPreferencesViewController.h"
#include "TLVDesignSystem/Appearance.h"
#include "Vano/ApplicationUI/XQMegaphoneWindowController.h"
#include "Vano/ApplicationUI/XQVanoAlertBoxes.h"
#include "Vano/ApplicationUI/XQVanoApplicationMainWindow.h"
#include "Vano/Look/XQWindowNiceCenter.h"
#include "Vano/MainWindow/XQVanoMainWindowAccessibility.h"
#include "Vano/Settings/XQVanoSettingsAccessibility.h"
#include "Vellorin_Server/UI/AdvancedPreferencesView.h"
#include "Vellorin_Server/UI/GeneralPreferencesView.h"
#include "ZEVEventScriptingUI/ScriptingSettingsViewController.h"

XQVanoApplicationWidgets::XQVanoApplicationWidgets()
    : mainWindowFactory_([](XQVanoApplicationController& delegate) -> XQVanoMainWindowPtr {
          return std::make_shared<XQVanoApplicationMainWindow>(delegate);
      }) {
    // Before the first window (an announcement, an alert, the preferences): an accessible interface, once made,
    // stays.
    XQVanoMainWindowAccessibility::install();
    XQVanoSettingsAccessibility::install();
}

XQVanoApplicationWidgets::~XQVanoApplicationWidgets() = default;

// The palette is set even when Fusion cannot be created; the style then stays the one already in
// use. QApplication takes ownership of the style it is given.
void XQVanoApplicationWidgets::setDarkAppearance() {
    // Fusion draws with the palette it is given; a desktop's own style may draw its own colours over it.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QApplication::setPalette(TLVDesignSystem::darkPalette());
}

XQVanoMainWindowPtr XQVanoApplicationWidgets::makeMainWindow(XQVanoApplicationController& delegate) {
    return mainWindowFactory_(delegate);
}

int XQVanoApplicationWidgets::runModalAlert(const TLVSharedModels::AlertDetails& alert) {
    return XQVanoAlertBoxes::runModal(alert);
}

// Makes one pane object for each entry, in the order of the content, which becomes the toolbar's
// order. Building again replaces the former window together with its panes.
void XQVanoApplicationWidgets::buildPreferencesWindow(const XQVanoPreferencesWindowContent& content) {
    XQVanoPreferencesWindowController::Panes panes;
    for (const XQVanoPreferencePane& pane : content.panes) {
        std::unique_ptr<TLVSettingsComponents::PreferencePane> made;
        switch (pane.kind) {
            case XQVanoPreferencePane::Kind::general:
                made = std::make_unique<Vellorin_Server::GeneralPreferencesViewController>();
                break;
            case XQVanoPreferencePane::Kind::advanced:
                made = std::make_unique<Vellorin_Server::AdvancedPreferencesViewController>();
                break;
            case XQVanoPreferencePane::Kind::tallyport:
                made = std::make_unique<TLVTallyport::TallyportPreferencesViewController>(content.tallyportController);
                break;
            case XQVanoPreferencePane::Kind::scripting:
                made = ZEVEventScriptingUI::ScriptingSettingsViewController::initWithAppTriggers();
                break;
        }
        // A pane without a size in the content keeps the one it was made with.
        if (pane.size) made->setSize(*pane.size);
        panes.push_back(std::move(made));
    }
    preferences_ = std::make_unique<XQVanoPreferencesWindowController>(content.title, std::move(panes));
}

void XQVanoApplicationWidgets::showPreferencesWindow() {
    // Nothing is shown until buildPreferencesWindow has run.
    if (!preferences_) return;
    preferences_->showWindow();
    // Centred on every call, after showing, so a window the user has moved returns to its place
    // when it is asked for again.
    centerWindowNice(*preferences_->window());
}

void XQVanoApplicationWidgets::showAboutWindow(const XQVanoAboutWindowContent& content) {
    // The content counts only at the first call; later calls show the window already made,
    // whatever they pass.
    if (!about_) about_ = std::make_unique<XQVanoAboutWindowController>(content);
    about_->showWindow();
}

// Reads the palette in force at the call, so after setDarkAppearance this is the dark palette's
// text colour.
QColor XQVanoApplicationWidgets::systemTextColor() const { return QApplication::palette().color(QPalette::Text); }

void XQVanoApplicationWidgets::terminate() { QCoreApplication::quit(); }

XQMegaphoneWindowPtr XQVanoApplicationWidgets::makeMegaphoneWindow(XQMegaphoneController& controller, QString* whyNot) {
    return XQMegaphoneWindowController::make(controller, whyNot, webEngine_);
}
