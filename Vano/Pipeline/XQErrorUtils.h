// Colours of the pipeline's errors by severity, taken once from the style sheet ("fatalColor",
// "warningColor", "messageColor" of the style class XQErrorUtils), for the views that show errors.
#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "Platform/Error.h"
#include "Vano/Style/XQAttributedString.h"

class XQErrorUtils {
public:
    XQErrorUtils() = delete;

    // The fatal colour for the two fatal domains, the warning colour for the two warning domains, the message
    // colour for the two message domains (exact, case-sensitive names); invalid for any other domain.
    static QColor displayColorForDomain(const QString& domain);
    static QColor displayColorForError(const Platform::ErrorRef& error);
    // The error's description, in its domain's colour for the six coloured domains and plain otherwise; none
    // without an error.
    static std::optional<XQAttributedString> displayStringForError(const Platform::ErrorRef& error);
};
