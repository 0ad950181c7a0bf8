/*
 * Checks which texts the validators accept, whether built from a search pattern, a closure or a
 * predicate format, along with the ready-made email validator and the support address built from a
 * program's name. Malformed patterns and formats must throw StringValidatorError while the
 * validator is being built, so validate itself only ever answers true or false here. Most tests
 * run a table of inputs and print the offending one on a mismatch.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <thread>
#include <vector>

#include "TLVSharedModels/StringValidator.h"
#include "tests/support/QtPrinters.h"

using namespace TLVSharedModels;

TEST(StringValidator, RegularExpressionsSearchTheText) {
    // A match anywhere is enough: “b+” finds the “bb” inside “abba”. Only the anchors in the next
    // pattern make it cover the whole text.
    EXPECT_TRUE(StringValidator::regex("b+").validate("abba"));
    EXPECT_FALSE(StringValidator::regex("^b+$").validate("abba"));
    EXPECT_TRUE(StringValidator::regex("^b+$").validate("bb"));
    EXPECT_FALSE(StringValidator::regex("B").validate("abba"));  // case counts
    const StringValidator custom([](const QString& text) { return text.size() == 3; });
    // A copy carries the closure with it and answers as the first one does.
    const StringValidator copy = custom;
    EXPECT_TRUE(copy.validate("abc"));
    EXPECT_FALSE(copy.validate("ab"));

    // In turn: an unclosed group, an unclosed class, a range whose upper bound is below its lower,
    // a repeat with nothing before it, and a group name used twice.
    for (const char* broken : {"(", "[a-", "a{2,1}", "*x", "(?<n>a)(?<n>b)"}) {
        EXPECT_THROW(StringValidator::regex(broken), StringValidatorError) << broken;
    }
    // If nothing were thrown this block would pass unnoticed; the loop above already requires “(”
    // to throw, so only the wording is checked here.
    try {
        StringValidator::regex("(");
    } catch (const StringValidatorError& error) {
        EXPECT_TRUE(QString(error.what()).startsWith("The regular expression “(” does not compile")) << error.what();
    }
}

// A pattern that backtracks without end over a long text stops at the engine's limit: no match, no hang.
TEST(StringValidator, CatastrophicPatternsEnd) {
    // The final “!” denies each pattern its match, after a run of letters that the nested repeats
    // can split in exponentially many ways.
    const QString text = QString(100'000, u'a') + "!";
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(StringValidator::regex("^(a+)+$").validate(text));
    EXPECT_FALSE(StringValidator::regex("(a|aa)*c").validate(text));
    EXPECT_FALSE(StringValidator::predicate("SELF MATCHES %@", "(a*)*b").validate(text));
    EXPECT_LT(clock.elapsed(), 20'000);
}

TEST(StringValidator, EmailAddresses) {
    const QString letters64(64, u'x');
    struct Case {
        QString address;
        bool valid;
    };
    // The cases ending in a line break matter because “$” in a regular expression can also match
    // just before a final newline; the address has to be the entire text.
    const Case cases[] = {
        {"someone@example.com", true},
        {"first.last+tag_1%x-y@sub-domain.example.co", true},
        {"a@b.cd", true},
        {"a@b.c", false},
        {"a@b." + letters64, true},
        {"a@b." + letters64 + "x", false},
        {"a@b.c1", false},
        {" a@b.cd", false},
        {"a b@b.cd", false},
        {"a@b .cd", false},
        {"a@b.cd ", false},
        {"ab.cd", false},
        {"a@@b.cd", false},
        {"a@b@c.de", false},
        {"@b.cd", false},
        {"a@..cd", true},  // a dot is one of the domain's characters
        {"...@b.cd", true},
        {"a@b..cd", true},
        {QString::fromUtf16(u"j\u00F6rg@b.cd"), false},
        {"a@b.cd\n", false},
        {"a@b.cd\nx@y.zz", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(emailValidator().validate(c.address), c.valid) << c.address.toStdString();
    // Each call returns the same object, so the threads below all share one validator.
    EXPECT_EQ(&emailValidator(), &emailValidator());

    // Used from several threads at once.
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&accepted] {
            // Every address is valid, so 4 threads of 200 rounds must reach exactly 800; one wrong
            // answer under contention lowers the count.
            for (int n = 0; n < 200; ++n) accepted += emailValidator().validate("user@example.org") ? 1 : 0;
        });
    }
    // Joined before the count is read, and before the counter the threads refer to goes out of
    // scope.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(accepted.load(), 800);
}

TEST(StringValidator, SupportAddress) {
    // Checked first because the comparisons below put the same domain on both sides and would also
    // hold if it were empty.
    EXPECT_FALSE(supportMailDomain().isEmpty());
    EXPECT_EQ(supportEmail("Clip Tool"), "cliptool@" + supportMailDomain());
    EXPECT_EQ(supportEmail("Vellorin"), "vellorin@" + supportMailDomain());
    // Whitespace is removed wherever it stands, tabs and line breaks included, and the rest is
    // lowercased.
    EXPECT_EQ(supportEmail(" Clip\tTool \n"), "cliptool@" + supportMailDomain());
    // The double space in the last name shows that whole runs have to go, since the email
    // validator refuses an address with a space in it.
    for (const QString name : {"Clip Tool", "Vellorin", "Batch  Export Pro"})
        EXPECT_TRUE(emailValidator().validate(supportEmail(name))) << name.toStdString();
}

TEST(StringValidator, Predicates) {
    struct Case {
        StringValidator validator;
        QString text;
        bool valid;
    };
    // Each operator is tried with and without [c], or with quoted text as well as an argument for
    // %@. In LIKE, “?” stands for one character and “*” for any run: for “A001C003.mov” the two
    // question marks take “01” and the star takes “003”. The word SELF may be in lower case,
    // either kind of quote works, and a backslash keeps a quote inside the text.
    const Case cases[] = {
        {StringValidator::predicate("SELF MATCHES %@", "[0-9]+"), "2024", true},
        {StringValidator::predicate("SELF MATCHES %@", "[0-9]+"), "v2024", false},  // the whole text
        {StringValidator::predicate("SELF MATCHES[c] 'clip_[a-z]+'"), "CLIP_ab", true},
        {StringValidator::predicate("SELF MATCHES 'clip_[a-z]+'"), "CLIP_ab", false},
        {StringValidator::predicate("SELF LIKE 'A0??C*.mov'"), "A001C003.mov", true},
        {StringValidator::predicate("SELF LIKE 'A0??C*.mov'"), "a001c003.MOV", false},
        {StringValidator::predicate("SELF LIKE[c] %@", "A0??C*.mov"), "a001c003.MOV", true},
        {StringValidator::predicate("self contains 'take'"), "retake 2", true},
        {StringValidator::predicate("SELF CONTAINS %@", "Take"), "retake 2", false},
        {StringValidator::predicate("SELF CONTAINS[c] %@", "Take"), "retake 2", true},
        {StringValidator::predicate("SELF BEGINSWITH \"A0\""), "A001", true},
        {StringValidator::predicate("SELF BEGINSWITH 'A0'"), "a001", false},
        {StringValidator::predicate("SELF ENDSWITH[c] '.MXF'"), "clip.mxf", true},
        {StringValidator::predicate("SELF ENDSWITH 'it\\'s'"), "yes it's", true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.validator.validate(c.text), c.valid) << c.text.toStdString();

    struct Refused {
        const char* format;
        QStringList arguments;
    };
    // The limits of the accepted grammar: no other operator, no key but SELF, no option beyond
    // [c], and no joined conditions. The number of arguments has to equal the number of %@ marks,
    // too few being refused like too many, and a pattern passed as an argument must compile as
    // well.
    const Refused refused[] = {
        {"SELF == 'a'", {}},
        {"name CONTAINS 'a'", {}},
        {"SELF BEGINSWITH[cd] 'a'", {}},
        {"SELF CONTAINS 'a' AND SELF CONTAINS 'b'", {}},
        {"SELF MATCHES %@", {}},
        {"SELF MATCHES 'a'", {"b"}},
        {"SELF MATCHES %@", {"("}},
        {"SELF CONTAINS 'unterminated", {}},
        {"", {}},
    };
    for (const Refused& r : refused) {
        EXPECT_THROW(StringValidator::predicateWithArguments(r.format, r.arguments), StringValidatorError) << r.format;
    }
}
