/*
 * Builds the scripting preferences pane: its model, its toolbar entry and the actions behind the
 * log and documentation buttons. The constructor fills in the services the caller left empty,
 * creates the model and works out both addresses, keeping the results in contentView_. makeWidget
 * later turns these into the settings section, whose footer callbacks work on their own copies of
 * contentView_ that share its model. Changes to contentView_ after that would therefore not reach
 * the buttons. Problems with the log are shown through the header's alert presenter, which is also
 * attached to the section.
 */
#include "ZEVEventScriptingUI/ScriptingSettingsViewController.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "TLVSettingsComponents/UI/FeatureSettingsView.h"
#include "TLVSharedModels/SharedTexts.h"
#include "TLVSharedModels/UI/AlertPresentation.h"
#include "TLVSystemServicesInjection/Diagnostics.h"
#include "TLVSystemServicesInjection/File manager/FileManaging.h"
#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"
#include "TLVSystemServicesInjection/System workspace/DocumentationPage.h"
#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"
#include "ZEVEventScripting/EventLog.h"
#include "ZEVEventScriptingUI/EventURLProvider.h"
#include "ZEVEventScriptingUI/ScriptingSettingsViews.h"

namespace ZEVEventScriptingUI {
namespace {

using TLVSystemServicesInjection::SearchPathDirectory;
using TLVSystemServicesInjection::SearchPathDomainMask;

// Serves both as the alert's title in showLog and as the diagnostic written by the constructor.
// The name is appended as it is, so the translated text has to keep its trailing space.
QString missingApplicationSupportText(const QString& appName) {
    return QCoreApplication::translate("Localizable", "Could not find application support directory for ") + appName;
}

// The image drawn from our own picture, at the two sizes a toolbar asks for.
QIcon scriptingImage() {
    QSvgRenderer picture(QStringLiteral(":/ZEVEventScriptingUI/scripting.svg"));
    if (!picture.isValid()) return {};
    QIcon icon;
    for (const int side : {32, 64}) {
        QPixmap pixmap(side, side);
        // A new pixmap's content is undefined, so it is cleared before the picture is drawn over
        // it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        picture.render(&painter);
        // Ends the painting before the pixmap is handed to the icon; otherwise the painter would
        // still be active on it until the loop body ends.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

void ScriptingSettingsContentView::showLog(TLVSharedModels::AlertPresenter& alert) const {
    if (eventLog) {
        // Only a false answer leads to the alert, so an OpenURL that returned true without opening
        // anything would leave the user with no message.
        if (openURL(*eventLog)) return;
        alert.setDetails(TLVSharedModels::AlertDetails(
            QCoreApplication::translate("Localizable", "The event log could not be opened"),
            QCoreApplication::translate("Localizable",
                                        "No program to open it is set up on this computer (files are opened with "
                                        "xdg-open). The log is the file %1.")
                .arg(eventLog->toLocalFile()),
            {TLVSharedModels::ButtonAction(
                TLVSharedModels::String::ok(), [] {}, TLVSharedModels::ButtonRole::cancel)},
            std::nullopt));
        return;
    }
    alert.setDetails(TLVSharedModels::AlertDetails(
        missingApplicationSupportText(appName),
        QCoreApplication::translate("Localizable", "Scripts still run, but their runs are not logged."),
        {TLVSharedModels::ButtonAction(
            TLVSharedModels::String::ok(), [] {}, TLVSharedModels::ButtonRole::cancel)},
        std::nullopt));
}

void ScriptingSettingsContentView::showLearnMore() const {
    TLVSystemServicesInjection::openDocumentationPage(learnMore, [this](const QUrl& page) { openURL(page); });
}

ScriptingSettingsViewController::ScriptingSettingsViewController(const QString& appName,
                                                                 QList<ZEVEventScripting::ScriptTrigger> triggers,
                                                                 OpenURL openURL, ScriptingPaneServices services)
    : PreferencePane(paneSize) {
    // This fallback serves only the folder lookup below; the model gets services.fileManager as it
    // was passed, null included.
    TLVSystemServicesInjection::FileManaging& fileManager =
        services.fileManager ? *services.fileManager : TLVSystemServicesInjection::FileManager::defaultManager();
    // Defaults go in before the model is made, since the provider and the storage are moved into
    // it.
    if (!services.urlProvider) services.urlProvider = std::make_shared<EventURLProvider>();
    if (!services.storage) services.storage = TLVSystemServicesInjection::UserDefaultsStore::standard();
    contentView_.model = std::make_shared<ZEVEventScripting::ScriptingSettings>(
        std::move(triggers), std::move(services.urlProvider), std::move(services.storage), services.fileManager);
    contentView_.openURL = openURL ? std::move(openURL) : [](const QUrl& url) {
        return TLVSystemServicesInjection::Workspace::shared().open(url);
    };
    contentView_.learnMore = learnMoreScripting(appName);
    contentView_.appName = appName;

    // Without an Application Support folder the pane is still built: scripts run unlogged, and "Show Log" says
    // why there is nothing to show.
    const QList<QUrl> supportFolders =
        fileManager.urls(SearchPathDirectory::applicationSupportDirectory, SearchPathDomainMask::userDomainMask);
    // The first folder counts when there are several; an empty list passes nullopt on.
    contentView_.eventLog = ZEVEventScripting::EventLog::logURLFor(
        supportFolders.isEmpty() ? std::nullopt : std::optional(supportFolders.first().toLocalFile()), appName);
    if (!contentView_.eventLog) TLVSystemServicesInjection::writeDiagnostic(missingApplicationSupportText(appName));
}

ScriptingSettingsViewController::~ScriptingSettingsViewController() = default;

std::optional<QUrl> ScriptingSettingsViewController::learnMoreScripting(const QString& appName, const QString& host) {
    // For the name "Demo" the path is "/app/demo/docs/scripting". Only the case is changed, so a
    // space in the name stays in the path given to documentationPage.
    return TLVSystemServicesInjection::documentationPage(
        QStringLiteral("/app/") + appName.toLower() + QStringLiteral("/docs/scripting"), host);
}

QString ScriptingSettingsViewController::viewIdentifier() const { return QStringLiteral("Scripting"); }

std::optional<QString> ScriptingSettingsViewController::toolbarItemLabel() const {
    return QCoreApplication::translate("Localizable", "Scripting", "Scripting Preferences Panel Toolbar Label");
}

QIcon ScriptingSettingsViewController::toolbarItemImage() const { return scriptingImage(); }

QWidget* ScriptingSettingsViewController::makeWidget() {
    TLVSettingsComponents::SettingsHeader header = TLVSettingsComponents::SettingsHeader::forScripting();
    // Held weakly, so the footer's callback does not keep the presenter alive; once it is gone, a
    // click on the log button does nothing.
    const std::weak_ptr<TLVSharedModels::AlertPresenter> alert = header.alertPresenter();
    TLVSettingsComponents::SettingsFooter footer = TLVSettingsComponents::SettingsFooter::forScripting(
        [content = contentView_, alert] {
            if (const auto presenter = alert.lock()) content.showLog(*presenter);
        },
        [content = contentView_] { content.showLearnMore(); });
    if (!contentView_.learnMore)
        footer.setDisabledReason(TLVSettingsComponents::String::learnMore(),
                                 TLVSystemServicesInjection::noDocumentationPageText());
    // Fetched before the header is moved into the section, after which it can no longer be relied
    // on to hold its presenter.
    const std::shared_ptr<TLVSharedModels::AlertPresenter> presenter = header.alertPresenter();
    auto* section = new TLVSettingsComponents::FeatureSettingsView(
        std::move(header), new ScriptingSettingsView(contentView_.model), std::move(footer));
    section->setObjectName(userInterfaceIdentifier());
    section->setFixedSize(paneSize);
    TLVSharedModels::alert(*section, presenter);
    return section;
}

}  // namespace ZEVEventScriptingUI
