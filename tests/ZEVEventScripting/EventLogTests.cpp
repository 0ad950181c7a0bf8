/*
 * Checks the text log on real files: the form of an entry, the cut at the size limit, and what
 * survives deletion, earlier content and concurrent writers. A log made for the name "Test" writes
 * to "Test/Event Log/TestEvents.log" below the given folder, and the tests read that file back
 * rather than trust the object. Prebuilt old logs of an exact length bring the text to the edge of
 * the limit. The last test uses the process-wide log and expects it under the folder named by
 * VELLORIN_DATA_DIR.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "ScriptingTestSupport.h"
#include "ZEVEventScripting/EventLog.h"

using namespace ZEVEventScripting;
using namespace ScriptingTestSupport;
using TLVSystemServicesInjection::FileManager;

namespace {

constexpr qsizetype kMax = EventLog::maximumSize;
// "dd/MM/yyyy, HH:mm:ss - " and the line feed after the message.
constexpr qsizetype kEntryOverhead = 20 + 3 + 1;

class EventLogTest : public ::testing::Test {
protected:
    QString logPath() const { return support.filePath("Test/Event Log/TestEvents.log"); }
    std::shared_ptr<EventLog> makeLog() {
        return EventLog::make(FileManager::defaultManager(), support.path(), QStringLiteral("Test"));
    }

    QTemporaryDir support;
};

// An old log: a first entry, then a second one padded so that the whole text has `size` characters.
QByteArray oldLog(qsizetype size) {
    // The first entry has 30 characters (20 date, 3 separator, 5 message, 2 line feeds) and the
    // head of the second also 30, so the padding is size - 62 and size must not be smaller than
    // that. The text is plain ASCII, which keeps bytes and characters equal.
    const QByteArray first = "01/01/2020, 00:00:00 - first\n\n";
    const QByteArray head = "01/01/2020, 00:00:01 - second ";
    return first + head + QByteArray(size - first.size() - head.size() - 2, 'x') + "\n\n";
}

}  // namespace

TEST_F(EventLogTest, EntryIsTheDateThenTheMessageAndALineFeed) {
    const auto log = makeLog();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(QFileInfo(logPath()).isFile());  // made empty at once
    log->add(QStringLiteral("A"));
    const QString text = readFile(logPath());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^") + kDatePattern + QStringLiteral(" - A\\n$")).match(text).hasMatch())
        << text.toStdString();
    // The text held by the object and the file must agree after an entry is added.
    EXPECT_EQ(log->log(), text);
}

TEST_F(EventLogTest, DateFormIsTheSameInEveryLocale) {
    // The default locale is shared by the whole process, so it is put back before anything is
    // compared.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Day 15 cannot be a month, so a swapped order would show, and the single-digit hour and
    // minute show the zero padding.
    const QString german = EventLog::formattedDate(QDateTime(QDate(2026, 12, 15), QTime(6, 5, 31)));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString american = EventLog::formattedDate(QDateTime(QDate(2026, 12, 15), QTime(6, 5, 31)));
    QLocale::setDefault(saved);
    EXPECT_EQ(german, QStringLiteral("15/12/2026, 06:05:31"));
    EXPECT_EQ(american, german);
}

TEST_F(EventLogTest, CutAtExactlyTheMaximumAndOneMore) {
    struct Case {
        QString message;
        bool cut;
    };
    for (const Case& c : {Case{QStringLiteral("A"), false}, Case{QStringLiteral("AB"), true}}) {
        QTemporaryDir folder;
        // Leaves room for exactly 25 characters. "A" takes 24 + 1 = 25 and reaches the maximum
        // without a cut; "AB" takes 26, one too many, and costs the oldest entry.
        writeFile(folder.filePath("Test/Event Log/TestEvents.log"), oldLog(kMax - kEntryOverhead - 1));
        const auto log = EventLog::make(FileManager::defaultManager(), folder.path(), QStringLiteral("Test"));
        log->add(c.message);
        const QString text = readFile(folder.filePath("Test/Event Log/TestEvents.log"));
        if (!c.cut) {
            EXPECT_EQ(text.size(), kMax);
            EXPECT_TRUE(text.startsWith(QStringLiteral("01/01/2020, 00:00:00 - first\n")));
        } else {
            // The first entry goes whole; the kept text starts with the line feed before the second.
            EXPECT_TRUE(text.startsWith(QStringLiteral("\n01/01/2020, 00:00:01 - second x")));
            EXPECT_LE(text.size(), kMax);
            EXPECT_TRUE(text.endsWith(QStringLiteral(" - AB\n")));
        }
    }
}

TEST_F(EventLogTest, SizeIsCountedInUserPerceivedCharacters) {
    // Each "é" below is two UTF-16 units but one character: the text is within the maximum.
    const QString combining = QStringLiteral("e\u0301");
    // kMax - 1000 plain characters plus 1000 combined ones make kMax characters but kMax + 1000
    // UTF-16 units. A limit applied to size() would cut here; counted as characters the text just
    // fits, and the "!" added below tips it over.
    QString text = QString::fromUtf8(oldLog(kMax - 1000)) + combining.repeated(1000);
    EXPECT_GT(text.size(), kMax);
    EXPECT_EQ(EventLog::truncated(text), text);
    text += QLatin1Char('!');
    EXPECT_TRUE(EventLog::truncated(text).startsWith(QStringLiteral("\n01/01/2020, 00:00:01")));
}

TEST_F(EventLogTest, OneHugeEntryStaysWholeUntilTheNextEntryDropsIt) {
    const auto log = makeLog();
    log->add(QStringLiteral("small"));
    const QString huge(kMax + 100, QLatin1Char('h'));
    log->add(huge);
    // Both entries stay although the text is past the limit, since the huge one alone is longer
    // than the limit. The next entry then gives the cut a place to start, and everything before it
    // goes.
    EXPECT_EQ(messagesOf(readFile(logPath())), (QStringList{"small\n", huge + "\n"}));

    log->add(QStringLiteral("next"));
    const QString text = readFile(logPath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\n") + kDatePattern + QStringLiteral(" - next\\n$"))
                    .match(text)
                    .hasMatch());
}

TEST_F(EventLogTest, DeletedFileIsWrittenAgainWithTheWholeLog) {
    const auto log = makeLog();
    log->add(QStringLiteral("one"));
    // With the file gone, "one" can come back only from the text the log keeps in memory.
    ASSERT_TRUE(QFile::remove(logPath()));
    log->add(QStringLiteral("two"));
    EXPECT_EQ(messagesOf(readFile(logPath())), (QStringList{"one\n", "two\n"}));
}

TEST_F(EventLogTest, ExistingTextIsKeptAndEntriesFromManyThreadsStayWhole) {
    // Written before the log is made, so that it counts as earlier content. The two bytes of the
    // accented letter must be read as UTF-8 and come back as one character.
    writeFile(logPath(), "01/01/2020, 00:00:00 - caf\xc3\xa9\n");
    const auto log = makeLog();
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 10; ++i) log->add(QStringLiteral("writer %1 entry %2").arg(t).arg(i));
        });
    }
    // The threads use log by reference, so they must end before the file is read and log goes out
    // of scope.
    for (std::thread& writer : writers) writer.join();
    const QStringList messages = messagesOf(readFile(logPath()));
    // One earlier entry plus 8 writers with 10 entries each. The order among writers is left open;
    // the pattern below merely rejects mixed or torn entries.
    ASSERT_EQ(messages.size(), 81);
    EXPECT_EQ(messages.first(), QStringLiteral("caf\u00e9\n"));
    for (const QString& message : messages.mid(1)) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^writer \\d entry \\d\\n$")).match(message).hasMatch());
    }
}

TEST_F(EventLogTest, MissingApplicationSupportFolderIsCreatedOrReported) {
    EXPECT_EQ(EventLog::make(FileManager::defaultManager(), std::nullopt, QStringLiteral("Test")), nullptr);

    const QString missing = support.filePath("not/yet/there");
    EXPECT_NE(EventLog::make(FileManager::defaultManager(), missing, QStringLiteral("Test")), nullptr);
    EXPECT_TRUE(QFileInfo(missing + "/Test/Event Log").isDir());

    // A regular file stands where the folder should be, so creation has to fail; make() then
    // returns null and says why on standard error.
    writeFile(support.filePath("plain"), "x");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(EventLog::make(FileManager::defaultManager(), support.filePath("plain"), QStringLiteral("Test")),
              nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Event log: the folder could not be created"),
              std::string::npos);
}

TEST_F(EventLogTest, SharedLogLivesInTheApplicationsFolderUnderApplicationSupport) {
    const auto log = EventLog::shared();
    ASSERT_NE(log, nullptr);
    const QString name = EventLog::appName();
    EXPECT_EQ(log->logURL().toLocalFile(),
              qEnvironmentVariable("VELLORIN_DATA_DIR") + "/" + name + "/Event Log/" + name + "Events.log");
    // Repeated calls hand out the same object, so users of the shared log write through one
    // instance.
    EXPECT_EQ(EventLog::shared(), log);
}
