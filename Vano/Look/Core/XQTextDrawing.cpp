/*
 * Measures text and paints it through QPainter, either as one string in a single style or as a
 * line of coloured runs. drawString shortens the text if asked, takes its layout flags from
 * textFlags, and then lays down background, shadow and glyphs in that order. drawAttributedString
 * places its runs itself, moving along by the width of the part just drawn. Both return before
 * touching the painter when there is nothing to draw, and otherwise restore its state at the end.
 */
#include "Vano/Look/Core/XQTextDrawing.h"

#include <QFontMetricsF>
#include <QPainter>

#include "Vano/Look/Core/XQDrawingGeometry.h"
#include "Vano/Look/Core/XQShadowDrawing.h"

namespace {

// Takes only the horizontal half of the alignment; the vertical half is masked out and replaced by
// top.
int textFlags(const XQTextAttributes& attributes) {
    const bool wraps = attributes.lineBreakMode == XQLineBreakMode::wordWrapping;
    return int(attributes.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop |
           (wraps ? Qt::TextWordWrap : Qt::TextSingleLine);
}

}  // namespace

QSizeF sizeOfString(const QString& text, const XQTextAttributes& attributes, const QFont& fallbackFont) {
    return QFontMetricsF(attributes.font.value_or(fallbackFont)).size(Qt::TextSingleLine, text);
}

QSizeF sizeOfAttributedString(const XQAttributedString& string, const QFont& font) {
    return QFontMetricsF(font).size(Qt::TextSingleLine, string.string());
}

void drawString(QPainter& painter, const QRectF& rect, const QString& text, const XQTextAttributes& attributes,
                const QFont& fallbackFont, const QColor& fallbackColor) {
    if (!hasDrawableArea(rect) || text.isEmpty()) return;
    const QFont font = attributes.font.value_or(fallbackFont);
    const QFontMetricsF metrics(font);
    const Qt::TextElideMode elide = attributes.elideMode();
    const QString shown = elide == Qt::ElideNone ? text : metrics.elidedText(text, elide, rect.width());
    const int flags = textFlags(attributes);
    // Measured with the same font, flags and shortened text as the drawing below, so that
    // background and shadow follow the glyphs and not the whole rectangle.
    const QRectF inked = metrics.boundingRect(rect, flags, shown);

    painter.save();
    painter.setFont(font);
    // Text that does not fit can measure larger than the rectangle; the intersection keeps the
    // fill inside it.
    if (attributes.backgroundColor.isValid()) painter.fillRect(inked.intersected(rect), attributes.backgroundColor);
    drawShadow(painter, inked, attributes.shadow, [&](QPainter& mask) {
        mask.setFont(font);
        mask.setPen(Qt::black);
        mask.drawText(rect, flags, shown);
    });
    painter.setPen(attributes.foregroundColor.isValid() ? attributes.foregroundColor : fallbackColor);
    painter.drawText(rect, flags, shown);
    painter.restore();
}

void drawAttributedString(QPainter& painter, const QRectF& rect, const XQAttributedString& string, const QFont& font,
                          const QColor& defaultColor) {
    if (!hasDrawableArea(rect) || string.isEmpty()) return;
    const QFontMetricsF metrics(font);
    const QString whole = string.string();
    const QString elided = metrics.elidedText(whole, Qt::ElideRight, rect.width());
    // Qt cuts a line as its first characters followed by an ellipsis.
    const bool cut = elided != whole;
    // The characters the runs may still use, without the ellipsis. With 10 characters cut to 6
    // there are 5 left: runs of 3 and 7 then draw 3 and 2. An empty result counts as 0, not -1.
    qsizetype remaining = cut ? std::max<qsizetype>(elided.size() - 1, 0) : whole.size();

    painter.save();
    painter.setFont(font);
    // Intersecting keeps a clip the caller has already set.
    painter.setClipRect(rect, Qt::IntersectClip);
    // drawText with a point puts the baseline there, so the ascent is added to bring the top of
    // the line to the top of the rectangle.
    const qreal baseline = rect.top() + metrics.ascent();
    qreal x = rect.left();
    QColor lastColor = defaultColor;
    for (const XQTextRun& run : string.runs()) {
        if (remaining <= 0) break;
        const QString part = run.text.left(remaining);
        remaining -= part.size();
        lastColor = run.foregroundColor.isValid() ? run.foregroundColor : defaultColor;
        painter.setPen(lastColor);
        painter.drawText(QPointF(x, baseline), part);
        x += metrics.horizontalAdvance(part);
    }
    if (cut) {
        // The ellipsis continues in the colour of the last run drawn, or the default colour if
        // none was.
        painter.setPen(lastColor);
        painter.drawText(QPointF(x, baseline), elided.right(1));
    }
    painter.restore();
}
