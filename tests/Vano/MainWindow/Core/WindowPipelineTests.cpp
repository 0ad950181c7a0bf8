// The window converts as the command line does: three clips through the window's core with real converters and
// queues, and the same clips through the built program with the same preset. ffprobe finds the same codec, size,
// frame count and timecode in both outputs, and the two ALE files have the same rows. A preset saved from the pane
// converts on the command line as the window converts with the pane.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Platform/UserDefaults.h"
#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"
#include "Vano/Application/XQVanoCommandLine.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Pipeline/XQVanoConversionEvents.h"
#include "Vano/Pipeline/XQVanoSourceClipReader.h"
#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vellorin_Server/AppEvents.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"
#include "ZEVEventScripting/ScriptTrigger.h"
#include "ZEVEventScripting/ScriptingSettings.h"
#include "tests/Vano/MainWindow/Core/BatchWithACutClip.h"
#include "tests/support/CubeLuts.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/Process.h"
#include "tests/support/ScopedDataDir.h"
#include "tests/support/ScopedUserDefault.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TrimmedMedia.h"

namespace {

// The rows of an ALE file: every line after "Data".
QStringList aleRows(const QString& path) {
    // A file that cannot be opened gives an empty list, and so does one without a "Data" line. Two
    // missing files would therefore compare as equal, which is why the caller also checks the
    // number of rows.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Splitting at each newline leaves an empty string after the final one. "Data\na\nb\nc\n"
    // becomes five strings, and the four after "Data" are the three rows and an empty last one.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    const qsizetype data = lines.indexOf(QStringLiteral("Data"));
    return data < 0 ? QStringList() : lines.mid(data + 1);
}

}  // namespace

// Both ways start from the same source files and the same preset name. The outputs are compared
// with each other and, for codec, frame count and timecode, also with fixed values, so a mistake
// shared by both ways still shows.
TEST(WindowPipeline, TheWindowConvertsAsTheCommandLineDoes) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    // The outputs take the names of their sources, so each way of converting needs a folder of its
    // own.
    ASSERT_TRUE(dir.mkpath("src") && dir.mkpath("window") && dir.mkpath("cli"));
    QList<QUrl> sources;
    // Start timecode and frame rate of each clip. The start timecodes all differ, so an output
    // that carries another clip's timecode is noticed.
    const std::vector<std::pair<QString, QString>> made = {
        {"01:00:00:00", "25"}, {"10:20:30:12", "25"}, {"00:59:59:00", "30000/1001"}};
    for (size_t i = 0; i < made.size(); ++i) {
        TestSupport::ClipSpec spec;
        // Width and length grow with the index: 320, 352 and 384 pixels, and 12, 13 and 14 frames.
        // Outputs that were swapped or cut short cannot pass for one another.
        spec.width = 320 + 32 * int(i);
        spec.height = 180;
        spec.frames = 12 + int(i);
        spec.timecode = made[i].first;
        spec.rate = made[i].second;
        const QString clip = TestSupport::makeClip(spec);
        ASSERT_FALSE(clip.isEmpty());
        const QString path = dir.filePath(QStringLiteral("src/clip%1.mov").arg(i));
        ASSERT_TRUE(QFile::copy(clip, path));
        sources << QUrl::fromLocalFile(path);
    }

    // The program.
    QStringList arguments;
    // The source option is repeated for each clip, so one run of the program converts all three
    // and writes their rows into one ALE file.
    for (const QUrl& source : sources) arguments << "-s" << source.toLocalFile();
    arguments << "-d" << dir.filePath("cli") << "-p"
              << "ProRes 422 (Proxy)"
              << "-a" << dir.filePath("cli.ale");
    const TestSupport::ProcessResult run = TestSupport::runProcess(QStringLiteral(VELLORIN_PROGRAM), arguments);
    // Without the program's outputs there is nothing to compare with, so the test stops here and
    // shows what the program printed.
    ASSERT_TRUE(run.finished && run.exitCode == 0)
        << run.standardOutput.toStdString() << run.standardError.toStdString();

    // The window: the same clips opened by the same reader, the preset's settings, real queues.
    TestSupport::ScopedUserDefault ale(XQVanoConversionScheduler::writeALEFilesKey, true);
    // The command line asks for its ALE file with an argument, the window goes by this preference.
    // The object stays in scope until the test ends, so the setting holds while the batch runs.
    QList<XQVanoSourceClipItemPtr> clips;
    for (const XQVKClipItemPtr& item : JSONClipPreparseCoderWrapper::cliplistForURLs(sources, nullptr)) {
        const XQVanoSourceClipItemPtr clip = XQVanoCommandLine::loadSourceClip(item, nullptr);
        ASSERT_TRUE(clip);
        clips << clip;
    }
    QCoreApplication::processEvents();  // the clips' metadata lands on the main thread
    const XQVanoBatchPresetPtr preset = XQVanoBatchPreset::presetWithNameOrUUID("ProRes 422 (Proxy)");
    ASSERT_TRUE(preset);
    const XQVanoBatchSettingsPtr settings = preset->getBatchSettings();
    // Only the destination is changed; the other settings stay as the preset gives them, as they
    // do for the program with its own destination argument.
    settings->setDestinationFolderURL(QUrl::fromLocalFile(dir.filePath("window")));
    XQVanoWindowController window(XQVanoWindowPorts::standard());
    window.batchStarter().startBatchForClipsWithSettings(clips, settings);
    const QDeadlineTimer deadline(std::chrono::minutes(4));
    // The start call returns while the clips still convert, so the test keeps the event loop
    // turning and polls. The description begins with "Conversion" once the batch has ended, with
    // or without failures. The deadline turns a batch that hangs into a failed check below instead
    // of an endless wait.
    while (!window.scheduler().batchProgressDescription().startsWith("Conversion") && !deadline.hasExpired())
        TestSupport::waitForEvents(50);
    EXPECT_EQ(window.scheduler().batchProgressDescription(), "Conversion complete.");
    EXPECT_FLOAT_EQ(window.scheduler().progress(), 1.0f);

    for (int i = 0; i < int(made.size()); ++i) {
        SCOPED_TRACE(i);
        const QString name = QStringLiteral("clip%1.mov").arg(i);
        const TestSupport::ProbeResult cli = TestSupport::probe(dir.filePath("cli/" + name), true);
        const TestSupport::ProbeResult win = TestSupport::probe(dir.filePath("window/" + name), true);
        ASSERT_TRUE(cli.ok && win.ok) << cli.error.toStdString() << win.error.toStdString();
        // The streams are tested for presence before they are dereferenced; an output without
        // video ends the test here.
        const auto cliVideo = cli.first("video"), winVideo = win.first("video");
        ASSERT_TRUE(cliVideo && winVideo);
        EXPECT_EQ(winVideo->codecName, "prores");
        EXPECT_EQ(winVideo->codecName, cliVideo->codecName);
        EXPECT_EQ(winVideo->width, cliVideo->width);
        EXPECT_EQ(winVideo->height, cliVideo->height);
        // The expected count repeats the formula used to make the clip: for i = 2 it is 14 frames.
        EXPECT_EQ(winVideo->frameCount, 12 + i);
        EXPECT_EQ(winVideo->frameCount, cliVideo->frameCount);
        EXPECT_EQ(win.timecode(), made[size_t(i)].first);
        EXPECT_EQ(win.timecode(), cli.timecode());
    }
    // The file name has a part that varies, so it is looked up by pattern. One batch writes one
    // file, however many clips it has.
    const QStringList written = QDir(dir.filePath("window")).entryList({"batch-*.ale"});
    ASSERT_EQ(written.size(), 1);
    const QStringList rows = aleRows(dir.filePath("window/" + written[0]));
    EXPECT_EQ(rows.size(), 3 + 1) << "three rows and the file's last line";
    // Compares the rows in order, including the empty string after the last newline, so the two
    // files must also end alike.
    EXPECT_EQ(rows, aleRows(dir.filePath("cli.ale")));
}

// The batch is paused while a conversion is under way and then resumed. It shows that a pause
// gives back the slots and costs no frames, and that a failing clip does not take the others with
// it.
TEST(WindowPipeline, PauseAndResumeFinishTheBatchAndAClipCutHalfWayFailsAlone) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    // Small pictures: the pause needs frames to land among, not pixels.
    TestSupport::ClipSpec spec;
    spec.width = 160;
    spec.height = 90;
    // Kept in a constant because the outputs are later checked against the same number.
    const int frames = 40;
    spec.frames = frames;
    spec.videoCodec = "prores";
    spec.extraArgs = QStringList{"-movflags", "+faststart"};  // the index first: a cut leaves promised frames out
    // One clip is cut half-way after it was opened: its conversion fails and the others go on.
    BatchWithACutClip batch;
    // Besides the clips and their settings, the checks below rely on the folders this sets up:
    // sources under src, with the cut one named cut.mov, and outputs under out.
    ASSERT_TRUE(batch.make(TestSupport::makeClip(spec), dir));
    const QList<XQVanoSourceClipItemPtr>& clips = batch.clips;
    const XQVanoBatchSettingsPtr& settings = batch.settings;
    const QString cutPath = dir.filePath("src/cut.mov");
    XQVanoWindowController window(XQVanoWindowPorts::standard());
    XQVanoConversionScheduler& scheduler = window.scheduler();
    // Takes a fresh snapshot of the entries' status numbers on each call. Here 1 is a conversion
    // under way and 2 one that has ended, whether it succeeded or failed.
    const auto statuses = [&] {
        QList<int> list;
        for (const auto& entry : scheduler.enqueuedFileConverters()) list << entry->status();
        return list;
    };
    // Turns the event loop until the condition holds or four minutes have passed. The condition is
    // evaluated once more for the result, so a timeout returns false and the caller's assertion
    // reports it. Each call gets a new deadline.
    const auto waitFor = [&](const std::function<bool()>& done) {
        const QDeadlineTimer deadline(std::chrono::minutes(4));
        while (!done() && !deadline.hasExpired()) TestSupport::waitForEvents(20);
        return done();
    };
    window.batchStarter().startBatchForClipsWithSettings(clips, settings);
    // The pause must meet a running conversion; without this wait it could come before anything
    // has started and would prove nothing.
    ASSERT_TRUE(waitFor([&] { return statuses().contains(1); }));

    // Paused: every slot is free and nothing runs; resumed, the batch goes on to its end.
    scheduler.pauseConversions();
    // Checked without turning the event loop in between, so the pause has to have taken effect by
    // the time the call returns.
    EXPECT_FALSE(statuses().contains(1));
    EXPECT_FALSE(statuses().contains(0));
    // The semaphore is static and so shared by the controllers of this process. A paused
    // conversion that kept its slot would leave the free count below the total, for example 3 of
    // 4.
    EXPECT_EQ(XQVanoWindowController::transcodeThreadCountSemaphore().freeCount(),
              XQVanoWindowController::transcodeThreadCountSemaphore().count());
    scheduler.resumeConversions();
    ASSERT_TRUE(waitFor([&] { return scheduler.batchProgressDescription().startsWith("Conversion"); }))
        << scheduler.batchProgressDescription().toStdString();
    // The pause must not be counted as a cancellation: the cut clip is the one failure and the
    // number of cancelled clips stays zero.
    EXPECT_EQ(scheduler.batchProgressDescription(), "Conversion finished: 1 failed, 0 cancelled.");
    const auto entries = scheduler.enqueuedFileConverters();
    // Three whole clips and the cut one; the failed entry stays in the list.
    ASSERT_EQ(entries.size(), 4u);
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        // A failed entry ends with the same status as a successful one. What tells them apart is
        // the error, checked below.
        EXPECT_EQ(entries[i]->status(), 2);
        // The list holds entries of a more general type; the source clip can be reached through
        // the file converter only, hence the cast.
        const auto converter = std::dynamic_pointer_cast<XQVanoFileConverter>(entries[i]);
        ASSERT_TRUE(converter && converter->sourceClip());
        // Compares two truth values, so it checks both directions: the cut clip must have an error
        // and the others must have none, in whatever order they are listed.
        EXPECT_EQ(bool(entries[i]->error()), converter->sourceClip()->clipURL().toLocalFile() == cutPath);
    }
    // Its reader refuses the cut file before anything is written: no output under its name.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out/cut.mov")));
    for (int i = 0; i < 3; ++i) {
        const TestSupport::ProbeResult probe =
            TestSupport::probe(dir.filePath(QStringLiteral("out/clip%1.mov").arg(i)), true);
        ASSERT_TRUE(probe.ok) << probe.error.toStdString();
        // The full 40 frames: stopping and resuming has neither dropped nor doubled any.
        EXPECT_EQ(probe.first("video")->frameCount, frames);
    }
}

// One call hands over a folder, a preset name and a destination; the window has to list the
// folder, load the clips and start the batch without further calls. The test follows this in
// stages, each with its own deadline.
TEST(WindowPipeline, ARequestByPresetConvertsTheReadableClipsOffTheMainThread) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    ASSERT_TRUE(dir.mkpath("src") && dir.mkpath("out"));
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 14;
    const QString made = TestSupport::makeClip(spec);
    ASSERT_FALSE(made.isEmpty());
    for (const char* name : {"src/one.mov", "src/two.mov"}) ASSERT_TRUE(QFile::copy(made, dir.filePath(name)));
    QFile noMedia(dir.filePath("src/three.mov"));
    // A text file with a movie's suffix: its name gets it into the clip list, but there is no
    // media in it to load.
    ASSERT_TRUE(noMedia.open(QIODevice::WriteOnly) && noMedia.write("not a movie\n") > 0);
    // Closing flushes the text to disk before the window looks at the file.
    noMedia.close();

    XQVanoWindowController window(XQVanoWindowPorts::standard());
    window.appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
        {QUrl::fromLocalFile(dir.filePath("src"))}, "ProRes 422 (Proxy)", QUrl::fromLocalFile(dir.filePath("out")));
    // The folder is listed in the background; its clips come in a later turn of the event loop.
    const QDeadlineTimer inList(std::chrono::minutes(1));
    while (window.sourceClips().size() < 3 && !inList.hasExpired()) TestSupport::waitForEvents(20);
    // The unreadable file counts too: it is listed along with the other two and is missing from
    // the batch only.
    ASSERT_EQ(window.sourceClips().size(), 3);
    // Collects the file converters among the queued entries. It is evaluated anew at each use, as
    // the queue fills while the event loop turns.
    const auto converters = [&] {
        std::vector<XQVanoFileConverterPtr> found;
        for (const auto& entry : window.enqueuedFileConverters())
            if (auto converter = std::dynamic_pointer_cast<XQVanoFileConverter>(entry)) found.push_back(converter);
        return found;
    };
    const QDeadlineTimer started(std::chrono::minutes(2));
    while (converters().empty() && !started.hasExpired()) TestSupport::waitForEvents(20);
    // The loop above ends as soon as the queue is not empty, so this also requires that both
    // converters are queued together and not one after the other.
    ASSERT_EQ(converters().size(), 2u) << "the file without media is left out";
    // Flagged and trimmed in the list once the batch runs: the batch's clips are others and keep their length.
    for (const XQVanoSourceClipItemPtr& clip : window.sourceClips()) {
        // Changes the listed clips while the batch is under way. If the converters shared these
        // objects, the flag would show up in their clips.
        clip->setFlagged(true);
        // The value 2 on a timescale of 25 is 0.08 seconds. If this trim reached the batch, the
        // outputs would no longer have their 14 frames.
        clip->setTrimEnd(CMTimeMake(2, 25));
    }
    const QDeadlineTimer deadline(std::chrono::minutes(4));
    while (!window.scheduler().batchProgressDescription().startsWith("Conversion") && !deadline.hasExpired())
        TestSupport::waitForEvents(50);
    EXPECT_EQ(window.scheduler().batchProgressDescription(), "Conversion complete.");
    for (const XQVanoFileConverterPtr& converter : converters()) EXPECT_FALSE(converter->sourceClip()->flagged());

    // The list is ordered by name, so one, three, two: index 1 is the file without media.
    const XQVanoSourceClipItemPtr listed = window.sourceClips().at(1);
    ASSERT_EQ(listed->clipURL().fileName(), "three.mov");
    EXPECT_TRUE(listed->error()) << "listed with its load error";
    // The entries come sorted by name, which fixes the order of the expected list. Comparing the
    // whole folder also shows that nothing was written for three.mov.
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files), QStringList({"one.mov", "two.mov"}));
    for (const char* name : {"out/one.mov", "out/two.mov"}) {
        SCOPED_TRACE(name);
        const TestSupport::ProbeResult probe = TestSupport::probe(dir.filePath(name), true);
        ASSERT_TRUE(probe.ok) << probe.error.toStdString();
        ASSERT_TRUE(probe.first("video"));
        EXPECT_EQ(probe.first("video")->codecName, "prores");
        EXPECT_EQ(probe.first("video")->frameCount, 14);
    }
}

namespace {

// Answers the problems sheet with Continue, after `meanwhile` (what another program does while it is shown).
class ContinuingSheet : public XQVanoProblemsSheetPresenter {
public:
    // The test answers the sheet itself, so there is nobody to alert.
    void requestUserAttention() override {}
    // Answers from within the call instead of later. The order matters: the names are noted first,
    // then the other program's changes are made, and only then does the batch get its answer. The
    // changes thus fall between the pre-flight and the conversion.
    void beginProblemsSheet(const XQVanoOutputFileErrors& shown, std::function<void(int)> done) override {
        for (const XQVanoOutputFileError& error : shown) warned << error.destination().fileName();
        if (meanwhile) meanwhile();
        done(continueReturnCode);
    }
    // File names the sheet was shown, in the order they were reported.
    QStringList warned;
    // Optional; when it is not set, the sheet answers right away.
    std::function<void()> meanwhile;
};

// A missing file reads as empty. That is enough here, since the callers look for text that an
// empty result cannot contain.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The user accepts that an OP-Atom clip's files are replaced: the new files take their names. A file of the
// clip's names that appears after the pre-flight, which the user was never asked about, stays as it is.
TEST(WindowPipeline, AnAcceptedOverwriteOfOPAtomFilesReplacesOnlyTheFilesTheUserAccepted) {
    TestSupport::ClipSpec spec;
    spec.width = 320;  // DNxHR's least
    spec.height = 180;
    spec.frames = 5;
    const QString made = TestSupport::makeClip(spec);
    ASSERT_FALSE(made.isEmpty());
    // Sorted by name, because the list is compared with a sorted folder listing and with the
    // sorted names of the warnings.
    const QStringList files{"A001.A1.mxf", "A001.A2.mxf", "A001.V1.mxf"};
    struct Case {
        const char* what;
        QStringList before;  // there at the pre-flight
        QStringList later;   // made while the sheet is shown
        QString finish;
    };
    // In the second case the two lists together make up the three output names, so each output
    // meets an older file, but only the picture file was there to be asked about.
    const std::vector<Case> cases = {
        {"all three accepted", files, {}, "Conversion complete."},
        {"the sound files appear after the pre-flight",
         {"A001.V1.mxf"},
         {"A001.A1.mxf", "A001.A2.mxf"},
         "Conversion finished: 1 failed, 0 cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        ASSERT_TRUE(dir.mkpath("out"));
        const QString clipPath = dir.filePath("A001.mov");
        ASSERT_TRUE(QFile::copy(made, clipPath));
        // Puts a recognisable text under each name. An assertion inside a lambda leaves only the
        // lambda: a failure is recorded, but the test goes on.
        const auto writeOld = [&](const QStringList& names) {
            for (const QString& name : names) {
                QFile old(dir.filePath("out/" + name));
                ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("an older output") > 0);
            }
        };
        writeOld(c.before);

        const auto sheet = std::make_shared<ContinuingSheet>();
        // Holds references to the case and to the helper above; both outlive the window, which is
        // made later in the same turn of the loop.
        sheet->meanwhile = [&] { writeOld(c.later); };
        XQVanoWindowController window(XQVanoWindowPorts::standard());
        // Has to be in place before the batch starts, as the pre-flight reports through it.
        window.batchStarter().setProblemsSheet(sheet);
        const XQVanoSourceClipItemPtr clip = XQVanoSourceClipReader::loadSourceClip(
            JSONClipPreparseCoderWrapper::cliplistForURLs({QUrl::fromLocalFile(clipPath)}, nullptr).at(0), nullptr);
        ASSERT_TRUE(clip);
        QCoreApplication::processEvents();
        const XQVanoBatchSettingsPtr settings =
            XQVanoBatchPreset::presetWithNameOrUUID("DNxHR HQ (OPAtom MXF)")->getBatchSettings();
        settings->setDestinationFolderURL(QUrl::fromLocalFile(dir.filePath("out")));
        window.batchStarter().startBatchForClipsWithSettings({clip}, settings);
        const QDeadlineTimer deadline(std::chrono::minutes(4));
        while (!window.scheduler().batchProgressDescription().startsWith("Conversion") && !deadline.hasExpired())
            TestSupport::waitForEvents(50);
        EXPECT_EQ(window.scheduler().batchProgressDescription(), c.finish);
        // The order in which the files are reported is not part of the test.
        sheet->warned.sort();
        // In the second case this is the picture file alone; the sound files did not exist yet
        // when the warning was put together.
        EXPECT_EQ(sheet->warned, c.before);

        for (const QString& name : files) {
            SCOPED_TRACE(name.toStdString());
            const QString path = dir.filePath("out/" + name);
            // These files must still hold the old text byte for byte, so there is nothing to
            // probe.
            if (c.later.contains(name)) {
                EXPECT_EQ(contentsOf(path), "an older output") << "never asked about: left as it was";
                continue;
            }
            // This is also reached in the second case for A001.V1.mxf: the accepted picture file
            // is replaced although the conversion as a whole is reported as failed.
            const TestSupport::ProbeResult probe = TestSupport::probe(path, true);
            ASSERT_TRUE(probe.ok) << probe.error.toStdString();
            if (name.contains(".V1.")) {
                ASSERT_TRUE(probe.first("video"));
                EXPECT_EQ(probe.first("video")->codecName, "dnxhd");
                EXPECT_EQ(probe.first("video")->frameCount, 5);
            } else {
                ASSERT_TRUE(probe.first("audio"));
                // Each sound file holds a single channel.
                EXPECT_EQ(probe.first("audio")->channels, 1);
            }
        }
        if (c.later.isEmpty()) {
            // Hidden entries and folders are listed too, so a leftover working folder would show
            // up even under a dot name.
            EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      files)
                << "no working folder or old file left";
        }
    }
}

namespace {

// The quit of the graphical program, in a process of its own: the application's script handler registered as
// the program registers it, with a script for every event, a batch of two clips, and the return from the test
// (and so from main) once the batch has ended, complete or cancelled mid-way, and its events were handled.
const char* const kQuitProbe = "VELLORIN_QUIT_PROBE";

}  // namespace

TEST(WindowPipeline, QuitProbe) {
    // The variable is set only by the test that starts this one in a new process. An ordinary run
    // of all tests finds it empty and skips. Its value, "finished" or "cancelled", chooses the way
    // the batch ends and names the output folder.
    const QByteArray mode = qgetenv(kQuitProbe);
    if (mode.isEmpty()) GTEST_SKIP() << "run by AQuitEndsTheProcessAfterTheEventScriptsRan in a process of its own";
    const QString work = QString::fromLocal8Bit(qgetenv("VELLORIN_QUIT_PROBE_DIR"));
    const auto store = TLVSystemServicesInjection::UserDefaultsStore::standard();
    store->set(true, ZEVEventScripting::kUserAcceptsResponsibilityForScriptsKey);
    for (const ZEVEventScripting::ScriptTrigger& trigger : Vellorin_Server::appScriptTriggers(store))
        trigger.setScriptURL(QUrl::fromLocalFile(work + "/script.py"));
    // The triggers are built a second time here, from the same store, so the script set above has
    // to reach them through the store. Declared before the window, this object is destroyed after
    // it.
    ZEVEventScripting::ScriptingSettings scripting(Vellorin_Server::appScriptTriggers(store), nullptr, store);

    QList<XQVanoSourceClipItemPtr> clips;
    for (const XQVKClipItemPtr& item :
         JSONClipPreparseCoderWrapper::cliplistForURLs({QUrl::fromLocalFile(work + "/src/")}, nullptr))
        clips << XQVanoSourceClipReader::loadSourceClip(item, nullptr);
    // The folder is passed as a single URL and must yield both clips.
    ASSERT_EQ(clips.size(), 2);
    QCoreApplication::processEvents();
    const XQVanoBatchSettingsPtr settings =
        XQVanoBatchPreset::presetWithNameOrUUID("ProRes 422 (Proxy)")->getBatchSettings();
    settings->setDestinationFolderURL(QUrl::fromLocalFile(work + "/" + QString::fromLatin1(mode)));
    XQVanoWindowController window(XQVanoWindowPorts::standard());
    window.batchStarter().startBatchForClipsWithSettings(clips, settings);
    // Polls at a shorter interval than the other tests, so that the short time in which a small
    // clip converts is not missed.
    const auto waitFor = [](const std::function<bool()>& done) {
        const QDeadlineTimer deadline(std::chrono::minutes(2));
        while (!done() && !deadline.hasExpired()) TestSupport::waitForEvents(5);
        return done();
    };
    if (mode == "cancelled") {
        // Quit while the first clip converts.
        ASSERT_TRUE(waitFor([&] {
            const auto entries = window.enqueuedFileConverters();
            // A cancel before this point would find nothing running, and the process would end
            // without a conversion to wait for.
            return std::any_of(entries.begin(), entries.end(), [](const auto& entry) { return entry->status() == 1; });
        }));
        window.cancelConverters();
        // Cancelling only asks the conversions to stop; they are over when none is active any
        // more.
        ASSERT_TRUE(waitFor([&] { return !window.hasActiveConversions(); }));
    }
    ASSERT_TRUE(waitFor([&] { return window.scheduler().batchProgressDescription().startsWith("Conversion"); }));
    // Goes to the error output, which the parent test prints when its check of the exit code
    // fails.
    std::fprintf(stderr, "probe: %s\n", qPrintable(window.scheduler().batchProgressDescription()));
    // As the application's quit does: the conversions' events are handled before the process ends.
    std::atomic<bool> handled{false};
    // The flag is atomic, so the callback may set it from a thread other than the one that polls
    // it.
    XQVanoWhenFileConversionEventsHandled([&handled] { handled = true; });
    ASSERT_TRUE(waitFor([&] { return handled.load(); }));
}

TEST(WindowPipeline, AQuitEndsTheProcessAfterTheEventScriptsRan) {
    // In the child process this test must not run, or it would start further processes in turn.
    if (!qgetenv(kQuitProbe).isEmpty()) GTEST_SKIP();
    QTemporaryDir folder;
    const QDir dir(folder.path());
    ASSERT_TRUE(dir.mkpath("src") && dir.mkpath("finished") && dir.mkpath("cancelled"));
    // Small pictures: the cancel needs frames to land among, not pixels.
    TestSupport::ClipSpec spec;
    spec.width = 160;
    spec.height = 90;
    spec.frames = 40;
    const QString made = TestSupport::makeClip(spec);
    for (const char* name : {"src/a.mov", "src/b.mov"}) ASSERT_TRUE(QFile::copy(made, dir.filePath(name)));
    QFile script(dir.filePath("script.py"));
    // The half second of sleep makes the script outlast the conversion that triggers it. A process
    // that ended without waiting would cut it off, and its success line would be missing from the
    // log.
    ASSERT_TRUE(script.open(QIODevice::WriteOnly) && script.write("import time\ntime.sleep(0.5)\nprint('ran')\n") > 0);
    script.close();
    // The probe's preferences and event log are its own.
    const QByteArray config = qgetenv("VELLORIN_CONFIG_DIR"), data = qgetenv("VELLORIN_DATA_DIR");
    // The child process inherits these variables, so they have to be set before it is started.
    qputenv("VELLORIN_CONFIG_DIR", QFile::encodeName(dir.filePath("config")));
    qputenv("VELLORIN_DATA_DIR", QFile::encodeName(dir.filePath("data")));
    qputenv("VELLORIN_QUIT_PROBE_DIR", QFile::encodeName(folder.path()));
    const QString eventLog = dir.filePath("data/VanoWindowPipelineTests/Event Log/VanoWindowPipelineTestsEvents.log");
    // Both runs append to the same log, so its counts are totals. This keeps the total reached so
    // far.
    int scriptsRun = 0;
    for (const char* mode : {"finished", "cancelled"}) {
        SCOPED_TRACE(mode);
        qputenv(kQuitProbe, mode);
        // The test program starts itself, with a filter that selects the probe alone.
        const TestSupport::ProcessResult run = TestSupport::runProcess(
            QCoreApplication::applicationFilePath(), QStringList{"--gtest_filter=WindowPipeline.QuitProbe"}, 60000);
        // Removed as soon as the child has ended, so that later tests in this process do not take
        // themselves for the probe.
        qunsetenv(kQuitProbe);
        EXPECT_TRUE(run.finished) << "the process ended within a minute";
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        // The sanitizers' reports name the sanitizer that found the problem, so a report made
        // while the process shuts down is caught here.
        EXPECT_FALSE(run.standardError.contains("Sanitizer")) << run.standardError.toStdString();
        // A skipped test also gives exit code 0, but is not counted as passed. This line proves
        // that the probe really ran.
        EXPECT_TRUE(run.standardOutput.contains("[  PASSED  ] 1 test")) << run.standardOutput.toStdString();
        // The user's script ran for each conversion that raised the event (a cancelled one that never started
        // raises none), none cut off by the end of the process.
        const QByteArray log = contentsOf(eventLog);
        // Each run must add at least one event. If the first leaves a total of 2, the second has
        // to bring it to 3 or more.
        EXPECT_GT(log.count("File Conversion Completed:"), scriptsRun);
        scriptsRun = int(log.count("File Conversion Completed:"));
        // As many successes as events, over both runs: a script that was cut off or failed would
        // make this number smaller.
        EXPECT_EQ(log.count("Succeeded executing Python script"), scriptsRun);
    }
    // Puts the former values back for the tests that follow in this process.
    qputenv("VELLORIN_CONFIG_DIR", config);
    qputenv("VELLORIN_DATA_DIR", data);
}

namespace {

// The save sheet as a user answers it: confirmed at once under the name the controller holds.
struct ConfirmingSaveSheet : XQVanoPresetSheetsPort {
    explicit ConfirmingSaveSheet(XQVanoWindowController& window) : window(window) {}
    // Only notes that the sheet was asked for; the test then sets the name and closes the sheet
    // itself.
    void beginSavePanel() override { shown = true; }
    void endSavePanel(int) override {}
    void beginPresetManager(std::function<void(int)>) override {}
    void beginLibrary(const QStringList&, std::function<void(int, const QStringList&)>) override {}
    XQVanoWindowController& window;
    bool shown = false;
};

}  // namespace

// What the window saves, the command line uses: a preset saved from the pane with scaling and a LUT, named on the
// command line, gives the output the window's own batch gives with the pane as it was.
TEST(WindowPipeline, APresetSavedFromThePaneConvertsOnTheCommandLineAsTheWindowDoes) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    ASSERT_TRUE(dir.mkpath("window") && dir.mkpath("cli"));
    // The preset is saved under this folder and the program started later must find it there by
    // name, so the object stays in scope for the whole test.
    const TestSupport::ScopedDataDir data(dir.filePath("data"));
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 8;
    const QString clipPath = dir.filePath("clip.mov");
    ASSERT_TRUE(QFile::copy(TestSupport::makeClip(spec), clipPath));
    const QString lutPath = dir.filePath("swap.cube");
    ASSERT_TRUE(TestSupport::writeWholeFile(lutPath, TestSupport::kSwapRedBlueCube));

    // The window gets a plain pointer to these preferences. Declared before it, they are destroyed
    // after it.
    Platform::UserDefaults defaults(dir.filePath("defaults.ini"));
    XQVanoWindowController window(XQVanoWindowPorts::standard());
    window.setUserDefaults(&defaults);
    auto sheet = std::make_shared<ConfirmingSaveSheet>(window);
    window.setPresetSheets(sheet);
    XQVanoBatchSettingsController& pane = window.loadBatchSettingsPane();
    // The last preset in the list is the starting point. The setters below come after it, so that
    // they have the last word.
    pane.setSelectedPreset(pane.presetArray().size() - 1);
    pane.setVideocodec(XQVKFourCC("apco"));
    pane.setEnableScalingOptions(true);
    // Four times the clip's 320 by 180 in both directions, so the shape of the picture stays the
    // same.
    pane.setSelectedFrameSize(kXQVKFrameFormat1280x720);
    pane.setEnableLUTOptions(true);
    ASSERT_TRUE(pane.setLutURL(QUrl::fromLocalFile(lutPath)));
    // The saved preset may carry this destination, but the program is given its own folder on the
    // command line.
    pane.setDestinationFolderURL(QUrl::fromLocalFile(dir.filePath("window")));
    window.savePreset();
    ASSERT_TRUE(sheet->shown);
    // The name is set between opening and closing the sheet, as the controller saves under the
    // name it holds when the sheet closes.
    window.setPresetName("Pane Scaled LUT");
    window.closeSavePanel("Save");
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("data/Vellorin/Pane Scaled LUT.vlpreset")));

    // The program gets only the preset's name; codec, scaling and LUT have to come from the saved
    // file.
    const TestSupport::ProcessResult run = TestSupport::runProcess(
        QStringLiteral(VELLORIN_PROGRAM), {"-s", clipPath, "-d", dir.filePath("cli"), "-p", "Pane Scaled LUT"});
    ASSERT_TRUE(run.finished && run.exitCode == 0)
        << run.standardOutput.toStdString() << run.standardError.toStdString();
    // The exit code alone does not show a LUT that could not be read, so the printed text is
    // searched as well.
    EXPECT_FALSE(run.standardOutput.contains("ERROR")) << "the preset's LUT was read";
    // If both ways had lost the LUT, their pictures would still match. This check and the one
    // above rule that out.
    ASSERT_TRUE(pane.retrieveCurrentBatchSettings()->LUT()) << "the window's batch has the LUT too";

    // The window's batch of the same clip, the pane unchanged by the save.
    const auto items = JSONClipPreparseCoderWrapper::cliplistForURLs({QUrl::fromLocalFile(clipPath)}, nullptr);
    ASSERT_EQ(items.size(), 1);
    const XQVanoSourceClipItemPtr clip = XQVanoCommandLine::loadSourceClip(items.front(), nullptr);
    ASSERT_TRUE(clip);
    QCoreApplication::processEvents();
    window.batchStarter().startBatchForClipsWithSettings({clip}, pane.retrieveCurrentBatchSettings());
    const QDeadlineTimer deadline(std::chrono::minutes(4));
    while (!window.scheduler().batchProgressDescription().startsWith("Conversion") && !deadline.hasExpired())
        TestSupport::waitForEvents(50);
    ASSERT_EQ(window.scheduler().batchProgressDescription(), "Conversion complete.");

    const TestSupport::ProbeResult cli = TestSupport::probe(dir.filePath("cli/clip.mov"), true);
    const TestSupport::ProbeResult win = TestSupport::probe(dir.filePath("window/clip.mov"), true);
    ASSERT_TRUE(cli.ok && win.ok) << cli.error.toStdString() << win.error.toStdString();
    const auto cliVideo = cli.first("video"), winVideo = win.first("video");
    ASSERT_TRUE(cliVideo && winVideo);
    EXPECT_EQ(winVideo->codecName, "prores");
    EXPECT_EQ(cliVideo->codecName, winVideo->codecName);
    // Both sizes are compared with the fixed value and not just with each other, so scaling lost
    // on both sides is noticed.
    EXPECT_EQ(std::pair(cliVideo->width, cliVideo->height), std::pair(1280, 720));
    EXPECT_EQ(std::pair(winVideo->width, winVideo->height), std::pair(1280, 720));
    EXPECT_EQ(winVideo->frameCount, 8);
    EXPECT_EQ(cliVideo->frameCount, winVideo->frameCount);
    const QStringList cliFrames = TestSupport::framesAPlayerShows(dir.filePath("cli/clip.mov"));
    const QStringList winFrames = TestSupport::framesAPlayerShows(dir.filePath("window/clip.mov"));
    // Two empty lists would be equal, and first() needs at least one element.
    ASSERT_FALSE(cliFrames.isEmpty());
    // value(0) gives an empty string if the window's list is empty, so the check fails instead of
    // reading past the end. Comparing the first picture by itself tells a wrong LUT or scaling
    // from a difference in length.
    EXPECT_EQ(cliFrames.first(), winFrames.value(0)) << "the same first picture, LUT and scaling alike";
    EXPECT_EQ(cliFrames, winFrames);
}
