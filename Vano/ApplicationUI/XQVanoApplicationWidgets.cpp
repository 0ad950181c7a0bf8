#include "Vano/ApplicationUI/XQVanoApplicationWidgets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QStyleFactory>

#include "TLVDesignSystem/Appearance.h"
#include "Vano/ApplicationUI/XQMegaphoneWindowController.h"
#include "Vano/ApplicationUI/XQVanoAlertBoxes.h"
#include "Vano/ApplicationUI/XQVanoApplicationMainWindow.h"
#include "Vano/Look/XQWindowNiceCenter.h"
#include "ZEVEventScripting/ScriptingSettings.h"

namespace {

// The scripting pane's open panel: one file with one of the script types' extensions.
class ScriptOpenPanel : public ZEVEventScripting::URLProvidingService {
public:
    std::optional<QUrl> selectURL(const QStringList& allowedFileExtensions) override {
        QStringList patterns;
        for (const QString& extension : allowedFileExtensions) patterns << QStringLiteral("*.") + extension;
        const QString filter =
            QCoreApplication::translate("XQVanoApplicationWidgets", "Scripts (%1)").arg(patterns.join(u' '));
        const QUrl chosen = QFileDialog::getOpenFileUrl(QApplication::activeWindow(), QString(), QUrl(), filter);
        if (chosen.isEmpty()) return std::nullopt;
        return chosen;
    }
};

}  // namespace

XQVanoApplicationWidgets::XQVanoApplicationWidgets()
    : mainWindowFactory_([](XQVanoApplicationController& delegate) -> XQVanoMainWindowPtr {
          return std::make_shared<XQVanoApplicationMainWindow>(delegate);
      }) {}

XQVanoApplicationWidgets::~XQVanoApplicationWidgets() = default;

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

std::shared_ptr<ZEVEventScripting::URLProvidingService> XQVanoApplicationWidgets::scriptOpenPanel() {
    return std::make_shared<ScriptOpenPanel>();
}

void XQVanoApplicationWidgets::buildPreferencesWindow(const XQVanoPreferencesWindowContent& content) {
    preferences_ = std::make_unique<XQVanoPreferencesWindowController>(content);
}

void XQVanoApplicationWidgets::showPreferencesWindow() {
    if (!preferences_) return;
    preferences_->showWindow();
    centerWindowNice(*preferences_->window());
}

void XQVanoApplicationWidgets::showAboutWindow(const XQVanoAboutWindowContent& content) {
    if (!about_) about_ = std::make_unique<XQVanoAboutWindowController>(content);
    about_->showWindow();
}

QColor XQVanoApplicationWidgets::systemTextColor() const { return QApplication::palette().color(QPalette::Text); }

void XQVanoApplicationWidgets::terminate() { QCoreApplication::quit(); }

XQMegaphoneWindowPtr XQVanoApplicationWidgets::makeMegaphoneWindow(XQMegaphoneController& controller) {
    return XQMegaphoneWindowController::make(controller);
}
