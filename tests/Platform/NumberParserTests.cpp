/*
 * Checks the number readers against tables of texts. readLeadingNumber takes the longest number a
 * text starts with and tells its length in bytes, readNumber accepts only a text that is a number
 * to its end, and readInteger does the same for 64-bit integers. The table of decimal and
 * hexadecimal forms runs twice, the second time under a locale that writes a comma for the decimal
 * point, because the result must not depend on the locale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "Platform/NumberParser.h"
#include "tests/support/NumericLocale.h"

using namespace Platform;

namespace {

struct Case {
    const char* text;
    NumberForms forms;
    std::optional<double> leading;  // the value of the number the text starts with
    size_t length;                  // bytes it took
};

const double kInf = std::numeric_limits<double>::infinity();

// Reading stops where the number can no longer go on: 2E-2x gives 0.02 from four bytes and leaves
// the x. Too large a value becomes infinity instead of a failure, as 1e999 shows.
const Case kCases[] = {
    {"0.5", NumberForms::decimal, 0.5, 3},
    {"-0.25 rest", NumberForms::decimal, -0.25, 5},
    {"+1e3", NumberForms::decimal, 1000, 4},
    {".5", NumberForms::decimal, 0.5, 2},
    {"5.", NumberForms::decimal, 5, 2},
    {"1e", NumberForms::decimal, 1, 1},  // an exponent without digits is not part of the number
    {"2E-2x", NumberForms::decimal, 0.02, 4},
    {"1,5", NumberForms::decimal, 1, 1},  // a comma is never a decimal point
    {"INF", NumberForms::decimal, kInf, 3},
    {"-Infinity", NumberForms::decimal, -kInf, 9},
    {"1e999", NumberForms::decimal, kInf, 5},
    {"0x10", NumberForms::decimal, 0, 1},  // hexadecimal only when asked for
    {"0x10", NumberForms::decimalOrHexadecimal, 16, 4},
    {"0x1.8p1", NumberForms::decimalOrHexadecimal, 3, 7},
    {"0x1pA", NumberForms::decimalOrHexadecimal, std::nullopt, 0},  // the exponent is decimal
    {"0x", NumberForms::decimalOrHexadecimal, std::nullopt, 0},
    {" 1", NumberForms::decimal, std::nullopt, 0},  // no leading blanks
    {"", NumberForms::decimal, std::nullopt, 0},
    {"-", NumberForms::decimal, std::nullopt, 0},
    {".", NumberForms::decimal, std::nullopt, 0},
    {"abc", NumberForms::decimal, std::nullopt, 0},
};

void expectTable() {
    for (const Case& c : kCases) {
        const auto read = readLeadingNumber(c.text, c.forms);
        ASSERT_EQ(read.has_value(), c.leading.has_value()) << c.text;
        // Texts without a number must stop here: the empty one has length 0, equal to its size, so
        // the last check would expect readNumber to succeed on it.
        if (!read) continue;
        EXPECT_EQ(read->value, *c.leading) << c.text;
        EXPECT_EQ(read->length, c.length) << c.text;
        // For -0.25 rest the number takes 5 of 10 bytes, so readNumber must refuse it; .5 is used
        // up whole and accepted.
        EXPECT_EQ(readNumber(c.text, c.forms).has_value(), c.length == std::string_view(c.text).size()) << c.text;
    }
    // NaN is not equal to itself, so it cannot stand in the table.
    EXPECT_TRUE(std::isnan(readNumber("nan").value_or(0)));
    EXPECT_EQ(readNumber("0.75"), 0.75);
    EXPECT_FALSE(readNumber("0.75 "));
}

}  // namespace

TEST(NumberParser, ReadsTheCForms) { expectTable(); }

TEST(NumberParser, ReadsTheSameUnderACommaDecimalLocale) {
    TestSupport::CommaDecimalLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale could be installed or generated";
    char buffer[16];
    // snprintf follows the locale, so its comma proves the locale is in effect; without that the
    // second run would show nothing new.
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    ASSERT_STREQ(buffer, "1,5") << "locale " << locale.name() << " is not in effect";
    expectTable();
}

// Integers are read whole and strictly: one sign at most, ASCII digits only, nothing around them, 64 bits.
TEST(NumberParser, ReadsWholeIntegersStrictly) {
    // The smallest value has to be read although its digits without the sign are one past the
    // largest positive value.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", 0},
        {"+12", 12},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},  // one past the largest
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12a", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
        {"\xef\xbc\x91", std::nullopt},  // a full-width one
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(readInteger(text), expected) << '"' << text << '"';
}
