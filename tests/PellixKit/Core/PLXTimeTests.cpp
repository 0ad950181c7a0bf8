/*
 * Pins down the rational time type PLXTime, from construction to its debug text. A time here is a
 * fraction of value over timescale, one of two infinities, or invalid, and the cases follow how
 * these kinds mix. Most tests run a table of operands and expected results through one loop, and
 * the helper that checks a fraction compares it unreduced. The common thread is that arithmetic
 * with no representable answer ends as an invalid time, while comparisons still give an answer
 * where no common timescale fits in 64 bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PellixKit/Core/PLXTime.h"

using PellixKit::lcm;
using PellixKit::PLXTime;
using PellixKit::PLXValidTime;

namespace {

// The two ends of the signed range drive the overflow cases. They are not symmetric: kMin has no
// positive counterpart, which is why negating it and taking its absolute value are tested apart.
const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

PLXTime t(std::int64_t value, std::int64_t timescale) { return PLXTime(value, timescale); }
const PLXTime kPosInf = PLXTime::positiveInfinity();
const PLXTime kNegInf = PLXTime::negativeInfinity();
const PLXTime kInvalid = PLXTime::invalid();

// Checks the stored fraction, not the time it stands for, so 2/48 does not pass for 1/24. Use it
// wherever the resulting timescale matters; operator== would accept either.
void expectValid(const PLXTime& time, std::int64_t value, std::int64_t timescale) {
    // ASSERT leaves only this helper, so validTime() is not dereferenced for an infinity or an
    // invalid time, while the calling test carries on with its next check.
    ASSERT_TRUE(time.isValid()) << time.debugDescription().toStdString();
    EXPECT_EQ(time.validTime()->value, value) << time.debugDescription().toStdString();
    EXPECT_EQ(time.validTime()->timescale, timescale) << time.debugDescription().toStdString();
}

}  // namespace

TEST(PLXTime, ConstructionChecksTimescaleAndRange) {
    expectValid(t(1, 24), 1, 24);
    EXPECT_FALSE(t(1, 0).isValid());
    EXPECT_FALSE(t(1, -1).isValid());
    EXPECT_FALSE(PLXTime(1u, 0u).isValid());
    // Unsigned values past the signed range do not fit and give no time.
    EXPECT_FALSE(PLXTime(std::numeric_limits<std::uint64_t>::max(), 1).isValid());
    // Value and timescale may have different integer types, here a short and an unsigned.
    expectValid(PLXTime(short(3), 25u), 3, 25);

    // Seconds times timescale gives the value: 1.5 × 600 = 900, and below it -1.25 × 4 = -5. Both
    // products are whole, so no rounding blurs the check.
    expectValid(PLXTime::withSeconds(1.5, 600), 900, 600);
    expectValid(PLXTime::withSeconds(-1.25f, 4), -5, 4);
    expectValid(PLXTime::withSeconds(0.9999, 1), 0, 1);  // truncated toward zero
    // 1e300 is finite, but times 600 it is far past 64 bits, so it must be refused just as NaN and
    // infinity are.
    for (double bad : {std::nan(""), double(INFINITY), 1e300}) {
        EXPECT_FALSE(PLXTime::withSeconds(bad, 600).isValid()) << bad;
    }
    EXPECT_FALSE(PLXTime::withSeconds(1.0, 0).isValid());

    // Zero carries the timescale 600, yet the next line finds it equal to 0/1: equality goes by
    // the time, not by the stored fields.
    expectValid(PLXTime::zero(), 0, 600);
    EXPECT_TRUE(PLXTime::zero() == t(0, 1));
    EXPECT_TRUE(t(0, 7).isZero());
    EXPECT_FALSE(kInvalid.isZero());
}

// A result of 0 doubles as "no common multiple". 3037000500 and 3037000501 are neighbours and so
// share no factor; their multiple is the full product, about 9.22337204e18, just over the limit of
// about 9.22337203e18. For kMin and -1 the answer would be 2^63, one more than kMax. The case -2,
// 3 shows that a sign is carried through and not dropped.
TEST(PLXTime, LeastCommonMultiple) {
    struct Case {
        std::int64_t a, b, expected;
    } cases[] = {
        {2, 3, 6},
        {600, 24, 600},
        {30000, 25, 30000},
        {4, 6, 12},
        {7, 7, 7},
        {0, 5, 0},
        {0, 0, 0},
        {1, 1, 1},
        {-2, 3, -6},
        {kMax, 2, 0},                 // past 64 bits: no common multiple
        {3037000500, 3037000501, 0},  // product overflows
        {kMin, -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(lcm(c.a, c.b), c.expected) << c.a << ", " << c.b;
}

// Fractions are equal when they name the same moment: 1/24 and 2/48 are. An infinity equals only
// itself, so even kMax seconds differs from it, and invalid equals invalid, unlike NaN in floating
// point.
TEST(PLXTime, Equality) {
    struct Case {
        PLXTime lhs, rhs;
        bool equal;
    } cases[] = {
        {t(1, 24), t(2, 48), true},
        {t(1, 2), t(300, 600), true},
        {t(1, 3), t(1, 3), true},
        {t(1, 24), t(1, 25), false},
        {kPosInf, kPosInf, true},
        {kNegInf, kNegInf, true},
        {kInvalid, kInvalid, true},
        {kPosInf, kNegInf, false},
        {t(0, 1), kInvalid, false},
        {t(kMax, 1), kPosInf, false},
        // No common timescale fits in 64 bits: compared exactly instead.
        {t(3037000500, 3037000500), t(3037000501, 3037000501), true},
        {t(1, 3037000500), t(1, 3037000501), false},
        // A zero timescale smuggled in through the raw fraction behaves as no time, without dividing by zero.
        {PLXTime::valid(PLXValidTime{1, 0}), kInvalid, true},
        {PLXTime::valid(PLXValidTime{1, 0}), t(1, 1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.lhs == c.rhs, c.equal)
            << c.lhs.debugDescription().toStdString() << " vs " << c.rhs.debugDescription().toStdString();
        // Checks != in its own right, so the two operators cannot drift apart, least of all on the
        // invalid pairs.
        EXPECT_EQ(c.lhs != c.rhs, !c.equal);
    }
}

// Negative infinity lies below even kMin seconds and positive infinity above kMax, but neither is
// less than itself. An invalid time is unordered: "less" is false whichever side it is on, and a
// fraction with a zero or negative timescale counts as invalid here.
TEST(PLXTime, Order) {
    struct Case {
        PLXTime lhs, rhs;
        bool less;
    } cases[] = {
        {t(1, 25), t(1, 24), true},
        {t(1, 24), t(1, 25), false},
        {t(1, 24), t(2, 48), false},
        {t(-1, 2), t(0, 600), true},
        {kNegInf, t(kMin, 1), true},
        {kNegInf, kPosInf, true},
        {kNegInf, kNegInf, false},
        {kPosInf, kPosInf, false},
        {kPosInf, t(0, 1), false},
        {t(kMax, 1), kPosInf, true},
        {t(0, 1), kNegInf, false},
        {kInvalid, kInvalid, false},
        {kInvalid, PLXTime::zero(), false},
        {PLXTime::zero(), kInvalid, false},
        {t(1, 3037000501), t(1, 3037000500), true},  // exact fallback
        {PLXTime::valid(PLXValidTime{1, 0}), t(5, 1), false},
        {t(5, 1), PLXTime::valid(PLXValidTime{1, -3}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.lhs < c.rhs, c.less) << c.lhs.debugDescription().toStdString() << " < "
                                         << c.rhs.debugDescription().toStdString();
        // The mirrored operator has to agree on each row, the invalid ones included, where both
        // are false.
        EXPECT_EQ(c.rhs > c.lhs, c.less);
    }
    // With an invalid side both non-strict comparisons hold, as "not less" in each direction.
    EXPECT_TRUE(t(1, 1) <= kInvalid);
    EXPECT_TRUE(t(1, 1) >= kInvalid);
    // 1/24 and 2/48 are the same moment, so both non-strict comparisons hold for the ordinary
    // reason, equality.
    EXPECT_TRUE(t(1, 24) <= t(2, 48));
    EXPECT_TRUE(t(1, 24) >= t(2, 48));
}

// The operators run while the table is being built, so a crash or trap in one shows up before the
// loop starts. A sum takes the least common multiple of the timescales: 1001/30000 + 1/25 becomes
// 1001/30000 + 1200/30000 = 2201/30000. Opposite infinities added, or equal ones subtracted, have
// no answer and give invalid.
TEST(PLXTime, SumsAndDifferences) {
    struct Case {
        const char* what;
        PLXTime result;
        PLXTime expected;
        std::int64_t expectedTimescale;  // 0: do not check
    } cases[] = {
        {"1/3 + 1/2", t(1, 3) + t(1, 2), t(5, 6), 6},
        {"1001/30000 + 1/25", t(1001, 30000) + t(1, 25), t(2201, 30000), 30000},
        {"1/24 - 1/48", t(1, 24) - t(1, 48), t(1, 48), 48},
        {"valid + +inf", t(1, 1) + kPosInf, kPosInf, 0},
        {"-inf + valid", kNegInf + t(1, 1), kNegInf, 0},
        {"+inf + +inf", kPosInf + kPosInf, kPosInf, 0},
        {"-inf + -inf", kNegInf + kNegInf, kNegInf, 0},
        {"+inf + -inf", kPosInf + kNegInf, kInvalid, 0},
        {"invalid + valid", kInvalid + t(1, 1), kInvalid, 0},
        {"valid + invalid", t(1, 1) + kInvalid, kInvalid, 0},
        {"valid - +inf", t(1, 1) - kPosInf, kNegInf, 0},
        {"valid - -inf", t(1, 1) - kNegInf, kPosInf, 0},
        {"+inf - valid", kPosInf - t(1, 1), kPosInf, 0},
        {"+inf - -inf", kPosInf - kNegInf, kPosInf, 0},
        {"-inf - +inf", kNegInf - kPosInf, kNegInf, 0},
        {"+inf - +inf", kPosInf - kPosInf, kInvalid, 0},
        {"invalid - invalid", kInvalid - kInvalid, kInvalid, 0},
        // Undefined arithmetic ends in no time rather than a crash or a wrapped value.
        {"overflowing sum", t(kMax, 1) + t(1, 1), kInvalid, 0},
        {"overflowing difference", t(kMin, 1) - t(1, 1), kInvalid, 0},
        {"timescales without a 64-bit LCM", t(1, 3037000500) + t(1, 3037000501), kInvalid, 0},
        {"zero timescale", PLXTime::valid(PLXValidTime{1, 0}) + t(1, 1), kInvalid, 0},
        {"rescaled value past 64 bits", t(kMax / 2, 1) + t(1, 1000), kInvalid, 0},
    };
    for (const Case& c : cases) {
        // Equality would also accept 10/12 for 5/6, so the timescale is checked separately below.
        // Rows that expect an infinity or an invalid time have no fraction to look at and leave
        // that column at 0.
        EXPECT_TRUE(c.result == c.expected) << c.what << ": " << c.result.debugDescription().toStdString();
        if (c.expectedTimescale) {
            ASSERT_TRUE(c.result.isValid()) << c.what;
            EXPECT_EQ(c.result.validTime()->timescale, c.expectedTimescale) << c.what;
        }
    }
    PLXTime accumulated = t(1, 24);
    // 1/24 + 1/24 stays 2/24 and is not reduced to 1/12. Taking off 1/12, which is 2/24, then
    // leaves exactly zero.
    accumulated += t(1, 24);
    expectValid(accumulated, 2, 24);
    accumulated -= t(1, 12);
    EXPECT_TRUE(accumulated.isZero());
}

TEST(PLXTime, NegationAbsScalingAndRatio) {
    expectValid(-t(5, 24), -5, 24);
    EXPECT_TRUE(-kPosInf == kNegInf);
    EXPECT_TRUE(-kNegInf == kPosInf);
    EXPECT_TRUE(-kInvalid == kInvalid);
    // Negating kMin would need 2^63, which does not fit, so the result is invalid and not kMin
    // again. The absolute value below meets the same limit.
    EXPECT_TRUE(-t(kMin, 1) == kInvalid);

    expectValid(t(-5, 24).abs(), 5, 24);
    EXPECT_TRUE(kNegInf.abs() == kPosInf);
    EXPECT_TRUE(kPosInf.abs() == kPosInf);
    EXPECT_TRUE(kInvalid.abs() == kInvalid);
    EXPECT_TRUE(t(kMin, 1).abs() == kInvalid);

    // Scaling touches the value alone and cuts off the fraction: 2.5 × 3 = 7.5 becomes 7 over the
    // unchanged timescale 10. Likewise 10 / 4.0 = 2.5 becomes 2 over 3 further down.
    expectValid(2.5 * t(3, 10), 7, 10);
    expectValid(t(3, 10) * 4, 12, 10);
    expectValid(std::uint8_t(2) * t(3, 10), 6, 10);
    expectValid(t(10, 3) / 4.0, 2, 3);
    EXPECT_TRUE(-1.0 * kPosInf == kPosInf);  // infinities keep their sign
    // Dividing by the number zero gives an invalid time, whereas dividing by a zero time, further
    // down, gives a plain double and so follows floating-point rules.
    EXPECT_TRUE(t(1, 1) / 0.0 == kInvalid);
    EXPECT_TRUE(1e300 * t(2, 1) == kInvalid);

    // The ratio of two times is a bare double: (1/2) / (1/4) = 2. An infinite operand gives NaN, a
    // zero divisor infinity, and zero over zero NaN.
    EXPECT_DOUBLE_EQ(t(1, 2) / t(1, 4), 2.0);
    EXPECT_TRUE(std::isnan(kPosInf / t(1, 1)));
    EXPECT_TRUE(std::isinf(t(1, 1) / t(0, 1)));
    EXPECT_TRUE(std::isnan(t(0, 1) / t(0, 5)));
}

TEST(PLXTime, MinMaxAndConversion) {
    const PLXTime a = t(1, 24);
    // Each pair is tried in both orders, since an implementation resting on one comparison could
    // treat its two operands differently.
    EXPECT_TRUE(PLXTime::MAX(kNegInf, a) == a);
    EXPECT_TRUE(PLXTime::MAX(a, kNegInf) == a);
    EXPECT_TRUE(PLXTime::MIN(kNegInf, a) == kNegInf);
    EXPECT_TRUE(PLXTime::MIN(a, kNegInf) == kNegInf);
    EXPECT_TRUE(PLXTime::MIN(kPosInf, a) == a);
    EXPECT_TRUE(PLXTime::MIN(a, kPosInf) == a);
    EXPECT_TRUE(PLXTime::MAX(kPosInf, a) == kPosInf);
    EXPECT_TRUE(PLXTime::MAX(a, kPosInf) == kPosInf);
    // An invalid operand wins even against the infinity that would otherwise be the answer, so a
    // missing time is not hidden by MAX or MIN.
    EXPECT_TRUE(PLXTime::MAX(kInvalid, kPosInf) == kInvalid);
    EXPECT_TRUE(PLXTime::MIN(kNegInf, kInvalid) == kInvalid);
    // Ties: MAX keeps the right operand, MIN the left one (visible through their timescales).
    expectValid(PLXTime::MAX(t(1, 24), t(2, 48)), 2, 48);
    expectValid(PLXTime::MIN(t(1, 24), t(2, 48)), 1, 24);
    expectValid(PLXTime::MAX(t(1, 24), t(1, 25)), 1, 24);
    expectValid(PLXTime::MIN(t(1, 24), t(1, 25)), 1, 25);

    expectValid(t(1, 2).convertTime(600), 300, 600);
    expectValid(t(1001, 30000).convertTime(25), 0, 25);
    EXPECT_TRUE(t(1, 2).convertTime(0) == kInvalid);
    EXPECT_TRUE(kPosInf.convertTime(600) == kPosInf);
    // Converts straight from the raw fraction, which can hold a timescale of zero; the result must
    // be invalid, with no division by zero.
    EXPECT_TRUE((PLXValidTime{1, 0}.convertTime(600) == kInvalid));
}

TEST(PLXTime, SecondsAndDescription) {
    EXPECT_DOUBLE_EQ(t(3, 2).asSeconds(), 1.5);
    EXPECT_EQ(kPosInf.asSeconds(), INFINITY);
    EXPECT_EQ(kNegInf.asSeconds(), -INFINITY);
    EXPECT_TRUE(std::isnan(kInvalid.asSeconds()));
    // A raw fraction over zero reads as NaN, like any invalid time, and not as the infinity that 1
    // / 0.0 would give.
    EXPECT_TRUE(std::isnan(PLXTime::valid(PLXValidTime{1, 0}).asSeconds()));

    EXPECT_EQ(t(3, 2).debugDescription().toStdString(), "PLXTime(value:3, timescale: 2 (1.5s)");
    // The fraction is printed as stored, 48 over 24, and whole seconds keep one decimal: 2.0s, not
    // 2s.
    EXPECT_EQ(t(48, 24).debugDescription().toStdString(), "PLXTime(value:48, timescale: 24 (2.0s)");
    EXPECT_EQ(kPosInf.debugDescription().toStdString(), "PLXTime(<positiveInfinity>)");
    EXPECT_EQ(kNegInf.debugDescription().toStdString(), "PLXTime(<negativeInfinity>)");
    EXPECT_EQ(kInvalid.debugDescription().toStdString(), "PLXTime(<invalid>)");
}
