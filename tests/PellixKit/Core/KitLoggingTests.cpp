/*
 * Exercises the kit's small core helpers: four-character codes, logging, the lookup of the
 * resource folder, and paths taken from file addresses. A log line has to pass two gates, the
 * handler's own level and the sink's threshold, and the logging tests open one to observe the
 * other. The level override and a failed bundle lookup affect the whole process, so they run in
 * child processes. The ResourceBundle tests expect VELLORIN_RESOURCES_DIR to name an existing
 * folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

#include "PellixKit/Core/KitExtensions.h"
#include "PellixKit/Core/KitLogging.h"
#include "PellixKit/Core/ResourceBundle.h"
#include "tests/support/ScopedLogThreshold.h"

using namespace PellixKit;

TEST(FourCharCode, FromText) {
    // The first character lands in the highest byte: 'a' is 0x61, 'v' 0x76, 'c' 0x63 and '1' 0x31.
    // The static_assert also keeps the function usable at compile time for literals.
    static_assert(fourCharCode("avc1") == 0x61766331);
    struct Case {
        QString text;
        std::uint32_t expected;
    } cases[] = {
        {QStringLiteral("avc1"), 0x61766331},
        {QStringLiteral("ap4h"), 0x61703468},
        {QStringLiteral("apcn"), 0x6170636E},
        {QStringLiteral("abc"), kInvalidFourCharCode},
        {QStringLiteral("abcde"), kInvalidFourCharCode},
        {QString(), kInvalidFourCharCode},
        {QStringLiteral("ab\u00e9c"), kInvalidFourCharCode},  // four characters, five bytes
        {QStringLiteral("a\r\nb"), kInvalidFourCharCode},     // four bytes, three characters
    };
    // A text is valid only if it has four characters and also four bytes. The last two cases each
    // meet one of these conditions and fail the other, as "\r\n" counts as one character.
    for (const Case& c : cases) EXPECT_EQ(fourCharCode(c.text), c.expected) << c.text.toStdString();
}

TEST(FourCharCode, ToText) {
    EXPECT_EQ(fourCharCodeString(0x61766331), QStringLiteral("avc1"));
    // Text ends at the first zero byte, so 0x61620000 gives "ab" and a leading zero gives nothing
    // at all. A byte that is not valid UTF-8, such as 0xFF, becomes the replacement character, and
    // the bytes after it are kept.
    EXPECT_EQ(fourCharCodeString(0x61620000), QStringLiteral("ab"));
    EXPECT_EQ(fourCharCodeString(0x00616263), QString());
    EXPECT_EQ(fourCharCodeString(0xFF616263), QStringLiteral("\uFFFDabc"));
}

TEST(KitLogging, LoggerWritesToStandardErrorAtInfoAndAbove) {
    TestSupport::ScopedLogThreshold threshold(Platform::LogSeverity::debug);  // the handler's level decides
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    logger().debug(QStringLiteral("quiet-debug-line"));
    logger().info(QStringLiteral("skipped header line 3"));
    logger().error(QStringLiteral("an-error-line"));
    // Ends the capture and returns what was written, so it has to come after the last log call.
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.find("quiet-debug-line"), std::string::npos);
    EXPECT_NE(err.find("info com.vuvezezovuzu.PellixKit : [Core] skipped header line 3"), std::string::npos) << err;
    EXPECT_NE(err.find("error com.vuvezezovuzu.PellixKit : [Core] an-error-line"), std::string::npos) << err;
    // Confirms that the debug line was held back by the handler's default level, as the sink was
    // open for it.
    EXPECT_EQ(logger().handler().logLevel(), LogLevel::info);
}

TEST(KitLogging, TheSinksThresholdAlsoApplies) {
    // The command line's default level, errors only, quiets the kit's info and warning lines too.
    TestSupport::ScopedLogThreshold threshold(Platform::LogSeverity::error);
    testing::internal::CaptureStderr();
    // The handler's level is info by default and lets all three lines through, so the two that are
    // absent were stopped by the sink.
    logger().info(QStringLiteral("an-info-line"));
    logger().warning(QStringLiteral("a-warning-line"));
    logger().error(QStringLiteral("an-error-line"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("an-info-line"), std::string::npos) << err;
    EXPECT_EQ(err.find("a-warning-line"), std::string::npos) << err;
    EXPECT_NE(err.find("an-error-line"), std::string::npos) << err;
}

TEST(KitLogging, HandlerLevelMetadataAndSource) {
    PLXLogger handler(QStringLiteral("test.label"));
    EXPECT_EQ(handler.logLevel(), LogLevel::info);
    handler.setLogLevel(LogLevel::debug);
    EXPECT_EQ(handler.logLevel(), LogLevel::debug);

    handler.setMetadataValue(QStringLiteral("clip"), QStringLiteral("A001"));
    EXPECT_EQ(handler.metadataValue(QStringLiteral("clip")), QStringLiteral("A001"));
    // Setting std::nullopt removes the key itself, so the metadata is empty again afterwards.
    handler.setMetadataValue(QStringLiteral("clip"), std::nullopt);
    EXPECT_FALSE(handler.metadataValue(QStringLiteral("clip")).has_value());
    EXPECT_TRUE(handler.metadata().isEmpty());

    // The source is the name of the folder that directly holds the file. A file in the root
    // folder, or one given without a folder, has no such name and gives "n/a".
    EXPECT_EQ(PLXLogger::sourceFromFilePath(QStringLiteral("/src/PellixKit/Metadata/Reader.cpp")),
              QStringLiteral("Metadata"));
    EXPECT_EQ(PLXLogger::sourceFromFilePath(QStringLiteral("/Reader.cpp")), QStringLiteral("n/a"));
    EXPECT_EQ(PLXLogger::sourceFromFilePath(QStringLiteral("Reader.cpp")), QStringLiteral("n/a"));
}

// The override cannot be cleared, so it is exercised in a child process to keep it away from other tests.
TEST(KitLoggingDeathTest, OverrideWinsOverEveryHandlersOwnLevel) {
    // The override has to beat a level set before it, a level set after it, a handler created
    // later and the shared logger. The child reports the outcome on standard error, where the
    // pattern looks for it, with (.|\n)* spanning the lines in between. std::_Exit skips the usual
    // cleanup, so the stream is flushed first.
    EXPECT_EXIT(
        {
            PLXLogger handler(QStringLiteral("a"));
            handler.setLogLevel(LogLevel::debug);
            PLXLogger::overrideGlobalLogLevel(LogLevel::error);
            bool ok = handler.logLevel() == LogLevel::error;
            handler.setLogLevel(LogLevel::trace);
            ok = ok && handler.logLevel() == LogLevel::error;
            ok = ok && PLXLogger(QStringLiteral("b")).logLevel() == LogLevel::error;
            ok = ok && logger().handler().logLevel() == LogLevel::error;
            std::fprintf(stderr, ok ? "override-ok\n" : "override-wrong\n");
            logger().warning(QStringLiteral("suppressed-warning"));
            logger().critical(QStringLiteral("kept-critical"));
            std::fflush(stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "override-ok(.|\n)*kept-critical");
}

TEST(ResourceBundle, FirstExistingCandidateWins) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("second")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("third")));
    QFile lookup(root.filePath(QStringLiteral("second/vellorin.metadatalookup")));
    ASSERT_TRUE(lookup.open(QIODevice::WriteOnly));
    lookup.close();

    // The first folder does not exist and is passed over. Both others do, so getting "second"
    // shows that the order of the list decides.
    const auto bundle =
        Bundle::locate({root.filePath(QStringLiteral("missing")), root.filePath(QStringLiteral("second")),
                        root.filePath(QStringLiteral("third"))});
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->path(), root.filePath(QStringLiteral("second")));
    EXPECT_EQ(bundle->urlForResource(QStringLiteral("vellorin"), QStringLiteral("metadatalookup")),
              QUrl::fromLocalFile(root.filePath(QStringLiteral("second/vellorin.metadatalookup"))));
    // A resource that is not in the bundle gives an empty address.
    EXPECT_TRUE(bundle->urlForResource(QStringLiteral("absent"), QStringLiteral("metadatalookup")).isEmpty());
    EXPECT_FALSE(Bundle::locate({root.filePath(QStringLiteral("missing"))}).has_value());
}

// The environment first, then the installed place ("bin/../share/vellorin"), then the build tree's link beside
// the executable.
TEST(ResourceBundle, CandidatesStartWithTheEnvironmentThenRelativeToTheExecutable) {
    const QStringList candidates = Bundle::candidateFolders();
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(candidates.at(0), qEnvironmentVariable("VELLORIN_RESOURCES_DIR"));
    // On Linux /proc/self/exe links to the running program, and section() drops the last part of
    // its path: /build/bin/tests becomes /build/bin. cleanPath then resolves the "..", which gives
    // /build/share/vellorin.
    const QString executableFolder = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(u'/', 0, -2);
    EXPECT_EQ(candidates.at(1), QDir::cleanPath(executableFolder + QStringLiteral("/../share/vellorin")));
    EXPECT_EQ(candidates.at(2), executableFolder + QStringLiteral("/resources"));
    EXPECT_EQ(Bundle::module().path(), QFileInfo(qEnvironmentVariable("VELLORIN_RESOURCES_DIR")).absoluteFilePath());
}

// A broken installation is no crash: the program names the folders it looked in and exits with status 2.
TEST(ResourceBundleDeathTest, MissingBundleNamesWhereItLookedAndExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, so the bundle is looked up anew
    // The variable is changed in the child only, so other tests keep theirs. The lookup fails only
    // if the other candidates are absent too, so neither ../share/vellorin nor resources may exist
    // relative to the test program's folder. The pattern also fixes the order in which the folders
    // are named.
    EXPECT_EXIT(
        {
            qputenv("VELLORIN_RESOURCES_DIR", "/nonexistent/vellorin-resources");
            Bundle::module();
        },
        testing::ExitedWithCode(2),
        "unable to find bundle named Pellix_PellixKit(.|\n)*/nonexistent/vellorin-resources\n(.|\n)*/share/vellorin\n");
}

TEST(KitExtensions, FileSystemPathString) {
    EXPECT_EQ(fileSystemPathString(QUrl::fromLocalFile(QStringLiteral("/Volumes/CARD/A001.MP4"))),
              QStringLiteral("/Volumes/CARD/A001.MP4"));
    // The slash at the end of a folder address is dropped. Addresses that are not local files, and
    // empty ones, give an empty string.
    EXPECT_EQ(fileSystemPathString(QUrl(QStringLiteral("file:///Volumes/CARD/"))), QStringLiteral("/Volumes/CARD"));
    EXPECT_EQ(fileSystemPathString(QUrl(QStringLiteral("https://example.com/a"))), QString());
    EXPECT_EQ(fileSystemPathString(QUrl()), QString());
}

TEST(KitExtensions, MakeMissingDirectories) {
    QTemporaryDir root;
    // A file address creates its folder, not a folder named like the file.
    makeMissingDirectories(QUrl::fromLocalFile(root.filePath(QStringLiteral("a/b/clip.json"))));
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("a/b"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("a/b/clip.json"))));
    // A folder address creates the folder itself; an existing one is no error.
    makeMissingDirectories(QUrl::fromLocalFile(root.filePath(QStringLiteral("c/d/"))));
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("c/d"))).isDir());
    EXPECT_NO_THROW(makeMissingDirectories(QUrl::fromLocalFile(root.filePath(QStringLiteral("c/d/")))));

    // A regular file stands where a folder would be needed, so file/sub cannot be created whatever
    // the permissions are.
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        makeMissingDirectories(QUrl::fromLocalFile(root.filePath(QStringLiteral("file/sub/x.txt"))));
        FAIL() << "expected FileSystemError";
    } catch (const FileSystemError& e) {
        EXPECT_TRUE(e.error().localizedDescription().contains(QStringLiteral("could not be created")));
    }
}
