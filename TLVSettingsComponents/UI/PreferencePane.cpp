/*
 * Paints one glyph on a rounded tile in memory and wraps the result as an icon.
 */
#include "TLVSettingsComponents/UI/PreferencePane.h"

#include <QPainter>
#include <QPixmap>

#include "TLVDesignSystem/Tokens.h"

namespace TLVSettingsComponents {

QIcon PreferencePane::glyphImage(const QString& glyph, qreal points) {
    constexpr int side = 64;  // drawn at twice the toolbar's size, for sharp high-density screens
    QPixmap tile(side, side);
    // A new pixmap has undefined content; without this the margin and corners outside the rounded
    // tile could show garbage.
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x6E, 0x6E, 0x73));
    painter.drawRoundedRect(QRectF(2, 2, side - 4, side - 4), 14, 14);
    painter.setFont(TLVDesignSystem::Font::system(points, QFont::Bold));
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, glyph);
    // Ended by hand, as the painter would otherwise still be active on the tile when the icon
    // copies it.
    painter.end();
    return QIcon(tile);
}

}  // namespace TLVSettingsComponents
