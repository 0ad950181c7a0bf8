/*
 * Checks how two writers, one for metadata JSON and one for ALE, behave when the target cannot be
 * written. Both sit behind one function signature in a table, so every test loops over the table
 * and puts each writer through the same cases. A refused write must return false, fill in an error
 * that names the path, leave earlier content alone and leave no extra file behind. The cases use
 * real file system obstacles: a regular file standing in for a folder, /proc, and a folder without
 * write permission.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <iostream>

#include "Vellorin_Server/ALEFileWriter.h"
#include "Vellorin_Server/JSONMetadataCoderWrapper.h"
#include "tests/Vellorin_Server/BridgeTestRecords.h"

using namespace Vellorin_Server;
using BridgeTest::fileURL;

namespace {

// The common shape of a writer under test. The name goes into failure messages, since the same
// checks run for several writers and a bare line would not tell which one failed.
struct Output {
    const char* name;
    std::function<bool(const QUrl&, Platform::ErrorRef*)> write;
};

// One converter with a source clip, a start timecode and a length of 10/25 s, so the writers have
// a real record to write and a refusal comes from the target path.
BridgedConverter oneConverter() {
    BridgedConverter converter;
    converter.destinationURL = fileURL("/out/A001C001.mov");
    BridgedSourceClip clip;
    clip.clipName = "A001C001";
    clip.clipURL = fileURL("/card/A001C001.mov");
    clip.startTimecode = BridgeTest::timecode("01:00:00:00", kXQVKFrameRate25);
    clip.movieDuration = CMTimeMake(10, 25);
    converter.sourceClip = clip;
    return converter;
}

const Output kOutputs[] = {{"metadata JSON",
                            [](const QUrl& url, Platform::ErrorRef* error) {
                                return JSONMetadataCoderWrapper::writeJSONforConvertersLegacyTargetURL({oneConverter()},
                                                                                                       url, error);
                            }},
                           {"ALE", [](const QUrl& url, Platform::ErrorRef* error) {
                                return ALEFileWriter::writeALEFileForToError({oneConverter()}, url, error);
                            }}};

// Hidden entries are listed too, so a leftover temporary file shows up even if its name begins
// with a dot.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// An ASSERT that fails here returns from this helper only; the calling test records the failure
// and goes on.
void writeContent(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

// Runs the write that must fail and checks that its error names the file.
void expectRefused(const Output& output, const QString& path) {
    Platform::ErrorRef error;
    EXPECT_FALSE(output.write(fileURL(path), &error)) << output.name << " " << path.toStdString();
    // Must hold before the lines below dereference the error.
    ASSERT_TRUE(error) << output.name;
    EXPECT_EQ(error->userInfo().value(Platform::NSFilePathErrorKey).toString(), path) << output.name;
    EXPECT_TRUE(error->localizedDescription().contains(path))
        << output.name << ": " << error->localizedDescription().toStdString();
}

}  // namespace

TEST(BridgeOutputs, AFolderThatCannotBeWrittenGivesAnErrorNamingTheFile) {
    for (const Output& output : kOutputs) {
        QTemporaryDir dir;
        writeContent(dir.filePath("notes.txt"), "a regular file, not a folder");
        // The path runs through notes.txt as if it were a folder, which the system refuses for
        // every user, root included.
        expectRefused(output, dir.filePath("notes.txt/batch.out"));
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"notes.txt"}) << output.name << ": no stray temporary file";
        EXPECT_EQ(contentOf(dir.filePath("notes.txt")), "a regular file, not a folder");

        // No one, not even root, makes files in /proc.
        const QString inProc = QStringLiteral("/proc/vellorin-%1.out").arg(::getpid());
        expectRefused(output, inProc);
        EXPECT_FALSE(QFileInfo::exists(inProc));
    }
}

TEST(BridgeOutputs, AFailedWriteLeavesTheEarlierFileAsItWas) {
    for (const Output& output : kOutputs) {
        // A regular file in a folder where nothing can be made, so its replacement cannot even begin.
        const QByteArray version = contentOf("/proc/version");
        expectRefused(output, "/proc/version");
        EXPECT_EQ(contentOf("/proc/version"), version) << output.name;

        if (::geteuid() == 0) {
            std::cout << "[ NOTE     ] running as root: folder permissions do not stop root, so the read-only "
                         "folder case is left out\n";
            // Goes on to the next writer rather than skipping the whole test, so the /proc check
            // above still runs for each of them.
            continue;
        }
        QTemporaryDir dir;
        const QString locked = dir.filePath("locked");
        ASSERT_TRUE(QDir().mkdir(locked));
        writeContent(locked + "/batch.out", "the earlier output");
        // Mode 0555 allows listing and entering the folder but not creating or renaming entries in
        // it. The file inside keeps its own write permission, so a writer that opened it in place
        // would succeed and fail this test.
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
        expectRefused(output, locked + "/batch.out");
        ::chmod(QFile::encodeName(locked).constData(), 0755);
        // The folder is writable again by this point, which also lets QTemporaryDir delete its
        // content at the end of the pass.
        EXPECT_EQ(entriesOf(locked), QStringList{"batch.out"}) << output.name << ": no stray temporary file";
        EXPECT_EQ(contentOf(locked + "/batch.out"), "the earlier output") << output.name;
    }
}
