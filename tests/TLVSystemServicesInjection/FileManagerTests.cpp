/*
 * Exercises the file manager and the file handle against real files in a temporary folder. The
 * tests pin down how failure is reported, which differs by call: creating a file returns false,
 * opening a handle or an enumerator gives a null pointer, while folder creation, copying, moving,
 * removing and reading attributes throw FileSystemError. File contents are checked through QFile,
 * so the code under test does not vouch for itself.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "TLVSystemServicesInjection/File handle/FileHandling.h"
#include "TLVSystemServicesInjection/File manager/FileManaging.h"
#include "TLVSystemServicesInjection/FileSystemError.h"

using namespace TLVSystemServicesInjection;

namespace {

class FileManagerTest : public ::testing::Test {
protected:
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(folder.filePath(relative)); }
    // Gives empty bytes both for an empty file and for one that cannot be opened, so a test that
    // expects emptiness must check existence separately.
    QByteArray contents(const QString& relative) const {
        QFile file(folder.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    // A reference to the manager shared by the whole process. Isolation between tests comes from
    // the fresh temporary folder, not from this object.
    FileManager& files = FileManager::defaultManager();
};

}  // namespace

TEST_F(FileManagerTest, ExistenceOfFilesFoldersAndEmptyPaths) {
    // Passing no data still creates the file, with zero bytes.
    ASSERT_TRUE(files.createFile(url("file"), std::nullopt));
    EXPECT_EQ(contents("file"), QByteArray());
    EXPECT_TRUE(files.fileExists(url("file")));
    EXPECT_FALSE(files.directoryExists(url("file")));
    EXPECT_TRUE(files.directoryExists(QUrl::fromLocalFile(folder.path())));
    EXPECT_FALSE(files.fileExists(QUrl()));
    EXPECT_FALSE(files.directoryExists(QUrl()));
    // The parent folder is missing. The file call does not create it and answers false without
    // throwing.
    EXPECT_FALSE(files.createFile(url("missing/file"), QByteArray("x")));
}

TEST_F(FileManagerTest, CreatingFoldersWithAndWithoutIntermediates) {
    // Without intermediates just the last folder may be missing; here "a" and "a/b" are missing as
    // well.
    EXPECT_THROW(files.createDirectory(url("a/b/c"), false), FileSystemError);
    files.createDirectory(url("a/b/c"), true);
    EXPECT_TRUE(files.directoryExists(url("a/b/c")));
    files.createDirectory(url("a/b/c"), true);  // already there: fine
    // The flag also decides about a folder that already exists: accepted when intermediates are
    // allowed, an error when they are not. A plain file in the way is an error even with the flag
    // set.
    EXPECT_THROW(files.createDirectory(url("a/b/c"), false), FileSystemError);
    files.createFile(url("plain"), QByteArray("x"));
    EXPECT_THROW(files.createDirectory(url("plain"), true), FileSystemError);
}

TEST_F(FileManagerTest, CopyAndMoveNeverReplaceAnExistingItem) {
    files.createFile(url("source"), QByteArray("new"));
    files.createFile(url("target"), QByteArray("old"));
    // Both calls must refuse and leave both files intact: the target still reads "old", and the
    // source is needed again for the copy below.
    EXPECT_THROW(files.copyItem(url("source"), url("target")), FileSystemError);
    EXPECT_THROW(files.moveItem(url("source"), url("target")), FileSystemError);
    EXPECT_EQ(contents("target"), QByteArray("old"));

    files.copyItem(url("source"), url("copy"));
    // Moving comes after copying because it takes the source away.
    files.moveItem(url("source"), url("moved"));
    EXPECT_EQ(contents("copy"), QByteArray("new"));
    EXPECT_EQ(contents("moved"), QByteArray("new"));
    EXPECT_FALSE(files.fileExists(url("source")));
    files.removeItem(url("moved"));
    EXPECT_THROW(files.removeItem(url("moved")), FileSystemError);
}

TEST_F(FileManagerTest, AttributesLinksAndListing) {
    files.createFile(url("data"), QByteArray("12345"));
    files.createSymbolicLink(url("link"), url("data"));
    // The mode is octal: 0600 lets the owner read and write and gives others nothing. When read
    // back, the number holds the permission bits alone, without the file type.
    files.setAttributes({{NSFilePosixPermissions, 0600}}, url("data"));
    const QVariantMap attributes = files.attributesOfItem(url("data"));
    EXPECT_EQ(attributes.value(NSFileSize).toULongLong(), 5u);
    EXPECT_EQ(attributes.value(NSFileType).toString(), NSFileTypeRegular);
    EXPECT_EQ(attributes.value(NSFilePosixPermissions).toUInt(), 0600u);
    // Attributes describe the link itself and do not follow it to "data", which would report a
    // regular file.
    EXPECT_EQ(files.attributesOfItem(url("link")).value(NSFileType).toString(), NSFileTypeSymbolicLink);
    EXPECT_THROW(files.attributesOfItem(url("none")), FileSystemError);

    files.createDirectory(url("sub"), false);
    files.createFile(url("sub/.hidden"), std::nullopt);
    // An empty relative name stands for the temporary folder. The listing does not descend, so
    // "sub/.hidden" is absent, and the comparison also fixes the order of the entries.
    EXPECT_EQ(files.contentsOfDirectory(url(""), std::nullopt, 0), (QList<QUrl>{url("data"), url("link"), url("sub")}));
    // The enumerator does descend: data, link, sub and sub/.hidden make 4. Skipping hidden files
    // removes the last one and leaves 3.
    std::unique_ptr<DirectoryEnumerator> all = files.enumerator(url(""), std::nullopt, 0);
    int count = 0;
    while (all->nextObject()) ++count;
    EXPECT_EQ(count, 4);
    std::unique_ptr<DirectoryEnumerator> visible =
        files.enumerator(url(""), std::nullopt, static_cast<unsigned>(DirectoryEnumerationOption::skipsHiddenFiles));
    count = 0;
    while (visible->nextObject()) ++count;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(files.enumerator(url("none"), std::nullopt, 0), nullptr);
}

TEST_F(FileManagerTest, ApplicationSupportIsTheDataFolder) {
    const QByteArray saved = qgetenv("VELLORIN_DATA_DIR");
    // The fixture obtained the manager before this line, so the folder must be looked up when
    // asked for, not when the manager is created.
    qputenv("VELLORIN_DATA_DIR", folder.path().toUtf8());
    EXPECT_EQ(files.userApplicationSupportDirectory(), folder.path());
    qputenv("VELLORIN_DATA_DIR", saved);
}

TEST_F(FileManagerTest, FileHandleAppendsAtTheEnd) {
    files.createFile(url("log"), QByteArray("ab"));
    std::unique_ptr<FileHandle> handle = FileHandle::forWritingAtPath(folder.filePath("log"));
    ASSERT_NE(handle, nullptr);
    // Opening for writing must not truncate the file: the returned offset of 2 is the length of
    // "ab", and "cd" then lands behind it.
    EXPECT_EQ(handle->seekToEndOfFile(), 2u);
    handle->write("cd");
    // Closed before the file is read back, so that the written bytes are visible to the separate
    // QFile.
    handle->close();
    EXPECT_EQ(contents("log"), QByteArray("abcd"));
    EXPECT_EQ(FileHandle::forWritingAtPath(folder.filePath("none")), nullptr);
}
