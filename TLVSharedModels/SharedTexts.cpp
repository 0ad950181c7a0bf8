#include "TLVSharedModels/SharedTexts.h"

#include <QCoreApplication>

namespace TLVSharedModels {

// A function's static is initialised exactly once, even when several threads ask for it first at once.
const QString& String::ok() {
    static const QString text = QCoreApplication::translate("Localizable", "OK", "Cofirmation.");
    return text;
}

const QString& String::error() {
    static const QString text = QCoreApplication::translate("Localizable", "Error", "Something went wrong.");
    return text;
}

}  // namespace TLVSharedModels
