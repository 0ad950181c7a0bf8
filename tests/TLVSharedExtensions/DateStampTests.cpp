/*
 * Checks the date formatters, isToday, relativeToNow and Double::minutes under chosen time zones
 * and locales instead of the machine's own. For the locale, one test starts this same program
 * again with LC_ALL and a probe variable set, and that variable turns LocaleProbe, otherwise
 * skipped, into the test that does the checking. Time zones change within a process, through a
 * guard that sets TZ and later puts it back. The other tests compare phrases with a fixed
 * reference, go to the ends of QDateTime's range and ask for the formatters from several threads.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <ctime>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "TLVSharedExtensions/DateStamps.h"
#include "tests/support/NumericLocale.h"
#include "tests/support/Process.h"
#include "tests/support/QtPrinters.h"

using namespace TLVSharedExtensions;

namespace {

// Both with a half-hour offset; St. John's also keeps summer time.
const char* const kZones[] = {"Asia/Kolkata", "America/St_Johns"};
// Set in the process that checks the stamps in the locale it was started with (LC_ALL).
const char* const kLocaleProbe = "VELLORIN_DATE_STAMP_PROBE";

// Sets an environment variable for as long as the object lives and then restores what was there.
// The change holds for the whole process and is inherited by child processes started meanwhile.
// tzset() follows each change, so that the C library reads TZ anew.
class ScopedEnvironment {
public:
    // The initialisers read the old value and whether there was one; this must happen before the
    // body overwrites the variable.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), saved_(qgetenv(name)), wasSet_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
        ::tzset();
    }
    ~ScopedEnvironment() {
        // qgetenv() gives an empty array both for an empty and for an unset variable. For TZ the
        // two differ: unset means the system's zone, so the variable has to be removed again, not
        // set to nothing.
        if (wasSet_) {
            qputenv(name_, saved_);
        } else {
            qunsetenv(name_);
        }
        ::tzset();
    }
    // A copy would restore the old value a second time, possibly while another guard is in force.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the guard; the callers pass literals and
    // a constant.
    const char* name_;
    QByteArray saved_;
    bool wasSet_;
};

// Carries no zone of its own, so the moment it means depends on TZ. Call it while the guard for
// the wanted zone is alive.
QDateTime local(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// What a check about "today" sees, taken again should the day change while it looks.
template <typename Check>
void onOneDay(Check check) {
    for (int tries = 0; tries < 2; ++tries) {
        const QDate day = QDate::currentDate();
        // Gets the day read beforehand, the same one the comparison below uses to see whether
        // midnight has passed.
        check(day);
        if (QDate::currentDate() == day) return;
    }
}

}  // namespace

// Run by InTheUsersLocaleAndZone in a process started with LC_ALL set, in two zones one after the other.
TEST(DateStamps, LocaleProbe) {
    const QByteArray locale = qgetenv(kLocaleProbe);
    if (locale.isEmpty()) GTEST_SKIP() << "run by InTheUsersLocaleAndZone in a process of its own";
    const bool german = locale.startsWith("de_DE");
    // Stops at once if LC_ALL did not reach Qt, before the comparisons that depend on the
    // language.
    ASSERT_EQ(QLocale().name(), german ? "de_DE" : "en_US");

    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        const ScopedEnvironment inZone("TZ", zone);
        const int offset = QDateTime::currentDateTime().offsetFromUtc();
        if (QByteArray(zone) == "Asia/Kolkata") {
            // 5 hours and 30 minutes: 5 * 3600 + 30 * 60 = 19800 seconds.
            ASSERT_EQ(offset, 19800);
        } else {
            // St. John's is 3:30 behind UTC in winter (-12600) and 2:30 in summer (-9000); which
            // one holds depends on the day the test runs.
            ASSERT_TRUE(offset == -12600 || offset == -9000) << offset;
        }

        // Month, day, minute and second have one digit each, so a missing leading zero shows in
        // the stamps; the hour 14 shows a 12-hour clock.
        const QDateTime sample = local(2024, 3, 5, 14, 7, 9);
        EXPECT_EQ(DateFormatter::dateStamp().string(sample), "20240305");
        EXPECT_EQ(DateFormatter::timeStamp().string(sample), "140709");
        EXPECT_EQ(DateFormatter::copyTimeStamp().string(sample), "240305-140709");
        EXPECT_EQ(DateFormatter::logTimeStamp().string(sample), "20240305");
        EXPECT_EQ(DateFormatter::longPrettyDate().string(sample), german ? "5 März 2024" : "5 March 2024");
        // By ISO weeks this day already belongs to 2025, so a stamp built on the week's year would
        // begin with 25.
        EXPECT_EQ(DateFormatter::copyTimeStamp().string(local(2024, 12, 31, 23, 59, 59)), "241231-235959");
        // A moment given in UTC is shown in the user's zone.
        const QDateTime instant(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc());
        // 14:07:09 UTC plus 5:30 is 19:37:09 in Kolkata. St. John's is still on winter time on 5
        // March, and minus 3:30 gives 10:37:09.
        EXPECT_EQ(DateFormatter::copyTimeStamp().string(instant),
                  QByteArray(zone) == "Asia/Kolkata" ? "240305-193709" : "240305-103709");

        // Fixed widths, digits only, hours of a 24-hour clock whatever the locale's own clock.
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        // Midnight and noon are where 12-hour clocks differ most, 21:45 would turn into 09, and
        // 1000 is the smallest year with four digits.
        for (const QDateTime& date :
             {local(2024, 1, 1, 0, 0, 0), local(1999, 9, 9, 9, 5, 3), local(2024, 7, 14, 12, 0, 0),
              local(2030, 11, 30, 21, 45, 59), local(1000, 2, 3, 4, 5, 6)}) {
            SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
            const QString stamp = DateFormatter::dateStamp().string(date);
            const QString time = DateFormatter::timeStamp().string(date);
            EXPECT_EQ(stamp.size(), 8);
            EXPECT_EQ(time.size(), 6);
            EXPECT_TRUE(digits.match(stamp).hasMatch() && digits.match(time).hasMatch())
                << stamp.toStdString() << time.toStdString();
            EXPECT_EQ(DateFormatter::logTimeStamp().string(date), stamp);
            // mid(2) drops the century: 19990909 and 090503 make 990909-090503.
            EXPECT_EQ(DateFormatter::copyTimeStamp().string(date), stamp.mid(2) + '-' + time);
            EXPECT_EQ(time.left(2).toInt(), date.time().hour());
        }

        // The day starts at the zone's own midnight.
        onOneDay([](const QDate& day) {
            const QDateTime midnight = day.startOfDay();
            EXPECT_TRUE(isToday(midnight));
            EXPECT_FALSE(isToday(midnight.addSecs(-1)));
            EXPECT_TRUE(isToday(day.endOfDay()));
            // endOfDay() is the day's last millisecond, so one second more lies in the next day.
            EXPECT_FALSE(isToday(day.endOfDay().addSecs(1)));
            // The same moment written in UTC. Midnight in Kolkata is 18:30 of the previous day
            // there, and it must still count as today.
            EXPECT_TRUE(isToday(midnight.toUTC()));
        });
        // 24 hours are one calendar day back unless summer time began or ended in between. There is no
        // translation into German here, so the phrase stays English.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime dayBefore = now.addSecs(-24 * 3600);
        if (dayBefore.offsetFromUtc() == now.offsetFromUtc()) {
            EXPECT_EQ(relativeToNow(dayBefore), "yesterday");
        }
    }
}

TEST(DateStamps, InTheUsersLocaleAndZone) {
    // The probe variable marks a child process; without this check a child run without the filter
    // would start children of its own.
    if (!qgetenv(kLocaleProbe).isEmpty()) GTEST_SKIP();
    // Gives the child processes de_DE.UTF-8 (LOCPATH) where the system has none; Qt's own locale data names
    // the months, so en_US needs nothing installed.
    const TestSupport::CommaDecimalLocale commaDecimal;
    for (const char* locale : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        const ScopedEnvironment probe(kLocaleProbe, locale);
        const ScopedEnvironment allCategories("LC_ALL", locale);
        const TestSupport::ProcessResult run = TestSupport::runProcess(
            QCoreApplication::applicationFilePath(), QStringList{"--gtest_filter=DateStamps.LocaleProbe"}, 60000);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.standardOutput.toStdString() << run.standardError.toStdString();
        // The exit code is also 0 when the filter matches nothing or the probe is skipped; only
        // this line shows that it ran.
        EXPECT_TRUE(run.standardOutput.contains("[  PASSED  ] 1 test")) << run.standardOutput.toStdString();
    }
}

TEST(DateStamps, RelativePhrases) {
    const ScopedEnvironment inZone("TZ", "Asia/Kolkata");
    const QDateTime reference = local(2024, 3, 5, 14, 7, 9);
    struct Case {
        QDateTime date;
        const char* phrase;
    };
    // The largest unit that fits is named and the rest is cut off: 90 seconds are "in 1 minute",
    // 16 days "in 2 weeks". Months and years follow the calendar: 5 February to 5 March is 29 days
    // and yet "last month", and 1 March 2025 lies four days short of a year, hence "in 11 months".
    const Case cases[] = {
        {reference, "now"},
        {reference.addSecs(-1), "1 second ago"},
        {reference.addSecs(-59), "59 seconds ago"},
        {reference.addSecs(90), "in 1 minute"},
        {reference.addSecs(-2 * 3600 - 5), "2 hours ago"},
        {reference.addSecs(-23 * 3600), "23 hours ago"},
        {reference.addSecs(-24 * 3600), "yesterday"},
        {reference.addSecs(36 * 3600), "tomorrow"},
        {reference.addDays(-3), "3 days ago"},
        {reference.addDays(-7), "last week"},
        {reference.addDays(16), "in 2 weeks"},
        {reference.addMonths(-1), "last month"},
        {reference.addMonths(2), "in 2 months"},
        {reference.addYears(-1), "last year"},
        {reference.addYears(5).addDays(3), "in 5 years"},
        {local(2025, 3, 1, 0, 0, 0), "in 11 months"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateFormatter::relativeDate().localizedString(c.date, reference), c.phrase)
            << c.date.toString(Qt::ISODate).toStdString();
    }
}

// At the ends of QDateTime's range one zone's local time can show the moment and the other's cannot: then the
// stamp and the phrase are empty, never another moment's.
TEST(DateStamps, LimitsOfQDateTime) {
    // The limits are valid in UTC, but a zone's offset can push them out of the 64-bit range: east
    // of UTC the latest moment overflows, west of it the earliest.
    const QDateTime earliest = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min(), QTimeZone::utc());
    const QDateTime latest = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max(), QTimeZone::utc());
    int shown = 0;
    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        const ScopedEnvironment inZone("TZ", zone);
        for (const QDateTime& date : {earliest, latest, QDateTime()}) {
            // Qt's own conversion decides whether a text is expected; an invalid date stays
            // invalid in both zones.
            const QDateTime local = date.toLocalTime();
            for (const DateFormatter* formatter :
                 {&DateFormatter::dateStamp(), &DateFormatter::timeStamp(), &DateFormatter::copyTimeStamp(),
                  &DateFormatter::logTimeStamp(), &DateFormatter::longPrettyDate()}) {
                EXPECT_EQ(formatter->string(date).isEmpty(), !local.isValid()) << formatter->dateFormat().toStdString();
            }
            EXPECT_FALSE(isToday(date));
            const QString phrase = relativeToNow(date);
            EXPECT_EQ(phrase.isEmpty(), !local.isValid());
            if (local.isValid()) {
                ++shown;
                EXPECT_EQ(DateFormatter::timeStamp().string(date), local.toString("HHmmss"));
                EXPECT_TRUE(phrase.endsWith(" years ago") || phrase.startsWith("in ")) << phrase.toStdString();
            }
        }
    }
    // Each limit should be visible in at least one zone. Without this count the test would also
    // pass if no date could be shown and the inner checks never ran.
    EXPECT_GE(shown, 2);
}

TEST(DateStamps, FormattersAreMadeOnceAndMinutesAreSeconds) {
    std::vector<std::thread> askers;
    // Sized before the threads start, so each writes to its own element and none moves; no lock is
    // needed.
    std::vector<const void*> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        askers.emplace_back([&seen, i] {
            // Even threads ask for one formatter and odd ones for the other, so eight answers must
            // come down to two addresses. The void pointers give both a common type.
            seen[i] = i % 2 ? static_cast<const void*>(&DateFormatter::copyTimeStamp())
                            : static_cast<const void*>(&DateFormatter::relativeDate());
        });
    }
    // The answers may be read only after all threads have ended.
    for (std::thread& asker : askers) asker.join();
    EXPECT_EQ(std::set<const void*>(seen.begin(), seen.end()).size(), 2u);
    EXPECT_EQ(&DateFormatter::dateStamp(), &DateFormatter::dateStamp());
    // Both give the same text for a date, but they are two objects.
    EXPECT_NE(&DateFormatter::dateStamp(), &DateFormatter::logTimeStamp());

    EXPECT_EQ(Double::minutes(1.5), 90.0);
    EXPECT_EQ(Double::minutes(0), 0.0);
    EXPECT_EQ(Double::minutes(-2), -120.0);
}
