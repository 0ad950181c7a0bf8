// Exact media time: a tick count over ticks per second, plus the three special times (both infinities
// and "no time"). Pure value arithmetic; undefined operations give the invalid time instead of failing.
#pragma once

#include <QString>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>

namespace PellixKit {

class PLXTime;

// Least common multiple of two timescales, computed through Euclid's algorithm on the larger and the
// smaller operand. Returns 0 when there is none that a signed 64-bit integer can hold (a zero operand,
// or a product past the 64-bit range), so callers can tell "no common timescale" from a real one.
std::int64_t lcm(std::int64_t a, std::int64_t b);

// The plain fraction inside a valid time.
struct PLXValidTime {
    std::int64_t value = 0;      // ticks
    std::int64_t timescale = 1;  // ticks per second

    double asSeconds() const { return static_cast<double>(value) / static_cast<double>(timescale); }
    // value * newTimescale / timescale, truncated toward zero. Invalid for a timescale below 1 on either
    // side or a result outside the 64-bit range.
    PLXTime convertTime(std::int64_t toTimescale) const;

    bool operator==(const PLXValidTime&) const = default;
};

class PLXTime {
public:
    enum class Kind { valid, positiveInfinity, negativeInfinity, invalid };

    // The invalid time.
    PLXTime() = default;

    // A timescale below 1, or a value or timescale outside the signed 64-bit range, gives the invalid time.
    template <std::integral V, std::integral T>
    PLXTime(V value, T timescale) {
        if (!fitsInt64(value) || !fitsInt64(timescale)) return;
        const auto ts = static_cast<std::int64_t>(timescale);
        if (ts < 1) return;
        kind_ = Kind::valid;
        time_ = {static_cast<std::int64_t>(value), ts};
    }

    // seconds * preferredTimescale, truncated toward zero. A timescale below 1 (which no arithmetic could
    // use) or a product that is not a finite 64-bit number gives the invalid time.
    template <std::integral T>
    static PLXTime withSeconds(double seconds, T preferredTimescale) {
        if (!fitsInt64(preferredTimescale)) return {};
        return fromSeconds(seconds, static_cast<std::int64_t>(preferredTimescale));
    }
    template <std::integral T>
    static PLXTime withSeconds(float seconds, T preferredTimescale) {
        return withSeconds(static_cast<double>(seconds), preferredTimescale);
    }

    // A valid time carrying the fraction as given; one with a timescale below 1 behaves as invalid in
    // arithmetic and comparisons.
    static PLXTime valid(PLXValidTime time);
    static PLXTime positiveInfinity();
    static PLXTime negativeInfinity();
    static PLXTime invalid();
    // Value 0 at timescale 600.
    static const PLXTime& zero();

    Kind kind() const { return kind_; }
    bool isValid() const { return kind_ == Kind::valid; }
    std::optional<PLXValidTime> validTime() const;
    bool isZero() const { return kind_ == Kind::valid && time_.value == 0; }

    // Seconds as a double: +inf, -inf and NaN for the special times.
    double asSeconds() const;
    PLXTime convertTime(std::int64_t toTimescale) const;
    PLXTime abs() const;

    QString debugDescription() const;

    static PLXTime MIN(const PLXTime& lhs, const PLXTime& rhs);
    static PLXTime MAX(const PLXTime& lhs, const PLXTime& rhs);

    PLXTime operator-() const;
    PLXTime& operator+=(const PLXTime& other) { return *this = *this + other; }
    PLXTime& operator-=(const PLXTime& other) { return *this = *this - other; }

    friend PLXTime operator+(const PLXTime& lhs, const PLXTime& rhs);
    friend PLXTime operator-(const PLXTime& lhs, const PLXTime& rhs);
    friend bool operator==(const PLXTime& lhs, const PLXTime& rhs);
    friend bool operator<(const PLXTime& lhs, const PLXTime& rhs);
    friend double operator/(const PLXTime& lhs, const PLXTime& rhs);

    PLXTime scaled(double factor) const;
    PLXTime divided(double divisor) const;

private:
    template <std::integral I>
    static bool fitsInt64(I v) {
        if constexpr (std::is_signed_v<I>) {
            return true;
        } else {
            return static_cast<std::uint64_t>(v) <=
                   static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        }
    }
    static PLXTime fromSeconds(double seconds, std::int64_t timescale);

    Kind kind_ = Kind::invalid;
    PLXValidTime time_{};
};

inline bool operator!=(const PLXTime& lhs, const PLXTime& rhs) { return !(lhs == rhs); }
inline bool operator>(const PLXTime& lhs, const PLXTime& rhs) { return rhs < lhs; }
inline bool operator<=(const PLXTime& lhs, const PLXTime& rhs) { return !(rhs < lhs); }
inline bool operator>=(const PLXTime& lhs, const PLXTime& rhs) { return !(lhs < rhs); }

// Scaling keeps the timescale; special times are unchanged (an infinity keeps its sign).
inline PLXTime operator*(double factor, const PLXTime& time) { return time.scaled(factor); }
inline PLXTime operator*(float factor, const PLXTime& time) { return time.scaled(static_cast<double>(factor)); }
template <std::integral I>
PLXTime operator*(const PLXTime& time, I n) {
    return time.scaled(static_cast<double>(n));
}
template <std::integral I>
PLXTime operator*(I n, const PLXTime& time) {
    return time.scaled(static_cast<double>(n));
}
inline PLXTime operator/(const PLXTime& time, double divisor) { return time.divided(divisor); }
inline PLXTime operator/(const PLXTime& time, float divisor) { return time.divided(static_cast<double>(divisor)); }

}  // namespace PellixKit
