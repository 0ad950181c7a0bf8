/*
 * Checks the desktop services against a real but private environment: desktop entries and default
 * applications in a temporary XDG tree, a reveal request over a D-Bus daemon started for the test,
 * and the building of documentation addresses. The fixture redirects the XDG variables before each
 * lookup test and puts them back afterwards. The reveal test plays both sides of the call on one
 * thread, so the fake file manager can answer only once the test processes events. Both the
 * environment and the workspace object are shared by the whole process, so what one test sets can
 * reach the next.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>

#include "TLVSystemServicesInjection/System workspace/DocumentationPage.h"
#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

using namespace TLVSystemServicesInjection;

namespace {

// Points the desktop's data and config folders at a temporary tree for one test.
class DesktopTree : public ::testing::Test {
protected:
    // The workspace reference is bound while the fixture is constructed, before this runs, so the
    // lookups must read the variables when called, not when the workspace is made.
    void SetUp() override {
        savedData_ = qgetenv("XDG_DATA_HOME");
        savedConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", root.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
        // QFile creates no missing folders, so both must exist before the first write.
        QDir().mkpath(root.filePath("data/applications"));
        QDir().mkpath(root.filePath("config"));
        write("data/applications/org.example.Viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\n");
        // Neither other.desktop nor missing.desktop exists in the tree. The expected answer for
        // text/plain is therefore the second default entry, reached by passing over the first.
        write("config/mimeapps.list",
              "[Added Associations]\ntext/plain=other.desktop;\n"
              "[Default Applications]\ntext/plain=missing.desktop;org.example.Viewer.desktop;\n");
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", savedData_);
        qputenv("XDG_CONFIG_HOME", savedConfig_);
    }
    // A failed assertion here returns from this helper only; the calling test carries on.
    void write(const QString& relative, const QByteArray& text) {
        QFile file(root.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir root;
    Workspace& workspace = Workspace::shared();

private:
    QByteArray savedData_;
    QByteArray savedConfig_;
};

// A file manager on the test's own bus that answers on the test's thread: a caller that waited for the answer
// would wait until its call timed out.
class RecordingFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Returning false leaves the message unhandled, so Qt answers it with an error. Only a
    // ShowItems call is recorded and gets the empty reply.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.FileManager1") ||
            message.member() != QLatin1String("ShowItems"))
            return false;
        // value(0) gives an invalid variant when there are no arguments, which is recorded as an
        // empty list.
        shown << message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
    QList<QStringList> shown;
};

}  // namespace

TEST_F(DesktopTree, ApplicationsAreFoundByIdentifierAndByDefaultForAType) {
    const QUrl viewer = QUrl::fromLocalFile(root.filePath("data/applications/org.example.Viewer.desktop"));
    EXPECT_EQ(workspace.urlForApplicationWithBundleIdentifier(QStringLiteral("org.example.Viewer")), viewer);
    EXPECT_EQ(workspace.urlForApplicationWithBundleIdentifier(QStringLiteral("org.example.None")), std::nullopt);
    // Joined to the applications folder, this identifier would lead back to the existing Viewer
    // entry, so only a check of the identifier itself gives no result.
    EXPECT_EQ(workspace.urlForApplicationWithBundleIdentifier(QStringLiteral("../applications/org.example.Viewer")),
              std::nullopt);

    const QMimeDatabase types;
    EXPECT_EQ(workspace.urlForApplication(types.mimeTypeForName(QStringLiteral("text/plain"))), viewer);
    EXPECT_EQ(workspace.urlForApplication(types.mimeTypeForName(QStringLiteral("image/png"))), std::nullopt);
    write("notes.txt", "x");
    EXPECT_EQ(workspace.urlForApplication(QUrl::fromLocalFile(root.filePath("notes.txt"))), viewer);
}

TEST_F(DesktopTree, WhatLinuxHasNoEquivalentForFailsPlainly) {
    EXPECT_FALSE(
        workspace.setIcon(QImage(8, 8, QImage::Format_ARGB32), root.filePath("notes.txt"), IconCreationOptions::none));
    // Opening with a named application reports failure by throwing, while opening a URL alone
    // returns false.
    EXPECT_THROW(workspace.open({QUrl::fromLocalFile(root.path())},
                                QUrl::fromLocalFile("/usr/share/applications/x.desktop"), OpenConfiguration{}),
                 WorkspaceError);
    // Without a graphical application nothing can be opened.
    EXPECT_FALSE(workspace.open(QUrl::fromLocalFile(root.path())));
}

TEST(WorkspaceReveal, TheFileManagerIsAskedWithoutWaitingForIt) {
    const QString daemonProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemonProgram.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    // With --fork the started process exits once the daemon is running, so the call returns. The
    // address and the daemon's process id then stand on two lines of standard output.
    const TestSupport::ProcessResult daemon = TestSupport::runProcess(
        daemonProgram, QStringList{"--session", "--fork", "--print-address=1", "--print-pid=1"}, 10000);
    const QList<QByteArray> lines = daemon.standardOutput.trimmed().split('\n');
    ASSERT_TRUE(daemon.finished && daemon.exitCode == 0 && lines.size() == 2) << daemon.standardError.toStdString();
    // Ends the forked daemon on every way out of the test, failed assertions included. It is built
    // only after the output is known to have two lines.
    struct Stop {
        pid_t pid;
        ~Stop() { ::kill(pid, SIGTERM); }
    } stop{static_cast<pid_t>(lines[1].trimmed().toLongLong())};
    const QString address = QString::fromUtf8(lines[0].trimmed());
    // Before the process's first use of the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    // Declared outside the block because the named connection keeps pointing at it after the local
    // handle is gone.
    RecordingFileManager fileManager;
    {
        // A connection of its own, apart from the session bus the workspace uses, so the request
        // really travels through the daemon.
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("file-manager"));
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }
    QElapsedTimer timer;
    timer.start();
    Workspace::shared().activateFileViewerSelecting({QUrl::fromLocalFile(QStringLiteral("/media/card/A 1.mov")),
                                                     QUrl::fromLocalFile(QStringLiteral("/gone/b.mov"))});
    // The limit lies well under the usual D-Bus call timeout of 25 s, which a blocking call would
    // run into, as events are processed only below.
    EXPECT_LT(timer.elapsed(), 5000) << "the caller goes on while the file manager answers";
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !fileManager.shown.isEmpty(); }));
    EXPECT_EQ(fileManager.shown, (QList<QStringList>{{"file:///media/card/A%201.mov", "file:///gone/b.mov"}}))
        << "a file that has gone is left to the file manager";
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

// The documentation pages: "https://", the host, the path; a host that is empty or is not a plain host name gives
// no page, and opening no page opens nothing. This build names no host.
TEST(DocumentationPage, OnlyAPlainHostMakesAnAddress) {
    using TLVSystemServicesInjection::documentationPage;
    const QString path = QStringLiteral("/app/vellorin/docs/general");
    EXPECT_EQ(documentationPage(path, "docs.tolvane.com"), QUrl("https://docs.tolvane.com/app/vellorin/docs/general"));
    // QUrl lower-cases the host when parsing, so both spellings compare equal.
    EXPECT_EQ(documentationPage(path, "Docs.Tolvane.com"), QUrl("https://docs.tolvane.com/app/vellorin/docs/general"));
    for (const QString host : {"", "docs tolvane.com", "docs.tolvane.com/other", "user@docs.tolvane.com",
                               "docs.tolvane.com:8443", "docs.tolvane.com?q", "docs.tolvane.com#x", "/", "https://x"})
        EXPECT_EQ(documentationPage(path, host), std::nullopt) << host.toStdString();
    // A path with a space gives no page; it is not percent-encoded.
    EXPECT_EQ(documentationPage("/app/my tool/docs/general", "docs.tolvane.com"), std::nullopt);
    EXPECT_EQ(TLVSystemServicesInjection::documentationHost(), "");
    EXPECT_EQ(documentationPage(path), std::nullopt);

    QList<QUrl> opened;
    // Stands in for the browser and records each address it is given.
    const auto open = [&](const QUrl& url) { opened << url; };
    TLVSystemServicesInjection::openDocumentationPage(std::nullopt, open);
    TLVSystemServicesInjection::openDocumentationPage(std::nullopt, open);
    EXPECT_TRUE(opened.isEmpty());
    TLVSystemServicesInjection::openDocumentationPage(documentationPage(path, "docs.tolvane.com"), open);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://docs.tolvane.com/app/vellorin/docs/general")});
}
