#include <QSet>
#include <map>

#include "PellixKit/ClipDiscovery/DirectoryParsers.h"
#include "PellixKit/ClipDiscovery/URLPath.h"

namespace PellixKit {

namespace {

// The recording a proxy names: "<folder>/<name>.R3D". Only an upper-case extension claims a proxy.
QUrl recordingURL(const QUrl& folder, const QString& name) {
    return URLPath::appendingPathExtension(URLPath::appendingPathComponent(folder, name), QStringLiteral("R3D"));
}

// The names of the tree's nodes with an R3D extension (any case), gathered once per tree. Almost no clip has a
// recording beside it, and a name outside this set spares the walk down the tree for every clip reported.
const QSet<QString>& recordingNames(const DirectoryParsingContext& ctx) {
    static const char kRecordingNames = 0;
    return ctx.derived<QSet<QString>>(&kRecordingNames, [&] {
        QSet<QString> names;
        ctx.fileRepresentation().flatFilter([&](const FileRepresentation& rep) {
            if (rep.extension() == QLatin1String("r3d")) names.insert(rep.name());
            return false;
        });
        return names;
    });
}

// Whether the tree holds the recording "<folder>/<name>.R3D".
bool treeHolds(const DirectoryParsingContext& ctx, const QUrl& folder, const QString& name) {
    if (!recordingNames(ctx).contains(name)) return false;
    return ctx.fileRepresentation().findRepForURL(recordingURL(folder, name)).has_value();
}

}  // namespace

std::optional<QString> R3DDirectoryParser::redBaseName(const FileRepresentation& rep) {
    if (rep.isDirectory()) return std::nullopt;
    const QStringList pieces = rep.name().split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (pieces.size() == 4 && isNumerical(pieces.at(3))) return pieces.mid(0, 3).join(QLatin1Char('_'));
    return rep.name();
}

void R3DDirectoryParser::parseRepresentation(const DirectoryParsingContext& ctx) const {
    const auto tree = ctx.fileRepresentation().filter(
        [this](const FileRepresentation& rep) { return supportedFileExtensions_.contains(rep.extension()); });
    testFiles(filterFileRepsForContextExclusions(tree, ctx), ctx);
}

void R3DDirectoryParser::testFiles(const std::vector<FileRepresentation>& reps,
                                   const DirectoryParsingContext& ctx) const {
    std::vector<FileRepresentation> sorted = reps;
    sortByName(sorted);

    // Groups keyed by base name, reported in name order of the base names; members keep the sorted order.
    std::map<QString, std::vector<QUrl>> groups;
    for (const FileRepresentation& rep : sorted) {
        if (const auto base = redBaseName(rep)) groups[*base].push_back(rep.fileURL());
    }
    for (auto& [base, urls] : groups) {
        reportClipItem(ClipItem(base, ClipItemType::r3d(R3DFileBacking(std::move(urls)))), ctx);
    }
    for (const FileRepresentation& rep : sorted) {
        if (rep.isDirectory()) testFiles(rep.children(), ctx);
    }
}

bool R3DDirectoryParser::blockEmittingOfClipItemFromOtherParsers(const ClipItem& clip,
                                                                 const DirectoryParsingContext& ctx) const {
    // Every movie and MXF clip of the tree is asked about: the answer comes from the address's path text, and
    // the folder's address is made only for a name that the tree's recordings hold.
    const ClipItemType& type = clip.type();
    if (type.kind() == ClipItemType::Kind::mov) {
        const QUrl& url = type.backing<MOVFileBacking>()->url();
        const QString name = URLPath::deletingPathExtension(URLPath::lastPathComponent(url));
        if (!recordingNames(ctx).contains(name)) return false;
        return treeHolds(ctx, URLPath::deletingLastPathComponent(url), name);
    }
    if (type.kind() == ClipItemType::Kind::mxf) {
        const QUrl& url = type.backing<MXFFileBacking>()->primaryUrl();
        const QString path = url.path();
        if (!URLPath::parentComponentOfPath(path).endsWith(QLatin1String(".RDC"))) return false;
        const QUrl folder = URLPath::deletingLastPathComponent(url);
        const QString name = URLPath::deletingPathExtension(URLPath::lastPathComponentOfPath(path));
        if (treeHolds(ctx, folder, name)) return true;
        // A proxy A001_C002_0101XY_P_001 belongs to the recording A001_C002_0101XY_001.
        const QStringList pieces = name.split(QLatin1Char('_'), Qt::SkipEmptyParts);
        if (pieces.size() != 5) return false;
        const QString recording = QStringList{pieces[0], pieces[1], pieces[2], pieces[4]}.join(QLatin1Char('_'));
        return treeHolds(ctx, folder, recording);
    }
    return false;
}

}  // namespace PellixKit
