/*
 * Checks how shell commands are prepared, run and reported. Two static helpers that build the
 * argument list and the search path are tested with tables, without starting a process. The other
 * tests run real programs and look at the trimmed output, the error raised on failure and the
 * lines sent to a logger. Since PATH, other environment variables and the current folder belong to
 * the whole process, tests that change them put them back for those that follow.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <QTemporaryDir>
#include <optional>
#include <sstream>

#include "TLVSystemServicesInjection/Services/Shell.h"

using TLVSystemServicesInjection::Shell;
using TLVSystemServicesInjection::ShellError;
using TLVSystemServicesInjection::ShellOutput;

namespace {

// Sets PATH for one test and puts the old value back.
class ScopedPath {
public:
    // Nothing unsets PATH.
    explicit ScopedPath(const std::optional<QByteArray>& value)
        : had_(qEnvironmentVariableIsSet("PATH")), old_(qgetenv("PATH")) {
        // An empty optional removes the variable, which differs from setting it to empty text. The
        // old value was saved by the member initialisers before this point.
        if (value) {
            qputenv("PATH", *value);
        } else {
            qunsetenv("PATH");
        }
    }
    ~ScopedPath() {
        if (had_) {
            qputenv("PATH", old_);
        } else {
            qunsetenv("PATH");
        }
    }

private:
    // Needed beside the old value because qgetenv returns empty bytes both for an unset variable
    // and for an empty one.
    bool had_;
    QByteArray old_;
};

// Runs a command that is expected to fail and returns the text of its error. A command that
// succeeds is recorded as a test failure, and the empty text is then just a placeholder.
QString failureText(const QString& command) {
    try {
        Shell().execute(command);
    } catch (const ShellError& error) {
        return error.localizedDescription();
    }
    ADD_FAILURE() << "the command did not fail: " << command.toStdString();
    return QString();
}

}  // namespace

TEST(ShellTests, BashGetsDashCInFrontUnlessItIsAlreadyFirst) {
    const QString bash = QStringLiteral("/bin/bash");
    struct Case {
        QString launchPath;
        QStringList arguments;
        QStringList expected;
    };
    // The rule applies to the exact path /bin/bash, so a bash elsewhere gets its arguments
    // unchanged. The comparison respects case: "-C" is a different option, and "-c" still goes in
    // front of it.
    const Case cases[] = {
        {bash, {"-c", "echo hi"}, {"-c", "echo hi"}},
        {bash, {"echo hi"}, {"-c", "echo hi"}},
        {bash, {}, {"-c"}},
        {bash, {"-C", "x"}, {"-c", "-C", "x"}},
        {"/usr/bin/osascript", {"-e", "say"}, {"-e", "say"}},
        {"/usr/local/bin/bash", {"echo hi"}, {"echo hi"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shell::childArguments(c.launchPath, c.arguments), c.expected) << c.arguments.join(' ').toStdString();
    }
}

TEST(ShellTests, ChildSearchPathHasNoEmptyOrRelativeEntryAndKeepsTheSystemFolders) {
    const QString system = QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin");
    const QString front = QStringLiteral("/usr/local/bin:/opt/homebrew/bin");
    struct Case {
        QString inherited;
        QString expected;
    };
    // The result is the front folders, then the usable inherited ones, then the system folders,
    // with repeats left out. In the last row /usr/local/bin is already in front, /bin and /usr/bin
    // keep their inherited order, and /usr/sbin and /sbin are appended.
    const Case cases[] = {
        {"", front + ":" + system},
        {"/a:/b", front + ":/a:/b:" + system},
        {"/a::/b:", front + ":/a:/b:" + system},
        {":.:bin:/a", front + ":/a:" + system},
        {"/bin:/usr/local/bin:/usr/bin", front + ":/bin:/usr/bin:/usr/sbin:/sbin"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shell::childSearchPath(c.inherited), c.expected) << c.inherited.toStdString();
}

TEST(ShellTests, ChildEnvironmentHoldsOnlyThePath) {
    // The empty entry and the "." must be dropped from the child's path, while /usr/bin and /bin
    // take their place behind the front folders.
    const ScopedPath path("/usr/bin::/bin:.");
    // A marker in the parent's environment. The env program prints what it received, so comparing
    // its whole output shows that neither this variable nor another one got through.
    qputenv("VELLORIN_SHELL_TEST_SECRET", "x");
    const ShellOutput output = Shell().task(QStringLiteral("/usr/bin/env"), {}, nullptr);
    qunsetenv("VELLORIN_SHELL_TEST_SECRET");
    EXPECT_EQ(output.standardOut,
              QStringLiteral("PATH=/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin"));
}

TEST(ShellTests, WithoutAnInheritedPathCommonToolsAreStillFound) {
    // Unsets PATH altogether, so the child depends on the built-in folders. The expected answer
    // assumes that the first env found is the one in /usr/bin.
    const ScopedPath path(std::nullopt);
    EXPECT_EQ(Shell().execute(QStringLiteral("which env")).standardOut, QStringLiteral("/usr/bin/env"));
}

TEST(ShellTests, OutputIsTrimmedAndStandardErrorAloneDoesNotFail) {
    // Surrounding white space is removed at both ends: the two leading spaces as well as the
    // closing line feeds.
    EXPECT_EQ(Shell().execute(QStringLiteral("printf '  word\\n\\n'")).standardOut, QStringLiteral("word"));
    // The exit status decides about failure, and echo leaves 0 whatever it writes to standard
    // error.
    const ShellOutput output = Shell().execute(QStringLiteral("echo warning >&2"));
    EXPECT_EQ(output.standardOut, QString());
    EXPECT_EQ(output.standardError, QStringLiteral("warning"));
}

TEST(ShellTests, FailingChildGivesStandardOutputLineFeedStandardError) {
    EXPECT_EQ(failureText(QStringLiteral("echo out; echo err >&2; exit 1")), QStringLiteral("out\nerr"));
    // The line feed between the two outputs stays even when both are empty.
    EXPECT_EQ(failureText(QStringLiteral("exit 3")), QStringLiteral("\n"));
    // Here $$ is the shell's own process number, so the shell dies from a signal instead of
    // exiting. That counts as failure, and what it had written before is kept.
    EXPECT_EQ(failureText(QStringLiteral("echo dying; kill -KILL $$")), QStringLiteral("dying\n"));
}

TEST(ShellTests, InvalidUTF8CountsAsEmpty) {
    // The octal bytes 377 and 376 cannot occur in UTF-8. The whole output is dropped, including
    // the readable "abc", and the command still counts as successful.
    EXPECT_EQ(Shell().execute(QStringLiteral("printf '\\377\\376abc'")).standardOut, QString());
}

TEST(ShellTests, LaunchPathIsNeverLookedUpInPath) {
    QTemporaryDir empty;
    const QString saved = QDir::currentPath();
    // Moves to an empty folder so that a bare "env" cannot be found relative to the current one
    // either; /usr/bin/env exists, but PATH must not be consulted.
    ASSERT_TRUE(QDir::setCurrent(empty.path()));
    EXPECT_THROW(Shell().task(QStringLiteral("env"), {}, nullptr), ShellError);
    // Restored before the temporary folder is deleted at the end of the test.
    QDir::setCurrent(saved);
    EXPECT_THROW(Shell().task(QStringLiteral("/nonexistent/program"), {}, nullptr), ShellError);
}

TEST(ShellTests, ChildWritingTenMegabytesToBothPipesDoesNotBlock) {
    // Standard error is filled first: a reader that waited on standard output alone would never see it end.
    const qsizetype size = 10 * 1024 * 1024;
    // The first arg call fills both %1 places with the size, the second fills %2 with the exit
    // status. Since head delivers zero bytes, tr turns them into letters that tell the two streams
    // apart.
    const QString write =
        QStringLiteral("head -c %1 /dev/zero | tr '\\0' e >&2; head -c %1 /dev/zero | tr '\\0' o; exit %2");
    const ShellOutput output = Shell().execute(write.arg(size).arg(0));
    EXPECT_EQ(output.standardOut, QString(size, QLatin1Char('o')));
    EXPECT_EQ(output.standardError, QString(size, QLatin1Char('e')));

    // The same volume with exit status 1: the error text must carry both outputs in full, joined
    // by one line feed.
    const QString failure = failureText(write.arg(size).arg(1));
    EXPECT_EQ(failure, QString(size, QLatin1Char('o')) + QLatin1Char('\n') + QString(size, QLatin1Char('e')));
}

TEST(ShellTests, LoggerSeesTheCommandAndBothFailureLines) {
    std::ostringstream lines;
    auto logger =
        std::make_shared<spdlog::logger>("shell-test", std::make_shared<spdlog::sinks::ostream_sink_mt>(lines));
    // Level and message alone, without a time, so that the lines can be compared as exact text.
    logger->set_pattern("%l %v");
    logger->set_level(spdlog::level::info);

    Shell().execute(QStringLiteral("echo hi"), logger);
    // A successful run logs the full command line, including the added -c, but not the output
    // "hi".
    EXPECT_EQ(lines.str(), "info Executing shell command: /bin/bash -c echo hi\n");

    // Empties the buffer so that the next comparison sees just the lines of the next command.
    lines.str("");
    EXPECT_THROW(Shell().execute(QStringLiteral("echo a; echo b >&2; exit 1"), logger), ShellError);
    // The same failure text, "a", line feed, "b", appears in two warnings with different openings.
    EXPECT_EQ(lines.str(),
              "info Executing shell command: /bin/bash -c echo a; echo b >&2; exit 1\n"
              "warning Process Error Output: a\nb\n"
              "warning ERROR: a\nb\n");

    lines.str("");
    // At this level both the info and the warning lines are filtered out, yet the exception must
    // still be thrown.
    logger->set_level(spdlog::level::err);
    EXPECT_THROW(Shell().execute(QStringLiteral("exit 1"), logger), ShellError);
    EXPECT_EQ(lines.str(), "");
}
