// The application's dark appearance as one palette: light text on dark grey, a blue accent. The graphical mode
// sets it for the whole application before its first window; the tokens read their dark values while it holds.
#pragma once

#include <QPalette>

namespace TLVDesignSystem {

QPalette darkPalette();

}  // namespace TLVDesignSystem
