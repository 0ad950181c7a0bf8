// The clip-index road as a user meets it: the program run with -s and -i, its target a file, a device, a
// FIFO, standard output redirected by a shell, or one of its own sources.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "tests/support/Process.h"

namespace {

const QString kProgram = QStringLiteral(VELLORIN_PROGRAM);

struct Outcome {
    int status = -1;
    QByteArray out;
    QString err;
};

Outcome launch(const QString& program, const QStringList& arguments) {
    const TestSupport::ProcessResult result = TestSupport::runProcess(program, arguments, 60000);
    return {result.finished ? result.exitCode : -1, result.standardOutput, QString::fromUtf8(result.standardError)};
}

// A shell line with the program as $0 and the card as $1.
Outcome shell(const char* line, const QString& card, const QStringList& more = {}) {
    return launch(QStringLiteral("/bin/sh"), QStringList{"-c", line, kProgram, card} + more);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t typeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & S_IFMT;
}

// A card with two clips; the clip list names them in this order.
class ClipIndexRoad : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(card_.filePath("DCIM")));
        for (const char* name : {"DCIM/A001.MOV", "DCIM/A002.MOV"}) {
            QFile file(card_.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("movie");
        }
    }
    QString card() const { return card_.path(); }
    QString path(const QString& relative) const { return card_.filePath(relative); }

    static void expectClipList(const QByteArray& json) {
        const QJsonArray clips = QJsonDocument::fromJson(json).array();
        ASSERT_EQ(clips.size(), 2) << json.toStdString();
        EXPECT_EQ(clips[0]["clipName"].toString(), "A001");
        EXPECT_EQ(clips[1]["clipName"].toString(), "A002");
    }

    QTemporaryDir card_;
    QTemporaryDir out_;
};

}  // namespace

TEST_F(ClipIndexRoad, DevicesAreWrittenInPlace) {
    const Outcome null = launch(kProgram, {"-s", card(), "-i", "/dev/null"});
    EXPECT_EQ(null.status, 0) << null.err.toStdString();
    EXPECT_EQ(typeOf("/dev/null"), static_cast<mode_t>(S_IFCHR)) << "/dev/null is still a device";

    const Outcome full = launch(kProgram, {"-s", card(), "-i", "/dev/full"});
    EXPECT_EQ(full.status, 3);
    EXPECT_TRUE(full.err.contains("/dev/full")) << full.err.toStdString();
    EXPECT_TRUE(full.err.contains("No space left on device")) << full.err.toStdString();
    EXPECT_TRUE(full.out.isEmpty());
}

// "{ echo before; vellorin … -i /dev/stdout; echo after; } > log.txt" keeps both lines around the list.
TEST_F(ClipIndexRoad, StandardOutputRedirectedToAFileKeepsWhatTheShellWrote) {
    const QString log = out_.filePath("log.txt");
    const Outcome result = shell(R"({ echo before; "$0" -s "$1" -i /dev/stdout; echo after; } > "$2")", card(), {log});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    const QByteArray text = readFile(log);
    ASSERT_TRUE(text.startsWith("before\n")) << text.toStdString();
    ASSERT_TRUE(text.endsWith("after\n")) << text.toStdString();
    expectClipList(text.mid(7, text.size() - 7 - 6));
    EXPECT_EQ(typeOf(log), static_cast<mode_t>(S_IFREG));
}

TEST_F(ClipIndexRoad, PipesAndFIFOsGetTheListAndStayPipes) {
    const Outcome piped = shell(R"("$0" -s "$1" -i /dev/stdout | cat)", card());
    EXPECT_EQ(piped.status, 0) << piped.err.toStdString();
    expectClipList(piped.out);

    const QString fifo = out_.filePath("clips.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Outcome named = shell(R"(cat "$2" & "$0" -s "$1" -i "$2"; status=$?; wait; exit $status)", card(), {fifo});
    EXPECT_EQ(named.status, 0) << named.err.toStdString();
    expectClipList(named.out);
    EXPECT_EQ(typeOf(fifo), static_cast<mode_t>(S_IFIFO)) << "the FIFO is not replaced by a file";

    if (QFileInfo::exists("/bin/bash")) {  // process substitution
        const Outcome substituted = launch(QStringLiteral("/bin/bash"),
                                           {"-c", R"("$0" -s "$1" -i >(cat > "$2"); status=$?; wait; exit $status)",
                                            kProgram, card(), out_.filePath("substituted.json")});
        EXPECT_EQ(substituted.status, 0) << substituted.err.toStdString();
        // The substitution's reader may finish just after the shell does.
        for (int i = 0; i < 100 && readFile(out_.filePath("substituted.json")).isEmpty(); ++i) ::usleep(20000);
        expectClipList(readFile(out_.filePath("substituted.json")));
    }
}

TEST_F(ClipIndexRoad, ASourceIsNeverReplacedByTheList) {
    const Outcome same = launch(kProgram, {"-s", path("DCIM/A001.MOV"), "-i", path("DCIM/A001.MOV")});
    EXPECT_EQ(same.status, 3);
    EXPECT_TRUE(same.err.contains(path("DCIM/A001.MOV"))) << same.err.toStdString();
    EXPECT_TRUE(same.err.contains("source")) << same.err.toStdString();

    // A clip found in the source folder, reached through a hard link of another name.
    const QString sameInode = out_.filePath("index.json");
    ASSERT_EQ(::link(QFile::encodeName(path("DCIM/A002.MOV")).constData(), QFile::encodeName(sameInode).constData()),
              0);
    const Outcome linked = launch(kProgram, {"-s", card(), "-i", sameInode});
    EXPECT_EQ(linked.status, 3) << linked.err.toStdString();
    EXPECT_EQ(readFile(path("DCIM/A001.MOV")), "movie");
    EXPECT_EQ(readFile(path("DCIM/A002.MOV")), "movie");
}

// A missing source is an error naming it (status 3); the list of the other sources is written all the same.
TEST_F(ClipIndexRoad, AMissingSourceIsAnErrorAndTheOthersAreListed) {
    const QString json = out_.filePath("index.json");
    const Outcome result = launch(kProgram, {"-s", card(), "-s", path("NO_SUCH_CARD"), "-i", json});
    EXPECT_EQ(result.status, 3);
    EXPECT_TRUE(result.err.contains(path("NO_SUCH_CARD"))) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains("No such file or directory")) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    expectClipList(readFile(json));
}
