// The command-line batch mode as a user meets it: the built program run with sources, a destination folder and
// a preset, its status lines read as JSON and its outputs checked with ffprobe.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cmath>

#include "TLVSharedModels/AppInfo.h"
#include "tests/Vano/Application/PresetCodes.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/Process.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedUserDefault.h"

namespace {

// VELLORIN_PROGRAM must be defined by the build as a plain string literal, because QStringLiteral
// turns it into a UTF-16 literal at compile time and would not accept a variable.
const QString kProgram = QStringLiteral(VELLORIN_PROGRAM);
// Preset name handed to -p. The tests that use it look for the codec tag "apco" in the output, so
// the two belong together.
const QString kProResProxy = QStringLiteral("ProRes 422 (Proxy)");

struct StatusLine {
    QString kind;  // "STATUS", "ERROR", "WARNING"
    QJsonObject object;
};

// What one run left behind. `lines` holds the output lines that parsed, in the order they were
// printed, while `out` keeps the full text for tests that compare it letter by letter.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
    std::vector<StatusLine> lines;
    // Stays true when nothing was printed at all, so a test that needs lines has to check for them
    // separately.
    bool everyLineParses = true;
    QString badLine;

    // The order of printing is kept, so back() on the result is the last line of that kind and [0]
    // the first. The vector is empty when the run printed none, which is why callers check its
    // size before indexing.
    std::vector<QJsonObject> linesOf(const QString& kind) const {
        std::vector<QJsonObject> objects;
        for (const StatusLine& line : lines)
            if (line.kind == kind) objects.push_back(line.object);
        return objects;
    }
    // Text for failure messages: standard output in full, but just the last 3000 characters of
    // standard error, where a log at the info level can grow long.
    std::string describe() const { return (out + err.right(3000)).toStdString(); }
};

// Every line of standard output must be "<KIND>: " and one JSON object.
ProgramRun runProgram(const QStringList& arguments) {
    const TestSupport::ProcessResult result = TestSupport::runProcess(kProgram, arguments, 240000);
    ProgramRun run;
    // A run that did not finish gets -1, so it fails the checks for 0, 1, 2 or 3 instead of
    // passing with a meaningless exit code.
    run.status = result.finished ? result.exitCode : -1;
    run.out = QString::fromUtf8(result.standardOutput);
    run.err = QString::fromUtf8(result.standardError);
    // Without SkipEmptyParts the newline that ends the output would give an empty last part, and
    // that part would be counted as a line that does not parse.
    for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
        // The first ": " ends the kind; later ones belong to the JSON. In `STATUS: {"progress":
        // "0.5"}` the index is 6, the kind is the 6 characters before it and the JSON starts at 8.
        // With no ": " the index is -1 and left(-1) gives the whole line; the test for colon < 0
        // below rejects that line whatever else was cut from it.
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        const QString kind = line.left(colon);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.mid(colon + 2).toUtf8(), &error);
        // A JSON array parses without error but is refused here too, since callers look up members
        // by name and need an object.
        if (colon < 0 || !(kind == "STATUS" || kind == "ERROR" || kind == "WARNING") ||
            error.error != QJsonParseError::NoError || !document.isObject()) {
            // The first offending line is kept and later ones are not, because the first usually
            // explains the rest. Parsing goes on after it, so `lines` still holds the good lines
            // that follow.
            if (run.everyLineParses) run.badLine = line;
            run.everyLineParses = false;
            continue;
        }
        run.lines.push_back({kind, document.object()});
    }
    return run;
}

// The frame rate is left at the default of ClipSpec. The tests count on 25 frames a second: 50
// frames are expected to last 2.0 seconds and 25 frames 1.0. A change of that default would break
// the durations checked below.
TestSupport::ClipSpec smallClip(int frames, const QString& codec, const QString& container, int audioChannels = 0) {
    TestSupport::ClipSpec spec;
    spec.width = 128;
    spec.height = 72;
    spec.frames = frames;
    spec.videoCodec = codec;
    spec.container = container;
    spec.audioChannels = audioChannels;
    spec.timecode = QStringLiteral("01:00:00:00");
    return spec;
}

// A copy of the test clip under the name, so the sources of a run are files of its own.
QString copyClip(const TestSupport::ClipSpec& spec, const QString& folder, const QString& name) {
    // A copy of its own lets a test damage or rename the source without touching the clip that
    // makeClip returned.
    const QString made = TestSupport::makeClip(spec);
    const QString path = QDir(folder).filePath(name);
    // QFile::copy does not overwrite, so a name already used in the folder gives an empty string,
    // as does a clip that could not be made. Callers assert that the path is not empty before they
    // run the program.
    if (made.isEmpty() || !QFile::copy(made, path)) return QString();
    return path;
}

// Hidden files are listed as well, so a temporary dot file left behind by the program would make a
// comparison fail. Subfolders are left out, and sorting by name lets the result be compared with a
// fixed list.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The progress of each transcode line, in order; checks the values are numbers between 0 and 1.
std::vector<double> progressValues(const ProgramRun& run) {
    std::vector<double> values;
    for (const QJsonObject& line : run.linesOf("STATUS")) {
        // Status lines of other actions are passed over here, so their progress values have no
        // part in the order checked later.
        if (line["action"].toString() != "transcode") continue;
        bool ok = false;
        const double value = line["progress"].toString().toDouble(&ok);
        EXPECT_TRUE(ok && std::isfinite(value) && value >= 0 && value <= 1)
            << line["progress"].toString().toStdString();
        // The value is added even when the check above failed, since EXPECT does not leave the
        // function; the caller still sees one entry for each transcode line.
        values.push_back(value);
    }
    return values;
}

// Equal neighbours pass, so a value may be repeated. A list of none or one passes without any
// comparison, hence the size checks in the tests where progress lines are required.
void expectNonDecreasing(const std::vector<double>& values) {
    for (size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]) << "progress line " << i;
}

// Writes a user preset file with the codecs and output type, and returns its path. `more` adds or replaces
// members.
QString writePreset(const QString& folder, const QString& name, qint64 videoCodec, qint64 audioCodec, int fileType = 0,
                    const QJsonObject& more = {}) {
    // The name serves twice, as the file name and as the presetName member. The UUID is the same
    // for each preset written here, so the tests select these presets by the path returned and not
    // by UUID.
    const QString path = QDir(folder).filePath(name + ".vlpreset");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    QJsonObject preset{{"UUID", "6A0C1D7E-1111-4C7D-ADC4-99A101CC2601"},
                       {"presetName", name},
                       {"videosettings", QJsonObject{{"framerate", 0}, {"videocodec", videoCodec}}},
                       {"audiosettings", QJsonObject{{"audiocodec", audioCodec}}},
                       {"fileNameTemplate", "{{sourcename}}"},
                       {"fileTypeFormat", fileType}};
    // insert() replaces a member as a whole. Passing "videosettings" in `more` would therefore
    // drop the framerate and videocodec set above and not merge with them.
    for (auto member = more.begin(); member != more.end(); ++member) preset.insert(member.key(), member.value());
    // The file is closed when `file` goes out of scope at the return, so the preset is complete on
    // disk before the caller starts the program.
    file.write(QJsonDocument(preset).toJson());
    return path;
}

// GoogleTest builds a new fixture for each test, so both folders start out empty and are removed
// afterwards. Sources and presets are kept apart from the output folder because the tests compare
// the complete file list of the latter.
class CommandLineMode : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sources_.isValid() && out_.isValid());
        // QFile::open does not create missing folders, so this one has to exist before writePreset
        // or a test writes into it.
        ASSERT_TRUE(QDir().mkpath(sources_.filePath("presets")));
    }
    QString source(const QString& name) const { return sources_.filePath(name); }
    QString out() const { return out_.path(); }

    QTemporaryDir sources_;
    QTemporaryDir out_;
};

}  // namespace

TEST_F(CommandLineMode, ConvertsEachSourceWithABuiltInPreset) {
    // The two sources differ in codec and in container, yet both outputs have to come out as .mov:
    // the container follows the preset and not the source.
    const QString a = copyClip(smallClip(50, "h264", "mov"), sources_.path(), "a.mov");
    const QString b = copyClip(smallClip(50, "mpeg2video", "mxf"), sources_.path(), "b.mxf");
    ASSERT_FALSE(a.isEmpty() || b.isEmpty());

    const ProgramRun run = runProgram({"-s", a, "-s", b, "-d", out(), "-p", kProResProxy});
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_TRUE(run.everyLineParses) << run.badLine.toStdString();
    EXPECT_TRUE(run.linesOf("ERROR").empty()) << run.describe();
    EXPECT_EQ(filesIn(out()), QStringList({"a.mov", "b.mov"})) << run.describe();

    for (const QString& name : {QStringLiteral("a.mov"), QStringLiteral("b.mov")}) {
        // The tests that go on to compare frameCount pass true as the second argument.
        const TestSupport::ProbeResult probe = TestSupport::probe(QDir(out()).filePath(name), true);
        ASSERT_TRUE(probe.ok) << probe.error.toStdString();
        const auto video = probe.first("video");
        ASSERT_TRUE(video) << name.toStdString();
        EXPECT_EQ(video->codecName, "prores");
        EXPECT_EQ(video->codecTag, "apco");
        EXPECT_EQ(video->width, 128);
        EXPECT_EQ(video->height, 72);
        EXPECT_EQ(video->rFrameRate, "25/1");
        EXPECT_EQ(video->frameCount, 50);
        // 50 frames at 25 a second are 2.0 seconds. The tolerance of 0.05 is a little more than
        // one frame, which lasts 0.04.
        EXPECT_NEAR(probe.duration, 2.0, 0.05);
        EXPECT_TRUE(probe.streamsOfType("audio").empty());
        EXPECT_EQ(probe.timecode(), "01:00:00:00");
    }

    const std::vector<double> progress = progressValues(run);
    ASSERT_FALSE(progress.empty());
    expectNonDecreasing(progress);
    // An exact comparison is fine here, because the decimal text "1.000000" converts to 1.0 with
    // no rounding.
    EXPECT_EQ(progress.back(), 1.0);
    // Each clip's last line names its source and its output.
    for (const auto& [sourcePath, outputName] :
         {std::pair{a, QStringLiteral("a.mov")}, std::pair{b, QStringLiteral("b.mov")}}) {
        // The program prints its paths as file URLs. Both sides use the fully encoded form, so a
        // blank or another special character in the temporary folder's name cannot make equal
        // paths look different.
        const QString clip = QUrl::fromLocalFile(sourcePath).toString(QUrl::FullyEncoded);
        const QString destination = QUrl::fromLocalFile(QDir(out()).filePath(outputName)).toString(QUrl::FullyEncoded);
        // One line has to hold the source and the output together; finding each of them on a
        // different line would not show that they were paired correctly.
        bool found = false;
        for (const QJsonObject& line : run.linesOf("STATUS"))
            found = found || (line["clip"].toString() == clip && line["destination"].toString() == destination);
        EXPECT_TRUE(found) << clip.toStdString() << " -> " << destination.toStdString() << "\n" << run.describe();
    }
}

TEST_F(CommandLineMode, APresetFileWithoutAudioLeavesTheSoundOut) {
    // The source has two audio channels, so an output without sound can be put down to the preset
    // and not to a silent source.
    const QString a = copyClip(smallClip(25, "h264", "mov", 2), sources_.path(), "a.mov");
    ASSERT_FALSE(a.isEmpty());
    const QString preset = writePreset(sources_.filePath("presets"), "Proxy no sound", fourCC("apco"), fourCC("none"));

    const ProgramRun run = runProgram({"-s", a, "-d", out(), "-p", preset});
    EXPECT_EQ(run.status, 0) << run.describe();
    const TestSupport::ProbeResult probe = TestSupport::probe(QDir(out()).filePath("a.mov"));
    ASSERT_TRUE(probe.ok) << run.describe();
    EXPECT_EQ(probe.first("video")->codecTag, "apco");
    EXPECT_TRUE(probe.streamsOfType("audio").empty());
}

TEST_F(CommandLineMode, AMissingPresetEndsWithStatusOneAndConvertsNothing) {
    const QString a = copyClip(smallClip(10, "h264", "mov"), sources_.path(), "a.mov");
    ASSERT_FALSE(a.isEmpty());
    // The name holds quotation marks to show that they are printed as they were typed. This error
    // is plain text and not JSON, so the raw output is compared and everyLineParses is not looked
    // at.
    const ProgramRun run = runProgram({"-s", a, "-d", out(), "-p", "No Such \"Preset\""});
    // Status 1 is specific to the preset that was not found; clips or destinations that fail give
    // 3 in the tests below.
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_EQ(
        run.out,
        "ERROR: Can't find preset (No Such \"Preset\"). You can pass a builtin preset name, UUID, or full path.\n");
    EXPECT_TRUE(filesIn(out()).isEmpty());
}

TEST_F(CommandLineMode, ACorruptSourceIsNamedAndTheOtherStillConverts) {
    const QString good = copyClip(smallClip(25, "h264", "mov"), sources_.path(), "good.mov");
    ASSERT_FALSE(good.isEmpty());
    const QString corrupt = source("corrupt.mov");
    {
        QFile file(corrupt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 4096 equal bytes under a .mov name: the extension promises a movie, but there is no
        // structure in it that a reader could open.
        file.write(QByteArray(4096, '\x5a'));
    }
    // The corrupt source comes first on purpose. If the batch stopped at its first failure,
    // good.mov would be missing below.
    const ProgramRun run = runProgram({"-s", corrupt, "-s", good, "-d", out(), "-p", kProResProxy});
    // One failed clip is enough for status 3, even though the other one was converted.
    EXPECT_EQ(run.status, 3) << run.describe();
    EXPECT_TRUE(run.everyLineParses) << run.badLine.toStdString();
    const std::vector<QJsonObject> errors = run.linesOf("ERROR");
    // An ASSERT and not an EXPECT, because errors[0] is read next and would be out of range on an
    // empty list.
    ASSERT_EQ(errors.size(), 1u) << run.describe();
    EXPECT_EQ(errors[0]["clip"].toString(), QUrl::fromLocalFile(corrupt).toString(QUrl::FullyEncoded));
    EXPECT_FALSE(errors[0]["errorDescription"].toString().isEmpty());
    EXPECT_EQ(filesIn(out()), QStringList({"good.mov"}));
    EXPECT_EQ(TestSupport::probe(QDir(out()).filePath("good.mov")).first("video")->codecTag, "apco");
}

TEST_F(CommandLineMode, ADestinationThatCannotBeWrittenStopsTheBatchBeforeAnythingIsWritten) {
    const QString a = copyClip(smallClip(10, "h264", "mov"), sources_.path(), "a.mov");
    ASSERT_FALSE(a.isEmpty());
    // Below a regular file no folder can be made, whoever runs the test.
    const QString blocker = QDir(out()).filePath("blocker");
    {
        QFile file(blocker);
        // Opening for writing is enough to create the empty file. The inner scope closes it before
        // the program starts.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString destination = blocker + "/out";
    const ProgramRun run = runProgram({"-s", a, "-d", destination, "-p", kProResProxy});
    EXPECT_EQ(run.status, 3) << run.describe();
    EXPECT_TRUE(run.everyLineParses) << run.badLine.toStdString();
    const std::vector<QJsonObject> errors = run.linesOf("ERROR");
    ASSERT_FALSE(errors.empty()) << run.describe();
    EXPECT_TRUE(errors[0]["errorDescription"].toString().startsWith(QStringLiteral("❗️")));
    EXPECT_TRUE(errors[0]["destination"].toString().startsWith("file://"));
    // No status line at all means that the run ended before a transcode was reported, not that one
    // was begun and given up.
    EXPECT_TRUE(run.linesOf("STATUS").empty());
    EXPECT_EQ(filesIn(out()), QStringList({"blocker"}));
    // The blocking file still has its original size of zero, so nothing was written into it in
    // place of the folder.
    EXPECT_EQ(QFileInfo(blocker).size(), 0);
}

TEST_F(CommandLineMode, WhatCannotBeDoneIsRefusedBeforeAnythingIsWritten) {
    const QString h264 = copyClip(smallClip(10, "h264", "mov"), sources_.path(), "a.mov");
    // Five channels on each of two tracks make the ten channels that the AAC case below needs.
    TestSupport::ClipSpec tenChannels = smallClip(10, "h264", "mov", 5);
    tenChannels.audioTracks = 2;
    const QString many = copyClip(tenChannels, sources_.path(), "many.mov");
    ASSERT_FALSE(h264.isEmpty() || many.isEmpty());
    // A preset whose LUT cannot be read: the LUT would not be applied.
    const QString unreadable = sources_.filePath("presets/unreadable.cube");
    {
        QFile file(unreadable);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a LUT\n");
    }
    const QString lutPreset = sources_.filePath("presets/Look.vlpreset");
    {
        QFile file(lutPreset);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QJsonDocument(QJsonObject{{"UUID", "6A0C1D7E-1111-4C7D-ADC4-99A101CC2602"},
                                      {"presetName", "Look"},
                                      {"videosettings", QJsonObject{{"framerate", 0}, {"videocodec", fourCC("apco")}}},
                                      {"audiosettings", QJsonObject{{"audiocodec", fourCC("lpcm")}}},
                                      {"fileNameTemplate", "{{sourcename}}"},
                                      {"fileTypeFormat", 0},
                                      {"lutURL", unreadable}})
                .toJson());
    }
    // A preset whose image overlay stores a keyed archive rather than a picture: it would be left out.
    const QString archivePreset = sources_.filePath("presets/Archived Logo.vlpreset");
    {
        QFile file(archivePreset);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes start with "bplist00", the header of a binary property list, and are stored in
        // base64 as an overlay image is. The literal has no zero byte in it, so QByteArray takes
        // the whole of it.
        const QJsonObject logo{{"overlayType", "imageOverlay"},
                               {"bounds", "{{0.1, 0.1}, {0.2, 0.2}}"},
                               {"image", QString::fromLatin1(QByteArray("bplist00\xd4\x01\x02\x03").toBase64())}};
        file.write(
            QJsonDocument(QJsonObject{{"UUID", "6A0C1D7E-1111-4C7D-ADC4-99A101CC2603"},
                                      {"presetName", "Archived Logo"},
                                      {"videosettings", QJsonObject{{"framerate", 0}, {"videocodec", fourCC("apco")}}},
                                      {"audiosettings", QJsonObject{{"audiocodec", fourCC("lpcm")}}},
                                      {"fileNameTemplate", "{{sourcename}}"},
                                      {"fileTypeFormat", 0},
                                      {"enableOverlays", true},
                                      {"overlayItems", QJsonArray{logo}}})
                .toJson());
    }
    // Each case pairs a source with a preset and the exact reason expected. The presets made by
    // writePreset are written while this array is built, so they exist before the first run.
    const struct {
        const char* what;
        QString source;
        QString preset;
        const char* reason;
    } cases[] = {
        {"an unreadable LUT", h264, lutPreset, "❗️The LUT cannot be read."},
        {"an overlay picture stored as a keyed archive", h264, archivePreset,
         "❗️The overlay image cannot be read."},
        {"H.264 copied into MXF", h264, writePreset(sources_.filePath("presets"), "Copy to MXF", 0, fourCC("lpcm"), 1),
         "❗️H.264 or HEVC video cannot be copied into MXF."},
        {"ten channels of AAC", many,
         writePreset(sources_.filePath("presets"), "AAC", fourCC("avc1"), fourCC("aac "), 3),
         "❗️Too many audio channels for AAC."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one output folder. That works because each of them has to leave it
        // empty, which is checked after each run.
        const ProgramRun run = runProgram({"-s", c.source, "-d", out(), "-p", c.preset});
        EXPECT_EQ(run.status, 3) << run.describe();
        bool named = false;
        // The reason may stand on any of the error lines, since a run can print more than one: the
        // LUT preset gives an additional line ahead of it.
        for (const QJsonObject& error : run.linesOf("ERROR"))
            named = named || error["errorDescription"].toString() == QString::fromUtf8(c.reason);
        EXPECT_TRUE(named) << run.describe();
        // The preset's unusable LUT is told by the command line first, in its own words.
        EXPECT_EQ(run.out.startsWith("ERROR: {\"errorDescription\": \"Error parsing LUT in preset file\"}\n"),
                  c.preset == lutPreset)
            << run.describe();
        EXPECT_TRUE(run.linesOf("STATUS").empty()) << run.describe();
        EXPECT_TRUE(filesIn(out()).isEmpty()) << filesIn(out()).join(u',').toStdString();
    }
}

TEST_F(CommandLineMode, AFileNameWithQuoteBackslashAndTabStillGivesJSONLines) {
    // The name holds a double quote, a backslash followed by the letter n, and a real tab. Put
    // into JSON unescaped, the quote would end the string, the backslash and n would read as a
    // newline, and the raw tab would be illegal.
    const QString name = QStringLiteral("we\"ird\\na\tme.mov");
    const QString a = copyClip(smallClip(25, "h264", "mov"), sources_.path(), name);
    ASSERT_FALSE(a.isEmpty());
    // Also an error line that names the clip: a second run finds the output there already.
    const ProgramRun run = runProgram({"-s", a, "-d", out(), "-p", kProResProxy});
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_TRUE(run.everyLineParses) << run.badLine.toStdString();
    EXPECT_FALSE(run.linesOf("STATUS").empty());
    EXPECT_EQ(run.linesOf("STATUS").back()["clip"].toString(), QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded));

    // The same arguments and the same folder as before, so that the error path has to print this
    // difficult name too.
    const ProgramRun again = runProgram({"-s", a, "-d", out(), "-p", kProResProxy});
    EXPECT_EQ(again.status, 3) << again.describe();
    EXPECT_TRUE(again.everyLineParses) << again.badLine.toStdString();
    EXPECT_FALSE(again.linesOf("ERROR").empty()) << again.describe();
}

TEST_F(CommandLineMode, ThreeClipsOfOneAndAHalfSecondsCountThreeSeconds) {
    QStringList arguments;
    for (const char* name : {"c1.mov", "c2.mov", "c3.mov"}) {
        // 38 frames at 25 a second last 1.52 seconds. Counted in whole seconds the three clips
        // make 3, counted exactly they make 4.56; whichever total is used, progress may not go
        // backwards and has to end at 1.
        const QString path = copyClip(smallClip(38, "h264", "mov"), sources_.path(), name);
        ASSERT_FALSE(path.isEmpty());
        arguments << "-s" << path;
    }
    const ProgramRun run = runProgram(arguments + QStringList{"-d", out(), "-p", kProResProxy});
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_TRUE(run.everyLineParses) << run.badLine.toStdString();
    const std::vector<double> progress = progressValues(run);
    // At least one progress line for each of the three clips is required.
    ASSERT_GE(progress.size(), 3u) << run.describe();
    expectNonDecreasing(progress);
    // Compared as text and not as a number, which also pins the six decimals that scripts reading
    // the line may rely on.
    EXPECT_EQ(run.linesOf("STATUS").back()["progress"].toString(), "1.000000");
    EXPECT_EQ(filesIn(out()).size(), 3);
}

TEST_F(CommandLineMode, ClipsShorterThanASecondNeverShowNaN) {
    QStringList arguments;
    for (const char* name : {"s1.mov", "s2.mov"}) {
        // Five frames last 0.2 seconds, which is 0 in whole seconds. A share worked out from such
        // a total would be 0 divided by 0, and that is the NaN this test looks for.
        const QString path = copyClip(smallClip(5, "h264", "mov"), sources_.path(), name);
        ASSERT_FALSE(path.isEmpty());
        arguments << "-s" << path;
    }
    const ProgramRun run = runProgram(arguments + QStringList{"-d", out(), "-p", kProResProxy});
    EXPECT_EQ(run.status, 0) << run.describe();
    // What the lines tell, not the paths they name (a temporary folder's name may hold "inf").
    for (const QJsonObject& line : run.linesOf("STATUS"))
        for (auto field = line.begin(); field != line.end(); ++field) {
            if (field.key() == "clip" || field.key() == "destination") continue;
            // Going through a variant covers fields stored as numbers as well as those stored as
            // text. The search is for bare letters, so a future field whose wording contains "inf"
            // or "nan", such as "info", would also fail here.
            const QString told = field.value().toVariant().toString().toLower();
            EXPECT_FALSE(told.contains("nan") || told.contains("inf"))
                << field.key().toStdString() << ": " << told.toStdString();
        }
    const std::vector<double> progress = progressValues(run);
    ASSERT_GE(progress.size(), 2u);
    expectNonDecreasing(progress);
    EXPECT_EQ(progress.back(), 1.0);
}

// What a user or a script that drives the program is told: each case through the built program, with its exit
// status, its "ERROR:" lines, the usage text when the arguments are refused, the files left in its own folder
// and what its log lines say at the level given.
TEST_F(CommandLineMode, EachRunTellsWhatItDidByItsStatusAndLines) {
    const QString a = copyClip(smallClip(10, "h264", "mov"), sources_.path(), "a.mov");
    const QString b = copyClip(smallClip(10, "h264", "mov"), sources_.path(), "b.mov");
    TestSupport::ClipSpec dnxSized = smallClip(5, "h264", "mov", 1);
    dnxSized.width = 320;  // DNxHR takes pictures of 256 x 120 and more
    dnxSized.height = 180;
    const QString opAtomSource = copyClip(dnxSized, sources_.path(), "c.mov");
    // No video codec and a WAV container give a clip with sound alone; the timecode that smallClip
    // sets is cleared to match.
    TestSupport::ClipSpec sound = smallClip(25, QString(), "wav", 2);
    sound.timecode.clear();
    const QString soundFolder = source("sound");
    const QString card = source("card");
    ASSERT_TRUE(QDir().mkpath(soundFolder) && QDir().mkpath(card));
    ASSERT_FALSE(a.isEmpty() || b.isEmpty() || opAtomSource.isEmpty());
    ASSERT_FALSE(copyClip(sound, soundFolder, "one.wav").isEmpty() ||
                 copyClip(sound, soundFolder, "two.wav").isEmpty());
    // This folder gets one clip that can be read and, below, one that cannot, so a single source
    // gives both a result and an error.
    ASSERT_FALSE(copyClip(smallClip(10, "h264", "mov"), card, "A001.mov").isEmpty());
    {
        QFile broken(QDir(card).filePath("A002.mov"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(2048, '\x01'));
    }
    const QString opAtomPreset = QStringLiteral("DNxHR HQ (OPAtom MXF)");
    const QString notAFolder = QStringLiteral("not a folder");

    // One row of the table. The error and file lists are compared as wholes, so their order and
    // length count: errors in the order printed, files sorted by name. An empty error list means
    // that the run must print no error line.
    struct Case {
        const char* name;
        QStringList arguments;  // "{out}" stands for the case's own folder
        int status;
        QStringList errors;       // the "errorDescription" of each "ERROR:" line, in order
        bool refused;             // standard output is the warning and the usage text
        QStringList files;        // what the case's folder holds afterwards
        QStringList logged = {};  // texts some line of standard error holds
        QStringList unlogged = {};
    };
    // The position of a row matters, because each case writes into a folder named after its index
    // and the checks after the loop open "0/list.json" and the file in folder 6. Insert new rows
    // at the end, or adjust those two paths.
    const Case cases[] = {
        {"every value after -s is a source", {"-s", a, b, "-i", "{out}/list.json"}, 0, {}, false, {"list.json"}},
        {"and so is converted", {"-s", a, b, "-d", "{out}", "-p", kProResProxy}, 0, {}, false, {"a.mov", "b.mov"}},
        {"an unknown option", {"-s", a, "-d", "{out}", "-p", kProResProxy, "--bogus"}, 2, {}, true, {}},
        {"a stray value", {"-s", a, "-d", "{out}", "stray.mov", "-p", kProResProxy}, 2, {}, true, {}},
        {"thumbnails only, with a clip that cannot be read",
         {"-s", card, "-d", "{out}", "-t", "-c", "1"},
         3,
         {"no tracks found"},
         false,
         {"A001_0.png"}},
        {"a folder of sound files only",
         {"-s", soundFolder, "-d", "{out}", "-p", kProResProxy},
         3,
         {"No clip in this source can be converted."},
         false,
         {}},
        {"a file as the destination",
         {"-s", a, "-d", "{out}/" + notAFolder, "-p", kProResProxy},
         3,
         {"❗️Destination is not a folder."},
         false,
         {notAFolder}},
        {"the OP-Atom library at the default level",
         {"-s", opAtomSource, "-d", "{out}", "-p", opAtomPreset},
         0,
         {},
         false,
         {"c.A1.mxf", "c.V1.mxf"},
         {},
         {"TolvaneEventNotifier", "MediaProcessor", "INFO"}},
        {"the OP-Atom library at the info level",
         {"-s", opAtomSource, "-d", "{out}", "-p", opAtomPreset, "-l", "info"},
         0,
         {},
         false,
         {"c.A1.mxf", "c.V1.mxf"},
         {"info TolvaneEventNotifier::onStateUpdate: Finished.", "info MediaProcessor Tolvane Vellorin: "}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QDir(out()).filePath(QString::number(index++));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The expected file list doubles as a switch for the setup: the case that names this file
        // gets it created before the run, with a content that can be compared afterwards.
        if (c.files.contains(notAFolder)) {
            QFile file(QDir(folder).filePath(notAFolder));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the user's");
        }
        QStringList arguments = c.arguments;
        // The placeholder is replaced inside longer arguments too, so "{out}/list.json" becomes
        // the list in this case's folder. It is done on a copy, as the table itself is const.
        arguments.replaceInStrings(QStringLiteral("{out}"), folder);
        const ProgramRun run = runProgram(arguments);
        EXPECT_EQ(run.status, c.status) << run.describe();
        // Refused arguments give a warning and the usage text, which are not JSON, so the check of
        // the lines applies to the other cases only.
        if (c.refused) {
            EXPECT_TRUE(run.out.startsWith("Warning: invalid args.\n\nUsage: ")) << run.describe();
        } else {
            EXPECT_TRUE(run.everyLineParses) << run.badLine.toStdString();
            QStringList errors;
            for (const QJsonObject& line : run.linesOf("ERROR")) errors << line["errorDescription"].toString();
            EXPECT_EQ(errors, c.errors) << run.describe();
        }
        // Compared for refused runs as well: those have to leave their folder empty.
        EXPECT_EQ(filesIn(folder), c.files) << run.describe();
        // The two OP-Atom rows are a pair. The same conversion runs at the default level and at
        // the info level; the library's messages must be absent from the first and present in the
        // second.
        for (const QString& text : c.logged)
            EXPECT_TRUE(run.err.contains(text)) << text.toStdString() << "\n" << run.describe();
        for (const QString& text : c.unlogged)
            EXPECT_FALSE(run.err.contains(text)) << text.toStdString() << "\n" << run.describe();
    }

    // Both sources are in the clip list; the file given as the destination is untouched.
    QFile list(QDir(out()).filePath("0/list.json"));
    // Asserted, as the content of a list that could not be opened would say nothing about the
    // sources.
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(list.readAll()).array().size(), 2);
    QFile file(QDir(out()).filePath("6/" + notAFolder));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the user's");
}

TEST_F(CommandLineMode, AMetadataRunWithoutPresetConvertsNothing) {
    const QString a = copyClip(smallClip(10, "h264", "mov"), sources_.path(), "a.mov");
    ASSERT_FALSE(a.isEmpty());
    // The metadata file is directed to the sources folder, so the output folder must stay
    // completely empty although it was given with -d.
    const ProgramRun run = runProgram({"-s", a, "-d", out(), "-m", source("meta.xml")});
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_TRUE(run.everyLineParses) << run.badLine.toStdString();
    EXPECT_TRUE(filesIn(out()).isEmpty());
}

TEST_F(CommandLineMode, AnUnreadableClipInAFolderIsNamedAndTheOthersConvert) {
    const QString card = source("card");
    ASSERT_TRUE(QDir().mkpath(card));
    ASSERT_FALSE(copyClip(smallClip(10, "h264", "mov"), card, "A001.mov").isEmpty());
    const QString broken = QDir(card).filePath("A002.mov");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, '\x01'));
    }
    const ProgramRun run = runProgram({"-s", card, "-d", out(), "-p", kProResProxy});
    EXPECT_EQ(run.status, 3) << run.describe();
    const std::vector<QJsonObject> errors = run.linesOf("ERROR");
    ASSERT_EQ(errors.size(), 1u) << run.describe();
    // The error names the broken file inside the folder, not the folder that was passed as the
    // source.
    EXPECT_EQ(errors[0]["clip"].toString(), QUrl::fromLocalFile(broken).toString(QUrl::FullyEncoded));
    EXPECT_EQ(filesIn(out()), QStringList({"A001.mov"}));
}

TEST_F(CommandLineMode, ASourceThatGivesNoClipIsNamed) {
    const QString a = copyClip(smallClip(10, "h264", "mov"), sources_.path(), "a.mov");
    ASSERT_FALSE(a.isEmpty());
    const QString empty = source("empty folder");
    ASSERT_TRUE(QDir().mkpath(empty));
    const QString missing = source("missing.mov");
    // Two sources that give no clip, an empty folder and a path that does not exist, stand before
    // the good one. Each has to produce one error line, and neither may keep a.mov from being
    // converted.
    const ProgramRun run = runProgram({"-s", empty, "-s", missing, "-s", a, "-d", out(), "-p", kProResProxy});
    EXPECT_EQ(run.status, 3) << run.describe();
    EXPECT_EQ(run.linesOf("ERROR").size(), 2u) << run.describe();
    EXPECT_EQ(filesIn(out()), QStringList({"a.mov"}));
}

// A service that takes connections and never answers: the kernel accepts them into the backlog.
class SilentService {
public:
    SilentService() {
        // The address stays zeroed apart from family and host, so its port is 0 and the kernel
        // picks a free one. That way the test cannot collide with a service already running on the
        // machine.
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Bound to the loopback interface, so the service cannot be reached from other machines.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // getsockname overwrites `address` with the port that the kernel chose. The port is stored
        // when the whole chain has succeeded; after any failure port_ stays 0 and ok() returns
        // false.
        if (socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(socket_, 16) == 0 && ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    // The listening socket lives as long as the object, so the object has to outlast the run that
    // connects to it.
    ~SilentService() {
        if (socket_ >= 0) ::close(socket_);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    bool ok() const { return port_ != 0; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// Seconds from the log line of the last finished conversion to the end of the process, so the time the
// conversion itself takes on a busy machine does not count.
double secondsFromLastConversionToExit(const QStringList& arguments) {
    // The line that marks the end of a conversion is searched for in the log, so the run is
    // started at the info level.
    const ProgramRun run = runProgram(arguments + QStringList{"-l", "info"});
    // Taken directly after the program has ended and before the log is searched, so that the
    // search is not counted.
    const QDateTime ended = QDateTime::currentDateTime();
    EXPECT_EQ(run.status, 0) << run.describe();
    QDateTime finished;
    for (const QString& line : run.err.split(u'\n')) {
        // A later match replaces an earlier one, which leaves the time of the last conversion. The
        // first 23 characters are the time stamp: 10 for the date, 1 blank and 12 for the time
        // with milliseconds. It is read as local time, like the clock value it is compared with.
        if (line.contains("finished converting file"))
            finished = QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    EXPECT_TRUE(finished.isValid()) << run.describe();
    // -1 stands for a log without a usable time stamp; the check above has already failed the test
    // by then.
    return finished.isValid() ? finished.msecsTo(ended) / 1000.0 : -1;
}

TEST_F(CommandLineMode, TallyportGetsAtMostFiveSecondsAfterTheLastConversion) {
    const QString a = copyClip(smallClip(10, "h264", "mov"), sources_.path(), "a.mov");
    ASSERT_FALSE(a.isEmpty());
    SilentService service;
    ASSERT_TRUE(service.ok());
    // Each run gets a folder of its own. In a shared one the second run would find a.mov already
    // there and end with an error instead of converting.
    const auto arguments = [&](const QString& name) {
        EXPECT_TRUE(QDir().mkpath(QDir(out()).filePath(name)));
        return QStringList{"-s", a, "-d", QDir(out()).filePath(name), "-p", kProResProxy};
    };

    TestSupport::ScopedUserDefault reporting(QStringLiteral("GLMDefaultsTallyportNotifications"), true);
    double noService = 0;
    {
        // No service set: the group is refused at once and the run ends as soon as the batch is done.
        TestSupport::ScopedUserDefault address(QStringLiteral("TallyportServiceURL"), QString());
        // The program is a separate process, so the settings changed here have to leave this
        // process before it is started. The same call comes after the later changes for the same
        // reason.
        Platform::UserDefaults::standard().synchronize();
        noService = secondsFromLastConversionToExit(arguments("none"));
    }
    // The empty address above was scoped to its block, so this one is set on its own and holds
    // until the test ends.
    TestSupport::ScopedUserDefault address(QStringLiteral("TallyportServiceURL"), service.url());
    Platform::UserDefaults::standard().synchronize();
    const double silent = secondsFromLastConversionToExit(arguments("silent"));

    EXPECT_EQ(filesIn(QDir(out()).filePath("none")), QStringList({"a.mov"}));
    EXPECT_EQ(filesIn(QDir(out()).filePath("silent")), QStringList({"a.mov"}));
    // Ending a sanitized process takes its own seconds on a busy machine; the run without a service
    // measures them, and the wait for the silent service comes on top.
    EXPECT_LT(noService, 4.0);
    // The limit lies a little under 5 seconds, because the wait need not start at the very moment
    // the conversion is logged.
    EXPECT_GT(silent, 4.5) << "the final report waits for the service";
    // Subtracting the first run leaves the time that the silent service added: 5 seconds of
    // waiting and up to 1 second of variation.
    EXPECT_LT(silent - noService, 6.0) << "but at most 5 seconds";
}

TEST_F(CommandLineMode, ACrashLeavesAReportThatTheNextStartOffersOnce) {
    const QString a = copyClip(smallClip(10, "h264", "mov"), sources_.path(), "a.mov");
    ASSERT_FALSE(a.isEmpty());
    // The reports folder hangs on VELLORIN_DATA_DIR, so the environment of the tests has to set
    // this variable, and the program started from here inherits the same value.
    const QString reports = QDir(qEnvironmentVariable("VELLORIN_DATA_DIR")).filePath("Vellorin/Crash Reports");
    // With a metadata file and neither a destination nor a preset, the run converts nothing, so
    // what it prints comes from the crash notice.
    const QStringList describeOnly{"-s", a, "-m", source("meta.xml")};
    // No endpoint is set in this build: nothing is sent, and the notice says where the report is kept.
    const auto notice = [&](const QString& keptPath) {
        return QStringLiteral(
                   "A crash was detected on your last run. The crash report was not sent; it is kept in %1. To "
                   "disable future crash reporting, enter\ndefaults com.vuvezezovuzu.vellorin write "
                   "'disableCrashReporting' YES\n on the commmand line.\n")
            .arg(keptPath);
    };
    // Looks at the top of the reports folder and not into its "kept" subfolder, so a report that
    // has been offered and moved there no longer counts as pending.
    const auto pending = [&] { return QDir(reports).entryList({"*.crash"}, QDir::Files); };
    const auto crash = [&] {
        // Child processes inherit these variables. They are removed right after the run, otherwise
        // the later runs in this test would crash as well.
        qputenv("VELLORIN_TEST_CRASH", "1");
        // A marker with an easily found value: if the report copied the environment, this text
        // would turn up in it.
        qputenv("VELLORIN_TEST_PRIVATE", "private-environment-value");
        const ProgramRun run = runProgram(describeOnly);
        qunsetenv("VELLORIN_TEST_CRASH");
        qunsetenv("VELLORIN_TEST_PRIVATE");
        EXPECT_NE(run.status, 0);
    };

    crash();
    // Asserted because the first entry of the list is read below.
    ASSERT_EQ(pending().size(), 1) << reports.toStdString();
    // Owner-only: no group or other permission bits.
    EXPECT_EQ(int(QFileInfo(reports).permissions() & 0x0077), 0);
    const QString report = QDir(reports).filePath(pending()[0]);
    // Qt's permission flags use hexadecimal digits, with group at 0x0070 and others at 0x0007,
    // which is why the mask is not octal. A file of mode 0600 gives 0x6600 and passes; mode 0644
    // gives 0x6644, and the mask leaves 0x44.
    EXPECT_EQ(int(QFileInfo(report).permissions() & 0x0077), 0);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Signal 6 is SIGABRT on Linux, the signal that abort() raises.
    EXPECT_TRUE(text.contains("signal: 6")) << text.toStdString();
    // The expression has no multiline option, so ^ matches at the very start of the text alone:
    // the release has to be the first line of the report.
    EXPECT_TRUE(QString::fromUtf8(text).contains(QRegularExpression("^release: Vellorin \\d+\\.\\d+\\.\\d+\n")))
        << "the report names the program's version: " << text.toStdString();
    EXPECT_FALSE(text.contains("private-environment-value"));
    EXPECT_FALSE(text.contains(a.toUtf8())) << "no paths or contents of the user's files";

    {
        // Opting out is limited to this block. The pending report has to vanish without a notice,
        // and the run itself still has to succeed.
        TestSupport::ScopedUserDefault optOut(QStringLiteral("disableCrashReporting"), true);
        Platform::UserDefaults::standard().synchronize();
        const ProgramRun run = runProgram(describeOnly);
        EXPECT_EQ(run.status, 0) << run.describe();
        EXPECT_TRUE(run.out.isEmpty()) << run.describe();
        EXPECT_TRUE(pending().isEmpty()) << "dropped";
    }
    // The opt-out has just gone out of scope, and its removal has to reach the next process before
    // the second crash.
    Platform::UserDefaults::standard().synchronize();

    crash();
    ASSERT_EQ(pending().size(), 1);
    // Worked out while the report is still pending. After the next run the pending list is empty
    // and its name could no longer be read from there.
    const QString kept = QDir(reports).filePath("kept/" + pending()[0]);
    const ProgramRun offered = runProgram(describeOnly);
    EXPECT_EQ(offered.status, 0) << offered.describe();
    EXPECT_EQ(offered.out, notice(kept));
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_TRUE(QFileInfo(kept).isFile()) << kept.toStdString();
    const ProgramRun later = runProgram(describeOnly);
    EXPECT_TRUE(later.out.isEmpty()) << "each report is offered once";
}

TEST_F(CommandLineMode, AClipThatFailsIsNamedWithItsPartialOutputAndTheNextStillConverts) {
    TestSupport::ClipSpec spec = smallClip(50, "h264", "mov");
    // faststart puts the index of the movie ahead of the pictures. Damage in the middle of the
    // file then hits picture data, and the file can still be opened.
    spec.extraArgs = {"-movflags", "+faststart"};
    const QString damaged = copyClip(spec, sources_.path(), "damaged.mov");
    const QString good = copyClip(smallClip(25, "mpeg2video", "mxf"), sources_.path(), "good.mxf");
    ASSERT_FALSE(damaged.isEmpty() || good.isEmpty());
    {
        // The second half of the pictures overwritten: the file opens, its pictures cannot all be decoded.
        QFile file(damaged);
        // ReadWrite leaves the existing content in place; WriteOnly alone would empty the file
        // first.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        ASSERT_TRUE(file.seek(size / 2));
        // A quarter of the file is overwritten from its middle on, so its length does not change.
        // In a file of 1000 bytes these would be the bytes 500 to 749.
        file.write(QByteArray(size / 4, '\xff'));
    }
    const ProgramRun run = runProgram({"-s", damaged, "-s", good, "-d", out(), "-p", kProResProxy});
    EXPECT_EQ(run.status, 3) << run.describe();
    EXPECT_TRUE(run.everyLineParses) << run.badLine.toStdString();
    const std::vector<QJsonObject> errors = run.linesOf("ERROR");
    ASSERT_EQ(errors.size(), 1u) << run.describe();
    EXPECT_EQ(errors[0]["clip"].toString(), QUrl::fromLocalFile(damaged).toString(QUrl::FullyEncoded));
    // The output of the failed clip is reported under its changed name with "(partial)", so a
    // script can find it and tell it from a finished file.
    EXPECT_EQ(errors[0]["destination"].toString(),
              QUrl::fromLocalFile(QDir(out()).filePath("damaged (partial).mov")).toString(QUrl::FullyEncoded));
    EXPECT_FALSE(errors[0]["errorDescription"].toString().isEmpty());
    EXPECT_EQ(filesIn(out()), QStringList({"damaged (partial).mov", "good.mov"}));
    expectNonDecreasing(progressValues(run));
    EXPECT_EQ(TestSupport::probe(QDir(out()).filePath("good.mov")).first("video")->codecTag, "apco");
}

// A built-in preset keeps the sound as PCM.
TEST_F(CommandLineMode, ABuiltInPresetKeepsTheSoundAsPCM) {
    const QString a = copyClip(smallClip(25, "h264", "mov", 2), sources_.path(), "a.mov");
    ASSERT_FALSE(a.isEmpty());
    const ProgramRun run = runProgram({"-s", a, "-d", out(), "-p", kProResProxy});
    EXPECT_EQ(run.status, 0) << run.describe();
    const TestSupport::ProbeResult probe = TestSupport::probe(QDir(out()).filePath("a.mov"));
    ASSERT_TRUE(probe.ok) << run.describe();
    const auto audio = probe.first("audio");
    ASSERT_TRUE(audio) << run.describe();
    // The prefix accepts any sample size and byte order of PCM, since the test is about the sound
    // not being compressed.
    EXPECT_TRUE(audio->codecName.startsWith("pcm_")) << audio->codecName.toStdString();
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_NEAR(audio->duration, 1.0, 0.05);
}

// The program needs no help to find its resources and its plug-in: started from its build folder, and installed
// into a prefix and started from another folder, each converts a clip with a built-in preset. An installation
// without its resources says where it looked and exits with status 2.
TEST_F(CommandLineMode, RunsFromItsBuildFolderAndFromAnInstalledPrefix) {
    const QString a = copyClip(smallClip(10, "h264", "mov", 1), sources_.path(), "a.mov");
    ASSERT_FALSE(a.isEmpty());
    QTemporaryDir prefix, elsewhere;
    ASSERT_TRUE(prefix.isValid() && elsewhere.isValid());
    // Installs from the existing build folder, so cmake has to be found on the PATH and the
    // project has to be built already.
    const TestSupport::ProcessResult install = TestSupport::runProcess(
        QStringLiteral("cmake"), QStringList{"--install", VELLORIN_BUILD_DIR, "--prefix", prefix.path()}, 120000);
    ASSERT_TRUE(install.finished && install.exitCode == 0) << install.standardError.toStdString();
    const QString installed = prefix.filePath("bin/vellorin");
    ASSERT_TRUE(QFileInfo(installed).isExecutable());
    EXPECT_TRUE(QFileInfo(prefix.filePath("share/vellorin/presets/ProRes_422_Proxy.vlpreset")).isFile());
    // The desktop entry makes the program the handler of its URL scheme: the scheme of the program's bundle
    // information, as the program names itself in its files (below), from the build's one record.
    const TLVSharedModels::AppInfo program = TLVSharedModels::AppInfo::main();
    // Asserted because urlScheme() is dereferenced below without another check.
    ASSERT_EQ(program.urlScheme(), QString("vellorin"));
    QFile entry(prefix.filePath("share/applications/" + program.bundleId() + ".desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QStringList entryLines = QString::fromUtf8(entry.readAll()).split(u'\n');
    EXPECT_TRUE(entryLines.contains("Exec=vellorin %U"));
    EXPECT_TRUE(entryLines.contains("Name=" + program.name()));
    EXPECT_TRUE(entryLines.contains("MimeType=x-scheme-handler/" + *program.urlScheme() + ";"));
    // The text the program is expected to write into its files. The loop below compares it with
    // the version tag of each output.
    const QString programText =
        QString("%1 %2, %3").arg(program.name(), program.version().description(), program.buildNumber());
    EXPECT_TRUE(QRegularExpression("^Vellorin \\d+\\.\\d+\\.\\d+, \\S+$").match(programText).hasMatch())
        << programText.toStdString();

    const QByteArray resources = qgetenv("VELLORIN_RESOURCES_DIR");
    const QString current = QDir::currentPath();
    // With the variable gone, the program has to find its resources by itself. The current folder
    // is also moved to an unrelated one, so a path relative to it cannot help either.
    qunsetenv("VELLORIN_RESOURCES_DIR");
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    // Also runs when an ASSERT leaves the test early, so later tests get their environment back.
    // It is declared after the temporary folders and therefore destroyed before them, which means
    // that the process has left `elsewhere` by the time that folder is deleted.
    const auto restore = qScopeGuard([&] {
        qputenv("VELLORIN_RESOURCES_DIR", resources);
        QDir::setCurrent(current);
    });

    for (const auto& [name, program] :
         {std::pair{QStringLiteral("build"), kProgram}, std::pair{QStringLiteral("installed"), installed}}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = QDir(out()).filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        // runProgram is tied to the program in the build folder, so the process is started
        // directly here to cover the installed one too.
        const TestSupport::ProcessResult run =
            TestSupport::runProcess(program, QStringList{"-s", a, "-d", folder, "-p", kProResProxy}, 240000);
        EXPECT_TRUE(run.finished && run.exitCode == 0)
            << run.standardOutput.toStdString() << run.standardError.toStdString();
        const TestSupport::ProbeResult probe = TestSupport::probe(QDir(folder).filePath("a.mov"));
        ASSERT_TRUE(probe.ok) << probe.error.toStdString();
        EXPECT_EQ(probe.first("video")->codecTag, "apco");
        EXPECT_TRUE(probe.first("audio"));
        EXPECT_EQ(probe.formatTags.value("com.vuvezezovuzu.vellorin.version").toString(), programText);
    }

    // Renaming takes the resources away but leaves the installed program as it was. The
    // environment variable is still unset at this point, so nothing else leads to them.
    ASSERT_TRUE(QDir().rename(prefix.filePath("share/vellorin"), prefix.filePath("share/moved")));
    const QString folder = QDir(out()).filePath("without resources");
    ASSERT_TRUE(QDir().mkpath(folder));
    const TestSupport::ProcessResult broken =
        TestSupport::runProcess(installed, QStringList{"-s", a, "-d", folder, "-p", kProResProxy}, 60000);
    // A tidy exit with status 2 is wanted; these two checks tell it apart from a run that hung or
    // crashed.
    EXPECT_TRUE(broken.finished) << "no crash, no core dump";
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_TRUE(broken.standardOutput.isEmpty()) << broken.standardOutput.toStdString();
    const QString err = QString::fromUtf8(broken.standardError);
    EXPECT_TRUE(err.contains("unable to find bundle named Pellix_PellixKit")) << err.toStdString();
    EXPECT_TRUE(err.contains(prefix.filePath("share/vellorin"))) << "names where it looked: " << err.toStdString();
    EXPECT_TRUE(filesIn(folder).isEmpty());
}

// Interlaced 1080i50 to DNxHR HQ in MXF: the field order written into the file after it is finished reaches
// ffprobe, whose header read passes frames larger than what it reads back.
TEST_F(CommandLineMode, InterlacedPicturesConvertToDNxHRInMXFWithTheirFieldOrder) {
    TestSupport::ClipSpec spec = smallClip(3, "prores", "mov", 2);
    spec.width = 1920;
    spec.height = 1080;
    // setfield marks the frames as top field first, and the two flags make the encoder use its
    // interlaced modes.
    spec.extraArgs = {"-vf", "setfield=tff", "-flags", "+ildct+ilme"};
    const QString a = copyClip(spec, sources_.path(), "fields.mov");
    ASSERT_FALSE(a.isEmpty());
    const ProgramRun run = runProgram({"-s", a, "-d", out(), "-p", "DNxHR HQ MXF"});
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_TRUE(run.linesOf("ERROR").empty()) << run.describe();
    const TestSupport::ProbeResult probe = TestSupport::probe(QDir(out()).filePath("fields.mxf"), true);
    ASSERT_TRUE(probe.ok) << run.describe();
    const auto video = probe.first("video");
    ASSERT_TRUE(video) << run.describe();
    EXPECT_EQ(video->profile, "DNXHR HQ");
    EXPECT_EQ(video->frameCount, 3);
    // Both values describe interlaced pictures. "progressive" or "unknown" would mean that the
    // field order got lost on the way.
    EXPECT_TRUE(video->fieldOrder == "tt" || video->fieldOrder == "tb") << video->fieldOrder.toStdString();
}

namespace {

// Adds nothing to the fixture; it gives the scaling tests a suite name of their own, by which they
// can be run separately.
class CommandLineScaling : public CommandLineMode {};

// Where a picture lies in a decoded frame, and where a white mark lies in the picture: the picture is every pixel
// brighter than the black of the bars around it, the mark every pixel near white.
struct PictureAndMark {
    QRect picture, mark;
    // The mark's centre as fractions of the picture's width and height.
    QPointF markCentre() const {
        // Converted to QRectF first, because the centre of an integer QRect is rounded to whole
        // pixels. In the plain clip the mark runs from 12 to 52 both ways, so its centre is at 32:
        // 32 / 160 = 0.2 across and 32 / 90 = 0.36 down. Fractions let frames of different sizes
        // be compared.
        const QRectF m(mark), p(picture);
        return {(m.center().x() - p.left()) / p.width(), (m.center().y() - p.top()) / p.height()};
    }
};

PictureAndMark pictureAndMark(const QImage& frame) {
    PictureAndMark found;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const int grey = qGray(frame.pixel(x, y));
            // Uniting one-pixel rectangles grows the bounding box of the bright pixels. White
            // passes both thresholds, so the mark is part of the picture as well. If no pixel is
            // bright enough the rectangle stays empty, and the caller has to check for that before
            // dividing.
            if (grey > 60) found.picture |= QRect(x, y, 1, 1);
            if (grey > 200) found.mark |= QRect(x, y, 1, 1);
        }
    return found;
}

}  // namespace

// A clip turned a quarter (a phone's) keeps its proportions when Scaling fits it into a size or letterboxes it:
// the output holds the picture standing up, fitted by the shape it is shown in, with no turn left for a player
// to do again, and "{{outputDimensions}}" names the size written. Checked against the ffmpeg program's own
// picture of each source as it is to be shown: a square mark stays square, where it is in the picture.
TEST_F(CommandLineScaling, ATurnedClipKeepsItsProportions) {
    // A grey 16:9 picture with a white square near its top left, and the same tagged with each quarter turn.
    const QString plain = source("plain.mov");
    ASSERT_TRUE(TestSupport::runFFmpeg({"-f", "lavfi", "-i",
                                        "color=c=gray:s=160x90:r=25,drawbox=x=12:y=12:w=40:h=40:color=white:t=fill",
                                        "-frames:v", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", plain}));
    // One command writes both files. The streams are copied without encoding, so the pictures
    // equal those of the plain clip and just the rotation tag differs.
    ASSERT_TRUE(TestSupport::runFFmpeg({"-i", plain, "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=90",
                                        source("turned90.mov"), "-map", "0", "-c", "copy", "-metadata:s:v:0",
                                        "rotate=270", source("turned270.mov")}));
    // The order matters: index 0 is the clip without a turn, and names and sources are matched by
    // position, here and in the comparison at the end.
    const QStringList names{"plain", "turned90", "turned270"};
    const QStringList sources{plain, source("turned90.mov"), source("turned270.mov")};

    // Into 120 × 90: fitted in ProRes, letterboxed in H.264.
    const QJsonObject scaling{{"enableScalingOptions", true},
                              {"selectedFrameSize", qint64(4294967295)},  // a size of its own
                              {"customFramesize", "{120, 90}"},
                              {"fileNameTemplate", "{{sourcename}} {{outputDimensions}}"}};
    QJsonObject fitted = scaling, letterboxed = scaling;
    fitted.insert("scalingMode", 0);
    letterboxed.insert("scalingMode", 1);
    // The sizes follow from the shape shown. The plain 160 × 90 fitted into 120 × 90 is scaled by
    // 0.75 to 120 × 67.5 and written as 120 × 68. Turned it is 90 × 160, scaled by 0.5625 to 50.6
    // × 90 and written as 50 × 90. Letterboxed, the frame is the full 120 × 90 and bars fill the
    // rest.
    const struct {
        const char* mode;
        QString preset;
        const char* extension;
        QSize plain, turned;  // frame sizes written
    } modes[] = {
        {"fit",
         writePreset(sources_.filePath("presets"), "Fit", fourCC("apco"), fourCC("none"), 0, fitted),
         "mov",
         {120, 68},
         {50, 90}},
        {"letterbox",
         writePreset(sources_.filePath("presets"), "Letterbox", fourCC("avc1"), fourCC("none"), 3, letterboxed),
         "mp4",
         {120, 90},
         {120, 90}},
    };

    // The sources as the ffmpeg program shows them, then each output, decoded in one run.
    QStringList decode, frames;
    for (const QString& path : sources) {
        // The references come first in `frames`. Each entry here has its input at the same
        // position in `decode`, and the mapping below relies on that. ffmpeg applies the rotation
        // tag when it decodes, so these pictures stand upright.
        frames << QDir(out()).filePath(QFileInfo(path).baseName() + "-reference.png");
        decode << "-i" << path;
    }
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.mode);
        const QString folder = QDir(out()).filePath(mode.mode);
        ASSERT_TRUE(QDir().mkpath(folder));
        // The sources go last, because the values after -s are taken as further sources.
        const ProgramRun run = runProgram(QStringList{"-d", folder, "-p", mode.preset, "-s"} + sources);
        ASSERT_EQ(run.status, 0) << run.describe();
        const QStringList written = filesIn(folder);
        ASSERT_EQ(written.size(), names.size()) << written.join(", ").toStdString();
        for (int i = 0; i < names.size(); ++i) {
            const QSize size = i == 0 ? mode.plain : mode.turned;
            // The blank after the name is part of the pattern: it separates the source's name from
            // the dimensions in the output's name.
            const QStringList named = written.filter(QRegularExpression("^" + names[i] + " "));
            ASSERT_EQ(named.size(), 1) << written.join(", ").toStdString();
            const QString output = QDir(folder).filePath(named[0]);
            EXPECT_EQ(
                named[0],
                QStringLiteral("%1 %2x%3.%4").arg(names[i]).arg(size.width()).arg(size.height()).arg(mode.extension));
            const TestSupport::ProbeResult probe = TestSupport::probe(output);
            ASSERT_TRUE(probe.ok) << probe.error.toStdString();
            const auto video = probe.first("video");
            ASSERT_TRUE(video);
            EXPECT_EQ(QSizeF(video->width, video->height), QSizeF(size)) << output.toStdString();
            EXPECT_EQ(video->sampleAspectRatio, "1:1") << output.toStdString();
            // ffprobe lists a display matrix under side_data_list, so its absence shows that the
            // turn was put into the pixels and not left as a tag.
            EXPECT_FALSE(video->raw.contains("side_data_list"))
                << "no turn left for a player: " << output.toStdString();
            // The picture will stand beside the output, but it is written after the loop, so it
            // does not disturb the file count taken above.
            frames << output + ".png";
            decode << "-i" << output;
        }
    }
    // In ffmpeg the options before an output file apply to that file, so each picture gets its own
    // mapping and its own limit of one frame.
    for (int i = 0; i < frames.size(); ++i)
        decode << "-map" << QStringLiteral("%1:v").arg(i) << "-frames:v"
               << "1" << frames[i];
    QString failure;
    ASSERT_TRUE(TestSupport::runFFmpeg(decode, &failure)) << failure.toStdString();

    for (int i = 0; i < frames.size(); ++i) {
        // Each group of three frames repeats the order of the sources: 0 to 2 are the references,
        // 3 to 5 the fitted and 6 to 8 the letterboxed outputs. Frame 7 gives 7 % 3 = 1 and is
        // compared with the reference of turned90.
        const int source = i % int(names.size());
        SCOPED_TRACE(frames[i].toStdString());
        const PictureAndMark reference = pictureAndMark(QImage(frames[source]));
        const PictureAndMark seen = pictureAndMark(QImage(frames[i]));
        // Stops before the divisions below, where an empty rectangle would give a height of zero.
        ASSERT_FALSE(seen.picture.isEmpty() || seen.mark.isEmpty());
        const double shape = double(reference.picture.width()) / reference.picture.height();
        // The tolerance is 6 percent of the shape, to allow for sizes rounded to whole pixels: the
        // plain clip has 160 / 90 = 1.78 and its fitted output 120 / 68 = 1.76.
        EXPECT_NEAR(double(seen.picture.width()) / seen.picture.height(), shape, 0.06 * shape);
        // The mark is 40 pixels wide in the source and about 30 or 22 after scaling, so one pixel
        // at its edge changes the ratio by 0.03 to 0.05. The tolerance leaves room for two such
        // pixels.
        EXPECT_NEAR(double(seen.mark.width()) / seen.mark.height(), 1.0, 0.12) << "the square stays square";
        // Comparing the position as well as the shape catches a picture that was turned the wrong
        // way: the mark would still be square, but in another corner.
        EXPECT_NEAR(seen.markCentre().x(), reference.markCentre().x(), 0.04);
        EXPECT_NEAR(seen.markCentre().y(), reference.markCentre().y(), 0.04);
    }
}
