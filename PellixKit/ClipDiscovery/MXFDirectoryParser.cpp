#include <QSet>
#include <cstdio>

#include "PellixKit/ClipDiscovery/DirectoryParsers.h"
#include "PellixKit/ClipDiscovery/URLPath.h"

namespace PellixKit {

namespace {

ClipItem mxfClip(const QString& name, const QUrl& primary, std::vector<QUrl> audio = {}) {
    return ClipItem(name, ClipItemType::mxf(MXFFileBacking(primary, std::move(audio))));
}

// The platform's array notation: ["A", "B"].
QString arrayText(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names) quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::vector<QUrl> audioOfVideo(const FileRepresentation& video, const std::vector<FileRepresentation>& p2Audio) {
    std::vector<QUrl> audio;
    for (const FileRepresentation& candidate : p2Audio) {
        if (candidate.name().startsWith(video.name())) audio.push_back(candidate.fileURL());
    }
    return audio;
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
            return rep.parent().toLower() == folderName && rep.extension() == QLatin1String("mxf");
        }),
        ctx);
    sortByName(list);
    return list;
}

}  // namespace

bool MXFDirectoryParser::canonSpan(const FileRepresentation& rep) {
    const QString& folder = rep.parent();
    const QString& name = rep.name();
    if (folder.toLower() == QLatin1String("clip")) return false;
    if (folder.size() >= name.size() || !name.startsWith(folder)) return false;
    return isNumerical(QStringView(name).mid(folder.size()));
}

void MXFDirectoryParser::parseRepresentation(const DirectoryParsingContext& ctx) const {
    const FileRepresentation& root = ctx.fileRepresentation();
    const std::vector<QStringList> spans = PanasonicXMLSpanParser::parsePanasonicCLIPFolder({root});
    const auto p2Audio = p2List(*this, ctx, QStringLiteral("audio"));
    const auto p2Video = p2List(*this, ctx, QStringLiteral("video"));

    QSet<QString> spanMemberNames;
    for (const QStringList& span : spans) {
        std::vector<ClipItem> members;
        QStringList found;
        for (const QString& clipName : span) {
            spanMemberNames.insert(clipName);
            const auto video = std::find_if(p2Video.begin(), p2Video.end(),
                                            [&](const FileRepresentation& rep) { return rep.name() == clipName; });
            if (video == p2Video.end()) continue;
            members.push_back(mxfClip(video->name(), video->fileURL(), audioOfVideo(*video, p2Audio)));
            found << video->name();
        }
        if (members.size() != static_cast<size_t>(span.size())) {
            std::fprintf(stderr, "panasonic span missing file(s): expected %s, found %s\n",
                         arrayText(span).toUtf8().constData(), arrayText(found).toUtf8().constData());
        }
        if (span.isEmpty()) continue;  // never produced by the reader; a timeline needs a name
        reportClipItem(ClipItem(span.front(), ClipItemType::timeline(std::move(members))), ctx);
    }

    const auto tree = root.filter([&](const FileRepresentation& rep) {
        return supportedFileExtensions_.contains(rep.extension()) && !spanMemberNames.contains(rep.name());
    });
    testFiles(filterFileRepsForContextExclusions(tree, ctx), p2Audio, ctx);
}

void MXFDirectoryParser::testFiles(const std::vector<FileRepresentation>& reps,
                                   const std::vector<FileRepresentation>& genericAudio,
                                   const DirectoryParsingContext& ctx) const {
    std::vector<FileRepresentation> sorted = reps;
    sortByName(sorted);

    std::vector<const FileRepresentation*> audioCandidates;
    QSet<QUrl> audioCandidateURLs;
    for (const FileRepresentation& rep : sorted) {
        if (!rep.isDirectory() && isAudioCandidate(rep)) {
            audioCandidates.push_back(&rep);
            audioCandidateURLs.insert(rep.fileURL());
        }
    }
    QSet<QUrl> genericAudioURLs;
    for (const FileRepresentation& rep : genericAudio) genericAudioURLs.insert(rep.fileURL());

    QSet<QUrl> consumedAudio;
    std::vector<ClipItem> folderSpan;
    const auto consume = [&](const auto& matches) {
        std::vector<QUrl> urls;
        for (const FileRepresentation* match : audioCandidates) {
            if (matches(*match)) {
                consumedAudio.insert(match->fileURL());
                urls.push_back(match->fileURL());
            }
        }
        return urls;
    };

    for (const FileRepresentation& rep : sorted) {
        const QString& name = rep.name();
        if (rep.isDirectory()) {
            testFiles(rep.children(), genericAudio, ctx);
        } else if (audioCandidateURLs.contains(rep.fileURL())) {
            // Attached to its video below, or reported alone after the folder's other clips.
        } else if (genericAudioURLs.contains(rep.fileURL())) {
            // P2 audio files belong to their video and are never clips of their own.
        } else if (name.startsWith(rep.parent() + QLatin1Char('S'))) {
            // A Canon clip folder's "S" file is no clip.
        } else if (canonSpan(rep)) {
            folderSpan.push_back(mxfClip(name, rep.fileURL()));
        } else if (name.startsWith(rep.parent() + QLatin1String("V01"))) {
            auto audio = consume([](const FileRepresentation&) { return true; });
            reportClipItem(mxfClip(name, rep.fileURL(), std::move(audio)), ctx);
        } else if (rep.parent().toLower() == QLatin1String("video") && rep.extension() == QLatin1String("mxf")) {
            reportClipItem(mxfClip(name, rep.fileURL(), audioOfVideo(rep, genericAudio)), ctx);
        } else if (const QStringList halves = name.split(QStringLiteral(".V")); halves.size() == 2) {
            const QString audioPrefix = halves.front() + QStringLiteral(".A");
            auto audio = consume([&](const FileRepresentation& a) { return a.name().startsWith(audioPrefix); });
            reportClipItem(mxfClip(name, rep.fileURL(), std::move(audio)), ctx);
        } else if (const QStringList pieces = name.split(QLatin1Char('_'));
                   QStringView(name).right(8).startsWith(u"_V") && pieces.size() == 5) {
            auto audio = consume([&](const FileRepresentation& a) {
                const QStringList other = a.name().split(QLatin1Char('_'));
                return other.size() >= 5 && other[0] == pieces[0] && other[1] == pieces[1] && other[2] == pieces[2] &&
                       other[4] == pieces[4];
            });
            reportClipItem(mxfClip(pieces.mid(0, 3).join(QLatin1Char('_')), rep.fileURL(), std::move(audio)), ctx);
        } else {
            const QString audioPrefix = name + QStringLiteral("_A");
            auto audio = consume([&](const FileRepresentation& a) { return a.name().startsWith(audioPrefix); });
            reportClipItem(mxfClip(name, rep.fileURL(), std::move(audio)), ctx);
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
        return ctx.fileRepresentation().contains(
            [&](const FileRepresentation& rep) { return name.startsWith(rep.name()); });
    }
    if (type.kind() == ClipItemType::Kind::mov) {
        const QUrl& url = type.backing<MOVFileBacking>()->url();
        const QString name = URLPath::deletingPathExtension(URLPath::lastPathComponent(url));
        const QUrl folder = URLPath::deletingLastPathComponent(url);
        const QUrl xdroot = URLPath::deletingLastPathComponent(folder);
        if (URLPath::lastPathComponent(folder) != QLatin1String("Sub") ||
            URLPath::lastPathComponent(xdroot) != QLatin1String("XDROOT")) {
            return false;
        }
        const auto node = ctx.fileRepresentation().findRepForURL(xdroot);
        return node && node->contains([&](const FileRepresentation& rep) { return name.startsWith(rep.name()); });
    }
    return false;
}

}  // namespace PellixKit
