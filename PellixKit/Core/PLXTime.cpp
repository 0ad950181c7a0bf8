/*
 * Implements arithmetic, comparison, conversion and text output for media times held as ticks over
 * ticks per second. The operators first reduce both operands to an effective kind, which settles
 * the infinite and invalid cases, and go on to tick arithmetic only when both are valid. Valid
 * operands are then brought to the least common multiple of their timescales. When no such scale
 * fits, comparison falls back to exact 128-bit products, while addition and subtraction give the
 * invalid time. Ticks computed in double precision return to integers through one range-checked
 * truncation.
 */
#include "PellixKit/Core/PLXTime.h"

#include <charconv>
#include <cmath>

namespace PellixKit {

namespace {

using Kind = PLXTime::Kind;

// Doubles at or past 2^63 (or below -2^63) do not fit; 2^63 itself is exactly representable.
constexpr double kTwoTo63 = 9223372036854775808.0;

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. Absent for NaN, infinities and
// results outside the 64-bit range, because casting such a double to an integer is undefined
// behaviour.
std::optional<std::int64_t> truncatedToInt64(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    const double t = std::trunc(x);
    // The two tests differ because -2^63 is a representable result and 2^63 is not.
    if (t >= kTwoTo63 || t < -kTwoTo63) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

// A valid time whose timescale cannot take part in arithmetic counts as no time at all.
Kind effectiveKind(const PLXTime& time) {
    if (time.kind() != Kind::valid) return time.kind();
    // The dereference holds because validTime() looks at the raw kind, which was just found to be
    // valid. If validTime() used this function instead, the two would recurse.
    return time.validTime()->timescale >= 1 ? Kind::valid : Kind::invalid;
}

// value * L / timescale in double precision, truncated: large values therefore compare with double precision.
std::optional<std::int64_t> rescale(const PLXValidTime& time, std::int64_t commonTimescale) {
    return truncatedToInt64(static_cast<double>(time.value) * static_cast<double>(commonTimescale) /
                            static_cast<double>(time.timescale));
}

struct CommonScale {
    std::int64_t timescale;
    std::int64_t lhs;
    std::int64_t rhs;
};

// Both times brought to the least common multiple of their timescales, left operand first; absent when
// that multiple or a rescaled value does not fit in 64 bits.
std::optional<CommonScale> commonScale(const PLXValidTime& lhs, const PLXValidTime& rhs) {
    // For 1/24 and 1/30 the multiple is 120 and the ticks become 5 and 4. lcm reports failure as
    // 0, which the next test turns into an absent scale.
    const std::int64_t l = lcm(lhs.timescale, rhs.timescale);
    if (l < 1) return std::nullopt;
    // The multiple is divisible by both timescales, so truncation loses nothing while the product
    // stays within the 2^53 that a double holds exactly.
    const auto a = rescale(lhs, l);
    const auto b = rescale(rhs, l);
    if (!a || !b) return std::nullopt;
    return CommonScale{l, *a, *b};
}

// -1, 0 or 1. Falls back to exact cross-multiplication (timescales are positive, so the sign holds)
// when no common timescale fits, rather than giving an arbitrary answer.
int compareValid(const PLXValidTime& lhs, const PLXValidTime& rhs) {
    if (const auto common = commonScale(lhs, rhs)) {
        return common->lhs < common->rhs ? -1 : (common->lhs > common->rhs ? 1 : 0);
    }
    // A product of two signed 64-bit numbers fits in 128 bits, so this path cannot overflow.
    const __int128 a = static_cast<__int128>(lhs.value) * rhs.timescale;
    const __int128 b = static_cast<__int128>(rhs.value) * lhs.timescale;
    return a < b ? -1 : (a > b ? 1 : 0);
}

QString swiftDoubleText(double x) {
    if (std::isnan(x)) return QStringLiteral("nan");
    if (std::isinf(x)) return x > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    // Without a format argument, to_chars writes the shortest text that reads back as the same
    // double, well within 64 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    // Whole numbers come out bare, so 5 becomes 5.0; text with an exponent, such as 1e+20, stays
    // as it is.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

}  // namespace

// For 24 and 30 the loop goes from (30, 24) to (24, 6) to (6, 0), leaving the divisor 6, and 24 /
// 6 * 30 gives 120.
std::int64_t lcm(std::int64_t a, std::int64_t b) {
    std::int64_t x = a > b ? a : b;
    std::int64_t y = a > b ? b : a;
    while (y != 0) {
        // x % -1 is 0, but INT64_MIN % -1 traps on x86.
        const std::int64_t r = (y == -1) ? 0 : x % y;
        x = y;
        y = r;
    }
    // The divisor can be negative when an operand is, and is 0 only when both operands are 0.
    const std::int64_t g = x;
    if (g == 0) return 0;
    // INT64_MIN / -1 does not fit in 64 bits and would trap like the remainder above.
    if (g == -1 && a == std::numeric_limits<std::int64_t>::min()) return 0;
    std::int64_t result = 0;
    // Dividing before multiplying keeps the intermediate small, so overflow is reported only when
    // the multiple itself is too large.
    if (__builtin_mul_overflow(a / g, b, &result)) return 0;
    return result;
}

PLXTime PLXValidTime::convertTime(std::int64_t toTimescale) const {
    if (timescale < 1 || toTimescale < 1) return PLXTime::invalid();
    // 1001 ticks at 30000 taken to 600 are 20.02, stored as 20, so converting back does not
    // restore the original time.
    const auto value = truncatedToInt64(static_cast<double>(this->value) * static_cast<double>(toTimescale) /
                                        static_cast<double>(timescale));
    if (!value) return PLXTime::invalid();
    return PLXTime(*value, toTimescale);
}

// Unlike the constructor, this does not check the timescale: isValid() reports true even for a
// timescale of 0, and effectiveKind() sorts such a time out later.
PLXTime PLXTime::valid(PLXValidTime time) {
    PLXTime result;
    result.kind_ = Kind::valid;
    result.time_ = time;
    return result;
}

PLXTime PLXTime::positiveInfinity() {
    PLXTime result;
    result.kind_ = Kind::positiveInfinity;
    return result;
}

PLXTime PLXTime::negativeInfinity() {
    PLXTime result;
    result.kind_ = Kind::negativeInfinity;
    return result;
}

PLXTime PLXTime::invalid() { return PLXTime(); }

const PLXTime& PLXTime::zero() {
    static const PLXTime instance(0, 600);
    return instance;
}

PLXTime PLXTime::fromSeconds(double seconds, std::int64_t timescale) {
    if (timescale < 1) return invalid();
    // Truncation shows with decimal fractions: 0.29 seconds at timescale 100 multiplies to just
    // under 29 and gives 28 ticks. Infinite seconds give the invalid time, not an infinite one.
    const auto value = truncatedToInt64(seconds * static_cast<double>(timescale));
    if (!value) return invalid();
    return PLXTime(*value, timescale);
}

std::optional<PLXValidTime> PLXTime::validTime() const {
    if (kind_ != Kind::valid) return std::nullopt;
    return time_;
}

// Going through the effective kind keeps a timescale of 0 away from the division; such a time
// gives NaN.
double PLXTime::asSeconds() const {
    switch (effectiveKind(*this)) {
        case Kind::valid:
            return time_.asSeconds();
        case Kind::positiveInfinity:
            return std::numeric_limits<double>::infinity();
        case Kind::negativeInfinity:
            return -std::numeric_limits<double>::infinity();
        case Kind::invalid:
            break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

PLXTime PLXTime::convertTime(std::int64_t toTimescale) const {
    // The special times come back unchanged, whatever the target timescale. The raw kind is enough
    // here, since the fraction's own conversion rejects a timescale below 1.
    if (kind_ != Kind::valid) return *this;
    return time_.convertTime(toTimescale);
}

PLXTime PLXTime::abs() const {
    switch (effectiveKind(*this)) {
        case Kind::valid:
            // INT64_MIN has no positive counterpart in 64 bits, and negating it would overflow.
            if (time_.value == std::numeric_limits<std::int64_t>::min()) return invalid();
            return valid({time_.value < 0 ? -time_.value : time_.value, time_.timescale});
        case Kind::negativeInfinity:
            return positiveInfinity();
        case Kind::positiveInfinity:
            return *this;
        case Kind::invalid:
            break;
    }
    return invalid();
}

QString PLXTime::debugDescription() const {
    // The raw kind is used so that a fraction with an unusable timescale is printed as stored;
    // with a timescale of 0 the seconds read inf, -inf or nan.
    switch (kind_) {
        case Kind::valid:
            return QStringLiteral("PLXTime(value:%1, timescale: %2 (%3s)")
                .arg(time_.value)
                .arg(time_.timescale)
                .arg(swiftDoubleText(time_.asSeconds()));
        case Kind::positiveInfinity:
            return QStringLiteral("PLXTime(<positiveInfinity>)");
        case Kind::negativeInfinity:
            return QStringLiteral("PLXTime(<negativeInfinity>)");
        case Kind::invalid:
            break;
    }
    return QStringLiteral("PLXTime(<invalid>)");
}

PLXTime PLXTime::MAX(const PLXTime& lhs, const PLXTime& rhs) {
    const Kind a = effectiveKind(lhs);
    const Kind b = effectiveKind(rhs);
    // Invalid outranks the infinities, so this test must come first; MIN keeps the same order.
    if (a == Kind::invalid || b == Kind::invalid) return invalid();
    if (a == Kind::positiveInfinity || b == Kind::positiveInfinity) return positiveInfinity();
    if (a == Kind::negativeInfinity) return rhs;
    if (b == Kind::negativeInfinity) return lhs;
    // A tie returns the right operand here and the left one in MIN. For 1/2 and 300/600, MAX gives
    // 300/600 and MIN gives 1/2.
    return compareValid(lhs.time_, rhs.time_) > 0 ? lhs : rhs;
}

PLXTime PLXTime::MIN(const PLXTime& lhs, const PLXTime& rhs) {
    const Kind a = effectiveKind(lhs);
    const Kind b = effectiveKind(rhs);
    if (a == Kind::invalid || b == Kind::invalid) return invalid();
    if (a == Kind::negativeInfinity || b == Kind::negativeInfinity) return negativeInfinity();
    if (a == Kind::positiveInfinity) return rhs;
    if (b == Kind::positiveInfinity) return lhs;
    return compareValid(rhs.time_, lhs.time_) < 0 ? rhs : lhs;
}

PLXTime PLXTime::operator-() const {
    switch (effectiveKind(*this)) {
        case Kind::valid:
            if (time_.value == std::numeric_limits<std::int64_t>::min()) return invalid();
            return valid({-time_.value, time_.timescale});
        case Kind::positiveInfinity:
            return negativeInfinity();
        case Kind::negativeInfinity:
            return positiveInfinity();
        case Kind::invalid:
            break;
    }
    return invalid();
}

PLXTime operator+(const PLXTime& lhs, const PLXTime& rhs) {
    const Kind a = effectiveKind(lhs);
    const Kind b = effectiveKind(rhs);
    if (a == Kind::invalid || b == Kind::invalid) return PLXTime::invalid();
    if (a == Kind::valid && b == Kind::valid) {
        const auto common = commonScale(lhs.time_, rhs.time_);
        std::int64_t sum = 0;
        // 1/24 + 1/30 becomes 5/120 + 4/120 = 9/120; the sum keeps the common timescale and is not
        // reduced.
        if (!common || __builtin_add_overflow(common->lhs, common->rhs, &sum)) return PLXTime::invalid();
        return PLXTime::valid({sum, common->timescale});
    }
    // From here at least one operand is infinite, and an infinity absorbs a valid time.
    if (a == Kind::valid) return rhs;
    if (b == Kind::valid) return lhs;
    return a == b ? lhs : PLXTime::invalid();  // opposite infinities cancel into no time
}

PLXTime operator-(const PLXTime& lhs, const PLXTime& rhs) {
    const Kind a = effectiveKind(lhs);
    const Kind b = effectiveKind(rhs);
    // Two valid times are subtracted directly, not by adding the negation, since negating
    // INT64_MIN ticks would give the invalid time even where the difference fits.
    if (a == Kind::valid && b == Kind::valid) {
        const auto common = commonScale(lhs.time_, rhs.time_);
        std::int64_t difference = 0;
        if (!common || __builtin_sub_overflow(common->lhs, common->rhs, &difference)) return PLXTime::invalid();
        return PLXTime::valid({difference, common->timescale});
    }
    if (b == Kind::valid) return a == Kind::invalid ? PLXTime::invalid() : lhs;
    // The right operand is infinite or invalid here. Negating it leaves the rest to addition:
    // infinity minus the same infinity is invalid, and a valid time minus positive infinity is
    // negative infinity.
    return lhs + (-rhs);
}

bool operator==(const PLXTime& lhs, const PLXTime& rhs) {
    const Kind a = effectiveKind(lhs);
    const Kind b = effectiveKind(rhs);
    if (a != b) return false;
    // Equal kinds suffice for special times, so two invalid times are equal, unlike NaN. Valid
    // times compare by moment: 1/2 equals 300/600.
    if (a != Kind::valid) return true;
    return compareValid(lhs.time_, rhs.time_) == 0;
}

bool operator<(const PLXTime& lhs, const PLXTime& rhs) {
    const Kind a = effectiveKind(lhs);
    const Kind b = effectiveKind(rhs);
    // An invalid operand is neither less nor greater. The header builds <= and >= by negating this
    // operator, so both hold when an operand is invalid.
    if (a == Kind::invalid || b == Kind::invalid) return false;
    if (a == Kind::negativeInfinity) return b != Kind::negativeInfinity;
    if (a == Kind::positiveInfinity) return false;
    if (b == Kind::positiveInfinity) return true;
    if (b == Kind::negativeInfinity) return false;
    return compareValid(lhs.time_, rhs.time_) < 0;
}

double operator/(const PLXTime& lhs, const PLXTime& rhs) {
    if (effectiveKind(lhs) != Kind::valid || effectiveKind(rhs) != Kind::valid) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // On a common scale the ratio is that of the ticks: 1/24 over 1/30 is 5 / 4 = 1.25. A zero
    // divisor follows floating-point rules and gives an infinity or NaN.
    if (const auto common = commonScale(lhs.time_, rhs.time_)) {
        return static_cast<double>(common->lhs) / static_cast<double>(common->rhs);
    }
    return lhs.time_.asSeconds() / rhs.time_.asSeconds();
}

PLXTime PLXTime::scaled(double factor) const {
    const Kind k = effectiveKind(*this);
    if (k == Kind::invalid) return invalid();
    if (k != Kind::valid) return *this;
    // Half of 1001 ticks is 500.5 and is stored as 500. A NaN or infinite factor gives the invalid
    // time, but only here: an infinite time has already returned without looking at the factor.
    const auto value = truncatedToInt64(static_cast<double>(time_.value) * factor);
    if (!value) return invalid();
    return valid({*value, time_.timescale});
}

PLXTime PLXTime::divided(double divisor) const {
    const Kind k = effectiveKind(*this);
    if (k == Kind::invalid) return invalid();
    if (k != Kind::valid) return *this;
    // Dividing by 0 yields an infinity or NaN, which the truncation refuses, so the result is the
    // invalid time and not an infinite one.
    const auto value = truncatedToInt64(static_cast<double>(time_.value) / divisor);
    if (!value) return invalid();
    return valid({*value, time_.timescale});
}

}  // namespace PellixKit
