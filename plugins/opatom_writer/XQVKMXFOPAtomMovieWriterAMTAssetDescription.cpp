// The MediaAssetDescription document: three fixed templates whose "{name}" placeholders are replaced by text.
#include <QStringList>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "plugins/opatom_writer/XQVKMXFOPAtomMovieWriterAMT.h"

namespace {

// The outer document. {trackBlock} takes all picture and sound elements as one text. The
// pre-charge and the duration have no placeholder, so they are the same for every movie and do not
// follow its length.
const QString kAssetTemplate = QStringLiteral(
    R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?> )"
    R"(<mpmad:MediaAssetDescription xmlns:mpmad="urn:AVID:MediaProcessor:MediaAssetDescription" )"
    R"(xmlns:mpct="urn:AVID:MediaProcessor:CommonTypes" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
    R"(xsi:schemaLocation="urn:AVID:MediaProcessor:MediaAssetDescription MediaAssetDescription.xsd"> )"
    R"(<mpmad:MaterialName>{clipName}</mpmad:MaterialName> )"
    R"(<mpmad:PreCharge> <mpct:Numerator>0</mpct:Numerator> <mpct:Denominator>1</mpct:Denominator> </mpmad:PreCharge> )"
    R"(<mpmad:Duration> <mpct:Numerator>400000004</mpct:Numerator> <mpct:Denominator>60000</mpct:Denominator> )"
    R"(</mpmad:Duration> )"
    R"(<mpmad:Tracks>{trackBlock}</mpmad:Tracks> )"
    R"(<mpmad:StartTimecode> <mpct:RoundedTimecodeBase>{framerate}</mpct:RoundedTimecodeBase> )"
    R"(<mpct:FrameCounter>{framecount}</mpct:FrameCounter> <mpct:DropFrame>{dropframe}</mpct:DropFrame> )"
    R"(</mpmad:StartTimecode> </mpmad:MediaAssetDescription>)");

// One picture track. replace() fills every occurrence of a name, so {numerator} and {denominator}
// set the edit rate and the sample rate alike, and the encoded size serves as both stored and
// sampled size. Elements without a placeholder are the same for every picture track.
const QString kPictureTemplate = QStringLiteral(
    R"( <mpmad:PictureTrack> )"
    R"(<mpmad:EditRate> <mpct:Numerator>{numerator}</mpct:Numerator> <mpct:Denominator>{denominator}</mpct:Denominator> )"
    R"(</mpmad:EditRate> )"
    R"(<mpmad:SampleRate> <mpct:Numerator>{numerator}</mpct:Numerator> )"
    R"(<mpct:Denominator>{denominator}</mpct:Denominator> </mpmad:SampleRate> )"
    R"(<mpmad:FramePreCharge> <mpct:Numerator>0</mpct:Numerator> <mpct:Denominator>1</mpct:Denominator> )"
    R"(</mpmad:FramePreCharge> )"
    R"(<mpmad:FileMobID>{fileMobId}</mpmad:FileMobID> )"
    R"(<mpmad:PictureEssenceEncoding>VC-3 {dnxMagicString}</mpmad:PictureEssenceEncoding> )"
    R"(<mpmad:VideoBitRate>1000</mpmad:VideoBitRate> )"
    R"(<mpmad:CompressedData> <mpmad:ColorModel>YUV</mpmad:ColorModel> <mpmad:ComponentDepth>8</mpmad:ComponentDepth> )"
    R"(<mpmad:HorizontalSubsampling>2</mpmad:HorizontalSubsampling> )"
    R"(<mpmad:VerticalSubsampling>1</mpmad:VerticalSubsampling> </mpmad:CompressedData> )"
    R"(<mpmad:FrameLayout>0</mpmad:FrameLayout> <mpmad:SampledTopness>0</mpmad:SampledTopness> )"
    R"(<mpmad:StoredWidth>{encodedWidth}</mpmad:StoredWidth> <mpmad:StoredHeight>{encodedHeight}</mpmad:StoredHeight> )"
    R"(<mpmad:SampledWidth>{encodedWidth}</mpmad:SampledWidth> )"
    R"(<mpmad:SampledHeight>{encodedHeight}</mpmad:SampledHeight> )"
    R"(<mpmad:SampledXOffset>0</mpmad:SampledXOffset> <mpmad:SampledYOffset>0</mpmad:SampledYOffset> )"
    R"(<mpmad:DisplayWidth>{displayWidth}</mpmad:DisplayWidth> <mpmad:DisplayHeight>{displayHeight}</mpmad:DisplayHeight> )"
    R"(<mpmad:DisplayXOffset>0</mpmad:DisplayXOffset> <mpmad:DisplayYOffset>0</mpmad:DisplayYOffset> )"
    R"(<mpmad:VideoLineMap> <mpmad:Line>0</mpmad:Line> <mpmad:Line>0</mpmad:Line> </mpmad:VideoLineMap> )"
    R"(<mpmad:DisplayAspectRatio> <mpct:Numerator>{darNumerator}</mpct:Numerator> )"
    R"(<mpct:Denominator>{darDenominator}</mpct:Denominator> </mpmad:DisplayAspectRatio> )"
    R"(<mpmad:TransferCharacteristic>06.0e.2b.34.04.01.01.06.0e.06.04.01.01.01.06.05</mpmad:TransferCharacteristic> )"
    R"(<mpmad:CodingEquations>06.0e.2b.34.04.01.01.01.04.01.01.01.02.02.00.00</mpmad:CodingEquations> )"
    R"(<mpmad:ColorPrimaries>06.0e.2b.34.04.01.01.06.0e.06.04.01.01.03.01.05</mpmad:ColorPrimaries> )"
    R"(</mpmad:PictureTrack> )");

// One sound track. Its edit rate is the picture's, while {sampleRate} fills both the sample rate
// and the audio sampling rate. The channel count is fixed at 1, which holds because the writer
// refuses sound tracks with more channels.
const QString kSoundTemplate = QStringLiteral(
    R"( <mpmad:SoundTrack> )"
    R"(<mpmad:EditRate> <mpct:Numerator>{numerator}</mpct:Numerator> <mpct:Denominator>{denominator}</mpct:Denominator> )"
    R"(</mpmad:EditRate> )"
    R"(<mpmad:SampleRate> <mpct:Numerator>{sampleRate}</mpct:Numerator> <mpct:Denominator>1</mpct:Denominator> )"
    R"(</mpmad:SampleRate> )"
    R"(<mpmad:FramePreCharge> <mpct:Numerator>0</mpct:Numerator> <mpct:Denominator>1</mpct:Denominator> )"
    R"(</mpmad:FramePreCharge> )"
    R"(<mpmad:FileMobID>{fileMobId}</mpmad:FileMobID> )"
    R"(<mpmad:SoundEssenceEncoding>Uncompressed</mpmad:SoundEssenceEncoding> )"
    R"(<mpmad:SoundEssenceWrapping>Wave ST 382</mpmad:SoundEssenceWrapping> )"
    R"(<mpmad:AudioSamplingRate> <mpct:Numerator>{sampleRate}</mpct:Numerator> <mpct:Denominator>1</mpct:Denominator> )"
    R"(</mpmad:AudioSamplingRate> )"
    R"(<mpmad:ChannelCount>1</mpmad:ChannelCount> <mpmad:QuantizationBits>{bitDepth}</mpmad:QuantizationBits> )"
    R"(<mpmad:WaveData> <mpmad:BlockAlign>{blockAlign}</mpmad:BlockAlign> )"
    R"(<mpmad:AvgBytesPerSecond>{averageBytesPerSecond}</mpmad:AvgBytesPerSecond> </mpmad:WaveData> )"
    R"(</mpmad:SoundTrack> )");

// Text as XML character data: the five special characters as character references.
QString characterData(const QString& text) {
    // Built in one pass into a new string, so the ampersands of the references are not escaped
    // again, as they could be with one replacement after another: "A&B <1>" becomes "A&#38;B
    // &#60;1&#62;".
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'&':
                escaped += QLatin1String("&#38;");
                break;
            case u'<':
                escaped += QLatin1String("&#60;");
                break;
            case u'>':
                escaped += QLatin1String("&#62;");
                break;
            case u'"':
                escaped += QLatin1String("&#34;");
                break;
            case u'\'':
                escaped += QLatin1String("&#39;");
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// The track's own file package: the same in every description made of the movie.
QString fileMobIDOf(const XQVKMovieWriterTrack& track) {
    // The writer's own tracks keep one ID for life. A track of another class gets a new one at
    // each call, so two descriptions of it would name different files.
    if (const auto* own = dynamic_cast<const XQVKMXFOPAtomMovieWriterTrackAMT*>(&track)) return own->fileMobID();
    return QString::fromStdWString(MediaProcessor::Core::UMID::create().toString());
}

}  // namespace

QString XQVKMXFOPAtomMovieWriterAMT::videoTrackXMLForTrack(const XQVKMovieWriterTrack& track) const {
    // A track with no description, or one that is not video, is written with the values of a
    // default XQVKVideoDescription, so the element is still complete.
    const auto description = std::dynamic_pointer_cast<XQVKVideoDescription>(track.trackMediaDescription());
    const XQVKVideoDescription video = description ? *description : XQVKVideoDescription();
    // The casts cut off any fraction, so the aspect ratio below is worked out from the same whole
    // numbers that are written as the display size.
    const int64_t displayWidth = int64_t(video.displaySize().width());
    const int64_t displayHeight = int64_t(video.displaySize().height());
    // Reduces the display size to its smallest ratio: 1920 by 1080 has the divisor 120 and gives
    // 16 to 9.
    int64_t divisor =
        XQMetadataTransformerXMP::greatestCommonDenominatorForNumber1AndNumber2(displayWidth, displayHeight);
    // Keeps the divisions below defined when the divisor comes back as 0; an empty display size is
    // then written as 0 and 0.
    if (divisor == 0) divisor = 1;
    // Works on a copy, as replace() changes the string it is called on and the template serves
    // every track. The time scale over the sample duration is the picture rate, for example 30000
    // over 1001. An "extraData.AVIDid" that holds no number is written as 0.
    return QString(kPictureTemplate)
        .replace(QLatin1String("{numerator}"), QString::number(video.timeScale()))
        .replace(QLatin1String("{denominator}"), QString::number(video.sampleDuration()))
        .replace(QLatin1String("{dnxMagicString}"),
                 QString::number(video.mediaExtension(QStringLiteral("extraData.AVIDid")).toLongLong()))
        .replace(QLatin1String("{fileMobId}"), fileMobIDOf(track))
        .replace(QLatin1String("{encodedWidth}"), QString::number(int64_t(video.encodedSize().width())))
        .replace(QLatin1String("{encodedHeight}"), QString::number(int64_t(video.encodedSize().height())))
        .replace(QLatin1String("{displayWidth}"), QString::number(displayWidth))
        .replace(QLatin1String("{displayHeight}"), QString::number(displayHeight))
        .replace(QLatin1String("{darNumerator}"), QString::number(displayWidth / divisor))
        .replace(QLatin1String("{darDenominator}"), QString::number(displayHeight / divisor));
}

// The numerator and denominator are the picture's time scale and sample duration, passed in
// because a sound description does not know them.
QString XQVKMXFOPAtomMovieWriterAMT::audioTrackXMLForTrackWithVideoNumeratorAndDenominator(
    const XQVKMovieWriterTrack& track, int32_t numerator, int32_t denominator) const {
    const auto description = std::dynamic_pointer_cast<XQVKAudioDescription>(track.trackMediaDescription());
    const AudioStreamBasicDescription asbd = description ? description->asbd() : AudioStreamBasicDescription();
    // The rate is a floating-point number in the sound format; it is cut to whole hertz, as the
    // document takes an integer numerator over 1.
    const int64_t sampleRate = int64_t(asbd.mSampleRate);
    // The block and byte rates follow from the depth for one channel: 24 bits at 48000 Hz give a
    // block of 3 bytes and 144000 bytes per second.
    const uint32_t bitDepth = asbd.mBitsPerChannel;
    return QString(kSoundTemplate)
        .replace(QLatin1String("{fileMobId}"), fileMobIDOf(track))
        .replace(QLatin1String("{numerator}"), QString::number(numerator))
        .replace(QLatin1String("{denominator}"), QString::number(denominator))
        .replace(QLatin1String("{sampleRate}"), QString::number(sampleRate))
        .replace(QLatin1String("{bitDepth}"), QString::number(bitDepth))
        .replace(QLatin1String("{blockAlign}"), QString::number(bitDepth / 8))
        .replace(QLatin1String("{averageBytesPerSecond}"), QString::number(sampleRate * (bitDepth / 8)));
}

// Passes no map, so only the text is built.
QString XQVKMXFOPAtomMovieWriterAMT::mediaAssetDescriptionXML() const { return assetDescription(nullptr); }

QString XQVKMXFOPAtomMovieWriterAMT::assetDescription(std::vector<int>* sinkForTrack) const {
    const auto tracks = allTracks();
    // Tracks that get no element in the document keep -1, and writeSampleDescriptionForTrack()
    // refuses their samples.
    if (sinkForTrack) sinkForTrack->assign(tracks.size(), -1);

    // Pictures first, then sound at the edit rate of the last picture track; sinks follow that order.
    QString trackBlock;
    // Numbers the sinks in the order of the elements, not of allTracks(): for the tracks sound,
    // picture, sound the map becomes 1, 0, 2. The counter moves only when a map is wanted; the
    // text does not depend on it.
    int sinks = 0;
    XQVKVideoDescriptionPtr lastVideo;
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i]->trackType() != kXQVKMediaTypeVideo) continue;
        trackBlock += videoTrackXMLForTrack(*tracks[i]);
        lastVideo = std::dynamic_pointer_cast<XQVKVideoDescription>(tracks[i]->trackMediaDescription());
        // lastVideo also tells that there is a picture track at all, so an undescribed one gets a
        // default description rather than leaving it null, which would drop the sound tracks.
        if (!lastVideo) lastVideo = std::make_shared<XQVKVideoDescription>();
        if (sinkForTrack) (*sinkForTrack)[i] = sinks++;
    }
    // Without a picture track there is no edit rate for the sound: no sound element is written and
    // the sound tracks stay at -1.
    if (lastVideo) {
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (tracks[i]->trackType() != kXQVKMediaTypeSound) continue;
            trackBlock += audioTrackXMLForTrackWithVideoNumeratorAndDenominator(
                *tracks[i], int32_t(lastVideo->timeScale()), int32_t(lastVideo->sampleDuration()));
            if (sinkForTrack) (*sinkForTrack)[i] = sinks++;
        }
    }

    // The start timecode: the metadata's, else frame 0 at the video's whole frame rate.
    XQVKTimeCodeDescriptionPtr start;
    const XQMetadataContainerPtr container = metadata();
    if (const XQMetadataItemPtr item =
            container ? container->getBestValueForCommonKeyInKeyspace(QStringLiteral("timecode")) : nullptr) {
        const QVariant value = item->metadataValue();
        // The metadata may hold a timecode object, which is used as it is, or text. Text can be
        // turned into a frame count only with a frame rate, so it is read only when there is a
        // picture track.
        start = value.value<XQVKTimeCodeDescriptionPtr>();
        if (!start && lastVideo && value.canConvert<QString>())
            start = XQVKTimeCodeDescription::timecodeWithStringFramerate(value.toString(), lastVideo->videoFrameRate());
    }
    // Pictures held before the first one stand for the time before it: a clip's timecode starts that many frames
    // earlier, so that the first picture keeps its own.
    if (const int64_t held = leadInPlan().heldPictures; start && held > 0) start = start->timecodeByAddingFrames(-held);
    // Comes after the shift, so a start made here stays at frame 0 however many pictures are held.
    // A start from the metadata does move: frame 90000 with 3 pictures held becomes 89997.
    if (!start) {
        for (const auto& track : tracks) {
            if (track->trackType() != kXQVKMediaTypeVideo) continue;
            const auto video = std::dynamic_pointer_cast<XQVKVideoDescription>(track->trackMediaDescription());
            // The loop runs on, so the last picture track decides, as it does for the sound's edit
            // rate. An undescribed track gives a rate of 0. With no picture track start stays
            // null, and the document gets a base and a frame count of 0 without drop-frame.
            start = std::make_shared<XQVKTimeCodeDescription>(0, video ? video->videoFrameRate() : 0);
        }
    }

    // The name goes in last, so that text in it that looks like a placeholder stays as it is.
    return QString(kAssetTemplate)
        .replace(QLatin1String("{trackBlock}"), trackBlock)
        .replace(QLatin1String("{framerate}"), QString::number(start ? start->framesPerSecond() : 0))
        .replace(QLatin1String("{framecount}"), QString::number(start ? start->frameCount() : 0))
        .replace(QLatin1String("{dropframe}"),
                 start && start->dropframe() ? QLatin1String("true") : QLatin1String("false"))
        .replace(QLatin1String("{clipName}"), characterData(originalFilename()));
}
