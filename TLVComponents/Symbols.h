// Symbols by name, and drawing them the way the shared views do: as templates, their shape in one colour. The
// module's own symbols ("paintbrush.fill", "checkmark.circle.fill", "magnifyingglass") are pictures of the
// program's bundle; any other name is looked up in the desktop's icon theme.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace TLVComponents {

// The symbol of that name; a null icon when neither the bundle nor the icon theme has it.
QIcon systemSymbol(const QString& name);

// A picture of the bundle by name ("<name>.png" or "<name>.svg" in its images); a null icon when there is none.
QIcon bundleImage(const QString& name);

enum class SymbolFit { aspectFit, stretch };

// Draws the icon inside the box: scaled to fit with its aspect ratio kept, or stretched to the box; in the colour
// as a template when one is given (an invalid colour draws it as it is). Nothing for a null icon or an empty box.
void drawSymbol(QPainter& painter, const QRectF& box, const QIcon& icon, const QColor& color,
                SymbolFit fit = SymbolFit::aspectFit);

// The size the icon would like, in points, or the given size for an icon without one (a scalable theme icon).
QSizeF naturalSize(const QIcon& icon, QSizeF otherwise);

}  // namespace TLVComponents
