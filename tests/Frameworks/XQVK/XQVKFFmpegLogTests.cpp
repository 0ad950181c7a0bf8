// FFmpeg's log lines go to the program's one log sink on standard error, under its threshold.
#include <gtest/gtest.h>

#include <string>

#include "Frameworks/XQVK/XQVKFFmpegBridge.h"
#include "tests/support/ScopedLogThreshold.h"

namespace {

struct Captured {
    std::string out;
    std::string err;
};

template <typename F>
Captured captured(F&& call) {
    // Both captures must be running before the call. Fetching the text ends a capture, so each
    // call of this helper starts afresh.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    Captured result;
    result.err = testing::internal::GetCapturedStderr();
    result.out = testing::internal::GetCapturedStdout();
    return result;
}

}  // namespace

TEST(FFmpegLog, LinesFollowTheSinksThresholdOnStandardErrorOnly) {
    // Has to come before the av_log calls, whose lines are expected in the sink's own format.
    XQVKConfigureFFmpegLogging();
    {
        TestSupport::ScopedLogThreshold threshold(Platform::LogSeverity::warning);
        const Captured run = captured([] {
            av_log(nullptr, AV_LOG_INFO, "an-info-line\n");
            // The 24 is passed as an argument, so finding it in the output shows that the format
            // string was expanded.
            av_log(nullptr, AV_LOG_WARNING, "a-warning-line %d\n", 24);
            av_log(nullptr, AV_LOG_ERROR, "an-error-line\n");
        });
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find("an-info-line"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(" warning ffmpeg a-warning-line 24\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(" error ffmpeg an-error-line\n"), std::string::npos) << run.err;
    }
    {
        // The same severity that passed above is now below the threshold and must vanish.
        TestSupport::ScopedLogThreshold threshold(Platform::LogSeverity::error);
        const Captured run = captured([] { av_log(nullptr, AV_LOG_WARNING, "a-quiet-warning\n"); });
        EXPECT_EQ(run.err.find("a-quiet-warning"), std::string::npos) << run.err;
    }
}

TEST(FFmpegLog, ErrorsStayAvailableToTheCallerWhateverTheThreshold) {
    XQVKConfigureFFmpegLogging();
    TestSupport::ScopedLogThreshold threshold(Platform::LogSeverity::critical);
    // Empties the kept message first, so that a line from earlier work cannot satisfy the check
    // below.
    XQVKClearFFmpegMessage();
    const Captured run = captured([] { av_log(nullptr, AV_LOG_ERROR, "the reason it failed\n"); });
    // The message is kept without its final newline, even though the threshold stops the line from
    // being printed.
    EXPECT_EQ(XQVKLastFFmpegMessage(), "the reason it failed");
    EXPECT_EQ(run.err, "");
}
