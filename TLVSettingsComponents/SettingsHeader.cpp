/*
 * Makes a header from its two texts and a new alert presenter. The scripting texts are looked up
 * on each call, so a header made after a change of translator has the new language.
 */
#include "TLVSettingsComponents/SettingsHeader.h"

#include <QCoreApplication>

namespace TLVSettingsComponents {

SettingsHeader::SettingsHeader(QString title, QString description)
    : title_(std::move(title)),
      description_(std::move(description)),
      alertPresenter_(TLVSharedModels::AlertPresenter::make()) {}

SettingsHeader SettingsHeader::forScripting() {
    return SettingsHeader(
        QCoreApplication::translate("Localizable", "Scripting", "Scripting Title"),
        QCoreApplication::translate("Localizable", "Add automation to events for an even more powerful workflow.",
                                    "Scripting description"));
}

}  // namespace TLVSettingsComponents
