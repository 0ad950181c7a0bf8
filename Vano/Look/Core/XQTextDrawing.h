// Drawing and measuring text as the style sheet describes it (font, colours, shadow, alignment, line breaking),
// and the system's attributed strings. Needs a graphical application for its fonts.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "Vano/Style/XQAttributedString.h"
#include "Vano/Style/XQTextAttributes.h"

class QPainter;

// The size of the text on one line in the attributes' font, or the fallback font when they have none.
QSizeF sizeOfString(const QString& text, const XQTextAttributes& attributes, const QFont& fallbackFont);
// The size of the attributed string on one line in the font.
QSizeF sizeOfAttributedString(const XQAttributedString& string, const QFont& font);

// Draws the text from the top of the rectangle, aligned as the attributes say: on one line cut where their
// line-break mode says, or wrapped at word boundaries. The attributes' font and foreground colour win over
// the fallbacks; their background colour fills behind the text and their shadow falls under it (its y offset
// upwards, blurred by its radius). Nothing is drawn into a rectangle without area.
void drawString(QPainter& painter, const QRectF& rect, const QString& text, const XQTextAttributes& attributes,
                const QFont& fallbackFont, const QColor& fallbackColor);

// Draws the runs on one line from the top left of the rectangle, each in its own colour or the default
// colour, the line cut at its tail when it does not fit.
void drawAttributedString(QPainter& painter, const QRectF& rect, const XQAttributedString& string, const QFont& font,
                          const QColor& defaultColor);
