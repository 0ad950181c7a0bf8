// The thread sanitizer's suppressions keep FFmpeg's own hand-overs quiet but not races of ours on FFmpeg's
// threads: a child process races in the get_buffer2 callback that FFmpeg's decoding threads call, and the
// race is reported.
#include <gtest/gtest.h>

#include "tests/support/Process.h"

TEST(ThreadSanitizer, RaceInOurCodeOnFFmpegThreadsIsReported) {
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "only meaningful in a ThreadSanitizer build";
#else
    const QByteArray saved = qgetenv("TSAN_OPTIONS");
    qputenv("TSAN_OPTIONS",
            "halt_on_error=1:exitcode=66:ignore_noninstrumented_modules=1:suppressions=" TSAN_SUPPRESSIONS);
    const TestSupport::ProcessResult run =
        TestSupport::runProcess(QStringLiteral(RACY_CALLBACK_CHILD), QStringList{}, 120000);
    qputenv("TSAN_OPTIONS", saved);
    EXPECT_EQ(run.exitCode, 66) << run.standardOutput.toStdString() << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.contains("WARNING: ThreadSanitizer: data race")) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.contains("racyGetBuffer")) << run.standardError.toStdString();
#endif
}
