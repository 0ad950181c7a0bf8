// The colour of every colour token, compiled into the program: no resource to find at run time, so no missing
// colour can stop it. The dark appearance mirrors each tonal scale (a low step is a background tint, a high
// step the strong tone against it), so a step keeps its contrast with the window in both appearances.
#include <QRgb>
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "TLVDesignSystem/Appearance.h"
#include "TLVDesignSystem/Tokens.h"

namespace TLVDesignSystem {
namespace {

// One row of the table. The name is a view of a string literal, so it stays valid for the whole
// run and costs no allocation.
struct ColorAsset {
    std::string_view name;
    QRgb light;
    QRgb dark;
};

// Named by the tokens' raw values. Opaque unless the alpha byte says otherwise (0xAARRGGBB).
constexpr ColorAsset kColorAssets[] = {
    // Color::Style
    {"textWhiteAllColorSchemes", 0xFFFFFFFF, 0xFFFFFFFF},
    {"textDisabled", 0xFFA3A3A3, 0xFF6E6E6E},
    {"textSecondary", 0xFF646464, 0xFFA8A8A8},
    {"textThird", 0xFF8A8A8A, 0xFF7E7E7E},
    {"tagRed", 0xFFE5484D, 0xFFF2555A},
    {"tagBlue", 0xFF2F6FEB, 0xFF5C9DFF},
    {"disabledBackgroundColorGray300", 0xFFD4D4D4, 0xFF404040},
    {"footerBackGroundColorGray197", 0xFFC5C5C5, 0xFF2E2E2E},
    {"highlightedTitleBarColor", 0xFFE6EEFB, 0xFF1F2A3A},
    {"primaryButtonLight", 0xFF4F8EF7, 0xFF3D7BE6},
    {"primaryButtonDark", 0xFF2563EB, 0xFF1D4FC4},
    {"secondaryButtonLight", 0xFFFFFFFF, 0xFF5A5A5A},
    {"secondaryButtonDark", 0xFFEDEDED, 0xFF464646},
    {"betaRibbonLight", 0xFFF59E0B, 0xFFD98A0A},
    {"betaRibbonDark", 0xFFEA580C, 0xFFC2410C},
    {"textFieldBackground", 0xFFFFFFFF, 0xFF262626},
    {"textFieldBorder", 0xFFD4D4D4, 0xFF4A4A4A},
    {"textFieldBorderSelected", 0xFF3B82F6, 0xFF60A5FA},
    // Color::Neutral
    {"neutral100", 0xFFF5F5F5, 0xFF1C1C1C},
    {"neutral200", 0xFFE5E5E5, 0xFF262626},
    {"neutral300", 0xFFD4D4D4, 0xFF333333},
    {"neutral400", 0xFFA3A3A3, 0xFF525252},
    {"neutral500", 0xFF737373, 0xFF8A8A8A},
    {"neutral600", 0xFF525252, 0xFFA3A3A3},
    {"neutral700", 0xFF404040, 0xFFC4C4C4},
    {"neutral800", 0xFF262626, 0xFFDADADA},
    {"neutral900", 0xFF171717, 0xFFEBEBEB},
    {"neutral950", 0xFF0A0A0A, 0xFFF5F5F5},
    {"neutral50", 0xFFFAFAFA, 0xFF141414},
    {"neutral800dropzoneGradientDark", 0xFFE5E5E5, 0xFF262626},
    {"neutral800dropzoneGradientLight", 0xFFF5F5F5, 0xFF333333},
    {"neutral50gradientDark", 0xFFEDEDED, 0xFF1F1F1F},
    {"neutral50gradientLight", 0xFFFAFAFA, 0xFF2A2A2A},
    // Color::Blue
    {"blue700", 0xFF1D4ED8, 0xFF60A5FA},
    // Color::Success
    {"green950", 0xFF052E16, 0xFFE3FAEA},
    {"green900", 0xFF14532D, 0xFFBDF0CD},
    {"green800", 0xFF166534, 0xFF8FE3AB},
    {"green700", 0xFF15803D, 0xFF62D38B},
    {"green600", 0xFF16A34A, 0xFF3FC06F},
    {"green500", 0xFF22C55E, 0xFF22A355},
    {"green400", 0xFF4ADE80, 0xFF1F7A45},
    {"green300", 0xFF86EFAC, 0xFF1A5E37},
    {"green200", 0xFFBBF7D0, 0xFF14452A},
    {"green100", 0xFFDCFCE7, 0xFF0F3320},
    {"green50", 0xFFF0FDF4, 0xFF0B2416},
    // Color::Warning
    {"yellow950", 0xFF422006, 0xFFFDF7DC},
    {"yellow900", 0xFF713F12, 0xFFFBEDB0},
    {"yellow800", 0xFF854D0E, 0xFFF7DE80},
    {"yellow700", 0xFFA16207, 0xFFF0CC4F},
    {"yellow600", 0xFFCA8A04, 0xFFE3B52A},
    {"yellow500", 0xFFEAB308, 0xFFC99A12},
    {"yellow400", 0xFFFACC15, 0xFF8F6B0F},
    {"yellow300", 0xFFFDE047, 0xFF6B500C},
    {"yellow200", 0xFFFEF08A, 0xFF4E3A09},
    {"yellow100", 0xFFFEF9C3, 0xFF3A2B07},
    {"yellow50", 0xFFFEFCE8, 0xFF2A1F05},
    // Color::Destructive
    {"red950", 0xFF450A0A, 0xFFFEE9E9},
    {"red900", 0xFF7F1D1D, 0xFFFCCFCF},
    {"red800", 0xFF991B1B, 0xFFF9ABAB},
    {"red700", 0xFFB91C1C, 0xFFF58585},
    {"red600", 0xFFDC2626, 0xFFEE5C5C},
    {"red500", 0xFFEF4444, 0xFFE03E3E},
    {"red400", 0xFFF87171, 0xFFA32828},
    {"red300", 0xFFFCA5A5, 0xFF7A1F1F},
    {"red200", 0xFFFECACA, 0xFF561818},
    {"red100", 0xFFFEE2E2, 0xFF3D1212},
    {"red50", 0xFFFEF2F2, 0xFF2B0D0D},
};
// One past the last valid index, so it also serves as the "not found" answer of assetIndex.
constexpr std::size_t kColorAssetCount = std::size(kColorAssets);

// Searches the table from the top for an exact, case-sensitive match and returns its row, or
// kColorAssetCount when there is none. Being constexpr, the search can fill kAssetOfCase during
// compilation, so a lookup at run time compares no strings.
constexpr std::size_t assetIndex(std::string_view name) {
    for (std::size_t index = 0; index < kColorAssetCount; ++index) {
        if (kColorAssets[index].name == name) return index;
    }
    return kColorAssetCount;
}

// Where each case of a family finds its colour, settled when the program is compiled.
template <ColorStyle Token>
constexpr auto kAssetOfCase = [] {
    // Entry i holds the table row of the case whose enumerator value is i. For example, neutral50
    // is case 10 of its family and the 18 Style rows come first, so its entry is 28. The match is
    // by name, so rows may be reordered freely.
    std::array<std::size_t, RawValues<Token>::count> indices{};
    for (std::size_t index = 0; index < indices.size(); ++index)
        indices[index] = assetIndex(RawValues<Token>::texts[index]);
    // The array has one entry per case: count already leaves out the extra empty text that ends
    // the texts array in RawValues.
    return indices;
}();

// True when no case of the family was left with the "not found" index. color() reads the table
// without a bounds check, so such an index would read one past its end.
template <ColorStyle Token>
constexpr bool everyCaseHasAColor() {
    return std::ranges::none_of(kAssetOfCase<Token>, [](std::size_t index) { return index == kColorAssetCount; });
}

// A new colour family must be added to this check and to the row count below, or its missing
// colours would go unnoticed here.
static_assert(everyCaseHasAColor<Color::Style>() && everyCaseHasAColor<Color::Neutral>() &&
                  everyCaseHasAColor<Color::Blue>() && everyCaseHasAColor<Color::Success>() &&
                  everyCaseHasAColor<Color::Warning>() && everyCaseHasAColor<Color::Destructive>(),
              "every colour token needs its light and dark colour in the table");
// The check above proves that a row exists for each token, and the token names differ across
// families. Equal counts therefore leave no room for a spare row or a repeated name: 18 + 15 + 1 +
// 11 + 11 + 11 = 67 rows.
static_assert(kColorAssetCount == RawValues<Color::Style>::count + RawValues<Color::Neutral>::count +
                                      RawValues<Color::Blue>::count + RawValues<Color::Success>::count +
                                      RawValues<Color::Warning>::count + RawValues<Color::Destructive>::count,
              "a colour in the table that no token names");

}  // namespace

// Defined here rather than in the header, which keeps the table private to this source. The work
// is two array reads and a choice of appearance.
template <ColorStyle Token>
QColor color(Token token) {
    // The token must be one of the declared cases. A value cast from a larger integer would index
    // past the family's array.
    const ColorAsset& asset = kColorAssets[kAssetOfCase<Token>[static_cast<std::size_t>(token)]];
    // The appearance is asked for on each call, so a colour kept by a caller does not follow a
    // later change. fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb
    // ignores.
    return QColor::fromRgba(colorScheme() == ColorScheme::dark ? asset.dark : asset.light);
}

// Other sources see only the template's declaration, so they link against these instantiations. A
// new colour family needs its own line here, or calls to color() and ns() for it fail to link.
template QColor color(Color::Style);
template QColor color(Color::Neutral);
template QColor color(Color::Blue);
template QColor color(Color::Success);
template QColor color(Color::Warning);
template QColor color(Color::Destructive);

// In these accessors the argument's type selects the family, so they cannot disagree with
// color(token).
QColor Color::style(Style token) { return color(token); }
QColor Color::neutral(Neutral token) { return color(token); }
QColor Color::blue(Blue token) { return color(token); }
QColor Color::success(Success token) { return color(token); }
QColor Color::warning(Warning token) { return color(token); }
QColor Color::destructive(Destructive token) { return color(token); }

}  // namespace TLVDesignSystem
