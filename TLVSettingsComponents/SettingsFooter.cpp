/*
 * Builds the ready-made footers and the preview values of settings panes. Both factories put the
 * "Show Log" title first and String::learnMore() second, and differ in the closures behind the
 * buttons. The two titles are kept in function statics, so a translator has to be installed before
 * the first call: one installed later does not change them.
 */
#include "TLVSettingsComponents/SettingsFooter.h"

#include <QCoreApplication>

namespace TLVSettingsComponents {
namespace {

// The reference stays valid until statics are destroyed at exit. The third argument of translate
// is a disambiguation that takes part in the lookup, so editing it, like editing the source text,
// can lose an existing translation.
const QString& showLogTitle() {
    static const QString text = QCoreApplication::translate("Localizable", "Show Log", "Show Log button title");
    return text;
}

}  // namespace

SettingsFooter::SettingsFooter(QList<TLVSharedModels::ButtonAction> actions) : actions_(std::move(actions)) {}

SettingsFooter SettingsFooter::forPreview(std::function<void(const QUrl&)> openURL, std::function<void()> showLog) {
    Q_UNUSED(openURL);
    return SettingsFooter({TLVSharedModels::ButtonAction(showLogTitle(), std::move(showLog), std::nullopt),
                           TLVSharedModels::ButtonAction(
                               String::learnMore(), [] {}, std::nullopt)});
}

SettingsFooter SettingsFooter::forScripting(std::function<void()> openEventLog, std::function<void()> learnMore) {
    return SettingsFooter({TLVSharedModels::ButtonAction(showLogTitle(), std::move(openEventLog), std::nullopt),
                           TLVSharedModels::ButtonAction(String::learnMore(), std::move(learnMore), std::nullopt)});
}

// A function's static is initialised exactly once, even when several threads ask for it first at once.
const QString& String::learnMore() {
    static const QString text = QCoreApplication::translate("Localizable", "Learn More", "Learn more button title");
    return text;
}

TLVSharedModels::AlertDetails alertDetailsForPreview() {
    return TLVSharedModels::AlertDetails(QStringLiteral("PreviewTitle"), QStringLiteral("PreviewMessage"),
                                         {buttonActionForPreview()}, std::nullopt);
}

TLVSharedModels::AlertDetails alertDetailsEmpty() { return TLVSharedModels::AlertDetails({}, {}, {}, std::nullopt); }

TLVSharedModels::ButtonAction buttonActionForPreview() {
    return TLVSharedModels::ButtonAction(
        QStringLiteral("forPreview"), [] {}, std::nullopt);
}

}  // namespace TLVSettingsComponents
