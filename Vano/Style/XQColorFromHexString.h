// Colours written as hexadecimal text, as the style sheet and the progress list write them: "#RGB" (each
// digit doubled), "#RRGGBB" (opaque) and "#AARRGGBB" (alpha first, as the rest of the program reads eight
// digits). The "#" may be left out. Nothing else is a colour here: no names, no other digit counts, no blanks.
#pragma once

#include <QColor>
#include <QStringView>

// The colour the text writes; an invalid colour when it writes none.
QColor XQColorFromHexString(QStringView text);
