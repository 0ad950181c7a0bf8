#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <algorithm>
#include <string>

#include "Platform/LogSink.h"
#include "tests/support/ScopedLogThreshold.h"

using namespace Platform;

namespace {

// Qt's messages reach the sink for the length of a scope; Qt's own handler comes back after.
class RoutedQtMessages {
public:
    RoutedQtMessages() { routeQtMessagesToLog(); }
    ~RoutedQtMessages() { qInstallMessageHandler(nullptr); }
};

Q_LOGGING_CATEGORY(testCategory, "vellorin.test")

}  // namespace

TEST(LogSink, QtMessagesFollowTheThresholdOnStandardErrorOnly) {
    RoutedQtMessages routed;
    TestSupport::ScopedLogThreshold threshold(LogSeverity::warning);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    qInfo("an-info-line");
    qWarning("a-warning-line %d", 5);
    qCritical("a-critical-line");
    qCWarning(testCategory, "a-categorised-line");
    setLogThreshold(LogSeverity::error);
    qWarning("a-warning-above-the-threshold");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.find("an-info-line"), std::string::npos) << err;
    EXPECT_NE(err.find(" warning qt a-warning-line 5\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" error qt a-critical-line\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" warning qt [vellorin.test] a-categorised-line\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("a-warning-above-the-threshold"), std::string::npos) << err;
}

TEST(LogSink, ThresholdOrdersTheSeverities) {
    TestSupport::ScopedLogThreshold threshold(LogSeverity::warning);
    EXPECT_FALSE(isLogged(LogSeverity::debug));
    EXPECT_FALSE(isLogged(LogSeverity::info));
    EXPECT_TRUE(isLogged(LogSeverity::warning));
    EXPECT_TRUE(isLogged(LogSeverity::critical));
}

// Values from outside (a clip name from a card's XML, a file name) may hold line breaks or a terminal's escape
// sequences: a log line stays one line, and a reader of standard error never sees a line it did not write.
TEST(LogSink, ALineBuiltFromANameWithALineBreakStaysOneLine) {
    EXPECT_EQ(escapedLogText("plain text, é"), "plain text, é");
    EXPECT_EQ(escapedLogText("a\nb\rc\td"), "a\\nb\\rc\\td");
    constexpr char kControls[] = "nul\0esc\x1b[2Jdel\x7f";
    EXPECT_EQ(escapedLogText(std::string_view(kControls, sizeof kControls - 1)), "nul\\x00esc\\x1b[2Jdel\\x7f");
    EXPECT_EQ(escapedLogText("csi \xc2\x9b end"), "csi \\u009b end");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    writeLogLine(QByteArray("span missing: expected [\"0001AB\nSTATUS: {\\\"clip\\\": \\\"forged\\\"}\"]\n"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.ends_with("span missing: expected [\"0001AB\\nSTATUS: {\\\"clip\\\": \\\"forged\\\"}\"]\n")) << err;
}
