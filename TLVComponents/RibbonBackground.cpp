/*
 * Maps a ribbon's background case to a brush; solid colours return from inside the switch, the
 * gradient after it.
 */
#include "TLVComponents/RibbonBackground.h"

#include "TLVDesignSystem/Tokens.h"

namespace TLVComponents {

QBrush ribbonBackgroundFill(TLVSharedModels::Ribbon::Background background) {
    using TLVDesignSystem::Color;
    switch (background) {
        case TLVSharedModels::Ribbon::Background::solidRed:
            return Color::style(Color::Style::tagRed);
        case TLVSharedModels::Ribbon::Background::solidBlue:
            return Color::blue(Color::Blue::blue700);
        case TLVSharedModels::Ribbon::Background::purpleGradient:
            // Leaves for the gradient below, which a value outside the enumeration would also get.
            break;
    }
    return TLVDesignSystem::Gradient::style(TLVDesignSystem::Gradient::Style::betaRibbon);
}

}  // namespace TLVComponents
