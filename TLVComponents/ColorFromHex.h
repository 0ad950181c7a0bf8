// Colours stored or passed as text: six hexadecimal digits (RRGGBB) or eight with the alpha first (AARRGGBB),
// with or without "#". Our own parse: the platform's colour parser takes names and short and long forms, which
// this text form does not.
#pragma once

#include <QColor>
#include <QStringView>
#include <optional>

namespace TLVComponents {

// The sRGB colour the text gives, or none when it is not such a colour. White space and line breaks at either
// end are ignored and every "#" is dropped, wherever it stands; what is left is read as one unsigned 64-bit
// hexadecimal number (one leading "+", or a "-" before a zero value, is read as a sign and counts as one of the
// six or eight characters). No "0x" prefix, no three-digit form, no RRGGBBAA order.
std::optional<QColor> colorFromHex(QStringView hex);

}  // namespace TLVComponents
