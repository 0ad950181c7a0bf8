/*
 * Checks the program's command line on two levels. The ProgramOptions tests call the parser in
 * this process and compare the stored values, the inputs derived from them and the road chosen.
 * The ProgramEntry tests start the built program as a child process through runProgram and judge
 * its exit status, its output, the files it leaves and what it handed over. During such a run the
 * test process itself listens as the running instance, so the run changes XDG_RUNTIME_DIR for the
 * whole process and needs the event loop of the calling thread. The help output is produced once
 * and shared.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <optional>
#include <thread>

#include "Vano/Application/InstanceHandOver.h"
#include "Vano/Application/ProgramOptions.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

using namespace Vano;

namespace {

struct ProgramRun {
    // Stays -1 when the child did not finish within its limit, so a timeout cannot be taken for
    // one of the exit statuses the tests expect.
    int status = -1;
    QString out;
    QString err;
    // No value and an empty list mean different things: no value says that nothing was handed
    // over, an empty list that a graphical start without files did hand over.
    std::optional<QStringList> handedOver;  // what a graphical start handed over to the running instance
};

// The test process is the running graphical instance, in a runtime folder of its own: a graphical start hands
// over to it and exits instead of opening windows, and never reaches an instance of the user's.
ProgramRun runProgram(const QByteArrayList& arguments) {
    // The order of these locals matters. The folder outlives the server whose socket lies in it,
    // and the result outlives the server whose callback writes to it. The variable must be set
    // before instanceSocketPath() is asked and before the child starts, since the child inherits
    // it and has to arrive at the same socket.
    QTemporaryDir runtime;
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ProgramRun result;
    Vano::InstanceServer server([&result](const QStringList& handedOver) { result.handedOver = handedOver; });
    QString problem;
    EXPECT_TRUE(server.listen(instanceSocketPath(), &problem)) << problem.toStdString();

    TestSupport::ProcessResult run;
    // The flag is set after the result has been stored, and the result is read only after the
    // join, so the two threads never touch it at the same time.
    std::atomic<bool> ended{false};
    // The child runs on a second thread because this one has to keep processing events: a
    // graphical start needs the server here to take its message while the child is still running.
    std::thread runner([&] {
        run = TestSupport::runProcess(QStringLiteral(VELLORIN_PROGRAM), arguments, 60000);
        ended = true;
    });
    // The limit is twice the child's own 60 seconds, so a hanging child is normally ended by
    // runProcess first and this wait then sees the flag.
    TestSupport::processEventsUntil([&] { return ended.load(); }, 120000);
    runner.join();
    // The message may still be on its way when the start has exited.
    if (run.finished && run.exitCode == 0 && run.standardOutput.isEmpty()) {
        TestSupport::processEventsUntil([&] { return result.handedOver.has_value(); }, 2000);
    }
    qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    result.status = run.finished ? run.exitCode : -1;
    result.out = QString::fromUtf8(run.standardOutput);
    result.err = QString::fromUtf8(run.standardError);
    return result;
}

// Convenience for arguments that are valid text; the byte version stays reachable for arguments
// that are not UTF-8. Calls spell out QStringList because a bare braced list of literals would fit
// both overloads.
ProgramRun runProgram(const QStringList& arguments) {
    QByteArrayList bytes;
    for (const QString& argument : arguments) bytes << argument.toUtf8();
    return runProgram(bytes);
}

// The help run, started once for every test that reads it: a start of the program costs more than a second.
const ProgramRun& helpRun() {
    // The static is filled by whichever test calls first, so each test still works when it is run
    // alone. A failure inside that run is reported in the test that happened to trigger it.
    static const ProgramRun help = runProgram(QStringList{"-h"});
    return help;
}

ProgramOptions parse(QStringList arguments) {
    // The parser expects a full argument list with the program's name in front, the same shape
    // argumentsFromArgv returns. Without it the first real argument would take the name's place.
    arguments.prepend(QStringLiteral("vellorin"));
    return parseProgramOptions(arguments);
}

}  // namespace

TEST(ProgramOptions, RoadsFollowTheModeAndValidityRules) {
    struct Case {
        QStringList arguments;
        ProgramRoad road;
    };
    // Some rows differ only in one detail. Thumbnails need -t together with a count or an
    // interval: "-t" alone is refused, while "-t -c 0" is accepted, because being given counts and
    // not the value. "-x 200 -v 2" without -t is refused too. Help wins over everything beside it,
    // even over a bad logging level.
    const Case cases[] = {
        {{}, ProgramRoad::graphical},
        {{"-7"}, ProgramRoad::graphical},
        {{"-l", "info"}, ProgramRoad::graphical},
        {{"-l", "debug"}, ProgramRoad::badLoggingLevel},
        {{"-s", "a.mov"}, ProgramRoad::invalidArguments},
        {{"-i", "out.json"}, ProgramRoad::invalidArguments},
        {{"-s", "a.mov", "-i", "out.json", "-d", "/tmp", "-p", "HQ"}, ProgramRoad::clipIndex},
        {{"-s", "a.mov", "-d", "/tmp", "-p", "HQ"}, ProgramRoad::commandLine},
        {{"-s", "a.mov", "-d", "/tmp", "-t"}, ProgramRoad::invalidArguments},
        {{"-s", "a.mov", "-d", "/tmp", "-t", "-c", "0"}, ProgramRoad::commandLine},
        {{"-s", "a.mov", "-d", "/tmp", "-t", "-v", "2.5"}, ProgramRoad::commandLine},
        {{"-s", "a.mov", "-d", "/tmp", "-x", "200", "-v", "2"}, ProgramRoad::invalidArguments},
        {{"-s", "a.mov", "-m", "meta.json"}, ProgramRoad::commandLine},
        {{"-k"}, ProgramRoad::invalidArguments},
        {{"-I"}, ProgramRoad::invalidArguments},
        {{"-s", "a.mov", "-d", "/tmp", "-p", "HQ", "-h"}, ProgramRoad::help},
        {{"-h", "-s", "a.mov"}, ProgramRoad::help},
        {{"--help", "-l", "debug"}, ProgramRoad::help},
        // Every value after "-s" up to the next option is a source.
        {{"-s", "a.mov", "b.mov", "-i", "list.json"}, ProgramRoad::clipIndex},
        // Files and addresses alone are for the graphical mode.
        {{"a.mov", "vellorin://add?preset=HQ"}, ProgramRoad::graphical},
        {{"-l", "info", "a.mov"}, ProgramRoad::graphical},
        // Beside the command line's options, an unknown option or a value of no option is refused.
        {{"-s", "a.mov", "--bogus", "-m", "m.json"}, ProgramRoad::invalidArguments},
        {{"-s", "a.mov", "-d", "/tmp", "-p", "HQ", "extra"}, ProgramRoad::invalidArguments},
        {{"-s", "a.mov", "-m", "m.json", "-k", "stray"}, ProgramRoad::invalidArguments},
        {{"-s", "a.mov", "-i", "out.json", "--sourcefile", "b.mov"}, ProgramRoad::invalidArguments},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseRoad(parse(c.arguments)), c.road) << c.arguments.join(' ').toStdString();
}

TEST(ProgramOptions, LoggingLevelPatterns) {
    struct Case {
        const char* pattern;
        std::optional<unsigned> level;
    };
    // A pattern must match a whole level name, in any letter case, which is why "warn" gives
    // nothing and "w*" gives 5. When several names match, the order error, warning, info decides:
    // "*" matches all three and yields 3, "*n*" matches warning and info and yields 5.
    const Case cases[] = {{"WARNING", 5u},
                          {"w*", 5u},
                          {"*", 3u},
                          {"*n*", 5u},
                          {"info", 7u},
                          {"e?ror", 3u},
                          {"warn", std::nullopt},
                          {"debug", std::nullopt},
                          {"", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(logLevelForPattern(c.pattern), c.level) << c.pattern;
}

TEST(ProgramOptions, ValuesAndSwitchesAreStoredAsGiven) {
    // Numbers are read from the start of the text: "200px" becomes 200, "1.5s" becomes 1.5, and
    // "abc", which has no leading number, becomes 0 instead of an error. Repeated -s options add
    // up, in contrast to the repeated -d.
    const ProgramOptions options =
        parse({"-s", "~/a.mov", "--sourceFile", "b.mov", "-p", "~/presets/x.vlpreset", "-x", "200px", "-v", "1.5s",
               "-c", "abc", "-7", "-I", "-k", "-d", "/tmp/out", "-d", "/tmp/last"});
    EXPECT_EQ(options.sourceFiles, (QStringList{"~/a.mov", "b.mov"}));
    EXPECT_EQ(options.destFile, QString("/tmp/last")) << "a repeated single value keeps the last";
    EXPECT_TRUE(options.positionalArguments.isEmpty() && options.unknownOptions.isEmpty());
    const CommandLineInputs inputs = commandLineInputs(options);
    ASSERT_EQ(inputs.sourceURLs.size(), 2);
    // The options keep "~/a.mov" as typed; only commandLineInputs replaces the tilde by the home
    // folder and resolves relative names against the current folder.
    EXPECT_EQ(inputs.sourceURLs[0], QUrl::fromLocalFile(QDir::homePath() + "/a.mov"));
    EXPECT_EQ(inputs.sourceURLs[1], QUrl::fromLocalFile(QDir::current().absoluteFilePath("b.mov")));
    EXPECT_EQ(inputs.preset, "~/presets/x.vlpreset") << "the preset is passed on unexpanded";
    EXPECT_EQ(inputs.thumbSize, 200);
    EXPECT_DOUBLE_EQ(inputs.thumbInterval, 1.5);
    EXPECT_EQ(inputs.thumbCount, 0);
    EXPECT_TRUE(inputs.rec709Thumbs && inputs.enableIconikMultichannelAACMode && inputs.normalizeMetadataKeys);
    // A size, an interval and a count do not switch thumbnails on by themselves; only -t does.
    EXPECT_FALSE(inputs.generateThumbs);
    EXPECT_TRUE(inputs.outputMetadataURL.isEmpty());
}

TEST(ProgramOptions, SourcesRunToTheNextOptionAndTheRestIsKeptApart) {
    // Only -s takes several values. "-d" takes "out" and leaves "c.mov" as a positional argument,
    // like "first.mov" before any option. Unknown options take no value, so the address after "-q"
    // is positional as well. The second -s appends to the sources already collected.
    const ProgramOptions options = parse({"first.mov", "-s", "a.mov", "b.mov", "-d", "out", "c.mov", "-t", "--bogus",
                                          "-q", "vellorin://add?x=1", "-s", "d.mov"});
    EXPECT_EQ(options.sourceFiles, (QStringList{"a.mov", "b.mov", "d.mov"}));
    EXPECT_EQ(options.destFile, QString("out"));
    EXPECT_TRUE(options.generateThumbs);
    EXPECT_EQ(options.positionalArguments, (QStringList{"first.mov", "c.mov", "vellorin://add?x=1"}));
    EXPECT_EQ(options.unknownOptions, (QStringList{"--bogus", "-q"}));

    // The digit flag ends the sources as any other option does.
    const ProgramOptions digit = parse({"-s", "a.mov", "b.mov", "-7", "-m", "m.json"});
    EXPECT_EQ(digit.sourceFiles, (QStringList{"a.mov", "b.mov"}));
    EXPECT_TRUE(digit.rec709);
    EXPECT_EQ(chooseRoad(digit), ProgramRoad::commandLine);

    const ProgramOptions graphical = parse({"a.mov", "vellorin://add?preset=HQ", "-7"});
    EXPECT_EQ(graphical.positionalArguments, (QStringList{"a.mov", "vellorin://add?preset=HQ"}));
    EXPECT_TRUE(graphical.rec709);
}

TEST(ProgramOptions, FolderPathsBecomeFolderURLs) {
    QTemporaryDir dir;
    // The slash depends on what is on disk: an existing folder gets one whether or not it was
    // typed, a path that does not exist gets none.
    EXPECT_TRUE(fileURLFromArgument(dir.path()).toLocalFile().endsWith('/'));
    EXPECT_TRUE(fileURLFromArgument(dir.path() + "/").toLocalFile().endsWith('/'));
    EXPECT_FALSE(fileURLFromArgument(dir.filePath("missing")).toLocalFile().endsWith('/'));
}

TEST(ProgramOptions, AFailedParseKeepsTheValuesGivenCorrectly) {
    // A missing value at the end stops the parser; the options before it keep their values and the one
    // without a value counts as not given.
    {
        const ProgramOptions options = parse({"-l", "info", "-x"});
        EXPECT_EQ(options.loggingLevel, QString("info"));
        EXPECT_FALSE(options.thumbSize);
        EXPECT_EQ(chooseRoad(options), ProgramRoad::graphical);
    }
    {
        const ProgramOptions options = parse({"-s", "/tmp/card", "-m", "m.json", "-c"});
        EXPECT_EQ(options.sourceFiles, QStringList{"/tmp/card"});
        EXPECT_EQ(options.metadataDestination, QString("m.json"));
        EXPECT_FALSE(options.thumbCount);
        EXPECT_EQ(chooseRoad(options), ProgramRoad::commandLine);
    }
    struct Case {
        QStringList arguments;
        ProgramRoad road;
    };
    // An option whose value is missing at the end has no say in the road. The closing "-d" neither
    // disturbs the clip index, which does not need it, nor turns "-l info" into a command-line
    // start. An unknown option like "-q" still refuses a line that would otherwise convert.
    const Case cases[] = {
        {{"-s", "a.mov", "-q", "3", "-d", "/tmp", "-p", "HQ"}, ProgramRoad::invalidArguments},
        {{"-s", "a.mov", "-s", "b.mov", "-i", "out.json", "-l", "warning", "-d"}, ProgramRoad::clipIndex},
        {{"-l", "info", "-d"}, ProgramRoad::graphical},
        {{"-l", "debug", "-x"}, ProgramRoad::badLoggingLevel},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseRoad(parse(c.arguments)), c.road) << c.arguments.join(' ').toStdString();
}

TEST(ProgramOptions, EmptySourceOrDestinationPathsAreRefused) {
    struct Case {
        QStringList arguments;
        const char* option;  // empty: accepted
    };
    // One empty source among good ones is enough, as the second row shows. The result is the long
    // name of the option, which also appears in the program's error message.
    const Case cases[] = {
        {{"-s", "", "-m", "m.json"}, "sourceFile"},
        {{"-s", "a.mov", "-s", "", "-m", "m.json"}, "sourceFile"},
        {{"-s", "a.mov", "-d", "", "-p", "HQ"}, "destFile"},
        {{"-s", "a.mov", "-m", ""}, "metadataDestination"},
        {{"-s", "a.mov", "-m", "m.json", "-a", ""}, "aleDestination"},
        {{"-s", "a.mov", "-i", ""}, "clipIndexerDestination"},
        {{"-s", "a.mov", "-d", "/tmp", "-p", ""}, ""},  // a preset is a name, not a path
        {{"-s", "a.mov", "-m", "m.json"}, ""},
    };
    for (const Case& c : cases) {
        const ProgramOptions options = parse(c.arguments);
        EXPECT_EQ(emptyPathOption(options), QString(c.option)) << c.arguments.join(' ').toStdString();
        // Tests the first character of the name: rows with an empty name are the accepted ones,
        // and for them the road is not checked here.
        if (*c.option) {
            EXPECT_EQ(chooseRoad(options), ProgramRoad::badPath) << c.arguments.join(' ').toStdString();
        }
    }
}

TEST(ProgramOptions, NonUtf8ArgumentsBecomeEmpty) {
    // The byte e9 followed by a dot is not valid UTF-8. The whole argument becomes empty rather
    // than being repaired or dropped, so the values after it keep their places and the empty path
    // can be refused later.
    const char* argv[] = {"vellorin", "-s", "caf\xe9.mov", "-s", "café.mov"};
    EXPECT_EQ(argumentsFromArgv(5, argv), (QStringList{"vellorin", "-s", "", "-s", "café.mov"}));
}

TEST(ProgramEntry, ExitStatusesAndTextsOfTheProgram) {
    struct Case {
        QStringList arguments;
        int status;
        const char* outStart;  // what standard output begins with; empty: nothing on it
    };
    const Case cases[] = {
        {{"-h"}, 0, "Usage: "},
        {{"-s", "a.mov", "-d", "/tmp", "-p", "HQ", "--help"}, 0, "Usage: "},
        {{"-l", "warn"}, 2, "ERROR: bad value for loggingLevel.\nUsage: "},
        {{"-s", "a.mov"}, 2, "Warning: invalid args.\n\nUsage: "},
        {{"-i", "out.json"}, 2, "Warning: invalid args.\n\nUsage: "},
        {{"-s", "a.mov", "-d", "/tmp", "-p", "HQ", "--bogus"}, 2, "Warning: invalid args.\n\nUsage: "},
        {{"-s", "a.mov", "-m", "m.json", "stray.mov"}, 2, "Warning: invalid args.\n\nUsage: "},
        {{}, 0, ""},
        {{"a.mov"}, 0, ""},
        {{"-7"}, 0, ""},
    };
    for (const Case& c : cases) {
        const ProgramRun run = c.arguments == QStringList{"-h"} ? helpRun() : runProgram(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
        const QString expected = QString::fromUtf8(c.outStart);
        // An empty expectation needs its own branch, because every text starts with the empty
        // string and the check would pass whatever was printed.
        EXPECT_TRUE(expected.isEmpty() ? run.out.isEmpty() : run.out.startsWith(expected))
            << c.arguments.join(" ").toStdString() << ": " << run.out.left(80).toStdString() << run.err.toStdString();
        // Only the graphical starts (no command-line option but -7 or -l) hand over; paths go absolute.
        const bool graphical = c.status == 0 && expected.isEmpty();
        EXPECT_EQ(run.handedOver.has_value(), graphical) << c.arguments.join(' ').toStdString();
        if (c.arguments == QStringList{"a.mov"}) {
            // The expected path is built from the test's own current folder, so this relies on the
            // child being started in the same one.
            EXPECT_EQ(run.handedOver, QStringList{QDir::current().absoluteFilePath("a.mov")});
        }
    }
    const ProgramRun& help = helpRun();
    EXPECT_TRUE(help.out.endsWith(".\n") && !help.out.endsWith("\n\n")) << "the help text ends its last line";
    // Options in table order with the group separators.
    const QString usage = help.out;
    EXPECT_LT(usage.indexOf("--sourceFile"), usage.indexOf("--clipIndexerDestination"));
    // The blank line in the searched text is the group separator itself, so this checks both the
    // order and the gap before -t.
    EXPECT_LT(usage.indexOf("--clipIndexerDestination"), usage.indexOf("\n\n  -t, --generateThumbs"));
    EXPECT_LT(usage.indexOf("--rec709"), usage.indexOf("\n\n  -l, --logginglevel"));
    EXPECT_TRUE(usage.contains("-7, --rec709"));
    EXPECT_TRUE(usage.contains("-I, --iconik"));
}

TEST(ProgramEntry, UsageTextHasEachOptionsDescription) {
    const QString usage = helpRun().out;
    for (const char* description :
         {"Path to source file(s)", "Path to output folder", "Path to preset file", "Path for metadata output",
          "Path for ALE file output", "Use display names for metadata keys",
          "Path for clip indexing and span detection json output", "Create thumbnails",
          "Max dimension for thumbnails (default 320)", "Min time between thumbnails (seconds)", "Max thumbnail count",
          "Apply rec709 transform to thumbnail", "Logging level {error/warning/info} (default error)",
          "Enable iconik-specific multichannel AAC handling for CLI conversions"}) {
        // The leading space and the closing line break require each description to stand unbroken
        // at the end of its line; wrapping the help text would fail here.
        EXPECT_TRUE(usage.contains(QStringLiteral(" %1\n").arg(description))) << description << "\n"
                                                                              << usage.toStdString();
    }
    EXPECT_TRUE(usage.contains(QRegularExpression(" Show this help message\\. [^\n]*https?://[^\n]+\n")))
        << usage.toStdString();
}

TEST(ProgramEntry, ValuesGivenBeforeAParseFailureDecide) {
    QTemporaryDir folder;
    const ProgramRun levelAndMissingValue = runProgram(QStringList{"-l", "info", "-x"});
    EXPECT_EQ(levelAndMissingValue.status, 0) << levelAndMissingValue.out.toStdString();
    EXPECT_TRUE(levelAndMissingValue.out.isEmpty())
        << "not a bad logging level: " << levelAndMissingValue.out.toStdString();
    // Compared with an empty list, not with a missing value: the start must have handed over, with
    // no files.
    EXPECT_EQ(levelAndMissingValue.handedOver, QStringList()) << "the graphical mode, started without files";

    const ProgramRun metadataRun = runProgram(QStringList{"-s", folder.path(), "-m", folder.filePath("m.json"), "-c"});
    // The batch mode ran: the empty folder gives no clip, which it names.
    EXPECT_EQ(metadataRun.status, 3) << metadataRun.out.toStdString();
    EXPECT_TRUE(metadataRun.out.startsWith("ERROR: {\"clip\": ")) << metadataRun.out.toStdString();
    EXPECT_FALSE(metadataRun.out.contains("invalid args")) << metadataRun.out.toStdString();
}

TEST(ProgramEntry, EmptyOrNonUtf8PathsAreRefused) {
    QTemporaryDir folder;
    const QByteArray metadata = folder.filePath("m.json").toUtf8();
    struct Case {
        QByteArrayList arguments;
        const char* option;
    };
    // The last two rows use a folder that exists as the source, so that only the destination can
    // be the reason for the refusal.
    const Case cases[] = {
        {{"-s", "caf\xe9.mov", "-m", metadata}, "sourceFile"},
        {{"-s", "", "-m", metadata}, "sourceFile"},
        {{"-s", folder.path().toUtf8(), "-d", "\xff\xfe", "-p", "HQ"}, "destFile"},
        {{"-s", folder.path().toUtf8(), "-i", ""}, "clipIndexerDestination"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(c.arguments);
        // Status 2 is shared with wrong arguments, but those print the usage on standard output.
        // Here that stays empty and the reason goes to standard error.
        EXPECT_EQ(run.status, 2) << c.option;
        EXPECT_TRUE(run.out.isEmpty()) << c.option << ": " << run.out.toStdString();
        EXPECT_TRUE(
            run.err.contains(QStringLiteral("ERROR: the path given for %1 is empty or not valid UTF-8.").arg(c.option)))
            << run.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(metadata))) << "nothing was written";
}

TEST(ProgramEntry, ClipIndexRoadWritesTheClipListAndConvertsNothing) {
    QTemporaryDir card;
    // Empty files are enough, as the clips are told apart by name and folder. The three files make
    // two clips: hdv01_1 and hdv01_2 are joined into "hdv01", and clip.mov becomes "clip".
    for (const char* name : {"HDV/hdv01_1.m2t", "HDV/hdv01_2.m2t", "movies/clip.mov"}) {
        QDir().mkpath(QFileInfo(card.filePath(name)).path());
        QFile file(card.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QTemporaryDir out;
    const QString json = out.filePath("index.json");
    const ProgramRun run =
        runProgram(QStringList{"-s", card.path(), "-i", json, "-d", out.path(), "-p", "No Such Preset", "-l", "error"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    QFile file(json);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\\/")) << "paths are written with escaped slashes";
    const QJsonArray clips = QJsonDocument::fromJson(text).array();
    ASSERT_EQ(clips.size(), 2);
    QStringList names;
    for (const QJsonValue& clip : clips) names << clip["clipName"].toString();
    // Sorted so that the comparison does not depend on the order in which the clips were found.
    names.sort();
    EXPECT_EQ(names, (QStringList{"clip", "hdv01"}));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"index.json"}) << "nothing was converted";

    // A list that cannot be written gives status 3, the same as a failed batch run, and names the
    // path on standard error.
    const ProgramRun failed = runProgram(QStringList{"-s", card.path(), "-i", "/nonexistent-folder/index.json"});
    EXPECT_EQ(failed.status, 3);
    EXPECT_TRUE(failed.err.contains("/nonexistent-folder/index.json")) << failed.err.toStdString();
}
