// A keyboard shortcut as the shared views declare one (a key plus modifier keys) and the text a menu or a
// tooltip shows for it: "⇧⌘S".
#pragma once

#include <QFlags>
#include <QString>

namespace TLVSharedExtensions {

// The character a key types; a key that types none has a control character of its own (delete: U+0008).
struct KeyEquivalent {
    char32_t character;

    static constexpr char32_t deleteKey = 0x08;
};

enum class EventModifier : unsigned {
    capsLock = 1u << 0,
    shift = 1u << 1,
    control = 1u << 2,
    option = 1u << 3,
    command = 1u << 4,
    numericPad = 1u << 5,
    function = 1u << 6,
};
Q_DECLARE_FLAGS(EventModifiers, EventModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(EventModifiers)

struct KeyboardShortcut {
    KeyEquivalent key;
    EventModifiers modifiers;

    // The glyphs of control, option, shift and command, in that order and only those present, then the key's
    // character in title case. Caps lock, the numeric pad and the function key show nothing.
    QString description() const;
};

}  // namespace TLVSharedExtensions
