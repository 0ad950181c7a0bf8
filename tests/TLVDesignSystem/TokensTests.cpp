/*
 * Checks the design tokens by their literal names, colours, gradient points and font sizes, so a
 * token added, renamed or reordered shows up here. Templates in the unnamed namespace walk
 * allCases for a family and hand each token's raw value, and for colours its current colour, to
 * the tests. Colours and gradients depend on application-wide state, namely the palette and the
 * layout direction. The colour test therefore starts from a light palette and swaps in a dark one
 * through a scoped object, and the gradient test sets the direction back by hand before it ends.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cmath>

#include "TLVDesignSystem/Appearance.h"
#include "TLVDesignSystem/Tokens.h"
#include "tests/support/Palettes.h"
#include "tests/support/QtPrinters.h"

using namespace TLVDesignSystem;

namespace {

// One family reduced to strings, so that families with different enum types fit in the same list.
struct FamilyCases {
    QString family;
    qsizetype count;
    QString first;
    QString last;
    QStringList names;  // in allCases order
};

// Reads everything from allCases and rawValue, so the result has the order that allCases gives and
// not an alphabetical one.
template <RawRepresentable Token>
FamilyCases casesOf(const QString& family) {
    FamilyCases cases{family, 0, {}, {}, {}};
    for (const Token token : allCases<Token>()) cases.names << rawValue(token);
    cases.count = cases.names.size();
    // value() returns an empty string for an index out of range, so an empty family gives empty
    // first and last names here, where at() or first() would assert.
    cases.first = cases.names.value(0);
    cases.last = cases.names.value(cases.count - 1);
    return cases;
}

// Calls check(family name, raw value, colour) for every colour token of every family.
template <typename Check>
void forEachColorToken(const Check& check) {
    // The unnamed second parameter only carries the type: Token is deduced from it, which spares
    // the callers the awkward syntax for passing a template argument to a lambda. The value itself
    // is ignored.
    const auto family = [&check]<ColorStyle Token>(const char* name, Token) {
        // The colour is looked up during the walk, so walking again under another palette hands
        // the check other values.
        for (const Token token : allCases<Token>()) check(QString::fromLatin1(name), rawValue(token), color(token));
    };
    family("Style", Color::Style{});
    family("Neutral", Color::Neutral{});
    family("Blue", Color::Blue{});
    family("Success", Color::Success{});
    family("Warning", Color::Warning{});
    family("Destructive", Color::Destructive{});
}

// The contrast ratio of two colours as the accessibility guidelines define it (1 to 21).
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each channel is made linear, then weighted by how bright the eye finds
    // it. The weights add up to 1, so white gives 1 and black 0, and their contrast is (1 + 0.05)
    // / (0 + 0.05) = 21.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](float v) { return v <= 0.03928f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger luminance as the numerator makes the order of the arguments irrelevant.
    // Two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Compares the window with its own text instead of a fixed threshold. Equal lightness counts as
// not dark.
bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

}  // namespace

TEST(Tokens, EveryFamilyListsItsCasesInOrder) {
    struct Expected {
        qsizetype count;
        const char* first;
        const char* last;
    };
    const QList<std::pair<FamilyCases, Expected>> families = {
        {casesOf<Color::Style>("Style"), {18, "textWhiteAllColorSchemes", "textFieldBorderSelected"}},
        {casesOf<Color::Neutral>("Neutral"), {15, "neutral100", "neutral50gradientLight"}},
        {casesOf<Color::Blue>("Blue"), {1, "blue700", "blue700"}},
        {casesOf<Color::Success>("Success"), {11, "green950", "green50"}},
        {casesOf<Color::Warning>("Warning"), {11, "yellow950", "yellow50"}},
        {casesOf<Color::Destructive>("Destructive"), {11, "red950", "red50"}},
        {casesOf<Font::Style>("Font"), {1, "paragraphP4", "paragraphP4"}},
        {casesOf<Gradient::Style>("Gradient"), {6, "primaryButton", "sidebarGradient"}},
    };
    // Shared by the colour families on purpose: the light and dark test files its colours under
    // the bare name, so a name used in two families would overwrite an entry there.
    QSet<QString> everyName;
    for (const auto& [cases, expected] : families) {
        SCOPED_TRACE(cases.family.toStdString());
        EXPECT_EQ(cases.count, expected.count);
        EXPECT_EQ(cases.first, QString::fromLatin1(expected.first));
        EXPECT_EQ(cases.last, QString::fromLatin1(expected.last));
        if (cases.family != "Font" && cases.family != "Gradient") {
            for (const QString& name : cases.names) {
                EXPECT_FALSE(everyName.contains(name)) << "a colour named twice: " << name.toStdString();
                everyName.insert(name);
            }
        }
    }
    // A set drops duplicates, so the full 67 is reached only when all the colour names differ.
    EXPECT_EQ(everyName.size(), 18 + 15 + 1 + 11 + 11 + 11);

    const FamilyCases neutral = casesOf<Color::Neutral>("Neutral");
    EXPECT_EQ(neutral.names.indexOf("neutral50"), 10);  // after neutral950, not first
    EXPECT_EQ(neutral.names.indexOf("neutral950"), 9);
    const FamilyCases style = casesOf<Color::Style>("Style");
    EXPECT_EQ(style.names.indexOf("footerBackGroundColorGray197"), 7);  // spelled so
    EXPECT_EQ(casesOf<Gradient::Style>("Gradient").names,
              (QStringList{"primaryButton", "secondaryButton", "betaRibbon", "sprigletDropZone", "dividerGradient",
                           "sidebarGradient"}));
    // The steps run from 950 down to 50 in every tonal family.
    for (const FamilyCases& tonal : {casesOf<Color::Success>("Success"), casesOf<Color::Warning>("Warning"),
                                     casesOf<Color::Destructive>("Destructive")}) {
        QStringList steps;
        // Keeps the part from the first digit on: "green950" has 8 characters and its first digit
        // at 5, so the last 3 remain, "950". A name without a digit gives index -1 and stays
        // whole, which fails the comparison below.
        for (const QString& name : tonal.names)
            steps << name.right(name.size() - name.indexOf(QRegularExpression("\\d")));
        EXPECT_EQ(steps, (QStringList{"950", "900", "800", "700", "600", "500", "400", "300", "200", "100", "50"}))
            << tonal.family.toStdString();
    }
}

TEST(Tokens, RawValuesMatchExactly) {
    // Near misses of real names: another letter case, a space at either end and a corrected
    // spelling must each give no value, because matching neither trims nor folds case.
    const struct {
        const char* text;
        std::optional<Color::Style> expected;
    } cases[] = {
        {"textDisabled", Color::Style::textDisabled},
        {"TextDisabled", std::nullopt},
        {"textdisabled", std::nullopt},
        {"", std::nullopt},
        {" textDisabled", std::nullopt},
        {"textDisabled ", std::nullopt},
        {"footerBackGroundColorGray197", Color::Style::footerBackGroundColorGray197},
        {"footerBackgroundColorGray197", std::nullopt},
        {"neutral50", std::nullopt},  // a case of another family
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromRawValue<Color::Style>(QString::fromUtf8(c.text)), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(fromRawValue<Color::Neutral>(u"neutral50"), Color::Neutral::neutral50);
    EXPECT_EQ(fromRawValue<Font::Style>(u"paragraphP4"), Font::Style::paragraphP4);
    EXPECT_EQ(fromRawValue<Font::Style>(u"ParagraphP4"), std::nullopt);
    EXPECT_EQ(fromRawValue<Gradient::Style>(u"sidebarGradient"), Gradient::Style::sidebarGradient);

    // Every case of every family comes back from its raw value.
    const auto roundTrips = []<RawRepresentable Token>(Token) {
        for (const Token token : allCases<Token>()) {
            // A lookup that fails returns an empty optional, which never equals a token, so it is
            // reported here as well.
            EXPECT_EQ(fromRawValue<Token>(rawValue(token)), token) << rawValue(token).toStdString();
        }
    };
    roundTrips(Color::Style{});
    roundTrips(Color::Neutral{});
    roundTrips(Color::Blue{});
    roundTrips(Color::Success{});
    roundTrips(Color::Warning{});
    roundTrips(Color::Destructive{});
    roundTrips(Font::Style{});
    roundTrips(Gradient::Style{});
}

// The colours are compiled in: none can be missing, and each has a value for either appearance.
TEST(Tokens, EveryColorHasALightAndADarkValue) {
    // Stops the test at once, since the values collected next count as the light ones only if the
    // application starts out light.
    ASSERT_FALSE(isDark(QGuiApplication::palette()));
    QMap<QString, QColor> light;
    forEachColorToken([&](const QString& family, const QString& name, const QColor& value) {
        EXPECT_TRUE(value.isValid()) << family.toStdString() << ' ' << name.toStdString();
        EXPECT_EQ(value.alpha(), 255) << name.toStdString();
        light.insert(name, value);
    });
    EXPECT_EQ(Color::style(Color::Style::textDisabled), color(Color::Style::textDisabled));
    EXPECT_EQ(ns(Color::Style::textDisabled), color(Color::Style::textDisabled));
    // Copied now, because the same calls return the dark values once the palette below is in
    // force.
    const QColor lightSecondary = Color::style(Color::Style::textSecondary);
    const QColor lightWindow = QGuiApplication::palette().color(QPalette::Window);

    // Lives to the end of the test, so every lookup from here on is made under the dark palette.
    TestSupport::ScopedApplicationPalette dark(TLVDesignSystem::darkPalette());
    QStringList sameInBoth;
    forEachColorToken([&](const QString& family, const QString& name, const QColor& value) {
        EXPECT_TRUE(value.isValid()) << family.toStdString() << ' ' << name.toStdString();
        EXPECT_EQ(value.alpha(), 255) << name.toStdString();
        // A name missing from the map yields an invalid colour, which does not equal a valid one,
        // so it is not counted as unchanged.
        if (value == light.value(name)) sameInBoth << name;
    });
    // Only the colour named for every appearance is the same in both.
    EXPECT_EQ(sameInBoth, QStringList{"textWhiteAllColorSchemes"});
    EXPECT_EQ(Color::neutral(Color::Neutral::neutral50), color(Color::Neutral::neutral50));
    EXPECT_EQ(Color::blue(Color::Blue::blue700), color(Color::Blue::blue700));
    EXPECT_EQ(Color::success(Color::Success::green500), color(Color::Success::green500));
    EXPECT_EQ(Color::warning(Color::Warning::yellow500), color(Color::Warning::yellow500));
    EXPECT_EQ(Color::destructive(Color::Destructive::red500), color(Color::Destructive::red500));

    // Secondary text stays legible on the window in both appearances; disabled text is fainter than it.
    const QColor darkWindow = QGuiApplication::palette().color(QPalette::Window);
    EXPECT_GE(contrast(lightSecondary, lightWindow), 4.5);
    EXPECT_GE(contrast(Color::style(Color::Style::textSecondary), darkWindow), 4.5);
    EXPECT_LT(contrast(Color::style(Color::Style::textDisabled), darkWindow),
              contrast(Color::style(Color::Style::textSecondary), darkWindow));
}

TEST(Tokens, GradientsHaveTwoStopsBetweenTheirPoints) {
    const auto rgbOf = [](Color::Style token) { return Color::style(token); };
    const auto neutral = [](Color::Neutral token) { return Color::neutral(token); };
    // Both stops start from the same neutral and differ only in alpha, so the fade does not shift
    // in hue.
    QColor transparentShade = neutral(Color::Neutral::neutral800), shade = transparentShade;
    transparentShade.setAlpha(0);
    shade.setAlphaF(0.45f);
    // Fractions of the painted shape, with y growing downwards: (0.5, 0) is the middle of its top
    // edge.
    const QPointF top(0.5, 0), bottom(0.5, 1);
    const struct {
        Gradient::Style token;
        QColor first, second;
        QPointF start, end;
    } cases[] = {
        {Gradient::Style::primaryButton, rgbOf(Color::Style::primaryButtonLight),
         rgbOf(Color::Style::primaryButtonDark), top, bottom},
        {Gradient::Style::secondaryButton, rgbOf(Color::Style::secondaryButtonLight),
         rgbOf(Color::Style::secondaryButtonDark), top, bottom},
        {Gradient::Style::betaRibbon, rgbOf(Color::Style::betaRibbonLight), rgbOf(Color::Style::betaRibbonDark),
         QPointF(0, 0), QPointF(1, 1)},
        {Gradient::Style::sprigletDropZone, neutral(Color::Neutral::neutral800dropzoneGradientDark),
         neutral(Color::Neutral::neutral800dropzoneGradientLight), bottom, top},
        {Gradient::Style::dividerGradient, neutral(Color::Neutral::neutral50gradientLight),
         neutral(Color::Neutral::neutral50gradientDark), bottom, top},
        {Gradient::Style::sidebarGradient, transparentShade, shade, bottom, top},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.token).toStdString());
        // The direction is passed explicitly, so these expectations do not hang on the
        // application's setting.
        const QLinearGradient gradient = Gradient::style(c.token, Qt::LeftToRight);
        EXPECT_EQ(gradient.coordinateMode(), QGradient::ObjectBoundingMode);
        EXPECT_EQ(gradient.start(), c.start);
        EXPECT_EQ(gradient.finalStop(), c.end);
        // An assertion, because the lines below index both stops.
        ASSERT_EQ(gradient.stops().size(), 2);
        EXPECT_EQ(gradient.stops()[0], QGradientStop(0, c.first));
        EXPECT_EQ(gradient.stops()[1], QGradientStop(1, c.second));
    }
    // The sidebar's shade: one colour, from clear at the bottom to 45 % at the top.
    const QGradientStops sidebar = Gradient::style(Gradient::Style::sidebarGradient).stops();
    // rgb() leaves the alpha out, so this compares the hue alone.
    EXPECT_EQ(sidebar[0].second.rgb(), sidebar[1].second.rgb());
    EXPECT_EQ(sidebar[0].second.alpha(), 0);
    // Allows half an 8-bit step, about 0.002: 0.45 rounded to 115/255 is 0.451 and still passes.
    EXPECT_NEAR(sidebar[1].second.alphaF(), 0.45, 0.5 / 255);

    // Leading and trailing follow the layout direction: right to left, the ribbon runs from the top right.
    const QLinearGradient mirrored = Gradient::style(Gradient::Style::betaRibbon, Qt::RightToLeft);
    // Mirroring turns x into 1 - x and leaves y alone: (0, 0) becomes (1, 0), and (1, 1) becomes
    // (0, 1).
    EXPECT_EQ(mirrored.start(), QPointF(1, 0));
    EXPECT_EQ(mirrored.finalStop(), QPointF(0, 1));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // Without a direction argument the gradient follows the application's. This is an expectation
    // and not an assertion, so a failure still reaches the line that restores left to right for
    // later tests.
    EXPECT_EQ(Gradient::style(Gradient::Style::betaRibbon).start(), QPointF(1, 0));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(Gradient::style(Gradient::Style::betaRibbon).start(), QPointF(0, 0));
    // Top and bottom do not mirror.
    EXPECT_EQ(Gradient::style(Gradient::Style::sidebarGradient, Qt::RightToLeft).start(), bottom);
}

TEST(Tokens, ParagraphFontIsTheApplicationFontAt12Medium) {
    const QFont paragraph = Font::style(Font::Style::paragraphP4);
    EXPECT_EQ(paragraph.family(), QGuiApplication::font().family());
    // pixelSize() is -1 for a font sized in points, so this also requires the size to be set in
    // pixels.
    EXPECT_EQ(paragraph.pixelSize(), 12);
    EXPECT_EQ(paragraph.weight(), QFont::Medium);
    EXPECT_FALSE(paragraph.italic());
    EXPECT_EQ(Font::largeTitle().pixelSize(), 26);
    EXPECT_EQ(Font::largeTitle().weight(), QFont::Normal);
    EXPECT_EQ(Font::body().pixelSize(), 13);
    EXPECT_EQ(Font::body().weight(), QFont::Normal);
}
