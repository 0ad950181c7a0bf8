/*
 * Gives errors their display colour and text. The severity is read from the error's domain alone,
 * and the colours come from a set looked up once in the default style sheet.
 */
#include "Vano/Pipeline/XQErrorUtils.h"

#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Style/XQStyleController.h"

namespace {

struct ErrorColors {
    QColor fatal;
    QColor warning;
    QColor message;
};

// Read once, the first time a colour is asked for, and kept for the life of the process.
const ErrorColors& errorColors() {
    // The initializer of a local static runs once even when several threads ask first; later calls
    // only read the result.
    static const ErrorColors colors = [] {
        const XQStyleController& style = XQStyleController::defaultController();
        const QString className = QStringLiteral("XQErrorUtils");
        return ErrorColors{style.colorForSelectorObject(QStringLiteral("fatalColor"), className),
                           style.colorForSelectorObject(QStringLiteral("warningColor"), className),
                           style.colorForSelectorObject(QStringLiteral("messageColor"), className)};
    }();
    return colors;
}

}  // namespace

QColor XQErrorUtils::displayColorForDomain(const QString& domain) {
    // Clip and batch errors of the same severity share a colour; the error's code plays no part.
    if (domain == kXQVanoClipFatal || domain == kXQVanoBatchFatal) return errorColors().fatal;
    if (domain == kXQVanoClipWarning || domain == kXQVanoBatchWarning) return errorColors().warning;
    if (domain == kXQVanoClipMessage || domain == kXQVanoBatchMessage) return errorColors().message;
    return QColor();
}

QColor XQErrorUtils::displayColorForError(const Platform::ErrorRef& error) {
    return error ? displayColorForDomain(error->domain()) : QColor();
}

std::optional<XQAttributedString> XQErrorUtils::displayStringForError(const Platform::ErrorRef& error) {
    // No error gives no string at all, which stays distinct from an error whose description is
    // empty.
    if (!error) return std::nullopt;
    return XQAttributedString(error->localizedDescription(), displayColorForError(error));
}
