/*
 * Keeps a label in the secondary text colour and draws a thin divider. The label writes the colour
 * into its own palette, which raises another PaletteChange and so leads from changeEvent back into
 * takeTokenColor; that second pass finds the colour in place and returns.
 */
#include "TLVSettingsComponents/UI/SettingsText.h"

#include <QEvent>
#include <QPainter>

#include "TLVDesignSystem/Tokens.h"

namespace TLVSettingsComponents {

SecondaryTextLabel::SecondaryTextLabel(const QString& text, const QFont& font, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    setWordWrap(true);
    takeTokenColor();
}

void SecondaryTextLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) takeTokenColor();
    QLabel::changeEvent(event);
}

void SecondaryTextLabel::takeTokenColor() {
    const QColor color = TLVDesignSystem::Color::style(TLVDesignSystem::Color::Style::textSecondary);
    // Setting it again would start over; a disabled surrounding does not grey it.
    if (palette().color(QPalette::Active, QPalette::WindowText) == color &&
        palette().color(QPalette::Disabled, QPalette::WindowText) == color)
        return;
    // Starts from a copy of the current palette, so the other roles keep their colours.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, color);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, color);
    setPalette(palette);
}

SeparatorLine::SeparatorLine(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SeparatorLine::paintEvent(QPaintEvent*) {
    QColor color = palette().color(QPalette::WindowText);
    // Replaces the palette colour's own alpha: 0.15 is about 38 of 255, so the background shows
    // through.
    color.setAlphaF(0.15f);
    QPainter(this).fillRect(rect(), color);
}

}  // namespace TLVSettingsComponents
