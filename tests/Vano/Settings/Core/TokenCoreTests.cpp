// The token views' rules without widgets: the clipboard and drag formats and their defensive readers, the pill's
// size and outline, and a token field's binding with and without a value transformer.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/ValueTransformer.h"
#include "Vano/Settings/Core/XQFileNameTemplateToTokenTransformer.h"
#include "Vano/Settings/Core/XQTokenFieldBinding.h"
#include "Vano/Settings/Core/XQTokenPasteboard.h"
#include "Vano/Settings/Core/XQTokenTextAttachment.h"
#include "Vano/Settings/Core/XQTokenTextDocument.h"
#include "tests/support/QtPrinters.h"

namespace {

// The standard error a call writes with PLXLogging at the level.
template <typename Call>
QString loggedAt(unsigned level, Call&& call) {
    // The log level and the capture are process-wide, so the level in force before is kept and put
    // back once the call returns. Googletest allows one capture of standard error at a time, so a
    // call passed in here must not start another, for instance by using this helper again.
    const unsigned saved = PLXLogging::logLevel();
    PLXLogging::setLogLevel(level);
    testing::internal::CaptureStderr();
    call();
    PLXLogging::setLogLevel(saved);
    return QString::fromStdString(testing::internal::GetCapturedStderr());
}

// In a document this takes three positions although it reads as six letters: A at 0, one object
// character for the whole token at 1, and B at 2. The offsets passed to tokenFieldData below count
// those positions.
XQAttributedString aPillB() {
    XQAttributedString result(QStringLiteral("A"), QColor(Qt::red));
    result.append(XQAttributedString::token(QStringLiteral("Reel"), QStringLiteral("reel")));
    result.appendText(QStringLiteral("B"));
    return result;
}

}  // namespace

TEST(TokenPasteboard, CopiedTokenTextPastesAsItWas) {
    QTextDocument source;
    XQTokenText::setAttributedString(source, aPillB());
    const QByteArray data = XQTokenPasteboard::tokenFieldData(source, 0, 3);

    QTextDocument target;
    XQTokenText::setAttributedString(target, XQAttributedString(QStringLiteral("[]")));
    QTextCursor cursor(&target);
    // Position 1 lies between the brackets, so the paste has a neighbour on each side that it must
    // leave in place.
    cursor.setPosition(1);
    const auto elements = XQTokenPasteboard::decodeTokenFieldData(data);
    ASSERT_TRUE(elements);
    XQTokenPasteboard::insertElements(cursor, *elements, QTextCharFormat());
    XQAttributedString expected(QStringLiteral("["));
    expected.append(aPillB());
    expected.appendText(QStringLiteral("]"));
    EXPECT_EQ(XQTokenText::attributedString(target), expected);

    // Part of the text: the run ranges follow the part, not the document.
    const auto tail = XQTokenPasteboard::decodeTokenFieldData(XQTokenPasteboard::tokenFieldData(source, 1, 3));
    ASSERT_TRUE(tail && tail->size() == 1);
    ASSERT_EQ(tail->first().size(), 2);
    // In the document the token is at 1 and B at 2; in the copied part they are at 0 and 1. A
    // range still counted from the document would put the token on B, and the key would be missing
    // here.
    EXPECT_EQ(tail->first()[0].format.stringProperty(XQTokenText::keyStringProperty), "reel");
    EXPECT_EQ(tail->first()[1].text, "B");
}

TEST(TokenPasteboard, ReadersRefuseWhatIsNotTheirShapeWholeAndSkipUnknownAttributes) {
    const QString token = QStringLiteral(R"("token": {"keyString": "reel", "displayString": "Reel"})");
    // A range is a start and a length, so [1, 2] on "ab" would end at 3 and is refused. Where a
    // good element comes first, the valid token must not be returned on its own. The last entry is
    // well-formed JSON, an empty array padded to 2,097,154 bytes, so bad syntax cannot be why it
    // is refused.
    const struct {
        const char* name;
        QByteArray data;
    } refused[] = {
        {"not JSON", "{\"string\""},
        {"a record, not an array", R"({"string": "a", "attributes": []})"},
        {"an element without attributes", R"([{"string": "a"}])"},
        {"a string that is a number", R"([{"string": 5, "attributes": []}])"},
        {"a range past the end", R"([{"string": "ab", "attributes": [{"range": [1, 2], "attributes": {}}]}])"},
        {"a negative range", R"([{"string": "ab", "attributes": [{"range": [-1, 1], "attributes": {}}]}])"},
        {"a fractional range", R"([{"string": "ab", "attributes": [{"range": [0.5, 1], "attributes": {}}]}])"},
        {"a range of three numbers", R"([{"string": "ab", "attributes": [{"range": [0, 1, 1], "attributes": {}}]}])"},
        {"a token without its key",
         R"([{"string": "￼", "attributes": [{"range": [0, 1], "attributes": {"token": {}}}]}])"},
        {"a good element, then a bad one",
         (R"([{"string": "￼", "attributes": [{"range": [0, 1], "attributes": {)" + token +
          R"(}}]}, {"string": "x", "attributes": [{"range": [0, 9], "attributes": {}}]}])")
             .toUtf8()},
        {"2 MB", "[" + QByteArray(2 * 1024 * 1024, ' ') + "]"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        std::optional<QList<XQTokenPasteboard::Element>> decoded;
        // The result leaves the lambda by reference because the helper returns just the captured
        // log. Level 5 is high enough for the refusal to be written.
        const QString log = loggedAt(5, [&] { decoded = XQTokenPasteboard::decodeTokenFieldData(c.data); });
        EXPECT_FALSE(decoded);
        EXPECT_EQ(log.count(QStringLiteral("Nothing pasted from com.vuvezezovuzu.xqtokenfield")), 1)
            << log.toStdString();
    }

    // The other two readers refuse alike.
    EXPECT_FALSE(loggedAt(0, [] { EXPECT_FALSE(XQTokenPasteboard::decodeMetadataData("[]")); }).size());
    // Both names are right and only the type of the key is wrong, so a reader that turned 3 into
    // text would fail here.
    EXPECT_FALSE(XQTokenPasteboard::decodeTemplateData(R"({"keyString": 3, "displayString": "Reel"})"));
    EXPECT_FALSE(XQTokenPasteboard::decodeMetadataData(QByteArray(2 * 1024 * 1024, '{')));

    // An attribute the reader does not know is skipped; an object character that is no token shows nothing.
    const QByteArray foreign = (R"([{"string": "x￼￼", "attributes": [{"range": [0, 2], "attributes": {"NSKern": 2, )" +
                                token + R"(}}, {"range": [0, 1], "attributes": {"foregroundColor": "#ff00ff00"}}]}])")
                                   .toUtf8();
    // The string has three characters. The first range covers x and the first object character,
    // the second range covers x alone. So x gets the colour but no token, the first object
    // character becomes the Reel token, and the last one, covered by no range, is dropped: two
    // pieces remain.
    const auto decoded = XQTokenPasteboard::decodeTokenFieldData(foreign);
    ASSERT_TRUE(decoded && decoded->size() == 1);
    const XQTokenPasteboard::Element& element = decoded->first();
    ASSERT_EQ(element.size(), 2);
    EXPECT_EQ(element[0].text, "x");
    EXPECT_FALSE(element[0].format.hasProperty(QTextFormat::ObjectType)) << "a token attribute on a letter";
    // The eight digits put alpha first, as Qt's own colour names do: ff, then red 00, green ff,
    // blue 00, which is opaque green.
    EXPECT_EQ(element[0].format.foreground().color(), QColor(Qt::green));
    EXPECT_EQ(element[1].format.stringProperty(XQTokenText::displayStringProperty), "Reel");
}

TEST(TokenPasteboard, TheDragTagsTwoFormsReadBack) {
    // The quotation marks must be escaped in the written data and restored on reading; with a
    // plain name a missing escape would go unnoticed.
    const XQTokenPasteboard::MetadataKey key{QStringLiteral("Reel \"A\""), QStringLiteral("reel")};
    EXPECT_EQ(XQTokenPasteboard::decodeTemplateData(XQTokenPasteboard::templateData(key)), key);
    const auto element = XQTokenPasteboard::decodeMetadataData(XQTokenPasteboard::metadataData(key));
    ASSERT_TRUE(element && element->size() == 1);
    EXPECT_EQ(element->first().text, QString(QChar::ObjectReplacementCharacter));
    // Comparing whole formats also catches a property too many or too few. Mind the argument
    // order: tokenFormat takes the key first, while XQAttributedString::token takes the display
    // string first.
    EXPECT_EQ(element->first().format, XQTokenText::tokenFormat(key.keyString, key.displayString));
}

TEST(TokenPill, SizeOutlineAndOneCellPerDisplayString) {
    XQTokenTextAttachment attachment(QStringLiteral("Reel"), QStringLiteral("reel"));
    attachment.setDisplayString(QStringLiteral("Source"));
    attachment.setDisplayString(QStringLiteral("Source Name"));
    // Whatever cell was there before, the one now is made for the last string and sized to it.
    EXPECT_EQ(attachment.attachmentCell().stringValue(), "Source Name");
    EXPECT_EQ(attachment.attachmentCell().cellSize(),
              XQTokenTextAttachmentCell(QStringLiteral("Source Name")).cellSize());
    // The address in the description changes between runs, so only its two ends are compared.
    EXPECT_TRUE(attachment.description().endsWith(QStringLiteral("> 'Source Name':'reel'")));
    EXPECT_TRUE(attachment.description().startsWith(QStringLiteral("<XQTokenTextAttachment: 0x")));

    XQTokenTextAttachmentCell cell(QStringLiteral("Reel"));
    XQTextAttributes text;
    text.font = QFont(QStringLiteral("DejaVu Sans"), 12);
    cell.setText(text);
    // The expected numbers come from the same font the cell is given, so they hold even where Qt
    // has to substitute another font.
    const QFontMetricsF metrics(*text.font);
    EXPECT_EQ(cell.cellSize(), QSizeF(metrics.horizontalAdvance(QStringLiteral("Reel")) + 8, metrics.height() + 6));
    // The offset is the descent plus 3, half of the 6 points added to the height; a descent of 4
    // would give -7.
    EXPECT_EQ(cell.cellBaselineOffset(), QPointF(0, -metrics.descent() - 3));

    // Wider than the room left: the room, but never under 20 points.
    const struct { qreal width, room, expected; } widths[] = {{30, 100, 30}, {120, 50, 50}, {120, 12, 20}, {15, 5, 20}};
    // A width of 30 fits into 100 and stays; 120 is cut to a room of 50. With a room of 12 the
    // minimum of 20 wins, and for 15 in a room of 5 it even exceeds the pill's own width.
    for (const auto& w : widths) EXPECT_EQ(XQTokenTextAttachmentCell::widthInRoom(w.width, w.room), w.expected);
    QTextDocument document;
    XQTokenTextObject* handler = XQTokenTextObject::installOn(document);
    // The handler asks this callback for the room, and 5 is narrower than any pill may be, so the
    // layout's size must come out at the same minimum of 20.
    handler->setRoomForDocument([] { return 5.0; });
    const QTextCharFormat format = XQTokenText::tokenFormat(QStringLiteral("reel"), QStringLiteral("Reel"));
    EXPECT_EQ(handler->intrinsicSize(&document, 0, format).width(), 20);

    // The outline: white without a text colour, the text colour with one.
    for (const QColor& foreground : {QColor(), QColor(Qt::red)}) {
        // An invalid QColor also has the name #000000, so that trace marks the round without a
        // text colour, not one with black text.
        SCOPED_TRACE(foreground.name().toStdString());
        XQTokenTextAttachmentCell pill(QStringLiteral("Reel"));
        text.foregroundColor = foreground;
        pill.setText(text);
        QImage picture(60, 30, QImage::Format_ARGB32);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        pill.drawWithFrame(painter, QRectF(0, 0, 60, 30));
        // Painting ends before the pixels are read, so that all drawing has reached the image.
        painter.end();
        const QColor expected = foreground.isValid() ? foreground : QColor(Qt::white);
        EXPECT_EQ(pill.borderColor(), expected);
        // The left edge of the outline halfway down and the top edge halfway across, 1 point in, 1.5 points
        // wide: the outline's colour over black, in part where the edge is smoothed.
        for (const QPoint& edge : {QPoint(1, 15), QPoint(30, 1)}) {
            // Smoothing over black lowers a pixel's value but keeps its hue and saturation. Red at
            // 70 percent is about (178, 0, 0): value 178, still hue 0 and full saturation. White
            // at 70 percent is a grey, with no hue and saturation 0. So value gets a lower bound
            // while the other two must match exactly.
            const QColor pixel = picture.pixelColor(edge);
            EXPECT_GT(pixel.value(), 150);
            EXPECT_EQ(pixel.hsvHue(), expected.hsvHue());
            EXPECT_EQ(pixel.hsvSaturation(), expected.hsvSaturation());
        }
        EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::black)) << "nothing is filled";
    }
}

TEST(TokenFieldBinding, WritesTheTemplateThroughTheTransformerElseTheTokenTextLogged) {
    // The binding carries the transformer's name, not the object, so the transformer has to be
    // registered under that name before the binding is used.
    Platform::ValueTransformer::setValueTransformer(makeFileNameTemplateToTokenTransformer(),
                                                    kFileNameTemplateToTokenTransformerName);
    QObject pane;
    pane.setProperty("fileNameTemplate", QStringLiteral("{{reel}}_x"));
    const XQTokenFieldBinding bound{&pane, "fileNameTemplate", kFileNameTemplateToTokenTransformerName};
    XQAttributedString value = bound.value();
    // The two runs are the reel token and the text "_x".
    ASSERT_EQ(value.runs().size(), 2);
    EXPECT_EQ(value.runs()[0].key, "reel");
    value.append(XQAttributedString::token(QStringLiteral("Reel"), QStringLiteral("reel")));
    EXPECT_EQ(loggedAt(7, [&] { bound.setValue(value); }), "");
    // The appended token is written back by its key in braces; its display string "Reel" does not
    // reach the property.
    EXPECT_EQ(pane.property("fileNameTemplate").toString(), "{{reel}}_x{{reel}}");

    // With an empty transformer name the attributed string itself is stored in the property, so it
    // is read back below by that type and not as a template string.
    const XQTokenFieldBinding plain{&pane, "styledTemplate", {}};
    const QString log = loggedAt(7, [&] { plain.setValue(value); });
    EXPECT_EQ(log.count(QStringLiteral("No value transformer, passing through value")), 1) << log.toStdString();
    EXPECT_EQ(pane.property("styledTemplate").value<XQAttributedString>(), value);
    EXPECT_EQ(loggedAt(6, [&] { plain.setValue(value); }), "") << "an info line";
}
