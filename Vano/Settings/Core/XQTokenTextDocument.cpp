/*
 * Moves token text between an editable document and a run list. Writing gives each token run one
 * U+FFFC character whose format carries the key and display string; reading recognises those
 * characters by the format's object type and rebuilds the runs. Both directions depend on the same
 * object type and property numbers.
 */
#include "Vano/Settings/Core/XQTokenTextDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace XQTokenText {

QTextCharFormat tokenFormat(const QString& keyString, const QString& displayString) {
    QTextCharFormat format;
    format.setObjectType(objectType);
    format.setProperty(keyStringProperty, keyString);
    format.setProperty(displayStringProperty, displayString);
    return format;
}

void setAttributedString(QTextDocument& document, const XQAttributedString& attributed) {
    document.clear();
    QTextCursor cursor(&document);
    for (const XQTextRun& run : attributed.runs()) {
        if (run.kind == XQTextRun::Kind::token) {
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), tokenFormat(run.key, run.text));
            continue;
        }
        // A fresh format for each run, so neither a token's object type nor an earlier colour
        // carries over into literal text.
        QTextCharFormat format;
        if (run.foregroundColor.isValid()) format.setForeground(run.foregroundColor);
        cursor.insertText(run.text, format);
    }
}

XQAttributedString attributedString(const QTextDocument& document) {
    XQAttributedString result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Two blocks "a" and "b" read back as "a\nb"; the first block gets no separator.
        if (block != document.begin()) result.appendText(QStringLiteral("\n"));
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            const QTextCharFormat format = part.charFormat();
            const QString text = part.text();
            if (format.objectType() == objectType) {
                // Equal tokens side by side share one fragment: one token per character.
                const QString key = format.stringProperty(keyStringProperty);
                const QString display = format.stringProperty(displayStringProperty);
                // A fragment holding U+FFFC twice gives two token runs. Any other character that
                // carries the token format is kept as plain text.
                for (const QChar character : text) {
                    if (character == QChar::ObjectReplacementCharacter) {
                        result.append(XQAttributedString::token(display, key));
                    } else {
                        result.appendText(QString(character));
                    }
                }
                continue;
            }
            // An unset foreground reads as a default brush, whose colour is black, so the property
            // is tested to keep "no colour" apart from black.
            result.appendText(
                text, format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor());
        }
    }
    return result;
}

}  // namespace XQTokenText
