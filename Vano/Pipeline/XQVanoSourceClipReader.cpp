/*
 * Builds a loaded source clip in a fixed order: open the reader on the trimmed item, copy
 * duration, sizes and frame rate, attach the metadata and track lists, then add numbers computed
 * from the clip's own fields. The two track functions turn a reader into plain variant maps and
 * can be called on their own with just a reader. Nothing is kept between calls; the results live
 * in the returned clip or list.
 */
#include "Vano/Pipeline/XQVanoSourceClipReader.h"

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVK/XQVKMediaDescriptionUtils.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Vano/Pipeline/XQVanoBatchProgressTotals.h"

namespace {

// QString::number writes up to six significant digits and drops trailing zeros, so 1920 x 1080
// becomes "{1920, 1080}" and a width of 1440.5 stays "1440.5".
QString sizeText(const QSizeF& size) {
    return QStringLiteral("{%1, %2}").arg(QString::number(size.width()), QString::number(size.height()));
}

}  // namespace

XQVanoSourceClipItemPtr XQVanoSourceClipReader::loadSourceClip(const XQVKClipItemPtr& clipItem,
                                                               Platform::ErrorRef* error) {
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(clipItem);
    // The item has to be set on the clip first, because the reader is opened on the trimmed item
    // the clip hands back.
    const XQVKMovieReaderPtr reader = XQVKMovieReader::movieReaderForSourceClip(clip->trimmedClipItem(), error);
    // A reader without tracks also ends here, and this function writes nothing to error itself, so
    // callers must test the returned pointer rather than the error.
    if (!reader || reader->tracks().empty()) return nullptr;
    clip->setMovieDuration(reader->movieDuration());
    // Without a video track, or when its description is not a video one, the clip keeps the sizes
    // and frame rate it was created with. An audio-only clip therefore still loads.
    if (const auto track = reader->findTrackOfType(kXQVKMediaTypeVideo)) {
        if (const auto video = std::dynamic_pointer_cast<XQVKVideoDescription>(track->trackMediaDescription())) {
            clip->setEncodedSize(video->encodedSize());
            clip->setDisplaySize(video->displaySize());
            clip->setFramerate(video->videoFrameRate());
        }
    }
    // A movie without metadata gets an empty container, since the numbers below are added through
    // this pointer without a null check.
    clip->setMetadata(reader->metadata() ? reader->metadata() : XQMetadataContainer::container());
    clip->setAudioTracksMetadata(audioTracksMetadataForMovieReader(reader));
    clip->setVideoTracksMetadata(videoTracksMetadataForMovieReader(reader));
    const XQMetadataContainerPtr metadata = clip->metadata();
    const QString keySpace = QStringLiteral("videotrack");
    // The key carries the "videotrack." prefix in full even though the key space is passed as
    // well, so lookups need the whole string.
    const auto addNumber = [&](const char* key, double value) {
        metadata->addValue(std::make_shared<XQMetadataItemNumber>(QString::fromLatin1(key), keySpace, value));
    };
    // The duration is worked out from the clip, not the reader, so this must stay after the
    // setters above.
    addNumber("videotrack.duration.seconds", XQVanoBatchProgressTotals::durationSeconds(clip));
    addNumber("videotrack.encodedSize.width", clip->encodedSize().width());
    addNumber("videotrack.encodedSize.height", clip->encodedSize().height());
    addNumber("videotrack.displaySize.width", clip->displaySize().width());
    addNumber("videotrack.displaySize.height", clip->displaySize().height());
    // Set last, so a clip marked loaded already has its metadata and track lists.
    clip->setClipLoaded(true);
    return clip;
}

QVariantList XQVanoSourceClipReader::audioTracksMetadataForMovieReader(const XQVKMovieReaderPtr& reader) {
    QVariantList tracks;
    if (!reader) return tracks;
    for (const XQVKMovieReaderTrackPtr& track : reader->findTracksOfType(kXQVKMediaTypeSound)) {
        const auto description = std::dynamic_pointer_cast<XQVKAudioDescription>(track->trackMediaDescription());
        // A track whose description is not an audio one is still listed, with zero bit depth,
        // channel count and sample rate, so the list keeps one entry per sound track.
        const AudioStreamBasicDescription asbd = description ? description->asbd() : AudioStreamBasicDescription{};
        QVariantMap map;
        map.insert(QStringLiteral("fourCC"), NSStringFromFourCC(asbd.mFormatID));
        map.insert(QStringLiteral("codec"), XQVKMediaDescriptionUtils::readableNameForAudioFormat(asbd.mFormatID));
        map.insert(QStringLiteral("timescale"), track->timeScale());
        // The explicit Qt types here and below fix what the variant holds, whatever integer
        // typedef the getter returns.
        map.insert(QStringLiteral("duration"), qlonglong(track->trackDuration()));
        map.insert(QStringLiteral("bitDepth"), uint(asbd.mBitsPerChannel));
        map.insert(QStringLiteral("channelCount"), uint(asbd.mChannelsPerFrame));
        map.insert(QStringLiteral("samplerate"), asbd.mSampleRate);
        tracks << map;
    }
    return tracks;
}

QVariantList XQVanoSourceClipReader::videoTracksMetadataForMovieReader(const XQVKMovieReaderPtr& reader) {
    QVariantList tracks;
    if (!reader) return tracks;
    for (const XQVKMovieReaderTrackPtr& track : reader->findTracksOfType(kXQVKMediaTypeVideo)) {
        auto description = std::dynamic_pointer_cast<XQVKVideoDescription>(track->trackMediaDescription());
        // A default description stands in for a missing one, so the track keeps its place in the
        // list and the calls below need no null checks.
        if (!description) description = std::make_shared<XQVKVideoDescription>();
        const FourCharCode codec = description->codec();
        QVariantMap map;
        map.insert(QStringLiteral("fourCC"), NSStringFromFourCC(codec));
        map.insert(QStringLiteral("codec"), XQVKMediaDescriptionUtils::readableNameForVideoCodec(codec));
        map.insert(QStringLiteral("sampleDuration"), qlonglong(description->sampleDuration()));
        map.insert(QStringLiteral("timescale"), track->timeScale());
        map.insert(QStringLiteral("duration"), qlonglong(track->trackDuration()));
        map.insert(QStringLiteral("encodedSize"), sizeText(description->encodedSize()));
        map.insert(QStringLiteral("displaySize"), sizeText(description->displaySize()));
        map.insert(QStringLiteral("colorSpace"), XQVKMediaDescriptionUtils::readableColorSpace(
                                                     description->colorPrimaries(),
                                                     description->colorTransferFunction(), description->colorMatrix()));
        // Alpha and chroma subsampling are looked up from the codec alone: "YES" means the codec
        // can carry alpha, not that this clip's pictures use it.
        map.insert(QStringLiteral("alphaChannel"),
                   XQVKVideoFormatMatrix::codecSupportsAlpha(codec) ? QStringLiteral("YES") : QStringLiteral("NO"));
        map.insert(QStringLiteral("chromaSubsampling"), XQVKVideoFormatMatrix::chromaSubsamplingForCodec(codec));
        map.insert(QStringLiteral("scanType"),
                   XQVKMediaDescriptionUtils::readableInterlacingStyle(description->interlacingStyle()));
        tracks << map;
    }
    return tracks;
}
