/*
 * One function rewrites a copy and never fails, the other only judges a finished name.
 */
#include "Vano/Pipeline/XQVanoFileNameSanitizer.h"

#include <QStringList>

QString XQVanoFileNameSanitizer::sanitizedFileNameComponent(const QString& text) {
    QString result = text;
    for (QChar& character : result) {
        if (character == QLatin1Char('/') || character == QChar(0)) character = QLatin1Char('_');
    }
    return result;
}

bool XQVanoFileNameSanitizer::isRefusedFileName(const QString& name) {
    if (name.isEmpty()) return true;
    for (const QString& part : name.split(QLatin1Char('/'))) {
        // Without the emptiness test, 0 dots would equal 0 characters; "a//b" passes, "a/../b"
        // does not.
        if (!part.isEmpty() && part.count(QLatin1Char('.')) == part.size()) return true;
    }
    return false;
}
