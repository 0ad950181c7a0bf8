// The shared date formatters: compact date and time stamps, a long readable date and relative phrases
// ("yesterday", "in 2 hours"), plus two questions about a date and minutes as seconds. Every formatter
// writes in the user's locale and time zone as they are when it is asked; the instances are made once, on
// first use from any thread, and never change.
#pragma once

#include <QDateTime>
#include <QString>

namespace TLVSharedExtensions {

class RelativeDateTimeFormatter;

// A fixed pattern in Qt's date format ("yyyyMMdd"): hours "HH" run 00 to 23 whatever the locale's clock.
class DateFormatter {
public:
    explicit DateFormatter(QString dateFormat) : dateFormat_(std::move(dateFormat)) {}

    const QString& dateFormat() const { return dateFormat_; }
    // The date in the user's current time zone, with the names and digits of the user's locale. Empty for an
    // invalid date and for one that the zone's local time cannot show (at the very ends of QDateTime's range).
    QString string(const QDateTime& date) const;

    static const DateFormatter& dateStamp();       // "yyyyMMdd"
    static const DateFormatter& timeStamp();       // "HHmmss"
    static const DateFormatter& copyTimeStamp();   // "yyMMdd-HHmmss"
    static const DateFormatter& logTimeStamp();    // "yyyyMMdd", the date only
    static const DateFormatter& longPrettyDate();  // "d MMMM yyyy", the month named
    static const RelativeDateTimeFormatter& relativeDate();

private:
    QString dateFormat_;
};

// Phrases for a date relative to another, in the largest calendar unit that separates them (years, months,
// weeks, days, hours, minutes, seconds, counted in the user's time zone and truncated), with the words a
// language has for one unit back or ahead ("yesterday", "next week") and "now" for no difference. The texts
// are translatable; without a translation they are English.
class RelativeDateTimeFormatter {
public:
    // Empty when either date is invalid or beyond what local time can show.
    QString localizedString(const QDateTime& date, const QDateTime& reference) const;
};

// The phrase of relativeDate() for the date against the present moment.
QString relativeToNow(const QDateTime& date);

// True when the date falls on the current day of the user's calendar and time zone.
bool isToday(const QDateTime& date);

struct Double {
    // The seconds in the given number of minutes.
    static double minutes(double count) { return count * 60; }
};

}  // namespace TLVSharedExtensions
