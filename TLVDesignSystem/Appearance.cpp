/*
 * Builds the dark palette and decides whether a palette counts as dark. The decision compares
 * colours and keeps no flag, so setting the application palette is enough to switch what
 * colorScheme() answers on its next call.
 */
#include "TLVDesignSystem/Appearance.h"

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>

namespace TLVDesignSystem {

// Starts from a default QPalette, so roles not set here keep their default colours. Window must
// stay darker than WindowText, or colorSchemeOf() would no longer recognise this palette as dark.
QPalette darkPalette() {
    QPalette palette;
    // Inactive takes the active colour, so a window in the background keeps its look, including
    // its selection colour.
    const auto set = [&palette](QPalette::ColorRole role, const QColor& active, const QColor& disabled) {
        palette.setColor(QPalette::Active, role, active);
        palette.setColor(QPalette::Inactive, role, active);
        palette.setColor(QPalette::Disabled, role, disabled);
    };
    const QColor text(0xDF, 0xDF, 0xDF), disabledText(0x7A, 0x7A, 0x7A);
    set(QPalette::Window, QColor(0x2B, 0x2B, 0x2B), QColor(0x2B, 0x2B, 0x2B));
    set(QPalette::WindowText, text, disabledText);
    set(QPalette::Base, QColor(0x1E, 0x1E, 0x1E), QColor(0x26, 0x26, 0x26));
    set(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26), QColor(0x2B, 0x2B, 0x2B));
    set(QPalette::Text, text, disabledText);
    set(QPalette::PlaceholderText, QColor(0x8C, 0x8C, 0x8C), disabledText);
    set(QPalette::Button, QColor(0x4A, 0x4A, 0x4A), QColor(0x3A, 0x3A, 0x3A));
    set(QPalette::ButtonText, text, disabledText);
    set(QPalette::BrightText, Qt::white, Qt::white);
    set(QPalette::Light, QColor(0x5E, 0x5E, 0x5E), QColor(0x4A, 0x4A, 0x4A));
    set(QPalette::Midlight, QColor(0x4E, 0x4E, 0x4E), QColor(0x40, 0x40, 0x40));
    set(QPalette::Mid, QColor(0x36, 0x36, 0x36), QColor(0x30, 0x30, 0x30));
    set(QPalette::Dark, QColor(0x1C, 0x1C, 0x1C), QColor(0x1C, 0x1C, 0x1C));
    set(QPalette::Shadow, Qt::black, Qt::black);
    set(QPalette::Highlight, QColor(0x2F, 0x6B, 0xD6), QColor(0x44, 0x44, 0x44));
    set(QPalette::HighlightedText, Qt::white, disabledText);
    set(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3A), QColor(0x3A, 0x3A, 0x3A));
    set(QPalette::ToolTipText, text, disabledText);
    set(QPalette::Link, QColor(0x5C, 0x9D, 0xFF), disabledText);
    return palette;
}

// Qt 6.4 has no colour scheme of its own: a palette is dark when its window is darker than its text.
ColorScheme colorScheme() {
    // A missing application object or a plain QCoreApplication fails the cast and gets light,
    // before the GUI palette is asked for.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return ColorScheme::light;
    return colorSchemeOf(QGuiApplication::palette());
}

// Reads the palette's current colour group. For darkPalette() the window's lightness is 43 and the
// text's 223, hence dark; disabled text at 122 gives the same answer. Equal lightness counts as
// light.
ColorScheme colorSchemeOf(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
               ? ColorScheme::dark
               : ColorScheme::light;
}

}  // namespace TLVDesignSystem
