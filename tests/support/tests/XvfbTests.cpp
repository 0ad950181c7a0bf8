/*
 * Starts a private X server, queries its screen size with and without its cookie, then checks that
 * the process ended with the helper's scope.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/Process.h"
#include "tests/support/Xvfb.h"

using namespace TestSupport;

namespace {

ProcessResult askDisplay(const QString& display, const QString& authority) {
    return runProcess(QStringLiteral("/usr/bin/env"),
                      {"DISPLAY=" + display, "XAUTHORITY=" + authority, "xdotool", "getdisplaygeometry"}, 30000);
}

}  // namespace

// The private server answers only clients with its cookie, and is gone with the helper.
TEST(Xvfb, ServesOnlyItsOwnClientsUntilStopped) {
    pid_t pid = -1;
    {
        const Xvfb xvfb;
        ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
        EXPECT_TRUE(xvfb.display().startsWith(':'));
        const ProcessResult allowed = askDisplay(xvfb.display(), xvfb.authorityFile());
        EXPECT_EQ(allowed.exitCode, 0) << allowed.standardError.toStdString();
        EXPECT_EQ(allowed.standardOutput.trimmed(), "1280 800");
        // /dev/null supplies no cookie, so the query that just succeeded must now fail.
        EXPECT_NE(askDisplay(xvfb.display(), QStringLiteral("/dev/null")).exitCode, 0);
        pid = xvfb.pid();
    }
    // Signal 0 delivers nothing and only probes the pid. A zombie would still be found, so an exit
    // without a wait fails here.
    EXPECT_NE(::kill(pid, 0), 0);  // stopped and reaped
}
