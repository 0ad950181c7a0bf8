/*
 * Turns dates into text in two ways. Fixed patterns go through the user's QLocale, using
 * formatters that are each built on first use and then shared. Relative phrases come from walking
 * a cursor from the reference date towards the target, largest unit first: each unit takes as many
 * whole steps as fit, and the next one measures only what is left. The first unit with a count
 * other than zero then picks a row of the phrase table, whose text is looked up through Qt's
 * translations.
 */
#include "TLVSharedExtensions/DateStamps.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

namespace TLVSharedExtensions {

QString DateFormatter::string(const QDateTime& date) const {
    const QDateTime local = date.toLocalTime();
    // Checked after the conversion, so one test covers both a date that was invalid from the start
    // and one that local time cannot hold.
    if (!local.isValid()) return {};
    // QDateTime::toString(format) would name months in English whatever the user reads.
    return QLocale().toString(local, dateFormat_);
}

// A function's static is made exactly once, even when several threads ask for it first at once.
const DateFormatter& DateFormatter::dateStamp() {
    static const DateFormatter formatter(QStringLiteral("yyyyMMdd"));
    return formatter;
}

const DateFormatter& DateFormatter::timeStamp() {
    static const DateFormatter formatter(QStringLiteral("HHmmss"));
    return formatter;
}

// 9 March 2024 at 07:05:03 gives "240309-070503"; two dates within the same second give the same
// text.
const DateFormatter& DateFormatter::copyTimeStamp() {
    static const DateFormatter formatter(QStringLiteral("yyMMdd-HHmmss"));
    return formatter;
}

const DateFormatter& DateFormatter::logTimeStamp() {
    static const DateFormatter formatter(QStringLiteral("yyyyMMdd"));
    return formatter;
}

const DateFormatter& DateFormatter::longPrettyDate() {
    static const DateFormatter formatter(QStringLiteral("d MMMM yyyy"));
    return formatter;
}

const RelativeDateTimeFormatter& DateFormatter::relativeDate() {
    static const RelativeDateTimeFormatter formatter;
    return formatter;
}

namespace {

// Must equal the literal context in each QT_TRANSLATE_NOOP3 below, or the lookup misses the
// translation and falls back to the English source. The literals are repeated because Qt's
// extraction tool reads them from the source text.
constexpr const char* kRelativeContext = "RelativeDateTimeFormatter";

// The order matters: it runs from largest to smallest, indexes both the counts and kUnitTexts, and
// the phrase is chosen by the first count that is not zero. unitCount sizes both arrays.
enum Unit { year, month, week, day, hour, minute, second, unitCount };

// The phrases of one unit. One back or ahead has a word of its own for the calendar units; the counted forms
// come in a singular and a plural text so that the English reads right without a translation (a translation
// gives every plural form of its language to the plural text).
struct Text {
    // Null where the unit has no word of its own; localizedString() tests this before using last
    // or next.
    const char* source;
    const char* comment;
};

struct UnitTexts {
    Text last;
    Text next;
    Text oneAgo;
    Text manyAgo;
    Text inOne;
    Text inMany;
};

// Rows follow the order of Unit. Hours, minutes and seconds leave the first two texts empty, so a
// single one is counted ("1 hour ago").
const std::array<UnitTexts, unitCount> kUnitTexts = {{
    {QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "last year", "One year back."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "next year", "One year ahead."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln year ago", "Years back, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln years ago", "Years back."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln year", "Years ahead, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln years", "Years ahead.")},
    {QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "last month", "One month back."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "next month", "One month ahead."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln month ago", "Months back, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln months ago", "Months back."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln month", "Months ahead, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln months", "Months ahead.")},
    {QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "last week", "One week back."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "next week", "One week ahead."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln week ago", "Weeks back, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln weeks ago", "Weeks back."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln week", "Weeks ahead, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln weeks", "Weeks ahead.")},
    {QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "yesterday", "The day before today."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "tomorrow", "The day after today."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln day ago", "Days back, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln days ago", "Days back."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln day", "Days ahead, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln days", "Days ahead.")},
    {{},
     {},
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln hour ago", "Hours back, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln hours ago", "Hours back."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln hour", "Hours ahead, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln hours", "Hours ahead.")},
    {{},
     {},
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln minute ago", "Minutes back, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln minutes ago", "Minutes back."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln minute", "Minutes ahead, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln minutes", "Minutes ahead.")},
    {{},
     {},
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln second ago", "Seconds back, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "%Ln seconds ago", "Seconds back."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln second", "Seconds ahead, singular."),
     QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "in %Ln seconds", "Seconds ahead.")},
}};

// The default count of -1 means no number: Qt then leaves plural forms aside. Larger counts are
// capped because translate() takes an int.
QString translated(const Text& text, qint64 count = -1) {
    return QCoreApplication::translate(kRelativeContext, text.source, text.comment,
                                       int(std::min<qint64>(count, INT_MAX)));
}

// The largest count of steps from the cursor towards the target that does not pass it, at most the estimate.
// A step beyond the ends of QDateTime's range is invalid and counts as passing.
template <typename Step>
qint64 fittingSteps(const QDateTime& cursor, const QDateTime& target, int direction, qint64 estimate, Step step) {
    // Each trial starts from the cursor itself, so month ends are not shortened twice: 31 January
    // plus two months is 31 March, not 29 March by way of 29 February.
    const auto passes = [&](qint64 steps) {
        const QDateTime at = step(cursor, direction * steps);
        return !at.isValid() || (direction > 0 ? at > target : at < target);
    };
    qint64 fits = 0, passing = std::max<qint64>(estimate, 0);
    if (!passes(passing)) return passing;
    // Zero steps or the last trial that fitted is in fits, a count known to pass is in passing;
    // halving the gap until they are neighbours leaves the largest fit.
    while (passing - fits > 1) {
        const qint64 middle = fits + (passing - fits) / 2;
        (passes(middle) ? passing : fits) = middle;
    }
    return fits;
}

}  // namespace

QString RelativeDateTimeFormatter::localizedString(const QDateTime& date, const QDateTime& reference) const {
    const QDateTime target = date.toLocalTime();
    QDateTime cursor = reference.toLocalTime();
    if (!target.isValid() || !cursor.isValid()) return {};
    const int direction = target >= cursor ? 1 : -1;

    // The difference as calendar components, each unit taking what the larger ones left.
    std::array<qint64, unitCount> counts{};
    // The narrowing to int holds because years are bounded by QDateTime's range and months are
    // counted only after whole years are taken, leaving at most 12 to try.
    const auto addYears = [](const QDateTime& at, qint64 n) { return at.addYears(int(n)); };
    const auto addMonths = [](const QDateTime& at, qint64 n) { return at.addMonths(int(n)); };
    const auto addDays = [](const QDateTime& at, qint64 n) { return at.addDays(n); };
    const auto addWeeks = [](const QDateTime& at, qint64 n) { return at.addDays(7 * n); };

    // The difference in year numbers can be one too many: from 31 December to 1 January it is 1,
    // but a whole year passes the target, so the count is 0.
    counts[year] = fittingSteps(cursor, target, direction,
                                std::abs(qint64(target.date().year()) - cursor.date().year()), addYears);
    cursor = addYears(cursor, direction * counts[year]);
    const qint64 monthsApart = std::abs((qint64(target.date().year()) * 12 + target.date().month()) -
                                        (qint64(cursor.date().year()) * 12 + cursor.date().month()));
    // From 31 January to 1 March 2024 the estimate is 2, which lands on 31 March and passes; one
    // month lands on 29 February and fits.
    counts[month] = fittingSteps(cursor, target, direction, monthsApart, addMonths);
    cursor = addMonths(cursor, direction * counts[month]);
    const qint64 daysApart = std::abs(cursor.date().daysTo(target.date()));
    // The extra step lies beyond the target's date, which gives the search an upper end. Ten days
    // apart tries 2 weeks, settles on 1 and leaves 3 days.
    counts[week] = fittingSteps(cursor, target, direction, daysApart / 7 + 1, addWeeks);
    cursor = addWeeks(cursor, direction * counts[week]);
    // Days are full steps, not changes of date: from 01:00 back to 23:00 the evening before is 0
    // days, hence "2 hours ago" rather than "yesterday".
    counts[day] = fittingSteps(cursor, target, direction, std::abs(cursor.date().daysTo(target.date())) + 1, addDays);
    cursor = addDays(cursor, direction * counts[day]);
    const qint64 seconds = std::abs(cursor.secsTo(target));
    counts[hour] = seconds / 3600;
    counts[minute] = seconds % 3600 / 60;
    counts[second] = seconds % 60;

    // Smaller units are dropped, not rounded: 13 days back is 1 week and 6 days, and reads "last
    // week".
    for (int unit = year; unit < unitCount; ++unit) {
        const qint64 count = counts[unit];
        if (count == 0) continue;
        const UnitTexts& texts = kUnitTexts[unit];
        if (count == 1 && texts.last.source) return translated(direction < 0 ? texts.last : texts.next);
        if (direction < 0) return translated(count == 1 ? texts.oneAgo : texts.manyAgo, count);
        return translated(count == 1 ? texts.inOne : texts.inMany, count);
    }
    return translated(QT_TRANSLATE_NOOP3("RelativeDateTimeFormatter", "now", "No time apart."));
}

QString relativeToNow(const QDateTime& date) {
    return DateFormatter::relativeDate().localizedString(date, QDateTime::currentDateTime());
}

// Compares calendar dates, unlike the phrases above: a moment ten minutes ago but before midnight
// is not today.
bool isToday(const QDateTime& date) { return date.isValid() && date.toLocalTime().date() == QDate::currentDate(); }

}  // namespace TLVSharedExtensions
