/*
 * Keeps the descriptions of clips: where their files are, what they are called, and the extra
 * files or nested clips that belong to them. The accessors read and write under the item's mutex
 * and hand out values, so callers work on snapshots. The composite kinds answer with their own URL
 * or name first and fall back to the clips they hold. Copying runs in two steps: makeEmpty creates
 * the target, then copyValuesTo fills it, with each derived class calling the base version before
 * adding its own fields.
 */
#include "Frameworks/XQVK/XQVKClipItem.h"

#include <QFileInfo>

#include "Frameworks/XQVK/XQVKMediaProbe.h"

XQVKClipItem::XQVKClipItem() = default;
XQVKClipItem::~XQVKClipItem() = default;

std::shared_ptr<XQVKClipItem> XQVKClipItem::clipItemWithURL(const QUrl& url) {
    // Callers get null for a remote URL or an empty path and must check for it.
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return nullptr;
    auto item = std::make_shared<XQVKClipItem>();
    item->initWithURL(url);
    return item;
}

void XQVKClipItem::initWithURL(const QUrl& url) {
    std::lock_guard lock(mutex_);
    clipURL_ = url;
    // Only the last suffix is removed, so "A001.C002.mov" is named "A001.C002".
    clipName_ = QFileInfo(url.toLocalFile()).completeBaseName();
}

QUrl XQVKClipItem::clipURL() const {
    std::lock_guard lock(mutex_);
    return clipURL_;
}

// The name is not derived again here; it keeps the value from initWithURL or setClipName.
void XQVKClipItem::setClipURL(const QUrl& url) {
    std::lock_guard lock(mutex_);
    clipURL_ = url;
}

QString XQVKClipItem::clipName() const {
    std::lock_guard lock(mutex_);
    return clipName_;
}

void XQVKClipItem::setClipName(const QString& name) {
    std::lock_guard lock(mutex_);
    clipName_ = name;
}

QUrl XQVKClipItem::userSourceURL() const {
    std::lock_guard lock(mutex_);
    return userSourceURL_;
}

void XQVKClipItem::setUserSourceURL(const QUrl& url) {
    std::lock_guard lock(mutex_);
    userSourceURL_ = url;
}

Platform::ErrorRef XQVKClipItem::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void XQVKClipItem::setError(Platform::ErrorRef error) {
    {
        std::lock_guard lock(mutex_);
        // Setting the same error again is silent, so listeners hear only of changes.
        if (error_ == error) return;
        error_ = std::move(error);
    }
    // Emitted after the lock is released, so directly connected slots do not run with the mutex
    // held and other threads can use the item meanwhile.
    emit errorChanged();
}

QList<QUrl> XQVKClipItem::allURLs() const {
    const QUrl url = clipURL();
    return url.isEmpty() ? QList<QUrl>{} : QList<QUrl>{url};
}

std::shared_ptr<XQVKClipItem> XQVKClipItem::makeEmpty() const { return std::make_shared<XQVKClipItem>(); }

void XQVKClipItem::copyValuesTo(XQVKClipItem& target) const {
    // Takes both mutexes with deadlock avoidance, so two items copied into each other on different
    // threads cannot block one another.
    std::scoped_lock lock(mutex_, target.mutex_);
    target.clipURL_ = clipURL_;
    target.clipName_ = clipName_;
    target.userSourceURL_ = userSourceURL_;
    target.error_ = error_;
}

// The target made by makeEmpty has to be of the type that copyValuesTo casts to, since the
// overrides use an unchecked static_cast.
std::shared_ptr<XQVKClipItem> XQVKClipItem::copy() const {
    std::shared_ptr<XQVKClipItem> result = makeEmpty();
    copyValuesTo(*result);
    return result;
}

// Muxed

QList<QUrl> XQVKMuxedClipItem::joinURLs() const {
    std::lock_guard lock(mutex_);
    return joinURLs_;
}

void XQVKMuxedClipItem::setJoinURLs(const QList<QUrl>& urls) {
    std::lock_guard lock(mutex_);
    joinURLs_ = urls;
    // Another file may now be the last one, so its timestamp is read again on demand. The first
    // timestamp belongs to the clip's own URL and stays known.
    lastKnown_ = false;
}

void XQVKMuxedClipItem::addJoinClip(const std::shared_ptr<XQVKMuxedClipItem>& clip) {
    if (!clip || clip.get() == this) return;
    // The other clip is read before this item's mutex is taken, so the two locks are not held
    // together. Its lastPTS may also have to probe a file, which would otherwise block this item.
    const QUrl url = clip->clipURL();
    const QList<QUrl> further = clip->joinURLs();
    const uint64_t last = clip->lastPTS();
    std::lock_guard lock(mutex_);
    // The clip's own URL goes before its further files to keep the order. An item holding b that
    // joins clip c with further file d ends up with b, c, d.
    if (!url.isEmpty()) joinURLs_.append(url);
    joinURLs_.append(further);
    lastPTS_ = last;
    lastKnown_ = true;
}

// Fills whichever timestamps are not yet known, either set or probed. The files are probed without
// the lock, so two threads may both probe, but the flags are checked again before anything is
// stored.
void XQVKMuxedClipItem::readTimestampsIfNeeded() const {
    QUrl first, last;
    {
        std::lock_guard lock(mutex_);
        if (firstKnown_ && lastKnown_) return;
        first = clipURL();
        // With clip a joined by b and c, the first timestamp comes from a and the last from c; b
        // is not opened.
        last = joinURLs_.isEmpty() ? first : joinURLs_.last();
    }
    int64_t firstPts = 0, lastPts = 0, unused = 0;
    // When a single file is both first and last, one probe delivers both ends.
    const bool firstRead = XQVKProbeVideoPTSRange(first.toLocalFile(), &firstPts, last == first ? &lastPts : &unused);
    const bool lastRead = last == first ? firstRead : XQVKProbeVideoPTSRange(last.toLocalFile(), &unused, &lastPts);
    std::lock_guard lock(mutex_);
    // A value set by another thread during the probe is kept.
    if (!firstKnown_) {
        // Negative timestamps become 0 because the field is unsigned. A failed read also gives 0
        // and counts as known, so it is not tried again at each call.
        firstPTS_ = firstRead ? uint64_t(std::max<int64_t>(firstPts, 0)) : 0;
        firstKnown_ = true;
    }
    if (!lastKnown_) {
        lastPTS_ = lastRead ? uint64_t(std::max<int64_t>(lastPts, 0)) : 0;
        lastKnown_ = true;
    }
}

uint64_t XQVKMuxedClipItem::firstPTS() const {
    readTimestampsIfNeeded();
    std::lock_guard lock(mutex_);
    return firstPTS_;
}

void XQVKMuxedClipItem::setFirstPTS(uint64_t pts) {
    std::lock_guard lock(mutex_);
    firstPTS_ = pts;
    firstKnown_ = true;
}

uint64_t XQVKMuxedClipItem::lastPTS() const {
    readTimestampsIfNeeded();
    std::lock_guard lock(mutex_);
    return lastPTS_;
}

void XQVKMuxedClipItem::setLastPTS(uint64_t pts) {
    std::lock_guard lock(mutex_);
    lastPTS_ = pts;
    lastKnown_ = true;
}

QList<QUrl> XQVKMuxedClipItem::allURLs() const { return XQVKClipItem::allURLs() + joinURLs(); }

void XQVKMuxedClipItem::copyValuesTo(XQVKClipItem& target) const {
    XQVKClipItem::copyValuesTo(target);
    // The cast is unchecked: target must be an XQVKMuxedClipItem.
    auto& muxed = static_cast<XQVKMuxedClipItem&>(target);
    std::scoped_lock lock(mutex_, muxed.mutex_);
    muxed.joinURLs_ = joinURLs_;
    muxed.firstPTS_ = firstPTS_;
    muxed.lastPTS_ = lastPTS_;
    // The flags go along with the values, so a copy does not probe files whose timestamps are
    // already known.
    muxed.firstKnown_ = firstKnown_;
    muxed.lastKnown_ = lastKnown_;
}

// MXF

QList<QUrl> XQVKMXFClipItem::sidecarURLs() const {
    std::lock_guard lock(mutex_);
    return sidecarURLs_;
}

void XQVKMXFClipItem::setSidecarURLs(const QList<QUrl>& urls) {
    std::lock_guard lock(mutex_);
    sidecarURLs_ = urls;
}

QList<QUrl> XQVKMXFClipItem::allURLs() const { return XQVKClipItem::allURLs() + sidecarURLs(); }

void XQVKMXFClipItem::copyValuesTo(XQVKClipItem& target) const {
    XQVKClipItem::copyValuesTo(target);
    auto& mxf = static_cast<XQVKMXFClipItem&>(target);
    std::scoped_lock lock(mutex_, mxf.mutex_);
    mxf.sidecarURLs_ = sidecarURLs_;
}

// Timeline

std::vector<XQVKClipItemPtr> XQVKTimelineClipItem::sourceClips() const {
    std::lock_guard lock(mutex_);
    return sourceClips_;
}

void XQVKTimelineClipItem::addSourceClipToTimeline(const XQVKClipItemPtr& clip) {
    if (!clip) return;
    std::lock_guard lock(mutex_);
    sourceClips_.push_back(clip);
}

CMTime XQVKTimelineClipItem::trimStart() const {
    std::lock_guard lock(mutex_);
    return trimStart_;
}

void XQVKTimelineClipItem::setTrimStart(const CMTime& time) {
    std::lock_guard lock(mutex_);
    trimStart_ = time;
}

CMTime XQVKTimelineClipItem::trimEnd() const {
    std::lock_guard lock(mutex_);
    return trimEnd_;
}

void XQVKTimelineClipItem::setTrimEnd(const CMTime& time) {
    std::lock_guard lock(mutex_);
    trimEnd_ = time;
}

QUrl XQVKTimelineClipItem::clipURL() const {
    const QUrl own = XQVKClipItem::clipURL();
    if (!own.isEmpty()) return own;
    // Works on a copy of the list, so the first clip is asked without this item's mutex being
    // held.
    const auto clips = sourceClips();
    return clips.empty() ? QUrl() : clips.front()->clipURL();
}

QString XQVKTimelineClipItem::clipName() const {
    const QString own = XQVKClipItem::clipName();
    if (!own.isEmpty()) return own;
    const auto clips = sourceClips();
    return clips.empty() ? QString() : clips.front()->clipName();
}

QUrl XQVKTimelineClipItem::userSourceURL() const {
    const QUrl own = XQVKClipItem::userSourceURL();
    if (!own.isEmpty()) return own;
    const auto clips = sourceClips();
    return clips.empty() ? QUrl() : clips.front()->userSourceURL();
}

QList<QUrl> XQVKTimelineClipItem::allURLs() const {
    QList<QUrl> urls;
    // The timeline's own URL is not included, and a clip added twice contributes its files twice.
    for (const auto& clip : sourceClips()) urls += clip->allURLs();
    return urls;
}

void XQVKTimelineClipItem::copyValuesTo(XQVKClipItem& target) const {
    XQVKClipItem::copyValuesTo(target);
    auto& timeline = static_cast<XQVKTimelineClipItem&>(target);
    std::vector<XQVKClipItemPtr> copies;
    // The nested clips are copied too, so changes to the copied timeline's clips do not reach the
    // originals. This happens before the two mutexes are taken, as every nested copy locks its own
    // items.
    for (const auto& clip : sourceClips()) copies.push_back(clip->copy());
    std::scoped_lock lock(mutex_, timeline.mutex_);
    timeline.sourceClips_ = std::move(copies);
    timeline.trimStart_ = trimStart_;
    timeline.trimEnd_ = trimEnd_;
}

// Video with audio sidecar

XQVKVideoWithAudioSidecarClipItem::XQVKVideoWithAudioSidecarClipItem(XQVKClipItemPtr videoSource,
                                                                     XQVKClipItemPtr audioSource)
    : videoSource_(std::move(videoSource)), audioSource_(std::move(audioSource)) {}

XQVKClipItemPtr XQVKVideoWithAudioSidecarClipItem::videoSource() const {
    std::lock_guard lock(mutex_);
    return videoSource_;
}

XQVKClipItemPtr XQVKVideoWithAudioSidecarClipItem::audioSource() const {
    std::lock_guard lock(mutex_);
    return audioSource_;
}

QUrl XQVKVideoWithAudioSidecarClipItem::clipURL() const {
    const QUrl own = XQVKClipItem::clipURL();
    if (!own.isEmpty()) return own;
    // An existing video source decides the answer even when its URL is empty; the audio source is
    // asked only when there is no video.
    if (const auto video = videoSource()) return video->clipURL();
    if (const auto audio = audioSource()) return audio->clipURL();
    return {};
}

QString XQVKVideoWithAudioSidecarClipItem::clipName() const {
    const QString own = XQVKClipItem::clipName();
    if (!own.isEmpty()) return own;
    if (const auto video = videoSource()) return video->clipName();
    if (const auto audio = audioSource()) return audio->clipName();
    return {};
}

QUrl XQVKVideoWithAudioSidecarClipItem::userSourceURL() const {
    const QUrl own = XQVKClipItem::userSourceURL();
    if (!own.isEmpty()) return own;
    if (const auto video = videoSource()) return video->userSourceURL();
    // There is no fallback to the audio source here, unlike for the URL and the name.
    return {};
}

QList<QUrl> XQVKVideoWithAudioSidecarClipItem::allURLs() const {
    QList<QUrl> urls;
    if (const auto video = videoSource()) urls += video->allURLs();
    if (const auto audio = audioSource()) urls += audio->allURLs();
    return urls;
}

// Gives copy a target of this class, as the cast in copyValuesTo requires.
std::shared_ptr<XQVKClipItem> XQVKVideoWithAudioSidecarClipItem::makeEmpty() const {
    return std::make_shared<XQVKVideoWithAudioSidecarClipItem>();
}

void XQVKVideoWithAudioSidecarClipItem::copyValuesTo(XQVKClipItem& target) const {
    XQVKClipItem::copyValuesTo(target);
    auto& sidecar = static_cast<XQVKVideoWithAudioSidecarClipItem&>(target);
    const auto video = videoSource();
    const auto audio = audioSource();
    // Only the target is locked, since this item's sources were already read through their
    // accessors.
    std::lock_guard lock(sidecar.mutex_);
    // Both sources are copied in depth, and a missing one stays null in the copy.
    sidecar.videoSource_ = video ? video->copy() : nullptr;
    sidecar.audioSource_ = audio ? audio->copy() : nullptr;
}

// ARRIRAW

QList<QUrl> XQVKArriRAWClipItem::orderedFiles() const {
    std::lock_guard lock(mutex_);
    return orderedFiles_;
}

void XQVKArriRAWClipItem::setOrderedFiles(const QList<QUrl>& urls) {
    std::lock_guard lock(mutex_);
    orderedFiles_ = urls;
}

QList<QUrl> XQVKArriRAWClipItem::allURLs() const {
    const QList<QUrl> files = orderedFiles();
    // The ordered files replace the clip's own URL instead of being added to it; the URL serves
    // only while the list is empty.
    return files.isEmpty() ? XQVKClipItem::allURLs() : files;
}

void XQVKArriRAWClipItem::copyValuesTo(XQVKClipItem& target) const {
    XQVKClipItem::copyValuesTo(target);
    auto& arri = static_cast<XQVKArriRAWClipItem&>(target);
    std::scoped_lock lock(mutex_, arri.mutex_);
    arri.orderedFiles_ = orderedFiles_;
}
