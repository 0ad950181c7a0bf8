// Discovery over trees that hold what a camera card never does: FIFOs, sockets and devices named like clips,
// names that are not UTF-8, and files the user named that a folder walk would leave out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>

#include "CardTree.h"

using namespace PellixKit;
using namespace ClipDiscoveryTest;
using Lines = std::vector<std::string>;

namespace {

// Runs discovery on another thread and gives up waiting after a while, so a discovery that blocks fails the
// test instead of hanging it. Returns the clips found and what went to standard error.
std::pair<Lines, std::string> discoverWithin(const CardTree& card, DirectoryParserOptions options,
                                             const QList<QUrl>& urls = {}) {
    testing::internal::CaptureStderr();
    auto discovery = std::async(std::launch::async, [&] { return card.found(options, urls); });
    if (discovery.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
        ADD_FAILURE() << "discovery is still waiting after 20 seconds";
        std::abort();  // a thread blocked in open() cannot be stopped
    }
    Lines found = discovery.get();
    return {found, testing::internal::GetCapturedStderr()};
}

void makeSocket(const QString& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_LT(static_cast<size_t>(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);  // the socket file stays
}

// Files made under names given as bytes, removed again on the way out: the temporary folder cannot remove
// names that have no text.
class RawNamedFiles {
public:
    explicit RawNamedFiles(const QString& folder) : folder_(QFile::encodeName(folder)) {}
    ~RawNamedFiles() {
        for (const QByteArray& path : made_) ::unlink(path.constData());
    }
    void make(const QByteArray& rawName) {
        const QByteArray path = folder_ + '/' + rawName;
        const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(descriptor, 0) << path.toStdString();
        ::close(descriptor);
        made_.push_back(path);
    }

private:
    QByteArray folder_;
    std::vector<QByteArray> made_;
};

}  // namespace

TEST(HostileTrees, FIFOsSocketsAndDevicesAreLeftOutWithADiagnostic) {
    CardTree card;
    card.files({"DCIM/A001.MOV", "CONTENTS/VIDEO/0001AB.MXF"});
    const QStringList fifos{"DCIM/B001.MOV", "CONTENTS/CLIP/0001AB.XML", "BDMV/PLAYLIST/00000.MPL", "LUT/look.cube"};
    for (const QString& fifo : fifos) {
        card.folder(QFileInfo(fifo).path());
        ASSERT_EQ(::mkfifo(QFile::encodeName(card.path(fifo)).constData(), 0600), 0) << fifo.toStdString();
    }
    card.link("DCIM/C001.MOV", card.path("DCIM/B001.MOV"));  // a link to a FIFO
    makeSocket(card.path("DCIM/D001.MOV"));
    QStringList skipped = fifos;
    skipped << "DCIM/C001.MOV"
            << "DCIM/D001.MOV";
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(QFile::encodeName(card.path("DCIM/E001.MOV")).constData(), S_IFCHR | 0666, makedev(1, 5)), 0);
        skipped << "DCIM/E001.MOV";
    }

    const auto [found, err] = discoverWithin(card, kAll);
    EXPECT_EQ(found, (Lines{"mov A001: DCIM/A001.MOV", "mxf 0001AB: CONTENTS/VIDEO/0001AB.MXF"}));
    for (const QString& name : skipped) {
        EXPECT_NE(err.find("Skipped “" + card.path(name).toStdString() + "”: it is a"), std::string::npos)
            << name.toStdString() << "\n"
            << err;
    }
}

// A name that is not UTF-8 has no text that leads back to the file; decoded with replacement characters, two
// such names would become one clip.
TEST(HostileTrees, NamesThatAreNotUTF8AreSkippedAndNeverMerge) {
    CardTree card;
    card.folder("CARD");
    RawNamedFiles files(card.path("CARD"));
    files.make("caf\xE9.mov");
    files.make("caf\xE8.mov");
    files.make("caf\xC3\xA9.mov");  // café.mov, valid
    const auto [found, err] = discoverWithin(card, kAll);
    EXPECT_EQ(found, (Lines{"mov café: CARD/café.mov"}));
    for (const char* shown : {"caf\\xe9.mov", "caf\\xe8.mov"}) {
        EXPECT_NE(err.find("whose name is not valid UTF-8: " + std::string(shown)), std::string::npos) << err;
    }
}

// A caller that reports such files itself (the command line gives each an ERROR line) is handed their paths,
// escaped, instead of the line on standard error.
TEST(HostileTrees, NamesThatAreNotUTF8AreHandedToACallerThatAsks) {
    CardTree card;
    card.folder("CARD/SUB");
    RawNamedFiles files(card.path("CARD/SUB"));
    files.make("caf\xE9\n.mov");
    QStringList unreadable;
    testing::internal::CaptureStderr();
    const FileRepresentation tree = FileRepresentation::wrapFileURL(card.folderURL("CARD"), &unreadable);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(unreadable, QStringList{card.path("CARD/SUB") + QStringLiteral("/caf\\xe9\\x0a.mov")});
    EXPECT_FALSE(tree.contains([](const FileRepresentation& rep) { return rep.extension() == "mov"; }));
}

// The ignore options apply to what a folder walk finds, not to the files the user named.
TEST(HostileTrees, NamedFilesAreListedEvenWhenHiddenOrLinks) {
    CardTree card;
    card.files({"DCIM/.A001.MOV", "DCIM/B001.MOV", "ELSEWHERE/C001.MOV"});
    card.link("DCIM/C001.MOV", card.path("ELSEWHERE/C001.MOV"));

    EXPECT_EQ(card.found(kAll, {card.folderURL("DCIM")}), (Lines{"mov B001: DCIM/B001.MOV"}));
    EXPECT_EQ(card.found(kAll, {card.fileURL("DCIM/.A001.MOV"), card.fileURL("DCIM/C001.MOV")}),
              (Lines{"mov .A001: DCIM/.A001.MOV", "mov C001: DCIM/C001.MOV"}));
    // Named beside the folder that holds them: listed once each, the folder's own hidden file too.
    EXPECT_EQ(card.found(kAll, {card.folderURL("DCIM"), card.fileURL("DCIM/.A001.MOV")}),
              (Lines{"mov .A001: DCIM/.A001.MOV", "mov B001: DCIM/B001.MOV"}));
}
