#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <future>
#include <thread>

#include "Platform/FileOutput.h"
#include "tests/support/QtPrinters.h"

using namespace Platform;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

struct stat statOf(const QString& path, bool followLinks = true) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    EXPECT_EQ(followLinks ? ::stat(native.constData(), &info) : ::lstat(native.constData(), &info), 0)
        << path.toStdString();
    return info;
}

QUrl url(const QString& path) { return QUrl::fromLocalFile(path); }

// The error of a write that must fail; checks that it names the file and gives a real reason.
Error failure(const QString& path, const QByteArray& bytes, const QStringList& protectedPaths = {}) {
    try {
        writeFileOutput(url(path), bytes, protectedPaths);
    } catch (const FileOutputError& error) {
        EXPECT_EQ(error.error().userInfo().value(NSFilePathErrorKey).toString(), path);
        EXPECT_TRUE(error.error().localizedDescription().contains(path)) << error.what();
        EXPECT_FALSE(error.error().localizedDescription().contains("Unknown error")) << error.what();
        return error.error();
    }
    ADD_FAILURE() << "wrote " << path.toStdString();
    return Error(QString(), 0);
}

const QByteArray kJSON = "[\n    {\n        \"clipName\" : \"A001\"\n    }\n]\n";

}  // namespace

TEST(FileOutput, RegularFilesAreReplacedWholeAndKeepTheirMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.json");
    writeFileOutput(url(path), kJSON);
    EXPECT_EQ(readFile(path), kJSON);

    for (mode_t mode : {0640, 0604, 0755}) {
        writeFile(path, "an older, longer list that the new one replaces completely");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        const ino_t before = statOf(path).st_ino;
        writeFileOutput(url(path), kJSON);
        EXPECT_EQ(readFile(path), kJSON);
        EXPECT_EQ(statOf(path).st_mode & 07777, mode) << std::oct << mode;
        EXPECT_NE(statOf(path).st_ino, before) << "replaced by a rename, not rewritten in place";
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"list.json"})
        << "no temporary file is left behind";

    // A link to a regular file stays a link; the file it names gets the new content.
    const QString link = dir.filePath("latest.json");
    ASSERT_TRUE(QFile::link(path, link));
    writeFileOutput(url(link), "{}\n");
    EXPECT_TRUE(S_ISLNK(statOf(link, false).st_mode));
    EXPECT_EQ(readFile(path), "{}\n");
}

TEST(FileOutput, DevicesAreWrittenInPlace) {
    writeFileOutput(url("/dev/null"), kJSON);
    EXPECT_TRUE(S_ISCHR(statOf("/dev/null", false).st_mode)) << "/dev/null is still a device";

    const Error full = failure("/dev/full", kJSON);
    EXPECT_EQ(full.code(), FileOutputErrorCode::writeOutOfSpace);
    EXPECT_TRUE(full.localizedDescription().contains("No space left on device"))
        << full.localizedDescription().toStdString();
    EXPECT_TRUE(S_ISCHR(statOf("/dev/full", false).st_mode));

    // The same devices made in a folder of our own, reached directly and through a link.
    if (::geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    QTemporaryDir dir;
    const QString null = dir.filePath("null");
    const QString fullCopy = dir.filePath("full");
    ASSERT_EQ(::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(::mknod(QFile::encodeName(fullCopy).constData(), S_IFCHR | 0666, makedev(1, 7)), 0);
    ASSERT_TRUE(QFile::link(null, dir.filePath("null-link")));
    writeFileOutput(url(null), kJSON);
    writeFileOutput(url(dir.filePath("null-link")), kJSON);
    EXPECT_TRUE(S_ISCHR(statOf(null, false).st_mode));
    EXPECT_TRUE(S_ISLNK(statOf(dir.filePath("null-link"), false).st_mode));
    EXPECT_EQ(failure(fullCopy, kJSON).code(), FileOutputErrorCode::writeOutOfSpace);
    EXPECT_TRUE(S_ISCHR(statOf(fullCopy, false).st_mode));
}

TEST(FileOutput, NamedPipesAreWrittenInPlaceAndTheReaderGetsEveryByte) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("clips.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, dir.filePath("via-link")));
    // Large enough not to fit in a pipe's buffer at once.
    const QByteArray big = QByteArray(300000, 'x') + "\n";
    for (const QString& target : {fifo, dir.filePath("via-link")}) {
        auto reader = std::async(std::launch::async, [&] {
            QFile in(fifo);
            if (!in.open(QIODevice::ReadOnly)) return QByteArray("open failed");
            return in.readAll();
        });
        writeFileOutput(url(target), big);
        EXPECT_EQ(reader.get(), big) << target.toStdString();
        EXPECT_TRUE(S_ISFIFO(statOf(fifo, false).st_mode)) << "the pipe is never replaced by a file";
    }
}

TEST(FileOutput, OwnDescriptorsAreWrittenWhereTheyStand) {
    // A file this process has open, as a shell hands it over: "{ echo before; … -i /dev/stdout; echo after; }".
    QTemporaryDir dir;
    const QString log = dir.filePath("log.txt");
    const int descriptor = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, "before\n", 7), 7);
    for (const QString& name : {QStringLiteral("/dev/fd/%1"), QStringLiteral("/proc/self/fd/%1")}) {
        writeFileOutput(url(name.arg(descriptor)), "{}\n");
    }
    ASSERT_EQ(::write(descriptor, "after\n", 6), 6);
    ::close(descriptor);
    EXPECT_EQ(readFile(log), "before\n{}\n{}\nafter\n");

    // A pipe: the reader gets the bytes, nothing is created.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    writeFileOutput(url(QStringLiteral("/dev/fd/%1").arg(pipeEnds[1])), kJSON);
    ::close(pipeEnds[1]);
    QByteArray received(4096, '\0');
    const ssize_t length = ::read(pipeEnds[0], received.data(), static_cast<size_t>(received.size()));
    ::close(pipeEnds[0]);
    received.truncate(length < 0 ? 0 : length);
    EXPECT_EQ(received, kJSON);

    // A descriptor that is not open.
    EXPECT_EQ(failure("/dev/fd/999", kJSON).localizedDescription(),
              QStringLiteral("The file “/dev/fd/999” couldn’t be written: Bad file descriptor."));
}

TEST(FileOutput, SourcesAreNeverWrittenOver) {
    QTemporaryDir dir;
    const QString movie = dir.filePath("A001.MOV");
    writeFile(movie, "movie data");
    const QString hardLink = dir.filePath("same-inode.json");
    ASSERT_EQ(::link(QFile::encodeName(movie).constData(), QFile::encodeName(hardLink).constData()), 0);
    const QString softLink = dir.filePath("link.json");
    ASSERT_TRUE(QFile::link(movie, softLink));

    for (const QString& target : {movie, hardLink, softLink}) {
        const Error refused = failure(target, kJSON, {dir.filePath("other.mov"), movie});
        EXPECT_TRUE(refused.localizedDescription().contains("source")) << refused.localizedDescription().toStdString();
    }
    // The protected file is named through a link of its own: compared after links too.
    failure(movie, kJSON, {softLink});
    EXPECT_EQ(readFile(movie), "movie data");
    EXPECT_TRUE(S_ISLNK(statOf(softLink, false).st_mode));

    // Anything else is fine.
    writeFileOutput(url(dir.filePath("index.json")), kJSON, {movie});
    EXPECT_EQ(readFile(dir.filePath("index.json")), kJSON);
}

TEST(FileOutput, ErrorsNameTheFileAndTheSystemsReason) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("no/such/folder/list.json");
    const Error noFolder = failure(missing, kJSON);
    EXPECT_EQ(noFolder.code(), FileOutputErrorCode::noSuchFile);
    EXPECT_TRUE(noFolder.localizedDescription().contains("No such file or directory"))
        << noFolder.localizedDescription().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no")));

    EXPECT_TRUE(failure(dir.path(), kJSON).localizedDescription().contains("Is a directory"));

    try {
        writeFileOutput(QUrl("https://example.invalid/list.json"), kJSON);
        ADD_FAILURE() << "wrote to a web address";
    } catch (const FileOutputError& error) {
        EXPECT_EQ(error.error().code(), FileOutputErrorCode::writeUnsupportedScheme);
    }

    if (::geteuid() != 0) {  // permissions do not stop root
        const QString locked = dir.filePath("locked");
        ASSERT_TRUE(QDir().mkpath(locked));
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const Error denied = failure(locked + "/list.json", kJSON);
        EXPECT_EQ(denied.code(), FileOutputErrorCode::writeNoPermission);
        EXPECT_TRUE(denied.localizedDescription().contains("Permission denied"));
    }
}

// A file that cannot take every byte (a full disk, a size limit) fails the write and leaves the old content:
// a small output must not be buffered past the point where its failure can still be seen.
TEST(FileOutput, AShortWriteIsAFailureAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.json");
    writeFileOutput(QUrl::fromLocalFile(path), "old");

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool failed = false;
    try {
        writeFileOutput(QUrl::fromLocalFile(path), QByteArray(100, 'x'));
    } catch (const FileOutputError&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(failed) << "a file cut at 16 bytes was reported as written";
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
}

// Outputs are moved into place without replacing: a file that is there, or appears there while an output is
// written, stays as it was.
TEST(FileOutput, MovesIntoPlaceNeverReplacing) {
    QTemporaryDir dir;
    const QString target = dir.filePath("clip.mov");
    const QString working = workingPathFor(target);
    EXPECT_EQ(QFileInfo(working).absolutePath(), dir.path()) << "beside its target, so the move stays on one volume";
    EXPECT_TRUE(QFileInfo(working).fileName().startsWith('.')) << "hidden while it is written";
    EXPECT_NE(workingPathFor(target), working) << "every call has a name of its own";

    writeFile(working, "new");
    writeFile(target, "the user's");
    try {
        moveFileWithoutReplacing(working, target);
        ADD_FAILURE() << "replaced an existing file";
    } catch (const FileOutputError& error) {
        EXPECT_EQ(error.error().code(), FileOutputErrorCode::writeFileExists);
        EXPECT_TRUE(error.error().localizedDescription().contains(target));
    }
    EXPECT_EQ(readFile(target), "the user's");
    EXPECT_EQ(readFile(working), "new");

    // Kept under the first free numbered name; taken names (a dangling link too) are skipped.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("clip (1).mov")));
    EXPECT_EQ(moveFileToFreeName(working, [&](int attempt) { return numberedPath(target, attempt + 1); }),
              dir.filePath("clip (2).mov"));
    EXPECT_EQ(readFile(dir.filePath("clip (2).mov")), "new");
    EXPECT_FALSE(QFileInfo::exists(working));
    EXPECT_EQ(readFile(target), "the user's");

    // A new target is written whole and moved into place, leaving no working file behind.
    writeFileOutput(url(dir.filePath("list.json")), kJSON);
    EXPECT_EQ(readFile(dir.filePath("list.json")), kJSON);
    // clip.mov, the link "clip (1).mov", clip (2).mov and list.json.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);

    // A folder that went away meanwhile is named as the reason.
    const QString gone = dir.filePath("gone");
    ASSERT_TRUE(QDir().mkpath(gone));
    const QString orphan = workingPathFor(gone + "/clip.mov");
    writeFile(orphan, "x");
    ASSERT_TRUE(QFile::rename(orphan, dir.filePath("moved-away")));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    writeFile(dir.filePath("source"), "y");
    try {
        moveFileWithoutReplacing(dir.filePath("source"), gone + "/clip.mov");
        ADD_FAILURE() << "moved into a folder that is not there";
    } catch (const FileOutputError& error) {
        EXPECT_EQ(error.error().code(), FileOutputErrorCode::noSuchFile);
        EXPECT_TRUE(error.error().localizedDescription().contains("no longer there"))
            << error.error().localizedDescription().toStdString();
    }
}

TEST(FileOutput, NumberedNamesAndWorkingNamesOfLongNames) {
    EXPECT_EQ(numberedPath("/out/clip.mov", 0), "/out/clip.mov");
    EXPECT_EQ(numberedPath("/out/clip.mov", 1), "/out/clip (1).mov");
    EXPECT_EQ(numberedPath("/out/clip.v2.mov", 3), "/out/clip.v2 (3).mov");
    EXPECT_EQ(numberedPath("/out/README", 2), "/out/README (2)");
    EXPECT_EQ(numberedPath("/out/.hidden", 1), "/out/.hidden (1)");
    // A name of 255 bytes has a working name the system takes.
    QTemporaryDir dir;
    const QString longName = dir.filePath(QString(120, u'é') + QStringLiteral("12345.mov"));
    const QString working = workingPathFor(longName);
    EXPECT_LE(QFile::encodeName(QFileInfo(working).fileName()).size(), 255);
    writeFile(working, "x");
    EXPECT_TRUE(QFileInfo::exists(working));
}

namespace {

extern "C" char** environ;

// A child process that writes a working file for `output` as a run does (PlatformChild's write-working-file).
struct WorkingFileWriter {
    pid_t pid = -1;
    QString working;  // the working file's path, once the child made it

    WorkingFileWriter(const QString& output, const char* how) {
        const QByteArray program = PLATFORM_CHILD, said = QFile::encodeName(output + QStringLiteral(".said"));
        QByteArray mode = "write-working-file", target = QFile::encodeName(output), manner = how;
        char* argv[] = {const_cast<char*>(program.constData()), mode.data(), target.data(), manner.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, said.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        QElapsedTimer waited;
        waited.start();
        while (pid > 0 && waited.elapsed() < 20000) {
            QFile file(QFile::decodeName(said));
            if (file.open(QIODevice::ReadOnly) && file.readAll().endsWith('\n')) {
                file.seek(0);
                working = QFile::decodeName(file.readAll().trimmed());
                break;
            }
            QThread::msleep(10);
        }
    }
    // Waits for the child's end.
    void ended() {
        if (pid > 0) ::waitpid(std::exchange(pid, -1), nullptr, 0);
    }
    ~WorkingFileWriter() {
        if (pid > 0) ::kill(pid, SIGKILL);
        ended();
    }
};

}  // namespace

// A working file is removed by another run only when its writer is provably gone: made on this machine, since its
// last start and in this PID namespace, by a process that is no longer there and whose lock nobody holds. A folder
// may be shared by containers and machines, whose writers no process here can see.
TEST(FileOutput, AWorkingFileIsRemovedOnlyWhenItsWriterIsProvablyGone) {
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    WorkingFileWriter ended(out + "/a.mov", "exit"), running(out + "/b.mov", "wait"),
        handedOver(out + "/c.mov", "hand-over");
    ended.ended();
    handedOver.ended();
    for (const WorkingFileWriter* writer : {&ended, &running, &handedOver})
        ASSERT_TRUE(QFileInfo::exists(writer->working)) << writer->working.toStdString();
    // The ended writer's file as a writer elsewhere would name it: each part of the name that says where, changed.
    const QString name = QFileInfo(ended.working).fileName();
    const QRegularExpressionMatch fields =
        QRegularExpression("^(.*\\.w)([0-9a-f]{8})-([0-9a-f]{8})-([0-9a-z]+)(-.*)$").match(name);
    ASSERT_TRUE(fields.hasMatch()) << name.toStdString();
    const auto elsewhere = [&](int field) {
        QStringList parts;
        for (int index = 1; index <= 5; ++index) parts << fields.captured(index);
        QString& changed = parts[field - 1];
        changed = QString(changed.size(), changed.startsWith(u'1') ? u'2' : u'1');
        const QString path = out + u'/' + parts[0] + parts[1] + u'-' + parts[2] + u'-' + parts[3] + parts[4];
        EXPECT_TRUE(QFile::copy(ended.working, path));
        return path;
    };
    // A working name of an earlier version, which did not say the machine or the namespace.
    const QString earlier =
        out + "/.x.mov.abcdefgh.p" + QString::number(999999, 36) + "-9ix-" + fields.captured(3) + ".tmp";
    writeFile(earlier, "partial");
    const struct {
        QString path;
        const char* reason;
    } kept[] = {
        {running.working, "its writer is running"}, {handedOver.working, "its writer holds it still"},
        {elsewhere(2), "made on another machine"},  {elsewhere(3), "before this machine last started"},
        {elsewhere(4), "another PID namespace"},    {earlier, "does not say on which machine"},
    };
    // Files of the user's that look like working files are not looked at.
    for (const char* file : {".notes.tmp", "x.mov.abcdefgh.tmp", ".x.mov.tmp"}) writeFile(out + u'/' + file, "user's");

    std::vector<KeptWorkingFile> leftAlone;
    EXPECT_EQ(removeAbandonedWorkingFiles(out, &leftAlone), QStringList{ended.working});
    EXPECT_EQ(leftAlone.size(), std::size(kept));
    for (const auto& file : kept) {
        SCOPED_TRACE(file.path.toStdString());
        EXPECT_TRUE(QFileInfo::exists(file.path));
        const auto listed = std::find_if(leftAlone.begin(), leftAlone.end(),
                                         [&](const KeptWorkingFile& left) { return left.path == file.path; });
        ASSERT_NE(listed, leftAlone.end());
        EXPECT_TRUE(listed->reason.contains(QLatin1String(file.reason))) << listed->reason.toStdString();
    }
    EXPECT_EQ(
        QDir(out).entryList({".notes.tmp", "x.mov.abcdefgh.tmp", ".x.mov.tmp"}, QDir::Files | QDir::Hidden).size(), 3);

    // Once the writers let go, their files are nobody's.
    writeFile(out + "/b.mov.release", "");
    writeFile(out + "/c.mov.release", "");
    running.ended();
    QStringList removed;
    QElapsedTimer waited;
    waited.start();
    while (removed.size() < 2 && waited.elapsed() < 20000) {
        removed += removeAbandonedWorkingFiles(out);
        QThread::msleep(20);
    }
    removed.sort();
    QStringList expected{running.working, handedOver.working};
    expected.sort();
    EXPECT_EQ(removed, expected);
}

// The system reads a name up to its first NUL: a path holding one would open another file than the one
// checked, so it is refused before anything is opened.
TEST(FileOutput, NamesWithNulAreRefused) {
    QTemporaryDir dir;
    writeFile(dir.filePath("a"), "the user's a");
    const QString withNul = dir.filePath(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"));
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { writeFileOutput(url(withNul), kJSON); }, [&] { workingPathFor(withNul); },
             [&] { moveFileWithoutReplacing(dir.filePath("a"), withNul); }}) {
        try {
            attempt();
            ADD_FAILURE() << "a path with a NUL was used";
        } catch (const FileOutputError& error) {
            EXPECT_EQ(error.error().code(), FileOutputErrorCode::writeInvalidFileName);
            EXPECT_TRUE(error.error().localizedDescription().contains("a\\0b"))
                << error.error().localizedDescription().toStdString();
        }
    }
    EXPECT_EQ(readFile(dir.filePath("a")), "the user's a");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(FileOutput, SameFileTargetsAreFoundBeforeTheFilesExist) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    ASSERT_TRUE(QFile::link(dir.filePath("out"), dir.filePath("alias")));
    EXPECT_TRUE(isSameFileTarget(dir.filePath("out/a.ale"), dir.filePath("alias/a.ale")));
    EXPECT_TRUE(isSameFileTarget(dir.filePath("out/a.ale"), dir.filePath("out/../out/a.ale")));
    EXPECT_FALSE(isSameFileTarget(dir.filePath("out/a.ale"), dir.filePath("out/b.ale")));
    writeFile(dir.filePath("out/x.json"), "x");
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath("out/x.json")).constData(),
                     QFile::encodeName(dir.filePath("hard.json")).constData()),
              0);
    EXPECT_TRUE(isSameFileTarget(dir.filePath("hard.json"), dir.filePath("alias/x.json")));
    EXPECT_FALSE(isSameFileTarget(dir.filePath("hard.json"), dir.filePath("out/a.ale")));
    EXPECT_FALSE(isSameFileTarget(QString(), QString()));
}

namespace {

void interruptOnAlarm(int) { interruptFileWaits(); }

}  // namespace

// A write to a FIFO waits for its reader, as any program's does, until an interrupt (the user's SIGTERM) ends
// the wait: the write then fails and the process can end. Run in a child process: the interrupt lasts for the
// rest of the process that receives it.
TEST(FileOutput, AnInterruptEndsTheWaitForAPipesReader) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("nobody-reads.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGALRM, interruptOnAlarm);
        ::alarm(1);
        int status = 2;
        try {
            writeFileOutput(url(fifo), kJSON);
        } catch (const FileOutputError& error) {
            status = error.error().localizedDescription().contains("interrupted") ? 0 : 3;
        }
        ::_exit(status);
    }
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 200 && !ended; ++waited) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended) ::usleep(50000);
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the write still waited 10 seconds after the interrupt";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: written without a reader; 3: failed for another reason";
}
