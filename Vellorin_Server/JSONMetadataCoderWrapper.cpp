/*
 * Builds one plain description per converted clip and writes them all as a JSON file. The entry
 * point walks the converters and has clipDescriptionForSourceClip gather paths, format, timing,
 * tracks and metadata for each that has a source clip; writeClipDescriptions then encodes and
 * saves the result. Track facts arrive as loosely typed maps, so small readers take a value only
 * when it has the expected type and otherwise leave the field absent. A clip that cannot be
 * encoded is left out and reported, and the others are still written.
 */
#include "Vellorin_Server/JSONMetadataCoderWrapper.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <memory>

#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "PellixKit/ClipDiscovery/URLPath.h"
#include "PellixKit/Metadata/JSONMetadataCoder.h"
#include "PellixKit/Metadata/MetadataLookupHelper.h"
#include "Platform/FileOutput.h"
#include "Platform/JSONEncoder.h"

using PellixKit::AudioTrack;
using PellixKit::ClipItemDescription;
using PellixKit::FrameRate;
using PellixKit::MetadataValue;
using PellixKit::Size;
using PellixKit::Time;
using PellixKit::VideoTrack;

namespace Vellorin_Server {
namespace {

const QString kErrorDomain = QStringLiteral("JSONMetadataCoderWrapper");
const QString kTimecodeRangeKey = QStringLiteral("Timecode Range");

// Nothing is converted: a number stored under the key counts as absent, just like a missing key,
// whose empty variant has no string type.
std::optional<QString> textFor(const QVariantMap& track, const QString& key) {
    const QVariant value = track.value(key);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

// A number without a fractional part; texts, flags and fractions count as absent.
std::optional<qint64> wholeNumberFor(const QVariantMap& track, const QString& key) {
    const QVariant value = track.value(key);
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::SChar:
            return value.toLongLong();
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar: {
            const qulonglong number = value.toULongLong();
            // A value above 2^63 - 1 would turn negative in the signed result, so it counts as
            // absent.
            if (number > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
            return qint64(number);
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double number = value.toDouble();
            // 48000.0 passes and 23.976 does not. NaN is refused here because it differs from
            // itself; an infinity equals its own truncation and is refused by truncatedToInt64
            // instead.
            if (std::trunc(number) != number) return std::nullopt;
            return truncatedToInt64(number);
        }
        default:
            return std::nullopt;
    }
}

// "{1920, 1080}", the form the command line writes sizes in; absent for any other text or a size that is not
// finite.
std::optional<QSizeF> sizeFor(const QVariantMap& track, const QString& key) {
    const std::optional<QString> text = textFor(track, key);
    if (!text) return std::nullopt;
    static const QRegularExpression form(QStringLiteral(R"(^\s*\{\s*([^,{}\s]+)\s*,\s*([^,{}\s]+)\s*\}\s*$)"));
    const QRegularExpressionMatch match = form.match(*text);
    if (!match.hasMatch()) return std::nullopt;
    bool widthRead = false, heightRead = false;
    const double width = match.captured(1).toDouble(&widthRead);
    const double height = match.captured(2).toDouble(&heightRead);
    if (!widthRead || !heightRead || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    return QSizeF(width, height);
}

// Fractions are cut, not rounded: 1919.9 by 1080 becomes 1919 by 1080. If either side does not
// fit, the whole size is absent rather than half filled.
std::optional<Size> wholeSize(const std::optional<QSizeF>& size) {
    const auto whole = size ? wholeNumberSize(*size) : std::nullopt;
    if (!whole) return std::nullopt;
    return Size{whole->first, whole->second};
}

// The length in seconds is duration divided by timescale. A 0 in either field means that neither
// the track nor the movie supplied it.
struct TrackTiming {
    qint64 duration = 0;
    qint64 timescale = 0;
};

// The track's own length, else the movie's, in the track's time scale.
TrackTiming trackTiming(const QVariantMap& track, const CMTime& movieDuration) {
    TrackTiming timing{wholeNumberFor(track, QStringLiteral("duration")).value_or(0),
                       wholeNumberFor(track, QStringLiteral("timescale")).value_or(0)};
    const bool movieKnown = CMTIME_IS_NUMERIC(movieDuration);
    // A duration means nothing without its time scale, so a track lacking the scale takes both
    // numbers from the movie, even if it had a duration.
    if (timing.timescale == 0 && movieKnown) {
        timing.timescale = movieDuration.timescale;
        timing.duration = movieDuration.value;
    }
    if (timing.duration == 0 && movieKnown) {
        // The movie's length is converted to the track's scale: 250 units at 25 a second are 10
        // seconds, so at 48000 the result is 250 * 48000 / 25 = 480000. The product can exceed 64
        // bits, hence the wider type; the division cuts any rest. A result outside the 64-bit
        // range leaves the duration at 0.
        const __int128 scaled = __int128(movieDuration.value) * timing.timescale / movieDuration.timescale;
        if (scaled >= std::numeric_limits<qint64>::min() && scaled <= std::numeric_limits<qint64>::max())
            timing.duration = qint64(scaled);
    }
    return timing;
}

// Only the timing falls back on the movie. The other fields stay absent when the map lacks them or
// holds another type.
AudioTrack audioTrackFor(const QVariantMap& track, const CMTime& movieDuration) {
    const TrackTiming timing = trackTiming(track, movieDuration);
    return AudioTrack(textFor(track, QStringLiteral("fourCC")), textFor(track, QStringLiteral("codec")),
                      wholeNumberFor(track, QStringLiteral("samplerate")), Time(timing.duration, timing.timescale),
                      wholeNumberFor(track, QStringLiteral("bitDepth")),
                      wholeNumberFor(track, QStringLiteral("channelCount")));
}

VideoTrack videoTrackFor(const QVariantMap& track, const CMTime& movieDuration) {
    const TrackTiming timing = trackTiming(track, movieDuration);
    const std::optional<QSizeF> encodedSize = sizeFor(track, QStringLiteral("encodedSize"));
    const std::optional<QSizeF> displaySize = sizeFor(track, QStringLiteral("displaySize"));
    std::optional<QString> aspectRatio;
    // The display size comes first because it is the shape the viewer sees: a picture encoded as
    // 1440 by 1080 but shown as 1920 by 1080 is 16:9, not 4:3. The sizes go in uncut, before
    // wholeSize drops their fractions.
    if (displaySize || encodedSize)
        aspectRatio = JSONMetadataCoderWrapper::humanReadableAspectRatio(displaySize ? *displaySize : *encodedSize);
    // A sample duration of 0 gives a rate that cannot be stated; the kit's FrameRate leaves it out rather than
    // carrying an infinity that no JSON number can hold.
    const FrameRate frameRate(wholeNumberFor(track, QStringLiteral("sampleDuration")).value_or(0), timing.timescale);
    return VideoTrack(textFor(track, QStringLiteral("fourCC")), textFor(track, QStringLiteral("codec")),
                      timing.timescale, Time(timing.duration, timing.timescale), wholeSize(encodedSize),
                      wholeSize(displaySize), frameRate, textFor(track, QStringLiteral("colorSpace")),
                      textFor(track, QStringLiteral("alphaChannel")),
                      textFor(track, QStringLiteral("chromaSubsampling")), textFor(track, QStringLiteral("scanType")),
                      aspectRatio, std::nullopt);
}

// A null displayNames means that the raw keys are written. With a helper, each key is replaced by
// its display name, and a key without one is written as it stands.
void addMetadata(ClipItemDescription& description, const XQMetadataContainerPtr& metadata,
                 const PellixKit::MetadataLookupHelper* displayNames) {
    if (!metadata) return;
    for (const XQMetadataCollectionItemPtr& collection : metadata->displayCollections()) {
        for (const XQMetadataItemPtr& item : collection->metadataItems()) {
            const QString key = item->key();
            // Items without a key or a value have nothing to write.
            if (key.isEmpty() || !item->hasValue()) continue;
            // The track facts are written as tracks already.
            if (key.startsWith(QLatin1String("videotrack."))) continue;
            QString name = key;
            if (displayNames) {
                // Byte arrays are left out only when display names are used; with raw keys they
                // are written through valueAsString like any other value.
                if (item->metadataValue().typeId() == QMetaType::QByteArray) continue;
                name = displayNames->displayString(key).value_or(key);
            }
            description.metaData.insert(name, MetadataValue::string(item->valueAsString()));
        }
    }
}

}  // namespace

// Optional fields are filled only when their source is known, so an empty URL or a length that is
// not numeric leaves its field unset. The order matters at one point: the timecode range goes in
// after the clip's metadata, once the start timecode has been accepted.
ClipItemDescription clipDescriptionForSourceClip(const BridgedSourceClip& clip, const QUrl& destinationURL,
                                                 bool useDisplayNamesForKeys) {
    ClipItemDescription description;
    description.clipName = clip.clipName;
    if (!clip.clipURL.isEmpty()) description.filePath = pathOfURL(clip.clipURL);
    if (!destinationURL.isEmpty()) description.destinationPath = pathOfURL(destinationURL);
    description.format = JSONMetadataCoderWrapper::formatString(clip.clipitem);

    const CMTime& movieDuration = clip.movieDuration;
    if (CMTIME_IS_NUMERIC(movieDuration)) description.duration = Time(movieDuration.value, movieDuration.timescale);

    const XQVKTimeCodeDescriptionPtr& start = clip.startTimecode;
    // A rate of 0 gives no frame duration to work with, so such a timecode is treated as missing:
    // neither the timecode nor the range is written.
    const bool hasStart = start && start->framerate() != 0;
    if (hasStart) {
        const FourCharCode rate = start->framerate();
        description.timecode =
            PellixKit::TimeCode(start->frameCount(),
                                FrameRate(XQVKVideoFormatMatrix::defaultSampleDurationForVideoFramerate(rate),
                                          XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(rate)),
                                start->dropframe(), start->timecodeString());
    }

    // The lists are created even when the clip has no tracks, so the description holds an empty
    // list rather than none.
    description.audioTracks.emplace();
    for (const QVariant& track : clip.audioTracksMetadata)
        description.audioTracks->push_back(audioTrackFor(track.toMap(), movieDuration));
    description.videoTracks.emplace();
    for (const QVariant& track : clip.videoTracksMetadata)
        description.videoTracks->push_back(videoTrackFor(track.toMap(), movieDuration));

    // The table is read afresh for every clip, so an edited table counts from the next clip on.
    const std::shared_ptr<PellixKit::MetadataLookupHelper> displayNames =
        useDisplayNamesForKeys ? PellixKit::MetadataLookupHelper::shared() : nullptr;
    addMetadata(description, clip.metadata, displayNames.get());

    if (hasStart) {
        // The end is the start plus the length, so it names the frame after the last one: 263
        // frames at 25 a second from 01:00:00:00 end at 01:00:10:13, while the last frame is
        // 01:00:10:12. When no end can be worked out, the range is left out and the start timecode
        // still stands.
        if (const XQVKTimeCodeDescriptionPtr end = clip.endTimecode()) {
            description.metaData.insert(
                kTimecodeRangeKey,
                MetadataValue::string(start->timecodeString() + QStringLiteral(" - ") + end->timecodeString()));
        }
    }
    return description;
}

// Returns true only when every description was written. False can mean that nothing was written or
// that the file lacks some clips; the error text tells which.
bool writeClipDescriptions(const std::vector<ClipItemDescription>& descriptions, const QUrl& targetURL,
                           Platform::ErrorRef* error) {
    // Each description is tried on its own, so one that cannot be encoded costs only its own entry.
    std::vector<ClipItemDescription> encodable;
    QStringList refused;
    for (const ClipItemDescription& description : descriptions) {
        try {
            // This is a trial run and its result is dropped. The accepted descriptions are encoded
            // again below, together, as one document.
            PellixKit::JSONMetadataCoder::encodeClipDescriptions({description});
            encodable.push_back(description);
        } catch (const PellixKit::ClipMetadataEncodingError& failure) {
            refused << QString::fromUtf8(failure.what());
        }
    }
    const QString path = pathOfURL(targetURL);
    const auto fail = [&](const QString& description) {
        if (error) *error = Platform::makeError(kErrorDomain, 1, description, {{Platform::NSFilePathErrorKey, path}});
        return false;
    };
    // If all were refused, the target is not touched, so a file already there keeps its content.
    // An empty input is no failure and goes on to write a document without clips.
    if (encodable.empty() && !descriptions.empty())
        return fail(refused.join(u' ') + QStringLiteral(" The file “%1” was not written.").arg(path));

    try {
        // The document is encoded in full before writing starts. Each entry has already passed on
        // its own, so the handler below deals only with failures of the file.
        Platform::writeFileOutput(targetURL, PellixKit::JSONMetadataCoder::encodeClipDescriptions(encodable));
    } catch (const Platform::FileOutputError& failure) {
        if (error) *error = std::make_shared<const Platform::Error>(failure.error());
        return false;
    }
    // The file is in place by now, but the call still reports failure so that the missing clips do
    // not go unnoticed.
    if (!refused.isEmpty())
        return fail(refused.join(u' ') + QStringLiteral(" The file “%1” holds the other clips.").arg(path));
    return true;
}

}  // namespace Vellorin_Server

// Converters without a source clip are skipped, so the document can hold fewer entries than there
// are converters.
bool JSONMetadataCoderWrapper::writeJSONforConvertersLegacyTargetURLUseDisplayNamesForKeys(
    const std::vector<Vellorin_Server::BridgedConverter>& converters, const QUrl& targetURL,
    bool useDisplayNamesForKeys, Platform::ErrorRef* error) {
    std::vector<ClipItemDescription> descriptions;
    for (const Vellorin_Server::BridgedConverter& converter : converters) {
        if (!converter.sourceClip) continue;
        // The file written, which for an OP-Atom clip is the picture's of its files: those it lists all.
        const QList<QUrl>& files = converter.outputFileURLs;
        ClipItemDescription description = Vellorin_Server::clipDescriptionForSourceClip(
            *converter.sourceClip, files.isEmpty() ? converter.destinationURL : files.front(), useDisplayNamesForKeys);
        // The list of paths is added only when there are several files. Its first entry is then
        // the same file as the single destination path.
        if (files.size() > 1) {
            description.destinationPaths.emplace();
            for (const QUrl& url : files) description.destinationPaths->append(Vellorin_Server::pathOfURL(url));
        }
        descriptions.push_back(std::move(description));
    }
    return Vellorin_Server::writeClipDescriptions(descriptions, targetURL, error);
}

bool JSONMetadataCoderWrapper::writeJSONforConvertersLegacyTargetURL(
    const std::vector<Vellorin_Server::BridgedConverter>& converters, const QUrl& targetURL,
    Platform::ErrorRef* error) {
    return writeJSONforConvertersLegacyTargetURLUseDisplayNamesForKeys(converters, targetURL, false, error);
}

// The tests run from top to bottom and the first match decides, so moving a line can change the
// name of an item that fits more than one class. The file extension is consulted only after the
// class tests that need no extension have failed.
QString JSONMetadataCoderWrapper::formatString(const XQVKClipItemPtr& clipItem) {
    if (XQVKIsKindOfClass<XQVKMXFClipItem>(clipItem)) return QStringLiteral("MXF");
    if (XQVKIsKindOfClass<XQVKPhantomCineClipItem>(clipItem)) return QStringLiteral("PhantomCine");
    if (XQVKIsKindOfClass<XQVKR3DClipItem>(clipItem)) return QStringLiteral("REDCODE");
    if (XQVKIsKindOfClass<XQVKBRAWClipItem>(clipItem)) return QStringLiteral("BRAW");
    if (XQVKIsKindOfClass<XQVKArriRAWClipItem>(clipItem)) return QStringLiteral("ARRIRAW");
    if (XQVKIsKindOfClass<XQVKCRAWClipItem>(clipItem)) return QStringLiteral("CanonRAW");
    // The container is named after its picture: a frame sequence paired with an audio file is
    // reported as "ARRIRAW", through a second call on the video item. The general text is used
    // only when there is no video item.
    if (const auto sidecar = std::dynamic_pointer_cast<XQVKVideoWithAudioSidecarClipItem>(clipItem)) {
        const XQVKClipItemPtr video = sidecar->videoSource();
        return video ? formatString(video) : QStringLiteral("Video with sidecar audio");
    }
    // A timeline takes the format of its first source, whatever the others are; one without
    // sources counts as "MOV".
    if (const auto timeline = std::dynamic_pointer_cast<XQVKTimelineClipItem>(clipItem)) {
        const std::vector<XQVKClipItemPtr> sources = timeline->sourceClips();
        return sources.empty() ? QStringLiteral("MOV") : formatString(sources.front());
    }
    if (XQVKIsKindOfClass<XQVKM2TClipItem>(clipItem)) return QStringLiteral("M2T");
    if (XQVKIsKindOfClass<XQVKMTSClipItem>(clipItem)) return QStringLiteral("MTS");
    if (XQVKIsKindOfClass<XQVKMuxedClipItem>(clipItem)) return QStringLiteral("Muxed movie");
    // A null item has no URL to ask for, so an empty one takes its place.
    const QUrl url = clipItem ? clipItem->clipURL() : QUrl();
    const QString extension = PellixKit::URLPath::pathExtension(url);
    // The extension is shown in the spelling of the file name, as in "Audio (WAV)"; the lower-case
    // copy below serves only the comparison.
    if (XQVKIsKindOfClass<XQVKAudioClipItem>(clipItem)) return QStringLiteral("Audio (%1)").arg(extension);
    const QString lower = extension.toLower();
    if (lower == QLatin1String("mp4") || lower == QLatin1String("m4v") || lower == QLatin1String("mpeg4"))
        return QStringLiteral("MPEG-4");
    return QStringLiteral("MOV");
}

// A ratio gets a name only when it equals a table value exactly; nearby ratios are not rounded to
// one. 1920 by 1080 gives the same double as 16.0 / 9.0 and becomes "16:9", but 2048 by 1080 is
// about 1.896, not 1.9, and is written as a decimal.
QString JSONMetadataCoderWrapper::humanReadableAspectRatio(const QSizeF& size) {
    // Ratios with no finite decimal form are written as quotients, because a shortened decimal
    // would miss the exact comparison: 2560 by 1080 equals 64.0 / 27.0 but not 2.37.
    static const std::pair<double, const char*> known[] = {
        {6.0 / 13.0, "6:13"},
        {0.5625, "9:16"},
        {0.75, "3:4"},
        {1.0, "1:1"},
        {1.1875, "19:16"},
        {4.0 / 3.0, "4:3"},
        {1.375, "1.375:1"},
        {5.0 / 3.0, "5:3"},
        {1.43, "143:100"},
        {16.0 / 9.0, "16:9"},
        {1.85, "1.85:1"},
        {1.9, "19:10"},
        {64.0 / 27.0, "64:27 (21:9 consumer)"},
        {2.4, "12:5"},
    };
    const double ratio = size.width() / size.height();
    for (const auto& [value, text] : known) {
        if (ratio == value) return QString::fromLatin1(text);
    }
    // A size of 0 by 0 divides to NaN and a height of 0 alone to an infinity. Both are answered
    // here, since JSON has no number for either.
    if (std::isnan(ratio)) return QStringLiteral("nan:1");
    if (std::isinf(ratio)) return ratio > 0 ? QStringLiteral("inf:1") : QStringLiteral("-inf:1");
    QString decimal = QString::fromLatin1(Platform::formatJSONNumber(ratio));
    // A whole ratio gets a decimal part, so 3840 by 1920 reads "2.0:1". A number in exponent form
    // is left alone, because ".0" after the exponent would spoil it.
    if (!decimal.contains(u'.') && !decimal.contains(u'e')) decimal += QStringLiteral(".0");
    return decimal + QStringLiteral(":1");
}
