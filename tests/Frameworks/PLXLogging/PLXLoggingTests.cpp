/*
 * Exercises the logging macros from three sides: which of the four call sites emit at a numeric
 * level, what a line looks like and which stream it lands on, and how the level moves the platform
 * sink's threshold. The tests share one level, so each saves it before its first change and puts
 * it back at its end.
 */
#include <gtest/gtest.h>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/LogSink.h"
#include "tests/support/ScopedLogThreshold.h"

namespace {

// Which of the four guarded call sites emit (and evaluate their arguments) at a level.
std::array<bool, 4> emittedAt(unsigned level) {
    PLXLogging::setLogLevel(level);
    std::array<bool, 4> built{};
    // Runs only if the macro evaluates its argument, so the array records evaluation and not
    // printed output.
    auto note = [&](int i) {
        built[i] = true;
        return QStringLiteral("line %1").arg(i);
    };
    PLXLogError(note(0));
    PLXLogWarning(note(1));
    PLXLogInfo(note(2));
    PLXLogDetail(note(3));
    return built;
}

}  // namespace

TEST(PLXLogging, ThresholdsGuardEachCallSite) {
    struct Case {
        unsigned level;
        std::array<bool, 4> emitted;  // error, warning, info, detail
    };
    // Call sites open at 3, 5, 7 and 9; a level in between acts like the one below it, so 4 still
    // gives errors only.
    const Case cases[] = {
        {0, {false, false, false, false}}, {2, {false, false, false, false}}, {3, {true, false, false, false}},
        {4, {true, false, false, false}},  {5, {true, true, false, false}},   {7, {true, true, true, false}},
        {8, {true, true, true, false}},    {9, {true, true, true, true}},
    };
    const unsigned saved = PLXLogging::logLevel();
    for (const Case& c : cases) EXPECT_EQ(emittedAt(c.level), c.emitted) << "level " << c.level;
    PLXLogging::setLogLevel(saved);
}

TEST(PLXLogging, WritesTaggedLinesToStandardErrorOnly) {
    const unsigned saved = PLXLogging::logLevel();
    PLXLogging::setLogLevel(7);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    PLXLogInfo("AudioConverter Output err %i %s", -50, "fmt?");
    PLXLogError(QStringLiteral("plain text"));
    // Both captures end before the first expectation, so failure messages are not swallowed.
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    PLXLogging::setLogLevel(saved);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("[PLXLoggingTests.cpp:"), std::string::npos) << err;
    EXPECT_NE(err.find("AudioConverter Output err -50 fmt?"), std::string::npos) << err;
    EXPECT_NE(err.find("plain text"), std::string::npos) << err;
}

TEST(PLXLogging, LevelSetsTheSinksThresholdForEveryLogger) {
    using Platform::LogSeverity;
    // Guarded apart from the level, because setLogLevel changes the sink's threshold too.
    TestSupport::ScopedLogThreshold restoreThreshold(Platform::logThreshold());
    const unsigned saved = PLXLogging::logLevel();
    const std::pair<unsigned, LogSeverity> cases[] = {
        {3, LogSeverity::error}, {5, LogSeverity::warning}, {7, LogSeverity::info}, {9, LogSeverity::debug}};
    for (const auto& [level, severity] : cases) {
        PLXLogging::setLogLevel(level);
        EXPECT_EQ(Platform::logThreshold(), severity) << "level " << level;
    }
    PLXLogging::setLogLevel(saved);
}
