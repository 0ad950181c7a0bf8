// The Orbicast link against a fake scope server and fake viewers (OrbicastFakeScope), each a process of its own:
// registration, no surface before a viewer, frames alternating between two sealed surfaces, the exact bytes and
// attributes at the viewer, a viewer killed, refused or misbehaving, a misbehaving server, frames sent while the
// viewer leaves, and the login-item helper's checks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <atomic>
#include <thread>

#include "Orbicast Source/XQOrbicastConnection.h"
#include "Orbicast Source/XQOrbicastLoginItem.h"
#include "tests/Orbicast Source/FakeScopeProcess.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using OrbicastTest::checksum;
using OrbicastTest::FakeScope;
using OrbicastTest::kFakeScope;

using TestSupport::StandardErrorCapture;

QByteArray frameBytes(qsizetype size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype index = 0; index < size; ++index) bytes[index] = char(seed + index * 7);
    return bytes;
}

// The memory files this process holds open.
int surfaceFilesOpen() {
    int count = 0;
    for (const QFileInfo& entry : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (entry.symLinkTarget().contains(QStringLiteral("memfd:orbicast surface"))) ++count;
    }
    return count;
}

const QVariantMap kAttributes{{"width", 64u},
                              {"height", 2u},
                              {"rowbytes", 256u},
                              {"isFlipped", false},
                              {"codecType", 1111970369u},
                              {"colorSpace", "rec709"},
                              {"hostBundleID", "com.example.caller"}};

class OrbicastLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
        QString problem;
        serverPath_ = Orbicast::serviceSocketPath(QString::fromLatin1(Orbicast::serviceName), &problem);
        ASSERT_FALSE(serverPath_.isEmpty()) << problem.toStdString();
        server_ = std::make_unique<FakeScope>(QStringList{"server", serverPath_});
        ASSERT_FALSE(server_->waitForLine("listening").isEmpty());
    }

    // A link registered with the fake server.
    std::unique_ptr<XQOrbicastConnection> registeredLink(XQOrbicastConnection::Options options = {}) {
        auto link = std::make_unique<XQOrbicastConnection>(std::move(options));
        link->setupConnection();
        const QString registered = server_->waitForLine("registered");
        EXPECT_EQ(registered, QStringLiteral("registered %1 %2").arg(link->hostBundleID(), link->endpoint()));
        return link;
    }
    // A viewer the server hands to the link; the link is active once it is connected.
    std::unique_ptr<FakeScope> connectViewer(XQOrbicastConnection&, const QString& name, const QString& mode = {}) {
        const QString endpoint = QDir(runtime_.path()).filePath(name);
        auto viewer = std::make_unique<FakeScope>(QStringList{"viewer", endpoint, mode});
        EXPECT_FALSE(viewer->waitForLine("listening").isEmpty());
        server_->command("peer " + endpoint);
        EXPECT_FALSE(viewer->waitForLine("connected").isEmpty());
        return viewer;
    }
    static bool becomes(const std::function<bool()>& condition) {
        return TestSupport::processEventsUntil(condition, 10000);
    }
    static void send(XQOrbicastConnection& link, const QByteArray& bytes, const QVariantMap& attributes = kAttributes) {
        link.sendImageDataToClientOfLengthAttributes(bytes.constData(), int32_t(bytes.size()), attributes);
    }

    QTemporaryDir runtime_;
    QString serverPath_;
    std::unique_ptr<FakeScope> server_;
};

}  // namespace

TEST(OrbicastHost, TheServerKnowsOneHostUnderAnotherName) {
    EXPECT_EQ(XQOrbicastConnection::hostBundleIDForBundleIdentifier("com.adobe.Adobe QT32 Server.application"),
              "com.adobe.QT32Server");
    for (const char* other : {"com.vuvezezovuzu.vellorin", "com.adobe.QT32Server", "com.adobe.Adobe QT32 Server",
                              "COM.ADOBE.ADOBE QT32 SERVER.APPLICATION", ""})
        EXPECT_EQ(XQOrbicastConnection::hostBundleIDForBundleIdentifier(other), other);
}

// Registered under the program's identifier with its endpoint; the server's format arrives. Without a viewer a frame
// costs nothing: no surface, the index stays.
TEST_F(OrbicastLink, BeforeAViewerFramesCostNothing) {
    const auto link = registeredLink();
    EXPECT_EQ(link->hostBundleID(), "com.vuvezezovuzu.vellorin");
    EXPECT_TRUE(becomes([&] { return !link->formatAttributes().isEmpty(); }));
    EXPECT_EQ(link->formatAttributes().value("colorSpace"), "rec709");
    EXPECT_FALSE(link->connectionActive());
    for (int frame = 0; frame < 3; ++frame) send(*link, frameBytes(512, char(frame)));
    EXPECT_EQ(link->surfaceAllocSize(), 0u);
    EXPECT_EQ(link->nextFrameIndex(), 0u);
    EXPECT_EQ(surfaceFilesOpen(), 0);
}

// Equal lengths go to surfaces 0, 1, 0; a new length makes a new pair and goes to its surface 1. The viewer gets
// each pair once, cannot resize it, and reads exactly the bytes sent, with the caller's attributes and the host's
// identifier in place of the caller's.
TEST_F(OrbicastLink, FramesAlternateBetweenTwoSealedSurfaces) {
    const auto link = registeredLink();
    const auto viewer = connectViewer(*link, "viewer");
    ASSERT_TRUE(becomes([&] { return link->connectionActive(); }));

    const QByteArray frames[] = {frameBytes(512, 1), frameBytes(512, 2), frameBytes(512, 3), frameBytes(768, 4)};
    std::array<uint32_t, 2> firstPair{};
    QList<uint32_t> expectedSurfaces;
    QStringList received;
    for (const QByteArray& bytes : frames) {
        const uint32_t index = link->nextFrameIndex();
        send(*link, bytes);
        if (firstPair[0] == 0) firstPair = link->surfaceIDs();
        expectedSurfaces << link->surfaceIDs()[index];
        // A viewer reads a surface before the source comes back to it, two frames later.
        received << viewer->waitForLine("frame");
    }
    const std::array<uint32_t, 2> secondPair = link->surfaceIDs();
    EXPECT_EQ(expectedSurfaces, (QList<uint32_t>{firstPair[0], firstPair[1], firstPair[0], secondPair[1]}));
    EXPECT_NE(firstPair, secondPair);
    EXPECT_EQ(link->surfaceAllocSize(), 768u);
    EXPECT_EQ(surfaceFilesOpen(), 2) << "the old pair is let go";

    const QStringList pairs = viewer->lines().filter(QRegularExpression("^surfaces "));
    EXPECT_EQ(pairs,
              (QStringList{QStringLiteral("surfaces %1 %2 512 resize-refused").arg(firstPair[0]).arg(firstPair[1]),
                           QStringLiteral("surfaces %1 %2 768 resize-refused").arg(secondPair[0]).arg(secondPair[1])}));
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        const QStringList fields = received[index].split(u' ');
        ASSERT_EQ(fields.size(), 5) << received[index].toStdString();
        EXPECT_EQ(fields[1].toUInt(), expectedSurfaces[index]) << "the frame's number is its surface";
        EXPECT_EQ(fields[2].toUInt(), expectedSurfaces[index]);
        EXPECT_EQ(fields[3].toULongLong(nullptr, 16), checksum(frames[index])) << "the exact bytes";
        const QVariantMap attributes = QJsonDocument::fromJson(fields[4].toUtf8()).object().toVariantMap();
        QVariantMap expected = kAttributes;
        expected.insert("hostBundleID", "com.vuvezezovuzu.vellorin");
        EXPECT_EQ(attributes, QJsonDocument::fromVariant(expected).object().toVariantMap());
    }
}

// A viewer killed mid-stream leaves the link inactive; frames return at once and never block. The next viewer the
// server hands over gets the current pair before its first frame.
TEST_F(OrbicastLink, AKilledViewerLeavesTheLinkInactiveUntilTheNext) {
    const auto link = registeredLink();
    auto viewer = connectViewer(*link, "first");
    ASSERT_TRUE(becomes([&] { return link->connectionActive(); }));
    send(*link, frameBytes(4096, 1));
    EXPECT_FALSE(viewer->waitForLine("frame").isEmpty());
    viewer->kill();
    ASSERT_TRUE(becomes([&] { return !link->connectionActive(); }));
    const uint32_t index = link->nextFrameIndex();
    send(*link, frameBytes(4096, 2));
    EXPECT_EQ(link->nextFrameIndex(), index) << "an inactive link copies nothing";

    const auto next = connectViewer(*link, "second");
    ASSERT_TRUE(becomes([&] { return link->connectionActive(); }));
    send(*link, frameBytes(4096, 3));
    EXPECT_FALSE(next->waitForLine("surfaces").isEmpty());
    EXPECT_EQ(next->waitForLine("frame").split(u' ').value(3).toULongLong(nullptr, 16), checksum(frameBytes(4096, 3)));
}

// A viewer of another user, one that sends what is not the link's CBOR, and a server sending a message over 64 KB
// are each dropped with one log line; the link serves the next viewer, and a dropped server leaves its viewer be.
TEST_F(OrbicastLink, PeersThatMisbehaveAreDropped) {
    const bool root = ::geteuid() == 0;
    std::atomic<pid_t> refusedPid{-1};
    XQOrbicastConnection::Options options;
    if (!root) {
        // Without another user to run as, the test's credential check plays one.
        options.peerCheck = [&](const Orbicast::PeerCredentials& peer) {
            return Orbicast::isSameUser(peer) && peer.pid != refusedPid.load();
        };
    }
    const auto link = registeredLink(options);
    StandardErrorCapture log;

    // Another user's viewer listens in a folder that user can reach.
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    QFile::setPermissions(shared.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    const QString foreignEndpoint = QDir(shared.path()).filePath("foreign");
    std::unique_ptr<FakeScope> foreign;
    if (root) {
        foreign = std::make_unique<FakeScope>(
            QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", kFakeScope, "viewer", foreignEndpoint},
            QStringLiteral("setpriv"));
    } else {
        foreign = std::make_unique<FakeScope>(QStringList{"viewer", foreignEndpoint});
        refusedPid = foreign->pid();
    }
    ASSERT_FALSE(foreign->waitForLine("listening").isEmpty());
    server_->command("peer " + foreignEndpoint);
    foreign->waitForLine("connected", 5000);
    EXPECT_FALSE(link->connectionActive());

    const auto junk = connectViewer(*link, "junk", "junk");
    EXPECT_TRUE(becomes([&] { return !junk->waitForLine("closed", 200).isEmpty(); })) << "the link hangs up";
    EXPECT_FALSE(link->connectionActive());

    const auto good = connectViewer(*link, "good");
    ASSERT_TRUE(becomes([&] { return link->connectionActive(); }));
    server_->command("oversize");
    send(*link, frameBytes(256, 9));
    EXPECT_FALSE(good->waitForLine("frame").isEmpty()) << "the viewer outlives its server";
    const QString lines = log.text();
    EXPECT_EQ(lines.count("The Orbicast viewer is refused"), 1) << lines.toStdString();
    EXPECT_EQ(lines.count("The Orbicast viewer is dropped: a message is not a CBOR map"), 1) << lines.toStdString();
    EXPECT_EQ(lines.count("The Orbicast server is dropped: a message of 70000 bytes is over the limit"), 1)
        << lines.toStdString();
}

// Told by the server that its viewer is gone, the link lets the viewer go but stays active, as the protocol says:
// frames still go into the surfaces, and reach no one.
TEST_F(OrbicastLink, AnInterruptionFromTheServerDropsTheViewer) {
    const auto link = registeredLink();
    const auto viewer = connectViewer(*link, "viewer", "quiet");
    ASSERT_TRUE(becomes([&] { return link->connectionActive(); }));
    server_->command("interrupt");
    QThread::msleep(200);
    EXPECT_TRUE(link->connectionActive());
    send(*link, frameBytes(256, 1));
    EXPECT_EQ(link->nextFrameIndex(), 1u);
    EXPECT_TRUE(viewer->waitForLine("frame", 500).isEmpty());
}

// Frames sent from a thread of their own while the viewer goes: nothing blocks or crashes, the link ends inactive
// (run under ThreadSanitizer too).
TEST_F(OrbicastLink, FramesSentWhileTheViewerLeaves) {
    const auto link = registeredLink();
    auto viewer = connectViewer(*link, "viewer", "quiet");
    ASSERT_TRUE(becomes([&] { return link->connectionActive(); }));
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread display([&] {
        const QByteArray bytes = frameBytes(64 * 1024, 5);
        while (!stop) {
            send(*link, bytes);
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_FALSE(viewer->waitForLine("frame").isEmpty());
    viewer->kill();
    EXPECT_TRUE(becomes([&] { return !link->connectionActive(); }));
    const int before = sent;
    EXPECT_TRUE(becomes([&] { return sent > before + 10; })) << "the display thread goes on";
    stop = true;
    display.join();
}

// The login-item helper loads the item's bundle and checks its identifier against its file name (POSIX error 22
// with the URL and the reason); a good item gives a connection to its service, and nothing starts at login.
TEST(OrbicastLoginItem, TheItemsIdentifierMustBeItsFileName) {
    QTemporaryDir items;
    ASSERT_TRUE(items.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(items.path()));
    const auto makeItem = [&](const QString& name, const QByteArray& info) {
        const QString bundle = items.filePath(name);
        EXPECT_TRUE(QDir().mkpath(bundle + "/Contents"));
        if (!info.isNull()) {
            QFile file(bundle + "/Contents/Info.json");
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(info);
        }
        return QUrl::fromLocalFile(bundle);
    };
    const struct {
        QUrl url;
        QString reason;
    } refused[] = {
        {QUrl::fromLocalFile(items.filePath("missing.app")), "failed to load bundle"},
        {makeItem("bare.app", QByteArray()), "bundle has no identifier"},
        {makeItem("broken.app", "{not json"), "bundle has no identifier"},
        {makeItem("com.example.helper.app", R"({"CFBundleIdentifier": "com.example.other"})"),
         "bundle identifier does not match file name"},
    };
    for (const auto& entry : refused) {
        SCOPED_TRACE(entry.reason.toStdString());
        Platform::ErrorRef error;
        EXPECT_FALSE(XQOrbicastLoginItem::initWithLoginItemURL(entry.url, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "NSPOSIXErrorDomain");
        EXPECT_EQ(error->code(), 22);
        EXPECT_EQ(error->userInfo().value("NSURL").toUrl(), entry.url);
        EXPECT_EQ(error->userInfo().value(Platform::NSLocalizedFailureReasonErrorKey), entry.reason);
    }
    Platform::ErrorRef mismatch;
    XQOrbicastLoginItem::initWithLoginItemURL(refused[3].url, &mismatch);
    EXPECT_EQ(mismatch->localizedDescription(),
              QStringLiteral("expected bundle identifier \"com.example.helper\" for login item \"%1\", got "
                             "\"com.example.other\"")
                  .arg(refused[3].url.toString()));

    Platform::ErrorRef error;
    const auto connection = XQOrbicastLoginItem::initWithLoginItemURL(
        makeItem("com.example.helper.app", R"({"CFBundleIdentifier": "com.example.helper"})"), &error);
    ASSERT_TRUE(connection);
    EXPECT_FALSE(error);
    EXPECT_EQ(connection->serviceName, "com.example.helper");
    EXPECT_TRUE(connection->socketPath.endsWith("/orbicast/com.example.helper"))
        << connection->socketPath.toStdString();
    EXPECT_FALSE(XQOrbicastLoginItem::initWithLoginItemName("com.example.absent", &error));
    EXPECT_EQ(error->userInfo().value(Platform::NSLocalizedFailureReasonErrorKey), "failed to load bundle");
}
