// The command line's outputs as a user meets them: the built program run with -m, -k, -a and the thumbnail
// options, its files checked with ffprobe and parsers, its lines and its exit status.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include "tests/support/MediaMaker.h"
#include "tests/support/Process.h"
#include "tests/support/QtPrinters.h"

namespace {

// VELLORIN_PROGRAM has to be a string literal defined by the build, since QStringLiteral takes
// nothing else. The tests therefore run one fixed binary, not whatever the search path offers.
const QString kProgram = QStringLiteral(VELLORIN_PROGRAM);

// What one run left behind. The status starts at -1, which none of the tests expects, so an
// outcome that was never filled in cannot pass for a success (0) or a failed output (3).
struct ProgramOutcome {
    int status = -1;
    QStringList out;  // the lines of standard output
    QString err;
};

// A file that cannot be opened reads as empty bytes, the same as an empty file. An output that was
// never written therefore shows up in the caller as a parse error or a wrong line count.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Matches the exact text at the start of a line, with case, and keeps the order of printing. Some
// tests pass the beginning of the JSON as well, so they also depend on which key the program
// writes first and on its spacing.
QStringList linesStartingWith(const QStringList& lines, const QString& start) {
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(start)) found << line;
    return found;
}

// The JSON object of a report line ("STATUS: {...}").
QJsonObject objectOf(const QString& line) {
    // The expectation here is not fatal because the ASSERT macros only work in functions that
    // return void. After bad JSON the caller gets an empty object, and its own comparisons fail
    // too.
    QJsonParseError error;
    // The prefix is cut at the first brace, so the same code reads "STATUS: " and "ERROR: " lines.
    // Without a brace indexOf() gives -1, mid() keeps the whole line, and the parse error is
    // reported with that line.
    const QJsonDocument document = QJsonDocument::fromJson(line.mid(line.indexOf(u'{')).toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    return document.object();
}

// Gives each test a fresh folder with three short movies and the means to run the program on them.
// The clips are named so that their order in clips_ is also their order by name, which lets tests
// pass the folder as the source and still compare with clips_.
class CommandLineOutputsProgram : public testing::Test {
protected:
    void SetUp() override {
        // The program keeps its preferences and data in folders of the test's own.
        ASSERT_TRUE(home_.isValid());
        // These go into the test process's own environment, which a child process inherits by
        // default, so they have to be set before run() starts the program.
        qputenv("VELLORIN_CONFIG_DIR", home_.filePath("config").toUtf8());
        qputenv("VELLORIN_DATA_DIR", home_.filePath("data").toUtf8());
        // Only "sources" and "out" are made here. Tests that write to another folder either make
        // it themselves or leave it out on purpose to see the program create it.
        ASSERT_TRUE(QDir().mkpath(path("sources")));
        ASSERT_TRUE(QDir().mkpath(path("out")));
        // The clips differ in length, sound and timecode, so a value reported for the wrong clip
        // is noticed. They have 10, 15 and 20 frames, and 1, 2 and 1 stereo tracks.
        for (int i = 0; i < 3; ++i) {
            TestSupport::ClipSpec spec;
            spec.width = 64;
            spec.height = 36;
            spec.frames = 10 + 5 * i;
            spec.audioChannels = 2;
            spec.audioTracks = 1 + i % 2;
            spec.timecode = QStringList({"01:00:00:00", "02:30:00:12", "23:59:58:00"})[i];
            const QString clip = path(QString("sources/clip%1.mov").arg(i));
            // The copy gives the movie the name the tests look for in outputs. QFile::copy() fails
            // if the source path is empty or the target exists, so a clip that could not be made
            // stops the test here.
            ASSERT_TRUE(QFile::copy(TestSupport::makeClip(spec), clip));
            clips_ << clip;
        }
    }

    QString path(const QString& relative) const { return home_.filePath(relative); }

    ProgramOutcome run(const QStringList& arguments) const {
        const TestSupport::ProcessResult result = TestSupport::runProcess(kProgram, arguments, 240000);
        ProgramOutcome outcome;
        // The exit code counts only if the process came to its end. A run that was cut off keeps
        // -1 and fails any check of the status.
        outcome.status = result.finished ? result.exitCode : -1;
        // Blank lines are dropped, so out.last() is the last line with text and counts of lines
        // are counts of reports. Standard error stays one string, and a test that needs its lines
        // splits it.
        outcome.out = QString::fromUtf8(result.standardOutput).split(u'\n', Qt::SkipEmptyParts);
        outcome.err = QString::fromUtf8(result.standardError);
        return outcome;
    }

    // A rewrap preset: the picture passed through, the sound left out.
    QString presetPath() const {
        // The preset is written on the first call and reused by later calls in the same test. The
        // path is returned even if the file could not be written, in which case the program's run
        // shows the failure.
        const QString preset = path("rewrap.vlpreset");
        QFile file(preset);
        if (!QFileInfo::exists(preset) && file.open(QIODevice::WriteOnly)) {
            // Packs the four characters of "none" into one integer, first character in the highest
            // byte: 0x6E6F6E65, or 1852796517. The shifts are done on qint64 so that the value
            // enters the JSON as a whole number.
            const qint64 none = (qint64('n') << 24) | (qint64('o') << 16) | (qint64('n') << 8) | qint64('e');
            // The bytes are flushed when the QFile goes out of scope at the return, so the preset
            // is complete before the program starts. The file name template keeps the source's
            // name: clip0.mov becomes out/clip0.mov, which later tests rely on.
            file.write(QJsonDocument(QJsonObject{{"UUID", "3F2A9C10-5B7E-4D21-9C3A-0A1B2C3D4E5F"},
                                                 {"presetName", "Rewrap without sound"},
                                                 {"videosettings", QJsonObject{{"framerate", 0}, {"videocodec", 0}}},
                                                 {"audiosettings", QJsonObject{{"audiocodec", none}}},
                                                 {"fileNameTemplate", "{{sourcename}}"},
                                                 {"fileTypeFormat", 0}})
                           .toJson());
        }
        return preset;
    }

    // Removes the folder and all that the run wrote into it when the fixture is destroyed.
    QTemporaryDir home_;
    // Full paths of clip0.mov to clip2.mov, in that order.
    QStringList clips_;
};

}  // namespace

// No preset and no output folder are given, so the run only describes the clips. It is done twice,
// without and with -k, because that option must change the metadata keys and nothing else checked
// here.
TEST_F(CommandLineOutputsProgram, MetadataOnlyRunWritesJSON) {
    for (const bool displayNames : {false, true}) {
        // The capital letters in "plain.JSON" check that the extension selects JSON whatever its
        // case.
        const QString target = path(displayNames ? "named.json" : "plain.JSON");
        QStringList arguments = {"-s", clips_[0], "-s", clips_[1], "-m", target};
        if (displayNames) arguments << "-k";
        const ProgramOutcome outcome = run(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
        EXPECT_TRUE(linesStartingWith(outcome.out, "ERROR:").isEmpty()) << outcome.out.join('\n').toStdString();

        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(readFile(target), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        const QJsonArray clips = document.array();
        // Fatal, because the loop below indexes the array. Only two of the three clips were named
        // as sources, so a third entry would mean the program had picked up the rest of the
        // folder.
        ASSERT_EQ(clips.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QJsonObject clip = clips[i].toObject();
            EXPECT_EQ(clip["filePath"], clips_[i]);
            EXPECT_EQ(clip["clipName"], QString("clip%1").arg(i));
            EXPECT_EQ(clip["format"], "MOV");
            const QJsonArray video = clip["videoTracks"].toArray();
            ASSERT_EQ(video.size(), 1);
            EXPECT_EQ(video[0]["fourCC"], "avc1");
            EXPECT_EQ(video[0]["encodedSize"], (QJsonObject{{"width", 64}, {"height", 36}}));
            EXPECT_EQ(clip["audioTracks"].toArray().size(), 1 + i % 2);
            const QJsonObject metadata = clip["metaData"].toObject();
            // In JSON the picture's facts belong in the "videoTracks" array and must not turn up
            // again as flat metadata keys. The XML form does keep the "videotrack." keys, as the
            // next test checks.
            for (const QString& key : metadata.keys()) EXPECT_FALSE(key.startsWith("videotrack.")) << key.toStdString();
            // Keys under their display names with -k.
            EXPECT_EQ(metadata.contains("Timecode"), displayNames);
            // Together with the check above this demands exactly one of the two spellings in each
            // run, so a file holding both keys fails.
            EXPECT_EQ(metadata.contains("timecode"), !displayNames);
        }
    }
}

// The source is the folder, so the program has to find the clips itself. Comparing with clips_ at
// the end checks both that all three are found and that they are listed by name.
TEST_F(CommandLineOutputsProgram, MetadataOnlyRunWritesXML) {
    const QString target = path("meta.xml");
    const ProgramOutcome outcome = run({"-s", path("sources"), "-m", target});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    QXmlStreamReader reader(readFile(target));
    ASSERT_TRUE(reader.readNextStartElement());
    EXPECT_EQ(reader.name(), QLatin1String("xqvl"));
    QStringList baseClips;
    QMap<QString, QString> videotrack;  // of the first clip
    // atEnd() turns true at the end of the document and also at the first error, so broken XML
    // ends the loop early. The check of hasError() afterwards tells the two apart.
    while (!reader.atEnd()) {
        if (!reader.readNext() || !reader.isStartElement()) continue;
        if (reader.name() == QLatin1String("clipItem")) {
            EXPECT_FALSE(reader.attributes().hasAttribute("outputClip")) << "no preset, no output";
            baseClips << reader.attributes().value("baseClip").toString();
        } else if (reader.name() == QLatin1String("item") && baseClips.size() == 1) {
            // The size test above limits this branch to items that come after the first clipItem
            // and before the second. readElementText() moves the reader past the item's end tag,
            // so it is called only for the keys that are kept.
            const QString key = reader.attributes().value("key").toString();
            if (key.startsWith("videotrack.")) videotrack.insert(key, reader.readElementText());
        }
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(baseClips, clips_);
    EXPECT_EQ(videotrack.value("videotrack.encodedSize.width"), "64");
    EXPECT_EQ(videotrack.value("videotrack.encodedSize.height"), "36");
    EXPECT_EQ(videotrack.value("videotrack.displaySize.width"), "64");
    EXPECT_EQ(videotrack.value("videotrack.displaySize.height"), "36");
    // The first clip has 10 frames, and at 25 frames a second they last 0.4 s.
    EXPECT_NEAR(videotrack.value("videotrack.duration.seconds").toDouble(), 0.4, 0.001);
}

TEST_F(CommandLineOutputsProgram, ALEForAThreeClipBatch) {
    // Nothing has made the "logs" folder, so the run succeeds only if the program creates it for
    // the log.
    const QString ale = path("logs/batch.ale");
    const ProgramOutcome outcome =
        run({"-s", clips_[0], "-s", clips_[1], "-s", clips_[2], "-d", path("out"), "-p", presetPath(), "-a", ale});
    ASSERT_EQ(outcome.status, 0) << outcome.out.join('\n').toStdString() << outcome.err.toStdString();
    const QStringList written = linesStartingWith(outcome.out, "STATUS: {\"action\": \"aleFileWritten\"");
    ASSERT_EQ(written.size(), 1) << outcome.out.join('\n').toStdString();
    EXPECT_EQ(objectOf(written.first())["destination"], ale);
    EXPECT_EQ(outcome.out.last(), written.first()) << "the ALE file comes after the last conversion";

    const QStringList lines = QString::fromUtf8(readFile(ale)).split(u'\n');
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[0], "Heading");
    EXPECT_EQ(lines[1], "FIELD_DELIM\tTABS");
    // The heading may hold more than the two lines checked above, so everything after it is found
    // relative to the "Column" line.
    const int column = lines.indexOf("Column");
    ASSERT_GT(column, 1);
    EXPECT_EQ(lines[column - 1], "");
    const QStringList columns = lines[column + 1].split(u'\t');
    EXPECT_EQ(columns.size(), 28);
    EXPECT_EQ(lines[column + 2], "");
    ASSERT_EQ(lines[column + 3], "Data");
    ASSERT_EQ(lines.size(), column + 4 + 3 + 1) << "three rows and the final line feed";
    for (int i = 0; i < 3; ++i) {
        const QStringList fields = lines[column + 4 + i].split(u'\t');
        ASSERT_EQ(fields.size(), columns.size());
        // Looks a value up by its column title, so the test does not depend on the order of the 28
        // columns. The title has to exist, because indexOf() would otherwise give -1 as the index.
        const auto field = [&](const char* name) { return fields[columns.indexOf(name)]; };
        // The path is built from the row's own "Name", so probing the file also proves that the
        // log names an output that was really written.
        const QString output = path(QString("out/%1.mov").arg(field("Name")));
        const TestSupport::ProbeResult probed = TestSupport::probe(output);
        ASSERT_TRUE(probed.ok) << output.toStdString();
        EXPECT_EQ(field("Source File"), clips_[i]);
        EXPECT_EQ(field("Start"), TestSupport::probe(clips_[i]).timecode());
        // The expected tracks are counted in the written file, not in the source. The preset drops
        // the sound, so a correct output gives plain "V"; a file with two channels would ask for
        // "VA1A2".
        int channels = 0;
        for (const auto& stream : probed.streamsOfType("audio")) channels += stream.channels;
        QString tracks = "V";
        for (int channel = 1; channel <= channels; ++channel) tracks += QString("A%1").arg(channel);
        EXPECT_EQ(field("Tracks"), tracks);
        EXPECT_EQ(field("Resolution"), "64x36");
    }
}

// Three clips with two images each must give six status lines and six files. The width of 32 also
// fixes the height: 64x36 scaled to 32 is 32x18.
TEST_F(CommandLineOutputsProgram, ThumbnailsOfABatch) {
    // The folder is made first because writing thumbnails does not create a missing folder, unlike
    // writing the ALE log.
    ASSERT_TRUE(QDir().mkpath(path("thumbs")));
    const ProgramOutcome outcome = run({"-s", path("sources"), "-d", path("thumbs"), "-t", "-c", "2", "-x", "32"});
    ASSERT_EQ(outcome.status, 0) << outcome.out.join('\n').toStdString() << outcome.err.toStdString();
    const QStringList status = linesStartingWith(outcome.out, "STATUS:");
    ASSERT_EQ(status.size(), 6) << outcome.out.join('\n').toStdString();
    QStringList names;
    for (const QString& line : status) {
        const QJsonObject object = objectOf(line);
        EXPECT_EQ(object["action"], "thumbnail");
        names << QUrl(object["destination"].toString()).fileName();
    }
    // Sorted so that the comparison does not depend on the order in which images of different
    // clips are finished.
    names.sort();
    EXPECT_EQ(names,
              QStringList({"clip0_0.png", "clip0_1.png", "clip1_0.png", "clip1_1.png", "clip2_0.png", "clip2_1.png"}));
    for (const QString& name : names) {
        const auto png = TestSupport::probe(path("thumbs/" + name)).first("video");
        ASSERT_TRUE(png) << name.toStdString();
        EXPECT_EQ(png->codecName, "png");
        EXPECT_EQ(QSize(png->width, png->height), QSize(32, 18));
    }
}

// An output that cannot be written gives status 3, for the metadata file, the thumbnails and the
// ALE log alike. The stream differs: the first two report on standard output, the ALE log on
// standard error.
TEST_F(CommandLineOutputsProgram, UnwritableOutputsEndWithStatus3) {
    // A plain file stands where the paths below need a folder. Unlike removed write permission,
    // this stops even a privileged user, so the test behaves the same under any account.
    QFile blocker(path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString metadata = path("file/meta.xml");
    const ProgramOutcome metadataRun = run({"-s", clips_[0], "-m", metadata});
    EXPECT_EQ(metadataRun.status, 3);
    const QStringList errors = linesStartingWith(metadataRun.out, "ERROR:");
    ASSERT_EQ(errors.size(), 1) << metadataRun.out.join('\n').toStdString();
    EXPECT_TRUE(objectOf(errors.first())["errorDescription"].toString().contains(metadata));

    // Thumbnails into a folder that is a file.
    const ProgramOutcome thumbnailRun = run({"-s", clips_[0], "-d", path("file"), "-t", "-c", "1"});
    EXPECT_EQ(thumbnailRun.status, 3);
    const QStringList thumbnailErrors = linesStartingWith(thumbnailRun.out, "ERROR:");
    ASSERT_EQ(thumbnailErrors.size(), 1) << thumbnailRun.out.join('\n').toStdString();
    EXPECT_EQ(objectOf(thumbnailErrors.first())["action"], "thumbnail");

    const QString ale = path("file/batch.ale");
    // The output folder is usable here and only the log's path is not. The failed log alone has to
    // turn the status into 3.
    const ProgramOutcome aleRun = run({"-s", clips_[0], "-d", path("out"), "-p", presetPath(), "-a", ale});
    EXPECT_EQ(aleRun.status, 3);
    EXPECT_TRUE(linesStartingWith(aleRun.out, "ERROR:").isEmpty()) << aleRun.out.join('\n').toStdString();
    EXPECT_TRUE(linesStartingWith(aleRun.out, "STATUS: {\"action\": \"aleFileWritten\"").isEmpty());
    const QStringList errorLines = aleRun.err.split(u'\n');
    const QStringList aleErrors = linesStartingWith(errorLines, "ERROR: {\"action\": \"writeALEFile\"");
    ASSERT_EQ(aleErrors.size(), 1) << aleRun.err.toStdString();
    EXPECT_TRUE(objectOf(aleErrors.first())["errorDescription"].toString().contains(ale));
}

// Uses all the outputs in one run and checks their order in two ways: by the sequence of the
// report lines, and for the metadata file, which prints nothing on success, by its time of
// writing.
TEST_F(CommandLineOutputsProgram, OutputsComeInTheirOrder) {
    // Thumbnails first, then the metadata file (before any conversion), the conversions, the ALE log last.
    const QString metadata = path("meta.xml"), ale = path("batch.ale");
    const ProgramOutcome outcome = run({"-s", clips_[0], "-s", clips_[1], "-d", path("out"), "-p", presetPath(), "-t",
                                        "-c", "1", "-m", metadata, "-a", ale});
    ASSERT_EQ(outcome.status, 0) << outcome.out.join('\n').toStdString() << outcome.err.toStdString();
    QStringList actions;
    for (const QString& line : outcome.out) {
        ASSERT_TRUE(line.startsWith("STATUS: ")) << line.toStdString();
        const QString action = objectOf(line)["action"].toString();
        // Repeats of the same action are folded into one entry, so two thumbnails and any number
        // of progress lines still give three actions. A thumbnail printed between conversions
        // would add an entry and fail the comparison.
        if (actions.isEmpty() || actions.last() != action) actions << action;
    }
    EXPECT_EQ(actions, QStringList({"thumbnail", "transcode", "aleFileWritten"}));
    EXPECT_TRUE(QFileInfo::exists(path("out/clip0_0.png")) && QFileInfo::exists(path("out/clip1_0.png")));
    // The metadata file names the outputs the batch was about to write; it was written before them.
    QXmlStreamReader reader(readFile(metadata));
    QStringList outputs;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("clipItem"))
            outputs << reader.attributes().value("outputClip").toString();
    }
    EXPECT_EQ(outputs, QStringList({path("out/clip0.mov"), path("out/clip1.mov")}));
    // Equal times are allowed, since a file system with coarse time stamps can give both files the
    // same one.
    EXPECT_LE(QFileInfo(metadata).lastModified(), QFileInfo(path("out/clip0.mov")).lastModified());
    for (const QString& output : outputs) EXPECT_TRUE(TestSupport::probe(output).ok) << output.toStdString();
}

namespace {

// The lines of an ALE file as field maps, by column name.
std::vector<QMap<QString, QString>> aleRows(const QString& path) {
    const QStringList lines = QString::fromUtf8(readFile(path)).split(u'\n');
    const int column = lines.indexOf("Column");
    const int data = lines.indexOf("Data");
    std::vector<QMap<QString, QString>> rows;
    // A missing file or a missing marker gives no rows, so the caller's check of the row count
    // fails before anything is indexed.
    if (column < 0 || data < 0) return rows;
    const QStringList columns = lines[column + 1].split(u'\t');
    // Rows end at the first empty line, which is normally the one left by the final line feed.
    for (int line = data + 1; line < lines.size() && !lines[line].isEmpty(); ++line) {
        const QStringList fields = lines[line].split(u'\t');
        QMap<QString, QString> row;
        // A row shorter than the header simply lacks the last keys, and looking those up gives an
        // empty string.
        for (int i = 0; i < columns.size() && i < fields.size(); ++i) row[columns[i]] = fields[i];
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// An OP-Atom batch names what it writes: each status line the clip's picture file (the clip has no file of the
// requested name), the metadata JSON every file of each clip, and the ALE the channels written (one mono file
// each) with the end the clip's last frame gives. A passed-through stereo track lists its channels too.
TEST_F(CommandLineOutputsProgram, AnOPAtomBatchNamesTheFilesAndChannelsItWrites) {
    TestSupport::ClipSpec stereo;
    stereo.width = 320;
    stereo.height = 180;
    // The length is not a whole number of seconds, so the end timecode checked below has both a
    // seconds part and a frames part.
    stereo.frames = 38;
    stereo.timecode = "10:00:00:00";
    const QString stereoClip = path("sources/stereo.mov");
    ASSERT_TRUE(QFile::copy(TestSupport::makeClip(stereo), stereoClip));
    // One 6-channel track and one mono track.
    const QString sixAndOne = TestSupport::makeShared("six-and-one.mov", [](const QString& partial) {
        // Each sine source has one channel; -ac:a:0 widens the first sound track to six and
        // -ac:a:1 keeps the second at one. The container is named with -f, so it does not depend
        // on the extension of the path handed in.
        return TestSupport::runFFmpeg({"-f",      "lavfi",     "-i",        "testsrc2=size=320x180:rate=25",
                                       "-f",      "lavfi",     "-i",        "sine=frequency=440:sample_rate=48000",
                                       "-f",      "lavfi",     "-i",        "sine=frequency=660:sample_rate=48000",
                                       "-map",    "0:v",       "-map",      "1:a",
                                       "-map",    "2:a",       "-frames:v", "10",
                                       "-t",      "0.4",       "-c:v",      "prores_ks",
                                       "-c:a",    "pcm_s24le", "-ac:a:0",   "6",
                                       "-ac:a:1", "1",         "-timecode", "01:00:00:00",
                                       "-f",      "mov",       partial});
    });
    ASSERT_FALSE(sixAndOne.isEmpty());
    const QString sixClip = path("sources/six.mov");
    ASSERT_TRUE(QFile::copy(sixAndOne, sixClip));

    const QString ale = path("logs/opatom.ale"), json = path("opatom.json");
    const ProgramOutcome outcome =
        run({"-s", stereoClip, "-s", sixClip, "-d", path("out"), "-p", "DNxHR HQ (OPAtom MXF)", "-a", ale, "-m", json});
    ASSERT_EQ(outcome.status, 0) << outcome.out.join('\n').toStdString() << outcome.err.toStdString();

    const QStringList stereoFiles{"stereo.V1.mxf", "stereo.A1.mxf", "stereo.A2.mxf"};
    // Channels are numbered on across tracks: the six of the first track are A1 to A6, and the
    // mono track follows as A7.
    const QStringList sixFiles{"six.V1.mxf", "six.A1.mxf", "six.A2.mxf", "six.A3.mxf",
                               "six.A4.mxf", "six.A5.mxf", "six.A6.mxf", "six.A7.mxf"};
    // Folders are listed as well, so a working folder left behind by the batch would fail the
    // comparison too.
    QStringList written = QDir(path("out")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList expected = stereoFiles + sixFiles;
    written.sort();
    expected.sort();
    EXPECT_EQ(written, expected);

    const QStringList transcoding = linesStartingWith(outcome.out, "STATUS: {\"clip\"");
    ASSERT_FALSE(transcoding.isEmpty());
    for (const QString& line : transcoding) {
        const QString destination = QUrl(objectOf(line)["destination"].toString()).toLocalFile();
        EXPECT_TRUE(destination == path("out/stereo.V1.mxf") || destination == path("out/six.V1.mxf"))
            << line.toStdString();
    }

    // The clips come in the order of their names.
    const QJsonArray clips = QJsonDocument::fromJson(readFile(json)).array();
    ASSERT_EQ(clips.size(), 2);
    // The sources were given as stereo, then six, so index 0 holding the six-channel clip proves
    // the sorting. "destinationPath" has to be the picture file, and "destinationPaths" the whole
    // set with the picture first.
    for (const auto& [index, files] : {std::pair{0, sixFiles}, std::pair{1, stereoFiles}}) {
        const QJsonObject clip = clips[index].toObject();
        EXPECT_EQ(clip["destinationPath"].toString(), path("out/" + files.front()));
        QStringList listed;
        for (const QJsonValue& file : clip["destinationPaths"].toArray()) listed << file.toString();
        QStringList paths;
        for (const QString& file : files) paths << path("out/" + file);
        EXPECT_EQ(listed, paths);
    }

    const auto rows = aleRows(ale);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["Name"], "six");
    EXPECT_EQ(rows[0]["Tracks"], "VA1A2A3A4A5A6A7");
    EXPECT_EQ(rows[1]["Name"], "stereo");
    EXPECT_EQ(rows[1]["Tracks"], "VA1A2");
    EXPECT_EQ(rows[1]["Start"], "10:00:00:00");
    // The end is the frame after the last one: 38 frames are one second of 25 and 13 more. The
    // last picture itself sits at 10:00:01:12.
    EXPECT_EQ(rows[1]["End"], "10:00:01:13") << "38 frames at 25 a second";

    const QString rewrapAle = path("logs/rewrap.ale");
    ASSERT_TRUE(QDir().mkpath(path("rewrapped")));
    const ProgramOutcome rewrap =
        run({"-s", stereoClip, "-d", path("rewrapped"), "-p", "Rewrap (Passthrough)", "-a", rewrapAle});
    ASSERT_EQ(rewrap.status, 0) << rewrap.out.join('\n').toStdString() << rewrap.err.toStdString();
    const auto rewrapped = aleRows(rewrapAle);
    ASSERT_EQ(rewrapped.size(), 1u);
    EXPECT_EQ(rewrapped[0]["Tracks"], "VA1A2");
}
