// Naming templates as token text: the transformer both ways, and the token text document the fields hold.
#include <gtest/gtest.h>

#include <QTextDocument>

#include "Vano/Settings/Core/XQFileNameTemplateToTokenTransformer.h"
#include "Vano/Settings/Core/XQTokenTextDocument.h"
#include "tests/support/QtPrinters.h"

namespace {

// The window's text colour in the shipped style sheet.
const QColor kText(0xE6, 0xE6, 0xE6);

// Plain runs are expected in the window's text colour, while token runs below carry no colour of
// their own.
XQTextRun text(const char* value) { return XQTextRun{XQTextRun::Kind::text, value, kText}; }
XQTextRun token(const char* display, const char* key) { return XQTextRun{XQTextRun::Kind::token, display, {}, key}; }

}  // namespace

TEST(FileNameTemplateTransformer, RoundTripsThroughTokenRunsAndTheTokenDocument) {
    const auto transformer = makeFileNameTemplateToTokenTransformer();
    EXPECT_TRUE(transformer->allowsReverseTransformation());
    EXPECT_EQ(transformer->transformedValueClass(), QMetaType::fromType<XQAttributedString>());

    // A key without a display string shows the key itself, so myStudioTag stands in both places of
    // its run. Two equal tokens must stay two runs and not merge into one.
    const struct {
        const char* name;
        const char* fileNameTemplate;
        QList<XQTextRun> runs;
    } cases[] = {
        {"token, then text", "{{sourcename}}_proxy", {token("Source Name", "sourcename"), text("_proxy")}},
        {"adjacent tokens", "{{reel}}{{sourcename}}", {token("Reel", "reel"), token("Source Name", "sourcename")}},
        {"no token", "day one take 2", {text("day one take 2")}},
        {"key without a display string", "A_{{myStudioTag}}", {text("A_"), token("myStudioTag", "myStudioTag")}},
        {"two equal tokens", "{{reel}}{{reel}}", {token("Reel", "reel"), token("Reel", "reel")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant forward = transformer->transformedValue(QString::fromUtf8(c.fileNameTemplate));
        const auto attributed = forward.value<XQAttributedString>();
        EXPECT_EQ(attributed.runs(), c.runs);
        // The reverse starts from the forward result, so each template must come back character
        // for character, braces included.
        EXPECT_EQ(transformer->reverseTransformedValue(forward).toString(), c.fileNameTemplate);

        // Through the document a token field edits: one object character per token.
        QTextDocument document;
        XQTokenText::setAttributedString(document, attributed);
        // One is taken off because Qt counts the closing paragraph separator as a character. For
        // "{{sourcename}}_proxy" the string "Source Name_proxy" has 17 characters; the token's 11
        // shrink to one, which takes off 10 and leaves 7: one object character and the six of
        // "_proxy".
        EXPECT_EQ(
            document.characterCount() - 1, attributed.string().size() - [&] {
                qsizetype shown = 0;
                for (const XQTextRun& run : attributed.runs()) {
                    if (run.kind == XQTextRun::Kind::token) shown += run.text.size() - 1;
                }
                return shown;
            }());
        // Neighbouring characters with equal formats share one fragment in a QTextDocument, so
        // reading {{reel}}{{reel}} back has to count object characters, not fragments, to find
        // both tokens.
        EXPECT_EQ(XQTokenText::attributedString(document).runs(), c.runs);
        EXPECT_EQ(fileNameTemplateFromAttributedString(XQTokenText::attributedString(document)), c.fileNameTemplate);
    }

    // A missing value is the empty text both ways.
    for (const QVariant& missing : {QVariant(), QVariant(QString())}) {
        EXPECT_TRUE(transformer->transformedValue(missing).value<XQAttributedString>().isEmpty());
        // The reverse gives an empty string even for an invalid variant, so the caller receives
        // text in both cases.
        EXPECT_EQ(transformer->reverseTransformedValue(missing), QVariant(QString("")));
    }
}
