/*
 * Reads a movie's pictures, sound and metadata through the video kit and hands them out as the
 * media kit's samples and descriptions. withURL refuses what cannot be read and builds the reader,
 * whose constructor wraps each video and sound track in a track reader of its own. Pictures are
 * decoded at a size that follows configure, through a state the reader shares with its video
 * tracks; sound is passed on as the track stores it. Both kinds of track are read in order with
 * nextSample or positioned with sampleAt, and report their end by throwing EOF_.
 */
#include "PellixKit/Media/PLXVideoKitMovieReader.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVKTranscode/XQVKPictureReader.h"
#include "PellixKit/Core/KitLogging.h"
#include "PellixKit/Media/PLXSampleCoreVideoBuffer.h"

namespace PellixKit {

namespace {

// Camera RAW: found and listed by the kit, but no decoder here reads its pictures.
const QStringList kCameraRAWExtensions = {QStringLiteral("r3d"), QStringLiteral("nev"), QStringLiteral("braw"),
                                          QStringLiteral("crm"), QStringLiteral("ari"), QStringLiteral("arx")};

// The time in the track's units, or none for a time no picture or sound is shown at (invalid, infinite, NaN or
// before 0).
std::optional<std::int64_t> trackTime(const PLXTime& time, std::int32_t timeScale) {
    // The scale is tested before the conversion, since a scale of 0 or less gives no units to
    // convert to. With a scale of 600, a time of 2 seconds becomes 1200.
    if (!time.isValid() || timeScale <= 0 || time < PLXTime::zero()) return std::nullopt;
    const std::optional<PLXValidTime> converted = time.convertTime(timeScale).validTime();
    if (!converted) return std::nullopt;
    return converted->value;
}

PLXTime durationOf(const XQVKMovieReaderTrack& track) { return PLXTime(track.trackDuration(), track.timeScale()); }

}  // namespace

// What a reader tells its picture tracks: the preferred frame size of its context.
struct PLXVideoKitVideoTrackReader::Shared {
    // Guards the size below, which configure writes and each video track reads when it opens its
    // pictures, possibly on another thread.
    std::mutex mutex;
    // Stays 0 × 0 until configure is called.
    QSizeF preferedFrameSize{0, 0};
};

// MARK: - Pictures

PLXVideoKitVideoTrackReader::PLXVideoKitVideoTrackReader(std::shared_ptr<XQVKMovieReaderTrack> track,
                                                         std::shared_ptr<Shared> shared)
    : track_(std::move(track)), shared_(std::move(shared)) {}

PLXVideoKitVideoTrackReader::~PLXVideoKitVideoTrackReader() = default;

PLXTime PLXVideoKitVideoTrackReader::duration() const { return durationOf(*track_); }

PLXVideoMediaDescription PLXVideoKitVideoTrackReader::mediaDescription() const {
    auto description = std::dynamic_pointer_cast<XQVKVideoDescription>(track_->trackMediaDescription());
    // A track whose description is missing or of another kind is described by an empty one, so
    // callers get default values instead of a null pointer.
    if (!description) description = std::make_shared<XQVKVideoDescription>();
    // A codec code that has no case in the media kit's enum becomes unknown rather than an error.
    const PLXCodecFourCC codec = fromRawValue<PLXCodecFourCC>(description->codec()).value_or(PLXCodecFourCC::unknown);
    const XQVKPictureColor color{description->colorPrimaries(), description->colorTransferFunction(),
                                 description->colorMatrix(), description->codingRange()};
    // The two zeros are the pts and dts: this describes the track as a whole, and sampleOf fills
    // in real times for each picture.
    const PLXMediaTimingDescription timing{0, 0, description->sampleDuration(), description->timeScale()};
    return PLXVideoMediaDescription(timing, codec, description->encodedSize(), description->displaySize(),
                                    std::int64_t(description->rowBytes()), videoColorOfCodes(color, codec));
}

// Makes sure pictures_ exists and decodes at the reduction that suits the preferred size of this
// moment. It runs before every read, so a size set by configure during reading takes effect with
// the next picture.
void PLXVideoKitVideoTrackReader::openPictures() {
    QSizeF preferred;
    {
        // Held just long enough to copy the size, so configure never waits while a decoder is
        // being opened.
        std::lock_guard lock(shared_->mutex);
        preferred = shared_->preferedFrameSize;
    }
    const auto description = std::dynamic_pointer_cast<XQVKVideoDescription>(track_->trackMediaDescription());
    const QSizeF encoded = description ? description->encodedSize() : QSizeF();
    const int reduction =
        XQVKPictureReader::reductionForSize(encoded.width(), encoded.height(), preferred.width(), preferred.height());
    // pictures_ is tested too, because reduction_ says nothing about a decoder that was never
    // opened or has been dropped.
    if (pictures_ && reduction == reduction_) return;
    Platform::ErrorRef error;
    XQVKPictureReader::Options options;
    options.reduction = reduction;
    pictures_ = XQVKPictureReader::readerForTrack(track_, options, &error);
    if (!pictures_) throwPlatformError(error, QStringLiteral("The video track could not be decoded."));
    // Stored after the decoder has opened: on failure pictures_ is null, and the next call tries
    // again.
    reduction_ = reduction;
}

std::shared_ptr<PLXVideoSample> PLXVideoKitVideoTrackReader::sampleOf(const XQVKPicturePtr& picture) const {
    const XQVKPictureTiming& timing = picture->timing();
    // A decoded picture brings one timestamp, which serves as both pts and dts.
    auto sample = PLXSampleCoreVideoBuffer::withBuffer(
        picture, PLXMediaTimingDescription{timing.pts, timing.pts, timing.duration, timing.timeScale});
    // Shown at the track's proportions: a reduced or anamorphic picture keeps the track's display aspect.
    const XQVKVideoDescription& track = pictures_->description();
    // Scales the display size by the share of the encoded size that was decoded. A 1440 × 1080
    // track shown at 1920 × 1080 and decoded at 720 × 540 gives 1920 · 720 / 1440 = 960 by 540,
    // still 16:9. If one of the sizes is empty there is no ratio, and the sample keeps its own
    // description.
    const QSizeF encoded = track.encodedSize(), display = track.displaySize();
    if (encoded.width() > 0 && encoded.height() > 0 && display.width() > 0 && display.height() > 0) {
        const QSizeF shown(display.width() * picture->width() / encoded.width(),
                           display.height() * picture->height() / encoded.height());
        const PLXVideoMediaDescription& own = sample->description();
        // QSizeF compares with a small tolerance, so rounding in the division above does not cause
        // a needless new description.
        if (shown != own.displaySize()) {
            // Row lengths of the second to fourth plane are optional. They are gathered here so
            // that a picture in several planes keeps them all in the new description; one with a
            // single plane takes the plain constructor.
            std::vector<std::int64_t> rows{own.rowBytes()};
            for (const auto& more : {own.rowBytes2(), own.rowBytes3(), own.rowBytes4()}) {
                if (more) rows.push_back(*more);
            }
            sample->setDescription(rows.size() > 1
                                       ? PLXVideoMediaDescription(own.timing(), own.codec(), own.encodedSize(), shown,
                                                                  rows, own.colorspace())
                                       : PLXVideoMediaDescription(own.timing(), own.codec(), own.encodedSize(), shown,
                                                                  own.rowBytes(), own.colorspace()));
        }
    }
    return sample;
}

// Final for this track: startReading does not clear stopped_, so nextSample and sampleAt throw
// EOF_ from here on. Dropping pictures_ lets go of the decoder.
void PLXVideoKitVideoTrackReader::stopReading() {
    pictures_.reset();
    stopped_ = true;
}

// Only notes the position, in the track's own time units; the decoder is opened and positioned by
// the first nextSample. Clearing ended_ lets a track that has run out be read again.
void PLXVideoKitVideoTrackReader::startReading(std::intptr_t start) {
    start_ = start;
    ended_ = false;
}

PLXAnySample PLXVideoKitVideoTrackReader::nextSample() {
    if (stopped_ || ended_) throw PLXMovieReaderError::EOF_;
    openPictures();
    Platform::ErrorRef error;
    XQVKPicturePtr picture;
    if (start_ > 0) {
        picture = pictures_->pictureAtTime(start_, &error);
        // Used up by one seek; left in place, each later call would return to the same picture.
        start_ = 0;
    } else {
        picture = pictures_->nextPicture(&error);
    }
    // Checked before the picture, because a null picture means two things: with an error the
    // decoding failed, without one the track is at its end.
    if (error) throwPlatformError(error, {});
    if (!picture) {
        ended_ = true;
        throw PLXMovieReaderError::EOF_;
    }
    return sampleOf(picture);
}

PLXAnySample PLXVideoKitVideoTrackReader::sampleAt(const PLXTime& time) {
    if (stopped_) throw PLXMovieReaderError::EOF_;
    const std::optional<std::int64_t> at = trackTime(time, track_->timeScale());
    // Refused before the decoder is opened, so a time that cannot be shown costs nothing.
    if (!at) throw PLXMovieReaderError::notSupported;
    openPictures();
    Platform::ErrorRef error;
    const XQVKPicturePtr picture = pictures_->pictureAtTime(*at, &error);
    if (error) throwPlatformError(error, {});
    // Lets nextSample go on after a seek even if the track had run out before.
    ended_ = false;
    if (!picture) throw PLXMovieReaderError::EOF_;
    return sampleOf(picture);
}

// MARK: - Sound

PLXVideoKitAudioTrackReader::PLXVideoKitAudioTrackReader(std::shared_ptr<XQVKMovieReaderTrack> track,
                                                         std::int64_t channelIndex)
    : track_(std::move(track)), channelIndex_(channelIndex) {}

PLXVideoKitAudioTrackReader::~PLXVideoKitAudioTrackReader() = default;

PLXTime PLXVideoKitAudioTrackReader::duration() const { return durationOf(*track_); }

PLXAudioMediaDescription PLXVideoKitAudioTrackReader::mediaDescription() const {
    auto description = std::dynamic_pointer_cast<XQVKAudioDescription>(track_->trackMediaDescription());
    if (!description) description = std::make_shared<XQVKAudioDescription>();
    const AudioStreamBasicDescription& format = description->asbd();
    // The kit's magic cookie: the ES descriptor after the esds atom's version and flags, or the alac atom.
    const QVariantMap atoms = description->mediaExtension(kXQVKSampleDescriptionExtensionAtoms).toMap();
    // The alac atom is taken whole. An esds atom replaces it, if it holds more than its 4 leading
    // bytes: one of 39 bytes gives a cookie of 35. With neither atom the cookie stays empty.
    QByteArray cookie = atoms.value(QStringLiteral("alac")).toByteArray();
    if (const QByteArray esds = atoms.value(QStringLiteral("esds")).toByteArray(); esds.size() > 4)
        cookie = esds.mid(4);
    return PLXAudioMediaDescription(
        PLXMediaTimingDescription{0, 0, description->sampleDuration(), description->timeScale()},
        std::int64_t(description->channelLayoutTag()), format.mSampleRate, format.mFormatID,
        std::int64_t(format.mFormatFlags), format.mBytesPerPacket, format.mFramesPerPacket, format.mBytesPerFrame,
        format.mChannelsPerFrame, format.mBitsPerChannel, channelIndex_, cookie);
}

// The common end of nextSample and sampleAt: takes the next stored sample from wherever the track
// stands and describes it with the track's format and the sample's own times.
PLXAnySample PLXVideoKitAudioTrackReader::readSample() {
    if (ended_) throw PLXMovieReaderError::EOF_;
    auto [sample, sampleDescription] = track_->retrieveNextSample();
    if (!sample) {
        // No sample means failure or end, and lastError tells which. Only a true end sets ended_.
        if (const Platform::ErrorRef reason = track_->lastError()) throwPlatformError(reason, {});
        ended_ = true;
        throw PLXMovieReaderError::EOF_;
    }
    const PLXAudioMediaDescription track = mediaDescription();
    // Timestamps in the sample's description win over those of the sample itself; dts below
    // follows the same rule.
    const std::int64_t pts =
        sampleDescription && sampleDescription->hasTimestamps() ? sampleDescription->pts() : sample->pts();
    const std::int64_t dts =
        sampleDescription && sampleDescription->hasTimestamps() ? sampleDescription->dts() : sample->dts();
    // A sample without a usable time scale is read in the track's.
    const std::int64_t timeScale = sample->timeScale() > 0 ? sample->timeScale() : track.timing().timeScale;
    PLXAudioMediaDescription description(PLXMediaTimingDescription{pts, dts, sample->duration(), timeScale},
                                         track.AudioChannelLayout(), track.mSampleRate(), track.mFormatID(),
                                         track.mFormatFlags(), track.mBytesPerPacket(), track.mFramesPerPacket(),
                                         track.mBytesPerFrame(), track.mChannelsPerFrame(), track.mBitsPerChannel(),
                                         track.channelIndex(), track.magicCookie());
    // Bytes the video kit only refers to (held by someone else) are copied: the sample must own what it lends.
    QByteArray bytes = sample->bytes();
    // Assigning a QByteArray would share the borrowed memory; building one from pointer and length
    // makes a real copy.
    if (sample->keepAlive()) bytes = QByteArray(bytes.constData(), bytes.size());
    return PLXSampleData<PLXAudioMediaDescription>::with(std::move(bytes), std::move(description));
}

void PLXVideoKitAudioTrackReader::stopReading() { ended_ = true; }

void PLXVideoKitAudioTrackReader::startReading(std::intptr_t start) {
    // Seeks at once, unlike the picture track, so a failure shows here and not at the first read.
    // A start of 0 or less leaves the track where it stands.
    if (start > 0 && !track_->seekToTime(CMTimeMake(start, track_->timeScale())))
        throwPlatformError(track_->lastError(), QStringLiteral("The sound track could not be positioned."));
}

PLXAnySample PLXVideoKitAudioTrackReader::nextSample() { return readSample(); }

PLXAnySample PLXVideoKitAudioTrackReader::sampleAt(const PLXTime& time) {
    const std::optional<std::int64_t> at = trackTime(time, track_->timeScale());
    if (!at) throw PLXMovieReaderError::notSupported;
    // The duration itself is already past the end: in a track of 48000 units the last time that
    // can be asked for is 47999.
    if (*at >= track_->trackDuration()) throw PLXMovieReaderError::EOF_;
    if (!track_->seekToTime(CMTimeMake(*at, track_->timeScale())))
        throwPlatformError(track_->lastError(), QStringLiteral("The sound track could not be positioned."));
    // Cleared once the seek has worked and before the read, since readSample throws EOF_ at once
    // while ended_ is set.
    ended_ = false;
    return readSample();
}

// MARK: - Reader

bool PLXVideoKitMovieReader::isDecodableKind(const QUrl& url) {
    // Judged by the name alone, without touching the file. Only the part after the last dot
    // counts, in any case: “A001.R3D” gives r3d and is refused.
    return !kCameraRAWExtensions.contains(QFileInfo(url.path()).suffix().toLower());
}

std::shared_ptr<PLXVideoKitMovieReader> PLXVideoKitMovieReader::withURL(const QUrl& url) {
    // Comes before the file test, so camera RAW is reported as a wrong kind even if the file does
    // not exist; the failures below give nilReader.
    if (!isDecodableKind(url)) throw PLXMovieReaderError::wrongClipItemType;
    // A URL that is not local leaves the path empty, which the test below turns into nilReader.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    // Only a regular file is opened: a FIFO would block the open, a folder is no movie.
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        logger().error(QStringLiteral("The movie “%1” cannot be read: it is no file.")
                           .arg(path.isEmpty() ? url.toString() : path));
        throw PLXMovieReaderError::nilReader;
    }
    Platform::ErrorRef error;
    std::shared_ptr<XQVKMovieReader> reader =
        XQVKMovieReader::movieReaderForSourceClip(XQVKClipItem::clipItemWithURL(url), &error);
    if (!reader) {
        logger().error(error ? error->localizedDescription()
                             : QStringLiteral("The movie “%1” cannot be read.").arg(path));
        throw PLXMovieReaderError::nilReader;
    }
    return std::make_shared<PLXVideoKitMovieReader>(Private{}, url, std::move(reader));
}

PLXVideoKitMovieReader::PLXVideoKitMovieReader(Private, const QUrl& url, std::shared_ptr<XQVKMovieReader> reader)
    : url_(url), reader_(std::move(reader)), shared_(std::make_shared<PLXVideoKitVideoTrackReader::Shared>()) {
    // Counts sound tracks only: a movie with a video track and two sound tracks numbers the sound
    // 0 and 1. Tracks of other types get no reader and use up no number.
    std::int64_t sound = 0;
    for (const XQVKMovieReaderTrackPtr& track : reader_->tracks()) {
        if (track->trackType() == kXQVKMediaTypeVideo)
            tracks_.push_back(std::make_shared<PLXVideoKitVideoTrackReader>(track, shared_));
        else if (track->trackType() == kXQVKMediaTypeSound)
            tracks_.push_back(std::make_shared<PLXVideoKitAudioTrackReader>(track, sound++));
    }
}

PLXVideoKitMovieReader::~PLXVideoKitMovieReader() = default;

// Reaches all video tracks of this movie at once through the shared state; each one picks the size
// up at its next read.
void PLXVideoKitMovieReader::configure(const PLXMovieReaderContext& context) {
    std::lock_guard lock(shared_->mutex);
    shared_->preferedFrameSize = context.preferedFrameSize;
}

// Flattens the display collections into one list of text items. A movie without metadata gives an
// empty collection, not an error.
PLXMetadataCollection PLXVideoKitMovieReader::readMetadata() {
    PLXMetadataCollection collection;
    const XQMetadataContainerPtr metadata = reader_->metadata();
    if (!metadata) return collection;
    for (const XQMetadataCollectionItemPtr& common : metadata->displayCollections()) {
        for (const XQMetadataItemPtr& item : common->metadataItems()) {
            const QString key = item->key();
            // Items without a key or a value say nothing; the track facts are the tracks' descriptions.
            if (key.isEmpty() || !item->hasValue() || key.startsWith(QLatin1String("videotrack."))) continue;
            const QString keySpace = item->keySpace();
            // An empty key space is passed on as none, and every value as text, whatever its type
            // was.
            PLXMetadataItem entry(key, keySpace.isEmpty() ? std::nullopt : std::optional<QString>(keySpace),
                                  PLXMetadataItem::MetadataType::string(item->valueAsString()));
            entry.masterKey = item->commonKey();
            collection.addItem(entry);
        }
    }
    return collection;
}

}  // namespace PellixKit
