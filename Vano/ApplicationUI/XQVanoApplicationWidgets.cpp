#include "Vano/ApplicationUI/XQVanoApplicationWidgets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QVBoxLayout>

#include "TLVDesignSystem/Appearance.h"
#include "TLVDesignSystem/Tokens.h"
#include "Vano/ApplicationUI/XQVanoAlertBoxes.h"
#include "Vano/ApplicationUI/XQVanoApplicationMainWindow.h"
#include "Vano/Look/XQWindowNiceCenter.h"
#include "ZEVEventScriptingUI/ScriptingSettingsViewController.h"

namespace {

QString preferencesText(const char* text) {
    return QCoreApplication::translate("XQVanoPreferencesWindowController", text);
}

// One glyph on a rounded tile, so that every pane's icon has the same size and weight whatever icon theme the
// desktop has (or none, as on a bare X server).
QIcon paneIcon(XQVanoPreferencePane::Kind kind) {
    QString glyph;
    switch (kind) {
        case XQVanoPreferencePane::Kind::general:
            glyph = QStringLiteral("\u2699");  // gear
            break;
        case XQVanoPreferencePane::Kind::advanced:
            glyph = QStringLiteral("\u2261");  // sliders
            break;
        case XQVanoPreferencePane::Kind::tallyport:
            glyph = QStringLiteral("\u21C5");  // reports up and answers down
            break;
        case XQVanoPreferencePane::Kind::scripting:
            glyph = QStringLiteral("{ }");
            break;
    }
    constexpr int side = 64;  // drawn at twice the toolbar's size, for sharp high-density screens
    QPixmap tile(side, side);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x6E, 0x6E, 0x73));
    painter.drawRoundedRect(QRectF(2, 2, side - 4, side - 4), 14, 14);
    QFont font = TLVDesignSystem::Font::system(kind == XQVanoPreferencePane::Kind::scripting ? 26 : 38, QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, glyph);
    painter.end();
    return QIcon(tile);
}

// Stands for a pane until the pane itself is built.
class PlaceholderPane : public TLVSettingsComponents::PreferencePane {
public:
    explicit PlaceholderPane(const XQVanoPreferencePane& pane)
        : PreferencePane(pane.size.value_or(QSize(575, 380))), pane_(pane) {}

    QString viewIdentifier() const override { return pane_.title; }
    std::optional<QString> toolbarItemLabel() const override { return pane_.title; }
    QIcon toolbarItemImage() const override { return paneIcon(pane_.kind); }

protected:
    QWidget* makeWidget() override {
        auto* widget = new QWidget;
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(20, 20, 20, 20);
        auto* title = new QLabel(pane_.title, widget);
        title->setFont(TLVDesignSystem::Font::system(17, QFont::DemiBold));
        layout->addWidget(title);
        auto* note = new QLabel(preferencesText("These settings cannot be changed here yet."), widget);
        note->setWordWrap(true);
        layout->addWidget(note);
        layout->addStretch();
        return widget;
    }

private:
    XQVanoPreferencePane pane_;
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

void XQVanoApplicationWidgets::buildPreferencesWindow(const XQVanoPreferencesWindowContent& content) {
    XQVanoPreferencesWindowController::Panes panes;
    for (const XQVanoPreferencePane& pane : content.panes) {
        std::unique_ptr<TLVSettingsComponents::PreferencePane> made;
        if (pane.kind == XQVanoPreferencePane::Kind::scripting) {
            made = ZEVEventScriptingUI::ScriptingSettingsViewController::initWithAppTriggers();
        } else {
            made = std::make_unique<PlaceholderPane>(pane);
        }
        if (pane.size) made->setSize(*pane.size);
        panes.push_back(std::move(made));
    }
    preferences_ = std::make_unique<XQVanoPreferencesWindowController>(content.title, std::move(panes));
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
