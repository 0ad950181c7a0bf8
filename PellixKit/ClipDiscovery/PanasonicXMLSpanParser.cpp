#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include "PellixKit/ClipDiscovery/DirectoryParsers.h"
#include "PellixKit/Core/KitExtensions.h"
#include "Platform/LogSink.h"

namespace PellixKit {

namespace {

// Where an open element stands among the few that a clip's metadata is read for; every other element, and
// everything inside it, is passed over.
enum class Place { root, p2Main, clipContent, clipName, relation, connection, link, linkClipName, other };

enum Link { top, next, previous };

// What the element lookups P2Main/ClipContent/ClipName and ClipContent/Relation/Connection/<link>/ClipName
// find, gathered while the document streams past. As in a tree where a later child of the same name replaces
// an earlier one, starting an element forgets what was read under its namesake before it.
struct Reading {
    std::optional<QString> clipName;
    bool hasConnection = false;
    std::optional<QString> links[3];

    void startClipContent() { *this = Reading(); }
    void startRelation() {
        hasConnection = false;
        for (auto& link : links) link.reset();
    }
};

Place childPlace(Place parent, QStringView name) {
    switch (parent) {
        case Place::root:
            return name == u"P2Main" ? Place::p2Main : Place::other;
        case Place::p2Main:
            return name == u"ClipContent" ? Place::clipContent : Place::other;
        case Place::clipContent:
            if (name == u"ClipName") return Place::clipName;
            return name == u"Relation" ? Place::relation : Place::other;
        case Place::relation:
            return name == u"Connection" ? Place::connection : Place::other;
        case Place::connection:
            return name == u"Top" || name == u"Next" || name == u"Previous" ? Place::link : Place::other;
        case Place::link:
            return name == u"ClipName" ? Place::linkClipName : Place::other;
        default:
            return Place::other;
    }
}

// Names are taken as written (no namespace processing); a syntax error ends the reading with what was read
// until then. Memory stays with the document's size: only the open elements' places and the few texts wanted
// are kept, however many elements the document holds.
Reading read(const QByteArray& bytes) {
    Reading reading;
    std::vector<Place> open{Place::root};
    Link link = top;
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.qualifiedName();
            const Place place = childPlace(open.back(), name);
            switch (place) {
                case Place::p2Main:
                case Place::clipContent:
                    reading.startClipContent();
                    break;
                case Place::clipName:
                    reading.clipName = QString();
                    break;
                case Place::relation:
                    reading.startRelation();
                    break;
                case Place::connection:
                    reading.startRelation();
                    reading.hasConnection = true;
                    break;
                case Place::link:
                    link = name == u"Top" ? top : name == u"Next" ? next : previous;
                    reading.links[link].reset();
                    break;
                case Place::linkClipName:
                    reading.links[link] = QString();
                    break;
                default:
                    break;
            }
            open.push_back(place);
        } else if (token == QXmlStreamReader::Characters) {
            // CDATA sections are not character data to this reader.
            if (reader.isCDATA()) continue;
            if (open.back() == Place::clipName) reading.clipName->append(reader.text());
            if (open.back() == Place::linkClipName) reading.links[link]->append(reader.text());
        } else if (token == QXmlStreamReader::EndElement) {
            if (open.size() > 1) open.pop_back();
        }
    }
    return reading;
}

// Clip metadata is a few kilobytes; a megabyte is far more than any camera writes.
constexpr qint64 kMaximumClipMetadataSize = qint64(1) << 20;

}  // namespace

std::optional<PanasonicXMLSpanData> PanasonicXMLSpanParser::parsePanasonicMXF(const QByteArray& xmlContents) {
    const Reading reading = read(xmlContents);
    if (!reading.clipName) throw XMLParseError::cantFindClipName;
    if (!reading.hasConnection) return std::nullopt;
    return PanasonicXMLSpanData{reading.links[top].value_or(*reading.clipName), reading.links[next], *reading.clipName,
                                reading.links[previous]};
}

std::vector<QStringList> PanasonicXMLSpanParser::parsePanasonicCLIPFolder(const std::vector<FileRepresentation>& reps) {
    std::vector<PanasonicXMLSpanData> data;
    for (const FileRepresentation& rep : reps) {
        const auto metadataFiles = rep.flatFilter([](const FileRepresentation& node) {
            return node.parent() == QLatin1String("CLIP") && node.extension() == QLatin1String("xml");
        });
        for (const FileRepresentation& metadata : metadataFiles) {
            // A clip whose metadata cannot be used is simply in no span; whatever went wrong costs nothing else.
            try {
                const QByteArray bytes = readRegularFile(metadata.fileURL().toLocalFile(), kMaximumClipMetadataSize);
                if (auto links = parsePanasonicMXF(bytes)) data.push_back(std::move(*links));
            } catch (XMLParseError) {
            } catch (const std::exception& e) {
                // Through the log sink, which keeps a path's line breaks on the one line.
                Platform::writeLogLine(QByteArray(e.what()));
            } catch (...) {
                Platform::writeLogLine(QStringLiteral("The clip metadata “%1” could not be read.")
                                           .arg(Platform::escapedLogName(metadata.fileURL().toLocalFile()))
                                           .toUtf8());
            }
        }
    }
    return walkSpansAndAssembleList(data);
}

std::vector<QStringList> PanasonicXMLSpanParser::walkSpansAndAssembleList(
    const std::vector<PanasonicXMLSpanData>& data) {
    // Groups by top, in order of first appearance.
    QHash<QString, size_t> groupOfTop;
    std::vector<std::vector<const PanasonicXMLSpanData*>> groups;
    for (const PanasonicXMLSpanData& entry : data) {
        const auto found = groupOfTop.constFind(entry.top);
        if (found == groupOfTop.cend()) {
            groupOfTop.insert(entry.top, groups.size());
            groups.push_back({&entry});
        } else {
            groups[*found].push_back(&entry);
        }
    }

    std::vector<QStringList> spans;
    spans.reserve(groups.size());
    for (const auto& group : groups) {
        // The first element of the group, in group order, naming a clip as its previous or its next one.
        QHash<QString, const PanasonicXMLSpanData*> byPrevious;
        QHash<QString, const PanasonicXMLSpanData*> byNext;
        for (const PanasonicXMLSpanData* entry : group) {
            if (entry->previous && !byPrevious.contains(*entry->previous)) byPrevious.insert(*entry->previous, entry);
            if (entry->next && !byNext.contains(*entry->next)) byNext.insert(*entry->next, entry);
        }
        QStringList span;
        QSet<QString> inSpan;
        // Links can form a cycle or repeat a name; a name already in the span ends the walk in that direction.
        const auto appendNew = [&](const QString& name) {
            if (inSpan.contains(name)) return false;
            inSpan.insert(name);
            span.append(name);
            return true;
        };
        const auto prependNew = [&](const QString& name) {
            if (inSpan.contains(name)) return false;
            inSpan.insert(name);
            span.prepend(name);
            return true;
        };
        const PanasonicXMLSpanData& first = *group.front();
        if (first.previous) appendNew(*first.previous);
        appendNew(first.current);
        if (first.next) appendNew(*first.next);

        for (auto after = byPrevious.constFind(span.last()); after != byPrevious.cend();
             after = byPrevious.constFind(span.last())) {
            const PanasonicXMLSpanData& entry = **after;
            if (!appendNew(entry.current) || (entry.next && !appendNew(*entry.next))) break;
        }
        for (auto before = byNext.constFind(span.first()); before != byNext.cend();
             before = byNext.constFind(span.first())) {
            const PanasonicXMLSpanData& entry = **before;
            if (!prependNew(entry.current) || (entry.previous && !prependNew(*entry.previous))) break;
        }
        spans.push_back(std::move(span));
    }
    return spans;
}

}  // namespace PellixKit
