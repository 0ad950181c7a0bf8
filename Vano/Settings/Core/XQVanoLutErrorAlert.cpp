/*
 * Builds the alert for a LUT that could not be loaded. The support address is read from the
 * defaults each time, so registerDefaults() should have run on the same store before details() is
 * called.
 */
#include "Vano/Settings/Core/XQVanoLutErrorAlert.h"

#include <QStringList>

#include "Frameworks/XQVKTranscode/XQVKLutParser.h"
#include "Platform/UserDefaults.h"

namespace XQVanoLutErrorAlert {

void registerDefaults(Platform::UserDefaults& defaults) {
    defaults.registerDefaults({{kSupportEmailKey, QStringLiteral("support@vellorin.app")}});
}

TLVSharedModels::AlertDetails details(const Platform::UserDefaults& defaults) {
    // The address is appended after arg() has filled in the formats, so a percent sign in it is
    // not taken for a placeholder.
    const QString message =
        QStringLiteral(
            "An error occurred loading this LUT.  It may be in a format that Vellorin does not currently "
            "support (supported formats: %1).  If in doubt, please email support at ")
            .arg(XQVKLutParser::supportedFormats().join(QStringLiteral(", "))) +
        defaults.stringForKey(kSupportEmailKey) + QStringLiteral(".");
    return TLVSharedModels::AlertDetails(QStringLiteral("Error loading LUT"), message,
                                         {TLVSharedModels::ButtonAction(
                                             QStringLiteral("Ok"), [] {}, std::nullopt)},
                                         std::nullopt);
}

}  // namespace XQVanoLutErrorAlert
