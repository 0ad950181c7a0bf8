/*
 * Checks what the file URL property functions answer for real items in a temporary folder, for
 * URLs that name no local item, and how FileType is turned into text and JSON and back. The first
 * test creates files, folders, links, a FIFO and a socket, takes all rights from one folder, and
 * then asks every property of each item in a table. A guard gives the rights back before the
 * temporary folder is removed.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>
#include <cstring>
#include <optional>

#include "PellixKit/Metadata/DecodingError.h"
#include "TLVSharedExtensions/FileURLProperties.h"
#include "tests/support/QtPrinters.h"

using namespace TLVSharedExtensions;

namespace {

// True only if the file opened and took all the bytes; the file is closed when the function
// returns.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Leaves a socket item at the path by binding to it. Returns false when the path is too long for a
// socket address or a system call fails.
bool makeSocket(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    // A path that just fills the array is refused too, as one byte must stay for the terminating
    // zero. Only the path's own bytes are copied below; the zero comes from the empty braces
    // above.
    if (native.size() >= qsizetype(sizeof address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), native.size());
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        descriptor >= 0 && ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Closing does not remove the item that bind() made, and the item is all the test needs.
    if (descriptor >= 0) ::close(descriptor);
    return bound;
}

// Lets the temporary folder remove what is inside the folder a test locked.
struct Unlock {
    QString path;
    // The owner needs read, write and search rights to list the folder and delete what is in it.
    ~Unlock() { ::chmod(QFile::encodeName(path).constData(), 0700); }
};

}  // namespace

TEST(FileURLProperties, KindsOfItems) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    ASSERT_TRUE(write(dir.filePath("notes.txt"), "plain words\n"));
    ASSERT_TRUE(write(dir.filePath(".hidden"), "x"));
    ASSERT_TRUE(write(dir.filePath("two\nlines.txt"), "text\n"));
    // The length is given because the first byte is zero: read as a C string, the data would be
    // empty.
    ASSERT_TRUE(write(dir.filePath("blob"), QByteArray("\x00\x01\x02\x03\xFE", 5)));
    ASSERT_TRUE(dir.mkpath("folder") && dir.mkpath(".config") && dir.mkpath("locked"));
    // Has to be written before the folder loses its rights below.
    ASSERT_TRUE(write(dir.filePath("locked/inside.txt"), "x"));
    ASSERT_TRUE(QFile::link(dir.filePath("notes.txt"), dir.filePath("file link")));
    ASSERT_TRUE(QFile::link(dir.filePath("folder"), dir.filePath("folder link")));
    // A link can be made without its target, so this succeeds although "nowhere" does not exist.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    ASSERT_TRUE(makeSocket(dir.filePath("socket")));
    // Declared after the temporary folder and so destroyed before it, which is the order the
    // removal needs. It also stands before the chmod, so the rights come back even if an assertion
    // ends the test early.
    const Unlock unlock{dir.filePath("locked")};
    // Without the search right on the folder, a user other than root cannot even learn that the
    // file inside exists.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0), 0);

    struct Case {
        QString name;
        bool directory, regular, symlink, hidden;
        std::optional<FileType> type;
        const char* mimeType;  // null: no type
    };
    const std::optional<FileType> none;
    std::vector<Case> cases = {
        {"notes.txt", false, true, false, false, FileType::file, "text/plain"},
        {"folder", true, false, false, false, FileType::directory, "inode/directory"},
        {"folder/", true, false, false, false, FileType::directory, "inode/directory"},
        // Links are links, whatever they lead to or whether it exists; the trailing "/" does not follow one.
        {"file link", false, false, true, false, FileType::symlink, "inode/symlink"},
        {"folder link", false, false, true, false, FileType::symlink, "inode/symlink"},
        {"folder link/", false, false, true, false, FileType::symlink, "inode/symlink"},
        {"dangling", false, false, true, false, FileType::symlink, "inode/symlink"},
        // Named by kind without being opened: opening the FIFO would wait for a writer.
        {"pipe", false, false, false, false, none, "inode/fifo"},
        {"socket", false, false, false, false, none, "inode/socket"},
        {"missing", false, false, false, false, none, nullptr},
        {".missing", false, false, false, false, none, nullptr},
        {".hidden", false, true, false, true, FileType::file, "text/plain"},
        {".config", true, false, false, true, FileType::directory, "inode/directory"},
        {"two\nlines.txt", false, true, false, false, FileType::file, "text/plain"},
        // Only the default type fits bytes without a name that says more.
        {"blob", false, true, false, false, FileType::file, nullptr},
    };
    // Root may look into any folder.
    if (::geteuid() != 0) cases.push_back({"locked/inside.txt", false, false, false, false, none, nullptr});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // filePath() only joins the names, so the trailing "/" of "folder link/" reaches the URL.
        const QUrl url = QUrl::fromLocalFile(dir.filePath(c.name));
        EXPECT_EQ(isDirectory(url), c.directory);
        EXPECT_EQ(isRegularFile(url), c.regular);
        EXPECT_EQ(isSymlink(url), c.symlink);
        EXPECT_EQ(isHidden(url), c.hidden);
        EXPECT_EQ(fileType(url), c.type);
        const std::optional<QMimeType> type = utType(url);
        // A missing type and an expected null both become an empty string; a type that should not
        // be there shows up by its name.
        EXPECT_EQ(type ? type->name() : QString(), c.mimeType ? QString(c.mimeType) : QString());
        EXPECT_FALSE(isDataless(url));
    }
}

// A URL that names no local item answers false and no value everywhere, even where its path, cut short, would
// name one.
TEST(FileURLProperties, URLsThatNameNoLocalItem) {
    QTemporaryDir folder;
    ASSERT_TRUE(write(folder.filePath("notes.txt"), "words\n"));
    // "%00" decodes to a zero character. A C function given this path would stop there and find
    // notes.txt, which does exist.
    const QUrl cutShort(QUrl::fromLocalFile(folder.filePath("notes.txt")).toString() + "%00.mov");
    // Makes sure the zero character survives in the local path; otherwise this URL would test
    // nothing special.
    ASSERT_TRUE(cutShort.toLocalFile().contains(QChar(0)));
    // A web address, an empty URL, a scheme without a path, the cut path, and an existing path on
    // another host.
    for (const QUrl& url : {QUrl("https://example.com/notes.txt"), QUrl(), QUrl("file:"), cutShort,
                            QUrl("file://server" + folder.filePath("notes.txt"))}) {
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_FALSE(isDirectory(url) || isRegularFile(url) || isSymlink(url) || isHidden(url));
        EXPECT_FALSE(fileType(url).has_value());
        EXPECT_FALSE(utType(url).has_value());
        EXPECT_FALSE(isDataless(url));
    }
    // The counterpart to the server above: "localhost" is this machine, so the same path is found.
    EXPECT_TRUE(isRegularFile(QUrl("file://localhost" + folder.filePath("notes.txt"))));
}

TEST(FileURLProperties, FileTypeCoding) {
    EXPECT_EQ(rawValue(FileType::file), "file");
    EXPECT_EQ(rawValue(FileType::directory), "directory");
    EXPECT_EQ(rawValue(FileType::symlink), "symlink");
    // There and back again: each text must be known, as the optional is read without a check.
    for (const QString raw : {"file", "directory", "symlink"}) EXPECT_EQ(rawValue(*fileTypeFromRawValue(raw)), raw);
    // Only the exact text counts: another case, a trailing space or nothing at all gives no value.
    for (const QString other : {"Directory", "SYMLINK", "file ", "", "link"})
        EXPECT_FALSE(fileTypeFromRawValue(other).has_value()) << other.toStdString();

    const QJsonArray coded{encode(FileType::symlink), encode(FileType::directory)};
    EXPECT_EQ(QJsonDocument(coded).toJson(QJsonDocument::Compact), R"(["symlink","directory"])");
    EXPECT_EQ(decodeFileType(coded[0]), FileType::symlink);

    try {
        decodeFileType(QJsonValue("Directory"), "kind");
        // Reached only if nothing was thrown; without it a successful decoding would pass
        // unnoticed.
        ADD_FAILURE() << "decoded";
    } catch (const PellixKit::DecodingError& error) {
        // The JSON type is right and only the text is unknown, so the data is at fault, and the
        // error carries the path handed in.
        EXPECT_EQ(error.kind(), PellixKit::DecodingError::dataCorrupted);
        EXPECT_EQ(error.codingPath(), "kind");
    }
    try {
        decodeFileType(QJsonValue(2));
        ADD_FAILURE() << "decoded";
    } catch (const PellixKit::DecodingError& error) {
        // A number is not a string at all, which is a different kind of error from an unknown
        // text.
        EXPECT_EQ(error.kind(), PellixKit::DecodingError::typeMismatch);
    }
}
