#include <gtest/gtest.h>

#include <QLoggingCategory>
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
