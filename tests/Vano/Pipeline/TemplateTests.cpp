// The template expander: what it asks the lookup, what it builds, and the runs of its attributed forms.
#include <gtest/gtest.h>

#include "Vano/Pipeline/KJTemplate.h"
#include "tests/support/QtPrinters.h"

namespace {

// Null and empty QStrings compare equal, so a null token is recorded under this visible name. That
// is what lets the tables tell "{{}}" from "{{  }}".
const QString kNull = QStringLiteral("<null>");

// Records the tokens asked for (a null token as kNull) and answers "<token>".
struct RecordingLookup {
    QStringList asked;
    QString operator()(const QString& token) {
        asked << (token.isNull() ? kNull : token);
        return QLatin1Char('<') + (token.isNull() ? QStringLiteral("null") : token) + QLatin1Char('>');
    }
};

// The tokens in asked stand in the order of the lookups, with repeats kept.
struct Expansion {
    const char* templateText;
    QStringList asked;
    const char* expanded;
};

// An invalid QColor stands for a run without a colour of its own.
XQTextRun text(const QString& value) { return XQTextRun{XQTextRun::Kind::text, value, QColor()}; }
XQTextRun token(const QString& value) { return XQTextRun{XQTextRun::Kind::token, value, QColor()}; }

}  // namespace

TEST(Template, ExpandsTokensBetweenTheMarkers) {
    // A token runs from the first head to the next tail, so in "{{a{{b}}" the second head is part
    // of the name, and in "{{a}}}}" the later tail is plain text. White space around a name is cut
    // off. Blanks alone leave an empty token, while nothing at all between the markers gives a
    // null one. A head without a tail stays as written.
    const Expansion cases[] = {
        {"", {}, ""},
        {"no tokens at all", {}, "no tokens at all"},
        {"{{sourcename}}_proxy", {"sourcename"}, "<sourcename>_proxy"},
        {"{{a}}{{b}}", {"a", "b"}, "<a><b>"},
        {"x}}y", {}, "x}}y"},
        {"name_{{clip", {}, "name_{{clip"},
        {"{{a{{b}}", {"a{{b"}, "<a{{b>"},
        {"{{ \n name\t}}", {"name"}, "<name>"},
        {"{{}}", {kNull}, "<null>"},
        {"{{  }}", {""}, "<>"},
        {"a{{b}}c{{d", {"b"}, "a<b>c{{d"},
        {"{{a}}}}", {"a"}, "<a>}}"},
        {"{{A}}{{a}}", {"A", "a"}, "<A><a>"},
    };
    for (const Expansion& c : cases) {
        RecordingLookup lookup;
        // std::ref matters: std::function copies what it is given, so without it the tokens would
        // be recorded in a copy and lookup.asked would stay empty.
        const QString result =
            KJTemplate().buildStringFromTemplateWithLookupBlock(QString::fromUtf8(c.templateText), std::ref(lookup));
        EXPECT_EQ(result, QString::fromUtf8(c.expanded)) << c.templateText;
        EXPECT_EQ(lookup.asked, c.asked) << c.templateText;
    }
}

TEST(Template, TakesOtherMarkers) {
    KJTemplate expander;
    expander.setHead(QStringLiteral("["));
    expander.setTail(QStringLiteral("]"));
    RecordingLookup lookup;
    // With the markers replaced, the default braces are ordinary text and must come through
    // untouched.
    EXPECT_EQ(expander.buildStringFromTemplateWithLookupBlock(QStringLiteral("[a]-[b]{{c}}"), std::ref(lookup)),
              "<a>-<b>{{c}}");
    EXPECT_EQ(lookup.asked, QStringList({"a", "b"}));

    // Without a head there are no tokens, and the scan still ends.
    expander.setHead(QString());
    // The tail is still "]" here. An empty head would match at each position without moving
    // forward, so it has to be treated as no head at all.
    RecordingLookup none;
    EXPECT_EQ(expander.buildStringFromTemplateWithLookupBlock(QStringLiteral("[a]"), std::ref(none)), "[a]");
    EXPECT_TRUE(none.asked.isEmpty());
}

TEST(Template, AttributedFormBuildsTextAndTokenRuns) {
    struct Case {
        const char* templateText;
        QList<XQTextRun> runs;
    };
    // An unclosed head joins the text before it in one run, as in "y{{b", while neighbouring
    // tokens stay separate runs.
    const Case cases[] = {
        {"", {}},
        {"name_{{clip", {text("name_{{clip")}},
        {"x}}y", {text("x}}y")}},
        {"{{a}}{{b}}", {token("a"), token("b")}},
        {"x{{ a }}y{{b", {text("x"), token("a"), text("y{{b")}},
    };
    for (const Case& c : cases) {
        const XQAttributedString result = KJTemplate().buildAttributedStringFromTemplateWithLookupBlock(
            QString::fromUtf8(c.templateText), [](const QString& name) { return XQAttributedString::token(name); });
        EXPECT_EQ(result.runs(), c.runs) << c.templateText;
    }
}

TEST(Template, PassThroughFormShowsEveryLiteralRun) {
    struct Case {
        const char* templateText;
        QStringList passed;
        QStringList asked;
        QString shown;
    };
    // The literal before each token is passed even when it is empty, so "{{a}}{{b}}" passes two
    // empty texts, but nothing is passed after a token that ends the template. With an unclosed
    // head, "ab{{x" is handed over in pieces: the text, the head itself, the rest and a closing
    // empty text.
    const Case cases[] = {
        {"ab{{x", {"ab", "{{", "x", ""}, {}, "[ab][{{][x]"},
        {"{{a}}", {""}, {"a"}, "<a>"},
        {"a{{b}}c", {"a", "c"}, {"b"}, "[a]<b>[c]"},
        {"{{a}}{{b}}", {"", ""}, {"a", "b"}, "<a><b>"},
        {"plain", {"plain"}, {}, "[plain]"},
        {"", {}, {}, ""},
    };
    for (const Case& c : cases) {
        QStringList passed, asked;
        const XQAttributedString result =
            KJTemplate().buildAttributedStringFromTemplateWithLookupBlockAndPassThroughBlock(
                QString::fromUtf8(c.templateText),
                [&](const QString& name) {
                    asked << name;
                    // The different brackets show in the final text which callback made each part
                    // and in what order.
                    return XQAttributedString::token(QLatin1Char('<') + name + QLatin1Char('>'));
                },
                [&](const QString& literal) {
                    passed << literal;
                    // Empty literals come through too; they add no run.
                    return literal.isEmpty() ? XQAttributedString()
                                             : XQAttributedString::token(QLatin1Char('[') + literal + QLatin1Char(']'));
                });
        EXPECT_EQ(passed, c.passed) << c.templateText;
        EXPECT_EQ(asked, c.asked) << c.templateText;
        EXPECT_EQ(result.string(), c.shown) << c.templateText;
    }
}

TEST(Template, TextRunsOfOneColourJoin) {
    XQAttributedString shown;
    shown.appendText(QStringLiteral("ab"), Qt::gray);
    shown.appendText(QStringLiteral("{{"), Qt::gray);
    // An empty text adds no run, whatever its colour.
    shown.appendText(QString());
    shown.appendText(QStringLiteral("x"), Qt::red);
    shown.append(XQAttributedString::token(QStringLiteral("t")));
    shown.append(XQAttributedString::token(QStringLiteral("t")));
    // Only text of the same colour joins: both grey pieces become "ab{{", the red "x" starts a new
    // run, and two equal tokens remain two.
    const QList<XQTextRun> expected = {
        {XQTextRun::Kind::text, "ab{{", QColor(Qt::gray)},
        {XQTextRun::Kind::text, "x", QColor(Qt::red)},
        token("t"),
        token("t"),
    };
    EXPECT_EQ(shown.runs(), expected);
    EXPECT_EQ(shown.string(), "ab{{xtt");
}
