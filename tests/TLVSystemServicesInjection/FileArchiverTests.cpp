/*
 * Runs the archiver on a small folder tree in a temporary directory and inspects the result with
 * the system's tar program. Going through tar, not the archiver's own code, shows that the output
 * is a gzip-compressed tar file despite its .aar ending. The failure test provokes one error after
 * another and looks at what remains on disk, which reveals the order of the steps: the destination
 * path, the archive file, the source path, then the contents.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TLVSystemServicesInjection/File archiver/FileArchiver.h"
#include "tests/support/Process.h"

using TLVSystemServicesInjection::FileArchiver;
using TLVSystemServicesInjection::FileArchivingError;
using Case = FileArchivingError::Case;

namespace {

// Creates the parent folders first, because QFile::open does not. The bytes reach the disk when
// the local QFile is destroyed on return, so callers can archive or measure the file straight
// away.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A fatal assertion leaves just this helper, which must therefore return void; the calling
    // test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The entries the tar program lists, sorted; fails the test when it cannot read the archive.
QStringList tarEntries(const QString& archive) {
    const TestSupport::ProcessResult listed =
        TestSupport::runProcess(QStringLiteral("tar"), {QStringLiteral("-tzf"), archive});
    // A non-fatal check is needed here, since a fatal one cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(listed.finished && listed.exitCode == 0) << listed.standardError.toStdString();
    // The listing ends in a line feed, which would otherwise add an empty last entry.
    QStringList entries = QString::fromUtf8(listed.standardOutput).split('\n', Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

// Returns the error case so that tests can compare it. If archiving succeeds, the recorded failure
// already fails the test, and the case returned at the end merely satisfies the signature.
Case failureOf(const QUrl& source, const QUrl& destination, const QString& name = QStringLiteral("backup")) {
    try {
        FileArchiver().archive(name, source, destination);
    } catch (const FileArchivingError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "archiving did not fail";
    return Case::createArchiveFilePathFailed;
}

class FileArchiverTest : public ::testing::Test {
protected:
    // The tree has a file at the top and one in a subfolder, so nesting is covered. The out folder
    // is made here because the archiver does not create a missing destination folder.
    void SetUp() override {
        writeFile(work.filePath("source/a.txt"), "alpha");
        writeFile(work.filePath("source/sub/b.bin"), QByteArray(100000, 'b'));
        QDir().mkpath(work.filePath("out"));
    }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(work.filePath(relative)); }

    QTemporaryDir work;
};

}  // namespace

TEST_F(FileArchiverTest, WritesTheTreeRelativeToTheSourceUnderTheGivenName) {
    const QUrl archive = FileArchiver().archive(QStringLiteral("backup"), url("source"), url("out"));
    EXPECT_EQ(archive, url("out/backup.aar"));
    // Entry names start below the source folder: there is no "source/" prefix and no entry for the
    // root itself.
    EXPECT_EQ(tarEntries(archive.toLocalFile()), (QStringList{"a.txt", "sub/", "sub/b.bin"}));

    // The -O option sends the extracted bytes to standard output, so the content can be compared
    // without unpacking to disk.
    const TestSupport::ProcessResult extracted = TestSupport::runProcess(
        QStringLiteral("tar"), {QStringLiteral("-xOzf"), archive.toLocalFile(), QStringLiteral("a.txt")});
    EXPECT_EQ(extracted.standardOutput, QByteArray("alpha"));

    // The ending is appended to the whole name; a dot already in the name does not make "b" an
    // extension to be replaced.
    EXPECT_EQ(FileArchiver().archive(QStringLiteral("a.b"), url("source"), url("out")), url("out/a.b.aar"));
}

TEST_F(FileArchiverTest, EachStepFailsWithItsOwnCase) {
    // A web address has no local path, so this stops before a file is created, as the empty
    // listing below confirms.
    EXPECT_EQ(failureOf(url("source"), QUrl(QStringLiteral("https://example.com/out"))),
              Case::createArchiveFilePathFailed);
    EXPECT_EQ(QDir(work.filePath("out")).entryList(QDir::Files), QStringList());

    EXPECT_EQ(failureOf(QUrl(QStringLiteral("https://example.com/src")), url("out")), Case::createSourceFilePathFailed);
    EXPECT_TRUE(QFileInfo::exists(work.filePath("out/backup.aar")));  // already created, and kept

    EXPECT_EQ(failureOf(url("source"), url("missing/folder")), Case::createWriteFileSteamFailed);
    EXPECT_FALSE(QFileInfo::exists(work.filePath("missing")));

    // These sources have valid local paths, so the failure comes later, when the contents are
    // written. A missing folder and a plain file in place of a folder give the same case.
    EXPECT_EQ(failureOf(url("nothing"), url("out"), QStringLiteral("none")), Case::writeDirectoryContentsFailed);
    EXPECT_EQ(failureOf(url("source/a.txt"), url("out"), QStringLiteral("file")), Case::writeDirectoryContentsFailed);
}

TEST_F(FileArchiverTest, LargerEarlierFileIsReplacedWholeAndAnEmptyFolderGivesAValidArchive) {
    // Four mebibytes of filler stand where the archive will go. If the writer did not truncate the
    // file, the old tail would remain and the size would stay far above 4096 bytes.
    writeFile(work.filePath("out/backup.aar"), QByteArray(4 * 1024 * 1024, 'x'));
    QDir().mkpath(work.filePath("empty"));
    const QUrl archive = FileArchiver().archive(QStringLiteral("backup"), url("empty"), url("out"));
    EXPECT_LT(QFileInfo(archive.toLocalFile()).size(), 4096);
    EXPECT_EQ(tarEntries(archive.toLocalFile()), QStringList());
}
