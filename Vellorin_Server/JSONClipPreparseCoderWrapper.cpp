/*
 * Turns the URLs a user named into clips in two stages: wrap checks each input and builds its file
 * tree, then the directory parsers find the clips in those trees. From there a clip goes one of
 * two ways: asXQVKClip converts it to the video kit's item for the core, or it stays a ClipItem
 * and is written to the clip-list JSON. Inputs that cannot be used do not stop the rest; each is
 * collected as an error, which is either logged or handed to the caller.
 */
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"

#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <optional>

#include "PellixKit/ClipDiscovery/ClipListJSON.h"
#include "PellixKit/ClipDiscovery/DirectoryParser.h"
#include "Platform/FileOutput.h"
#include "Platform/LogSink.h"
#include "Platform/UserDefaults.h"

using PellixKit::ClipItem;
using PellixKit::ClipItemType;

namespace Vellorin_Server {
namespace {

const QString kErrorDomain = QStringLiteral("JSONClipPreparseCoderWrapper");

QList<QUrl> toList(const std::vector<QUrl>& urls) { return QList<QUrl>(urls.begin(), urls.end()); }

// The first URL becomes the item and the others its join list, in order: for A, B and C the item
// is A, joined with B and C. One URL gives an empty join list, and no URLs at all an item asked
// for with an empty URL.
template <typename Item>
XQVKClipItemPtr joinedItem(const std::vector<QUrl>& urls) {
    auto item = Item::clipItemWithURL(urls.empty() ? QUrl() : urls.front());
    if (item)
        item->setJoinURLs(urls.size() > 1 ? toList(std::vector<QUrl>(urls.begin() + 1, urls.end())) : QList<QUrl>());
    return item;
}

// The item stands for the primary file; the backing's audio files travel with it as sidecars.
XQVKClipItemPtr mxfItem(const PellixKit::MXFFileBacking& backing) {
    auto item = XQVKMXFClipItem::clipItemWithURL(backing.primaryUrl());
    if (item) item->setSidecarURLs(toList(backing.audioUrls()));
    return item;
}

// Unlike joinedItem, the ordered files hold the whole sequence, the first frame included, though
// that frame is also the item's own URL. With audio present, the picture is wrapped in an item
// that pairs it with the first audio file; any further audio files are not passed on.
template <typename Backing>
XQVKClipItemPtr frameSequenceItem(const Backing& backing) {
    auto video = XQVKArriRAWClipItem::clipItemWithURL(backing.urls().empty() ? QUrl() : backing.urls().front());
    if (video) video->setOrderedFiles(toList(backing.urls()));
    if (backing.audioUrls().empty()) return video;
    auto audio = XQVKAudioClipItem::clipItemWithURL(backing.audioUrls().front());
    return std::make_shared<XQVKVideoWithAudioSidecarClipItem>(video, audio);
}

// The kind decides which backing type may be asked for, so each case must name the backing that
// belongs to its kind: the pointer is used without a check. A null result means the kit has no
// item for the clip, and asXQVKClip passes that null on.
XQVKClipItemPtr makeItem(const ClipItemType& type) {
    using Kind = ClipItemType::Kind;
    switch (type.kind()) {
        case Kind::mov:
            return XQVKClipItem::clipItemWithURL(type.backing<PellixKit::MOVFileBacking>()->url());
        case Kind::m2t:
            return joinedItem<XQVKM2TClipItem>(type.backing<PellixKit::M2TFileBacking>()->urls());
        case Kind::mts:
            return joinedItem<XQVKMTSClipItem>(type.backing<PellixKit::MTSFileBacking>()->urls());
        case Kind::mxf:
        case Kind::arriMXF:
        case Kind::xocnMXF:
            return mxfItem(*type.backing<PellixKit::MXFFileBacking>());
        case Kind::crm:
            return XQVKCRAWClipItem::clipItemWithURL(type.backing<PellixKit::CRMFileBacking>()->url());
        case Kind::r3d: {
            // The item is made from the first file alone; the other files of the clip are not
            // handed over here.
            const auto& urls = type.backing<PellixKit::R3DFileBacking>()->urls();
            return XQVKR3DClipItem::clipItemWithURL(urls.empty() ? QUrl() : urls.front());
        }
        case Kind::braw:
            return XQVKBRAWClipItem::clipItemWithURL(type.backing<PellixKit::BRAWFileBacking>()->url());
        case Kind::arriARI:
            return frameSequenceItem(*type.backing<PellixKit::ARIFileBacking>());
        case Kind::arriARX:
            return frameSequenceItem(*type.backing<PellixKit::ARXFileBacking>());
        case Kind::phantomCine:
            return XQVKPhantomCineClipItem::clipItemWithURL(type.backing<PellixKit::CineRawFileBacking>()->url());
        case Kind::nev:
            // NEV files are read by the RED reader; the kit has no class of its own for them.
            return XQVKR3DClipItem::clipItemWithURL(type.backing<PellixKit::NEVFileBacking>()->url());
        case Kind::timeline: {
            auto timeline = std::make_shared<XQVKTimelineClipItem>();
            // Each source goes through asXQVKClip rather than makeItem, so it gets its own name
            // and source URL, and a timeline inside a timeline would be built by the same
            // recursion.
            for (const ClipItem& clip : *type.clips()) timeline->addSourceClipToTimeline(asXQVKClip(clip));
            return timeline;
        }
        case Kind::audioFile:
            return XQVKAudioClipItem::clipItemWithURL(*type.url());
        case Kind::dv:
        case Kind::nonVideo:
            return nullptr;
    }
    // The switch has no default case, so a compiler that warns about unhandled enumerators can
    // point out a new kind. This line answers for a value outside the enumerators.
    return nullptr;
}

// Why a source the user named cannot be listed; nothing when it is a file or a folder.
std::optional<Platform::Error> unusableSource(const QUrl& url) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const auto failure = [&](const QString& reason) {
        const QString shown = path.isEmpty() ? url.toString() : path;
        return Platform::Error(QStringLiteral("NSCocoaErrorDomain"), 260,
                               QStringLiteral("The source “%1” couldn’t be read: %2.").arg(shown, reason),
                               {{Platform::NSFilePathErrorKey, shown}});
    };
    if (path.isEmpty()) return failure(QStringLiteral("it is not a local file"));
    struct stat info {};
    // stat follows symbolic links, so a link to a file or folder is accepted and judged by its
    // target, while a dangling link fails here with the system's own reason.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return failure(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Anything else could block discovery or the conversion reading it (a FIFO) or never end (a device).
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return failure(QStringLiteral("it is not a regular file"));
    return std::nullopt;
}

// The trees of the sources that can be read; the others are left out, each with its error. With
// `unreadableFiles`, each file left out of a tree because its name is not valid UTF-8 gets an error there.
std::vector<PellixKit::FileRepresentation> wrap(const QList<QUrl>& urls, std::vector<Platform::Error>& unusable,
                                                std::vector<Platform::Error>* unreadableFiles) {
    std::vector<PellixKit::FileRepresentation> reps;
    reps.reserve(static_cast<size_t>(urls.size()));
    QStringList unreadableNames;
    for (const QUrl& url : urls) {
        if (auto error = unusableSource(url)) {
            unusable.push_back(std::move(*error));
        } else {
            reps.push_back(
                PellixKit::FileRepresentation::wrapFileURL(url, unreadableFiles ? &unreadableNames : nullptr));
        }
    }
    // Names are gathered only when unreadableFiles was given, since wrapFileURL gets a null list
    // otherwise. The loop body therefore runs only with a pointer it can use.
    for (const QString& path : unreadableNames) {
        // File names are bytes here, and this one's bytes are no text: no name could be shown for its output,
        // nor a path given back to open it.
        unreadableFiles->push_back(Platform::Error(
            QStringLiteral("NSCocoaErrorDomain"), 260,
            QStringLiteral("The file “%1” couldn’t be read: its name is not valid UTF-8 (its other bytes are shown as "
                           "\\xNN). Rename it to convert it.")
                .arg(path),
            {{Platform::NSFilePathErrorKey, path}}));
    }
    return reps;
}

}  // namespace

// The source URL set here is the clip's own primary URL. cliplistForURLsFindSpans later replaces
// it with the input the clip was found under; the sources inside a timeline keep the one from
// here.
XQVKClipItemPtr asXQVKClip(const ClipItem& clip) {
    XQVKClipItemPtr item = makeItem(clip.type());
    if (!item) return nullptr;
    item->setClipName(clip.clipName());
    item->setUserSourceURL(clip.primaryURL().value_or(QUrl()));
    return item;
}

// This compares the paths as text: links and ".." are not resolved, and upper and lower case
// differ. The slash is added only where it is missing, so the root "/" stays as it is and still
// holds every absolute path. URLs that are not local have an empty path and match nothing.
bool urlContainsPath(const QUrl& container, const QUrl& url) {
    QString prefix = container.toLocalFile();
    const QString path = url.toLocalFile();
    if (prefix.isEmpty() || path.isEmpty()) return false;
    if (path == prefix) return true;
    if (!prefix.endsWith(u'/')) prefix += u'/';
    return path.startsWith(prefix);
}

}  // namespace Vellorin_Server

QStringList JSONClipPreparseCoderWrapper::supportedFileTypes() {
    return PellixKit::DirectoryParsersFactory::allSupportedFileExtensions();
}

std::vector<XQVKClipItemPtr> JSONClipPreparseCoderWrapper::cliplistForURLs(
    const QList<QUrl>& urls, std::vector<Platform::Error>* unreadableFiles) {
    return cliplistForURLsFindSpans(urls, !Platform::UserDefaults::standard().boolForKey("disableSpanDetection"),
                                    unreadableFiles);
}

std::vector<XQVKClipItemPtr> JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans(
    const QList<QUrl>& urls, bool findSpans, std::vector<Platform::Error>* unreadableFiles) {
    using PellixKit::DirectoryParserOptions;
    std::vector<XQVKClipItemPtr> result;
    std::vector<Platform::Error> unusable;
    // Two kinds of failure are kept apart here: inputs that cannot be used are logged below, while
    // badly named files inside folders go to the caller's list if there is one.
    const auto reps = Vellorin_Server::wrap(urls, unusable, unreadableFiles);
    // Through the log sink, which keeps a path's line breaks on the one line.
    for (const Platform::Error& error : unusable) Platform::writeLogLine(error.localizedDescription().toUtf8());
    PellixKit::DirectoryParsersFactory::parseRepresentations(
        reps, findSpans ? DirectoryParserOptions::all : DirectoryParserOptions::none, [&](const ClipItem& clip) {
            XQVKClipItemPtr item = Vellorin_Server::asXQVKClip(clip);
            // Kinds without a kit item, such as DV streams, drop out of the result here.
            if (!item) return;
            // The first input that holds the clip is where the user found it. The test is by whole path
            // components, so a card folder never claims the clips of a sibling whose name merely extends it.
            const QUrl clipURL = item->clipURL();
            QUrl source = clipURL;
            for (const QUrl& input : urls) {
                if (Vellorin_Server::urlContainsPath(input, clipURL)) {
                    // The first match in input order wins, not the closest one: with "/V" and
                    // "/V/Card1" given in that order, a clip in Card1 gets "/V".
                    source = input;
                    break;
                }
            }
            item->setUserSourceURL(source);
            result.push_back(std::move(item));
        });
    return result;
}

bool JSONClipPreparseCoderWrapper::writeJSONCliplistForURLJsonURL(const QList<QUrl>& urls, const QUrl& jsonURL,
                                                                  Platform::ErrorRef* error,
                                                                  std::vector<Platform::Error>* sourceErrors) {
    std::vector<Platform::Error> unusable;
    // The same list is passed for both kinds of failure, so the caller gets one list: first the
    // inputs that cannot be used, then the files with unreadable names.
    const auto reps = Vellorin_Server::wrap(urls, unusable, &unusable);
    std::vector<ClipItem> clips;
    // The clips stay as discovery made them and are not converted to kit items, so no kind is
    // filtered out at this point.
    PellixKit::DirectoryParsersFactory::parseRepresentations(
        reps, PellixKit::DirectoryParserOptions::all, [&](ClipItem&& clip) { clips.push_back(std::move(clip)); });
    // This is handed over before the write is tried, so the caller has the source errors even when
    // the write fails. It replaces whatever the list held.
    if (sourceErrors) *sourceErrors = std::move(unusable);
    QStringList sources;
    // Every input is passed on, those that could not be listed included, so the writer knows all
    // the paths the user named when it guards against overwriting a source.
    for (const QUrl& url : urls) sources << url.toLocalFile();
    try {
        PellixKit::JSONClipPreparseCoder::writeJSONforClips(clips, jsonURL, sources);
        return true;
    } catch (const Platform::FileOutputError& failure) {
        // A file output failure already carries a full error, which is passed on unchanged. Other
        // exceptions have only a text, so the next handler wraps that in this class's domain.
        if (error) *error = std::make_shared<const Platform::Error>(failure.error());
    } catch (const std::exception& failure) {
        if (error) *error = Platform::makeError(Vellorin_Server::kErrorDomain, 1, QString::fromUtf8(failure.what()));
    }
    return false;
}
