/*
 * Makes one clip of the ARRIRAW frame files found together in a folder, adds the sound files that
 * go with them, and keeps other parsers from reporting that sound as clips of its own. Discovery
 * filters the tree and walks it folder by folder. The blocking check works the other way round,
 * from a sound file to frames whose names begin with the same prefix, using an index of the tree's
 * frames obtained through the context.
 */
#include <QHash>
#include <algorithm>

#include "PellixKit/ClipDiscovery/DirectoryParsers.h"
#include "PellixKit/ClipDiscovery/URLPath.h"

namespace PellixKit {

namespace {

// A frame A001C001_140101_R1AB.0000001 belongs to the sequence A001C001_140101_R1AB.
QString prefixBeforeFirstDot(const QString& name) {
    // Empty pieces are skipped, so ".A001.ari" gives "A001"; a name of nothing but dots is
    // returned whole.
    const QStringList pieces = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? name : pieces.front();
}

const QString kWav = QStringLiteral("wav");

// The frame names the claims look for, per folder: those directly in it, and those anywhere below its
// sub-folders not named "wav". Each list is sorted, so that a name prefix is one binary search.
struct FrameIndex {
    struct Folder {
        QStringList direct;
        QStringList inSubfolders;
    };
    QHash<QUrl, Folder> folders;  // by the folder node's address; folders without frames are left out
};

// Indexes the folder and everything below it; returns every frame name of its subtree.
QStringList indexFrames(const FileRepresentation& folder, const QString& frameExtension, FrameIndex& index) {
    FrameIndex::Folder entry;
    QStringList subtree;
    for (const FileRepresentation& child : folder.children()) {
        if (!child.isDirectory()) {
            if (child.extension() == frameExtension) entry.direct << child.name();
            continue;
        }
        const QStringList below = indexFrames(child, frameExtension, index);
        // Frames below a "wav" folder are hidden from its parent only: with A/B/wav/x, the frame x
        // is missing from B's inSubfolders, but it goes up in subtree and so counts in A's.
        if (child.name().toLower() != kWav) entry.inSubfolders += below;
        subtree += below;
    }
    // Has to come before entry is moved into the index, as the names in direct are gone from it
    // afterwards.
    subtree += entry.direct;
    if (!entry.direct.isEmpty() || !entry.inSubfolders.isEmpty()) {
        entry.direct.sort();
        entry.inSubfolders.sort();
        index.folders.insert(folder.fileURL(), std::move(entry));
    }
    return subtree;
}

bool hasNameBeginningWith(const QStringList& sortedNames, const QString& prefix) {
    // Names that begin with the prefix stand together and none sorts before the prefix itself, so
    // the first name not less than it decides. With "A001C001.1" and "A001C002.1", the prefix
    // "A001C002" lands on the second. This needs the lists in the default, case-sensitive order
    // that indexFrames sorts them in.
    const auto it = std::lower_bound(sortedNames.begin(), sortedNames.end(), prefix);
    return it != sortedNames.end() && it->startsWith(prefix);
}

}  // namespace

void ArriSequenceDirectoryParser::parseRepresentation(const DirectoryParsingContext& ctx) const {
    const QStringList extensions = supportedFileExtensions();
    const auto tree = ctx.fileRepresentation().filter(
        [&](const FileRepresentation& rep) { return extensions.contains(rep.extension().toLower()); });
    testFiles(filterFileRepsForContextExclusions(tree, ctx), ctx,
              [&ctx](ClipItem&& clip) { reportClipItem(std::move(clip), ctx); });
}

void ArriSequenceDirectoryParser::testFiles(const std::vector<FileRepresentation>& reps,
                                            const DirectoryParsingContext& ctx,
                                            const FoundClipItem& foundClipItem) const {
    std::vector<FileRepresentation> frames;
    for (const FileRepresentation& rep : reps) {
        if (!rep.isDirectory() && rep.extension() == frameExtension_) frames.push_back(rep);
    }
    sortByName(frames);

    if (!frames.empty()) {
        // The frames of this level make one clip whatever their names; the first in order gives
        // the clip its name and the place to look for sound.
        const FileRepresentation& first = frames.front();
        std::vector<QUrl> audioUrls;
        for (const FileRepresentation& rep : reps) {
            if (!rep.isDirectory() && rep.extension() == kWav) audioUrls.push_back(rep.fileURL());
        }
        // The sound may also sit in a "wav" folder beside the frame folder.
        const QUrl audioFolder = URLPath::appendingPathComponent(
            URLPath::deletingLastPathComponent(URLPath::deletingLastPathComponent(first.fileURL())), kWav, true);
        // Frames in /Card/Clip1/ lead to /Card/wav/. The lookup goes to the context's tree, since
        // reps holds just the level being worked on.
        if (const auto wavFolder = ctx.fileRepresentation().findRepForURL(audioFolder)) {
            for (const FileRepresentation& wav :
                 wavFolder->flatFilter([](const FileRepresentation& rep) { return rep.extension() == kWav; })) {
                audioUrls.push_back(wav.fileURL());
            }
        }
        std::vector<QUrl> frameUrls;
        frameUrls.reserve(frames.size());
        for (const FileRepresentation& frame : frames) frameUrls.push_back(frame.fileURL());

        const QString sequenceName = prefixBeforeFirstDot(first.name());
        if (kind_ == ClipItemType::Kind::arriARX) {
            foundClipItem(ClipItem(sequenceName,
                                   ClipItemType::arriARX(ARXFileBacking(std::move(frameUrls), std::move(audioUrls)))));
        } else {
            foundClipItem(ClipItem(sequenceName,
                                   ClipItemType::arriARI(ARIFileBacking(std::move(frameUrls), std::move(audioUrls)))));
        }
    }

    for (const FileRepresentation& rep : reps) {
        // Sub-folders are searched even when this level had frames, and their frames make clips of
        // their own.
        if (rep.isDirectory()) testFiles(rep.children(), ctx, foundClipItem);
    }
}

bool ArriSequenceDirectoryParser::blockEmittingOfClipItemFromOtherParsers(const ClipItem& clip,
                                                                          const DirectoryParsingContext& ctx) const {
    if (clip.type().kind() != ClipItemType::Kind::audioFile) return false;
    const FileRepresentation& root = ctx.fileRepresentation();
    // Every sound file of a tree is asked about; the answers come from an index of the tree's frames.
    const FrameIndex& index = ctx.derived<FrameIndex>(this, [&] {
        FrameIndex made;
        indexFrames(root, frameExtension_, made);
        return made;
    });
    if (index.folders.isEmpty()) return false;

    // Not null here: an audioFile clip carries a QUrl as its payload.
    const QUrl& url = *clip.type().url();
    const auto audio = root.findRepForURL(url);
    if (!audio || audio->extension().toLower() != kWav) return false;
    const QString prefix = prefixBeforeFirstDot(audio->name());
    const auto framesAt = [&](const QUrl& folderURL) -> const FrameIndex::Folder* {
        // The index is keyed by the nodes' own addresses, so a computed address is first resolved
        // to its node.
        const auto node = root.findRepForURL(folderURL);
        if (!node) return nullptr;
        const auto found = index.folders.constFind(node->fileURL());
        return found == index.folders.cend() ? nullptr : &*found;
    };
    const QUrl folder = URLPath::deletingLastPathComponent(url);
    if (const auto* frames = framesAt(folder)) {
        // In the sound's own folder only frames directly in it count; without a match the search
        // goes on one folder up.
        if (hasNameBeginningWith(frames->direct, prefix)) return true;
    }
    if (const auto* frames = framesAt(URLPath::deletingLastPathComponent(folder))) {
        // For Card/wav/A001C001.wav and the frame Card/A001C001/A001C001.0000001.ari, the prefix
        // is "A001C001" and Card lists the frame in inSubfolders, so the sound is blocked.
        return hasNameBeginningWith(frames->direct, prefix) || hasNameBeginningWith(frames->inSubfolders, prefix);
    }
    return false;
}

}  // namespace PellixKit
