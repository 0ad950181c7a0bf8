// The alert a LUT file no parser can read brings up, in the settings pane and in the preview windows alike.
#pragma once

#include <QString>

#include "TLVSharedModels/Alert.h"

namespace Platform {
class UserDefaults;
}

namespace XQVanoLutErrorAlert {

// The user default naming the address the alert sends the user to.
inline const QString kSupportEmailKey = QStringLiteral("supportEmailAddress");

// Registers the product's support address under kSupportEmailKey.
void registerDefaults(Platform::UserDefaults& defaults);

// "Error loading LUT", the supported formats and the support address from the defaults; one button, "Ok".
TLVSharedModels::AlertDetails details(const Platform::UserDefaults& defaults);

}  // namespace XQVanoLutErrorAlert
