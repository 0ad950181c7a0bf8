/*
 * Turns the supported files of a folder tree into m2t clip items, joining the numbered parts of a
 * recording into one clip when combineSpans is set. parseRepresentation filters the tree, and
 * testFiles walks it folder by folder, grouping names by two schemes before it reports what is
 * left. The set of grouped URLs belongs to a single testFiles call, so parts in different folders
 * are not joined.
 */
#include <QSet>
#include <algorithm>
#include <map>

#include "PellixKit/ClipDiscovery/DirectoryParsers.h"

namespace PellixKit {

// Accepts hdv in either case, then exactly two numerical characters and at most one more piece
// after an underscore: HDV01_0002 gives the key HDV01, while HDV001_0002 gives none.
std::optional<QString> HDVDirectoryParser::keyA(const QString& name) {
    if (name.left(3).toLower() != QLatin1String("hdv")) return std::nullopt;
    const QStringList pieces = name.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (pieces.size() != 1 && pieces.size() != 2) return std::nullopt;
    const QStringView number = QStringView(pieces.front()).mid(3);
    if (number.size() != 2 || !isNumerical(number)) return std::nullopt;
    return pieces.front();
}

// The key is the name without its last two characters, so 0001-0203 and 0001-0204 share the key
// 0001-02.
std::optional<QString> HDVDirectoryParser::keyB(const QString& name) {
    const QStringList pieces = name.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.size() != 2) return std::nullopt;
    if (!isNumerical(pieces.front())) return std::nullopt;
    if (!isNumerical(QStringView(pieces.back()).right(2))) return std::nullopt;
    return name.left(name.size() - 2);
}

void HDVDirectoryParser::parseRepresentation(const DirectoryParsingContext& ctx) const {
    const auto tree = ctx.fileRepresentation().filter(
        [this](const FileRepresentation& rep) { return supportedFileExtensions_.contains(rep.extension()); });
    testFiles(filterFileRepsForContextExclusions(tree, ctx), ctx);
}

void HDVDirectoryParser::testFiles(std::vector<FileRepresentation> reps, const DirectoryParsingContext& ctx) const {
    // Sorting has to come first: the groups below keep pointers into reps, and the parts of a
    // joined clip follow this order.
    sortByName(reps);
    QSet<QUrl> grouped;

    const auto joinGroups = [&](const std::map<QString, std::vector<const FileRepresentation*>>& groups) {
        // Keys in name order: a deterministic order for the joined clips of one folder.
        for (const auto& [key, members] : groups) {
            std::vector<QUrl> urls;
            for (const FileRepresentation* member : members) {
                grouped.insert(member->fileURL());
                urls.push_back(member->fileURL());
            }
            // A group of one is reported here as well, under its key rather than its file name.
            reportClipItem(ClipItem(key, ClipItemType::m2t(M2TFileBacking(std::move(urls)))), ctx);
        }
    };

    if (ctx.options().contains(DirectoryParserOptions::combineSpans)) {
        std::map<QString, std::vector<const FileRepresentation*>> schemeA;
        for (const FileRepresentation& rep : reps) {
            if (rep.isDirectory()) continue;
            if (const auto key = keyA(rep.name())) schemeA[*key].push_back(&rep);
        }
        joinGroups(schemeA);

        std::map<QString, std::vector<const FileRepresentation*>> schemeB;
        for (const FileRepresentation& rep : reps) {
            if (rep.isDirectory() || grouped.contains(rep.fileURL())) continue;
            if (!isNumerical(QStringView(rep.name()).right(2))) continue;
            if (const auto key = keyB(rep.name())) schemeB[*key].push_back(&rep);
        }
        joinGroups(schemeB);
    }

    for (const FileRepresentation& rep : reps) {
        if (rep.isDirectory()) {
            testFiles(rep.children(), ctx);
        } else if (!grouped.contains(rep.fileURL())) {
            reportClipItem(ClipItem(rep.name(), ClipItemType::m2t(M2TFileBacking({rep.fileURL()}))), ctx);
        }
    }
}

}  // namespace PellixKit
