/*
 * Checks the environment a test executable sees, first in the current process and then in a child
 * run of the same executable.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

using namespace TestSupport;

TEST(TestMain, GivesTheResourcesAndTheSharedMediaFolder) {
    EXPECT_TRUE(QFileInfo(QDir(resourcesDir()).filePath("vellorin.metadatalookup")).isFile())
        << resourcesDir().toStdString();
    EXPECT_FALSE(qEnvironmentVariable("VELLORIN_TEST_MEDIA_DIR").isEmpty());
    EXPECT_EQ(qEnvironmentVariable("QT_QPA_PLATFORM"), "offscreen");
    EXPECT_FALSE(qEnvironmentVariable("VELLORIN_CONFIG_DIR").isEmpty());
}

// A test executable started by hand, from another folder and without CTest's environment, finds the same.
TEST(TestMain, ExecutableRunsOnItsOwn) {
    // With -i the child inherits no variables and gets only PATH, so the ones checked above must
    // be set inside the child itself. The filter leaves this test out, which keeps the child from
    // starting another.
    const ProcessResult run =
        runProcess(QStringLiteral("/usr/bin/env"),
                   {"-i", "-C", QDir::rootPath(), "PATH=/usr/bin:/bin", QCoreApplication::applicationFilePath(),
                    "--gtest_filter=TestMain.GivesTheResourcesAndTheSharedMediaFolder"},
                   60000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.standardOutput.toStdString() << run.standardError.toStdString();
    // A filter that matches nothing can also exit with 0, so the count shows the test really ran.
    EXPECT_TRUE(run.standardOutput.contains("[  PASSED  ] 1 test.")) << run.standardOutput.toStdString();
}
