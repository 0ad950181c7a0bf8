// The family's button styles as values: each style says, for a button's pressed and enabled flags and the
// appearance, how big the button is, how its label looks and which layers are drawn over and around the label,
// in their order. Widgets paint these bodies (TLVDesignSystem/UI/StyledButton.h); nothing here needs widgets.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPointF>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace TLVDesignSystem {

enum class ButtonSize { small, normal };

// What a style reads of the button's surroundings besides the appearance (colorScheme(), which the colour tokens
// follow too): false while the button or one of its containers is disabled.
struct ButtonEnvironment {
    bool isEnabled = true;
    // The font and text colour around the button, for a style that leaves the label as its surroundings draw it.
    QFont font = QFont();
    QColor foreground = QColor(Qt::black);
};

// An icon and a title side by side; a button without an icon shows the title alone. Icons are drawn as
// templates: their shape in the icon colour, at the height of the icon font's pixel size.
struct LabelBody {
    QFont titleFont;
    QColor titleColor;
    QFont iconFont;
    QColor iconColor;
    qreal spacing = 0;  // between icon and title, in points
};

// The layers drawn after the label, each applied to the picture made so far, which covers the button's frame.
// Opacities are fractions of 1 as the style computes them (a pressed product may exceed 1); drawing stops at 1.
struct ButtonBackground {  // behind the picture
    QBrush fill;           // a colour, or a gradient in object-bounding coordinates
    qreal opacity = 1;
    std::optional<QColor> border;  // a 1-point line inside the background's edge, under the label
};
struct ButtonOverlay {  // over the whole frame
    QColor color;
};
struct ButtonOpacity {  // the picture so far, at this opacity
    qreal opacity = 1;
};
struct ButtonShadow {  // the picture's shape in the colour, moved, blurred by the radius, behind the picture
    QColor color;
    qreal radius = 0;
    QPointF offset;  // points; y downwards
};
struct ButtonClip {  // to a rounded rectangle of the frame
    qreal cornerRadius = 0;
};
struct ButtonBorder {  // over the picture: a line of the width inside the edge of a rounded rectangle
    QColor color;
    qreal cornerRadius = 0;
    qreal width = 1;
    bool behind = false;  // under the picture instead, seen only where the picture lets it through
};
using ButtonLayer =
    std::variant<ButtonBackground, ButtonOverlay, ButtonOpacity, ButtonShadow, ButtonClip, ButtonBorder>;

struct ButtonBody {
    LabelBody label;
    QMarginsF padding;  // around the label, in points
    qreal height = 0;   // fixed, in points
    // The width: the label plus padding, up to maxWidth when the space is offered; infinity takes all the width
    // offered, none keeps the label's width. A narrower width cuts the title at its tail.
    std::optional<qreal> maxWidth;
    qreal minWidth = 0;               // the width never falls below it, whatever the label
    std::vector<ButtonLayer> layers;  // in drawing order
};

// Full width with the primary gradient; 24 points high when small, 28 when normal.
struct PrimaryButtonStyle {
    ButtonSize size;
    ButtonBody makeBody(bool isPressed, const ButtonEnvironment& environment) const;
};

// Full width on a faint tint of the appearance.
struct SecondaryButtonStyle {
    ButtonSize size;
    ButtonBody makeBody(bool isPressed, const ButtonEnvironment& environment) const;
};

// An action button on "blue700" of the given height (points). Without maxWidth the button keeps its label's
// width, with one it grows up to it; a maxWidth that is not a positive number (0, negative, NaN) limits nothing,
// so the button stays readable. opacity is the background's at rest (NaN counts as 1); pressed it is 1.3 times
// that, passed on unchanged even above 1.
struct PrimaryActionButtonStyle {
    qreal height;
    std::optional<qreal> maxWidth;
    qreal opacity;
    ButtonBody makeBody(bool isPressed, const ButtonEnvironment& environment) const;
};

// The same sizes on the secondary gradient; drawn at 60 % as a whole while disabled.
struct SecondaryActionButtonStyle {
    qreal height;
    std::optional<qreal> maxWidth;
    qreal opacity;
    ButtonBody makeBody(bool isPressed, const ButtonEnvironment& environment) const;
};

// The icon-and-title label of the small button.
struct SmallSecondaryActionButtonLabelStyle {
    LabelBody makeBody(const ButtonEnvironment& environment) const;
};

// A small button on a neutral tone, 24 points high, with its icon and title; it looks the same pressed.
struct SmallSecondaryActionButtonStyle {
    ButtonBody makeBody(bool isPressed, const ButtonEnvironment& environment) const;
};

// A style of another module (the onboarding button, say): its body made by the function.
struct CustomButtonStyle {
    std::function<ButtonBody(bool isPressed, const ButtonEnvironment& environment)> body;
    ButtonBody makeBody(bool isPressed, const ButtonEnvironment& environment) const {
        return body(isPressed, environment);
    }
};

using ButtonStyle = std::variant<PrimaryButtonStyle, SecondaryButtonStyle, PrimaryActionButtonStyle,
                                 SecondaryActionButtonStyle, SmallSecondaryActionButtonStyle, CustomButtonStyle>;

ButtonBody makeBody(const ButtonStyle& style, bool isPressed, const ButtonEnvironment& environment);

}  // namespace TLVDesignSystem
