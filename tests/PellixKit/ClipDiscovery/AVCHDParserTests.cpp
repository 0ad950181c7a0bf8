#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <chrono>
#include <future>

#include "CardTree.h"
#include "PellixKit/ClipDiscovery/DirectoryParsers.h"

using namespace PellixKit;
using namespace ClipDiscoveryTest;
using Lines = std::vector<std::string>;

namespace {

struct PlayItem {
    const char* clip;         // five digits
    quint8 continuation = 1;  // 6: continues the previous item seamlessly
    quint16 length = 82;      // bytes after the length field
};

void appendU16(QByteArray& bytes, quint16 value) {
    bytes.append(static_cast<char>(value >> 8));
    bytes.append(static_cast<char>(value & 0xFF));
}

// A playlist as cameras write it: type indicator, version, addresses, the play-item count at 64, the
// sub-path count at 66 and the play items from 68.
QByteArray playlist(const std::vector<PlayItem>& items, const QByteArray& magic = "MPLS",
                    std::optional<quint16> declaredCount = std::nullopt) {
    QByteArray bytes = magic + "0200";
    bytes.append(QByteArray(64 - bytes.size(), '\0'));
    appendU16(bytes, declaredCount.value_or(static_cast<quint16>(items.size())));
    appendU16(bytes, 0);
    for (const PlayItem& item : items) {
        appendU16(bytes, item.length);
        QByteArray body = QByteArray(item.clip) + "M2TS" + '\0' + static_cast<char>(item.continuation);
        body.append(QByteArray(item.length - body.size(), '\0'));
        bytes.append(body);
    }
    return bytes;
}

const QString kStream = QStringLiteral("PRIVATE/AVCHD/BDMV/STREAM/");
const QString kPlaylist = QStringLiteral("PRIVATE/AVCHD/BDMV/PLAYLIST/00000.MPL");

CardTree& streams(CardTree& card, std::initializer_list<const char*> names) {
    for (const char* name : names) card.file(kStream + QString::fromLatin1(name));
    return card;
}

std::string s(const char* name) { return ("PRIVATE/AVCHD/BDMV/STREAM/" + std::string(name)); }

}  // namespace

TEST(AVCHDParser, RecordingSpannedOverThreeStreamFiles) {
    CardTree card;
    streams(card, {"00000.MTS", "00001.MTS", "00002.MTS", "00003.MTS"});
    card.file(kPlaylist, playlist({{"00000"}, {"00001", 6}, {"00002", 6}}));

    testing::internal::CaptureStdout();
    const Lines joined = card.found(kAll);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(joined, (Lines{"mts 00000: " + s("00000.MTS") + ", " + s("00001.MTS") + ", " + s("00002.MTS"),
                             "mts 00003: " + s("00003.MTS")}));

    // Without combineSpans the playlist is not read and every stream is its own clip, in name order.
    EXPECT_EQ(card.found(DirectoryParserOptions::attachProxies),
              (Lines{"mts 00000: " + s("00000.MTS"), "mts 00001: " + s("00001.MTS"), "mts 00002: " + s("00002.MTS"),
                     "mts 00003: " + s("00003.MTS")}));
}

TEST(AVCHDParser, PlayItemsDecideSpansAndTheirOrder) {
    struct Case {
        const char* what;
        std::vector<PlayItem> items;
        Lines expected;
    } cases[] = {
        {"play order, not name order",
         {{"00003"}, {"00002", 6}},
         {"mts 00003: " + s("00003.MTS") + ", " + s("00002.M2TS")}},
        {"continuation 1 starts a new span",
         {{"00002"}, {"00003", 1}},
         {"mts 00002: " + s("00002.M2TS"), "mts 00003: " + s("00003.MTS")}},
        {"multi-angle flag 0x16 is no continuation",
         {{"00002"}, {"00003", 0x16}},
         {"mts 00002: " + s("00002.M2TS"), "mts 00003: " + s("00003.MTS")}},
        {"a named file missing from the card adds nothing",
         {{"00009"}, {"00003", 6}},
         {"mts 00003: " + s("00003.MTS"), "mts 00002: " + s("00002.M2TS")}},
        {"a long play item is skipped by its full length",
         {{"00002", 1, 300}, {"00003", 6, 82}},
         {"mts 00002: " + s("00002.M2TS") + ", " + s("00003.MTS")}},
    };
    for (const Case& c : cases) {
        CardTree card;
        streams(card, {"00002.M2TS", "00003.MTS"});
        card.file(kPlaylist, playlist(c.items));
        EXPECT_EQ(card.found(kAll), c.expected) << c.what;
    }
}

TEST(AVCHDParser, StreamNamedByTwoPlaylistsJoinsBoth) {
    CardTree card;
    streams(card, {"00000.MTS", "00001.MTS", "00002.MTS"});
    card.file(kPlaylist, playlist({{"00000"}, {"00001", 6}}));
    card.file("PRIVATE/AVCHD/BDMV/PLAYLIST/00001.MPL", playlist({{"00001"}, {"00002", 6}}));
    Lines found = card.found(kAll);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Lines{"mts 00000: " + s("00000.MTS") + ", " + s("00001.MTS"),
                            "mts 00001: " + s("00001.MTS") + ", " + s("00002.MTS")}));
}

// A playlist that cannot be used costs only its own spans: the other playlist still joins its streams, the
// stream the bad one names is listed alone, and nothing is read past the end of the file (the tests run under
// AddressSanitizer).
TEST(AVCHDParser, MalformedPlaylistsCostOnlyTheirOwnSpans) {
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"wrong magic", playlist({{"00002"}, {"00003", 6}}, "XXXX")},
        {"shorter than the magic", QByteArray("MP")},
        {"empty", QByteArray()},
        {"header cut before the count", playlist({{"00002"}}).left(65)},
        {"zero play items", playlist({}, "MPLS", 0)},
        {"count past the end", playlist({{"00002"}, {"00003", 6}}, "MPLS", 5)},
        {"length field cut in half", playlist({{"00002"}}).left(69)},
    };
    const Lines expected{"mts 00000: " + s("00000.MTS") + ", " + s("00001.MTS"), "mts 00002: " + s("00002.MTS"),
                         "mts 00003: " + s("00003.MTS")};
    for (const Case& c : cases) {
        CardTree card;
        streams(card, {"00000.MTS", "00001.MTS", "00002.MTS", "00003.MTS"});
        card.file(kPlaylist, c.bytes);
        card.file("PRIVATE/AVCHD/BDMV/PLAYLIST/00001.MPL", playlist({{"00000"}, {"00001", 6}}));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const Lines found = card.found(kAll);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalidMPLFile\n") << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
        EXPECT_EQ(found, expected) << c.what;
    }

    // A play item whose name does not fit in the file adds no file; the playlist itself is readable.
    CardTree card;
    streams(card, {"00000.MTS", "00001.MTS"});
    card.file(kPlaylist, playlist({{"00000"}, {"00001", 6}}).left(68 + 84 + 6));
    testing::internal::CaptureStderr();
    EXPECT_EQ(card.found(kAll), (Lines{"mts 00000: " + s("00000.MTS"), "mts 00001: " + s("00001.MTS")}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Playlists that would cost memory or wait forever are never read: a sparse 4 GB file and one just past the
// size limit are refused by their size, a FIFO is left out of the tree, and the card's streams are still
// listed, in a bounded time.
TEST(AVCHDParser, HugeAndSpecialPlaylistsAreNotRead) {
    CardTree card;
    streams(card, {"00000.MTS", "00001.MTS"});
    const auto sized = [&](const QString& relative, qint64 size) {
        card.file(relative, playlist({{"00000"}, {"00001", 6}}));
        QFile file(card.path(relative));
        ASSERT_TRUE(file.resize(size));  // sparse: costs no disk
    };
    sized("PRIVATE/AVCHD/BDMV/PLAYLIST/00000.MPL", qint64(4) << 30);
    sized("PRIVATE/AVCHD/BDMV/PLAYLIST/00001.MPL", AVCHDPlaylistSpanParser::maximumPlaylistSize + 1);
    const QString fifo = card.path("PRIVATE/AVCHD/BDMV/PLAYLIST/00002.MPL");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    auto discovery = std::async(std::launch::async, [&] {
        testing::internal::CaptureStderr();
        Lines found = card.found(kAll);
        return std::pair{found, testing::internal::GetCapturedStderr()};
    });
    if (discovery.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
        ADD_FAILURE() << "discovery waited on the FIFO";
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    const auto [found, err] = discovery.get();
    EXPECT_EQ(found, (Lines{"mts 00000: " + s("00000.MTS"), "mts 00001: " + s("00001.MTS")}));
    EXPECT_NE(err.find("00000.MPL” couldn’t be read: it holds 4294967296 bytes"), std::string::npos) << err;
    EXPECT_NE(err.find("00001.MPL” couldn’t be read: it holds 8388609 bytes"), std::string::npos) << err;
    EXPECT_NE(err.find("00002.MPL”: it is a FIFO, not a regular file."), std::string::npos) << err;

    // The largest playlist a camera can write, 65,535 play items, is read, and read in linear time.
    CardTree full;
    std::vector<PlayItem> items;
    std::vector<QByteArray> names;
    names.reserve(65535);
    for (int i = 0; i < 65535; ++i) names.push_back(QByteArray::number(i % 3).rightJustified(5, '0'));
    for (const QByteArray& name : names) items.push_back({name.constData(), 6});
    const QByteArray bytes = playlist(items);
    ASSERT_LE(bytes.size(), AVCHDPlaylistSpanParser::maximumPlaylistSize);
    streams(full, {"00000.MTS", "00001.MTS", "00002.MTS"});
    full.file(kPlaylist, bytes);
    QElapsedTimer timer;
    timer.start();
    const std::vector<ClipItem> clips = full.discover(kAll);
    EXPECT_LT(timer.elapsed(), 20000);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].type().backing<MTSFileBacking>()->urls().size(), 65535u);
}

TEST(AVCHDParser, FolderNamesAreCaseSensitive) {
    {
        CardTree card;  // "0100" is accepted like "MPLS"
        streams(card, {"00000.MTS", "00001.MTS"});
        card.file(kPlaylist, playlist({{"00000"}, {"00001", 6}}, "0100"));
        EXPECT_EQ(card.found(kAll), (Lines{"mts 00000: " + s("00000.MTS") + ", " + s("00001.MTS")}));
    }
    {
        CardTree card;  // a lower-case playlist folder is not read
        streams(card, {"00000.MTS", "00001.MTS"});
        card.file("PRIVATE/AVCHD/BDMV/playlist/00000.MPL", playlist({{"00000"}, {"00001", 6}}));
        EXPECT_EQ(card.found(kAll), (Lines{"mts 00000: " + s("00000.MTS"), "mts 00001: " + s("00001.MTS")}));
    }
    {
        CardTree card;  // streams in a lower-case folder are not matched
        card.files({"BDMV/stream/00000.MTS", "BDMV/stream/00001.MTS"});
        card.file("BDMV/PLAYLIST/00000.MPL", playlist({{"00000"}, {"00001", 6}}));
        EXPECT_EQ(card.found(kAll), (Lines{"mts 00000: BDMV/stream/00000.MTS", "mts 00001: BDMV/stream/00001.MTS"}));
    }
}

TEST(AVCHDParser, ByteReader) {
    AVCHDPlaylistSpanParser::Parser parser(QByteArray("\x12\x34\x56", 3));
    EXPECT_FALSE(parser.parseBE<quint32>().has_value());  // too short: nothing consumed
    EXPECT_EQ(parser.parseBE<quint16>(), 0x1234);
    EXPECT_EQ(parser.parseBE<quint8>(), 0x56);
    EXPECT_FALSE(parser.parseBE<quint8>().has_value());

    using E = AVCHDPlaylistSpanParser::Parser::Encoding;
    AVCHDPlaylistSpanParser::Parser names(
        QByteArray("00001M2TS\0"
                   "\x06"
                   "\0\0ab",
                   15));
    EXPECT_EQ(names.parseString(10, E::ascii), QStringLiteral("00001M2TS"));
    EXPECT_EQ(names.parseBE<quint8>(), 6);
    EXPECT_FALSE(names.parseString(2, E::ascii).has_value());  // only NULs
    EXPECT_FALSE(names.parseString(3, E::ascii).has_value());  // past the end: nothing consumed
    EXPECT_EQ(names.parseString(2, E::ascii), QStringLiteral("ab"));
    AVCHDPlaylistSpanParser::Parser high(QByteArray("\xC3\xA9", 2));
    EXPECT_FALSE(high.parseString(2, E::ascii).has_value());
}
