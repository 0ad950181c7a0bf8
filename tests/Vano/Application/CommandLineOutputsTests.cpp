// The command line's outputs called directly: the metadata file (JSON or the "xqvl" XML by extension), the ALE
// log of a batch, thumbnails (requests, names, sizes, rotation, colour levels) and their report lines.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <mutex>

#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Vano/Application/XQVanoCommandLineOutputs.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestSupport.h"

using Outputs = XQVanoCommandLineOutputs;
using Request = XQVanoCommandLineOutputs::ThumbnailRequest;

namespace {

// The lines a run printed, by stream.
struct Lines {
    // Guards both lists so that the printer can be called from several threads. The tests read the
    // lists without it, which is right only once the call under test has returned.
    std::mutex mutex;
    QStringList out, err;

    // The printer holds a pointer to this object, so the Lines must outlive every call made
    // through it. Each test keeps it as a local variable declared before the call.
    XQVanoLinePrinter printer() {
        return [this](XQVanoOutputStream stream, const QString& line) {
            std::lock_guard lock(mutex);
            (stream == XQVanoOutputStream::standardError ? err : out) << line;
        };
    }
};

// Gives an empty string when the file cannot be opened, so a missing file and an empty one look
// the same to the caller.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A source clip and converter as the command line builds them: reader facts, track maps and the metadata.
XQVanoFileConverterPtr converterFor(const XQVKClipItemPtr& item, const QUrl& destination, int audioChannels = 0) {
    // The reader can be null, for example for a path with no movie behind it. The clip then gets
    // an empty metadata container and no track facts, and the converter is still built.
    const XQVKMovieReaderPtr reader = XQVKMovieReader::movieReaderForSourceClip(item);
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(item);
    clip->setMetadata(reader && reader->metadata() ? reader->metadata() : XQMetadataContainer::container());
    if (reader) {
        clip->setMovieDuration(reader->movieDuration());
        if (const auto video = reader->findTrackOfType(kXQVKMediaTypeVideo)) {
            // The track hands out its description by a general type, and the two sizes exist only
            // on the video one, hence the cast.
            const auto description = std::dynamic_pointer_cast<XQVKVideoDescription>(video->trackMediaDescription());
            clip->setDisplaySize(description->displaySize());
            clip->setEncodedSize(description->encodedSize());
        }
        // The track maps come from the same functions the command line class offers, so tests that
        // write files through this helper exercise them too.
        clip->setAudioTracksMetadata(Outputs::audioTracksMetadataForMovieReader(reader));
        clip->setVideoTracksMetadata(Outputs::videoTracksMetadataForMovieReader(reader));
    }
    auto converter = std::make_shared<XQVanoFileConverter>();
    converter->setSourceClip(clip);
    converter->setDestinationURL(destination);
    // The converter gets a copy, as its metadata is meant to be changed without touching the
    // clip's. This relies on the clip having a container, which is why an empty one was set above
    // when the reader gave none.
    converter->setMetadata(clip->metadata()->copy());
    // The number of channels the ALE log is to show: 0 gives "V", 2 gives "VA1A2". It is set by
    // the test and not taken from the sound in the movie.
    converter->setAudioTrackCount(audioChannels);
    return converter;
}

XQVanoFileConverterPtr converterForPath(const QString& path, const QUrl& destination, int audioChannels = 0) {
    return converterFor(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)), destination, audioChannels);
}

// A clip of one flat grey: luma at the level given, chroma neutral (128), H.264 4:2:0 tagged BT.709 at the
// given range ("tv" or "pc").
QString flatClip(const QString& folder, int luma, const QString& range) {
    // Level and range are both part of the name, so clips for several cases can lie in one folder
    // without one replacing another.
    const QString path = QDir(folder).filePath(QStringLiteral("flat-%1-%2.mov").arg(luma).arg(range));
    // The filter writes the plane values directly after the conversion to 4:2:0, so the luma code
    // in the file is the number asked for and not the result of a colour conversion. The tags only
    // say how the code is to be read.
    const bool made = TestSupport::runFFmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x36:r=25", "-frames:v", "3",
                                              "-vf", QStringLiteral("format=yuv420p,lutyuv=y=%1:u=128:v=128").arg(luma),
                                              "-c:v", "libx264", "-color_range", range, "-colorspace", "bt709",
                                              "-color_primaries", "bt709", "-color_trc", "bt709", path});
    return made ? path : QString();
}

// A clip of ten seconds at ten frames a second, small enough to decode at once.
QString tenSecondClip() {
    // 100 frames at 10 a second make the 10 s that the progress and interval cases are worked out
    // from. There is no sound, so the picture is the only track.
    TestSupport::ClipSpec spec;
    spec.width = 64;
    spec.height = 36;
    spec.rate = "10";
    spec.frames = 100;
    spec.audioChannels = 0;
    return TestSupport::makeClip(spec);
}

// Count and interval keep their defaults, with which a run gives a single image, number 0. Tests
// set further options on the result.
XQVanoThumbnailOptions thumbnailsInto(const QString& folder) {
    XQVanoThumbnailOptions options;
    options.destinationURL = QUrl::fromLocalFile(folder);
    return options;
}

// Hidden files are listed too, so an unfinished image left under a dotted name would be counted.
QStringList pngNames(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files | QDir::Hidden, QDir::Name);
}

QString jsonField(const QString& line, const QString& key) {
    // The value is a run of plain characters or of a backslash with the character after it, so an
    // escaped quote does not end it. The result is still escaped, and it is empty if the key is
    // missing or its value is not a string.
    const QRegularExpression field(QStringLiteral("\"%1\": \"((?:[^\"\\\\]|\\\\.)*)\"").arg(key));
    return field.match(line).captured(1);
}

}  // namespace

// --- Report lines

TEST(CommandLineOutputLines, NamesFromOutsideCannotBreakALine) {
    QTemporaryDir dir;
    // A quote, a backslash and a tab each have to be escaped in JSON. Put unescaped into the line,
    // any one of them would make it unreadable to a parser.
    const QString folder = dir.filePath("a \"quoted\" \\ folder\tname");
    QFile blocker(folder);  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString target = folder + "/meta.xml";
    Lines lines;
    // The list of converters is empty, yet the writer still tries to make the file and reports the
    // failure, so the path alone decides the outcome.
    EXPECT_FALSE(Outputs::writeXMLforConvertersToFile({}, QUrl::fromLocalFile(target), false, false, lines.printer()));
    ASSERT_EQ(lines.out.size(), 1);
    QJsonParseError error;
    // The first seven characters are "ERROR: ", and the rest has to parse as one JSON object.
    const QJsonDocument document = QJsonDocument::fromJson(lines.out.first().mid(7).toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << lines.out.first().toStdString();
    // Compared after parsing, so the path has to come back exactly as it was given, special
    // characters included.
    EXPECT_EQ(document.object().value("destination").toString(), target);
    EXPECT_EQ(document.object().value("action").toString(), "writeMetadataFile");
}

// --- Metadata output

TEST(CommandLineMetadata, ExtensionChoosesJSONOrXML) {
    const QString movie = TestSupport::makeClip({});
    ASSERT_FALSE(movie.isEmpty());
    QTemporaryDir dir;
    const std::vector<XQVanoFileConverterPtr> converters = {
        converterForPath(movie, QUrl::fromLocalFile(dir.filePath("out/movie.mov")))};
    struct Case {
        const char* name;
        bool json;
    };
    // Only the last extension counts, and its case does not matter. "meta.json.txt" is therefore
    // XML, as is a name with no extension at all.
    for (const Case& c : {Case{"meta.JSON", true}, Case{"meta.json", true}, Case{"meta.xml", false},
                          Case{"meta", false}, Case{"meta.json.txt", false}}) {
        Lines lines;
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(
            Outputs::writeXMLforConvertersToFile(converters, QUrl::fromLocalFile(path), false, false, lines.printer()))
            << c.name;
        // Success is silent for the metadata file, unlike the ALE log, which announces itself with
        // a status line.
        EXPECT_TRUE(lines.out.isEmpty() && lines.err.isEmpty()) << c.name;
        const QString text = readText(path);
        if (c.json) {
            QJsonParseError error;
            QJsonDocument::fromJson(text.toUtf8(), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << c.name;
        } else {
            QXmlStreamReader reader(text);
            ASSERT_TRUE(reader.readNextStartElement()) << c.name;
            EXPECT_EQ(reader.name(), QLatin1String("xqvl")) << c.name;
        }
    }
}

// Builds one clip of each kind that has its own part in the XML, entirely in memory. The paths
// need not exist, because no reader is opened and the document depends only on the items and their
// metadata.
TEST(CommandLineMetadata, XMLDocumentHoldsClipsMetadataSpansAndSidecars) {
    QTemporaryDir dir;
    const auto plainItem = XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile("/media/A001.mov"));
    const auto timeline = std::make_shared<XQVKTimelineClipItem>();
    timeline->addSourceClipToTimeline(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile("/media/S1.mov")));
    timeline->addSourceClipToTimeline(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile("/media/S2.mov")));
    const auto mts = XQVKMTSClipItem::clipItemWithURL(QUrl::fromLocalFile("/card/00001.MTS"));
    // The joined files are those after the first. The clip's own file, 00001.MTS, appears as the
    // base clip and not among the spans.
    mts->setJoinURLs({QUrl::fromLocalFile("/card/00002.MTS"), QUrl::fromLocalFile("/card/00003.MTS")});
    const auto mxf = XQVKMXFClipItem::clipItemWithURL(QUrl::fromLocalFile("/card/V01.MXF"));
    mxf->setSidecarURLs({QUrl::fromLocalFile("/card/A01.MXF")});

    std::vector<XQVanoFileConverterPtr> converters;
    for (const XQVKClipItemPtr& item : std::vector<XQVKClipItemPtr>{plainItem, timeline, mts, mxf}) {
        auto clip = std::make_shared<XQVanoSourceClipItem>();
        clip->setClipitem(item);
        auto metadata = XQMetadataContainer::container();
        // The ampersand and the angle brackets have to be escaped in XML. Reading the value back
        // unchanged at the end shows that they were.
        metadata->addValue(std::make_shared<XQMetadataItemString>("reel", "mxf", "A001 & <B>"));
        metadata->addValue(std::make_shared<XQMetadataItemNumber>("videotrack.encodedSize.width", "videotrack", 64));
        clip->setMetadata(metadata);
        auto converter = std::make_shared<XQVanoFileConverter>();
        converter->setSourceClip(clip);
        converter->setDestinationURL(QUrl::fromLocalFile("/out/" + item->clipName() + ".mov"));
        converters.push_back(converter);
    }
    converters.push_back(std::make_shared<XQVanoFileConverter>());  // no source clip: no entry

    // The flag alone decides about "outputClip": the converters have their destinations in both
    // rounds, yet the attribute must be missing when there is no preset.
    for (const bool hasPreset : {false, true}) {
        QXmlStreamReader reader(Outputs::metadataXMLForConverters(converters, hasPreset));
        QStringList clipItems, outputClips, spans, sidecars, keys, values;
        int spannedGroups = 0;
        ASSERT_TRUE(reader.readNextStartElement());
        ASSERT_EQ(reader.name(), QLatin1String("xqvl"));
        while (!reader.atEnd()) {
            if (!reader.readNext() || !reader.isStartElement()) continue;
            // Taken before anything else is read, because readElementText() below moves the reader
            // on to the end of the element.
            const auto attributes = reader.attributes();
            if (reader.name() == QLatin1String("clipItem")) {
                clipItems << attributes.value("baseClip").toString();
                if (attributes.hasAttribute("outputClip")) outputClips << attributes.value("outputClip").toString();
            } else if (reader.name() == QLatin1String("spannedItems")) {
                ++spannedGroups;
            } else if (reader.name() == QLatin1String("spanItem")) {
                // The order is turned into a string of its own first, and the text is read after
                // it, which leaves the reader at the end tag.
                const QString order = attributes.value("sortOrder").toString();
                spans << order + ":" + reader.readElementText();
            } else if (reader.name() == QLatin1String("sidecarItem")) {
                EXPECT_EQ(attributes.value("essence"), QLatin1String("audio"));
                sidecars << reader.readElementText();
            } else if (reader.name() == QLatin1String("item")) {
                keys << attributes.value("key").toString();
                values << reader.readElementText();
            }
        }
        ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        EXPECT_EQ(clipItems, QStringList({"/media/A001.mov", "/media/S1.mov", "/card/00001.MTS", "/card/V01.MXF"}));
        // Four and not five, since the converter without a source clip gives no entry.
        EXPECT_EQ(outputClips.size(), hasPreset ? 4 : 0);
        if (hasPreset) {
            EXPECT_EQ(outputClips.first(), "/out/A001.mov");
        }
        // The timeline's two sources; the joined MTS file's empty timeline group, then its joined files.
        EXPECT_EQ(spannedGroups, 3);
        // The numbers start again at 1 in each group, so "1:" appears once for the timeline and
        // once for the joined files.
        EXPECT_EQ(spans, QStringList({"1:/media/S1.mov", "2:/media/S2.mov", "1:/card/00002.MTS", "2:/card/00003.MTS"}));
        EXPECT_EQ(sidecars, QStringList({"/card/A01.MXF"}));
        // Once for each of the four clips, so the key is neither lost nor written twice for a clip
        // with spans or sidecars.
        EXPECT_EQ(keys.count("videotrack.encodedSize.width"), 4);
        EXPECT_TRUE(values.contains("A001 & <B>"));
    }
}

// A clip can be part of a batch without having a converter. It still has to be described in the
// metadata file, in its own place and with its own metadata, but without naming an output.
TEST(CommandLineMetadata, EveryClipIsDescribedWithOrWithoutAnOutputFile) {
    auto named = std::make_shared<XQVanoSourceClipItem>();
    named->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile("/media/A.mov")));
    auto unnamed = std::make_shared<XQVanoSourceClipItem>();
    unnamed->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile("/media/B.mov")));
    unnamed->metadata()->addValue(std::make_shared<XQMetadataItemString>("reel", "mxf", "B001"));
    auto built = std::make_shared<XQVanoFileConverter>();
    built->setSourceClip(named);  // the builder gives its converter a copy of the clip
    built->setDestinationURL(QUrl::fromLocalFile("/out/A.mov"));

    // The order comes from the list of clips, not from the converters. The clip with no converter
    // is placed first, so appending the missing ones at the end would fail this test.
    const auto converters = Outputs::convertersDescribingClips({unnamed, named}, {built});
    ASSERT_EQ(converters.size(), 2u);
    // Compares pointers: the converter that was passed in is used again, found through its clip,
    // and not replaced by a new one.
    EXPECT_EQ(converters[1], built);
    EXPECT_TRUE(converters[0]->sourceClip()->isEqual(*unnamed));
    // The converter made for the other clip has no destination, which is what keeps "outputClip"
    // out of its entry even though the preset flag is set below.
    EXPECT_TRUE(converters[0]->destinationURL().isEmpty());
    const QString xml = QString::fromUtf8(Outputs::metadataXMLForConverters(converters, true));
    EXPECT_LT(xml.indexOf("baseClip=\"/media/B.mov\""), xml.indexOf("baseClip=\"/media/A.mov\""));
    EXPECT_EQ(xml.count("outputClip="), 1);
    EXPECT_TRUE(xml.contains(">B001<"));
}

// Checks the track maps against ffprobe's view of the same file instead of fixed numbers where it
// can, so both sides follow the clip if its specification changes.
TEST(CommandLineMetadata, TrackMapsAgreeWithFFprobe) {
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.audioTracks = 2;
    spec.audioChannels = 3;
    const QString path = TestSupport::makeClip(spec);
    ASSERT_FALSE(path.isEmpty());
    const TestSupport::ProbeResult probe = TestSupport::probe(path);
    ASSERT_TRUE(probe.ok);
    const auto reader =
        XQVKMovieReader::movieReaderForSourceClip(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
    ASSERT_TRUE(reader);

    const QVariantList video = Outputs::videoTracksMetadataForMovieReader(reader);
    ASSERT_EQ(video.size(), 1);
    const QVariantMap track = video.first().toMap();
    // The count is exact, so a key added to or removed from the map has to be matched here.
    EXPECT_EQ(track.keys().size(), 11);
    EXPECT_EQ(track["fourCC"], "avc1");
    // In these maps a size is text in the form "{width, height}", while the JSON file has an
    // object with two numbers.
    EXPECT_EQ(track["encodedSize"], "{320, 180}");
    EXPECT_EQ(track["displaySize"], "{320, 180}");
    // One picture lasts sampleDuration units and a second has timescale units, so their quotient
    // is the frame rate: a timescale of 25000 with a sample duration of 1000 would be 25.
    EXPECT_DOUBLE_EQ(track["timescale"].toDouble() / track["sampleDuration"].toDouble(),
                     probe.first("video")->frameRate());
    // The duration is counted in timescale units as well, so dividing by the timescale gives
    // seconds, here 0.4.
    EXPECT_NEAR(track["duration"].toDouble() / track["timescale"].toDouble(), 0.4, 0.001);
    EXPECT_EQ(track["alphaChannel"], "NO");

    const QVariantList audio = Outputs::audioTracksMetadataForMovieReader(reader);
    const auto probed = probe.streamsOfType("audio");
    ASSERT_EQ(audio.size(), int(probed.size()));
    for (int i = 0; i < audio.size(); ++i) {
        const QVariantMap map = audio[i].toMap();
        EXPECT_EQ(map["fourCC"], "lpcm");
        EXPECT_EQ(map["channelCount"].toInt(), probed[i].channels);
        EXPECT_EQ(map["samplerate"].toDouble(), probed[i].sampleRate);
        EXPECT_EQ(map["bitDepth"].toInt(), 16);
    }
}

// The JSON and the XML form fail in the same way: the call returns false and prints one line on
// standard output, which is where the ALE writer prints its success and not its failure.
TEST(CommandLineMetadata, UnwritableFileGivesAnErrorLineNamingIt) {
    QTemporaryDir dir;
    const QString movie = TestSupport::makeClip({});
    ASSERT_FALSE(movie.isEmpty());
    const std::vector<XQVanoFileConverterPtr> converters = {converterForPath(movie, QUrl())};
    // A regular file stands where a folder is needed.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const char* name : {"file/meta.xml", "file/meta.json"}) {
        Lines lines;
        const QString path = dir.filePath(name);
        EXPECT_FALSE(
            Outputs::writeXMLforConvertersToFile(converters, QUrl::fromLocalFile(path), true, false, lines.printer()))
            << name;
        ASSERT_EQ(lines.out.size(), 1) << name;
        EXPECT_TRUE(lines.err.isEmpty());
        const QString line = lines.out.first();
        EXPECT_TRUE(line.startsWith("ERROR: {")) << line.toStdString();
        // The printer is given the line with its line feed, so whoever receives it must not add
        // another.
        EXPECT_TRUE(line.endsWith("}\n"));
        EXPECT_EQ(jsonField(line, "destination"), path);
        EXPECT_TRUE(jsonField(line, "errorDescription").contains(path)) << line.toStdString();
        QJsonParseError error;
        // Seven characters are skipped for "ERROR: ". The line feed at the end is white space to
        // the JSON parser and does no harm.
        QJsonDocument::fromJson(line.mid(7).toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
}

// Both writers have to refuse a target that is one of the batch's own sources, whether it is named
// directly or reached through a link. Opening it for writing would empty the source before
// anything could be converted.
TEST(CommandLineOutputs, ASourceOfTheBatchIsNeverWrittenOver) {
    QTemporaryDir dir;
    TestSupport::ClipSpec spec;
    spec.width = 64;
    spec.height = 36;
    const QString source = dir.filePath("A001.mov");
    ASSERT_TRUE(QFile::copy(TestSupport::makeClip(spec), source));
    const QString link = dir.filePath("link.xml");
    // The link has an extension that suits a metadata file and a path unlike the source's.
    // Comparing path strings would not recognise it; the file behind it has to be compared.
    ASSERT_TRUE(QFile::link(source, link));
    // The contents are taken before the writers run, for the comparison at the end.
    const QByteArray before = [&] {
        QFile file(source);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const std::vector<XQVanoFileConverterPtr> converters = {
        converterForPath(source, QUrl::fromLocalFile(dir.filePath("out/A001.mov")))};
    // The lines start afresh for each target. The metadata writer adds one to standard output and
    // the ALE writer one to standard error, so each stream must hold exactly one.
    for (const QString& target : {source, link}) {
        Lines lines;
        EXPECT_FALSE(Outputs::writeXMLforConvertersToFile(converters, QUrl::fromLocalFile(target), false, true,
                                                          lines.printer()));
        ASSERT_EQ(lines.out.size(), 1);
        EXPECT_TRUE(lines.out.first().startsWith("ERROR: ")) << lines.out.first().toStdString();
        // The message names the path the user gave, so for the link it shows the link and not the
        // source behind it.
        EXPECT_TRUE(jsonField(lines.out.first(), "errorDescription").contains(target));
        EXPECT_FALSE(Outputs::writeALEFilesForConverters(converters, QUrl::fromLocalFile(target), lines.printer()));
        ASSERT_EQ(lines.err.size(), 1);
        EXPECT_TRUE(jsonField(lines.err.first(), "errorDescription").contains(target));
    }
    QFile after(source);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // A refusal that came after opening the file would leave it empty or changed, and the return
    // values alone would not show that.
    EXPECT_EQ(after.readAll(), before);
}

// --- ALE output

TEST(CommandLineALE, ThreeClipBatchGivesOneRowEach) {
    QTemporaryDir dir;
    std::vector<XQVanoFileConverterPtr> converters;
    const char* timecodes[] = {"01:00:00:00", "02:00:10:05", "10:59:59:20"};
    // The channel counts are 0, 2 and 4, passed as i * 2, while the sound in the movies is the
    // same for all. The "Tracks" column therefore has to follow the converter.
    for (int i = 0; i < 3; ++i) {
        TestSupport::ClipSpec spec;
        spec.width = 64;
        spec.height = 36;
        spec.frames = 10 + i;
        spec.timecode = timecodes[i];
        converters.push_back(converterForPath(
            TestSupport::makeClip(spec), QUrl::fromLocalFile(dir.filePath(QString("out/clip%1.mov").arg(i))), i * 2));
    }
    Lines lines;
    // The "logs" folder does not exist yet, so the writer has to create it.
    const QString path = dir.filePath("logs/batch.ale");
    ASSERT_TRUE(Outputs::writeALEFilesForConverters(converters, QUrl::fromLocalFile(path), lines.printer()));
    EXPECT_EQ(lines.out,
              QStringList({QString("STATUS: {\"action\": \"aleFileWritten\", \"destination\": \"%1\"}\n").arg(path)}));
    EXPECT_TRUE(lines.err.isEmpty());

    const QStringList fileLines = readText(path).split('\n');
    ASSERT_GE(fileLines.size(), 12);
    EXPECT_EQ(fileLines[0], "Heading");
    EXPECT_EQ(fileLines[1], "FIELD_DELIM\tTABS");
    // Located by its text, because the number of heading lines before it is not fixed by this
    // test. The titles follow on the next line and "Data" two lines after them.
    const int columnLine = fileLines.indexOf("Column");
    ASSERT_GT(columnLine, 0);
    const QStringList columns = fileLines[columnLine + 1].split('\t');
    EXPECT_EQ(columns.size(), 28);
    ASSERT_EQ(fileLines[columnLine + 3], "Data");
    for (int i = 0; i < 3; ++i) {
        const QStringList fields = fileLines[columnLine + 4 + i].split('\t');
        ASSERT_EQ(fields.size(), columns.size());
        const auto field = [&](const char* name) { return fields[columns.indexOf(name)]; };
        // The name follows the destination: out/clip0.mov gives "clip0". The source's path has a
        // column of its own, checked below.
        EXPECT_EQ(field("Name"), QString("clip%1").arg(i));
        EXPECT_EQ(field("Tracks"), QStringList({"V", "VA1A2", "VA1A2A3A4"})[i]);
        const QString source = converters[i]->sourceClip()->clipURL().toLocalFile();
        EXPECT_EQ(field("Source File"), source);
        EXPECT_EQ(field("Start"), TestSupport::probe(source).timecode());
        EXPECT_EQ(field("Resolution"), "64x36");
    }
    // The rows are the fourth to sixth lines after "Column", so the seventh must be the empty
    // string after the final line feed. A fourth row would show up here.
    EXPECT_EQ(fileLines[columnLine + 7], "");
}

// With no converters, or with no URL, there is nothing to do, and that counts as success. The path
// in the first call could not be used as it stands, and the lack of an error line shows that it
// was not tried.
TEST(CommandLineALE, NothingToWriteWithoutURLOrConverters) {
    Lines lines;
    EXPECT_TRUE(Outputs::writeALEFilesForConverters({}, QUrl::fromLocalFile("/nonexistent/x.ale"), lines.printer()));
    EXPECT_TRUE(
        Outputs::writeALEFilesForConverters({std::make_shared<XQVanoFileConverter>()}, QUrl(), lines.printer()));
    EXPECT_TRUE(lines.out.isEmpty() && lines.err.isEmpty());
}

// Standard output stays empty on failure, so a script that reads only that stream sees no word of
// the log; the error goes to standard error.
TEST(CommandLineALE, UnwritableFileGivesAnErrorLineOnStandardError) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString movie = TestSupport::makeClip({});
    const std::vector<XQVanoFileConverterPtr> converters = {
        converterForPath(movie, QUrl::fromLocalFile(dir.filePath("out/a.mov")))};
    Lines lines;
    const QString path = dir.filePath("file/batch.ale");
    EXPECT_FALSE(Outputs::writeALEFilesForConverters(converters, QUrl::fromLocalFile(path), lines.printer()));
    EXPECT_TRUE(lines.out.isEmpty());
    ASSERT_EQ(lines.err.size(), 1);
    // The program's own test picks this line out by its first characters, so the order of the keys
    // and the spacing are part of what is checked.
    EXPECT_TRUE(lines.err.first().startsWith("ERROR: {\"action\": \"writeALEFile\", \"errorDescription\": \""));
    EXPECT_TRUE(jsonField(lines.err.first(), "errorDescription").contains(path)) << lines.err.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// --- Format names

TEST(CommandLineFormatNames, ByKindOfClip) {
    const auto url = [](const char* path) { return QUrl::fromLocalFile(path); };
    // A timeline takes its format from the clip inside it, but not from that clip's extension: an
    // MXF clip gives "MXF", while a plain .mp4 gives "MOV" although it is "MPEG-4" by itself.
    const auto timelineOf = [](const XQVKClipItemPtr& first) {
        auto timeline = std::make_shared<XQVKTimelineClipItem>();
        timeline->addSourceClipToTimeline(first);
        return timeline;
    };
    // The names depend on the type of the item first and on the extension only for plain clips,
    // whatever its case. The files need not exist, and a null item falls back to "MOV".
    const std::vector<std::pair<XQVKClipItemPtr, QString>> cases = {
        {XQVKMXFClipItem::clipItemWithURL(url("/a/V.mxf")), "MXF"},
        {XQVKPhantomCineClipItem::clipItemWithURL(url("/a/x.cine")), "PhantomCine"},
        {XQVKCRAWClipItem::clipItemWithURL(url("/a/x.crm")), "CanonRAW"},
        {XQVKR3DClipItem::clipItemWithURL(url("/a/x.R3D")), "REDCODE"},
        {XQVKBRAWClipItem::clipItemWithURL(url("/a/x.braw")), "BRAW"},
        {XQVKArriRAWClipItem::clipItemWithURL(url("/a/x.ari")), "ARRIRAW"},
        {timelineOf(XQVKMXFClipItem::clipItemWithURL(url("/a/V.mxf"))), "MXF"},
        {timelineOf(XQVKClipItem::clipItemWithURL(url("/a/x.mp4"))), "MOV"},
        {XQVKMTSClipItem::clipItemWithURL(url("/a/x.MTS")), "MTS"},
        {XQVKM2TClipItem::clipItemWithURL(url("/a/x.m2t")), "M2T"},
        {XQVKMuxedClipItem::clipItemWithURL(url("/a/x.ts")), "Muxed movie"},
        {XQVKAudioClipItem::clipItemWithURL(url("/a/x.wav")), "Audio File"},
        {XQVKClipItem::clipItemWithURL(url("/a/x.MP4")), "MPEG-4"},
        {XQVKClipItem::clipItemWithURL(url("/a/x.m4v")), "MPEG-4"},
        {XQVKClipItem::clipItemWithURL(url("/a/x.mpeg4")), "MPEG-4"},
        {XQVKClipItem::clipItemWithURL(url("/a/x.mov")), "MOV"},
        {nullptr, "MOV"},
    };
    for (const auto& [item, name] : cases)
        EXPECT_EQ(Outputs::formatStringForClipItem(item), name) << name.toStdString();
}

// --- Thumbnails: the pure parts

TEST(CommandLineThumbnails, RequestFromCountAndInterval) {
    struct Case {
        const char* name;
        // Zero or a negative number means that the option was not given, both here and for the
        // interval.
        qint32 count;
        // All in seconds: the interval asked for, the length of the movie and the length of one
        // picture. A picture length of 0 stands for a clip with no video track.
        double interval, movie, frame;
        Request::Kind kind;
        qint64 expected;
    };
    // With both options given, the count's own step decides. Over 10 s, 5 images are 2 s apart,
    // more than the 1 s interval, so the count rules; 20 would be 0.5 s apart, so one image is
    // taken each second, 10 in all. The number of pictures is the upper limit: 10 s at 0.04 s a
    // picture allow 250.
    const Case cases[] = {
        {"step 2 s is longer than 1 s", 5, 1, 10, 0.04, Request::Kind::coveringCount, 5},
        {"step 0.5 s is within 1 s", 20, 1, 10, 0.04, Request::Kind::everySeconds, 10},
        {"count only", 3, 0, 10, 0.04, Request::Kind::coveringCount, 3},
        {"interval only", 0, 2.5, 10, 0.04, Request::Kind::everySeconds, 4},
        {"neither", 0, 0, 10, 0.04, Request::Kind::firstFrame, 1},
        {"negative values are not given", -4, -1, 10, 0.04, Request::Kind::firstFrame, 1},
        {"no video track covers", 20, 1, 10, 0, Request::Kind::coveringCount, 20},
        {"never more images than pictures", 2000000000, 0, 10, 0.04, Request::Kind::coveringCount, 250},
        {"interval longer than the clip", 0, 20, 10, 0.04, Request::Kind::everySeconds, 0},
        // At most one image per picture: 25 frames at a thousandth of a second, 2 s at a ten-thousandth.
        {"interval shorter than a frame", 1000, 0.001, 1, 0.04, Request::Kind::everySeconds, 25},
        {"interval shorter than a frame, interval only", 0, 0.0001, 2, 0.04, Request::Kind::everySeconds, 50},
        {"count beyond the pictures", 100000, 0.0001, 2, 0.04, Request::Kind::everySeconds, 50},
        {"length not known", 0, 1, std::numeric_limits<double>::quiet_NaN(), 0.04, Request::Kind::everySeconds, 0},
    };
    for (const Case& c : cases) {
        const Request request = Outputs::thumbnailRequest(c.count, c.interval, c.movie, c.frame);
        EXPECT_EQ(request.kind, c.kind) << c.name;
        EXPECT_EQ(request.expected, c.expected) << c.name;
    }
}

// The rotation is rounded to whole degrees and brought into the range from 0 to 359. Anything that
// is not one clear, finite number counts as no rotation.
TEST(CommandLineThumbnails, RotationFromMetadata) {
    const auto with = [](std::vector<QVariant> values) {
        auto metadata = XQMetadataContainer::container();
        int n = 0;
        for (const QVariant& value : values) {
            // Each value goes under a space of its own, so that two values for the same key can
            // stand side by side in one container.
            auto item = std::make_shared<XQMetadataItemNumber>("rotation", QString("space%1").arg(n++), value);
            metadata->addValue(item);
        }
        return metadata;
    };
    EXPECT_EQ(Outputs::thumbnailRotation(nullptr), 0);
    EXPECT_EQ(Outputs::thumbnailRotation(XQMetadataContainer::container()), 0);
    EXPECT_EQ(Outputs::thumbnailRotation(with({90})), 90);
    // A negative angle is brought round by a full turn: -90 + 360 = 270.
    EXPECT_EQ(Outputs::thumbnailRotation(with({-90})), 270);
    EXPECT_EQ(Outputs::thumbnailRotation(with({180.0})), 180);
    // Rounded to 450 and less one full turn of 360, this is 90.
    EXPECT_EQ(Outputs::thumbnailRotation(with({449.6})), 90);
    EXPECT_EQ(Outputs::thumbnailRotation(with({-720})), 0);
    EXPECT_EQ(Outputs::thumbnailRotation(with({QString("90")})), 0) << "text is not a number";
    EXPECT_EQ(Outputs::thumbnailRotation(with({90, 180})), 0) << "values in conflict";
    EXPECT_EQ(Outputs::thumbnailRotation(with({std::numeric_limits<double>::infinity()})), 0);
}

TEST(CommandLineThumbnails, RotatedImagesTurnClockwise) {
    // The picture is not square and has two marked corners, so a wrong direction, a mirror image
    // and swapped sides each give a different result.
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(0, 0, qRgb(255, 0, 0));  // top left red
    image.setPixel(0, 1, qRgb(0, 255, 0));  // bottom left green
    const QImage quarter = Outputs::rotatedImage(image, 90);
    ASSERT_EQ(quarter.size(), QSize(2, 4));
    // A clockwise quarter turn brings the bottom left to the top left and the top left to the top right.
    EXPECT_EQ(quarter.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(quarter.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(Outputs::rotatedImage(image, 180).size(), QSize(4, 2));
    // Half a turn takes the top left corner (0, 0) to the bottom right, which is (3, 1) in a
    // picture of 4 by 2.
    EXPECT_EQ(Outputs::rotatedImage(image, 180).pixel(3, 1), qRgb(255, 0, 0));
    const QImage threeQuarters = Outputs::rotatedImage(image, 270);
    ASSERT_EQ(threeQuarters.size(), QSize(2, 4));
    // Three quarters clockwise is one quarter the other way, so the top left corner ends at the
    // bottom left.
    EXPECT_EQ(threeQuarters.pixel(0, 3), qRgb(255, 0, 0));
    // An angle between the quarter turns still gives an upright picture with its sides swapped,
    // not a larger one with slanted edges.
    EXPECT_EQ(Outputs::rotatedImage(image, 45).size(), QSize(2, 4));
    EXPECT_EQ(Outputs::rotatedImage(image, 0), image);
}

TEST(CommandLineThumbnails, NamesStayInTheFolderAndNeverReplaceAFile) {
    EXPECT_EQ(Outputs::thumbnailBaseName("A001C003", 0), "A001C003_0");
    // Slashes and the null character each become an underscore, while the dots may stay, since
    // without a slash they cannot lead out of the folder. The image number comes last, after one
    // more underscore.
    EXPECT_EQ(Outputs::thumbnailBaseName(QString("../../etc/x") + QChar(0), 12), ".._.._etc_x__12");
    QTemporaryDir dir;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    QFile mine(dir.filePath("clip_0.png"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    // The name is taken, so a number in brackets is added. The second call finds (1) taken as well
    // and goes on to (2).
    EXPECT_EQ(Outputs::writeThumbnailFile("a", folder, "clip_0"), QUrl::fromLocalFile(dir.filePath("clip_0(1).png")));
    EXPECT_EQ(Outputs::writeThumbnailFile("b", folder, "clip_0"), QUrl::fromLocalFile(dir.filePath("clip_0(2).png")));
    // The file that was there first keeps its contents.
    EXPECT_EQ(readText(dir.filePath("clip_0.png")), "mine");
    QString reason;
    EXPECT_TRUE(
        Outputs::writeThumbnailFile("c", QUrl::fromLocalFile(dir.filePath("missing")), "x_0", &reason).isEmpty());
    EXPECT_TRUE(reason.contains(dir.filePath("missing/x_0.png"))) << reason.toStdString();
}

// --- Thumbnails from media

TEST(CommandLineThumbnails, CountsNamesAndProgressFollowTheRequest) {
    const QString source = tenSecondClip();
    ASSERT_FALSE(source.isEmpty());
    struct Case {
        const char* name;
        qint32 count;
        // The type is float here as in the options, while the request function tested above takes
        // a double.
        float interval;
        QStringList progress;
    };
    // Progress is the number of images done divided by the number expected, with six decimals: the
    // first of five is 0.200000. An interval past the end gives neither an image nor a line.
    const Case cases[] = {
        {"5 covering", 5, 1, {"0.200000", "0.400000", "0.600000", "0.800000", "1.000000"}},
        {"every second",
         20,
         1,
         {"0.100000", "0.200000", "0.300000", "0.400000", "0.500000", "0.600000", "0.700000", "0.800000", "0.900000",
          "1.000000"}},
        {"first frame", 0, 0, {"1.000000"}},
        {"interval past the end", 0, 20, {}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        XQVanoThumbnailOptions options = thumbnailsInto(dir.path());
        options.thumbCount = c.count;
        options.thumbInterval = c.interval;
        options.thumbSize = 32;
        Lines lines;
        // No group is passed, so the call has to finish its work before it returns: the lines and
        // files are read straight after it.
        Outputs::startThumbGeneration({QUrl::fromLocalFile(source)}, options, lines.printer());
        QStringList progress;
        for (const QString& line : lines.out) {
            EXPECT_TRUE(line.startsWith("STATUS: {\"clip\": \"")) << line.toStdString();
            // The clip is reported as a fully encoded URL, not as a plain path.
            EXPECT_EQ(jsonField(line, "clip"), QUrl::fromLocalFile(source).toString(QUrl::FullyEncoded));
            progress << jsonField(line, "progress");
        }
        EXPECT_EQ(progress, c.progress) << c.name;
        const QString base = QFileInfo(source).completeBaseName();
        QStringList expectedNames;
        for (int i = 0; i < c.progress.size(); ++i) expectedNames << QString("%1_%2.png").arg(base).arg(i);
        expectedNames.sort();
        EXPECT_EQ(pngNames(dir.path()), expectedNames) << c.name;
        for (const QString& name : pngNames(dir.path())) {
            const auto png = TestSupport::probe(dir.filePath(name)).first("video");
            ASSERT_TRUE(png) << name.toStdString();
            EXPECT_EQ(png->codecName, "png");
            // Only the width is asked for; the height follows the clip's shape, 36 * 32 / 64 = 18.
            EXPECT_EQ(QSize(png->width, png->height), QSize(32, 18)) << name.toStdString();
        }
    }
}

// Running the same request twice must leave both sets of images in the folder, and the second run
// has to report the names it really used.
TEST(CommandLineThumbnails, SecondRunIntoTheSameFolderAddsANumber) {
    const QString source = tenSecondClip();
    QTemporaryDir dir;
    XQVanoThumbnailOptions options = thumbnailsInto(dir.path());
    Lines first, second;
    Outputs::startThumbGeneration({QUrl::fromLocalFile(source)}, options, first.printer());
    const QByteArray firstImage = [&] {
        QFile file(dir.filePath(pngNames(dir.path()).value(0)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    Outputs::startThumbGeneration({QUrl::fromLocalFile(source)}, options, second.printer());
    const QString base = QFileInfo(source).completeBaseName();
    // The numbered file comes first because "(" sorts before "." in the listing by name.
    EXPECT_EQ(pngNames(dir.path()), QStringList({base + "_0(1).png", base + "_0.png"}));
    ASSERT_EQ(second.out.size(), 1);
    EXPECT_TRUE(jsonField(second.out.first(), "destination").endsWith("_0(1).png"));
    EXPECT_FALSE(firstImage.isEmpty());
}

// One unreadable clip must not stop the rest: the good clip still gets its image, but the return
// value is false for the run as a whole.
TEST(CommandLineThumbnails, ClipWithoutTracksIsReportedAndOthersGoOn) {
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.mov");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no movie");
    file.close();
    // The images get a folder of their own, away from the broken file, so the count at the end
    // sees only what this run wrote.
    ASSERT_TRUE(QDir(dir.path()).mkdir("thumbs"));
    const QString good = tenSecondClip();
    Lines lines;
    EXPECT_FALSE(Outputs::startThumbGeneration({QUrl::fromLocalFile(broken), QUrl::fromLocalFile(good)},
                                               thumbnailsInto(dir.filePath("thumbs")), lines.printer()))
        << "a clip without thumbnails fails the run";
    ASSERT_EQ(lines.out.size(), 2);
    // The whole line is compared, including the line feed, because the text for a clip without
    // tracks is fixed.
    EXPECT_EQ(lines.out[0], QString("ERROR: {\"clip\": \"%1\", \"errorDescription\": \"no tracks found\"}\n")
                                .arg(QUrl::fromLocalFile(broken).toString(QUrl::FullyEncoded)));
    EXPECT_TRUE(lines.out[1].startsWith("STATUS: "));
    EXPECT_EQ(pngNames(dir.filePath("thumbs")).size(), 1);
}

TEST(CommandLineThumbnails, SoundOnlyClipIsPassedOverQuietly) {
    TestSupport::ClipSpec sound;
    // Clearing the codec leaves a file with sound only, and the wav container suits that.
    sound.videoCodec.clear();
    sound.container = "wav";
    const QString song = TestSupport::makeClip(sound);
    ASSERT_FALSE(song.isEmpty());
    QTemporaryDir dir;
    Lines lines;
    // A clip with no picture is not a failure, so the run succeeds. This differs from a clip with
    // no tracks at all, which is an error.
    EXPECT_TRUE(Outputs::startThumbGeneration({QUrl::fromLocalFile(song), QUrl::fromLocalFile(tenSecondClip())},
                                              thumbnailsInto(dir.path()), lines.printer()));
    // No generator for the song and no line; the movie's image follows.
    ASSERT_EQ(lines.out.size(), 1);
    EXPECT_TRUE(lines.out.first().startsWith("STATUS: "));
    EXPECT_EQ(pngNames(dir.path()).size(), 1);
}

TEST(CommandLineThumbnails, FatalClipIsReported) {
    const QString good = tenSecondClip();
    auto item = XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(good));
    // The movie itself is a good one, so the error can only come from what is set on the item
    // here. Its domain marks the clip as fatal, and its text has to reach the report line
    // unchanged.
    item->setError(Platform::makeError(kXQVanoClipFatal, 7, "The clip is damaged beyond use."));
    QTemporaryDir dir;
    Lines lines;
    EXPECT_FALSE(Outputs::generateThumbnailsForClipItems({item}, thumbnailsInto(dir.path()), lines.printer()));
    EXPECT_EQ(lines.out, QStringList({QString("ERROR: {\"clip\": \"%1\", \"errorDescription\": \"The clip is damaged "
                                              "beyond use.\"}\n")
                                          .arg(QUrl::fromLocalFile(good).toString(QUrl::FullyEncoded))}));
    EXPECT_TRUE(pngNames(dir.path()).isEmpty());
}

// Without a folder to write to, the run has to end quietly and still give back everything it
// entered in the caller's group. A clip left in the group would keep its owner waiting for ever.
TEST(CommandLineThumbnails, WithoutADestinationNothingIsWritten) {
    const QString good = tenSecondClip();
    Lines lines;
    XQVanoThumbnailOptions options;
    options.thumbCount = 2;
    Platform::DispatchGroup group;
    Outputs::startThumbGeneration({QUrl::fromLocalFile(good)}, options, lines.printer(), &group);
    // A timeout of zero does not wait at all, so this is true only if the group is already empty
    // when the call returns.
    EXPECT_TRUE(group.wait(std::chrono::milliseconds(0))) << "every clip left the caller's group";
    EXPECT_TRUE(lines.out.isEmpty() && lines.err.isEmpty());
}

TEST(CommandLineThumbnails, ImagesThatCannotBeWrittenAreErrors) {
    const QString good = tenSecondClip();
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing");
    XQVanoThumbnailOptions options = thumbnailsInto(missing);
    // Two images are asked for, so two errors are expected: a failed image does not cut short the
    // ones after it.
    options.thumbCount = 2;
    Lines lines;
    EXPECT_FALSE(Outputs::startThumbGeneration({QUrl::fromLocalFile(good)}, options, lines.printer()));
    ASSERT_EQ(lines.out.size(), 2);
    for (const QString& line : lines.out) {
        EXPECT_TRUE(line.startsWith("ERROR: {")) << line.toStdString();
        // The destination is the folder that was asked for, while the description names the file
        // inside it that could not be written.
        EXPECT_EQ(jsonField(line, "destination"), missing);
        EXPECT_TRUE(jsonField(line, "errorDescription").contains(missing + "/")) << line.toStdString();
    }
    // The failed run must not have created the folder, which would hide a mistyped path from the
    // user.
    EXPECT_FALSE(QFileInfo::exists(missing));
    // Written into a folder that is there, the same run succeeds.
    ASSERT_TRUE(QDir().mkpath(missing));
    Lines again;
    EXPECT_TRUE(Outputs::startThumbGeneration({QUrl::fromLocalFile(good)}, options, again.printer()));
    EXPECT_EQ(again.out.size(), 2);
}

// A clip's name can come from the media and not from the file, so it is not to be used as a path.
// The slashes are replaced before the image is named, which keeps it in the chosen folder.
TEST(CommandLineThumbnails, ClipNameFromMediaCannotLeaveTheFolder) {
    const QString good = tenSecondClip();
    auto item = XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(good));
    item->setClipName("../../escaped");
    QTemporaryDir dir;
    // The two levels match the two upward steps in the name: taken as a path from a/b, it would
    // land directly in dir, where the last check looks for it.
    ASSERT_TRUE(QDir(dir.path()).mkpath("a/b"));
    Lines lines;
    Outputs::generateThumbnailsForClipItems({item}, thumbnailsInto(dir.filePath("a/b")), lines.printer());
    EXPECT_EQ(pngNames(dir.filePath("a/b")), QStringList({".._.._escaped_0.png"}));
    EXPECT_TRUE(pngNames(dir.path()).isEmpty());
}

TEST(CommandLineThumbnails, RotatedSourceGivesARotatedImage) {
    QTemporaryDir dir;
    // Left half dark, right half light, tagged with a quarter turn.
    const QString plain = dir.filePath("halves.mov");
    // Two halves of 32x36 side by side make 64x36. Unlike a flat picture, this one shows in which
    // direction it was turned.
    ASSERT_TRUE(TestSupport::runFFmpeg({"-f", "lavfi", "-i", "color=c=0x202020:s=32x36:r=25", "-f", "lavfi", "-i",
                                        "color=c=0xE0E0E0:s=32x36:r=25", "-filter_complex",
                                        "[0][1]hstack,format=yuv420p", "-frames:v", "3", "-c:v", "libx264", plain}));
    const QString turned = dir.filePath("turned.mov");
    // The pictures are copied as they are and only the rotation tag is added, so the turn has to
    // come from reading the tag.
    ASSERT_TRUE(TestSupport::runFFmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}));
    // FFmpeg's own picture of the file as it is to be shown.
    const QString reference = dir.filePath("reference.png");
    ASSERT_TRUE(TestSupport::runFFmpeg({"-i", turned, "-frames:v", "1", reference}));
    ASSERT_TRUE(QDir(dir.path()).mkdir("thumbs"));
    Lines lines;
    Outputs::startThumbGeneration({QUrl::fromLocalFile(turned)}, thumbnailsInto(dir.filePath("thumbs")),
                                  lines.printer());
    ASSERT_EQ(pngNames(dir.filePath("thumbs")), QStringList({"turned_0.png"}));
    const QString png = dir.filePath("thumbs/turned_0.png");
    const auto probed = TestSupport::probe(png).first("video");
    ASSERT_TRUE(probed);
    // The quarter turn swaps the sides, 64x36 becoming 36x64.
    EXPECT_EQ(QSize(probed->width, probed->height), QSize(36, 64));
    const QImage image(png), shown(reference);
    // The sizes have to agree before pixels are compared, since the same point must mean the same
    // place in both images.
    ASSERT_EQ(shown.size(), image.size());
    // The halves lie where FFmpeg shows them: one on top, the other below.
    for (const QPoint point : {QPoint(18, 8), QPoint(18, 56), QPoint(4, 4), QPoint(31, 60)})
        EXPECT_NEAR(qGray(image.pixel(point)), qGray(shown.pixel(point)), 4) << point.x() << "," << point.y();
    // The two halves are 0x20 and 0xE0, about 192 apart. This makes sure the image really has a
    // dark and a light part, which a picture flat in both files would not.
    EXPECT_GT(std::abs(qGray(image.pixel(18, 8)) - qGray(image.pixel(18, 56))), 150);
}

TEST(CommandLineThumbnails, LevelsOfVideoAndFullRangeSources) {
    QTemporaryDir dir;
    struct Case {
        const char* range;
        int luma;
        // The grey value expected in the image, from 0 to 255. In video range it is (luma - 16) *
        // 255 / 219, so luma 71 gives 55 * 255 / 219 = 64; in full range it equals the luma.
        int level;
    };
    // Video range: 16 is black, 235 white, so mid grey 126 is 128. Full range: the code is the level.
    const Case cases[] = {{"tv", 16, 0}, {"tv", 71, 64}, {"tv", 126, 128}, {"tv", 180, 191}, {"tv", 235, 255},
                          {"pc", 0, 0},  {"pc", 64, 64}, {"pc", 128, 128}, {"pc", 192, 192}, {"pc", 255, 255}};
    for (const Case& c : cases) {
        const QString source = flatClip(dir.path(), c.luma, c.range);
        ASSERT_FALSE(source.isEmpty());
        // The source is already tagged BT.709, so asking for Rec. 709 thumbnails must not change
        // the levels, and both rounds expect the same values.
        for (const bool rec709 : {false, true}) {
            // Each combination gets a folder of its own, so exactly one image is expected there
            // and no number is added to its name.
            const QString folder = dir.filePath(QString("thumbs-%1-%2-%3").arg(c.luma).arg(c.range).arg(rec709));
            ASSERT_TRUE(QDir().mkpath(folder));
            XQVanoThumbnailOptions options = thumbnailsInto(folder);
            options.rec709Thumbs = rec709;
            Lines lines;
            Outputs::startThumbGeneration({QUrl::fromLocalFile(source)}, options, lines.printer());
            const QStringList names = pngNames(folder);
            ASSERT_EQ(names.size(), 1);
            const QImage image(QDir(folder).filePath(names.first()));
            ASSERT_EQ(image.size(), QSize(64, 36));
            // The picture is one flat grey, so a single point from its middle stands for all of
            // it.
            const QRgb pixel = image.pixel(32, 18);
            const std::string what =
                QString("luma %1 %2%3").arg(c.luma).arg(c.range, rec709 ? " rec709" : "").toStdString();
            // All three channels are compared, so a colour cast is noticed as well as a wrong
            // brightness. The margin of 2 leaves room for rounding in the coding and the
            // conversion.
            EXPECT_NEAR(qRed(pixel), c.level, 2) << what;
            EXPECT_NEAR(qGreen(pixel), c.level, 2) << what;
            EXPECT_NEAR(qBlue(pixel), c.level, 2) << what;
        }
    }
}
