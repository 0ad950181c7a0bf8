/*
 * Parses an XML document into flat arrays and answers queries over them. parse() makes one pass
 * and appends a node for each element and each run of text inside one, in document order, so an
 * element's descendants sit right behind it, up to the index in its end field. Attribute values
 * and texts go into one shared string, names into a table of indices. An Element is a document
 * pointer with a node index, so it is usable only while its document lives at the same address.
 */
#include "TLVSharedModels/XMLDocument.h"

#include <QXmlStreamReader>
#include <limits>

namespace TLVSharedModels {

XMLParsingError::XMLParsingError(const QString& message, qint64 lineNumber, qint64 columnNumber)
    : std::runtime_error(
          QStringLiteral("%1 (line %2, column %3)").arg(message).arg(lineNumber).arg(columnNumber).toStdString()),
      message_(message),
      lineNumber_(lineNumber),
      columnNumber_(columnNumber) {}

// Gives each distinct name one index, its position in names_, with nameIndices_ as the reverse
// table. Elements and attributes share the table, and elementsAtPath() can compare integers
// instead of texts.
qint32 XMLDocument::nameIndex(QStringView name) {
    const QString key = name.toString();
    const auto found = nameIndices_.constFind(key);
    if (found != nameIndices_.constEnd()) return *found;
    const auto index = qint32(names_.size());
    names_ << key;
    nameIndices_.insert(key, index);
    return index;
}

XMLDocument XMLDocument::parse(const QByteArray& data) {
    // Indices are 32 bits: a document of 2 GB or more does not get this far (callers cap what they read).
    if (data.size() >= std::numeric_limits<qint32>::max())
        throw XMLParsingError(QStringLiteral("document too large"), 0, 0);

    XMLDocument document;
    QXmlStreamReader reader(data);
    // Names are matched as the document writes them, prefix and all, whatever namespaces it declares.
    reader.setNamespaceProcessing(false);
    // The elements whose end tag has not come yet, outermost first; the last is the parent of
    // whatever is read next.
    std::vector<qint32> open;
    const auto fail = [&reader](const QString& message) {
        throw XMLParsingError(message, reader.lineNumber(), reader.columnNumber());
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            // Entities can be declared only in a document type declaration, so refusing it leaves
            // the predefined ones, such as the ampersand's, which the reader delivers as
            // characters.
            case QXmlStreamReader::DTD:
                fail(QStringLiteral("A document type declaration is not accepted."));
                break;
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("The entity \"%1\" is not accepted.").arg(reader.name()));
                break;
            case QXmlStreamReader::StartElement: {
                // Both indices are taken before anything is appended, so they name the slots about
                // to be filled.
                const auto index = qint32(document.nodes_.size());
                const auto firstAttribute = qint32(document.attributes_.size());
                for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                    const QStringView value = attribute.value();
                    document.attributes_.push_back({document.nameIndex(attribute.qualifiedName()),
                                                    qint32(document.text_.size()), qint32(value.size())});
                    document.text_ += value;
                }
                // The root's parent is -1, and the end stays 0 until the end tag sets it. The
                // attribute count is the array's growth: from 4 to 6 entries gives 2.
                document.nodes_.push_back({document.nameIndex(reader.qualifiedName()), open.empty() ? -1 : open.back(),
                                           0, firstAttribute, qint32(document.attributes_.size()) - firstAttribute});
                open.push_back(index);
                break;
            }
            case QXmlStreamReader::EndElement:
                // Everything appended since the start tag is a descendant, so the node count is
                // the first index past the subtree. With a at 0, its child b at 1 and b's text at
                // 2, both elements end at 3. The reader reports mismatched tags as an error, so an
                // element is open here.
                document.nodes_[std::size_t(open.back())].end = qint32(document.nodes_.size());
                open.pop_back();
                break;
            case QXmlStreamReader::Characters:
                // Text outside the root element is only white space, which belongs to no element.
                if (!open.empty()) {
                    const QStringView text = reader.text();
                    // A text node has the name -1 and uses the two attribute fields for the start
                    // and length of its text. Its end is the next index, so a walk over siblings
                    // steps past it as past an element.
                    document.nodes_.push_back({-1, open.back(), qint32(document.nodes_.size()) + 1,
                                               qint32(document.text_.size()), qint32(text.size())});
                    document.text_ += text;
                }
                break;
            default:
                break;
        }
    }
    // atEnd() is also true after an error, so the loop ends on malformed input as well; this check
    // keeps a partial document from being returned.
    if (reader.hasError()) fail(reader.errorString());
    return document;
}

QList<XMLDocument::Element> XMLDocument::elementsAtPath(const QStringList& names) const {
    QList<Element> found;
    if (names.isEmpty()) return found;
    std::vector<qint32> path;
    for (const QString& name : names) {
        // A name the document never uses has no index, so no element can match the path.
        const auto index = nameIndices_.constFind(name);
        if (index == nameIndices_.constEnd()) return found;
        path.push_back(*index);
    }
    // Each node is tried as the end of the path, and the names are compared from last to first
    // while climbing the parents: for a, b the node must be b and its parent a. Running past the
    // root to -1 fails the match. Results come in document order.
    for (std::size_t index = 0; index < nodes_.size(); ++index) {
        qint32 node = qint32(index);
        bool matches = true;
        for (auto name = path.rbegin(); name != path.rend() && matches; ++name) {
            matches = node >= 0 && nodes_[std::size_t(node)].name == *name;
            if (matches) node = nodes_[std::size_t(node)].parent;
        }
        if (matches) found << Element(this, qsizetype(index));
    }
    return found;
}

QString XMLDocument::Element::qualifiedName() const {
    return document_->names_.value(document_->nodes_[std::size_t(index_)].name);
}

std::optional<QString> XMLDocument::Element::attribute(QStringView qualifiedName) const {
    const Node& node = document_->nodes_[std::size_t(index_)];
    for (qint32 index = node.firstAttribute; index < node.firstAttribute + node.count; ++index) {
        const Attribute& attribute = document_->attributes_[std::size_t(index)];
        if (document_->names_[attribute.name] == qualifiedName)
            return document_->text_.mid(attribute.valueStart, attribute.valueLength);
    }
    // Only an absent attribute ends here; one with an empty value gives an optional holding an
    // empty text.
    return std::nullopt;
}

std::optional<XMLDocument::Element> XMLDocument::Element::firstChildElement(QStringView qualifiedName) const {
    const Node& node = document_->nodes_[std::size_t(index_)];
    // The first child, if there is one, follows its parent directly, and a child's end is the
    // index of its next sibling, so the jump leaves out deeper descendants.
    for (qint32 index = qint32(index_) + 1; index < node.end; index = document_->nodes_[std::size_t(index)].end) {
        const Node& child = document_->nodes_[std::size_t(index)];
        if (child.name >= 0 && document_->names_[child.name] == qualifiedName) return Element(document_, index);
    }
    return std::nullopt;
}

QString XMLDocument::Element::stringValue() const {
    QString value;
    const Node& node = document_->nodes_[std::size_t(index_)];
    // Unlike firstChildElement(), this steps through every descendant, so nested text is included
    // in document order: "x", a child holding "y", then "z" give "xyz".
    for (qint32 index = qint32(index_) + 1; index < node.end; ++index) {
        const Node& descendant = document_->nodes_[std::size_t(index)];
        if (descendant.name < 0)
            value += QStringView(document_->text_).mid(descendant.firstAttribute, descendant.count);
    }
    return value;
}

}  // namespace TLVSharedModels
