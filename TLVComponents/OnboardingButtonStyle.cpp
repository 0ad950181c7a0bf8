/*
 * Describes the button as data rather than painting it. makeBody turns the pressed and enabled
 * states into sizes and a stack of layers, and style() wraps it in a callback that computes a body
 * for each state passed in.
 */
#include "TLVComponents/OnboardingButtonStyle.h"

#include <QCoreApplication>

#include "TLVDesignSystem/Tokens.h"

namespace TLVComponents {

using namespace TLVDesignSystem;

std::optional<OnboardingButtonStyle::height> OnboardingButtonStyle::heightFromRawValue(qreal rawValue) {
    // The comparison is exact, so 41.9 or NaN matches neither case.
    for (const height each : {height::tall, height::short_}) {
        if (rawValue == OnboardingButtonStyle::rawValue(each)) return each;
    }
    return std::nullopt;
}

QColor OnboardingButtonStyle::onboardingButtonBackground() {
    static const QColor color = QColor::fromRgbF(0.70f, 0.72f, 0.79f, 1);
    return color;
}

QColor OnboardingButtonStyle::shadow() {
    static const QColor color = withOpacity(Qt::black, 0.15);
    return color;
}

ButtonBody OnboardingButtonStyle::makeBody(bool isPressed, const ButtonEnvironment& environment) const {
    ButtonBody body;
    // The label as its surroundings draw it.
    body.label = LabelBody{environment.font, environment.foreground, environment.font, environment.foreground, 6};
    body.padding = QMarginsF(8, 4, 8, 4);
    body.height = rawValue(heightCase);
    body.minWidth = 304;
    // Disabled at rest gives 0.2 * 0.09 = 0.018, and disabled while pressed 0.036.
    const qreal opacity = (isPressed ? 0.4 : 0.2) * (environment.isEnabled ? 1 : 0.09);
    body.layers = {
        ButtonBackground{onboardingButtonBackground(), opacity, std::nullopt},
        ButtonClip{8},
        ButtonShadow{shadow(), 1, QPointF(0, 1)},
        ButtonBorder{withOpacity(Qt::white, 0.05), 8, 1, true},
    };
    return body;
}

ButtonStyle OnboardingButtonStyle::style() const {
    // The closure holds its own copy, so it may outlive this object.
    return CustomButtonStyle{[style = *this](bool isPressed, const ButtonEnvironment& environment) {
        return style.makeBody(isPressed, environment);
    }};
}

const QString& skipText() {
    // A translator installed after the first call no longer changes this text.
    static const QString text = QCoreApplication::translate("Localizable", "Skip", "Skip the onboarding button title");
    return text;
}

}  // namespace TLVComponents
