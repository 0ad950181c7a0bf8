#include <algorithm>

#include "PellixKit/ClipDiscovery/DirectoryParsers.h"
#include "PellixKit/ClipDiscovery/URLPath.h"

namespace PellixKit {

namespace {

// A frame A001C001_140101_R1AB.0000001 belongs to the sequence A001C001_140101_R1AB.
QString prefixBeforeFirstDot(const QString& name) {
    const QStringList pieces = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? name : pieces.front();
}

const QString kWav = QStringLiteral("wav");

}  // namespace

void ArriSequenceDirectoryParser::parseRepresentation(const DirectoryParsingContext& ctx) const {
    const QStringList extensions = supportedFileExtensions();
    const auto tree = ctx.fileRepresentation().filter(
        [&](const FileRepresentation& rep) { return extensions.contains(rep.extension().toLower()); });
    testFiles(filterFileRepsForContextExclusions(tree, ctx), ctx,
              [&ctx](const ClipItem& clip) { reportClipItem(clip, ctx); });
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
        const FileRepresentation& first = frames.front();
        std::vector<QUrl> audioUrls;
        for (const FileRepresentation& rep : reps) {
            if (!rep.isDirectory() && rep.extension() == kWav) audioUrls.push_back(rep.fileURL());
        }
        // The sound may also sit in a "wav" folder beside the frame folder.
        const QUrl audioFolder = URLPath::appendingPathComponent(
            URLPath::deletingLastPathComponent(URLPath::deletingLastPathComponent(first.fileURL())), kWav, true);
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
        if (rep.isDirectory()) testFiles(rep.children(), ctx, foundClipItem);
    }
}

bool ArriSequenceDirectoryParser::blockEmittingOfClipItemFromOtherParsers(const ClipItem& clip,
                                                                          const DirectoryParsingContext& ctx) const {
    if (clip.type().kind() != ClipItemType::Kind::audioFile) return false;
    const QUrl& url = *clip.type().url();
    const FileRepresentation& root = ctx.fileRepresentation();
    const auto audio = root.findRepForURL(url);
    if (!audio || audio->extension().toLower() != kWav) return false;
    const QString prefix = prefixBeforeFirstDot(audio->name());

    const auto isFrameOfSequence = [&](const FileRepresentation& rep) {
        return !rep.isDirectory() && rep.extension() == frameExtension_ && rep.name().startsWith(prefix);
    };
    const QUrl folder = URLPath::deletingLastPathComponent(url);
    if (const auto node = root.findRepForURL(folder)) {
        if (std::any_of(node->children().begin(), node->children().end(), isFrameOfSequence)) return true;
    }
    if (const auto above = root.findRepForURL(URLPath::deletingLastPathComponent(folder))) {
        const auto& children = above->children();
        if (std::any_of(children.begin(), children.end(), isFrameOfSequence)) return true;
        for (const FileRepresentation& child : children) {
            if (child.isDirectory() && child.name().toLower() != kWav && child.contains(isFrameOfSequence)) return true;
        }
    }
    return false;
}

}  // namespace PellixKit
