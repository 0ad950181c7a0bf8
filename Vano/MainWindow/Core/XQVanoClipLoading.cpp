// Opening the window's clips in the background: a reader gives each clip its facts and texts, the thumbnail
// generator its first frame in the window's colour target, and a failure becomes the clip's load error.
#include "Vano/MainWindow/Core/XQVanoClipLoading.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <future>

#include "Frameworks/XQVK/XQVKMediaDescriptionUtils.h"
#include "Frameworks/XQVKTranscode/XQVKMovieThumbnailGenerator.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"

namespace {

QString loadingText(const char* text) { return QCoreApplication::translate("XQVanoWindowController", text); }

constexpr qint64 loadErrorCode = -13;

// The reader's reason, when it gave one, goes with the error: the user learns why, as the command line says.
Platform::ErrorRef loadError(const char* description, const Platform::ErrorRef& reason = nullptr) {
    QVariantMap userInfo;
    if (reason && !reason->localizedDescription().isEmpty())
        userInfo.insert(Platform::NSLocalizedFailureReasonErrorKey, reason->localizedDescription());
    return Platform::makeError(kXQVanoClipFatal, loadErrorCode, loadingText(description), userInfo);
}

bool isMP4Extension(const QUrl& url) {
    static const QStringList mp4Extensions = {QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mpeg4")};
    return mp4Extensions.contains(QFileInfo(url.path()).suffix().toLower());
}

// The path with the home folder shown as "~".
QString abbreviatedPath(const QUrl& url) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QStringLiteral("/") && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString spanned(const QString& base, qsizetype count) {
    return loadingText("%1 (Spanned: %2 files)").arg(base).arg(count);
}

// The facts a reader gives a clip, taken on the thumbnail queue so that the reader and its open files go there.
struct ClipFacts {
    CMTime movieDuration = kCMTimeZero;
    XQMetadataContainerPtr metadata;
    QSizeF encodedSize{0, 0};
    QSizeF displaySize{0, 0};
    FourCharCode framerate = 0;
    QString pathDetails;
    QString pathDescription;
    QString audioDetails;
    QString videoDetails;
};

ClipFacts factsOf(const XQVKMovieReaderPtr& reader, const XQVKClipItemPtr& item) {
    ClipFacts facts;
    facts.movieDuration = reader->movieDuration();
    facts.metadata = reader->metadata();
    if (const XQVKMovieReaderTrackPtr video = reader->findTrackOfType(kXQVKMediaTypeVideo))
        if (auto description = std::dynamic_pointer_cast<XQVKVideoDescription>(video->trackMediaDescription())) {
            facts.encodedSize = description->encodedSize();
            facts.displaySize = description->displaySize();
            facts.framerate = description->videoFrameRate();
        }
    facts.pathDetails = XQVanoClipLoading::pathDetailsForClipItem(item);
    facts.pathDescription = XQVanoClipLoading::pathDescriptionForClipItem(item);
    facts.audioDetails = XQVanoClipLoading::audioDescriptionForMovieReader(reader);
    facts.videoDetails = XQVanoClipLoading::videoDescriptionForMovieReader(reader);
    return facts;
}

bool holdsMetadataCollections(const XQVanoSourceClipItem& clip) {
    const XQMetadataContainerPtr metadata = clip.metadata();
    return metadata && !metadata->metadataCollections().empty();
}

void fillInFacts(XQVanoSourceClipItem& clip, const ClipFacts& facts) {
    clip.setMovieDuration(facts.movieDuration);
    if (facts.metadata) clip.setMetadata(facts.metadata);
    clip.setEncodedSize(facts.encodedSize);
    clip.setDisplaySize(facts.displaySize);
    clip.setFramerate(facts.framerate);
    clip.setPathDetails(facts.pathDetails);
    clip.setPathDescription(facts.pathDescription);
    clip.setAudioDetails(facts.audioDetails);
    clip.setVideoDetails(facts.videoDetails);
    clip.setClipLoaded(true);
}

// The kit's generator, asked for the frame at time zero. The queue waits for the picture before it lets the
// generator go (its going abandons a request under way): one clip at a time, no more than one decoder open.
bool drawWithKit(const XQVKMovieReaderPtr& reader, const XQVanoClipLoading::ThumbColorTarget& target,
                 std::function<void(const QImage&)> done) {
    const XQVKMovieThumbnailGeneratorPtr generator = XQVKMovieThumbnailGenerator::generatorWithMovieReader(reader);
    if (!generator) return false;
    generator->setColorPrimaries(target.primaries);
    generator->setColorTransfer(target.transfer);
    generator->setColorMatrix(target.matrix);
    auto drawn = std::make_shared<std::promise<void>>();
    std::future<void> waited = drawn->get_future();
    generator->generateImageForTimeCompletionHandler(kCMTimeZero, [done = std::move(done), drawn](const QImage& image) {
        done(image);
        drawn->set_value();
    });
    waited.wait();
    return true;
}

// A clip and its item as the thumbnail queue's work holds them: let go on the main thread, where they live and
// are watched, whichever thread drops the last hold.
struct HeldClip {
    HeldClip(std::weak_ptr<XQVanoExecutors> executors, XQVanoSourceClipItemPtr clip, XQVKClipItemPtr item)
        : executors(std::move(executors)), clip(std::move(clip)), item(std::move(item)) {}
    HeldClip(const HeldClip&) = delete;
    HeldClip& operator=(const HeldClip&) = delete;
    ~HeldClip() {
        if (const std::shared_ptr<XQVanoExecutors> main = executors.lock())
            main->postToMain([clip = std::move(clip), item = std::move(item)] {});
    }

    std::weak_ptr<XQVanoExecutors> executors;
    XQVanoSourceClipItemPtr clip;
    XQVKClipItemPtr item;
};

}  // namespace

XQVanoClipLoading::XQVanoClipLoading(std::shared_ptr<XQVanoExecutor> thumbnailQueue,
                                     std::weak_ptr<XQVanoExecutors> executors)
    : queue_(std::move(thumbnailQueue)), executors_(std::move(executors)), state_(std::make_shared<State>()) {}

XQVanoClipLoading::~XQVanoClipLoading() { drop(); }

void XQVanoClipLoading::drop() { state_->dropped = true; }

bool XQVanoClipLoading::setTarget(const ThumbColorTarget& target) {
    if (target == target_) return false;
    target_ = target;
    return true;
}

void XQVanoClipLoading::recomputeThumbnails(const QList<XQVanoSourceClipItemPtr>& clips) {
    for (const XQVanoSourceClipItemPtr& clip : clips) openClipAndGenerateThumb(clip);
}

void XQVanoClipLoading::openClipAndGenerateThumb(const XQVanoSourceClipItemPtr& clip) {
    if (!clip || state_->dropped) return;
    const XQVKClipItemPtr item = clip->clipitem();
    // A clip that failed is not tried again.
    if (clip->clipLoaded() && item && item->error()) return;
    if (!state_->drawer) state_->drawer = drawWithKit;
    // The target as it is now: the queue never reads the window's fields, which the main thread changes.
    const ThumbColorTarget target = target_;
    const std::shared_ptr<State> loader = state_;
    // Held weakly: the queue's work must not keep the window's queues alive once the window has gone.
    const std::weak_ptr<XQVanoExecutors> weakExecutors = executors_;
    const auto held = std::make_shared<HeldClip>(weakExecutors, clip, item);
    queue_->async([loader, weakExecutors, held, target] {
        const std::shared_ptr<XQVanoExecutors> executors = weakExecutors.lock();
        if (loader->dropped || !executors) return;
        Platform::ErrorRef reason;
        const XQVKMovieReaderPtr reader =
            held->item ? XQVKMovieReader::movieReaderForSourceClip(held->item, &reason) : nullptr;
        if (!reader) {
            // The path is known without a reader: the pane shows where the file is that cannot be read.
            executors->postToMain([loader, held, reason, pathDetails = pathDetailsForClipItem(held->item),
                                   pathDescription = pathDescriptionForClipItem(held->item)] {
                if (loader->dropped) return;
                if (held->item) held->item->setError(loadError("Could not open movie file", reason));
                held->clip->setPathDetails(pathDetails);
                held->clip->setPathDescription(pathDescription);
                held->clip->setClipLoaded(true);
            });
            return;
        }
        executors->postToMain([loader, held, facts = factsOf(reader, held->item)] {
            if (loader->dropped || holdsMetadataCollections(*held->clip)) return;
            fillInFacts(*held->clip, facts);
        });
        loader->drawer(reader, target, [loader, weakExecutors, held](const QImage& image) {
            const std::shared_ptr<XQVanoExecutors> executors = weakExecutors.lock();
            if (!executors) return;
            executors->postToMain([loader, held, image] {
                if (loader->dropped) return;
                held->clip->setThumbnailImage(image);
                if (!image.isNull()) return;
                if (held->item) held->item->setError(loadError("Could not generate thumbnail"));
                held->clip->setClipLoaded(true);
            });
        });
    });
}

QString XQVanoClipLoading::pathDescriptionForClipItem(const XQVKClipItemPtr& item) {
    if (!item) return {};
    if (auto mxf = std::dynamic_pointer_cast<XQVKMXFClipItem>(item)) {
        const qsizetype sidecars = mxf->sidecarURLs().size();
        return sidecars > 0 ? loadingText("MXF (%1 associated audio files)").arg(sidecars) : loadingText("MXF");
    }
    if (XQVKIsKindOfClass<XQVKCRAWClipItem>(item)) return loadingText("Canon RAW");
    if (XQVKIsKindOfClass<XQVKR3DClipItem>(item))
        return QFileInfo(item->clipURL().path()).suffix().contains(QStringLiteral("nev"), Qt::CaseInsensitive)
                   ? loadingText("Nikon RAW movie")
                   : loadingText("RED movie");
    if (XQVKIsKindOfClass<XQVKBRAWClipItem>(item)) return loadingText("BMD RAW");
    if (auto arri = std::dynamic_pointer_cast<XQVKArriRAWClipItem>(item))
        return loadingText("Arri RAW image sequence (%1 files)").arg(arri->orderedFiles().size());
    if (auto sidecar = std::dynamic_pointer_cast<XQVKVideoWithAudioSidecarClipItem>(item))
        return loadingText("%1 with audio sidecar").arg(pathDescriptionForClipItem(sidecar->videoSource()));
    if (auto timeline = std::dynamic_pointer_cast<XQVKTimelineClipItem>(item)) {
        const std::vector<XQVKClipItemPtr> sources = timeline->sourceClips();
        const XQVKClipItemPtr first = sources.empty() ? nullptr : sources.front();
        const QString base = XQVKIsKindOfClass<XQVKMXFClipItem>(first)   ? loadingText("MXF")
                             : first && isMP4Extension(first->clipURL()) ? loadingText("MP4 movie")
                                                                         : loadingText("QuickTime movie");
        return sources.size() == 1 ? base : spanned(base, static_cast<qsizetype>(sources.size()));
    }
    if (auto muxed = std::dynamic_pointer_cast<XQVKMuxedClipItem>(item)) {
        const QString base = XQVKIsKindOfClass<XQVKMTSClipItem>(item)   ? loadingText("MTS")
                             : XQVKIsKindOfClass<XQVKM2TClipItem>(item) ? loadingText("M2T")
                                                                        : loadingText("Muxed movie");
        const qsizetype joins = muxed->joinURLs().size();
        return joins == 0 ? base : spanned(base, joins + 1);
    }
    return isMP4Extension(item->clipURL()) ? loadingText("MP4 movie") : loadingText("QuickTime movie");
}

QString XQVanoClipLoading::pathDetailsForClipItem(const XQVKClipItemPtr& item) {
    if (!item) return {};
    if (auto mxf = std::dynamic_pointer_cast<XQVKMXFClipItem>(item)) {
        const QList<QUrl> sidecars = mxf->sidecarURLs();
        if (sidecars.isEmpty()) return abbreviatedPath(item->clipURL());
        QStringList lines = {loadingText("%1 (video)").arg(abbreviatedPath(item->clipURL()))};
        for (const QUrl& sidecar : sidecars) lines << loadingText("%1 (audio)").arg(abbreviatedPath(sidecar));
        return lines.join(QLatin1Char('\n'));
    }
    if (auto timeline = std::dynamic_pointer_cast<XQVKTimelineClipItem>(item)) {
        QStringList lines = {loadingText("Spanned Clip:")};
        for (const XQVKClipItemPtr& source : timeline->sourceClips()) lines << pathDetailsForClipItem(source);
        return lines.join(QLatin1Char('\n'));
    }
    if (auto sidecar = std::dynamic_pointer_cast<XQVKVideoWithAudioSidecarClipItem>(item))
        return pathDetailsForClipItem(sidecar->videoSource());
    return abbreviatedPath(item->clipURL());
}

QString XQVanoClipLoading::audioDescriptionForMovieReader(const XQVKMovieReaderPtr& reader) {
    const std::vector<XQVKMovieReaderTrackPtr> tracks =
        reader ? reader->findTracksOfType(kXQVKMediaTypeSound) : std::vector<XQVKMovieReaderTrackPtr>();
    if (tracks.empty()) return loadingText("None");
    QStringList lines;
    for (const XQVKMovieReaderTrackPtr& track : tracks) {
        const auto description = std::dynamic_pointer_cast<XQVKAudioDescription>(track->trackMediaDescription());
        lines << (description ? XQVKMediaDescriptionUtils::descriptionForASBD(description->asbd()) : QString());
    }
    // Five lines are shown whole; from six on, four and a count of the rest.
    if (lines.size() >= 6) {
        const qsizetype more = lines.size() - 4;
        lines = lines.mid(0, 4);
        lines << loadingText("... and %1 more").arg(more);
    }
    return lines.join(QLatin1Char('\n'));
}

QString XQVanoClipLoading::videoDescriptionForMovieReader(const XQVKMovieReaderPtr& reader) {
    if (!reader) return {};
    QStringList lines;
    for (const XQVKMovieReaderTrackPtr& track : reader->findTracksOfType(kXQVKMediaTypeVideo)) {
        const auto description = std::dynamic_pointer_cast<XQVKVideoDescription>(track->trackMediaDescription());
        if (!description) continue;
        lines << XQVKMediaDescriptionUtils::descriptionForVideoDescription(*description)
              << XQVKMediaDescriptionUtils::framerateDescriptionForVideoDescription(*description);
    }
    return lines.join(QLatin1Char('\n'));
}
