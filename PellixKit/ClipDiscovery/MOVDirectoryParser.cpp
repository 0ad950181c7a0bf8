/*
 * Finds the movies of a folder tree and, when combineSpans is set, joins recordings split over
 * several files into timelines. parseRepresentation first searches the whole tree for parts that
 * sit in folders of their own, then hands the remaining movies to testFiles, which walks the
 * folders and joins chapters lying side by side. Joined files are remembered by URL, in one set
 * for the tree and one for each testFiles call, so that they are not reported again as single
 * clips.
 */
#include <QHash>
#include <QSet>
#include <QtEndian>

#include "PellixKit/ClipDiscovery/DirectoryParsers.h"
#include "PellixKit/ClipDiscovery/URLPath.h"

namespace PellixKit {

namespace {

ClipItem timelineOf(const QString& name, const std::vector<FileRepresentation>& parts) {
    std::vector<ClipItem> members;
    members.reserve(parts.size());
    for (const FileRepresentation& part : parts) members.push_back(ClipItem::MOVClipItem(part.name(), part.fileURL()));
    return ClipItem(name, ClipItemType::timeline(std::move(members)));
}

bool isFirstChapter(const QString& name) {
    const QStringView prefix = QStringView(name).left(4);
    return prefix == u"GOPR" || prefix == u"GH01" || prefix == u"GX01";
}

// GH01 and GX01 names match here too, so isFirstChapter has to be asked first.
bool isContinuationPrefix(const QString& name) {
    const QStringView prefix = QStringView(name).left(2);
    return prefix == u"GH" || prefix == u"GP" || prefix == u"GX";
}

}  // namespace

// Expects a layout such as CLPR/ABC_0001_01/ABC_0001_01.mp4: the file is named like its folder,
// the name ends in an underscore and two numerical characters, and that folder lies directly in
// CLPR.
bool MOVDirectoryParser::isSonyEXSpan(const FileRepresentation& rep) {
    if (rep.extension() != QLatin1String("mp4")) return false;
    if (rep.name() != rep.parent()) return false;
    const QUrl twoUp = URLPath::deletingLastPathComponent(
        URLPath::deletingLastPathComponent(URLPath::deletingPathExtension(rep.fileURL())));
    if (URLPath::lastPathComponent(twoUp) != QLatin1String("CLPR")) return false;
    const QStringView lastThree = QStringView(rep.name()).right(3);
    if (lastThree.isEmpty() || !lastThree.startsWith(u'_')) return false;
    return isNumerical(QStringView(rep.name()).right(2));
}

// ABC_0001_01 gives ABC_0001; a name whose last piece is not numerical comes back unchanged.
QString MOVDirectoryParser::sonyEXBaseName(const FileRepresentation& rep) {
    QStringList pieces = rep.name().split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty() && isNumerical(pieces.last())) {
        pieces.removeLast();
        return pieces.join(QLatin1Char('_'));
    }
    return rep.name();
}

bool MOVDirectoryParser::isMovieByContent(const FileRepresentation& rep) {
    const QByteArray header = leadingBytes(rep, 8);
    // Must precede the size conversion, since qFromBigEndian reads four bytes without checking a
    // length.
    if (header.size() != 8) return false;
    // The first atom: its size (1 for a 64-bit size that follows, else at least its own header) and a type a movie
    // starts with.
    const quint32 size = qFromBigEndian<quint32>(header.constData());
    static const QByteArrayList kFirstAtoms{"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};
    return (size == 1 || size >= 8) && kFirstAtoms.contains(header.mid(4, 4));
}

void MOVDirectoryParser::parseRepresentation(const DirectoryParsingContext& ctx) const {
    const FileRepresentation& root = ctx.fileRepresentation();
    QSet<QUrl> spanHandled;

    if (ctx.options().contains(DirectoryParserOptions::combineSpans)) {
        // Each part lives in a folder of its own, so the candidates come from the whole tree.
        auto candidates = filterFileRepsForContextExclusions(root.flatFilter(&MOVDirectoryParser::isSonyEXSpan), ctx);
        // byBaseName stores positions, so the sort must be done before it is filled; it also puts
        // the parts of a timeline in name order.
        sortByName(candidates);
        QHash<QString, std::vector<size_t>> byBaseName;  // positions in candidate order
        for (size_t i = 0; i < candidates.size(); ++i) byBaseName[sonyEXBaseName(candidates[i])].push_back(i);

        for (const FileRepresentation& firstPart : candidates) {
            // Only an _01 part starts a recording. Parts without one stay out of spanHandled and
            // are left to the single-file pass below.
            if (!firstPart.name().endsWith(QLatin1String("_01"))) continue;
            const QString base = sonyEXBaseName(firstPart);
            std::vector<FileRepresentation> group;
            for (size_t i : byBaseName.value(base)) group.push_back(candidates[i]);
            // A recording with one part needs no timeline but still takes the base name:
            // ABC_0001_01 alone is reported as ABC_0001.
            if (group.size() == 1) {
                spanHandled.insert(firstPart.fileURL());
                reportClipItem(ClipItem::MOVClipItem(base, firstPart.fileURL()), ctx);
            } else {
                for (const FileRepresentation& part : group) spanHandled.insert(part.fileURL());
                reportClipItem(timelineOf(base, group), ctx);
            }
        }
    }

    // Runs after the span step because it reads spanHandled. Content is looked at only for files
    // without an extension.
    const auto singles = root.filter([&](const FileRepresentation& rep) {
        return (supportedFileExtensions_.contains(rep.extension()) ||
                (rep.extension().isEmpty() && isMovieByContent(rep))) &&
               !spanHandled.contains(rep.fileURL());
    });
    testFiles(filterFileRepsForContextExclusions(singles, ctx), ctx);
}

void MOVDirectoryParser::testFiles(const std::vector<FileRepresentation>& reps,
                                   const DirectoryParsingContext& ctx) const {
    std::vector<FileRepresentation> sorted = reps;
    sortByName(sorted);

    QSet<QUrl> chapterConsumed;
    if (ctx.options().contains(DirectoryParserOptions::combineSpans)) {
        std::vector<const FileRepresentation*> firstChapters;
        // The recording number sits in the last four characters; the chapter prefixes are not compared.
        QHash<QString, std::vector<const FileRepresentation*>> continuationsByRecording;
        for (const FileRepresentation& rep : sorted) {
            if (isFirstChapter(rep.name())) {
                firstChapters.push_back(&rep);
            } else if (isContinuationPrefix(rep.name())) {
                continuationsByRecording[rep.name().right(4)].push_back(&rep);
            }
        }
        for (const FileRepresentation* first : firstChapters) {
            std::vector<FileRepresentation> group{*first};
            // GH010042 and GH020042 both end in 0042, so they form one timeline named GH010042,
            // with the first chapter in front and the continuations after it in name order.
            for (const FileRepresentation* continuation : continuationsByRecording.value(first->name().right(4))) {
                group.push_back(*continuation);
            }
            if (group.size() < 2) continue;
            for (const FileRepresentation& chapter : group) chapterConsumed.insert(chapter.fileURL());
            reportClipItem(timelineOf(first->name(), group), ctx);
        }
    }

    // A first chapter without continuations, or a continuation without its first chapter in this
    // list, was not consumed and becomes a clip of its own here. With combineSpans off, that holds
    // for every file.
    for (const FileRepresentation& rep : sorted) {
        if (rep.isDirectory()) {
            testFiles(rep.children(), ctx);
        } else if (!chapterConsumed.contains(rep.fileURL())) {
            reportClipItem(ClipItem::MOVClipItem(rep.name(), rep.fileURL()), ctx);
        }
    }
}

}  // namespace PellixKit
