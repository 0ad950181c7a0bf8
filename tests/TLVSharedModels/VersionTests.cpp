/*
 * Checks how version texts are read, compared, built from numbers and coded as JSON. A table of
 * texts drives the reading test: a row either names the description and components expected, or
 * leaves the description out, and the text must then be refused with an error. A second table
 * drives comparison, running both operand orders through the operators. The last test builds
 * versions straight from number lists, where the checks differ from those on text, then goes
 * through JSON values and literals. The tests share no mutable state, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <QJsonValue>
#include <optional>
#include <stdexcept>

#include "TLVSharedModels/Version.h"
#include "tests/support/QtPrinters.h"

using namespace TLVSharedModels;

namespace {

// One row of the reading table. Refused rows stop after the description, which is why the
// components default to an empty list.
struct Reading {
    const char* text;
    std::optional<const char*> description;  // absent: not a version
    QList<qint64> components = {};
};

// The accepted rows show that a description is rebuilt from the parsed numbers, not copied from
// the input: "01.2" and "+1.2" both come back as "1.2". A leading space is skipped, while a space
// after the number ends the text, so "2.4.1 (512)" reads as 2, 4, 1. The largest accepted number
// is 9223372036854775807, the top of qint64.
const Reading kReadings[] = {
    {"2.4.1", "2.4.1", {2, 4, 1}},
    {"3.0β", "3.0β", {3, 0}},
    {"1.2α", "1.2α", {1, 2}},
    {"1.2a", "1.2a", {1, 2}},
    {"1.2ß", "1.2ß", {1, 2}},
    {"2.4.1 (512)", "2.4.1", {2, 4, 1}},  // everything from the first space on is ignored
    {" 1.2", "1.2", {1, 2}},
    {" 1", "1", {1}},
    {"1.2   ", "1.2", {1, 2}},
    {"01.2", "1.2", {1, 2}},
    {"+1.2", "1.2", {1, 2}},
    {"+1", "1", {1}},
    {"-1.2", "-1.2", {-1, 2}},
    {"9223372036854775807", "9223372036854775807", {9223372036854775807}},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"1.", std::nullopt},
    {"1..2", std::nullopt},
    {"1.2.", std::nullopt},
    {".1", std::nullopt},
    {"1.2.x", std::nullopt},
    {"1.2b3", std::nullopt},
    {"1.2bb", std::nullopt},  // one suffix character at most
    {"b", std::nullopt},
    {"1.2x", std::nullopt},
    {"+-1", std::nullopt},
    {"1.+", std::nullopt},
    {"１", std::nullopt},                   // a full-width digit
    {"1.2á", std::nullopt},                 // "a" with a combining accent is another character
    {"1\t2", std::nullopt},                 // only U+0020 splits
    {"1.2\u00a0(3)", std::nullopt},         // a no-break space is no space here
    {"9223372036854775808", std::nullopt},  // one past 64 bits
    {"1.99999999999999999999", std::nullopt},
};

}  // namespace

TEST(Version, ReadsTextsAndRefusesTheRest) {
    for (const Reading& reading : kReadings) {
        // Names the row in a failure message, since the checks below share the same source lines
        // for the whole table.
        SCOPED_TRACE(reading.text);
        // Some rows hold characters outside ASCII; "β" is two bytes in UTF-8 but must reach the
        // parser as one character.
        const QString text = QString::fromUtf8(reading.text);
        // Tests whether the optional holds a pointer, not what the pointer refers to.
        if (!reading.description) {
            EXPECT_THROW(Version{text}, Version::Error);
            // EXPECT_THROW checks the type but does not hand over the exception, so the text is
            // parsed a second time to look at the error case.
            try {
                // The braces matter: with parentheses this statement would declare a new variable
                // called text instead of parsing the outer one.
                Version{text};
            } catch (const Version::Error& error) {
                EXPECT_EQ(error.errorCase(), Version::Error::invalidString);
            }
            // A refused row has no version to inspect, and dereferencing its empty description
            // below would be undefined.
            continue;
        }
        const Version version(text);
        EXPECT_EQ(version.description(), QString::fromUtf8(*reading.description));
        EXPECT_EQ(version.components(), reading.components);
        // A plus sign is accepted on input but must not survive: "+1.2" gives the value "1.2".
        EXPECT_FALSE(version.value().contains(u'+'));
    }

    // The suffix is kept apart from the value: "3.0β" splits into "3.0" and "β", and the
    // description joins them again. Latin "a" and "b" mark alpha and beta too.
    const Version beta(QStringLiteral("3.0β"));
    EXPECT_EQ(beta.value(), "3.0");
    EXPECT_EQ(beta.suffix(), QStringLiteral("β"));
    EXPECT_TRUE(beta.isBeta());
    EXPECT_FALSE(beta.isAlpha());
    EXPECT_TRUE(Version(QStringLiteral("1a")).isAlpha());
    EXPECT_TRUE(Version(QStringLiteral("1b")).isBeta());
    EXPECT_FALSE(Version(QStringLiteral("1")).isAlpha() || Version(QStringLiteral("1")).isBeta());
    EXPECT_FALSE(Version(QStringLiteral("1")).suffix());

    // One component is enough; the missing minor and patch read as 0, so "7" gives 7, 0, 0.
    const Version seven(QStringLiteral("7"));
    EXPECT_EQ(std::make_tuple(seven.major(), seven.minor(), seven.patch()), std::make_tuple(7, 0, 0));
}

// Equality and order pad the shorter version with zeros and leave the suffix out; they compare numbers, so a
// negative component orders as the number it is.
TEST(Version, ComparesPaddedComponentsNumerically) {
    struct Pair {
        const char* a;
        const char* b;
        // The result of a <=> b. Weak ordering fits because equivalent versions can still be told
        // apart: "1.2" and "1.2b" compare equal but have different descriptions.
        std::weak_ordering expected;
    };
    const Pair pairs[] = {
        {"1.2", "1.2.0", std::weak_ordering::equivalent},
        {"1.2", "1.2b", std::weak_ordering::equivalent},
        {"1.2.0", "1.2b", std::weak_ordering::equivalent},
        {"1.9", "1.10", std::weak_ordering::less},
        {"1.2", "1.2.1", std::weak_ordering::less},
        {"2", "1.99", std::weak_ordering::greater},
        {"-2", "-1", std::weak_ordering::less},
        {"1.0.0.1", "1", std::weak_ordering::greater},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(std::string(pair.a) + " vs " + pair.b);
        const Version a(QString::fromUtf8(pair.a)), b(QString::fromUtf8(pair.b));
        EXPECT_EQ(a <=> b, pair.expected);
        // Comparing 0 with an ordering reverses it, less becoming greater and equivalent staying
        // put, so this line demands that swapping the operands mirrors the result.
        EXPECT_EQ(b <=> a, 0 <=> (a <=> b));
        // Equality gets its own check because C++ does not derive == from a hand-written <=>; the
        // two could drift apart.
        EXPECT_EQ(a == b, pair.expected == std::weak_ordering::equivalent);
        EXPECT_EQ(a < b, pair.expected == std::weak_ordering::less);
    }
    // Code that sorts versions cannot rely on a beta coming before its release, and an ordered set
    // would treat the two as one key.
    const Version release(QStringLiteral("1.2")), preRelease(QStringLiteral("1.2b"));
    EXPECT_FALSE(release < preRelease || preRelease < release) << "neither orders before the other";
}

TEST(Version, MadeFromComponentsPaddedAndCoded) {
    const Version made({1, 2, 3});
    // A smaller count cuts components from the end and a larger one appends zeros; zero and
    // negative counts leave the list as it was. The suffix survives the padding and stays last, so
    // 1.2 with "b" becomes "1.2.0b".
    EXPECT_EQ(made.forcedNumberOfComponents(2).value(), "1.2");
    EXPECT_EQ(made.forcedNumberOfComponents(5).value(), "1.2.3.0.0");
    EXPECT_EQ(made.forcedNumberOfComponents(0).value(), "1.2.3");
    EXPECT_EQ(made.forcedNumberOfComponents(-1).value(), "1.2.3");
    EXPECT_EQ(Version({1, 2}, QStringLiteral("b")).forcedNumberOfComponents(3).description(), "1.2.0b");

    // Made without checks: no components, any one character as the suffix (which then marks nothing).
    EXPECT_EQ(Version(QList<qint64>{}).value(), "");
    EXPECT_EQ(Version({4}, QStringLiteral("x")).description(), "4x");
    EXPECT_FALSE(Version({4}, QStringLiteral("x")).isBeta());
    EXPECT_EQ(Version({4}, QStringLiteral("e\u0301")).description(), "4e\u0301") << "one character, two code points";
    // The suffix must be exactly one character: two characters and an empty string are both
    // refused. This constructor reports std::invalid_argument, not the Version::Error used for
    // texts.
    EXPECT_THROW(Version({4}, QStringLiteral("ab")), std::invalid_argument);
    EXPECT_THROW(Version({4}, QString()), std::invalid_argument);

    // Coded as the one text of its description; decoding reads the text as a version.
    EXPECT_EQ(Version(QStringLiteral("3.0β")).encoded(), QJsonValue(QStringLiteral("3.0β")));
    // Reading stops at the space, so "beta" is dropped along with the rest and leaves no suffix
    // behind.
    const Version decoded = Version::decoded(QJsonValue(QStringLiteral("3.0 beta")));
    EXPECT_EQ(decoded.value(), "3.0");
    EXPECT_FALSE(decoded.suffix());
    EXPECT_THROW(Version::decoded(QJsonValue(QStringLiteral("1..2"))), Version::Error);
    // A JSON number is refused with the same error type as a malformed text, so a caller needs one
    // handler for both.
    EXPECT_THROW(Version::decoded(QJsonValue(3)), Version::Error);

    EXPECT_EQ(versionLiteral(QStringLiteral("2.1b")).description(), "2.1b");
    // A malformed literal ends the process instead of throwing. The death test runs the call in a
    // child process and matches the pattern against what that child writes to standard error.
    EXPECT_DEATH(versionLiteral(QStringLiteral("2.x")), "incorrectly formatted string literal");
}
