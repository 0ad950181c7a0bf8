// The settings of a translucent material backdrop, with the raw values the platform's material view gives
// them, and the fill that stands in for its blur: Linux composes no blur of what lies behind a window, so a
// material is drawn as a translucent tint of its own, a little denser while it shows inactive.
#pragma once

#include <QColor>

#include "TLVDesignSystem/Appearance.h"

namespace TLVComponents {

struct VisualEffect {
    enum class Material {
        titlebar = 3,
        selection = 4,
        menu = 5,
        popover = 6,
        sidebar = 7,
        headerView = 10,
        sheet = 11,
        windowBackground = 12,
        hudWindow = 13,
        fullScreenUI = 15,
        toolTip = 17,
        contentBackground = 18,
        underWindowBackground = 21,
        underPageBackground = 22,
    };
    // What the material shows: what lies behind the window, or the window's content behind the view.
    enum class BlendingMode { behindWindow = 0, withinWindow = 1 };
    // Whether the material looks active: with its window, always, or never.
    enum class State { followsWindowActiveState = 0, active = 1, inactive = 2 };

    Material material = Material::windowBackground;
    BlendingMode blendingMode = BlendingMode::behindWindow;
    bool isEmphasized = false;
    State state = State::followsWindowActiveState;

    bool looksActive(bool windowIsActive) const {
        return state == State::active || (state == State::followsWindowActiveState && windowIsActive);
    }

    // The fill that stands for the material in the appearance. The HUD material is dark in both appearances;
    // an emphasized selection takes the accent colour.
    QColor fill(TLVDesignSystem::ColorScheme scheme, bool windowIsActive) const;
};

}  // namespace TLVComponents
