/*
 * Checks how source clips are turned into descriptions and how those are written as metadata JSON.
 * Most tests build a BridgedSourceClip by hand, change one or two fields, and compare the
 * ClipItemDescription made from it; others write a file and parse it again. They pin down format
 * names, aspect ratios, track lengths, timecode and metadata keys. Wrong or missing values are to
 * be left out rather than to stop the clip, and a clip that cannot be encoded must not keep the
 * others from being written.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "Vellorin_Server/JSONMetadataCoderWrapper.h"
#include "tests/Vellorin_Server/BridgeTestRecords.h"

using namespace Vellorin_Server;
using BridgeTest::fileURL;
using BridgeTest::metadataWith;
using BridgeTest::timecode;
using PellixKit::ClipItemDescription;
using PellixKit::MetadataValue;
using PellixKit::Time;

namespace {

// A clip with a name, URL, item and length, but no timecode, metadata or tracks. Each test adds
// just what it is about, so other values in the description cannot come from here.
BridgedSourceClip clipLasting(CMTime length) {
    BridgedSourceClip clip;
    clip.clipName = "A001C001";
    clip.clipURL = fileURL("/card/A001C001.mov");
    clip.clipitem = XQVKClipItem::clipItemWithURL(clip.clipURL);
    clip.movieDuration = length;
    return clip;
}

ClipItemDescription describe(const BridgedSourceClip& clip, bool displayNames = false) {
    return clipDescriptionForSourceClip(clip, fileURL("/out/A001C001.mov"), displayNames);
}

// Uses EXPECT because the ASSERT macros return without a value and so cannot be used in a function
// that returns one. If reading fails, the caller gets an empty document and its own checks fail as
// well.
QJsonDocument readJSON(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document;
}

}  // namespace

TEST(MetadataJSONBridge, FormatNamesFollowTheItemsClass) {
    auto timelineOf = [](std::vector<XQVKClipItemPtr> clips) {
        auto timeline = std::make_shared<XQVKTimelineClipItem>();
        for (const auto& clip : clips) timeline->addSourceClipToTimeline(clip);
        return XQVKClipItemPtr(timeline);
    };
    const QUrl any = fileURL("/card/clip.mov");
    const XQVKClipItemPtr mxf = XQVKMXFClipItem::clipItemWithURL(fileURL("/card/A.MXF"));
    // Several items share the same .mov URL, so their format can come only from the class. A
    // sidecar item takes the format of its video, and a timeline that of its first member: RED
    // followed by MXF gives REDCODE, an empty one MOV. For plain clips the last extension decides,
    // so clip.mp4.mov is MOV.
    const std::pair<XQVKClipItemPtr, QString> cases[] = {
        {mxf, "MXF"},
        {XQVKPhantomCineClipItem::clipItemWithURL(any), "PhantomCine"},
        {XQVKR3DClipItem::clipItemWithURL(any), "REDCODE"},
        {XQVKBRAWClipItem::clipItemWithURL(any), "BRAW"},
        {XQVKArriRAWClipItem::clipItemWithURL(any), "ARRIRAW"},
        {XQVKCRAWClipItem::clipItemWithURL(any), "CanonRAW"},
        {std::make_shared<XQVKVideoWithAudioSidecarClipItem>(mxf, nullptr), "MXF"},
        {std::make_shared<XQVKVideoWithAudioSidecarClipItem>(nullptr, XQVKAudioClipItem::clipItemWithURL(any)),
         "Video with sidecar audio"},
        {timelineOf({}), "MOV"},
        {timelineOf({XQVKR3DClipItem::clipItemWithURL(any), mxf}), "REDCODE"},
        {XQVKM2TClipItem::clipItemWithURL(fileURL("/hdv/a.m2t")), "M2T"},
        {XQVKMTSClipItem::clipItemWithURL(fileURL("/avchd/a.mts")), "MTS"},
        {XQVKMuxedClipItem::clipItemWithURL(fileURL("/ts/a.ts")), "Muxed movie"},
        {XQVKAudioClipItem::clipItemWithURL(fileURL("/sound/song.WAV")), "Audio (WAV)"},
        {XQVKAudioClipItem::clipItemWithURL(fileURL("/sound/song")), "Audio ()"},
        {XQVKClipItem::clipItemWithURL(fileURL("/card/clip.M4V")), "MPEG-4"},
        {XQVKClipItem::clipItemWithURL(fileURL("/card/clip.mpeg4")), "MPEG-4"},
        {XQVKClipItem::clipItemWithURL(fileURL("/card/clip.mp4.mov")), "MOV"},
        {nullptr, "MOV"},
    };
    // The format also serves as the failure message, since the items themselves have no readable
    // form to print.
    for (const auto& [item, format] : cases)
        EXPECT_EQ(JSONMetadataCoderWrapper::formatString(item), format) << format.toStdString();
}

TEST(MetadataJSONBridge, AspectRatiosAreComparedExactly) {
    const double sixteenNinths = 16.0 / 9.0;
    // Ratios with a known name are given as whole numbers, others as a decimal to 1. The nextafter
    // case is the smallest double above 16/9 and must already lose the 16:9 name, so no tolerance
    // is allowed. A zero height does not fail: 0/0 prints as nan and 10/0 as inf.
    const std::pair<QSizeF, QString> cases[] = {
        {{1920, 1080}, "16:9"},
        {{2560, 1080}, "64:27 (21:9 consumer)"},
        {{1920, 800}, "12:5"},
        {{1998, 1080}, "1.85:1"},
        {{1080, 1920}, "9:16"},
        {{600, 1300}, "6:13"},
        {{1430, 1000}, "143:100"},
        {{2000, 1000}, "2.0:1"},
        {{4096, 2160}, "1.8962962962962964:1"},
        {{std::nextafter(sixteenNinths, 2.0), 1}, "1.777777777777778:1"},
        {{0, 0}, "nan:1"},
        {{10, 0}, "inf:1"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(JSONMetadataCoderWrapper::humanReadableAspectRatio(size), text) << text.toStdString();
}

TEST(MetadataJSONBridge, TracksTakeTheMoviesLengthWhereTheirOwnIsMissing) {
    // The same track map is used once as audio and once as video, and both must come out with the
    // expected duration and timescale.
    struct Case {
        const char* name;
        CMTime movie;
        QVariantMap track;
        qint64 timescale;
        qint64 duration;
    };
    // The movie length is converted to the track's time scale: 600/600 is one second, so at 48000
    // it becomes 48000 units. A track's own length is taken as it is, like 30 at scale 25. The
    // fraction 0.5 is not a whole number of units and counts as missing, so the movie's length is
    // used again.
    const Case cases[] = {
        {"nothing of its own", CMTimeMake(1001, 24000), {}, 24000, 1001},
        {"its own time scale", CMTimeMake(600, 600), {{"timescale", 48000}}, 48000, 48000},
        {"its own length", CMTimeMake(600, 600), {{"timescale", 25}, {"duration", qlonglong(30)}}, 25, 30},
        {"an unknown movie length", kCMTimeInvalid, {{"duration", 7}}, 0, 7},
        {"a length given as a fraction", CMTimeMake(600, 600), {{"timescale", 48000}, {"duration", 0.5}}, 48000, 48000},
    };
    for (const Case& c : cases) {
        BridgedSourceClip clip = clipLasting(c.movie);
        clip.audioTracksMetadata = {c.track};
        clip.videoTracksMetadata = {c.track};
        const ClipItemDescription description = describe(clip);
        // Both lists must have an entry before front() is called on them, as front() on an empty
        // vector is undefined.
        ASSERT_EQ(description.audioTracks->size(), 1u);
        ASSERT_EQ(description.videoTracks->size(), 1u);
        EXPECT_EQ(description.audioTracks->front().duration, Time(c.duration, c.timescale)) << c.name;
        EXPECT_EQ(description.videoTracks->front().duration, Time(c.duration, c.timescale)) << c.name;
        EXPECT_EQ(description.videoTracks->front().timescale, c.timescale) << c.name;
    }
}

TEST(MetadataJSONBridge, TrackValuesOfTheWrongKindAreAbsent) {
    BridgedSourceClip clip = clipLasting(CMTimeMake(50, 25));
    // The first track holds usable values, with the sample rate as a whole-valued double. In the
    // second each value is of the wrong kind: a number for the code, a sample rate with a
    // fraction, text for the bit depth and a boolean for the channels.
    clip.audioTracksMetadata = {
        QVariantMap{{"fourCC", "lpcm"},
                    {"codec", "Linear PCM"},
                    {"samplerate", 48000.0},
                    {"bitDepth", 24u},
                    {"channelCount", 2}},
        QVariantMap{{"fourCC", 1819304813}, {"samplerate", 44100.5}, {"bitDepth", "24"}, {"channelCount", true}},
    };
    clip.videoTracksMetadata = {
        QVariantMap{{"fourCC", "apch"},
                    {"codec", "Apple ProRes 422 (HQ)"},
                    {"sampleDuration", 1},
                    {"timescale", 25},
                    {"encodedSize", "{1440, 1080}"},
                    {"displaySize", "{1920.9, 1080}"},
                    {"colorSpace", "Rec. 709"},
                    {"alphaChannel", "NO"},
                    {"chromaSubsampling", "4:2:2"},
                    {"scanType", "Progressive"}},
        // Without a sample duration the rate cannot be stated: it is left out, and the clip is still written.
        QVariantMap{{"timescale", 25}, {"encodedSize", "{1440, 1080}"}, {"displaySize", "1920x1080"}},
        QVariantMap{{"encodedSize", QSizeF(1, 1)}, {"displaySize", "{inf, 1080}"}},
    };
    const ClipItemDescription description = describe(clip);
    const auto& audio = *description.audioTracks;
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0], PellixKit::AudioTrack("lpcm", "Linear PCM", 48000, Time(50, 25), 24, 2));
    // All the unusable values are absent, yet the track is still listed and takes its length from
    // the movie.
    EXPECT_EQ(audio[1], PellixKit::AudioTrack(std::nullopt, std::nullopt, std::nullopt, Time(50, 25)));

    const auto& video = *description.videoTracks;
    ASSERT_EQ(video.size(), 3u);
    EXPECT_EQ(video[0].encodedSize, (PellixKit::Size{1440, 1080}));
    EXPECT_EQ(video[0].displaySize, (PellixKit::Size{1920, 1080}));
    // The stored size is cut to 1920, but the ratio is worked out from the full 1920.9 by 1080.
    // From the cut size it would be 16:9.
    EXPECT_EQ(video[0].aspectRatio, JSONMetadataCoderWrapper::humanReadableAspectRatio({1920.9, 1080}));
    // One sample lasts 1 unit at 25 units per second, which gives 25 frames per second.
    EXPECT_EQ(video[0].frameRate, PellixKit::FrameRate(1, 25));
    EXPECT_EQ(video[0].frameRate->framePerSecond, 25.0f);
    EXPECT_EQ(video[0].colorSpace, "Rec. 709");
    EXPECT_EQ(video[0].scanType, "Progressive");
    EXPECT_FALSE(video[0].isRAW);
    EXPECT_EQ(video[1].aspectRatio, "4:3") << "a display size that does not read falls back to the encoded size";
    EXPECT_FALSE(video[1].displaySize);
    // The frame rate object is present with a value of 0, and the frames per second are absent
    // because dividing by that value would give no usable number.
    EXPECT_EQ(video[1].frameRate->value, 0);
    EXPECT_FALSE(video[1].frameRate->framePerSecond);
    // A QSizeF object is not accepted where text is expected, and neither is an infinite width.
    // With both sizes gone there is nothing to work out a ratio from.
    EXPECT_FALSE(video[2].encodedSize);
    EXPECT_FALSE(video[2].displaySize);
    EXPECT_FALSE(video[2].aspectRatio);
    EXPECT_EQ(video[2].frameRate, PellixKit::FrameRate(0, 25)) << "the movie's time scale";

    QTemporaryDir dir;
    BridgedConverter converter;
    converter.sourceClip = clip;
    EXPECT_TRUE(
        JSONMetadataCoderWrapper::writeJSONforConvertersLegacyTargetURL({converter}, fileURL(dir.filePath("m.json"))));
}

TEST(MetadataJSONBridge, TimecodeAndItsRangeComeFromTheStartTimecode) {
    BridgedSourceClip clip = clipLasting(CMTimeMake(525, 50));
    clip.startTimecode = timecode("01:00:00:00", kXQVKFrameRate25);
    // This value stands in the metadata so the test can tell whether the computed range takes its
    // place or leaves it.
    clip.metadata = metadataWith({{"Timecode Range", "replaced"}});
    ClipItemDescription description = describe(clip);
    // One hour at 25 frames per second is 3600 x 25 = 90000 frames.
    EXPECT_EQ(description.timecode,
              PellixKit::TimeCode(90000, PellixKit::FrameRate(1000, 25000), false, "01:00:00:00"));
    // 525/50 is 10.5 seconds, or 262.5 frames at 25 per second. The half frame is dropped, so the
    // end lies 262 frames after the start: 10 seconds and 12 frames.
    EXPECT_EQ(description.metaData.value("Timecode Range"), MetadataValue::string("01:00:00:00 - 01:00:10:12"));
    EXPECT_EQ(description.duration, Time(525, 50));

    clip.startTimecode = timecode("00:59:59;28", kXQVKFrameRate29_97);
    description = describe(clip);
    // Drop-frame counting skips two numbers in every minute except each tenth. 3599 s x 30 + 28 is
    // 107998; of the 59 minutes begun, 54 skip two numbers, so 108 are taken off, leaving 107890.
    EXPECT_EQ(description.timecode,
              PellixKit::TimeCode(107890, PellixKit::FrameRate(1001, 30000), true, "00:59:59;28"));

    // A timecode with neither frames nor a rate is treated as no timecode, so no range is computed
    // and the value from the metadata stays.
    clip.startTimecode = std::make_shared<XQVKTimeCodeDescription>(0, 0);
    description = describe(clip);
    EXPECT_FALSE(description.timecode);
    EXPECT_EQ(description.metaData.value("Timecode Range"), MetadataValue::string("replaced"));

    clip.startTimecode = timecode("01:00:00:00", kXQVKFrameRate25);
    // Now the start is good but the length is unknown. The timecode is still given, but the range
    // has no end to compute and the metadata value stays again.
    clip.movieDuration = kCMTimeInvalid;
    description = describe(clip);
    EXPECT_TRUE(description.timecode);
    EXPECT_FALSE(description.duration);
    EXPECT_EQ(description.metaData.value("Timecode Range"), MetadataValue::string("replaced"));
}

TEST(MetadataJSONBridge, MetadataKeysWithAndWithoutDisplayNames) {
    BridgedSourceClip clip = clipLasting(CMTimeMake(1, 1));
    // The entries cover keys with a display name, a key without one, a key that is left out in
    // both modes, and binary data.
    clip.metadata = metadataWith({{"reel", "A001"},
                                  {"camera", "B"},
                                  {"com.example.unknownKey", "kept"},
                                  {"videotrack.duration.seconds", "1"},
                                  {"thumbnail", QByteArray("\x01\x02")}});

    const ClipItemDescription plain = describe(clip, false);
    // Without display names the keys stay as they are. The thumbnail bytes 01 02 are kept as
    // base64 text, AQI=.
    EXPECT_EQ(plain.metaData.keys(), (QStringList{"camera", "com.example.unknownKey", "reel", "thumbnail"}));
    EXPECT_EQ(plain.metaData.value("thumbnail"), MetadataValue::string("AQI="));

    const ClipItemDescription named = describe(clip, true);
    // With display names, known keys are renamed and an unknown key keeps its own name. The
    // thumbnail is left out in this mode.
    EXPECT_EQ(named.metaData.keys(), (QStringList{"Camera", "Reel", "com.example.unknownKey"}));
    EXPECT_EQ(named.metaData.value("Reel"), MetadataValue::string("A001"));
}

TEST(MetadataJSONBridge, OnlyConvertersWithASourceClipAreDescribed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("metadata.json");
    BridgedConverter described, noClip;
    described.sourceClip = clipLasting(CMTimeMake(1, 1));
    // Has a destination but no source clip, so it must add nothing to the output, not even an
    // empty entry.
    noClip.destinationURL = fileURL("/out/other.mov");

    ASSERT_TRUE(JSONMetadataCoderWrapper::writeJSONforConvertersLegacyTargetURL({noClip, described}, fileURL(path)));
    // Of the two converters one is described, and a single description is written as an object
    // rather than an array.
    const QJsonObject object = readJSON(path).object();
    EXPECT_EQ(object.value("clipName").toString(), "A001C001");
    EXPECT_EQ(object.value("filePath").toString(), "/card/A001C001.mov");
    // The described converter has no destination URL, so the key is absent rather than present
    // with an empty value.
    EXPECT_FALSE(object.contains("destinationPath"));
    EXPECT_EQ(object.value("audioTracks"), QJsonArray()) << "present and empty";
    EXPECT_EQ(object.value("videoTracks"), QJsonArray());

    // With no clip at all the write still succeeds and replaces the earlier file with an empty
    // array.
    ASSERT_TRUE(JSONMetadataCoderWrapper::writeJSONforConvertersLegacyTargetURL({noClip}, fileURL(path)));
    EXPECT_EQ(readJSON(path).array(), QJsonArray());
}

TEST(MetadataJSONBridge, AClipThatCannotBeEncodedIsNamedAndTheOthersAreWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("metadata.json");
    ClipItemDescription good, bad;
    good.clipName = "A001C001";
    bad.clipName = "A001C002";
    bad.duration = Time(1, 1);
    // JSON has no way to write NaN, so this field makes the clip impossible to encode. It is set
    // directly, after the Time has been built from good numbers.
    bad.duration->seconds = std::numeric_limits<float>::quiet_NaN();

    Platform::ErrorRef error;
    // The bad clip comes first, so the test would notice if encoding stopped at the first failure.
    // The result is false even though a file is written: false means that at least one clip is
    // lacking, and the error names it.
    EXPECT_FALSE(writeClipDescriptions({bad, good}, fileURL(path), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains("“A001C002”")) << error->localizedDescription().toStdString();
    EXPECT_TRUE(error->localizedDescription().contains(path)) << error->localizedDescription().toStdString();
    // One clip is left, so the file holds that clip as a bare object.
    EXPECT_EQ(readJSON(path).object().value("clipName").toString(), "A001C001");

    // When no clip can be encoded, the file already there stays as it was.
    error.reset();
    EXPECT_FALSE(writeClipDescriptions({bad}, fileURL(path), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains("“A001C002”"));
    // Reads the content of the first write. An empty array here would mean that the failed write
    // had replaced the file.
    EXPECT_EQ(readJSON(path).object().value("clipName").toString(), "A001C001");
    // Hidden entries are included, so a temporary file left by either write would be found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"metadata.json"});
}
