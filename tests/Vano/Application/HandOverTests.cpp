// The hand-over between graphical starts, in the process: the message's form, what a start hands over, the
// first instance's socket against malformed messages, other users and sockets left behind; and the graphical
// crash-report hook.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Vano/Application/InstanceHandOver.h"
#include "Vano/Application/XQCrashReportStartupOperation.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestSupport.h"

using namespace Vano;

namespace {

QByteArray withLength(const QByteArray& payload, quint32 length) {
    QByteArray message(4, '\0');
    qToBigEndian(length, message.data());
    return message + payload;
}

QByteArray withLength(const QByteArray& payload) { return withLength(payload, quint32(payload.size())); }

// Sends raw bytes as another program could, from another thread while this one serves the first instance, then
// closes; false when nothing listens. The first instance may close the connection before everything is sent.
bool sendRaw(const QString& path, const QByteArray& bytes) {
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<int> outcome{-1};
    std::thread sender([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            outcome = 0;
            return;
        }
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t written = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (written <= 0) break;
            sent += written;
        }
        ::close(fd);
        outcome = 1;
    });
    TestSupport::processEventsUntil([&] { return outcome >= 0; }, 20000);
    sender.join();
    return outcome == 1;
}

// A socket file with nothing listening, as an instance killed with SIGKILL leaves it.
bool leaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

}  // namespace

TEST(HandOverMessage, AMessageIsALengthAndAJSONArrayOfTextsOfAtMostOneMegabyte) {
    const QStringList arguments{"/clips/a.mov", "vellorin://add?sourcePath=/clips/é b.mov"};
    const std::optional<QByteArray> encoded = encodeHandOver(arguments);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(qFromBigEndian<quint32>(encoded->constData()), quint32(encoded->size() - 4));
    EXPECT_EQ(decodeHandOver(*encoded).arguments, arguments);
    EXPECT_EQ(decodeHandOver(*encodeHandOver({})).arguments, QStringList());
    EXPECT_FALSE(encodeHandOver({QString(kMaximumHandOverSize, u'a')})) << "the JSON text would be over 1 MB";

    struct Case {
        const char* name;
        QByteArray message;
        const char* problem;
    };
    const QByteArray big(kMaximumHandOverSize + 1, ' ');
    const Case refused[] = {
        {"nothing", {}, "its length is missing"},
        {"part of a length", QByteArray(3, '\0'), "its length is missing"},
        {"shorter than its length", withLength("[\"a\"]", 9), "it is not as long as its length says"},
        {"longer than its length", withLength("[\"a\"]", 3), "it is not as long as its length says"},
        {"a length over 1 MB", withLength("[]", quint32(kMaximumHandOverSize + 1)), "it is larger than 1 MB"},
        {"over 1 MB", withLength(big), "it is larger than 1 MB"},
        {"not JSON", withLength("/clips/a.mov"), "it is not JSON"},
        {"not UTF-8", withLength("[\"\xC3\x28\"]"), "it is not JSON"},
        {"an object", withLength("{\"a\":1}"), "it is not a list of texts"},
        {"a number in the list", withLength("[\"a\",1]"), "it is not a list of texts"},
    };
    for (const Case& c : refused) {
        const HandOverDecoding decoding = decodeHandOver(c.message);
        EXPECT_FALSE(decoding.arguments) << c.name;
        EXPECT_EQ(decoding.problem, c.problem) << c.name;
    }
}

// Paths are made absolute where the start was made; URLs of the scheme stay as given; a desktop entry's file
// URLs become paths.
TEST(HandOverMessage, PathsAreHandedOverAbsolute) {
    const QString here = QDir::currentPath();
    const QStringList given{"a.mov",
                            "/clips/b.mov",
                            "~/c.mov",
                            "file:///clips/My%20Clips",
                            "vellorin://add?sourcePath=relative.mov",
                            "Vellorin:foo",
                            "",
                            "http://example.com/x"};
    const QStringList expected{here + "/a.mov",
                               "/clips/b.mov",
                               QDir::homePath() + "/c.mov",
                               "/clips/My Clips",
                               "vellorin://add?sourcePath=relative.mov",
                               "Vellorin:foo",
                               here + "/http:/example.com/x"};
    EXPECT_EQ(handOverArguments(given), expected);
}

// The first instance takes well-formed messages of its own user and drops anything else with one log line,
// going on afterwards; a later start finds it, or finds nothing where a socket was left behind.
TEST(HandOverSocket, TheFirstInstanceTakesWellFormedMessagesOfItsUserOnly) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString path = runtime.filePath("Vellorin.socket");
    // The lines of a run with "-l warning".
    const unsigned level = PLXLogging::logLevel();
    PLXLogging::setLogLevel(5);
    const auto restoreLevel = qScopeGuard([level] { PLXLogging::setLogLevel(level); });
    QString problem;
    EXPECT_EQ(handOverToRunningInstance(path, {"/a.mov"}, &problem), HandOverResult::noInstance);
    ASSERT_TRUE(leaveStaleSocket(path));
    EXPECT_EQ(handOverToRunningInstance(path, {"/a.mov"}, &problem), HandOverResult::noInstance)
        << "a socket left behind answers nothing";

    QList<QStringList> received;
    InstanceServer server([&](const QStringList& arguments) { received << arguments; });
    ASSERT_TRUE(server.listen(path, &problem)) << problem.toStdString();
    EXPECT_EQ(
        QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
        QFileDevice::Permissions())
        << "owner only";

    // A later start's hand-over, from another thread as from another process: it returns once the first
    // instance has read it.
    HandOverResult result = HandOverResult::failed;
    std::thread start([&] {
        result = handOverToRunningInstance(path, {"/clips/a.mov", "vellorin://add?x=1"}, nullptr);
    });
    const bool handled = TestSupport::processEventsUntil([&] { return !received.isEmpty(); }, 10000);
    start.join();
    ASSERT_TRUE(handled);
    EXPECT_EQ(result, HandOverResult::delivered);
    EXPECT_EQ(received.takeFirst(), (QStringList{"/clips/a.mov", "vellorin://add?x=1"}));

    const QByteArray big(kMaximumHandOverSize + 10, ' ');
    const std::pair<const char*, QByteArray> malformed[] = {
        {"it is not as long as its length says", withLength("[\"a\"]", 40)},
        {"it is not JSON", withLength("open /etc/passwd")},
        {"it is larger than 1 MB", withLength(big)},
        {"it is larger than 1 MB", withLength("[]", 0x7fffffff)},
    };
    for (const auto& [problemText, bytes] : malformed) {
        SCOPED_TRACE(problemText);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(sendRaw(path, bytes));
        // The next well-formed one shows that the first instance went on.
        ASSERT_TRUE(sendRaw(path, *encodeHandOver({"/next.mov"})));
        const bool next = TestSupport::processEventsUntil([&] { return !received.isEmpty(); }, 10000);
        const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
        ASSERT_TRUE(next);
        EXPECT_EQ(received.takeFirst(), QStringList{"/next.mov"});
        EXPECT_EQ(log.count("A hand-over was dropped"), 1) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("A hand-over was dropped: %1.").arg(problemText))) << log.toStdString();
    }
    EXPECT_TRUE(received.isEmpty());

    // A peer of another user is refused before anything is read.
    InstanceServer strict([&](const QStringList& arguments) { received << arguments; }, ::getuid() + 1);
    const QString strictPath = runtime.filePath("strict.socket");
    ASSERT_TRUE(strict.listen(strictPath, &problem));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(sendRaw(strictPath, *encodeHandOver({"/a.mov"})));
    TestSupport::processEventsUntil([] { return false; }, 300);
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(
        log.contains(QStringLiteral("A hand-over was dropped: it comes from another user (uid %1).").arg(::getuid())))
        << log.toStdString();
}

// Before a report of an earlier run leaves the machine the user is asked, on the main thread; only "Send"
// sends it.
TEST(GraphicalCrashReports, EachPendingReportIsSentOnlyWhenTheUserSaysSend) {
    const TLVSharedModels::AlertDetails alert = XQCrashReportStartupOperation::reportAlert();
    EXPECT_EQ(alert.title(), "Something unexpected happened");
    EXPECT_EQ(alert.message(),
              "A report has been created, ready to be sent to Tolvane HQ. Please do so, and we'll get back to you as "
              "soon as possible.");
    ASSERT_EQ(alert.buttons().size(), 2);
    EXPECT_EQ(alert.buttons()[0].title(), "Send");
    EXPECT_EQ(alert.buttons()[1].title(), "Don't Send");
    EXPECT_EQ(alert.buttons()[1].role(), TLVSharedModels::ButtonRole::cancel);

    const CrashReporter::Event event{"1-2.crash", "/reports/1-2.crash", "signal: 11"};
    for (const int answer : {0, 1, -1}) {
        int asked = 0;
        bool onMainThread = false;
        const XQCrashReportStartupOperation::ModalAlert modal = [&](const TLVSharedModels::AlertDetails&) {
            ++asked;
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            return answer;
        };
        // The client may call the hook on any thread.
        std::optional<CrashReporter::Event> sent;
        bool returned = false;
        std::thread client([&] {
            sent = XQCrashReportStartupOperation::graphicalBeforeSend(event, modal);
            returned = true;
        });
        TestSupport::processEventsUntil([&] { return asked > 0; }, 10000);
        client.join();
        EXPECT_TRUE(returned);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(onMainThread);
        EXPECT_EQ(sent.has_value(), answer == 0) << answer;
        if (sent) {
            EXPECT_EQ(sent->text, event.text);
        }
    }
}
