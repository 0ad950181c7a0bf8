#include "Vano/ApplicationUI/XQVanoApplicationWidgets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QStyleFactory>

#include "Vano/ApplicationUI/XQVanoAlertBoxes.h"
#include "Vano/ApplicationUI/XQVanoPlaceholderWindowController.h"
#include "Vano/ApplicationUI/XQVanoWindowPlacement.h"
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
          return std::make_shared<XQVanoPlaceholderWindowController>(delegate);
      }) {}

XQVanoApplicationWidgets::~XQVanoApplicationWidgets() = default;

QPalette XQVanoApplicationWidgets::darkPalette() {
    // The platform's dark appearance: light text on dark grey controls, a blue accent.
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, const QColor& active, const QColor& disabled) {
        palette.setColor(QPalette::Active, role, active);
        palette.setColor(QPalette::Inactive, role, active);
        palette.setColor(QPalette::Disabled, role, disabled);
    };
    const QColor text(0xFF, 0xFF, 0xFF, 0xD9);
    const QColor disabledText(0xFF, 0xFF, 0xFF, 0x40);
    set(QPalette::Window, QColor(0x32, 0x32, 0x32), QColor(0x32, 0x32, 0x32));
    set(QPalette::WindowText, text, disabledText);
    set(QPalette::Base, QColor(0x1E, 0x1E, 0x1E), QColor(0x28, 0x28, 0x28));
    set(QPalette::AlternateBase, QColor(0x2A, 0x2A, 0x2A), QColor(0x2A, 0x2A, 0x2A));
    set(QPalette::Text, text, disabledText);
    set(QPalette::PlaceholderText, QColor(0xFF, 0xFF, 0xFF, 0x40), disabledText);
    set(QPalette::Button, QColor(0x5A, 0x5A, 0x5A), QColor(0x3C, 0x3C, 0x3C));
    set(QPalette::ButtonText, text, disabledText);
    set(QPalette::BrightText, Qt::white, Qt::white);
    set(QPalette::Light, QColor(0x6A, 0x6A, 0x6A), QColor(0x4A, 0x4A, 0x4A));
    set(QPalette::Midlight, QColor(0x50, 0x50, 0x50), QColor(0x40, 0x40, 0x40));
    set(QPalette::Mid, QColor(0x3A, 0x3A, 0x3A), QColor(0x34, 0x34, 0x34));
    set(QPalette::Dark, QColor(0x1E, 0x1E, 0x1E), QColor(0x1E, 0x1E, 0x1E));
    set(QPalette::Shadow, Qt::black, Qt::black);
    set(QPalette::Highlight, QColor(0x0A, 0x5F, 0xD8), QColor(0x46, 0x46, 0x46));
    set(QPalette::HighlightedText, Qt::white, disabledText);
    set(QPalette::ToolTipBase, QColor(0x3C, 0x3C, 0x3C), QColor(0x3C, 0x3C, 0x3C));
    set(QPalette::ToolTipText, text, disabledText);
    set(QPalette::Link, QColor(0x41, 0x9C, 0xFF), disabledText);
    return palette;
}

void XQVanoApplicationWidgets::setDarkAppearance() {
    // Fusion draws with the palette it is given; a desktop's own style may draw its own colours over it.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QApplication::setPalette(darkPalette());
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
