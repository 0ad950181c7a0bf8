// The command-line batch mode against what goes wrong on a shoot: damaged clips, a destination that fills up, a
// conversion interrupted by the user, and a destination holding files of the user's. Every case runs the built
// program as a user would (`vellorin -s CLIP -d FOLDER -p PRESET`) and checks the files with ffprobe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

#include "tests/support/MediaMaker.h"
#include "tests/support/Process.h"
#include "tests/support/QtPrinters.h"

extern char** environ;

namespace {

using TestSupport::ClipSpec;

const QString kProgram = QStringLiteral(VELLORIN_PROGRAM);

QString presetPath(const char* name) {
    return qEnvironmentVariable("VELLORIN_RESOURCES_DIR") + QStringLiteral("/presets/") + QLatin1String(name) +
           QStringLiteral(".vlpreset");
}

QByteArray readAll(const QString& path);

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

// What a sanitizer prints when it finds a fault in the program.
bool hasSanitizerReport(const QByteArray& text) {
    for (const char* marker :
         {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "ThreadSanitizer", "runtime error:"}) {
        if (text.contains(marker)) return true;
    }
    return false;
}

QStringList errorLines(const QByteArray& standardOutput) {
    QStringList lines;
    for (const QByteArray& line : standardOutput.split('\n')) {
        if (line.startsWith("ERROR:")) lines << QString::fromUtf8(line);
    }
    return lines;
}

// The files of a folder (recursively), relative names sorted.
QStringList filesBelow(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

QStringList finishedFiles(const QStringList& names) {
    QStringList finished;
    for (const QString& name : names) {
        if (!name.contains(QStringLiteral(" (partial)"))) finished << name;
    }
    return finished;
}

// A fingerprint of everything in a folder: names, kinds, sizes, modes, modification times and contents.
QStringList fingerprint(const QString& folder) {
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        const QByteArray hash = S_ISREG(info.st_mode)
                                    ? QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex()
                                    : QByteArray();
        lines << QStringLiteral("%1 mode=%2 size=%3 mtime=%4.%5 %6")
                     .arg(QDir(folder).relativeFilePath(path))
                     .arg(info.st_mode, 0, 8)
                     .arg(info.st_size)
                     .arg(info.st_mtim.tv_sec)
                     .arg(info.st_mtim.tv_nsec)
                     .arg(QString::fromLatin1(hash));
    }
    lines.sort();
    return lines;
}

std::string describe(const TestSupport::ProcessResult& run) {
    return QStringLiteral("exit %1%2\n--- standard output:\n%3\n--- standard error (end):\n%4")
        .arg(run.exitCode)
        .arg(run.finished ? QString() : QStringLiteral(" (did not finish: hung, or ended by a signal)"))
        .arg(QString::fromUtf8(run.standardOutput.left(4000)), QString::fromUtf8(run.standardError.right(4000)))
        .toStdString();
}

TestSupport::ProcessResult convert(const QStringList& sources, const QString& destination, const QString& preset,
                                   int timeoutMs) {
    QStringList arguments;
    for (const QString& source : sources) arguments << QStringLiteral("-s") << source;
    arguments << QStringLiteral("-d") << destination << QStringLiteral("-p") << preset;
    return TestSupport::runProcess(kProgram, arguments, timeoutMs);
}

// ---------------------------------------------------------------------------------------------------------------
// Corrupt media: each fixture damaged in 30 ways from a fixed seed, by bursts of random bytes (anywhere, or in the
// first and last kilobytes where the containers keep their headers and indexes) and by truncation.

struct CorruptFixture {
    const char* label;
    ClipSpec spec;
    unsigned seed;  // fixed, so that a failing variant comes back on every run
};

ClipSpec tinyClip(const char* codec, const char* container, const char* audioCodec, bool moovFirst) {
    ClipSpec spec;
    spec.width = 96;
    spec.height = 64;
    spec.frames = 8;
    spec.videoCodec = QString::fromLatin1(codec);
    spec.container = QString::fromLatin1(container);
    spec.audioCodec = QString::fromLatin1(audioCodec);
    spec.sampleRate = 48000;
    if (moovFirst) spec.extraArgs = QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    return spec;
}

// Two fixtures, each converted in one run of the sanitized program (thirty of its starts cost more than the
// conversions). Both keep their index first, so a cut takes away pictures and sound that the index still
// promises.
const CorruptFixture kCorruptFixtures[] = {
    {"H.264 and AAC in mp4", tinyClip("h264", "mp4", "aac", true), 23},
    {"ProRes and PCM in mov", tinyClip("prores", "mov", "pcm_s16le", true), 24},
};

struct Variant {
    QString description;
    QByteArray bytes;
    bool truncated = false;
};

std::vector<Variant> damagedVariants(const QByteArray& original, unsigned seed, int count) {
    std::mt19937 random(seed);
    const auto below = [&](qsizetype limit) { return qsizetype(random() % quint64(std::max<qsizetype>(limit, 1))); };
    std::vector<Variant> variants;
    for (int i = 0; i < count; ++i) {
        Variant variant;
        variant.bytes = original;
        if (i % 3 == 2) {
            const qsizetype at = 1 + below(original.size() - 1);
            variant.bytes.truncate(at);
            variant.truncated = true;
            variant.description = QStringLiteral("truncated to %1 of %2 bytes").arg(at).arg(original.size());
        } else {
            const int bursts = 1 + int(below(4));
            QStringList where;
            for (int b = 0; b < bursts; ++b) {
                const qsizetype length = 1 + below(64);
                qsizetype at = below(original.size() - length);
                // Every other variant aims at the ends, where the headers and sample tables are.
                if (i % 3 == 1) {
                    const qsizetype span = std::min<qsizetype>(1024, original.size() - length);
                    at = b % 2 ? original.size() - length - below(span) : below(span);
                }
                for (qsizetype k = 0; k < length; ++k) variant.bytes[at + k] = char(random() & 0xFF);
                where << QStringLiteral("%1 bytes at %2").arg(length).arg(at);
            }
            variant.description = QStringLiteral("random bytes: %1").arg(where.join(QStringLiteral(", ")));
        }
        variants.push_back(std::move(variant));
    }
    return variants;
}

class CorruptMedia : public testing::TestWithParam<CorruptFixture> {};

// Whether a run ended as it may: finished, exit 0 or 3, no sanitizer report.
bool endedCleanly(const TestSupport::ProcessResult& run) {
    return run.finished && (run.exitCode == 0 || run.exitCode == 3) && !hasSanitizerReport(run.standardError);
}

// The clip an ERROR line names ("clip" in its JSON), or an empty string for a line about the whole batch.
QString erroredClip(const QString& line) {
    const QJsonObject fields = QJsonDocument::fromJson(line.mid(int(strlen("ERROR:"))).trimmed().toUtf8()).object();
    return QUrl(fields.value(QStringLiteral("clip")).toString()).toLocalFile();
}

TEST_P(CorruptMedia, EndsInAClearFailureOrAFullOutputNeverACrash) {
    const CorruptFixture& fixture = GetParam();
    const QString source = TestSupport::makeClip(fixture.spec);
    ASSERT_FALSE(source.isEmpty()) << "ffmpeg could not make the fixture";
    const QByteArray original = readAll(source);
    ASSERT_GT(original.size(), 1000);
    const QString extension = QFileInfo(source).suffix();

    // The variants are clips of one card, converted in one batch as a user would: each ends on its own.
    const std::vector<Variant> variants = damagedVariants(original, fixture.seed, 30);
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QStringList clips;
    for (size_t i = 0; i < variants.size(); ++i) {
        clips << work.filePath(QStringLiteral("C%1.%2").arg(i, 3, 10, QChar('0')).arg(extension));
        ASSERT_TRUE(writeAll(clips.back(), variants[i].bytes));
    }
    const QString out = work.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString preset = presetPath("ProRes_422_Proxy");

    const TestSupport::ProcessResult run = convert(clips, out, preset, 300000);
    if (!endedCleanly(run)) {
        // A crash or a sanitizer report: convert each variant alone to name the one that causes it.
        for (size_t i = 0; i < variants.size(); ++i) {
            const QString alone = work.filePath(QStringLiteral("alone-%1").arg(i));
            ASSERT_TRUE(QDir().mkpath(alone));
            const TestSupport::ProcessResult single = convert({clips[int(i)]}, alone, preset, 60000);
            EXPECT_TRUE(endedCleanly(single))
                << fixture.label << ", variant " << i << ": " << variants[i].description.toStdString() << "\n"
                << describe(single);
        }
        FAIL() << "the batch did not end cleanly\n" << describe(run);
    }

    const QStringList lines = errorLines(run.standardOutput);
    const QStringList written = filesBelow(out);
    EXPECT_EQ(run.exitCode == 3, !lines.isEmpty()) << "the exit status and the ERROR lines disagree\n" << describe(run);
    int converted = 0;
    int refused = 0;
    for (size_t i = 0; i < variants.size(); ++i) {
        const Variant& variant = variants[i];
        const QString clip = clips[int(i)];
        SCOPED_TRACE(
            QStringLiteral("%1, variant %2: %3").arg(fixture.label).arg(i).arg(variant.description).toStdString());
        EXPECT_EQ(readAll(clip), variant.bytes) << "the source was written to";

        const QString stem = QFileInfo(clip).completeBaseName();
        QStringList outputs;
        for (const QString& name : written) {
            if (QFileInfo(name).completeBaseName().remove(QStringLiteral(" (partial)")) == stem) outputs << name;
        }
        const QStringList finished = finishedFiles(outputs);
        const bool failed =
            std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return erroredClip(line) == clip; });
        if (failed) {
            EXPECT_TRUE(finished.isEmpty())
                << "a failed clip left an output under its finished name: " << outputs.join(u',').toStdString() << "\n"
                << describe(run);
        } else {
            // Success: one finished file that ffprobe reads, with the source's video.
            ASSERT_EQ(finished.size(), 1)
                << "no ERROR line for the clip, but no finished output: " << outputs.join(u',').toStdString() << "\n"
                << describe(run);
            const TestSupport::ProbeResult probe = TestSupport::probe(out + u'/' + finished.front());
            EXPECT_TRUE(probe.ok) << probe.error.toStdString();
            EXPECT_TRUE(probe.first(QStringLiteral("video")).has_value());
        }
        ++(failed ? refused : converted);
        // The whole of the file is gone after a cut: what remains cannot be a complete conversion.
        if (variant.truncated) {
            EXPECT_TRUE(failed) << "a truncated clip was reported as converted\n" << describe(run);
        }
    }
    std::printf("%s: %d variants converted, %d failed with an error\n", fixture.label, converted, refused);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CorruptMedia, testing::ValuesIn(kCorruptFixtures));

// ---------------------------------------------------------------------------------------------------------------
// A full disk: a small tmpfs as the destination's volume.

class FullDisk : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        volume_ = work_.filePath(QStringLiteral("volume"));
        ASSERT_TRUE(QDir().mkpath(volume_));
        const QByteArray target = QFile::encodeName(volume_);
        if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0755") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "): the full-disk case needs root or CAP_SYS_ADMIN";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) ::umount2(QFile::encodeName(volume_).constData(), MNT_DETACH);
    }

    QTemporaryDir work_;
    QString volume_;
    bool mounted_ = false;
};

TEST_F(FullDisk, EachClipFailsClearlyKeepsItsPartialAndNothingElseIsTouched) {
    // Small H.264 sources pass the free-space estimate (the sum of the sources), but their ProRes 422 HQ
    // conversions need several times the volume.
    ClipSpec spec;
    spec.width = 640;
    spec.height = 360;
    spec.frames = 50;
    spec.audioChannels = 0;
    const QString made = TestSupport::makeClip(spec);
    ASSERT_FALSE(made.isEmpty());
    const QString sources = work_.filePath(QStringLiteral("card"));
    ASSERT_TRUE(QDir().mkpath(sources));
    const QStringList clips{sources + QStringLiteral("/A001.mov"), sources + QStringLiteral("/A002.mov")};
    for (const QString& clip : clips) ASSERT_TRUE(QFile::copy(made, clip));
    ASSERT_LT(QFileInfo(made).size() * 2, 1800 * 1024) << "the sources must fit the free-space estimate";

    const QString destination = volume_ + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(destination));
    ASSERT_TRUE(writeAll(volume_ + QStringLiteral("/keep.txt"), "the user's notes\n"));
    const QStringList volumeBefore = fingerprint(volume_).filter(QRegularExpression(QStringLiteral("^keep")));
    const QStringList sourcesBefore = fingerprint(sources);

    const TestSupport::ProcessResult run = convert(clips, destination, presetPath("ProRes_422_HQ"), 180000);
    ASSERT_TRUE(run.finished) << describe(run);
    EXPECT_EQ(run.exitCode, 3) << describe(run);
    EXPECT_FALSE(hasSanitizerReport(run.standardError)) << describe(run);
    const QStringList errors = errorLines(run.standardOutput);
    EXPECT_FALSE(errors.isEmpty()) << describe(run);
    // The status line gives the system's reason, not only that writing failed.
    const bool named = std::any_of(errors.begin(), errors.end(), [](const QString& line) {
        return QJsonDocument::fromJson(line.mid(7).toUtf8())
            .object()["errorDescription"]
            .toString()
            .contains(QStringLiteral("No space left on device"));
    });
    EXPECT_TRUE(named) << describe(run);

    const QStringList written = filesBelow(destination);
    EXPECT_TRUE(finishedFiles(written).isEmpty()) << written.join(u',').toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("A001 (partial).mov"))) << written.join(u',').toStdString();
    // The partial movie has its index (kept room at its start), so it plays up to where writing stopped.
    const TestSupport::ProbeResult partial = TestSupport::probe(destination + QStringLiteral("/A001 (partial).mov"));
    EXPECT_TRUE(partial.ok) << partial.error.toStdString();
    EXPECT_GT(partial.duration, 0.0);
    const auto pictures = partial.first(QStringLiteral("video"));
    ASSERT_TRUE(pictures.has_value());
    EXPECT_EQ(pictures->codecName, "prores");
    // The second clip was attempted after the first failed: it has a line or a partial file of its own.
    EXPECT_TRUE(errors.filter(QStringLiteral("A002")).size() > 0 ||
                written.contains(QStringLiteral("A002 (partial).mov")))
        << written.join(u',').toStdString() << "\n"
        << describe(run);

    EXPECT_EQ(fingerprint(volume_).filter(QRegularExpression(QStringLiteral("^keep"))), volumeBefore);
    EXPECT_EQ(fingerprint(sources), sourcesBefore);
}

// ---------------------------------------------------------------------------------------------------------------
// Cancel: SIGINT or SIGTERM during a conversion.

// `vellorin -s CLIP -d OUT -p PRESET` started in a process group of its own (so that stop signals reach it as
// they reach a job the shell started), its standard output and error going to the log file.
pid_t spawnConversion(const QString& clip, const QString& out, const char* preset, const QString& logFile) {
    const QByteArray program = QFile::encodeName(kProgram);
    const QByteArray clipArg = QFile::encodeName(clip);
    const QByteArray outArg = QFile::encodeName(out);
    const QByteArray presetArg = QFile::encodeName(presetPath(preset));
    const QByteArray logPath = QFile::encodeName(logFile);
    const char* argv[] = {program.constData(), "-s", clipArg.constData(),   "-d",
                          outArg.constData(),  "-p", presetArg.constData(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

qint64 bytesBelow(const QString& folder) {
    qint64 total = 0;
    for (const QString& name : filesBelow(folder)) total += QFileInfo(folder + u'/' + name).size();
    return total;
}

// Waits until the files in the folder hold that many bytes; false when the process ended first or a minute
// passed.
bool waitForBytes(pid_t pid, const QString& folder, qint64 bytes) {
    QElapsedTimer waited;
    waited.start();
    while (bytesBelow(folder) < bytes) {
        int status = 0;
        if (waited.elapsed() > 60000 || ::waitpid(pid, &status, WNOHANG) == pid) return false;
        QThread::msleep(20);
    }
    return true;
}

// Waits for the process to end, killing it after the time-out; its wait status, or nothing when it was killed.
std::optional<int> waitForExit(pid_t pid, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (waited.elapsed() > timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        QThread::msleep(5);
    }
    return status;
}

// The state letter of a process as /proc shows it ("T" when stopped).
QString processState(pid_t pid) {
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 ? QString() : QString::fromLatin1(stat.mid(close + 2, 1));
}

// The program converting a 10-second clip A001.mov into `out`: its first 100 KiB are a few frames of 250, so the
// conversion is far from its end when the test stops or interrupts it.
constexpr int kLongClipFrames = 250;

// A conversion started in the background: its folders, log and process.
struct RunningConversion {
    QTemporaryDir work;
    QString out;
    QString logFile;
    pid_t pid = -1;
};

// Starts the conversion and returns once the output holds some pictures.
void startLongConversion(RunningConversion& run, const char* preset = "ProRes_422_HQ") {
    ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = kLongClipFrames;
    const QString source = TestSupport::makeClip(spec);
    ASSERT_FALSE(source.isEmpty());
    ASSERT_TRUE(run.work.isValid());
    const QString clip = run.work.filePath(QStringLiteral("A001.mov"));
    ASSERT_TRUE(QFile::copy(source, clip));
    run.out = run.work.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(run.out));
    run.logFile = run.work.filePath(QStringLiteral("run.log"));
    run.pid = spawnConversion(clip, run.out, preset, run.logFile);
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(waitForBytes(run.pid, run.out, 100 * 1024))
        << "the conversion ended, or wrote nothing, before it could be interrupted:\n"
        << readAll(run.logFile).toStdString();
}

struct CancelCase {
    const char* name;
    int signalNumber;
    const char* preset;
    QStringList partialFiles;  // what the destination holds afterwards, the picture's file first
};

class Cancel : public testing::TestWithParam<CancelCase> {};

// Every file the conversion made is named " (partial)" and readable, the picture's with some of the pictures
// and none with all; the files of an OP-Atom clip are as long as one another.
TEST_P(Cancel, LeavesAReadablePartialFileAndANonZeroExit) {
    const int signalNumber = GetParam().signalNumber;
    RunningConversion run;
    ASSERT_NO_FATAL_FAILURE(startLongConversion(run, GetParam().preset));
    const pid_t pid = run.pid;
    const QString& out = run.out;
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ASSERT_EQ(::kill(pid, signalNumber), 0);
    const std::optional<int> ended = waitForExit(pid, 60000);
    ASSERT_TRUE(ended) << "the program did not end within a minute of the signal";
    const int status = *ended;
    const qint64 elapsed = sinceSignal.elapsed();
    std::printf("[ signal   ] %s, %s: %lld ms to the end of the program\n", strsignal(signalNumber), GetParam().preset,
                static_cast<long long>(elapsed));
    const QByteArray log = readAll(run.logFile);
    // The goal is a second; the sanitizer build on a busy machine gets more (bench/control_latency.sh times it).
    EXPECT_LT(elapsed, 10000) << log.toStdString();
    // Ended by its own exit with a failure status, or by the signal itself raised again after the clean-up.
    const bool nonZero =
        (WIFEXITED(status) && WEXITSTATUS(status) != 0) || (WIFSIGNALED(status) && WTERMSIG(status) == signalNumber);
    EXPECT_TRUE(nonZero) << "status " << status << "\n" << log.toStdString();
    EXPECT_FALSE(hasSanitizerReport(log)) << log.toStdString();

    QStringList expected = GetParam().partialFiles;
    const QString picture = expected.front();
    expected.sort();
    EXPECT_EQ(filesBelow(out), expected) << log.toStdString();
    const TestSupport::ProbeResult probe = TestSupport::probe(out + u'/' + picture, true);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    const auto video = probe.first(QStringLiteral("video"));
    ASSERT_TRUE(video.has_value());
    EXPECT_GT(video->frameCount, 0);
    EXPECT_LT(video->frameCount, kLongClipFrames);
    for (const QString& file : expected) {
        const TestSupport::ProbeResult other = TestSupport::probe(out + u'/' + file);
        ASSERT_TRUE(other.ok) << other.error.toStdString();
        EXPECT_NEAR(other.duration, probe.duration, 0.001) << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Cancel,
                         testing::Values(CancelCase{"Interrupt", SIGINT, "ProRes_422_HQ", {"A001 (partial).mov"}},
                                         CancelCase{"Terminate", SIGTERM, "ProRes_422_HQ", {"A001 (partial).mov"}},
                                         CancelCase{"InterruptOPAtom",
                                                    SIGINT,
                                                    "DNxHR_HQ_OPAtom_MXF",
                                                    {"A001.V1 (partial).mxf", "A001.A1 (partial).mxf",
                                                     "A001.A2 (partial).mxf"}}),
                         [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// SIGTSTP (the shell's ^Z) stops the program and SIGCONT lets it go on: nothing is cancelled, nothing is written
// while it is stopped, and the file is whole in the end.
TEST(StopAndContinue, StopsTheProgramAndGoesOnWithNothingLost) {
    RunningConversion run;
    ASSERT_NO_FATAL_FAILURE(startLongConversion(run));
    const pid_t pid = run.pid;
    const QString& out = run.out;
    const QString& logFile = run.logFile;

    ASSERT_EQ(::kill(pid, SIGTSTP), 0);
    QElapsedTimer waited;
    waited.start();
    while (processState(pid) != QLatin1String("T") && waited.elapsed() < 5000) QThread::msleep(10);
    EXPECT_EQ(processState(pid), QStringLiteral("T")) << "the program did not stop";
    const qint64 stoppedAt = bytesBelow(out);
    QThread::msleep(1000);
    EXPECT_EQ(bytesBelow(out), stoppedAt) << "the output grew while the program was stopped";
    ASSERT_EQ(::kill(pid, SIGCONT), 0);

    const std::optional<int> ended = waitForExit(pid, 300000);
    ASSERT_TRUE(ended) << "the program did not finish after it was continued";
    const QByteArray log = readAll(logFile);
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << "status " << *ended << "\n" << log.toStdString();
    EXPECT_FALSE(hasSanitizerReport(log)) << log.toStdString();
    EXPECT_EQ(filesBelow(out), QStringList{QStringLiteral("A001.mov")}) << log.toStdString();
    const auto video = TestSupport::probe(out + QStringLiteral("/A001.mov"), true).first(QStringLiteral("video"));
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->frameCount, kLongClipFrames);
}

// ---------------------------------------------------------------------------------------------------------------
// A batch the pre-flight refuses changes nothing the user had in the destination.

TEST(RefusedBatch, LeavesTheDestinationAsItWas) {
    ClipSpec spec;
    spec.width = 96;
    spec.height = 64;
    spec.frames = 5;
    const QString made = TestSupport::makeClip(spec);
    ASSERT_FALSE(made.isEmpty());
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString card = work.filePath(QStringLiteral("card"));
    ASSERT_TRUE(QDir().mkpath(card));
    const QStringList clips{card + QStringLiteral("/A001.mov"), card + QStringLiteral("/A002.mov")};
    for (const QString& clip : clips) ASSERT_TRUE(QFile::copy(made, clip));

    // The destination already holds a file under the first clip's output name, and other files of the user's.
    const QString out = work.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/notes")));
    ASSERT_TRUE(writeAll(out + QStringLiteral("/A001.mov"), "the user's own A001, not a movie\n"));
    ASSERT_TRUE(writeAll(out + QStringLiteral("/A002 (partial).mov"), "kept from an earlier day\n"));
    ASSERT_TRUE(writeAll(out + QStringLiteral("/notes/day1.txt"), "notes\n"));
    ASSERT_EQ(::symlink("A001.mov", QFile::encodeName(out + QStringLiteral("/link-to-A001.mov")).constData()), 0);
    const QStringList before = fingerprint(out);
    const QStringList cardBefore = fingerprint(card);

    const TestSupport::ProcessResult run = convert(clips, out, presetPath("ProRes_422_Proxy"), 120000);
    ASSERT_TRUE(run.finished) << describe(run);
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3) << describe(run);
    EXPECT_FALSE(hasSanitizerReport(run.standardError)) << describe(run);
    // Refused: the pre-flight names its problem, and nothing is converted.
    EXPECT_FALSE(errorLines(run.standardOutput).filter(QStringLiteral("\"destination\"")).isEmpty()) << describe(run);
    EXPECT_EQ(fingerprint(out), before) << describe(run);
    EXPECT_EQ(fingerprint(card), cardBefore);
}

// OP-Atom output: a second run into the folder of the first stops at the pre-flight, which names the clip's
// track files that are there ("A001.mxf" itself is never written), and leaves them as they were.
TEST(RefusedBatch, AnOPAtomClipsFilesAreNamedAndLeftAsTheyWere) {
    ClipSpec spec;
    spec.width = 320;  // DNxHR's least
    spec.height = 180;
    spec.frames = 5;
    const QString made = TestSupport::makeClip(spec);
    ASSERT_FALSE(made.isEmpty());
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString clip = work.filePath(QStringLiteral("A001.mov"));
    ASSERT_TRUE(QFile::copy(made, clip));
    const QString out = work.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));

    const TestSupport::ProcessResult first = convert({clip}, out, presetPath("DNxHR_HQ_OPAtom_MXF"), 120000);
    ASSERT_TRUE(first.finished && first.exitCode == 0) << describe(first);
    const QStringList files{"A001.A1.mxf", "A001.A2.mxf", "A001.V1.mxf"};
    ASSERT_EQ(filesBelow(out), files) << describe(first);
    const QStringList before = fingerprint(out);

    const TestSupport::ProcessResult second = convert({clip}, out, presetPath("DNxHR_HQ_OPAtom_MXF"), 120000);
    ASSERT_TRUE(second.finished) << describe(second);
    EXPECT_NE(second.exitCode, 0) << describe(second);
    EXPECT_FALSE(hasSanitizerReport(second.standardError)) << describe(second);
    QStringList named;
    for (const QString& line : errorLines(second.standardOutput)) {
        const QJsonObject object = QJsonDocument::fromJson(line.mid(line.indexOf(u'{')).toUtf8()).object();
        EXPECT_EQ(object["errorDescription"].toString(), QStringLiteral("⚠️Destination file will be overwritten."));
        named << QUrl(object["destination"].toString()).fileName();
    }
    named.sort();
    EXPECT_EQ(named, files) << describe(second);
    EXPECT_EQ(fingerprint(out), before) << describe(second);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Files of the user's are never replaced, and special files never hold the program: one table of runs of the
// built program. Each case names the folders whose files it made beforehand; every one of those files is the
// same after the case (name, mode, size, time and contents), whatever the case added beside them.

namespace {

// A run of the program in the background, its standard output and error going to files; `wrapper` is a command
// that runs it (unshare with its options). The run has a process group of its own, which signals are sent to.
class BackgroundRun {
public:
    BackgroundRun(const QStringList& arguments, const QString& folder, const QString& label,
                  const QStringList& wrapper = {})
        : out_(folder + QStringLiteral("/%1.out").arg(label)), err_(folder + QStringLiteral("/%1.err").arg(label)) {
        std::vector<QByteArray> storage;
        for (const QString& word : wrapper) storage.push_back(word.toUtf8());
        storage.push_back(QFile::encodeName(kProgram));
        for (const QString& argument : arguments) storage.push_back(argument.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& bytes : storage) argv.push_back(bytes.data());
        argv.push_back(nullptr);
        const QByteArray outPath = QFile::encodeName(out_), errPath = QFile::encodeName(err_);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        timer_.start();
    }
    ~BackgroundRun() {
        if (pid_ > 0 && !ended_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    bool started() const { return pid_ > 0; }
    void signal(int number) const { ::kill(-pid_, number); }
    // Waits for the end; a run still going after the time-out is killed and reported as not finished.
    TestSupport::ProcessResult wait(int timeoutMs) {
        TestSupport::ProcessResult result;
        int status = 0;
        QElapsedTimer waited;
        waited.start();
        while (!ended_ && pid_ > 0) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                break;
            }
            if (waited.elapsed() > timeoutMs) {
                ::kill(-pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                ended_ = true;
                status = -1;
                break;
            }
            QThread::msleep(10);
        }
        elapsedMs_ = timer_.elapsed();
        endedBySignal_ = status != -1 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        result.finished = status != -1 && WIFEXITED(status);
        result.exitCode = result.finished ? WEXITSTATUS(status) : -1;
        result.standardOutput = readAll(out_);
        result.standardError = readAll(err_);
        return result;
    }
    qint64 elapsedMs() const { return elapsedMs_; }
    // The signal that ended the run, or 0 (an exit of its own, or still going at the time-out).
    int endedBySignal() const { return endedBySignal_; }

private:
    QString out_, err_;
    pid_t pid_ = -1;
    bool ended_ = false;
    QElapsedTimer timer_;
    qint64 elapsedMs_ = 0;
    int endedBySignal_ = 0;
};

// Waits until a file below the folder matches, or the time is up.
bool waitForFile(const QString& folder, const std::function<bool(const QString&)>& matches, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        for (const QString& name : filesBelow(folder)) {
            if (matches(name)) return true;
        }
        QThread::msleep(20);
    }
    return false;
}

bool isWorkingFile(const QString& name) { return QFileInfo(name).fileName().startsWith(u'.'); }

// The frames ffprobe counts in the file's pictures; -1 without pictures.
qint64 frameCount(const QString& path) {
    const auto video = TestSupport::probe(path, true).first("video");
    return video ? video->frameCount : -1;
}

// A command that runs a program in a PID namespace of its own with its own /proc, as a container does; empty, with
// the reason, where this machine allows none.
QStringList pidNamespaceWrapper(QString* why) {
    for (const QStringList& wrapper :
         {QStringList{"unshare", "--pid", "--fork", "--mount-proc"},
          QStringList{"unshare", "--user", "--map-root-user", "--pid", "--fork", "--mount-proc"}}) {
        const TestSupport::ProcessResult tried =
            TestSupport::runProcess(wrapper[0], wrapper.mid(1) + QStringList{"true"}, 20000);
        if (tried.finished && tried.exitCode == 0) return wrapper;
        *why = QString::fromUtf8(tried.standardError).trimmed();
    }
    return {};
}

QString writePreset(const QString& path, const QByteArray& json) {
    EXPECT_TRUE(writeAll(path, json));
    return path;
}

// The built-in proxy preset with other members.
QByteArray proxyPresetWith(const QByteArray& members) {
    return R"({"presetName": "Safety", "videosettings": {"videocodec": "apco"}, "audiosettings": {"audiocodec": "lpcm"}, )" +
           members + "}";
}

struct SafetyContext {
    QString work;           // the case's own folder
    QStringList userFiles;  // fingerprints of the files the case made before its runs
    // Takes the fingerprints of every file (not folder) there is now: these must come through unchanged.
    void snapshot() {
        // The destination folder most cases convert into.
        QDir().mkpath(work + QStringLiteral("/out"));
        userFiles = fingerprint(work).filter(QRegularExpression(QStringLiteral(" mode=(?!40)")));
    }
    QString clip(int frames, int width = 160, int height = 90, const char* codec = "h264") {
        ClipSpec spec;
        spec.width = width;
        spec.height = height;
        spec.frames = frames;
        spec.videoCodec = QString::fromLatin1(codec);
        return TestSupport::makeClip(spec);
    }
    // A copy of a clip under a name in a folder of the user's.
    QString place(const QString& made, const QString& relative) {
        const QString path = work + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(made, path)) << path.toStdString();
        return path;
    }
};

struct SafetyCase {
    const char* name;
    std::function<void(SafetyContext&)> run;
};

void PrintTo(const SafetyCase& c, std::ostream* os) { *os << c.name; }

const QString kProxy = presetPath("ProRes_422_Proxy");

const SafetyCase kSafetyCases[] = {
    {"two runs into one folder, one output name, staggered",
     [](SafetyContext& c) {
         // Run A converts a long clip; once its output is under way it is held, and run B converts a short clip
         // of the same name into the same folder. A's pre-flight saw no "x.mov"; B's file is never replaced.
         const QString a = c.place(c.clip(250, 320, 180), "a/x.mov");
         const QString b = c.place(c.clip(10), "b/x.mov");
         const QString out = c.work + "/out";
         c.snapshot();
         BackgroundRun runA({"-s", a, "-d", out, "-p", kProxy}, c.work, "a");
         ASSERT_TRUE(runA.started());
         ASSERT_TRUE(waitForFile(out, isWorkingFile, 60000)) << "run A wrote nothing";
         runA.signal(SIGSTOP);
         const TestSupport::ProcessResult runB = convert({b}, out, kProxy, 120000);
         const QStringList afterB = fingerprint(out).filter(QRegularExpression("^x\\.mov "));
         runA.signal(SIGCONT);
         const TestSupport::ProcessResult resultA = runA.wait(120000);
         EXPECT_EQ(runB.exitCode, 0) << describe(runB);
         ASSERT_EQ(afterB.size(), 1) << describe(runB);
         EXPECT_EQ(fingerprint(out).filter(QRegularExpression("^x\\.mov ")), afterB) << "B's file was replaced";
         ASSERT_TRUE(resultA.finished) << describe(resultA);
         EXPECT_EQ(resultA.exitCode, 3) << describe(resultA);
         const QStringList errors = errorLines(resultA.standardOutput);
         ASSERT_EQ(errors.size(), 1) << describe(resultA);
         EXPECT_TRUE(errors[0].contains(out + "/x.mov") && errors[0].contains("x (1).mov")) << errors[0].toStdString();
         EXPECT_EQ(TestSupport::probe(out + "/x (1).mov", true).first("video")->frameCount, 250);
         EXPECT_EQ(TestSupport::probe(out + "/x.mov", true).first("video")->frameCount, 10);
         EXPECT_EQ(filesBelow(out), (QStringList{"x (1).mov", "x.mov"}));
     }},
    {"two runs into one folder, one output name, together",
     [](SafetyContext& c) {
         const QString a = c.place(c.clip(50), "a/x.mov");
         const QString b = c.place(c.clip(50), "b/x.mov");
         const QString out = c.work + "/out";
         c.snapshot();
         BackgroundRun runA({"-s", a, "-d", out, "-p", kProxy}, c.work, "a");
         BackgroundRun runB({"-s", b, "-d", out, "-p", kProxy}, c.work, "b");
         const TestSupport::ProcessResult resultA = runA.wait(120000), resultB = runB.wait(120000);
         ASSERT_TRUE(resultA.finished && resultB.finished) << describe(resultA) << describe(resultB);
         // One run gets the name; the other stops at its pre-flight, or finds the name taken at its end and keeps
         // its output beside it. Never both a success, never a damaged file.
         EXPECT_EQ(std::min(resultA.exitCode, resultB.exitCode), 0) << describe(resultA) << describe(resultB);
         EXPECT_EQ(std::max(resultA.exitCode, resultB.exitCode), 3) << describe(resultA) << describe(resultB);
         for (const QString& name : filesBelow(out)) {
             EXPECT_FALSE(isWorkingFile(name)) << name.toStdString();
             const auto video = TestSupport::probe(out + u'/' + name, true).first("video");
             ASSERT_TRUE(video) << name.toStdString();
             EXPECT_EQ(video->frameCount, 50) << name.toStdString();
         }
         EXPECT_TRUE(filesBelow(out).contains("x.mov"));
     }},
    {"two runs into one folder, one in a PID namespace of its own, either first",
     [](SafetyContext& c) {
         // Each run of a container sees only the processes of its own PID namespace: the other run's working file
         // is never taken for a killed run's.
         const QString longClip = c.place(c.clip(250, 320, 180), "a/long.mov");
         const QString shortClip = c.place(c.clip(10), "b/short.mov");
         c.snapshot();
         QString why;
         const QStringList container = pidNamespaceWrapper(&why);
         if (container.isEmpty())
             GTEST_SKIP() << "unshare --pid --fork --mount-proc is not allowed here: " << why.toStdString();
         for (const bool containerFirst : {true, false}) {
             SCOPED_TRACE(containerFirst ? "the run in the namespace first" : "the run in the namespace second");
             const QString out = c.work + (containerFirst ? "/out-first" : "/out-second");
             QDir().mkpath(out);
             // The first run converts a long clip and is held while it writes; the second converts a short clip
             // into the same folder meanwhile.
             BackgroundRun first({"-s", longClip, "-d", out, "-p", kProxy}, c.work, containerFirst ? "in" : "out",
                                 containerFirst ? container : QStringList{});
             ASSERT_TRUE(first.started());
             ASSERT_TRUE(waitForFile(out, isWorkingFile, 60000)) << "the first run wrote nothing";
             first.signal(SIGSTOP);
             const QStringList second = (containerFirst ? QStringList{} : container) +
                                        QStringList{kProgram, "-s", shortClip, "-d", out, "-p", kProxy, "-l", "info"};
             const TestSupport::ProcessResult secondRun = TestSupport::runProcess(second[0], second.mid(1), 120000);
             first.signal(SIGCONT);
             const TestSupport::ProcessResult firstRun = first.wait(120000);
             EXPECT_EQ(secondRun.exitCode, 0) << describe(secondRun);
             EXPECT_EQ(firstRun.exitCode, 0) << describe(firstRun);
             // The file left alone is named, with the reason.
             EXPECT_TRUE(QString::fromUtf8(secondRun.standardError)
                             .contains(QRegularExpression("Left the working file \\S*/\\.long\\.mov\\.\\S* alone: it "
                                                          "was made in another PID namespace")))
                 << describe(secondRun);
             EXPECT_EQ(filesBelow(out), (QStringList{"long.mov", "short.mov"}));
             EXPECT_EQ(frameCount(out + "/long.mov"), 250);
             EXPECT_EQ(frameCount(out + "/short.mov"), 10);
         }
     }},
    {"a naming template with a NUL",
     [](SafetyContext& c) {
         // Written into the source's own folder: "x.mov<NUL>.mov" would open the source itself.
         const QString source = c.place(c.clip(10), "card/x.mov");
         c.place(c.clip(5), "card/a");
         c.snapshot();
         for (const QByteArray& name : {QByteArray(R"({{sourcename}}.mov\u0000)"), QByteArray(R"(a\u0000b)")}) {
             const QString preset =
                 writePreset(c.work + "/nul.vlpreset", proxyPresetWith(R"("fileNameTemplate": ")" + name + R"(")"));
             const TestSupport::ProcessResult run = convert({source}, c.work + "/card", preset, 120000);
             EXPECT_EQ(run.exitCode, 3) << describe(run);
             EXPECT_TRUE(run.standardOutput.contains("Invalid destination filename")) << describe(run);
             // Each line names the clip it stops and the reason.
             for (const QString& line : errorLines(run.standardOutput)) {
                 const QJsonObject object = QJsonDocument::fromJson(line.mid(7).toUtf8()).object();
                 EXPECT_FALSE(object["clip"].toString().isEmpty()) << line.toStdString();
                 if (object["errorDescription"].toString().contains("Invalid destination filename")) {
                     EXPECT_TRUE(object["reason"].toString().contains("NUL")) << line.toStdString();
                 }
             }
         }
     }},
    {"an ALE file named like an output, and a metadata and ALE file of one name",
     [](SafetyContext& c) {
         const QString source = c.place(c.clip(10), "card/x.mov");
         const QString out = c.work + "/out";
         c.snapshot();
         const TestSupport::ProcessResult onOutput =
             TestSupport::runProcess(kProgram, {"-s", source, "-d", out, "-p", kProxy, "-a", out + "/x.mov"}, 120000);
         EXPECT_EQ(onOutput.exitCode, 3) << describe(onOutput);
         EXPECT_TRUE(onOutput.standardError.contains("ERROR: {\"action\": \"writeALEFile\"")) << describe(onOutput);
         EXPECT_EQ(TestSupport::probe(out + "/x.mov", true).first("video")->frameCount, 10) << "the movie was replaced";

         const QString both = c.work + "/clips.xml";
         QDir().mkpath(c.work + "/out2");
         const TestSupport::ProcessResult sameName = TestSupport::runProcess(
             kProgram, {"-s", source, "-d", c.work + "/out2", "-p", kProxy, "-m", both, "-a", both}, 120000);
         EXPECT_EQ(sameName.exitCode, 3) << describe(sameName);
         EXPECT_TRUE(readAll(both).contains("<xqvl>")) << "the metadata was replaced by the ALE";
         EXPECT_TRUE(QFileInfo::exists(c.work + "/out2/x.mov")) << "the clip still converts";
     }},
    {"a FIFO as overlay image, and a run waiting on a FIFO ended by SIGTERM",
     [](SafetyContext& c) {
         const QString source = c.place(c.clip(10), "card/x.mov");
         const QString fifo = c.work + "/card/logo.png";
         ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
         c.snapshot();
         const QString preset =
             writePreset(c.work + "/overlay.vlpreset",
                         proxyPresetWith(R"("enableOverlays": true, "overlayItems": [{"overlayType": "imageOverlay", )"
                                         R"("bounds": "{{0, 0}, {0.2, 0.2}}", "imagePath": ")" +
                                         QFile::encodeName(fifo) + R"("}])"));
         BackgroundRun overlay({"-s", source, "-d", c.work + "/out", "-p", preset}, c.work, "overlay");
         const TestSupport::ProcessResult refused = overlay.wait(60000);
         EXPECT_EQ(refused.exitCode, 3) << describe(refused);
         EXPECT_TRUE(refused.standardOutput.contains("not a regular file")) << describe(refused);
         // The whole run, start-up included; the refusal itself does not wait at all.
         EXPECT_LT(overlay.elapsedMs(), 20000);
         std::printf("a FIFO as overlay image: refused, the run ended after %lld ms\n", overlay.elapsedMs());

         // Nobody reads the FIFO the metadata goes to: the run waits, as any writer of a pipe does, until the
         // user's SIGTERM.
         BackgroundRun waiting({"-s", source, "-m", fifo}, c.work, "waiting");
         QThread::msleep(3000);
         waiting.signal(SIGTERM);
         const TestSupport::ProcessResult ended = waiting.wait(10000);
         // Ended by its own exit with the failure status once the wait gave up; on a slow machine the signal may
         // come before the program took it over, and end the process itself.
         EXPECT_TRUE((ended.finished && ended.exitCode == 3) || waiting.endedBySignal() == SIGTERM)
             << "still waiting 10 s after SIGTERM\n"
             << describe(ended);
     }},
    {"a file whose name is not UTF-8",
     [](SafetyContext& c) {
         c.place(c.clip(10), "card/good.mov");
         c.snapshot();
         const QByteArray bad = QFile::encodeName(c.work + "/card/") + "caf\xe9.mov";
         ASSERT_TRUE(QFile::copy(c.clip(10), c.work + "/made.mov"));
         ASSERT_EQ(::rename(QFile::encodeName(c.work + "/made.mov").constData(), bad.constData()), 0);
         const TestSupport::ProcessResult run = convert({c.work + "/card"}, c.work + "/out", kProxy, 120000);
         ::unlink(bad.constData());  // the temporary folder cannot remove a name that is no text
         EXPECT_EQ(run.exitCode, 3) << describe(run);
         const QStringList errors = errorLines(run.standardOutput);
         ASSERT_EQ(errors.size(), 1) << describe(run);
         EXPECT_TRUE(errors[0].contains("caf\\\\xe9.mov") && errors[0].contains("not valid UTF-8"))
             << errors[0].toStdString();
         EXPECT_EQ(filesBelow(c.work + "/out"), QStringList{"good.mov"});
     }},
    {"the destination folder removed during the batch",
     [](SafetyContext& c) {
         const QString first = c.place(c.clip(250, 320, 180), "card/A001.mov");
         const QString second = c.place(c.clip(10), "card/A002.mov");
         const QString third = c.place(c.clip(10), "card/A003.mov");
         const QString out = c.work + "/out";
         c.snapshot();
         BackgroundRun run({"-s", first, "-s", second, "-s", third, "-d", out, "-p", kProxy}, c.work, "run");
         ASSERT_TRUE(waitForFile(out, isWorkingFile, 60000)) << "nothing was written";
         run.signal(SIGSTOP);
         ASSERT_TRUE(QDir(out).removeRecursively());
         run.signal(SIGCONT);
         const TestSupport::ProcessResult ended = run.wait(120000);
         EXPECT_EQ(ended.exitCode, 3) << describe(ended);
         const QStringList errors = errorLines(ended.standardOutput);
         ASSERT_EQ(errors.size(), 3) << describe(ended);
         // The folder of a card taken out (a disk unmounted) is never made again on the disk beneath it: every
         // clip after it fails, naming the folder.
         EXPECT_FALSE(QFileInfo::exists(out)) << "the destination was made again";
         for (const QString& line : errors) {
             const QString reason =
                 QJsonDocument::fromJson(line.mid(7).toUtf8()).object()["errorDescription"].toString();
             EXPECT_TRUE(reason.contains("no longer there")) << line.toStdString();
             if (!line.contains("A001")) {
                 EXPECT_TRUE(reason.contains(out)) << line.toStdString();
             }
         }
     }},
    {"thumbnails beyond the frames",
     [](SafetyContext& c) {
         // 25 frames at an image every thousandth of a second, and 50 frames at up to 1000 images: at most
         // one image per frame, each a different picture.
         // Every frame a key frame, so that each image is found without decoding the frames before it.
         const QString shortClip = c.place(c.clip(25, 160, 90, "prores"), "card/one.mov");
         const QString longer = c.place(c.clip(50, 160, 90, "prores"), "card/two.mov");
         const QString out = c.work + "/thumbs";
         QDir().mkpath(out);
         c.snapshot();
         const TestSupport::ProcessResult run = TestSupport::runProcess(
             kProgram, {"-s", shortClip, "-s", longer, "-d", out, "-t", "-v", "0.001", "-c", "1000", "-x", "32"},
             120000);
         EXPECT_EQ(run.exitCode, 0) << describe(run);
         for (const auto& [clip, frames] : {std::pair{QString("one_"), 25}, std::pair{QString("two_"), 50}}) {
             QSet<QByteArray> pictures;
             int images = 0;
             for (const QString& name : filesBelow(out)) {
                 if (!name.startsWith(clip)) continue;
                 ++images;
                 pictures.insert(QCryptographicHash::hash(readAll(out + u'/' + name), QCryptographicHash::Sha1));
             }
             EXPECT_LE(images, frames) << clip.toStdString();
             EXPECT_GE(images, frames - 1) << clip.toStdString();
             EXPECT_EQ(pictures.size(), images) << clip.toStdString() << ": the same picture twice";
         }
     }},
    {"a folder and a clip in it named as sources",
     [](SafetyContext& c) {
         const QString clip = c.place(c.clip(10), "card/a.mov");
         c.snapshot();
         const TestSupport::ProcessResult run = convert({c.work + "/card", clip}, c.work + "/out", kProxy, 120000);
         EXPECT_EQ(run.exitCode, 0) << describe(run);
         EXPECT_TRUE(errorLines(run.standardOutput).isEmpty()) << describe(run);
         EXPECT_EQ(filesBelow(c.work + "/out"), QStringList{"a.mov"});
     }},
    {"presets with a frame-rate code or an audio codec outside the tables",
     [](SafetyContext& c) {
         const QString clip = c.place(c.clip(10), "card/a.mov");
         c.snapshot();
         for (const QByteArray& members : {QByteArray(R"("videosettings": {"videocodec": "apco", "framerate": 12345})"),
                                           QByteArray(R"("videosettings": {"videocodec": "apco", "framerate": -1})"),
                                           QByteArray(R"("audiosettings": {"audiocodec": 42})")}) {
             const QString preset = writePreset(c.work + "/odd.vlpreset", "{" + members + "}");
             const TestSupport::ProcessResult run = convert({clip}, c.work + "/out", preset, 120000);
             EXPECT_EQ(run.exitCode, 1) << members.toStdString() << describe(run);
             // The file is there: the line says what is wrong with it, not that it is missing.
             const QStringList lines = errorLines(run.standardOutput);
             ASSERT_EQ(lines.size(), 1) << describe(run);
             const QJsonObject line = QJsonDocument::fromJson(lines[0].mid(7).toUtf8()).object();
             EXPECT_EQ(line["preset"].toString(), preset) << describe(run);
             const QString key = members.contains("framerate") ? "framerate" : "audiocodec";
             EXPECT_TRUE(line["errorDescription"].toString().contains(key)) << describe(run);
             EXPECT_TRUE(filesBelow(c.work + "/out").isEmpty());
         }
     }},
    {"working files of a killed run",
     [](SafetyContext& c) {
         const QString clip = c.place(c.clip(5), "card/a.mov");
         const QString longClip = c.place(c.clip(250, 320, 180), "card/long.mov");
         const QString out = c.work + "/out";
         QDir().mkpath(out);
         // Files of the user's that look like working files, and working files named as earlier versions named
         // them, which do not say in which PID namespace their writer ran (one of no process, one of a boot
         // before this one): all kept.
         QFile bootFile("/proc/sys/kernel/random/boot_id");
         ASSERT_TRUE(bootFile.open(QIODevice::ReadOnly));
         const QString boot = QString::fromLatin1(bootFile.readAll()).trimmed().remove('-').left(8);
         for (const QString& name : {QString(".notes.tmp"), QString("x.mov.abcdefgh.tmp"),
                                     QStringLiteral(".x.mov.abcdefgh.plfls-9ix-%1.tmp").arg(boot),
                                     QString(".x.mov.abcdefgh.plfls-9ix-00000001.tmp")})
             ASSERT_TRUE(writeAll(out + u'/' + name, "kept\n"));
         c.snapshot();
         // A run killed while it writes leaves its working file, whose writer and lock are gone.
         {
             BackgroundRun killed({"-s", longClip, "-d", out, "-p", kProxy}, c.work, "killed");
             ASSERT_TRUE(waitForFile(
                 out, [](const QString& name) { return name.startsWith(".long.mov."); }, 60000))
                 << "the run wrote nothing";
             killed.signal(SIGKILL);
             killed.wait(20000);
         }
         const QStringList stale = filesBelow(out).filter(QRegularExpression("^\\.long\\.mov\\."));
         ASSERT_EQ(stale.size(), 1) << stale.join(' ').toStdString();
         const TestSupport::ProcessResult run = convert({clip}, out, kProxy, 120000);
         EXPECT_EQ(run.exitCode, 0) << describe(run);
         EXPECT_FALSE(QFileInfo::exists(out + u'/' + stale[0]));
         EXPECT_TRUE(QFileInfo::exists(out + "/a.mov"));
     }},
};

class Safety : public testing::TestWithParam<SafetyCase> {};

}  // namespace

TEST_P(Safety, NoFileOfTheUsersIsReplacedAndNothingWaitsForever) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    SafetyContext context{work.path(), {}};
    GetParam().run(context);
    ASSERT_FALSE(context.userFiles.isEmpty()) << "the case took no fingerprints of the user's files";
    const QStringList after = fingerprint(work.path());
    for (const QString& line : context.userFiles)
        EXPECT_TRUE(after.contains(line)) << "changed or gone: " << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, Safety, testing::ValuesIn(kSafetyCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});
