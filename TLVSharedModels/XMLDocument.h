// A small read-only XML tree for documents that come from outside (update feeds): elements with their qualified
// names as written, their attributes and their text, walked without recursion however deep the document goes.
// A document type declaration is refused, so no entity of the document's own is ever expanded and nothing
// outside the bytes is read; the five predefined entities and character references read as usual.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <vector>

namespace TLVSharedModels {

// The bytes are not a well-formed document, or not one this reader takes. message() is the parser's own text.
class XMLParsingError : public std::runtime_error {
public:
    XMLParsingError(const QString& message, qint64 lineNumber, qint64 columnNumber);
    const QString& message() const { return message_; }
    qint64 lineNumber() const { return lineNumber_; }
    qint64 columnNumber() const { return columnNumber_; }

private:
    QString message_;
    qint64 lineNumber_;
    qint64 columnNumber_;
};

class XMLDocument {
public:
    // One element of a document; valid as long as its document lives.
    class Element {
    public:
        // The name as the document writes it, prefix included ("sparkle:version").
        QString qualifiedName() const;
        // The attribute of that qualified name; absent when the element has none.
        std::optional<QString> attribute(QStringView qualifiedName) const;
        // The first child element of the name; absent when there is none.
        std::optional<Element> firstChildElement(QStringView qualifiedName) const;
        // All the text inside the element, its descendants' included, in document order, white space kept.
        QString stringValue() const;

    private:
        friend class XMLDocument;
        Element(const XMLDocument* document, qsizetype index) : document_(document), index_(index) {}
        const XMLDocument* document_;
        qsizetype index_;
    };

    // Parses the bytes; throws XMLParsingError.
    static XMLDocument parse(const QByteArray& data);

    // The elements reached by a path of names from any element down ("rss", "channel", "item" finds every
    // "item" whose parent is a "channel" whose parent is an "rss"), in document order.
    QList<Element> elementsAtPath(const QStringList& names) const;

private:
    struct Node {
        qint32 name;            // into names_; -1 for a run of text
        qint32 parent;          // -1 for the root element
        qint32 end;             // one past the last node of the subtree
        qint32 firstAttribute;  // into attributes_, for an element; into text_, for text
        qint32 count;           // attributes of an element; characters of a text
    };
    struct Attribute {
        qint32 name;
        qint32 valueStart;
        qint32 valueLength;
    };

    XMLDocument() = default;
    qint32 nameIndex(QStringView name);

    // Nodes in document order: a subtree is the range after its element, up to end.
    std::vector<Node> nodes_;
    std::vector<Attribute> attributes_;
    QString text_;  // attribute values and texts, one after another
    QStringList names_;
    QHash<QString, qint32> nameIndices_;
};

}  // namespace TLVSharedModels
