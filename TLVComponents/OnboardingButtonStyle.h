// The onboarding pager's default button: a wide, softly tinted rounded button, 42 or 32 points high, that keeps
// the font and text colour of its surroundings. Drawn by TLVDesignSystem::StyledButton through style().
#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "TLVDesignSystem/ButtonStyles.h"

namespace TLVComponents {

struct OnboardingButtonStyle {
    // The type keeps its lower-case name; its one case that is a C++ keyword ends in "_".
    enum class height { tall = 42, short_ = 32 };

    explicit OnboardingButtonStyle(height heightCase) : heightCase(heightCase) {}

    height heightCase;

    // tall for exactly 42 points, short_ for exactly 32, none for anything else.
    static std::optional<height> heightFromRawValue(qreal rawValue);
    static qreal rawValue(height heightCase) { return static_cast<qreal>(heightCase); }

    // At least 304 points wide (the label with 8 points either side, if wider), exactly the height high; the
    // tint at 0.4 of its opacity pressed and 0.2 at rest, then times 0.09 while disabled; clipped to 8-point
    // corners, a shadow 1 point down, and a faint white line inside the edge behind it all.
    TLVDesignSystem::ButtonBody makeBody(bool isPressed, const TLVDesignSystem::ButtonEnvironment& environment) const;
    TLVDesignSystem::ButtonStyle style() const;

    static QColor onboardingButtonBackground();
    static QColor shadow();
};

// The title of the pager's "Skip" link, translated once.
const QString& skipText();

}  // namespace TLVComponents
