// Media time values as the pipeline passes them: a rational time (value over timescale) with validity and
// infinity flags, and a time range. They stand for the platform's CoreMedia time types.
#pragma once

#include <QMetaType>
#include <cstdint>

enum : uint32_t {
    kCMTimeFlags_Valid = 1u << 0,
    kCMTimeFlags_HasBeenRounded = 1u << 1,
    kCMTimeFlags_PositiveInfinity = 1u << 2,
    kCMTimeFlags_NegativeInfinity = 1u << 3,
    kCMTimeFlags_Indefinite = 1u << 4,
};

struct CMTime {
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;
};

struct CMTimeRange {
    CMTime start;
    CMTime duration;
};

inline constexpr CMTime kCMTimeInvalid{0, 0, 0, 0};
inline constexpr CMTime kCMTimeZero{0, 1, kCMTimeFlags_Valid, 0};
inline constexpr CMTime kCMTimePositiveInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
inline constexpr CMTime kCMTimeNegativeInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};

CMTime CMTimeMake(int64_t value, int32_t timescale);
CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale);

inline bool CMTIME_IS_VALID(const CMTime& t) { return (t.flags & kCMTimeFlags_Valid) != 0; }
inline bool CMTIME_IS_INVALID(const CMTime& t) { return !CMTIME_IS_VALID(t); }
inline bool CMTIME_IS_POSITIVE_INFINITY(const CMTime& t) {
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_PositiveInfinity) != 0;
}
inline bool CMTIME_IS_NEGATIVE_INFINITY(const CMTime& t) {
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_NegativeInfinity) != 0;
}
inline bool CMTIME_IS_INDEFINITE(const CMTime& t) {
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_Indefinite) != 0;
}
// Valid and finite: a number of seconds can be taken from it.
inline bool CMTIME_IS_NUMERIC(const CMTime& t) {
    return (t.flags & (kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity |
                       kCMTimeFlags_Indefinite)) == kCMTimeFlags_Valid &&
           t.timescale > 0;
}

// Seconds of a numeric time; +/- infinity for the infinities and NaN for invalid or indefinite times.
double CMTimeGetSeconds(const CMTime& t);
// The time in another timescale, rounded half away from zero. Non-numeric times are returned unchanged.
CMTime CMTimeConvertScale(const CMTime& t, int32_t newTimescale);
// Sums, differences and products too large for 64 bits give the infinity on their side.
CMTime CMTimeAdd(const CMTime& a, const CMTime& b);
CMTime CMTimeSubtract(const CMTime& a, const CMTime& b);
CMTime CMTimeMultiplyByFloat64(const CMTime& t, double multiplier);
// -1, 0 or 1. Invalid times sort before every valid time; negative infinity before and positive infinity
// after every numeric time.
int32_t CMTimeCompare(const CMTime& a, const CMTime& b);
CMTime CMTimeMinimum(const CMTime& a, const CMTime& b);
CMTime CMTimeMaximum(const CMTime& a, const CMTime& b);

CMTimeRange CMTimeRangeMake(const CMTime& start, const CMTime& duration);
CMTimeRange CMTimeRangeFromTimeToTime(const CMTime& start, const CMTime& end);
CMTime CMTimeRangeGetEnd(const CMTimeRange& range);
// The overlap of two ranges; an empty range at the later start when they do not overlap.
CMTimeRange CMTimeRangeGetIntersection(const CMTimeRange& a, const CMTimeRange& b);

Q_DECLARE_METATYPE(CMTime)
