// The application's dark appearance as one palette: light text on dark grey, a blue accent. The graphical mode
// sets it for the whole application before its first window; the tokens read their dark values while it holds.
#pragma once

#include <QPalette>

namespace TLVDesignSystem {

QPalette darkPalette();

enum class ColorScheme { light, dark };

// The appearance the shared views draw in: dark while the application palette is dark (its window darker than
// its text), read when asked; light without a graphical application. The colour tokens follow the same rule.
ColorScheme colorScheme();
// The appearance a palette stands for by the same rule: dark when its window is darker than its text. A widget asks
// with its own palette.
ColorScheme colorSchemeOf(const QPalette& palette);

}  // namespace TLVDesignSystem
