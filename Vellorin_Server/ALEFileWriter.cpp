#include "Vellorin_Server/ALEFileWriter.h"

#include "Frameworks/XQVK/XQVKMediaDescriptionUtils.h"
#include "PellixKit/ClipDiscovery/URLPath.h"
#include "Platform/FileOutput.h"
#include "Vellorin_Server/JSONMetadataCoderWrapper.h"

using Vellorin_Server::ALEDocument;
using Vellorin_Server::ALERow;
using Vellorin_Server::BridgedConverter;
using Vellorin_Server::BridgedSourceClip;

namespace {

// Shown when a clip has no start timecode or its end cannot be worked out.
const QString kFallbackTimecode = QStringLiteral("01:00:00:00");

// Columns filled from the converter's metadata, with the common keys they are read from (spelled as the
// metadata names them; look-ups ignore case).
const std::pair<const char*, const char*> kMetadataColumns[] = {
    {"Camera", "camera"},
    {"Codec", "videocodec"},
    {"Colorspace", "colorspace"},
    {"EI/ISO (ASA)", "iso"},
    {"EI/ISO (ASA) (custom)", "iso_custom"},
    {"F-Stop", "fstop"},
    {"Focal Length", "focusLength"},
    {"Focus Distance", "FocusDistance"},
    {"Lens", "lensModel"},
    {"Native ISO", "nativeISO"},
    {"Reel", "reel"},
    {"Scene", "scene"},
    {"Sensor FPS", "SensorFps"},
    {"Shutter", "shutterSpeed"},
    {"Src Codec", "sourcevideocodec"},
    {"Src Resolution", "sourceresolution"},
    {"T-Stop", "tstop"},
    {"Take", "take"},
    {"White Balance", "whiteBalanceValue"},
    {"White Balance Mode", "whiteBalanceMode"},
};

// "1920x1080", each side cut toward zero; empty for a size that is no whole number.
QString resolutionText(const QSizeF& size) {
    const auto whole = Vellorin_Server::wholeNumberSize(size);
    return whole ? QStringLiteral("%1x%2").arg(whole->first).arg(whole->second) : QString();
}

// "V", then "A1" to "An" for n audio channels: VA1A2A3A4.
QString tracksText(int audioChannels) {
    QString tracks = QStringLiteral("V");
    for (int channel = 1; channel <= audioChannels; ++channel) tracks += QStringLiteral("A%1").arg(channel);
    return tracks;
}

// The frame-rate text of the clip's start timecode; "29.97" when it has no rate.
QString frameRateText(const BridgedSourceClip* clip) {
    const FourCharCode rate = clip && clip->startTimecode ? clip->startTimecode->framerate() : 0;
    return rate != 0 ? XQVKMediaDescriptionUtils::readableFramerateForVideoFramerate(rate) : QStringLiteral("29.97");
}

// A converter without a source clip still gets its row: its name, tracks and metadata, with the clip's
// columns empty and the fallback timecodes.
ALERow rowForConverter(const BridgedConverter& converter) {
    const BridgedSourceClip* clip = converter.sourceClip ? &*converter.sourceClip : nullptr;
    const QString name =
        PellixKit::URLPath::deletingPathExtension(PellixKit::URLPath::lastPathComponent(converter.destinationURL));
    const XQVKTimeCodeDescriptionPtr start = clip ? clip->startTimecode : nullptr;
    const XQVKTimeCodeDescriptionPtr end = clip ? clip->endTimecode() : nullptr;

    ALERow row;
    row.data.insert(QStringLiteral("Name"), name);
    row.data.insert(QStringLiteral("Tape"), name);
    row.data.insert(QStringLiteral("Source File"), clip ? Vellorin_Server::pathOfURL(clip->clipURL) : QString());
    row.data.insert(QStringLiteral("Start"), start ? start->timecodeString() : kFallbackTimecode);
    row.data.insert(QStringLiteral("End"), end ? end->timecodeString() : kFallbackTimecode);
    row.data.insert(QStringLiteral("Resolution"), clip ? resolutionText(clip->displaySize) : QString());
    row.data.insert(QStringLiteral("Aspect Ratio"),
                    clip ? JSONMetadataCoderWrapper::humanReadableAspectRatio(clip->displaySize) : QString());
    row.data.insert(QStringLiteral("Tracks"), tracksText(converter.audioTrackCount));
    for (const auto& [column, key] : kMetadataColumns) {
        row.data.insert(QString::fromLatin1(column),
                        ALEFileWriter::getMetadataValueForKey(QString::fromLatin1(key), converter));
    }
    return row;
}

}  // namespace

bool ALEFileWriter::writeALEFileForToError(const std::vector<BridgedConverter>& converters, const QUrl& url,
                                           Platform::ErrorRef* error) {
    ALEDocument document;
    for (const BridgedConverter& converter : converters) document.rows.push_back(rowForConverter(converter));
    document.header.videoFormat = QStringLiteral("1080");
    document.header.audioFormat = QStringLiteral("48khz");
    // The header carries one rate: the last converter's.
    if (!converters.empty())
        document.header.fps = frameRateText(converters.back().sourceClip ? &*converters.back().sourceClip : nullptr);

    try {
        Vellorin_Server::ALEWriter().write(document, url);
        return true;
    } catch (const Vellorin_Server::ALEWriterError& failure) {
        if (error) *error = std::make_shared<const Platform::Error>(failure.error());
    } catch (const Platform::FileOutputError& failure) {
        if (error) *error = std::make_shared<const Platform::Error>(failure.error());
    }
    return false;
}

QString ALEFileWriter::getMetadataValueForKey(const QString& key, const BridgedConverter& converter) {
    const XQMetadataCollectionItemPtr collection =
        converter.metadata ? converter.metadata->getCollectionForCommonKey(key) : nullptr;
    const XQMetadataItemPtr item = collection ? collection->firstObjectInCollection() : nullptr;
    return item ? item->valueAsString() : QString();
}
