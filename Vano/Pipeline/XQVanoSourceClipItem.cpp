/*
 * Keeps a clip's shown values in step with its metadata and its wrapped clip item. Setting the
 * metadata, or a change to a watched key, leads to refreshMetadata, which looks up rotation and
 * reel on the calling thread and stores them later on the main queue. The timecode is not stored:
 * the start timecode, its text and the duration text read it from the container on each call. The
 * trims shift the start timecode, add to the duration text and decide whether the clip to convert
 * is wrapped in a timeline.
 */
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

#include <QHash>
#include <QPointer>
#include <cmath>

#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Platform/Dispatch.h"
#include "Vano/Pipeline/XQVanoMetadataRows.h"

namespace {

const QString kRotationKey = QStringLiteral("rotation");
const QString kTimecodeKey = QStringLiteral("timecode");
const QString kReelKey = QStringLiteral("reel");
const QString kTimecodeKeySpace = QStringLiteral("tmcd");

// Read as the metadata outline shows the collection, so the list, the tiles and the outline agree.
bool inUnresolvedConflict(const XQVanoMetadataCollectionRow& row) {
    return row.isConflicted() && !row.isConflictResolved();
}

}  // namespace

XQVanoSourceClipItem::XQVanoSourceClipItem()
    : internalHash_(QUuid::createUuid()), metadata_(XQMetadataContainer::container()) {}

XQVanoSourceClipItem::~XQVanoSourceClipItem() {
    thumbnailImage_ = {};
    // The container is shared and may outlive this item, which it was given as a plain pointer, so
    // the item must unregister before it goes.
    if (metadata_) metadata_->removeDelegate(this);
}

XQVanoSourceClipItemPtr XQVanoSourceClipItem::copy() const {
    // The constructor gives the copy a fresh identity, which the original's hash replaces below.
    // Plain values are written straight to the fields and send no signals.
    auto item = std::make_shared<XQVanoSourceClipItem>();
    item->rotation_ = rotation_;
    item->reelName_ = reelName_;
    item->internalHash_ = internalHash_;
    item->thumbnailImage_ = thumbnailImage_;
    item->movieDuration_ = movieDuration_;
    item->trimStart_ = trimStart_;
    item->trimEnd_ = trimEnd_;
    item->flagged_ = flagged_;
    item->clipLoaded_ = clipLoaded_;
    item->displaySize_ = displaySize_;
    item->encodedSize_ = encodedSize_;
    item->framerate_ = framerate_;
    item->pathDescription_ = pathDescription_;
    item->pathDetails_ = pathDetails_;
    item->audioDetails_ = audioDetails_;
    item->videoDetails_ = videoDetails_;
    item->audioTracksMetadata_ = audioTracksMetadata_;
    item->videoTracksMetadata_ = videoTracksMetadata_;
    // Goes through the setter so that errors of the copied clip item are passed on by the copy,
    // not by the original.
    item->setClipitem(clipitem_ ? clipitem_->copy() : nullptr);
    item->overrideTimecode_ = overrideTimecode_ ? overrideTimecode_->timecodeCopy() : nullptr;
    // The setter registers the copy with its own container and queues a refresh. Until that runs,
    // the rotation and reel copied above are what readers see.
    item->setMetadata(metadata_ ? metadata_->copy() : nullptr);
    return item;
}

size_t XQVanoSourceClipItem::hash() const { return qHash(internalHash_); }

void XQVanoSourceClipItem::setMetadata(const XQMetadataContainerPtr& metadata) {
    // Must come before the assignment, while the old container can still be reached. With a null
    // container nothing is refreshed, so rotation and reel keep their last values.
    if (metadata_) metadata_->removeDelegate(this);
    metadata_ = metadata;
    if (metadata_) {
        metadata_->setDelegate(this, {kRotationKey, kTimecodeKey, kReelKey});
        refreshMetadata();
    }
    // Sent at once, because duration and timecode texts already read the new container. Changes to
    // rotation and reel are announced later, by the queued refresh.
    emit metadataChanged();
    emit durationChanged();
    emit timecodeStringChanged();
}

void XQVanoSourceClipItem::containerHasMutatedKey(XQMetadataContainer*, const QString&) { refreshMetadata(); }

void XQVanoSourceClipItem::refreshMetadata() {
    const XQMetadataContainerPtr container = metadata_;
    if (!container) return;
    const XQMetadataCollectionItemPtr rotation = container->getCollectionForCommonKey(kRotationKey);
    const XQMetadataCollectionItemPtr reel = container->getCollectionForCommonKey(kReelKey);

    // The item may be released on another thread before the main thread gets to it: a shared item is kept
    // alive through its weak reference, one owned otherwise lives and dies on the main thread.
    const std::weak_ptr<XQVanoSourceClipItem> weak = weak_from_this();
    const bool shared = !weak.expired();
    const QPointer<XQVanoSourceClipItem> guard(this);
    // The block carries the collections themselves and reads their values only when it runs.
    Platform::DispatchQueue::main()->async([weak, shared, guard, rotation, reel] {
        XQVanoSourceClipItemPtr keep;
        XQVanoSourceClipItem* item = nullptr;
        if (shared) {
            // Holding the item to the end of the block keeps it alive even if a listener drops its
            // last other reference during one of the signals.
            keep = weak.lock();
            item = keep.get();
        } else {
            item = guard.data();
        }
        if (!item) return;

        if (!rotation) {
            item->setRotation(0);
        } else {
            const XQVanoMetadataCollectionRow row(rotation);
            // A value that cannot be converted to an integer also gives 0.
            item->setRotation(inUnresolvedConflict(row) ? 0 : row.metadataValue().toInt());
        }

        if (!reel) {
            item->setReelName(QStringLiteral(""));
        } else {
            const XQVanoMetadataCollectionRow row(reel);
            if (inUnresolvedConflict(row)) {
                item->setReelName(conflictingValuesText);
            } else {
                const QString text = row.valueText();
                item->setReelName(text.isNull() ? QStringLiteral("") : text);
            }
        }
        // A changed timecode shows in the texts derived from it.
        emit item->timecodeStringChanged();
        emit item->durationChanged();
    });
}

// The default infinities are not numeric, so a new item is untrimmed. A numeric in point of zero
// does count as a trim, although it leaves the start timecode unchanged.
bool XQVanoSourceClipItem::trimEnabled() const { return CMTIME_IS_NUMERIC(trimStart_) || CMTIME_IS_NUMERIC(trimEnd_); }

// Returns a copy, so callers may alter it without touching the metadata. The result is null when
// there is no timecode or the value has another type; conflicts are not checked here.
XQVKTimeCodeDescriptionPtr XQVanoSourceClipItem::metadataTimecode() const {
    const XQMetadataCollectionItemPtr collection =
        metadata_ ? metadata_->getCollectionForCommonKey(kTimecodeKey) : nullptr;
    if (!collection) return nullptr;
    const QVariant value = XQVanoMetadataCollectionRow(collection).metadataValue();
    if (!value.canConvert<XQVKTimeCodeDescriptionPtr>()) return nullptr;
    const XQVKTimeCodeDescriptionPtr timecode = value.value<XQVKTimeCodeDescriptionPtr>();
    return timecode ? timecode->timecodeCopy() : nullptr;
}

XQVKTimeCodeDescriptionPtr XQVanoSourceClipItem::startTimecode() const {
    // The override is copied because the source name set below must not be written into the stored
    // object.
    XQVKTimeCodeDescriptionPtr timecode = overrideTimecode_ ? overrideTimecode_->timecodeCopy() : metadataTimecode();
    if (!timecode) timecode = std::make_shared<XQVKTimeCodeDescription>(0, 0);

    if (metadata_) {
        if (const XQMetadataItemPtr reel = metadata_->getBestValueForCommonKeyInKeyspace(kReelKey, kTimecodeKeySpace))
            timecode->setSourceName(reel->valueAsString());
    }

    if (trimEnabled() && CMTIME_IS_NUMERIC(trimStart_) && trimStart_.value != 0) {
        // Rounds to the nearest frame: at 25 frames a second an in point of 1.99 s is 49.75
        // frames, so the timecode moves on by 50.
        const double frames = std::round(CMTimeGetSeconds(trimStart_) * timecode->framesPerSecond());
        return timecode->timecodeByAddingFrames(int64_t(frames));
    }
    return timecode;
}

QString XQVanoSourceClipItem::timecodeString() const {
    const XQMetadataCollectionItemPtr collection =
        metadata_ ? metadata_->getCollectionForCommonKey(kTimecodeKey) : nullptr;
    // The metadata alone decides whether a text is shown: without a timecode there it stays empty
    // even when an override is set.
    if (!collection) return QStringLiteral("");
    if (inUnresolvedConflict(XQVanoMetadataCollectionRow(collection))) return conflictingValuesText;
    return startTimecode()->timecodeString();
}

QString XQVanoSourceClipItem::durationTextForLength(const CMTime& length, FourCharCode framerate) const {
    int64_t frames = 0;
    // An unknown length, such as the invalid time a new item starts with, is shown as zero frames.
    if (CMTIME_IS_NUMERIC(length)) {
        // The small allowance keeps a whole number of frames at a 1000/1001 rate from rounding down.
        const double count = std::floor(
            XQVKVideoFormatMatrix::framesPerSecondForVideoFramerate(framerate) * CMTimeGetSeconds(length) + 1e-6);
        // A partial last frame is dropped: 2.5 s at 25 frames a second is 62.5, shown as 62
        // frames. The finite check must precede the cast, which is undefined for infinity and NaN.
        if (std::isfinite(count) && count > 0) frames = int64_t(count);
    }
    return XQVKTimeCodeDescription(frames, framerate).timecodeString();
}

QString XQVanoSourceClipItem::duration() const {
    const XQVKTimeCodeDescriptionPtr timecode = metadataTimecode();
    const FourCharCode framerate = timecode ? timecode->framerate() : kXQVKFrameRate30;
    QString text = durationTextForLength(movieDuration_, framerate);
    if (trimEnabled()) {
        const CMTime in = CMTIME_IS_NUMERIC(trimStart_) ? trimStart_ : kCMTimeZero;
        const CMTime out = CMTIME_IS_NUMERIC(trimEnd_) ? trimEnd_ : movieDuration_;
        // Cuts the trim to the movie's own range: 5 s to 20 s on a 12 s movie leaves 5 s to 12 s,
        // so 7 s is shown.
        const CMTimeRange trimmed = CMTimeRangeGetIntersection(CMTimeRangeFromTimeToTime(in, out),
                                                               CMTimeRangeMake(kCMTimeZero, movieDuration_));
        text += QStringLiteral(" (trimmed %1)").arg(durationTextForLength(trimmed.duration, framerate));
    }
    return text;
}

void XQVanoSourceClipItem::setClipitem(const XQVKClipItemPtr& clipitem) {
    // Drops only the link to the previous clip item, so its later errors are no longer announced
    // as this item's.
    QObject::disconnect(clipitemErrorConnection_);
    clipitem_ = clipitem;
    if (clipitem_)
        clipitemErrorConnection_ =
            connect(clipitem_.get(), &XQVKClipItem::errorChanged, this, &XQVanoSourceClipItem::errorChanged);
    emit clipitemChanged();
    emit errorChanged();
}

XQVKClipItemPtr XQVanoSourceClipItem::trimmedClipItem() const {
    if (!trimEnabled()) return clipitem_;
    // Each call with a trim builds another timeline and leaves the stored clip item as it is. The
    // trims are handed over as set, without the cut to the movie's length that the duration text
    // makes.
    auto timeline = std::make_shared<XQVKTimelineClipItem>();
    timeline->addSourceClipToTimeline(clipitem_);
    timeline->setTrimStart(CMTIME_IS_NUMERIC(trimStart_) ? trimStart_ : kCMTimeZero);
    timeline->setTrimEnd(CMTIME_IS_NUMERIC(trimEnd_) ? trimEnd_ : movieDuration_);
    return timeline;
}

bool XQVanoSourceClipItem::isJoinedClip() const {
    if (auto timeline = std::dynamic_pointer_cast<XQVKTimelineClipItem>(clipitem_))
        if (timeline->sourceClips().size() > 1) return true;
    // This test must stay ahead of the muxed one, so that a video with separate audio is not
    // reported as joined, whatever URLs it lists. A timeline with a single source falls through to
    // these tests, and a missing clip item ends at false.
    if (XQVKIsKindOfClass<XQVKVideoWithAudioSidecarClipItem>(clipitem_)) return false;
    if (auto muxed = std::dynamic_pointer_cast<XQVKMuxedClipItem>(clipitem_)) return !muxed->joinURLs().isEmpty();
    return false;
}

QString XQVanoSourceClipItem::clipName() const { return clipitem_ ? clipitem_->clipName() : QString(); }

QUrl XQVanoSourceClipItem::clipURL() const { return clipitem_ ? clipitem_->clipURL() : QUrl(); }

QUrl XQVanoSourceClipItem::userSourceURL() const { return clipitem_ ? clipitem_->userSourceURL() : QUrl(); }

Platform::ErrorRef XQVanoSourceClipItem::error() const { return clipitem_ ? clipitem_->error() : nullptr; }
