// Token text in an editable text document, as the token text fields hold it: each token is one object
// replacement character (U+FFFC) whose character format carries the token's key and display string, drawn as
// a token by the field; literal text keeps its colour. Converts between such a document and its run list.
#pragma once

#include <QTextFormat>

#include "Vano/Style/XQAttributedString.h"

class QTextDocument;

namespace XQTokenText {

// The character format of a token: this object type and the two texts as properties.
inline constexpr int objectType = QTextFormat::UserObject + 1;
inline constexpr int keyStringProperty = QTextFormat::UserProperty + 1;
inline constexpr int displayStringProperty = QTextFormat::UserProperty + 2;

// The format of one token.
QTextCharFormat tokenFormat(const QString& keyString, const QString& displayString);

// Replaces the document's text with the runs.
void setAttributedString(QTextDocument& document, const XQAttributedString& attributed);
// The document's runs: tokens as token runs, the rest as text in its foreground colour (invalid when the
// document does not set one); paragraphs separated by "\n".
XQAttributedString attributedString(const QTextDocument& document);

}  // namespace XQTokenText
