/*
 * Does exact arithmetic on rational times and on ranges built from them. Public functions first
 * sort out invalid, indefinite and infinite operands, whose timescale is 0, and only then
 * calculate with value and timescale. Products are formed in 128 bits so that 64-bit values cannot
 * overflow midway; the helpers then narrow the result, either clamping it or turning it into an
 * infinity. Subtraction is built on addition, and the range functions on addition, subtraction and
 * comparison. There is no shared state, so calls may come in any order.
 */
#include "Frameworks/XQVK/XQVKCoreMedia.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

// a * b / c in 128-bit arithmetic, rounded half away from zero.
int64_t scaleRounded(int64_t a, int64_t b, int64_t c) {
    const __int128 product = __int128(a) * b;
    __int128 quotient = product / c;
    const __int128 remainder = product % c;
    const __int128 twice = remainder < 0 ? -remainder * 2 : remainder * 2;
    // Division truncates towards zero, so a remainder of at least half the divisor moves the
    // quotient one step away from zero. For 5 * 1 / 10 the quotient is 0 and twice the remainder
    // is 10, giving 1; for -5 it gives -1.
    if (twice >= (c < 0 ? -c : c)) quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    // Rescaling clamps to the 64-bit limits, whereas makeOrInfinity() answers an infinity.
    if (quotient > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (quotient < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return int64_t(quotient);
}

bool isInfinite(const CMTime& t) { return CMTIME_IS_POSITIVE_INFINITY(t) || CMTIME_IS_NEGATIVE_INFINITY(t); }

// A value too large for 64 bits is an infinity on its side, as the platform's time arithmetic answers.
CMTime makeOrInfinity(__int128 value, int32_t timescale) {
    if (value > std::numeric_limits<int64_t>::max()) return kCMTimePositiveInfinity;
    if (value < std::numeric_limits<int64_t>::min()) return kCMTimeNegativeInfinity;
    return CMTimeMake(int64_t(value), timescale);
}

// A rounded number of units, or the infinity on its side when it does not fit in 64 bits.
CMTime roundedOrInfinity(double value, int32_t timescale, bool* rounded = nullptr) {
    // 2^63 is exactly representable; anything at or past it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // The value must not be NaN: it would pass both limit tests and reach the integer cast, which
    // is undefined for it. Both callers filter NaN first.
    const double units = std::round(value);
    if (units >= kLimit) return kCMTimePositiveInfinity;
    // The test is strict because -2^63 itself fits in 64 bits, while +2^63 does not.
    if (units < -kLimit) return kCMTimeNegativeInfinity;
    if (rounded) *rounded = units != value;
    return CMTimeMake(int64_t(units), timescale);
}

}  // namespace

CMTime CMTimeMake(int64_t value, int32_t timescale) {
    // A zero or negative timescale yields the invalid time, so the times made here have a positive
    // divisor.
    if (timescale <= 0) return kCMTimeInvalid;
    return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale) {
    if (std::isnan(seconds) || preferredTimescale <= 0) return kCMTimeInvalid;
    if (std::isinf(seconds)) return seconds > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    return roundedOrInfinity(seconds * preferredTimescale, preferredTimescale);
}

double CMTimeGetSeconds(const CMTime& t) {
    if (CMTIME_IS_POSITIVE_INFINITY(t)) return std::numeric_limits<double>::infinity();
    if (CMTIME_IS_NEGATIVE_INFINITY(t)) return -std::numeric_limits<double>::infinity();
    if (!CMTIME_IS_NUMERIC(t)) return std::numeric_limits<double>::quiet_NaN();
    return double(t.value) / double(t.timescale);
}

CMTime CMTimeConvertScale(const CMTime& t, int32_t newTimescale) {
    if (!CMTIME_IS_NUMERIC(t) || newTimescale <= 0) return t;
    if (t.timescale == newTimescale) return t;
    CMTime result = CMTimeMake(scaleRounded(t.value, newTimescale, t.timescale), newTimescale);
    // Cross-multiplying checks exactness without dividing. One third in timescale 10 becomes 3/10;
    // 3 * 3 differs from 1 * 10, so the result is flagged as rounded. A clamped result fails the
    // same test.
    if (__int128(result.value) * t.timescale != __int128(t.value) * newTimescale) {
        result.flags |= kCMTimeFlags_HasBeenRounded;
    }
    return result;
}

CMTime CMTimeAdd(const CMTime& a, const CMTime& b) {
    // The order of these checks sets the precedence: invalid beats indefinite, and indefinite
    // beats infinity.
    if (!CMTIME_IS_VALID(a) || !CMTIME_IS_VALID(b)) return kCMTimeInvalid;
    if (CMTIME_IS_INDEFINITE(a) || CMTIME_IS_INDEFINITE(b))
        return CMTime{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};
    if (isInfinite(a) || isInfinite(b)) {
        const bool positive = CMTIME_IS_POSITIVE_INFINITY(a) || CMTIME_IS_POSITIVE_INFINITY(b);
        const bool negative = CMTIME_IS_NEGATIVE_INFINITY(a) || CMTIME_IS_NEGATIVE_INFINITY(b);
        // Opposite infinities have no meaningful sum, so the answer is indefinite. Subtracting an
        // infinity from itself also ends here.
        if (positive && negative) return CMTime{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};
        return positive ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    }
    if (a.timescale == b.timescale) return makeOrInfinity(__int128(a.value) + b.value, a.timescale);
    // The least common multiple keeps the sum exact: 1/24 + 1/30 uses 120 and gives 5 + 4 = 9/120.
    const int64_t lcm = std::lcm(int64_t(a.timescale), int64_t(b.timescale));
    if (lcm <= std::numeric_limits<int32_t>::max()) {
        return makeOrInfinity(__int128(a.value) * (lcm / a.timescale) + __int128(b.value) * (lcm / b.timescale),
                              int32_t(lcm));
    }
    // The common multiple does not fit a 32-bit timescale, as with 100000 and 99999. Both times go
    // to the finer of the two scales, possibly rounded; the inner call then finds equal
    // timescales, so the recursion ends there.
    const int32_t scale = std::max(a.timescale, b.timescale);
    return CMTimeAdd(CMTimeConvertScale(a, scale), CMTimeConvertScale(b, scale));
}

CMTime CMTimeSubtract(const CMTime& a, const CMTime& b) {
    if (!CMTIME_IS_VALID(b)) return kCMTimeInvalid;
    CMTime negated = b;
    if (CMTIME_IS_POSITIVE_INFINITY(b)) {
        negated = kCMTimeNegativeInfinity;
    } else if (CMTIME_IS_NEGATIVE_INFINITY(b)) {
        negated = kCMTimePositiveInfinity;
    } else if (b.value == std::numeric_limits<int64_t>::min()) {
        return CMTimeAdd(CMTimeAdd(a, CMTimeMake(std::numeric_limits<int64_t>::max(), b.timescale)),
                         CMTimeMake(1, b.timescale));
    } else {
        negated.value = -b.value;
    }
    return CMTimeAdd(a, negated);
}

CMTime CMTimeMultiplyByFloat64(const CMTime& t, double multiplier) {
    if (!CMTIME_IS_NUMERIC(t)) return t;
    const double value = double(t.value) * multiplier;
    // NaN comes from a NaN multiplier or from zero times infinity, and is stopped before rounding.
    if (std::isnan(value)) return kCMTimeInvalid;
    bool rounded = false;
    // The timescale is kept, so a fine result may be rounded: 1/30 times 0.5 is half a unit, which
    // becomes 1/30 with the rounded flag.
    CMTime result = roundedOrInfinity(value, t.timescale, &rounded);
    if (rounded) result.flags |= kCMTimeFlags_HasBeenRounded;
    return result;
}

int32_t CMTimeCompare(const CMTime& a, const CMTime& b) {
    const bool validA = CMTIME_IS_VALID(a), validB = CMTIME_IS_VALID(b);
    if (!validA || !validB) return validA == validB ? 0 : (validA ? 1 : -1);
    // Ranks order the kinds of valid time, with indefinite after positive infinity. Only two times
    // of rank 1 need their values compared; other equal ranks count as equal.
    auto rank = [](const CMTime& t) {
        if (CMTIME_IS_NEGATIVE_INFINITY(t)) return 0;
        if (CMTIME_IS_POSITIVE_INFINITY(t)) return 2;
        if (CMTIME_IS_INDEFINITE(t)) return 3;
        return 1;
    };
    const int rankA = rank(a), rankB = rank(b);
    if (rankA != rankB || rankA != 1) return rankA < rankB ? -1 : (rankA > rankB ? 1 : 0);
    // Cross products compare different timescales exactly: 1/24 and 2/48 both give 48 and are
    // equal.
    const __int128 left = __int128(a.value) * b.timescale;
    const __int128 right = __int128(b.value) * a.timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

CMTime CMTimeMinimum(const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) <= 0 ? a : b; }
CMTime CMTimeMaximum(const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) >= 0 ? a : b; }

CMTimeRange CMTimeRangeMake(const CMTime& start, const CMTime& duration) { return CMTimeRange{start, duration}; }

CMTimeRange CMTimeRangeFromTimeToTime(const CMTime& start, const CMTime& end) {
    return CMTimeRange{start, CMTimeSubtract(end, start)};
}

CMTime CMTimeRangeGetEnd(const CMTimeRange& range) { return CMTimeAdd(range.start, range.duration); }

CMTimeRange CMTimeRangeGetIntersection(const CMTimeRange& a, const CMTimeRange& b) {
    const CMTime start = CMTimeMaximum(a.start, b.start);
    const CMTime end = CMTimeMinimum(CMTimeRangeGetEnd(a), CMTimeRangeGetEnd(b));
    // Ranges that only touch, such as 0 to 5 and 5 to 10, count as empty. An infinite start has
    // timescale 0, so the zero duration then uses 1 to remain a valid time.
    if (CMTimeCompare(end, start) <= 0)
        return CMTimeRange{start, CMTimeMake(0, start.timescale > 0 ? start.timescale : 1)};
    return CMTimeRangeFromTimeToTime(start, end);
}
