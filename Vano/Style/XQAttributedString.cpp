/*
 * Builds styled text run by run. Text reaches the list through appendRun, which decides whether it
 * extends the last run or starts a new one, while token() puts its single run in directly.
 */
#include "Vano/Style/XQAttributedString.h"

XQAttributedString::XQAttributedString(const QString& text, const QColor& foregroundColor) {
    appendText(text, foregroundColor);
}

XQAttributedString XQAttributedString::token(const QString& text, const QString& key) {
    XQAttributedString result;
    result.runs_.append(XQTextRun{XQTextRun::Kind::token, text, QColor(), key});
    return result;
}

void XQAttributedString::append(const XQAttributedString& other) {
    for (const XQTextRun& run : other.runs_) appendRun(run);
}

void XQAttributedString::appendText(const QString& text, const QColor& foregroundColor) {
    appendRun(XQTextRun{XQTextRun::Kind::text, text, foregroundColor});
}

void XQAttributedString::appendRun(const XQTextRun& run) {
    if (run.kind == XQTextRun::Kind::token) {
        runs_.append(run);
        return;
    }
    if (run.text.isEmpty()) return;
    if (!runs_.isEmpty()) {
        XQTextRun& last = runs_.last();
        // Appending "a" and then "b" in one colour leaves a single run "ab"; with a token between
        // them there are three runs. Two invalid colours compare equal, so uncoloured text joins
        // too.
        if (last.kind == XQTextRun::Kind::text && last.foregroundColor == run.foregroundColor) {
            last.text += run.text;
            return;
        }
    }
    runs_.append(run);
}

QString XQAttributedString::string() const {
    QString result;
    for (const XQTextRun& run : runs_) result += run.text;
    return result;
}
