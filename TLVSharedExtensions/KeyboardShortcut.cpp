/*
 * Builds a shortcut's display text by appending one glyph per modifier shown, then the key's
 * character.
 */
#include "TLVSharedExtensions/KeyboardShortcut.h"

#include <QChar>

namespace TLVSharedExtensions {

QString KeyboardShortcut::description() const {
    QString text;
    if (modifiers.testFlag(EventModifier::control)) text += QChar(0x2303);
    if (modifiers.testFlag(EventModifier::option)) text += QChar(0x2325);
    if (modifiers.testFlag(EventModifier::shift)) text += QChar(0x21E7);
    if (modifiers.testFlag(EventModifier::command)) text += QChar(0x2318);
    const char32_t titled = QChar::toTitleCase(key.character);
    // Converting from UCS-4 keeps a character above U+FFFF whole, as a surrogate pair.
    text += QString::fromUcs4(&titled, 1);
    return text;
}

}  // namespace TLVSharedExtensions
