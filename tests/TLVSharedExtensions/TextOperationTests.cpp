#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>
#include <initializer_list>
#include <vector>

#include "TLVSharedExtensions/KeyboardShortcut.h"
#include "TLVSharedExtensions/TextOperations.h"
#include "tests/support/QtPrinters.h"

using namespace TLVSharedExtensions;

namespace {

QString text(const char16_t* utf16) { return QString::fromUtf16(utf16); }

QString withLoneSurrogate(const QString& after) { return QString(QChar(0xD800)) + after; }

}  // namespace

TEST(TextOperations, FileNameCleaning) {
    struct Case {
        QString text;
        QString cleaned;
    };
    const Case cases[] = {
        {"a/b:c*d?", "a-b-c-d-"},
        {"It's \"ok\"", "It-s -ok-"},
        {"*?<>\"|\\:/^'", "-----------"},
        {"My clip v2.1 - final (A).mov", "My clip v2.1 - final (A).mov"},
        {"...", "..."},
        {"", ""},
        // Names that would be the folder itself or the one above it.
        {".", "-"},
        {"..", "--"},
        {"./", ".-"},
        // A solidus carrying a combining mark is one character, replaced whole.
        {text(u"a/\u0301b"), "a-b"},
        {text(u"\u0301\u0301"), text(u"\u0301\u0301")},
        // Control characters are not in the set: NUL, tab and line feed stay.
        {QString::fromUtf8("a\0b\t\n", 5), QString::fromUtf8("a\0b\t\n", 5)},
        {withLoneSurrogate("/"), withLoneSurrogate("-")},
        {text(u"\U0001F3AC/\u00E9"), text(u"\U0001F3AC-\u00E9")},
        {text(u"\uFF0F\u2215"), text(u"\uFF0F\u2215")},  // look-alikes of the solidus are other characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(replacingIllegalFileSystemCharacters(c.text), c.cleaned) << c.text.toStdString();

    const QString slashes(1 << 20, u'/');
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(replacingIllegalFileSystemCharacters(slashes), QString(1 << 20, u'-'));
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(TextOperations, ReplacingCharactersOfASet) {
    const CharacterSet vowels{U'a', U'e', U'\U0001F44D'};
    EXPECT_EQ(replacingCharacters("banana", vowels, ""), "bnn");
    EXPECT_EQ(replacingCharacters("banana", vowels, "<>"), "b<>n<>n<>");
    // The first code point decides for the whole character: a letter with an accent, a thumb with a skin tone.
    EXPECT_EQ(replacingCharacters(text(u"e\u0301t\u00E9"), vowels, "_"), text(u"_t\u00E9"));
    EXPECT_EQ(replacingCharacters(text(u"\U0001F44D\U0001F3FD!"), vowels, "+"), "+!");
    for (char32_t member : {U'*', U'?', U'<', U'>', U'"', U'|', U'\\', U':', U'/', U'^', U'\''})
        EXPECT_TRUE(CharacterSet::illegalFileSystemCharacters().contains(member)) << char(member);
    for (char32_t other : {U'\0', U'\n', U'.', U' ', U'-', U'\u2215', U'\U0001F3AC'})
        EXPECT_FALSE(CharacterSet::illegalFileSystemCharacters().contains(other)) << unsigned(other);
}

TEST(TextOperations, CaseInsensitiveSubsequence) {
    struct Case {
        QString text;
        QString pattern;
        bool contained;
    };
    const Case cases[] = {
        {"Batch Export", "bex", true},
        {"Batch Export", "BATCH", true},
        {"Batch Export", "xeb", false},
        {"Batch Export", "Batch Exports", false},
        {"", "", true},
        {"abc", "", true},
        {"", "a", false},
        // Canonical equivalence: é written precomposed or as e plus a combining accent.
        {text(u"Caf\u00E9 Cr\u00E8me"), text(u"CAFE\u0301"), true},
        {text(u"CAFE\u0301"), text(u"\u00E9"), true},
        // An accented letter is not its base letter, nor a lone mark.
        {text(u"e\u0301"), "e", false},
        {text(u"e\u0301"), text(u"\u0301"), false},
        {text(u"Stra\u00DFe"), text(u"\u00DF"), true},
        {text(u"\u0394\u0395\u039B\u03A4\u0391"), text(u"\u03B4\u03BB"), true},
        {withLoneSurrogate("ab"), "AB", true},
        {QString::fromUtf8("a\0b", 3), QString::fromUtf8("\0", 1), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(caseInsensitiveContainsSubsequence(c.text, c.pattern), c.contained)
            << c.text.toStdString() << " / " << c.pattern.toStdString();
    }
}

TEST(TextOperations, PrefixesAndSuffixes) {
    struct Case {
        QString text;
        QString affix;
        QString withoutPrefix;
        QString withoutSuffix;
    };
    const Case cases[] = {
        {"clip_0001", "clip_", "0001", "clip_0001"},
        {"Clip_0001", "clip_", "Clip_0001", "Clip_0001"},
        {"take.mov", ".mov", "take.mov", "take"},
        {"a.MOV", ".mov", "a.MOV", "a.MOV"},
        {"abab", "ab", "ab", "ab"},
        {"ab", "abc", "ab", "ab"},
        {"abc", "", "abc", "abc"},
        {"", "", "", ""},
        {"same", "same", "", ""},
        // Whole characters only: "e" is not a prefix of é, nor a suffix of a decomposed é.
        {text(u"e\u0301x"), "e", text(u"e\u0301x"), text(u"e\u0301x")},
        {text(u"xe\u0301"), "e", text(u"xe\u0301"), text(u"xe\u0301")},
        // Canonically equivalent characters match, however each side writes them.
        {text(u"\u00E9t\u00E9"), text(u"e\u0301"), text(u"t\u00E9"), text(u"\u00E9t")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deletingPrefix(c.text, c.affix), c.withoutPrefix)
            << c.text.toStdString() << " - " << c.affix.toStdString();
        EXPECT_EQ(deletingSuffix(c.text, c.affix), c.withoutSuffix)
            << c.text.toStdString() << " - " << c.affix.toStdString();
    }
    EXPECT_EQ(actionSuffix("Export"), text(u"Export\u2026"));
    EXPECT_EQ(actionSuffix(""), text(u"\u2026"));
}

TEST(TextOperations, TextOfAByteBuffer) {
    struct Case {
        std::vector<signed char> bytes;
        QString decoded;
    };
    const auto bytes = [](std::initializer_list<int> values) {
        std::vector<signed char> list;
        for (int value : values) list.push_back(static_cast<signed char>(value));
        return list;
    };
    const Case cases[] = {
        {bytes({0x41, 0x42, 0x00, 0x43}), "AB"},
        {bytes({0x41, 0xFF}), text(u"A\uFFFD")},
        {bytes({0xFF, 0xFF, 0x00, 0x41}), text(u"\uFFFD\uFFFD")},
        {bytes({}), ""},
        {bytes({0x00, 0x41}), ""},
        {bytes({0x68, 0x69}), "hi"},  // no zero byte: every byte
        {bytes({0xC3, 0xA9, 0x00}), text(u"\u00E9")},
        {bytes({0xEF, 0xBB, 0xBF, 0x41}),
         QChar(0xFEFF) + QString("A")},  // a byte-order mark is a character like any other
    };
    for (const Case& c : cases)
        EXPECT_EQ(string(std::span<const signed char>(c.bytes)), c.decoded) << c.decoded.toStdString();

    // Invalid sequences of every kind become replacement characters, never a failure or a surrogate.
    const char broken[] = "\xE2\x82|\xED\xA0\x80|\xC0\xAF|\xF4\x90\x80\x80";
    const QString decoded = string(std::span<const char>(broken, sizeof broken - 1));
    EXPECT_EQ(decoded.count(u'|'), 3);
    for (const QChar character : decoded)
        EXPECT_TRUE(character == u'|' || character == QChar(0xFFFD)) << decoded.toStdString();
    const std::vector<char> allFF(4096, '\xFF');
    EXPECT_EQ(string(std::span<const char>(allFF)), QString(4096, QChar(0xFFFD)));
}

TEST(TextOperations, ShortcutDescriptions) {
    struct Case {
        KeyboardShortcut shortcut;
        QString description;
    };
    const Case cases[] = {
        {{{U's'}, EventModifier::command | EventModifier::shift}, text(u"\u21E7\u2318S")},
        {{{KeyEquivalent::deleteKey}, EventModifier::control | EventModifier::option}, text(u"\u2303\u2325\u0008")},
        {{{U'a'},
          EventModifier::command | EventModifier::shift | EventModifier::option | EventModifier::control |
              EventModifier::capsLock | EventModifier::function | EventModifier::numericPad},
         text(u"\u2303\u2325\u21E7\u2318A")},
        {{{U','}, EventModifier::command}, text(u"\u2318,")},
        {{{U'1'}, {}}, "1"},
        {{{U'\u00E9'}, EventModifier::option}, text(u"\u2325\u00C9")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shortcut.description(), c.description);
}
