// Opening the window's clips in the background: a reader gives each clip its facts and texts, the thumbnail
// generator its first frame in the window's colour target, and a failure becomes the clip's load error.
#include "Vano/MainWindow/Core/XQVanoClipLoading.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "Frameworks/XQVK/XQVKMediaDescriptionUtils.h"
#include "Frameworks/XQVKTranscode/XQVKMovieThumbnailGenerator.h"
#include "Platform/Dispatch.h"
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

// The kit's generator, asked for the frame at time zero. The block waits for the picture before it lets the
// generator go (its going abandons a request under way); while it waits its worker gives its place in the pool
// to another block.
bool drawWithKit(const XQVKMovieReaderPtr& reader, const XQVanoClipLoading::ThumbColorTarget& target,
                 std::function<void(const QImage&)> done) {
    const XQVKMovieThumbnailGeneratorPtr generator = XQVKMovieThumbnailGenerator::generatorWithMovieReader(reader);
    if (!generator) return false;
    generator->setColorPrimaries(target.primaries);
    generator->setColorTransfer(target.transfer);
    generator->setColorMatrix(target.matrix);
    // The loading queue draws a clip per core already.
    generator->setDecoderThreadCount(1);
    auto drawn = std::make_shared<Platform::DispatchSemaphore>(0);
    generator->generateImageForTimeCompletionHandler(kCMTimeZero, [done = std::move(done), drawn](const QImage& image) {
        done(image);
        drawn->signal();
    });
    drawn->wait();
    return true;
}

// Blocks for the main thread, run there a slice a turn: the event loop turns between two slices, so that a flood
// of results never holds the window. Blocks run in the order they came.
class MainInbox : public std::enable_shared_from_this<MainInbox> {
public:
    explicit MainInbox(std::weak_ptr<XQVanoExecutors> executors) : executors_(std::move(executors)) {}

    // False when the window's queues have gone: the block did not go.
    bool post(std::function<void()> block) {
        const std::shared_ptr<XQVanoExecutors> executors = executors_.lock();
        if (!executors) return false;
        bool postSlice = false;
        {
            std::lock_guard lock(mutex_);
            blocks_.push_back(std::move(block));
            postSlice = !std::exchange(slicePosted_, true);
        }
        if (postSlice) executors->postToMain([self = shared_from_this()] { self->runSlice(); });
        return true;
    }

private:
    void runSlice() {
        Platform::MainThreadSlice slice;
        for (;;) {
            std::function<void()> block;
            {
                std::lock_guard lock(mutex_);
                if (blocks_.empty()) {
                    slicePosted_ = false;
                    return;
                }
                block = std::move(blocks_.front());
                blocks_.pop_front();
            }
            block();
            block = nullptr;  // what it holds goes here, on the main thread
            if (slice.over()) break;
        }
        // The rest after the event loop's next turn.
        const std::shared_ptr<XQVanoExecutors> executors = executors_.lock();
        if (!executors) return;
        executors->postToMain([self = shared_from_this()] { self->runSlice(); });
    }

    std::weak_ptr<XQVanoExecutors> executors_;
    std::mutex mutex_;
    std::deque<std::function<void()>> blocks_;
    bool slicePosted_ = false;
};

// A clip and its item as the background work holds them: let go on the main thread, where they live and are
// watched, whichever thread drops the last hold.
struct HeldClip {
    HeldClip(std::shared_ptr<MainInbox> inbox, XQVanoSourceClipItemPtr clip, XQVKClipItemPtr item)
        : inbox(std::move(inbox)), clip(std::move(clip)), item(std::move(item)) {}
    HeldClip(const HeldClip&) = delete;
    HeldClip& operator=(const HeldClip&) = delete;
    ~HeldClip() {
        inbox->post([clip = std::move(clip), item = std::move(item)] {});
    }

    std::shared_ptr<MainInbox> inbox;
    XQVanoSourceClipItemPtr clip;
    XQVKClipItemPtr item;
};

// One opening of a clip, or the picture it left for later.
struct Task {
    std::shared_ptr<HeldClip> held;
    XQVanoClipLoading::ThumbColorTarget target;
    quint64 order = 0;         // openings are numbered: a clip shows the picture of its latest
    bool pictureOnly = false;  // the opening's facts came before
    bool reopening = false;    // the clip was loaded when opened: only its picture is new
    bool taken = false;
};
using TaskPtr = std::shared_ptr<Task>;

}  // namespace

struct XQVanoClipLoading::State : std::enable_shared_from_this<XQVanoClipLoading::State> {
    explicit State(std::shared_ptr<XQVanoExecutor> queue, std::weak_ptr<XQVanoExecutors> executors)
        : queue(std::move(queue)), executors(executors), inbox(std::make_shared<MainInbox>(std::move(executors))) {}

    // Queues the task and one block to do it (or whatever is most wanted when the block runs).
    void add(TaskPtr task);
    // A block of the queue: the most wanted task.
    void runOne();
    void draw(const Task& task, const XQVKMovieReaderPtr& reader);
    // Under the lock: the next task and whether its clip was in view.
    TaskPtr take(bool* inView);
    void cameIntoView(const XQVanoSourceClipItem* clip);

    std::atomic<bool> dropped{false};
    ThumbnailDrawer drawer;
    std::shared_ptr<XQVanoExecutor> queue;
    std::weak_ptr<XQVanoExecutors> executors;
    std::shared_ptr<MainInbox> inbox;
    std::atomic<quint64> openings{0};

    std::mutex mutex;                                 // guards the waiting work
    std::deque<TaskPtr> facts, pictures;              // in the order they came
    std::deque<TaskPtr> factsInView, picturesInView;  // of clips that came into view, taken first
    QHash<const XQVanoSourceClipItem*, std::vector<TaskPtr>> waiting;
    qsizetype factsWaiting = 0;

    // Main thread: the opening whose picture each clip shows.
    QHash<const XQVanoSourceClipItem*, quint64> shownOpening;
};

void XQVanoClipLoading::State::add(TaskPtr task) {
    {
        std::lock_guard lock(mutex);
        (task->pictureOnly ? pictures : facts).push_back(task);
        if (!task->pictureOnly) ++factsWaiting;
        waiting[task->held->clip.get()].push_back(task);
    }
    queue->async([self = shared_from_this()] { self->runOne(); });
}

TaskPtr XQVanoClipLoading::State::take(bool* inView) {
    const auto next = [](std::deque<TaskPtr>& from) -> TaskPtr {
        while (!from.empty()) {
            TaskPtr task = std::move(from.front());
            from.pop_front();
            if (!task->taken) return task;
        }
        return nullptr;
    };
    TaskPtr task;
    if ((task = next(factsInView)) || (task = next(picturesInView))) {
        *inView = true;
    } else if (!(task = next(facts))) {
        task = next(pictures);
    }
    if (!task) return nullptr;
    task->taken = true;
    if (!task->pictureOnly) --factsWaiting;
    const auto found = waiting.find(task->held->clip.get());
    if (found != waiting.end()) {
        std::erase(*found, task);
        if (found->empty()) waiting.erase(found);
    }
    return task;
}

void XQVanoClipLoading::State::cameIntoView(const XQVanoSourceClipItem* clip) {
    std::lock_guard lock(mutex);
    const auto found = waiting.constFind(clip);
    if (found == waiting.constEnd()) return;
    for (const TaskPtr& task : *found) (task->pictureOnly ? picturesInView : factsInView).push_back(task);
}

void XQVanoClipLoading::State::runOne() {
    bool inView = false;
    TaskPtr task;
    bool moreFacts = false;
    bool earlierPicture = false;  // of this clip, still waiting
    {
        std::lock_guard lock(mutex);
        task = take(&inView);
        if (!task) return;
        moreFacts = factsWaiting > 0;
        const auto others = waiting.constFind(task->held->clip.get());
        if (others != waiting.constEnd())
            earlierPicture = std::any_of(others->begin(), others->end(), [&task](const TaskPtr& other) {
                return other->pictureOnly && other->order < task->order;
            });
    }
    if (dropped) return;
    const std::shared_ptr<HeldClip>& held = task->held;
    Platform::ErrorRef reason;
    const XQVKMovieReaderPtr reader =
        held->item ? XQVKMovieReader::movieReaderForSourceClip(held->item, &reason) : nullptr;
    const std::shared_ptr<State> self = shared_from_this();
    if (!reader) {
        // The path is known without a reader: the pane shows where the file is that cannot be read.
        inbox->post([self, held, reason, pathDetails = pathDetailsForClipItem(held->item),
                     pathDescription = pathDescriptionForClipItem(held->item)] {
            if (self->dropped) return;
            if (held->item) held->item->setError(loadError("Could not open movie file", reason));
            held->clip->setPathDetails(pathDetails);
            held->clip->setPathDescription(pathDescription);
            held->clip->setClipLoaded(true);
        });
        return;
    }
    if (!task->pictureOnly) {
        inbox->post([self, held, facts = factsOf(reader, held->item)] {
            if (self->dropped || holdsMetadataCollections(*held->clip)) return;
            fillInFacts(*held->clip, facts);
        });
    }
    // The facts of every clip come before the pictures of those out of sight, whose readers open again then; an
    // earlier opening's picture of the clip, still waiting, is drawn first.
    const bool drawNow = !earlierPicture && (task->pictureOnly || task->reopening || inView || !moreFacts);
    if (!drawNow) {
        auto later = std::make_shared<Task>(*task);
        later->pictureOnly = true;
        later->taken = false;
        add(std::move(later));
        return;
    }
    draw(*task, reader);
}

void XQVanoClipLoading::State::draw(const Task& task, const XQVKMovieReaderPtr& reader) {
    const std::shared_ptr<State> self = shared_from_this();
    drawer(reader, task.target, [self, held = task.held, order = task.order](const QImage& image) {
        // Compressed here, off the main thread: the clip keeps only the compressed picture.
        self->inbox->post(
            [self, held, order, picture = XQVanoCompressedImage::compress(image), failed = image.isNull()] {
                if (self->dropped) return;
                // Openings of a clip may end out of order: the latest one's picture stays.
                quint64& shown = self->shownOpening[held->clip.get()];
                if (order < shown) return;
                shown = order;
                held->clip->setCompressedThumbnail(picture);
                if (!failed) return;
                if (held->item) held->item->setError(loadError("Could not generate thumbnail"));
                held->clip->setClipLoaded(true);
            });
    });
}

XQVanoClipLoading::XQVanoClipLoading(std::shared_ptr<XQVanoExecutor> queue, std::weak_ptr<XQVanoExecutors> executors)
    : executors_(executors), state_(std::make_shared<State>(std::move(queue), std::move(executors))) {}

XQVanoClipLoading::~XQVanoClipLoading() { drop(); }

void XQVanoClipLoading::setDrawer(ThumbnailDrawer drawer) { state_->drawer = std::move(drawer); }

void XQVanoClipLoading::drop() {
    state_->dropped = true;
    // What waits is let go; blocks still queued find nothing to do.
    std::lock_guard lock(state_->mutex);
    state_->facts.clear();
    state_->pictures.clear();
    state_->factsInView.clear();
    state_->picturesInView.clear();
    state_->waiting.clear();
    state_->factsWaiting = 0;
}

bool XQVanoClipLoading::setTarget(const ThumbColorTarget& target) {
    if (target == target_) return false;
    target_ = target;
    return true;
}

void XQVanoClipLoading::recomputeThumbnails(const QList<XQVanoSourceClipItemPtr>& clips) {
    for (const XQVanoSourceClipItemPtr& clip : clips) openClipAndGenerateThumb(clip);
}

void XQVanoClipLoading::clipCameIntoView(const XQVanoSourceClipItem* clip) {
    if (clip && !state_->dropped) state_->cameIntoView(clip);
}

void XQVanoClipLoading::openClipAndGenerateThumb(const XQVanoSourceClipItemPtr& clip) {
    if (!clip || state_->dropped || executors_.expired()) return;
    const XQVKClipItemPtr item = clip->clipitem();
    // A clip that failed is not tried again.
    if (clip->clipLoaded() && item && item->error()) return;
    if (!state_->drawer) state_->drawer = drawWithKit;
    auto task = std::make_shared<Task>();
    task->held = std::make_shared<HeldClip>(state_->inbox, clip, item);
    // The target as it is now: the queue never reads the window's fields, which the main thread changes.
    task->target = target_;
    task->order = ++state_->openings;
    task->reopening = clip->clipLoaded();
    state_->add(std::move(task));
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
