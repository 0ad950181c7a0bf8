/*
 * Maps a material to a light and a dark tint with an opacity, then picks one by appearance and
 * activity. The blending mode plays no part in the result, and emphasis matters for the selection
 * material alone.
 */
#include "TLVComponents/VisualEffect.h"

namespace TLVComponents {
namespace {

struct Tint {
    QRgb light;
    QRgb dark;
    float opacity;  // while active; an inactive material shows almost opaque
};

Tint tintOf(VisualEffect::Material material, bool emphasized) {
    using M = VisualEffect::Material;
    switch (material) {
        case M::hudWindow:
            return {0x1E1E1E, 0x1E1E1E, 0.75f};
        case M::selection:
            return emphasized ? Tint{0x2F6FEB, 0x2F6BD6, 0.75f} : Tint{0xC8C8C8, 0x4A4A4A, 0.7f};
        case M::titlebar:
        case M::headerView:
            return {0xEDEDED, 0x323232, 0.8f};
        case M::menu:
        case M::popover:
        case M::toolTip:
            return {0xF2F2F2, 0x2C2C2C, 0.85f};
        case M::sidebar:
            return {0xE6E6E6, 0x262626, 0.7f};
        case M::sheet:
        case M::fullScreenUI:
            return {0xF5F5F5, 0x2A2A2A, 0.85f};
        case M::windowBackground:
        case M::contentBackground:
        case M::underWindowBackground:
        case M::underPageBackground:
            break;
    }
    // Shared by the four background materials, and by a value outside the enumeration.
    return {0xECECEC, 0x2B2B2B, 0.8f};
}

}  // namespace

QColor VisualEffect::fill(TLVDesignSystem::ColorScheme scheme, bool windowIsActive) const {
    const Tint tint = tintOf(material, isEmphasized);
    // QColor ignores the alpha byte of a QRgb, so the table can leave it out; the alpha is set
    // next. An active sidebar gets 0.7, an inactive one 0.96.
    QColor color(scheme == TLVDesignSystem::ColorScheme::dark ? tint.dark : tint.light);
    color.setAlphaF(looksActive(windowIsActive) ? tint.opacity : 0.96f);
    return color;
}

}  // namespace TLVComponents
