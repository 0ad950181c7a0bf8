/*
 * Checks matchesLike against wildcard patterns, where * stands for any run of characters, even
 * none, and ? for exactly one. A pattern has to cover the whole text, so warn does not match
 * warning. Case is ignored unless Qt::CaseSensitive is passed.
 */
#include <gtest/gtest.h>

#include "Platform/LikeMatcher.h"

TEST(LikeMatcher, Cases) {
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    };
    // In abcabd the star must try again after ab fails at c, and take abc. Case is compared
    // character by character, so ß does not equal SS.
    const Case cases[] = {
        {"warning", "*n*", true},
        {"warning", "warn", false},
        {"warning", "WARNING", true},
        {"warning", "w*", true},
        {"error", "w*", false},
        {"info", "*", true},
        {"", "*", true},
        {"", "?", false},
        {"cat", "c?t", true},
        {"ct", "c?t", false},
        {"caat", "c?t", false},
        {"A001C003.MXF", "*c00?.mxf", true},
        {"abcabd", "*abd", true},
        {"Straße", "STRASSE", false},
        {"ÉCLAIR", "éclair", true},
        {"a*b", "a*b", true},
        {"debug", "*n*", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform::matchesLike(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.matches)
            << c.text << " LIKE " << c.pattern;
    }
}

// A predicate's LIKE without "[c]" compares case and all.
TEST(LikeMatcher, CaseSensitive) {
    EXPECT_TRUE(Platform::matchesLike(QStringLiteral("A001C003.mov"), QStringLiteral("A0??C*.mov"), Qt::CaseSensitive));
    EXPECT_FALSE(
        Platform::matchesLike(QStringLiteral("a001c003.mov"), QStringLiteral("A0??C*.mov"), Qt::CaseSensitive));
    EXPECT_FALSE(Platform::matchesLike(QStringLiteral("clip.MOV"), QStringLiteral("*.mov"), Qt::CaseSensitive));
}
