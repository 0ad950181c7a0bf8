/*
 * Turns a style value and a button's state into a ButtonBody that describes size, label and
 * layers, without painting anything. The free makeBody() dispatches to the style held in the
 * variant; the built-in full-width and action styles start from a shared helper for size and
 * padding and then add their layers. Layer order is part of each look, because a layer acts on the
 * picture left by those before it. Colours that depend on the appearance are read during the call,
 * so a body must be made again after the appearance changes.
 */
#include "TLVDesignSystem/ButtonStyles.h"

#include <cmath>
#include <limits>

#include "TLVDesignSystem/Appearance.h"
#include "TLVDesignSystem/Tokens.h"

namespace TLVDesignSystem {
namespace {

// The platform's default padding on an edge, in points.
constexpr qreal kDefaultPadding = 16;
constexpr qreal kActionPadding = 16;
// As a maxWidth, infinity means all the width offered, unlike an empty optional, which keeps the
// label's width.
constexpr qreal kFullWidth = std::numeric_limits<qreal>::infinity();

// The primary label colour: black in the light appearance, white in the dark one.
QColor primaryLabel() { return colorScheme() == ColorScheme::dark ? QColor(Qt::white) : QColor(Qt::black); }

qreal fixedHeight(ButtonSize size) { return size == ButtonSize::small ? 24 : 28; }

// Gives the icon the title's font and colour, so an icon placed beside the title matches it.
LabelBody titleOnly(const QFont& font, const QColor& color) { return LabelBody{font, color, font, color, 6}; }

// A limit that is not a positive number would leave no room for the label: it limits nothing.
std::optional<qreal> widthLimit(std::optional<qreal> maxWidth) {
    // Written as a negated comparison so that NaN is caught too: NaN > 0 is false. Infinity passes
    // and stays a full-width request.
    if (!maxWidth || !(*maxWidth > 0)) return std::nullopt;
    return maxWidth;
}

// NaN is replaced before the multiplication, so it gives 1 at rest and 1.3 pressed. An opacity of
// 0.5 becomes 0.65 when pressed, and 0.8 becomes 1.04, which is not cut here.
qreal backgroundOpacity(qreal opacity, bool isPressed) {
    const qreal atRest = std::isnan(opacity) ? 1 : opacity;
    return isPressed ? atRest * 1.3 : atRest;
}

// NaN also ends as 0, because the comparison with it is false.
qreal nonNegative(qreal points) { return points > 0 ? points : 0; }

// The full width offered, at the size's height, with the platform's padding at the leading and trailing edges.
ButtonBody fullWidthBody(ButtonSize size, LabelBody label) {
    ButtonBody body;
    body.label = std::move(label);
    body.padding = QMarginsF(kDefaultPadding, 0, kDefaultPadding, 0);
    body.height = fixedHeight(size);
    body.maxWidth = kFullWidth;
    return body;
}

// The label's width with 16 points at either side, up to the limit, at the given height.
ButtonBody actionBody(qreal height, std::optional<qreal> maxWidth, LabelBody label) {
    ButtonBody body;
    body.label = std::move(label);
    body.padding = QMarginsF(kActionPadding, 0, kActionPadding, 0);
    body.height = nonNegative(height);
    body.maxWidth = widthLimit(maxWidth);
    return body;
}

}  // namespace

ButtonBody PrimaryButtonStyle::makeBody(bool isPressed, const ButtonEnvironment& environment) const {
    const bool enabled = environment.isEnabled;
    ButtonBody body =
        fullWidthBody(size, titleOnly(Font::body(), enabled ? QColor(Qt::white) : withOpacity(primaryLabel(), 0.35)));
    // The overlay comes before the opacity, so a press fades the highlight as well: white at 0.2
    // counts as 0.18 after the 0.9. At rest both layers stay in the list but change nothing. The
    // clip is last, so it rounds the shadows along with the rest.
    body.layers = {
        enabled ? ButtonBackground{Gradient::style(Gradient::Style::primaryButton), 1, std::nullopt}
                : ButtonBackground{withOpacity(Qt::white, 0.1), 1, std::nullopt},
        ButtonOverlay{isPressed ? withOpacity(Qt::white, 0.2) : QColor(Qt::transparent)},
        ButtonOpacity{isPressed ? 0.9 : 1.0},
        ButtonShadow{withOpacity(Qt::white, 0.25), 0, QPointF(0, -0.5)},
        ButtonShadow{withOpacity(Qt::black, 0.3), 0, QPointF(0, 0.5)},
        ButtonClip{5},
    };
    return body;
}

ButtonBody SecondaryButtonStyle::makeBody(bool isPressed, const ButtonEnvironment& environment) const {
    const bool dark = colorScheme() == ColorScheme::dark;
    // Only the label shows the disabled state, dropping from 0.85 to 0.35; the layers do not look
    // at isEnabled.
    ButtonBody body =
        fullWidthBody(size, titleOnly(Font::body(), withOpacity(primaryLabel(), environment.isEnabled ? 0.85 : 0.35)));
    // Unlike the primary style, the pressed opacity comes before the pressed overlay.
    body.layers = {
        ButtonBackground{withOpacity(dark ? Qt::white : Qt::black, 0.1), 1, std::nullopt},
        ButtonOpacity{isPressed ? 0.9 : 1.0},
        ButtonOverlay{isPressed ? withOpacity(Qt::white, 0.2) : QColor(Qt::transparent)},
        ButtonShadow{withOpacity(Qt::white, 0.25), 0.5, QPointF(0, -0.5)},
        ButtonShadow{withOpacity(Qt::black, 0.3), 0, QPointF(0, 0.5)},
        ButtonClip{5},
    };
    return body;
}

ButtonBody PrimaryActionButtonStyle::makeBody(bool isPressed, const ButtonEnvironment& environment) const {
    const bool enabled = environment.isEnabled;
    ButtonBody body =
        actionBody(height, maxWidth,
                   titleOnly(Font::body(), enabled ? QColor(Qt::white) : Color::neutral(Color::Neutral::neutral400)));
    // The clip precedes the border and shares its radius of 8, so the line follows the rounded
    // edge. While disabled, the background ignores both the style's opacity and the press.
    body.layers = {
        enabled
            ? ButtonBackground{Color::blue(Color::Blue::blue700), backgroundOpacity(opacity, isPressed), std::nullopt}
            : ButtonBackground{withOpacity(Color::neutral(Color::Neutral::neutral200), 0.1), 1, std::nullopt},
        ButtonClip{8},
        ButtonBorder{withOpacity(Qt::white, 0.1), 8, 1},
    };
    return body;
}

ButtonBody SecondaryActionButtonStyle::makeBody(bool isPressed, const ButtonEnvironment& environment) const {
    const bool dark = colorScheme() == ColorScheme::dark;
    ButtonBody body = actionBody(
        height, maxWidth,
        titleOnly(Font::body(), Color::neutral(dark ? Color::Neutral::neutral100 : Color::Neutral::neutral950)));
    // The whole-button opacity must stay last so that it dims label, background and border
    // together; the border's 0.05 then counts as 0.03 while disabled. The press still raises the
    // background's opacity in either state.
    body.layers = {
        ButtonBackground{Gradient::style(Gradient::Style::secondaryButton), backgroundOpacity(opacity, isPressed),
                         std::nullopt},
        ButtonClip{8},
        ButtonBorder{withOpacity(Qt::white, 0.05), 8, 1},
        ButtonOpacity{environment.isEnabled ? 1.0 : 0.6},
    };
    return body;
}

// Title and icon have separate fonts and colours here, both in demi-bold. The enabled colours are
// the same tokens in both appearances; disabled, the tokens are chosen by appearance and drawn at
// 0.2.
LabelBody SmallSecondaryActionButtonLabelStyle::makeBody(const ButtonEnvironment& environment) const {
    QFont iconFont = Font::callout(), titleFont = Font::caption2();
    iconFont.setWeight(QFont::DemiBold);
    titleFont.setWeight(QFont::DemiBold);
    using N = Color::Neutral;
    QColor icon = Color::neutral(N::neutral200), title = Color::neutral(N::neutral100);
    if (!environment.isEnabled) {
        const bool dark = colorScheme() == ColorScheme::dark;
        icon = withOpacity(Color::neutral(dark ? N::neutral100 : N::neutral950), 0.2);
        title = withOpacity(Color::neutral(dark ? N::neutral50 : N::neutral950), 0.2);
    }
    return LabelBody{titleFont, title, iconFont, icon, 6};
}

// maxWidth stays empty, so the button is as wide as its label plus 6 points at either side. The
// label gets the same environment as the fill, which keeps their disabled looks in step.
ButtonBody SmallSecondaryActionButtonStyle::makeBody(bool, const ButtonEnvironment& environment) const {
    ButtonBody body;
    body.padding = QMarginsF(6, 6, 6, 6);
    body.height = 24;
    body.label = SmallSecondaryActionButtonLabelStyle{}.makeBody(environment);
    const QColor fill = environment.isEnabled ? Color::neutral(Color::Neutral::neutral500)
                                              : withOpacity(Color::neutral(Color::Neutral::neutral200), 0.2);
    // The border belongs to the background layer, so it lies under the label and is clipped with
    // the fill.
    body.layers = {
        ButtonBackground{fill, 1, withOpacity(Qt::white, 0.05)},
        ButtonClip{6},
    };
    return body;
}

// Every alternative of ButtonStyle needs a makeBody with this signature, or the visit does not
// compile. A CustomButtonStyle must hold a function, since calling an empty std::function throws.
ButtonBody makeBody(const ButtonStyle& style, bool isPressed, const ButtonEnvironment& environment) {
    return std::visit([&](const auto& each) { return each.makeBody(isPressed, environment); }, style);
}

}  // namespace TLVDesignSystem
