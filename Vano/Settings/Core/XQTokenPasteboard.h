// The token views' clipboard and drag formats. Tokens travel under formats of their own, so copy, paste and
// drags keep them: "com.vuvezezovuzu.xqtokenfield" (what a token view copies: one element per selected
// range, each its characters and its attribute runs), "….metadata" (one dragged metadata key as text of one
// token) and "….template" (the same key as a plain record, for views that take no text). The contents are
// JSON:
//   element:  {"string": "A\uFFFCB", "attributes": [{"range": [location, length], "attributes": {...}}, ...]}
//             with ranges relative to the element's string; the run attributes it knows are "token"
//             ({"keyString", "displayString"}), "font" (QFont::toString) and "foregroundColor" ("#AARRGGBB").
//   xqtokenfield: an array of elements; metadata: one element; template: {"displayString", "keyString"}.
// Any program can put data under these names, so readers take nothing on trust: data over 1 MB, of another
// shape, or with a run whose range leaves its element's string, is refused whole (one log line says why) and
// nothing is pasted; run attributes they do not know are skipped.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <optional>

#include "Vano/Style/XQAttributedString.h"

class QTextCursor;
class QTextDocument;

namespace XQTokenPasteboard {

inline const QString tokenFieldType = QStringLiteral("com.vuvezezovuzu.xqtokenfield");
inline const QString metadataType = QStringLiteral("com.vuvezezovuzu.xqtokenfield.metadata");
inline const QString templateType = QStringLiteral("com.vuvezezovuzu.xqtokenfield.template");
// Larger data is refused unread.
inline constexpr qsizetype maximumPayloadSize = 1024 * 1024;

// A piece of decoded text in one format: a token (U+FFFC, one per token, in XQTokenText's token format) or
// literal text, whose format holds only what the data said (font, colour).
struct Segment {
    QString text;
    QTextCharFormat format;

    bool operator==(const Segment&) const = default;
};
using Element = QList<Segment>;

struct MetadataKey {
    QString displayString;
    QString keyString;

    bool operator==(const MetadataKey&) const = default;
};

// The element of the document's characters from start to end (exclusive): tokens as tokens, literal text with
// the font and colour its format sets; paragraphs joined by "\n".
QByteArray tokenFieldData(const QTextDocument& document, int start, int end);
// The metadata and template forms of one key.
QByteArray metadataData(const MetadataKey& key);
QByteArray templateData(const MetadataKey& key);

// None when the data is refused (logged once).
std::optional<QList<Element>> decodeTokenFieldData(const QByteArray& data);
std::optional<Element> decodeMetadataData(const QByteArray& data);
std::optional<MetadataKey> decodeTemplateData(const QByteArray& data);

// The runs as one element: tokens in the token format, literal text with its colour.
Element elementFromAttributedString(const XQAttributedString& attributed);

// Inserts the elements one after the other at the cursor, replacing its selection, as one undo step. A
// literal segment takes typingFormat where the data sets nothing.
void insertElements(QTextCursor& cursor, const QList<Element>& elements, const QTextCharFormat& typingFormat);

}  // namespace XQTokenPasteboard
