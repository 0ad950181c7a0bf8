/*
 * Turns file converters into metadata JSON and an ALE log, then reads both back and compares them
 * with known source clips. The fixture makes a movie with pictures, two stereo tracks and a
 * timecode, and a WAV file with sound alone. It remuxes both and hands the resulting pair of
 * converters to each test. Their order matters: index 0 is the movie, index 1 the song, and the
 * ALE header takes its rate from the last one. The converters are filled in by hand and never
 * started, so the adapters see just what the helpers stored.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "Frameworks/XQVK/XQVKMediaDescriptionUtils.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Vano/Pipeline/XQVanoBridgeAdapters.h"
#include "tests/Frameworks/XQVK/XQVKTestHelpers.h"
#include "tests/Vellorin_Server/BridgeTestRecords.h"
#include "tests/support/MediaMaker.h"

namespace {

// The per-track maps the command line stores on its source clips before it converts.
QVariantList audioTrackMaps(const XQVKMovieReaderPtr& reader) {
    // One map per sound track, in the reader's order; the numbers come from the track's stream
    // description and the names from the kit's readable-name helpers.
    QVariantList maps;
    for (const auto& track : reader->findTracksOfType(kXQVKMediaTypeSound)) {
        const auto description = std::dynamic_pointer_cast<XQVKAudioDescription>(track->trackMediaDescription());
        const AudioStreamBasicDescription& asbd = description->asbd();
        maps << QVariantMap{{"fourCC", NSStringFromFourCC(asbd.mFormatID)},
                            {"codec", XQVKMediaDescriptionUtils::readableNameForAudioFormat(asbd.mFormatID)},
                            {"timescale", track->timeScale()},
                            {"duration", qlonglong(track->trackDuration())},
                            {"bitDepth", asbd.mBitsPerChannel},
                            {"channelCount", asbd.mChannelsPerFrame},
                            {"samplerate", asbd.mSampleRate}};
    }
    return maps;
}

// Writes a size as text in braces: 320 by 160 becomes "{320, 160}".
QString sizeText(const QSizeF& size) { return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height()); }

QVariantList videoTrackMaps(const XQVKMovieReaderPtr& reader) {
    QVariantList maps;
    // A clip without pictures skips the loop and yields an empty list, which the song's JSON shows
    // as an empty videoTracks array.
    for (const auto& track : reader->findTracksOfType(kXQVKMediaTypeVideo)) {
        const auto description = std::dynamic_pointer_cast<XQVKVideoDescription>(track->trackMediaDescription());
        maps << QVariantMap{
            {"fourCC", NSStringFromFourCC(description->codec())},
            {"codec", XQVKMediaDescriptionUtils::readableNameForVideoCodec(description->codec())},
            {"sampleDuration", qlonglong(description->sampleDuration())},
            {"timescale", track->timeScale()},
            {"duration", qlonglong(track->trackDuration())},
            {"encodedSize", sizeText(description->encodedSize())},
            {"displaySize", sizeText(description->displaySize())},
            {"colorSpace",
             XQVKMediaDescriptionUtils::readableColorSpace(
                 description->colorPrimaries(), description->colorTransferFunction(), description->colorMatrix())},
            {"alphaChannel", XQVKVideoFormatMatrix::codecSupportsAlpha(description->codec()) ? "YES" : "NO"},
            {"chromaSubsampling", XQVKVideoFormatMatrix::chromaSubsamplingForCodec(description->codec())},
            {"scanType", XQVKMediaDescriptionUtils::readableInterlacingStyle(track->interlacingStyle())}};
    }
    return maps;
}

// Converts the clip with the kit's reader and writer (a remux into a QuickTime movie) and returns the file
// converter of that conversion, its source clip filled in as the command line fills it.
XQVanoFileConverterPtr convert(const XQVKClipItemPtr& item, const QString& destination, int audioChannels) {
    const XQVKMovieReaderPtr reader = XQVKMovieReader::movieReaderForSourceClip(item);
    // ADD_FAILURE records the problem without returning, because gtest's ASSERT macros work only
    // in functions returning void. The null result is then caught by the assertion at the end of
    // SetUp.
    if (!reader) {
        ADD_FAILURE() << "cannot read " << item->clipURL().toString().toStdString();
        return nullptr;
    }
    Platform::ErrorRef error;
    // A failed remux is recorded but does not stop here; the converter is still built. The message
    // is guarded because error stays null on success.
    EXPECT_TRUE(KitTest::remux(reader, 0, destination, &error))
        << (error ? error->localizedDescription().toStdString() : "");

    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(item);
    clip->setMetadata(reader->metadata());
    clip->setMovieDuration(reader->movieDuration());
    // The WAV file has no video track, so its clip keeps the sizes it was created with; the ALE
    // test sees them as 0x0.
    if (const auto video = reader->findTrackOfType(kXQVKMediaTypeVideo)) {
        const auto description = std::dynamic_pointer_cast<XQVKVideoDescription>(video->trackMediaDescription());
        clip->setDisplaySize(description->displaySize());
        clip->setEncodedSize(description->encodedSize());
    }
    clip->setAudioTracksMetadata(audioTrackMaps(reader));
    clip->setVideoTracksMetadata(videoTrackMaps(reader));

    // Nothing calls start() on this converter. The remux above has already written the
    // destination, and the setters describe that result.
    auto converter = std::make_shared<XQVanoFileConverter>();
    converter->setSourceClip(clip);
    converter->setDestinationURL(QUrl::fromLocalFile(destination));
    converter->setMetadata(reader->metadata());
    // The value passed is a count of channels: the movie's two stereo tracks give 4, which the ALE
    // log spells A1A2A3A4, and the song gives 2.
    converter->setAudioTrackCount(audioChannels);
    return converter;
}

// The checks are EXPECTs because the function returns a value. If the bytes are not a JSON array,
// the result is an empty array, so callers that need entries must check its size.
QJsonArray readArray(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(document.isArray()) << bytes.toStdString();
    return document.array();
}

QJsonObject size(int width, int height) { return {{"width", width}, {"height", height}}; }

class BridgeAdapters : public ::testing::Test {
protected:
    // Runs before each test, so each one gets its own folder, remuxes and converters. Ten frames
    // at 25 a second make the 0.4 seconds that the tests expect.
    void SetUp() override {
        TestSupport::ClipSpec movie;
        movie.width = 320;
        movie.height = 160;
        movie.frames = 10;
        movie.audioTracks = 2;
        movie.timecode = "01:00:00:00";
        moviePath = TestSupport::makeClip(movie);
        ASSERT_FALSE(moviePath.isEmpty());

        TestSupport::ClipSpec sound;
        sound.videoCodec = "";
        sound.container = "wav";
        sound.extraArgs = {"-t", "0.5"};
        // The copy gives the song a known base name and an upper-case extension; the JSON test
        // expects its format to read "Audio (WAV)".
        songPath = dir.filePath("song.WAV");
        ASSERT_TRUE(QFile::copy(TestSupport::makeClip(sound), songPath));
        // The folder has to exist before the conversions below write into it.
        ASSERT_TRUE(QDir(dir.path()).mkdir("out"));

        converters = {
            convert(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(moviePath)), dir.filePath("out/movie.mov"), 4),
            convert(XQVKAudioClipItem::clipItemWithURL(QUrl::fromLocalFile(songPath)), dir.filePath("out/song.mov"),
                    2)};
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use both
        // converters without checking for null.
        ASSERT_TRUE(converters[0] && converters[1]);
    }

    // QTemporaryDir deletes its folder when destroyed, so the paths under it last no longer than
    // the fixture.
    QTemporaryDir dir;
    QString moviePath, songPath;
    std::vector<XQVanoFileConverterPtr> converters;
};

}  // namespace

TEST_F(BridgeAdapters, MetadataJSONOfTwoConvertedClips) {
    // The conversions really happened: ffprobe sees the remuxed tracks.
    const TestSupport::ProbeResult movieOut = TestSupport::probe(dir.filePath("out/movie.mov"));
    // The counts show that the remux keeps the movie's two sound tracks apart instead of mixing
    // them.
    ASSERT_TRUE(movieOut.ok) << movieOut.error.toStdString();
    EXPECT_EQ(movieOut.streamsOfType("video").size(), 1u);
    EXPECT_EQ(movieOut.streamsOfType("audio").size(), 2u);
    EXPECT_EQ(TestSupport::probe(dir.filePath("out/song.mov")).streamsOfType("audio").size(), 1u);

    const QString path = dir.filePath("metadata.json");
    Platform::ErrorRef error;
    ASSERT_TRUE(XQVanoBridgeAdapters::writeJSONforConvertersLegacyTargetURLUseDisplayNamesForKeys(
        converters, QUrl::fromLocalFile(path), false, &error))
        << error->localizedDescription().toStdString();
    const QJsonArray clips = readArray(path);
    ASSERT_EQ(clips.size(), 2);

    const QJsonObject movie = clips[0].toObject();
    EXPECT_EQ(movie["clipName"], QFileInfo(moviePath).completeBaseName());
    EXPECT_EQ(movie["filePath"], moviePath);
    EXPECT_EQ(movie["destinationPath"], dir.filePath("out/movie.mov"));
    EXPECT_EQ(movie["format"], "MOV");
    EXPECT_EQ(movie["duration"]["seconds"], 0.4) << "written at single precision";
    // One hour at 25 frames a second is 3600 x 25 = 90000 frames. The rate is held as a frame
    // duration: 1000 units of a 25000 timescale, so 25000 / 1000 = 25.
    EXPECT_EQ(movie["timecode"].toObject(),
              (QJsonObject{{"frameCount", 90000},
                           {"frameRate", QJsonObject{{"value", 1000}, {"timescale", 25000}, {"framePerSecond", 25}}},
                           {"drop", false},
                           {"string", "01:00:00:00"}}));
    const QJsonArray videoTracks = movie["videoTracks"].toArray();
    ASSERT_EQ(videoTracks.size(), 1);
    // 320 / 160 = 2, written with one decimal.
    EXPECT_EQ(videoTracks[0]["aspectRatio"], "2.0:1");
    EXPECT_EQ(videoTracks[0]["encodedSize"], size(320, 160));
    EXPECT_EQ(videoTracks[0]["displaySize"], size(320, 160));
    EXPECT_EQ(videoTracks[0]["fourCC"], "avc1");
    EXPECT_EQ(videoTracks[0]["frameRate"]["framePerSecond"], 25);
    EXPECT_EQ(videoTracks[0]["duration"]["seconds"], 0.4);
    const QJsonArray audioTracks = movie["audioTracks"].toArray();
    ASSERT_EQ(audioTracks.size(), 2);
    for (const QJsonValue& track : audioTracks) {
        EXPECT_EQ(track["sampleRate"], 48000);
        EXPECT_EQ(track["channelCount"], 2);
        EXPECT_EQ(track["bitDepth"], 16);
        EXPECT_EQ(track["fourCC"], "lpcm");
    }
    // 0.4 seconds at 25 frames a second: ten frames after the start.
    EXPECT_EQ(movie["metaData"]["Timecode Range"], "01:00:00:00 - 01:00:00:10");

    const QJsonObject song = clips[1].toObject();
    EXPECT_EQ(song["format"], "Audio (WAV)");
    EXPECT_EQ(song["filePath"], songPath);
    EXPECT_EQ(song["videoTracks"], QJsonArray());
    EXPECT_EQ(song["audioTracks"].toArray().size(), 1);
    // Without a timecode the keys are left out altogether, while the ALE log writes 00:00:00:00
    // for the same clip.
    EXPECT_FALSE(song.contains("timecode"));
    EXPECT_FALSE(song["metaData"].toObject().contains("Timecode Range"));
    // Inside metaData the timecode is a plain string, unlike the object of the same name at the
    // top level.
    EXPECT_EQ(movie["metaData"]["timecode"], "01:00:00:00");
}

// Writes the same converters twice, differing just in the display-name flag, and compares the
// movie's metaData: keys change, values stay.
TEST_F(BridgeAdapters, MetadataJSONWithDisplayNames) {
    const QString plainPath = dir.filePath("plain.json"), namedPath = dir.filePath("named.json");
    ASSERT_TRUE(XQVanoBridgeAdapters::writeJSONforConvertersLegacyTargetURLUseDisplayNamesForKeys(
        converters, QUrl::fromLocalFile(plainPath), false));
    ASSERT_TRUE(XQVanoBridgeAdapters::writeJSONforConvertersLegacyTargetURLUseDisplayNamesForKeys(
        converters, QUrl::fromLocalFile(namedPath), true));
    // Both objects are const, so asking for a missing key returns an undefined value. On a
    // non-const QJsonObject the operator would insert the key and upset the size comparison below.
    const QJsonObject plain = readArray(plainPath)[0].toObject()["metaData"].toObject();
    const QJsonObject named = readArray(namedPath)[0].toObject()["metaData"].toObject();
    EXPECT_EQ(named["Timecode"], "01:00:00:00");
    EXPECT_EQ(named["Timecode"], plain["timecode"]);
    EXPECT_EQ(named["Source Name"], plain["sourcename"]);
    EXPECT_FALSE(named.contains("timecode"));
    EXPECT_EQ(named["Encoder"], plain["encoder"]);
    EXPECT_FALSE(named.contains("encoder"));
    EXPECT_EQ(named["Timecode Range"], "01:00:00:00 - 01:00:00:10");
    // Equal sizes show that renaming neither drops an entry nor leaves the old key beside the new
    // one.
    EXPECT_EQ(named.size(), plain.size());
}

TEST_F(BridgeAdapters, ALELogOfTwoConvertedClips) {
    // SetUp creates "out" but not "logs", so this succeeds only if the writer creates the missing
    // folder itself.
    const QString path = dir.filePath("logs/batch-2024-05-01 10-00-00.ale");
    Platform::ErrorRef error;
    ASSERT_TRUE(XQVanoBridgeAdapters::writeALEFileForToError(converters, QUrl::fromLocalFile(path), &error))
        << error->localizedDescription().toStdString();
    const QStringList lines = BridgeTest::linesOf(path);
    // The movie runs at 25, yet the header says 29.97 because the song comes last.
    // QStringList::value returns an empty string for a missing line, so a short file fails here
    // without an out-of-range access.
    EXPECT_EQ(lines.value(4), "FPS\t29.97") << "the last clip's timecode has no rate";
    EXPECT_EQ(lines.size(), 13) << "two data lines and the final line feed";
    // Each row gives a column with the movie's value first and the song's second. The movie ends
    // ten frames after its start. The song has no picture size, and 0 / 0 in floating point gives
    // the "nan" of its aspect ratio.
    const std::pair<const char*, QStringList> columns[] = {
        {"Name", {"movie", "song"}},
        {"Tape", {"movie", "song"}},
        {"Source File", {moviePath, songPath}},
        {"Start", {"01:00:00:00", "00:00:00:00"}},
        {"End", {"01:00:00:10", "00:00:00:00"}},
        {"Resolution", {"320x160", "0x0"}},
        {"Aspect Ratio", {"2.0:1", "nan:1"}},
        {"Tracks", {"VA1A2A3A4", "VA1A2"}},
        {"Reel", {"", ""}},
    };
    for (const auto& [column, values] : columns) {
        EXPECT_EQ(BridgeTest::aleField(lines, 0, column), values[0]) << column;
        EXPECT_EQ(BridgeTest::aleField(lines, 1, column), values[1]) << column;
    }
}
