#include <QFile>
#include <QXmlStreamReader>
#include <map>
#include <memory>

#include "PellixKit/ClipDiscovery/DirectoryParsers.h"

namespace PellixKit {

namespace {

// One element of a clip metadata document, owned from the root down. A later child of the same name replaces
// an earlier one, which is all the lookups below need.
struct XmlElement {
    QString name;
    std::map<QString, std::unique_ptr<XmlElement>> children;
    XmlElement* parent = nullptr;  // back link; the parent owns this element
    QString text;

    const XmlElement* child(const QString& childName) const {
        const auto it = children.find(childName);
        return it == children.end() ? nullptr : it->second.get();
    }
    const XmlElement* path(std::initializer_list<const char*> names) const {
        const XmlElement* element = this;
        for (const char* n : names) {
            element = element->child(QString::fromLatin1(n));
            if (!element) return nullptr;
        }
        return element;
    }
};

// Builds the element tree event by event. Names are taken as written (no namespace processing), and a
// syntax error ends the reading with what was read until then.
std::unique_ptr<XmlElement> readElements(const QByteArray& bytes) {
    // Clip metadata is a few levels deep; elements nested past this are not kept, so a hostile document
    // cannot build a tree whose teardown exhausts the stack.
    constexpr int kMaxDepth = 256;
    int depth = 0;
    int ignoredDepth = 0;
    auto root = std::make_unique<XmlElement>();
    root->name = QStringLiteral("unnamed");
    XmlElement* current = root.get();
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (!current) continue;
            if (ignoredDepth > 0 || depth >= kMaxDepth) {
                ++ignoredDepth;
                continue;
            }
            ++depth;
            auto element = std::make_unique<XmlElement>();
            element->name = reader.qualifiedName().toString();
            element->parent = current;
            XmlElement* raw = element.get();
            current->children[raw->name] = std::move(element);
            current = raw;
        } else if (token == QXmlStreamReader::Characters) {
            // CDATA sections are not character data to this reader.
            if (current && ignoredDepth == 0 && !reader.isCDATA()) current->text += reader.text();
        } else if (token == QXmlStreamReader::EndElement) {
            if (ignoredDepth > 0) {
                --ignoredDepth;
                continue;
            }
            --depth;
            if (current) current = current->parent;
        }
    }
    return root;
}

}  // namespace

std::optional<PanasonicXMLSpanData> PanasonicXMLSpanParser::parsePanasonicMXF(const QByteArray& xmlContents) {
    const auto root = readElements(xmlContents);
    const XmlElement* clipContent = root->path({"P2Main", "ClipContent"});
    const XmlElement* clipName = clipContent ? clipContent->child(QStringLiteral("ClipName")) : nullptr;
    if (!clipName) throw XMLParseError::cantFindClipName;
    const XmlElement* connection = clipContent->path({"Relation", "Connection"});
    if (!connection) return std::nullopt;

    const auto linked = [connection](const char* link) -> std::optional<QString> {
        const XmlElement* element = connection->path({link, "ClipName"});
        if (!element) return std::nullopt;
        return element->text;
    };
    return PanasonicXMLSpanData{linked("Top").value_or(clipName->text), linked("Next"), clipName->text,
                                linked("Previous")};
}

std::vector<QStringList> PanasonicXMLSpanParser::parsePanasonicCLIPFolder(const std::vector<FileRepresentation>& reps) {
    std::vector<PanasonicXMLSpanData> data;
    for (const FileRepresentation& rep : reps) {
        const auto metadataFiles = rep.flatFilter([](const FileRepresentation& node) {
            return node.parent() == QLatin1String("CLIP") && node.extension() == QLatin1String("xml");
        });
        for (const FileRepresentation& metadata : metadataFiles) {
            QFile file(metadata.fileURL().toLocalFile());
            if (!file.open(QIODevice::ReadOnly)) continue;
            try {
                if (auto links = parsePanasonicMXF(file.readAll())) data.push_back(std::move(*links));
            } catch (XMLParseError) {
                // A clip whose metadata cannot be used is simply in no span.
            }
        }
    }
    return walkSpansAndAssembleList(data);
}

std::vector<QStringList> PanasonicXMLSpanParser::walkSpansAndAssembleList(
    const std::vector<PanasonicXMLSpanData>& data) {
    QStringList tops;
    for (const PanasonicXMLSpanData& entry : data) {
        if (!tops.contains(entry.top)) tops << entry.top;
    }
    std::vector<QStringList> spans;
    for (const QString& top : tops) {
        std::vector<const PanasonicXMLSpanData*> group;
        for (const PanasonicXMLSpanData& entry : data) {
            if (entry.top == top) group.push_back(&entry);
        }
        const PanasonicXMLSpanData& first = *group.front();
        QStringList span;
        // Links can form a cycle or repeat a name; a name already in the span ends the walk in that direction.
        const auto appendNew = [&span](const QString& name) {
            if (span.contains(name)) return false;
            span.append(name);
            return true;
        };
        const auto prependNew = [&span](const QString& name) {
            if (span.contains(name)) return false;
            span.prepend(name);
            return true;
        };
        if (first.previous) appendNew(*first.previous);
        appendNew(first.current);
        if (first.next) appendNew(*first.next);

        bool extending = true;
        while (extending) {
            extending = false;
            for (const PanasonicXMLSpanData* entry : group) {
                if (entry->previous && *entry->previous == span.last()) {
                    extending = appendNew(entry->current) && (!entry->next || appendNew(*entry->next));
                    break;
                }
            }
        }
        extending = true;
        while (extending) {
            extending = false;
            for (const PanasonicXMLSpanData* entry : group) {
                if (entry->next && *entry->next == span.first()) {
                    extending = prependNew(entry->current) && (!entry->previous || prependNew(*entry->previous));
                    break;
                }
            }
        }
        spans.push_back(std::move(span));
    }
    return spans;
}

}  // namespace PellixKit
