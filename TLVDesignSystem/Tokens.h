// The design tokens every shared view draws with: named colours in families, one named font and six named
// gradients. A token's raw value is its case name, exactly as written here; colour values come from a table
// compiled into the program, with a light and a dark value for every colour.
#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

// Each family's cases are listed once, in the order of allCases, and both the enumeration and its raw texts are
// made from the list, so a case and its raw value cannot drift apart.
// clang-format off
// footerBackGroundColorGray197 is spelled so.
#define TLVDESIGNSYSTEM_COLOR_STYLE(X) \
    X(textWhiteAllColorSchemes) X(textDisabled) X(textSecondary) X(textThird) X(tagRed) X(tagBlue) \
    X(disabledBackgroundColorGray300) X(footerBackGroundColorGray197) X(highlightedTitleBarColor) \
    X(primaryButtonLight) X(primaryButtonDark) X(secondaryButtonLight) X(secondaryButtonDark) X(betaRibbonLight) \
    X(betaRibbonDark) X(textFieldBackground) X(textFieldBorder) X(textFieldBorderSelected)
// neutral50 comes after neutral950, not first.
#define TLVDESIGNSYSTEM_COLOR_NEUTRAL(X) \
    X(neutral100) X(neutral200) X(neutral300) X(neutral400) X(neutral500) X(neutral600) X(neutral700) X(neutral800) \
    X(neutral900) X(neutral950) X(neutral50) X(neutral800dropzoneGradientDark) X(neutral800dropzoneGradientLight) \
    X(neutral50gradientDark) X(neutral50gradientLight)
#define TLVDESIGNSYSTEM_COLOR_BLUE(X) \
    X(blue700)
#define TLVDESIGNSYSTEM_COLOR_SUCCESS(X) \
    X(green950) X(green900) X(green800) X(green700) X(green600) X(green500) X(green400) X(green300) X(green200) \
    X(green100) X(green50)
#define TLVDESIGNSYSTEM_COLOR_WARNING(X) \
    X(yellow950) X(yellow900) X(yellow800) X(yellow700) X(yellow600) X(yellow500) X(yellow400) X(yellow300) \
    X(yellow200) X(yellow100) X(yellow50)
#define TLVDESIGNSYSTEM_COLOR_DESTRUCTIVE(X) \
    X(red950) X(red900) X(red800) X(red700) X(red600) X(red500) X(red400) X(red300) X(red200) X(red100) X(red50)
#define TLVDESIGNSYSTEM_FONT_STYLE(X) \
    X(paragraphP4)
#define TLVDESIGNSYSTEM_GRADIENT_STYLE(X) \
    X(primaryButton) X(secondaryButton) X(betaRibbon) X(sprigletDropZone) X(dividerGradient) X(sidebarGradient)
// clang-format on

#define TLVDESIGNSYSTEM_ENUMERATOR(name) name,
#define TLVDESIGNSYSTEM_RAW_TEXT(name) std::string_view(#name),

namespace TLVDesignSystem {

struct Color {
    enum class Style { TLVDESIGNSYSTEM_COLOR_STYLE(TLVDESIGNSYSTEM_ENUMERATOR) };
    enum class Neutral { TLVDESIGNSYSTEM_COLOR_NEUTRAL(TLVDESIGNSYSTEM_ENUMERATOR) };
    enum class Blue { TLVDESIGNSYSTEM_COLOR_BLUE(TLVDESIGNSYSTEM_ENUMERATOR) };
    enum class Success { TLVDESIGNSYSTEM_COLOR_SUCCESS(TLVDESIGNSYSTEM_ENUMERATOR) };
    enum class Warning { TLVDESIGNSYSTEM_COLOR_WARNING(TLVDESIGNSYSTEM_ENUMERATOR) };
    enum class Destructive { TLVDESIGNSYSTEM_COLOR_DESTRUCTIVE(TLVDESIGNSYSTEM_ENUMERATOR) };

    // The same colours as color(token), one accessor per family.
    static QColor style(Style token);
    static QColor neutral(Neutral token);
    static QColor blue(Blue token);
    static QColor success(Success token);
    static QColor warning(Warning token);
    static QColor destructive(Destructive token);
};

struct Font {
    enum class Style { TLVDESIGNSYSTEM_FONT_STYLE(TLVDESIGNSYSTEM_ENUMERATOR) };

    // paragraphP4: the application font at 12 points, medium weight.
    static QFont style(Style token);

    // The platform's text styles the shared views use besides the token. Points are device-independent pixels
    // (QFont::setPixelSize), so text keeps its proportion to layouts given in points.
    static QFont system(qreal points, QFont::Weight weight);
    static QFont largeTitle();  // 26 points, regular
    static QFont body();        // 13 points, regular
    static QFont callout();     // 12 points, regular
    static QFont caption2();    // 10 points, regular: the smaller caption
};

struct Gradient {
    enum class Style { TLVDESIGNSYSTEM_GRADIENT_STYLE(TLVDESIGNSYSTEM_ENUMERATOR) };

    // Two stops, the first at the start point, in object-bounding coordinates (0 to 1 across the area it
    // fills). Leading and trailing follow the given layout direction, or the application's.
    static QLinearGradient style(Style token);
    static QLinearGradient style(Style token, Qt::LayoutDirection direction);
};

// The colour at a fraction of its opacity, as views lay a token at 10 % (the result stays within 0 and 1).
QColor withOpacity(QColor color, qreal opacity);

// The raw texts of a token family, in the order of its cases (allCases).
template <typename Token>
struct RawValues;

#define TLVDESIGNSYSTEM_RAW_VALUES(Family, LIST, colorToken)                                  \
    template <>                                                                               \
    struct RawValues<Family> {                                                                \
        static constexpr bool isColor = colorToken;                                           \
        static constexpr std::array texts{LIST(TLVDESIGNSYSTEM_RAW_TEXT) std::string_view()}; \
        static constexpr std::size_t count = texts.size() - 1;                                \
    };
TLVDESIGNSYSTEM_RAW_VALUES(Color::Style, TLVDESIGNSYSTEM_COLOR_STYLE, true)
TLVDESIGNSYSTEM_RAW_VALUES(Color::Neutral, TLVDESIGNSYSTEM_COLOR_NEUTRAL, true)
TLVDESIGNSYSTEM_RAW_VALUES(Color::Blue, TLVDESIGNSYSTEM_COLOR_BLUE, true)
TLVDESIGNSYSTEM_RAW_VALUES(Color::Success, TLVDESIGNSYSTEM_COLOR_SUCCESS, true)
TLVDESIGNSYSTEM_RAW_VALUES(Color::Warning, TLVDESIGNSYSTEM_COLOR_WARNING, true)
TLVDESIGNSYSTEM_RAW_VALUES(Color::Destructive, TLVDESIGNSYSTEM_COLOR_DESTRUCTIVE, true)
TLVDESIGNSYSTEM_RAW_VALUES(Font::Style, TLVDESIGNSYSTEM_FONT_STYLE, false)
TLVDESIGNSYSTEM_RAW_VALUES(Gradient::Style, TLVDESIGNSYSTEM_GRADIENT_STYLE, false)
#undef TLVDESIGNSYSTEM_RAW_VALUES

// Every token family: iterable over its cases and made from its raw text.
template <typename Token>
concept RawRepresentable = std::is_enum_v<Token> && requires {
    RawValues<Token>::count;
};

// The colour families: each case has a colour, in a light and a dark appearance.
template <typename Token>
concept ColorStyle = RawRepresentable<Token> && RawValues<Token>::isColor;

template <RawRepresentable Token>
constexpr std::string_view rawText(Token token) {
    return RawValues<Token>::texts[static_cast<std::size_t>(token)];
}

template <RawRepresentable Token>
QString rawValue(Token token) {
    const std::string_view text = rawText(token);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The case whose raw value is exactly the text (case-sensitive), or none.
template <RawRepresentable Token>
std::optional<Token> fromRawValue(QStringView text) {
    for (std::size_t index = 0; index < RawValues<Token>::count; ++index) {
        const std::string_view raw = RawValues<Token>::texts[index];
        if (text == QLatin1StringView(raw.data(), static_cast<qsizetype>(raw.size()))) return static_cast<Token>(index);
    }
    return std::nullopt;
}

template <RawRepresentable Token>
std::span<const Token> allCases() {
    static constexpr auto cases = []<std::size_t... index>(std::index_sequence<index...>) {
        return std::array<Token, sizeof...(index)>{static_cast<Token>(index)...};
    }
    (std::make_index_sequence<RawValues<Token>::count>());
    return cases;
}

// The token's colour in the appearance of the application palette at the time of the call: the dark value
// while the palette is dark (its window darker than its text), else the light one. Views ask when they paint,
// so a change of palette shows at the next paint. Without a graphical application the light value.
template <ColorStyle Token>
QColor color(Token token);
// The same colour, for code that asks for the platform's colour type rather than the views'.
template <ColorStyle Token>
QColor ns(Token token) {
    return color(token);
}

}  // namespace TLVDesignSystem

#undef TLVDESIGNSYSTEM_RAW_TEXT
#undef TLVDESIGNSYSTEM_ENUMERATOR

#undef TLVDESIGNSYSTEM_COLOR_STYLE
#undef TLVDESIGNSYSTEM_COLOR_NEUTRAL
#undef TLVDESIGNSYSTEM_COLOR_BLUE
#undef TLVDESIGNSYSTEM_COLOR_SUCCESS
#undef TLVDESIGNSYSTEM_COLOR_WARNING
#undef TLVDESIGNSYSTEM_COLOR_DESTRUCTIVE
#undef TLVDESIGNSYSTEM_FONT_STYLE
#undef TLVDESIGNSYSTEM_GRADIENT_STYLE
