/*
 * Writes token text to JSON for the clipboard or a drag, reads it back, and inserts the result
 * into a document. Three shapes are used: an array of elements for a stretch of a field, a single
 * element for one key, and a flat object with the key's two strings. Reading goes from bytes to
 * JSON to segments, and the first problem found is kept as a refusal that is logged and discards
 * the whole payload. Decoded elements, or ones made from an attributed string, then go through
 * insertElements, which combines them with the typing format.
 */
#include "Vano/Settings/Core/XQTokenPasteboard.h"

#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Vano/Settings/Core/XQTokenTextDocument.h"

namespace XQTokenPasteboard {

namespace {

// The writers and the readers share these names, so they are the data format itself: after
// renaming one, data copied earlier no longer reads the same way.
const QString stringKey = QStringLiteral("string");
const QString attributesKey = QStringLiteral("attributes");
const QString rangeKey = QStringLiteral("range");
const QString tokenKey = QStringLiteral("token");
const QString fontKey = QStringLiteral("font");
const QString foregroundColorKey = QStringLiteral("foregroundColor");
const QString keyStringKey = QStringLiteral("keyString");
const QString displayStringKey = QStringLiteral("displayString");

// Asks whether a font was set explicitly. QTextCharFormat::font() returns a font even when none
// was set, and writing that one out would make pasted text override the font of the place it lands
// in.
bool setsFont(const QTextCharFormat& format) {
    const QMap<int, QVariant> properties = format.properties();
    return std::any_of(properties.keyBegin(), properties.keyEnd(), [](int property) {
        return property >= QTextFormat::FirstFontProperty && property <= QTextFormat::LastFontProperty;
    });
}

QJsonObject runAttributes(const QTextCharFormat& format) {
    QJsonObject attributes;
    if (format.objectType() == XQTokenText::objectType) {
        attributes.insert(tokenKey, QJsonObject{
                                        {keyStringKey, format.stringProperty(XQTokenText::keyStringProperty)},
                                        {displayStringKey, format.stringProperty(XQTokenText::displayStringProperty)},
                                    });
    }
    if (setsFont(format)) attributes.insert(fontKey, format.font().toString());
    if (format.hasProperty(QTextFormat::ForegroundBrush)) {
        attributes.insert(foregroundColorKey, format.foreground().color().name(QColor::HexArgb));
    }
    return attributes;
}

// A range is a start and a length, not a start and an end: characters 2 to 4 of a string are
// written as [2, 3]. Both count UTF-16 units, as QString does.
QJsonObject run(qsizetype location, qsizetype length, const QTextCharFormat& format) {
    return QJsonObject{{rangeKey, QJsonArray{static_cast<qint64>(location), static_cast<qint64>(length)}},
                       {attributesKey, runAttributes(format)}};
}

// A token takes up one object replacement character in the string, so its run is always [0, 1],
// and the key and display string travel in the run's attributes.
QJsonObject tokenElement(const MetadataKey& key) {
    return QJsonObject{
        {stringKey, QString(QChar::ObjectReplacementCharacter)},
        {attributesKey, QJsonArray{run(0, 1, XQTokenText::tokenFormat(key.keyString, key.displayString))}}};
}

// Why data is refused; empty while it is fine.
struct Refusal {
    QString why;
    bool refused() const { return !why.isEmpty(); }
};

std::optional<QJsonValue> parsed(const QByteArray& data, Refusal& refusal) {
    // The size is checked before parsing, so an oversized payload costs no parsing work.
    if (data.size() > maximumPayloadSize) {
        refusal.why = QStringLiteral("%1 bytes, more than %2").arg(data.size()).arg(maximumPayloadSize);
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (document.isNull()) {
        refusal.why = QStringLiteral("not JSON (%1)").arg(error.errorString());
        return std::nullopt;
    }
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

std::optional<qsizetype> index(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // The bounds are tested before the cast, since casting a double outside the integer's range is
    // undefined. The last test refuses fractions: 2.5 casts to 2, which differs. The upper bound
    // also keeps the later sum of location and length from overflowing.
    if (number < 0 || number > maximumPayloadSize || number != static_cast<double>(static_cast<qint64>(number))) {
        return std::nullopt;
    }
    return static_cast<qsizetype>(number);
}

// The format a run's attributes describe; none for a known attribute of the wrong shape.
std::optional<QTextCharFormat> runFormat(const QJsonObject& attributes, Refusal& refusal) {
    QTextCharFormat format;
    if (attributes.contains(tokenKey)) {
        const QJsonObject token = attributes.value(tokenKey).toObject();
        if (!token.value(keyStringKey).isString() || !token.value(displayStringKey).isString()) {
            refusal.why = QStringLiteral("a token without its key and display string");
            return std::nullopt;
        }
        // This assignment replaces the whole format, so it has to come before the font and colour
        // are set, or they would be lost. Attributes with other names are ignored.
        format =
            XQTokenText::tokenFormat(token.value(keyStringKey).toString(), token.value(displayStringKey).toString());
    }
    if (attributes.contains(fontKey)) {
        QFont font;
        if (!attributes.value(fontKey).isString() || !font.fromString(attributes.value(fontKey).toString())) {
            refusal.why = QStringLiteral("a font that does not read");
            return std::nullopt;
        }
        format.setFont(font);
    }
    if (attributes.contains(foregroundColorKey)) {
        const QColor color = QColor::fromString(attributes.value(foregroundColorKey).toString());
        if (!color.isValid()) {
            refusal.why = QStringLiteral("a colour that does not read");
            return std::nullopt;
        }
        format.setForeground(color);
    }
    return format;
}

// Strips the token marks from ordinary characters. A run may lay a token attribute over plain
// letters, and without this step insertElements would take those letters for a token.
QTextCharFormat literalFormat(QTextCharFormat format) {
    format.clearProperty(QTextFormat::ObjectType);
    format.clearProperty(XQTokenText::keyStringProperty);
    format.clearProperty(XQTokenText::displayStringProperty);
    return format;
}

std::optional<Element> element(const QJsonValue& value, Refusal& refusal) {
    const QJsonObject object = value.toObject();
    if (!value.isObject() || !object.value(stringKey).isString() || !object.value(attributesKey).isArray()) {
        refusal.why = QStringLiteral("an element that is not {\"string\", \"attributes\"}");
        return std::nullopt;
    }
    const QString string = object.value(stringKey).toString();
    // One format per UTF-16 unit, each starting empty, so characters that no run covers, such as
    // the line breaks tokenFieldData writes, keep an empty format.
    QList<QTextCharFormat> formats(string.size());
    for (const QJsonValue& runValue : object.value(attributesKey).toArray()) {
        const QJsonObject runObject = runValue.toObject();
        const QJsonArray range = runObject.value(rangeKey).toArray();
        if (!runValue.isObject() || !runObject.value(rangeKey).isArray() || range.size() != 2 ||
            !runObject.value(attributesKey).isObject()) {
            refusal.why = QStringLiteral("a run that is not {\"range\", \"attributes\"}");
            return std::nullopt;
        }
        const std::optional<qsizetype> location = index(range.at(0));
        const std::optional<qsizetype> length = index(range.at(1));
        // A run may end exactly at the end of the string: for three characters [1, 2] passes and
        // [2, 2] is refused. An empty run such as [3, 0] passes and changes nothing.
        if (!location || !length || *location + *length > string.size()) {
            refusal.why = QStringLiteral("a run whose range leaves its string of %1 characters").arg(string.size());
            return std::nullopt;
        }
        const std::optional<QTextCharFormat> format = runFormat(runObject.value(attributesKey).toObject(), refusal);
        if (!format) return std::nullopt;
        // Runs may overlap, and merging lets the later one win for the properties it sets. With
        // [0, 4] red and then [2, 2] blue over "abcd", "ab" stays red and "cd" turns blue.
        for (qsizetype i = *location; i < *location + *length; ++i) formats[i].merge(*format);
    }
    Element result;
    for (qsizetype i = 0; i < string.size(); ++i) {
        const bool isToken = formats[i].objectType() == XQTokenText::objectType;
        if (string[i] == QChar::ObjectReplacementCharacter) {
            // An object character stands for a token or for nothing this view can show.
            if (isToken) result.append(Segment{QString(string[i]), formats[i]});
            continue;
        }
        const QTextCharFormat format = literalFormat(formats[i]);
        // Neighbouring characters of equal format are gathered into one segment, but a token's
        // segment is never extended, so each token keeps a segment to itself. An object character
        // dropped above leaves no gap: the text on either side joins if the formats match.
        const bool joins = !result.isEmpty() && result.last().format == format &&
                           result.last().text.back() != QChar::ObjectReplacementCharacter;
        if (joins) {
            result.last().text += string[i];
        } else {
            result.append(Segment{QString(string[i]), format});
        }
    }
    return result;
}

void logRefusal(const QString& type, const Refusal& refusal) {
    PLXLogWarning("Nothing pasted from %s: %s", qPrintable(type), qPrintable(refusal.why));
}

}  // namespace

QByteArray tokenFieldData(const QTextDocument& document, int start, int end) {
    QString string;
    QJsonArray runs;
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        // The first block starts at or before start, so a line break is only written between
        // blocks, not ahead of the first one.
        if (block.position() > start) string += QLatin1Char('\n');
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            // Clips the fragment to the requested stretch. With start 3 and end 8, a fragment at 0
            // of length 5 gives from 3 and to 5, so its last two characters are copied.
            const int from = std::max(start, part.position());
            const int to = std::min(end, part.position() + part.length());
            if (from >= to) continue;
            // The run must be added before the text, because the string's current size is the
            // run's location.
            runs.append(run(string.size(), to - from, part.charFormat()));
            string += part.text().mid(from - part.position(), to - from);
        }
    }
    const QJsonArray elements{QJsonObject{{stringKey, string}, {attributesKey, runs}}};
    return QJsonDocument(elements).toJson(QJsonDocument::Compact);
}

QByteArray metadataData(const MetadataKey& key) {
    return QJsonDocument(tokenElement(key)).toJson(QJsonDocument::Compact);
}

QByteArray templateData(const MetadataKey& key) {
    return QJsonDocument(QJsonObject{{displayStringKey, key.displayString}, {keyStringKey, key.keyString}})
        .toJson(QJsonDocument::Compact);
}

std::optional<QList<Element>> decodeTokenFieldData(const QByteArray& data) {
    Refusal refusal;
    const std::optional<QJsonValue> value = parsed(data, refusal);
    // The check on value keeps the reason already given by parsed() when the data was not readable
    // at all.
    if (value && !value->isArray()) refusal.why = QStringLiteral("not an array of elements");
    QList<Element> elements;
    if (!refusal.refused()) {
        for (const QJsonValue& item : value->toArray()) {
            std::optional<Element> decoded = element(item, refusal);
            // One bad element refuses the whole payload, including the elements already decoded.
            // An empty array is not a refusal and gives an empty list.
            if (!decoded) break;
            elements.append(std::move(*decoded));
        }
    }
    if (refusal.refused()) {
        logRefusal(tokenFieldType, refusal);
        return std::nullopt;
    }
    return elements;
}

std::optional<Element> decodeMetadataData(const QByteArray& data) {
    Refusal refusal;
    std::optional<Element> decoded;
    if (const std::optional<QJsonValue> value = parsed(data, refusal)) decoded = element(*value, refusal);
    if (!decoded) logRefusal(metadataType, refusal);
    return decoded;
}

std::optional<MetadataKey> decodeTemplateData(const QByteArray& data) {
    Refusal refusal;
    const std::optional<QJsonValue> value = parsed(data, refusal);
    const QJsonObject object = value ? value->toObject() : QJsonObject();
    // An array at the top level turns into an empty object above and is refused here. Empty
    // strings are accepted, since only the type is checked.
    if (value && (!object.value(displayStringKey).isString() || !object.value(keyStringKey).isString())) {
        refusal.why = QStringLiteral("not {\"displayString\", \"keyString\"}");
    }
    if (refusal.refused()) {
        logRefusal(templateType, refusal);
        return std::nullopt;
    }
    // The display string comes first here, whereas XQTokenText::tokenFormat takes the key string
    // first.
    return MetadataKey{object.value(displayStringKey).toString(), object.value(keyStringKey).toString()};
}

Element elementFromAttributedString(const XQAttributedString& attributed) {
    Element result;
    for (const XQTextRun& textRun : attributed.runs()) {
        if (textRun.kind == XQTextRun::Kind::token) {
            result.append(Segment{QString(QChar::ObjectReplacementCharacter),
                                  XQTokenText::tokenFormat(textRun.key, textRun.text)});
            continue;
        }
        QTextCharFormat format;
        // A colour is only set when the run has one, so that otherwise the typing format's colour
        // shows through in insertElements.
        if (textRun.foregroundColor.isValid()) format.setForeground(textRun.foregroundColor);
        result.append(Segment{textRun.text, format});
    }
    return result;
}

void insertElements(QTextCursor& cursor, const QList<Element>& elements, const QTextCharFormat& typingFormat) {
    // The edit block makes the removal and all insertions a single undo step. The selection is
    // removed even when there are no elements to insert.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    for (const Element& element : elements) {
        for (const Segment& segment : element) {
            // A token goes in with its own format alone, while other text starts from the typing
            // format and overrides only what its segment sets: a segment with just a colour keeps
            // the typing font.
            if (segment.format.objectType() == XQTokenText::objectType) {
                cursor.insertText(segment.text, segment.format);
                continue;
            }
            QTextCharFormat format = typingFormat;
            format.merge(segment.format);
            cursor.insertText(segment.text, format);
        }
    }
    cursor.endEditBlock();
}

}  // namespace XQTokenPasteboard
