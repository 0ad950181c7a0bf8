#include <QHash>
#include <QSet>
#include <algorithm>

#include "PellixKit/ClipDiscovery/DirectoryParsers.h"
#include "PellixKit/ClipDiscovery/URLPath.h"
#include "Platform/LogSink.h"

namespace PellixKit {

namespace {

ClipItem mxfClip(const QString& name, const QUrl& primary, std::vector<QUrl> audio = {}) {
    return ClipItem(name, ClipItemType::mxf(MXFFileBacking(primary, std::move(audio))));
}

// The platform's array notation: ["A", "B"].
QString arrayText(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names) quoted << QLatin1Char('"') + Platform::escapedLogName(name) + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The run of a name-sorted list whose names begin with the prefix: names sharing a prefix sit together in name
// order, so the run starts where the prefix itself would be sorted in.
template <typename List, typename NameOf>
auto withPrefix(const List& sorted, const QString& prefix, NameOf nameOf) {
    auto first = std::lower_bound(sorted.begin(), sorted.end(), prefix,
                                  [&](const auto& item, const QString& text) { return nameOf(item) < text; });
    auto last = first;
    while (last != sorted.end() && nameOf(*last).startsWith(prefix)) ++last;
    return std::pair{first, last};
}

const QString& nameOfRep(const FileRepresentation& rep) { return rep.name(); }
const QString& nameOfPointer(const FileRepresentation* rep) { return rep->name(); }

std::vector<QUrl> audioOfVideo(const FileRepresentation& video, const std::vector<FileRepresentation>& p2Audio) {
    std::vector<QUrl> audio;
    const auto [first, last] = withPrefix(p2Audio, video.name(), nameOfRep);
    for (auto it = first; it != last; ++it) audio.push_back(it->fileURL());
    return audio;
}

// The pieces a five-part name is matched on: all but the fourth ("_V01_" against "_A01_").
QString fivePieceKey(const QStringList& pieces) {
    return QStringList{pieces[0], pieces[1], pieces[2], pieces[4]}.join(QLatin1Char('/'));
}

bool isAudioCandidate(const FileRepresentation& rep) {
    const QString& name = rep.name();
    return QStringView(name).right(4).startsWith(u"_A") || name.startsWith(rep.parent() + QLatin1Char('A')) ||
           name.contains(QLatin1String(".A")) || QStringView(name).right(8).startsWith(u"_A");
}

std::vector<FileRepresentation> p2List(const DirectoryParser& parser, const DirectoryParsingContext& ctx,
                                       const QString& folderName) {
    auto list = parser.filterFileRepsForContextExclusions(
        ctx.fileRepresentation().flatFilter([&](const FileRepresentation& rep) {
            return rep.extension() == QLatin1String("mxf") && rep.parent().toLower() == folderName;
        }),
        ctx);
    sortByName(list);
    return list;
}

// The names of every file of the tree (folders are not asked, as contains() never asks them).
QSet<QString> fileNames(const FileRepresentation& tree) {
    QSet<QString> names;
    tree.contains([&](const FileRepresentation& rep) {
        names.insert(rep.name());
        return false;
    });
    return names;
}

// Whether one of the names is a beginning of the text (the text itself included).
bool hasNameThatPrefixes(const QSet<QString>& names, const QString& text) {
    for (qsizetype length = 0; length <= text.size(); ++length) {
        if (names.contains(text.left(length))) return true;
    }
    return false;
}

}  // namespace

bool MXFDirectoryParser::canonSpan(const FileRepresentation& rep) {
    const QString& folder = rep.parent();
    const QString& name = rep.name();
    if (folder.toLower() == QLatin1String("clip")) return false;
    if (folder.size() >= name.size() || !name.startsWith(folder)) return false;
    return isNumerical(QStringView(name).mid(folder.size()));
}

bool MXFDirectoryParser::isMXFByContent(const FileRepresentation& rep) {
    // The partition pack's key (SMPTE 377): its kind (byte 13) a header partition, its status (byte 14) open or
    // closed, incomplete or complete.
    static constexpr uchar kHeaderPartition[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01,
                                                 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
    const QByteArray key = leadingBytes(rep, 16);
    return key.size() == 16 &&
           std::equal(std::begin(kHeaderPartition), std::end(kHeaderPartition), key.constBegin(),
                      [](uchar expected, char byte) { return uchar(byte) == expected; }) &&
           uchar(key[14]) >= 0x01 && uchar(key[14]) <= 0x04 && key[15] == 0;
}

void MXFDirectoryParser::parseRepresentation(const DirectoryParsingContext& ctx) const {
    const FileRepresentation& root = ctx.fileRepresentation();
    const std::vector<QStringList> spans = PanasonicXMLSpanParser::parsePanasonicCLIPFolder({root});
    const auto p2Audio = p2List(*this, ctx, QStringLiteral("audio"));
    const auto p2Video = p2List(*this, ctx, QStringLiteral("video"));

    // The first P2 video file of each name, in name order.
    QHash<QString, const FileRepresentation*> videoNamed;
    for (const FileRepresentation& video : p2Video) {
        if (!videoNamed.contains(video.name())) videoNamed.insert(video.name(), &video);
    }
    QSet<QString> spanMemberNames;
    for (const QStringList& span : spans) {
        std::vector<ClipItem> members;
        QStringList found;
        for (const QString& clipName : span) {
            spanMemberNames.insert(clipName);
            const FileRepresentation* video = videoNamed.value(clipName);
            if (!video) continue;
            members.push_back(mxfClip(video->name(), video->fileURL(), audioOfVideo(*video, p2Audio)));
            found << video->name();
        }
        if (members.size() != static_cast<size_t>(span.size())) {
            // The names come from the card's XML: the log sink keeps whatever they hold on one line, and their
            // quotes are escaped.
            Platform::writeLogLine(QStringLiteral("panasonic span missing file(s): expected %1, found %2")
                                       .arg(arrayText(span), arrayText(found))
                                       .toUtf8());
        }
        if (span.isEmpty()) continue;  // never produced by the reader; a timeline needs a name
        reportClipItem(ClipItem(span.front(), ClipItemType::timeline(std::move(members))), ctx);
    }

    const auto tree = root.filter([&](const FileRepresentation& rep) {
        return (supportedFileExtensions_.contains(rep.extension()) ||
                (rep.extension().isEmpty() && isMXFByContent(rep))) &&
               !spanMemberNames.contains(rep.name());
    });
    QSet<QUrl> p2AudioURLs;
    for (const FileRepresentation& rep : p2Audio) p2AudioURLs.insert(rep.fileURL());
    testFiles(filterFileRepsForContextExclusions(tree, ctx), p2Audio, p2AudioURLs, ctx);
}

void MXFDirectoryParser::testFiles(const std::vector<FileRepresentation>& reps,
                                   const std::vector<FileRepresentation>& genericAudio,
                                   const QSet<QUrl>& genericAudioURLs, const DirectoryParsingContext& ctx) const {
    std::vector<FileRepresentation> sorted = reps;
    sortByName(sorted);

    // In name order, so that the candidates named with a prefix are one run of the list.
    std::vector<const FileRepresentation*> audioCandidates;
    QSet<QUrl> audioCandidateURLs;
    QHash<QString, std::vector<const FileRepresentation*>> audioByFivePieceKey;
    for (const FileRepresentation& rep : sorted) {
        if (rep.isDirectory() || !isAudioCandidate(rep)) continue;
        audioCandidates.push_back(&rep);
        audioCandidateURLs.insert(rep.fileURL());
        const QStringList pieces = rep.name().split(QLatin1Char('_'));
        if (pieces.size() >= 5) audioByFivePieceKey[fivePieceKey(pieces)].push_back(&rep);
    }

    QSet<QUrl> consumedAudio;
    std::vector<ClipItem> folderSpan;
    const auto consume = [&](auto first, auto last) {
        std::vector<QUrl> urls;
        for (auto it = first; it != last; ++it) {
            consumedAudio.insert((*it)->fileURL());
            urls.push_back((*it)->fileURL());
        }
        return urls;
    };
    const auto consumePrefixed = [&](const QString& prefix) {
        const auto [first, last] = withPrefix(audioCandidates, prefix, nameOfPointer);
        return consume(first, last);
    };

    for (const FileRepresentation& rep : sorted) {
        const QString& name = rep.name();
        if (rep.isDirectory()) {
            testFiles(rep.children(), genericAudio, genericAudioURLs, ctx);
        } else if (audioCandidateURLs.contains(rep.fileURL())) {
            // Attached to its video below, or reported alone after the folder's other clips.
        } else if (genericAudioURLs.contains(rep.fileURL())) {
            // P2 audio files belong to their video and are never clips of their own.
        } else if (name.startsWith(rep.parent() + QLatin1Char('S'))) {
            // A Canon clip folder's "S" file is no clip.
        } else if (canonSpan(rep)) {
            folderSpan.push_back(mxfClip(name, rep.fileURL()));
        } else if (name.startsWith(rep.parent() + QLatin1String("V01"))) {
            reportClipItem(mxfClip(name, rep.fileURL(), consume(audioCandidates.begin(), audioCandidates.end())), ctx);
        } else if (rep.parent().toLower() == QLatin1String("video") && rep.extension() == QLatin1String("mxf")) {
            reportClipItem(mxfClip(name, rep.fileURL(), audioOfVideo(rep, genericAudio)), ctx);
        } else if (const QStringList halves = name.split(QStringLiteral(".V")); halves.size() == 2) {
            reportClipItem(mxfClip(name, rep.fileURL(), consumePrefixed(halves.front() + QStringLiteral(".A"))), ctx);
        } else if (const QStringList pieces = name.split(QLatin1Char('_'));
                   QStringView(name).right(8).startsWith(u"_V") && pieces.size() == 5) {
            std::vector<QUrl> audio;
            const auto matches = audioByFivePieceKey.constFind(fivePieceKey(pieces));
            if (matches != audioByFivePieceKey.cend()) audio = consume(matches->begin(), matches->end());
            reportClipItem(mxfClip(pieces.mid(0, 3).join(QLatin1Char('_')), rep.fileURL(), std::move(audio)), ctx);
        } else {
            reportClipItem(mxfClip(name, rep.fileURL(), consumePrefixed(name + QStringLiteral("_A"))), ctx);
        }
    }

    for (const FileRepresentation* audio : audioCandidates) {
        if (!consumedAudio.contains(audio->fileURL())) reportClipItem(mxfClip(audio->name(), audio->fileURL()), ctx);
    }
    if (!folderSpan.empty()) {
        const QString name = folderSpan.front().clipName();
        reportClipItem(ClipItem(name, ClipItemType::timeline(std::move(folderSpan))), ctx);
    }
}

bool MXFDirectoryParser::blockEmittingOfClipItemFromOtherParsers(const ClipItem& clip,
                                                                 const DirectoryParsingContext& ctx) const {
    const ClipItemType& type = clip.type();
    if (type.kind() == ClipItemType::Kind::mxf) {
        const QString name =
            URLPath::deletingPathExtension(URLPath::lastPathComponent(type.backing<MXFFileBacking>()->primaryUrl()));
        if (!name.endsWith(QLatin1String("_P"))) return false;
        static const char kFileNames = 0;
        const auto& names =
            ctx.derived<QSet<QString>>(&kFileNames, [&] { return fileNames(ctx.fileRepresentation()); });
        return hasNameThatPrefixes(names, name);
    }
    if (type.kind() == ClipItemType::Kind::mov) {
        const QUrl& url = type.backing<MOVFileBacking>()->url();
        // Asked for every movie of the tree; only one in a "Sub" folder is looked at further.
        if (URLPath::parentComponentOfPath(url.path()) != QLatin1String("Sub")) return false;
        const QString name = URLPath::deletingPathExtension(URLPath::lastPathComponent(url));
        const QUrl folder = URLPath::deletingLastPathComponent(url);
        const QUrl xdroot = URLPath::deletingLastPathComponent(folder);
        if (URLPath::lastPathComponent(folder) != QLatin1String("Sub") ||
            URLPath::lastPathComponent(xdroot) != QLatin1String("XDROOT")) {
            return false;
        }
        // The names below each XDROOT folder, gathered once per folder.
        static const char kNamesBelowXDROOT = 0;
        auto& namesBelow =
            ctx.derived<QHash<QUrl, QSet<QString>>>(&kNamesBelowXDROOT, [] { return QHash<QUrl, QSet<QString>>(); });
        auto names = namesBelow.find(xdroot);
        if (names == namesBelow.end()) {
            const auto node = ctx.fileRepresentation().findRepForURL(xdroot);
            names = namesBelow.insert(xdroot, node ? fileNames(*node) : QSet<QString>());
        }
        return hasNameThatPrefixes(*names, name);
    }
    return false;
}

}  // namespace PellixKit
