/*
 * Paints a text field's background, underline and title, in that order, from state its owner sets
 * beforehand. Style attributes and plain cell properties meet in the font and text colour: setting
 * the enabled attributes updates both, and every title drawing passes them along with its own
 * attributes. The title has four sources, tried in a fixed order, and the first that applies is
 * the one drawn.
 */
#include "Vano/Look/Core/XQStyledTextFieldCell.h"

#include <QPainter>
#include <QPainterPath>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Vano/Look/Core/XQDrawingGeometry.h"
#include "Vano/Look/Core/XQTextDrawing.h"
#include "Vano/Style/XQStyleController.h"

namespace {

// The log line keeps the names the sheet's authors search their logs for.
constexpr const char* kCellLogFileName = "XQStyledTextFieldCell";
// A fixed number handed to the log as its line, so edits here do not change the log entry.
constexpr int kDisabledTextLogLine = 97;

QString describe(const XQTextAttributes& attributes) {
    // Colours are written with their alpha first, so opaque red reads #ffff0000. Passing the three
    // values in one arg call keeps a percent sign inside a font name from being taken for a
    // placeholder.
    return QStringLiteral("{font = %1; color = %2; background = %3}")
        .arg(attributes.font ? attributes.font->toString() : QStringLiteral("none"),
             attributes.foregroundColor.isValid() ? attributes.foregroundColor.name(QColor::HexArgb)
                                                  : QStringLiteral("none"),
             attributes.backgroundColor.isValid() ? attributes.backgroundColor.name(QColor::HexArgb)
                                                  : QStringLiteral("none"));
}

}  // namespace

XQStyledTextFieldCell::XQStyledTextFieldCell(QObject* parent) : QObject(parent) {}

void XQStyledTextFieldCell::awakeFromNib() {
    syncKeyAsColorWithStyleController(this, QStringLiteral("backgroundColor"));
    syncKeyAsColorWithStyleController(this, QStringLiteral("borderColor"));
    syncKeyAsTextAttributesWithStyleController(this, QStringLiteral("text"));
    syncKeyAsTextAttributesWithStyleController(this, QStringLiteral("text_disabled"));
}

void XQStyledTextFieldCell::setText(const XQTextAttributes& text) {
    text_ = text;
    // Attributes without a font or a valid colour leave the earlier values standing instead of
    // clearing them.
    if (text.font) font_ = *text.font;
    if (text.foregroundColor.isValid()) textColor_ = text.foregroundColor;
}

void XQStyledTextFieldCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QRectF& titleRect,
                                          bool beingEdited) const {
    if (drawsBackground_ && backgroundColor_.isValid()) painter.fillRect(frame, backgroundColor_);
    // A disabled field loses its underline but keeps its background.
    if (bezeled_ && enabled_ && borderColor_.isValid()) {
        // A frame of (0.5, 0.5, 99, 21) becomes (0, 0, 100, 22), so the path runs from (0, 20)
        // down to (0, 22), across to (100, 22) and up to (100, 20). A frame that is not finite
        // comes back empty and draws no line.
        const QRectF edges = integralRectWithOptions(
            frame, XQAlignmentOption::alignMinXOutward | XQAlignmentOption::alignMinYOutward |
                       XQAlignmentOption::alignMaxXOutward | XQAlignmentOption::alignMaxYOutward);
        if (!edges.isEmpty()) {
            QPainterPath underline;
            underline.moveTo(edges.left(), edges.bottom() - 2);
            underline.lineTo(edges.left(), edges.bottom());
            underline.lineTo(edges.right(), edges.bottom());
            underline.lineTo(edges.right(), edges.bottom() - 2);
            // Keeps the pen, brush and antialiasing set for the line from reaching the title drawn
            // afterwards.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            QPen pen(borderColor_, 2);
            // Qt's default bevel join would cut off the two lower corners.
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(underline);
            painter.restore();
        }
    }
    // Returns only now, so the background and underline still show around the editor.
    if (beingEdited) return;
    // Rich text comes first and ignores both the override colour and the disabled state.
    if (attributedStringValue_) {
        drawAttributedString(painter, titleRect, *attributedStringValue_, font_, textColor_);
    } else if (overrideColor_.isValid()) {
        // The override is checked before the enabled state, so it also colours a disabled field,
        // which then draws in the enabled attributes. It goes into a copy, so `text_` keeps its
        // own colour for when the override is cleared.
        XQTextAttributes overridden = text_;
        overridden.foregroundColor = overrideColor_;
        drawString(painter, titleRect, title_, overridden, font_, textColor_);
    } else if (enabled_) {
        drawString(painter, titleRect, title_, text_, font_, textColor_);
    } else {
        // The level is tested first so that ordinary paints do not build the description string.
        if (PLXLogging::logLevel() >= 7) {
            PLXLogging::logfileNameLineNumberMethodNameFormat(
                kCellLogFileName, kDisabledTextLogLine, QString(),
                QStringLiteral("text_disabled = %1").arg(describe(textDisabled_)));
        }
        drawString(painter, titleRect, title_, textDisabled_, font_, textColor_);
    }
}

// Copies member by member because a QObject cannot be copied. The new cell has no parent, belongs
// to the caller and starts enabled, even if this one is disabled. A bezeled copy draws no
// underline until it gets a border colour.
std::unique_ptr<XQStyledTextFieldCell> XQStyledTextFieldCell::copy() const {
    auto cell = std::make_unique<XQStyledTextFieldCell>();
    cell->title_ = title_;
    cell->textColor_ = textColor_;
    cell->font_ = font_;
    cell->editable_ = editable_;
    cell->bezeled_ = bezeled_;
    cell->backgroundColor_ = backgroundColor_;
    cell->drawsBackground_ = drawsBackground_;
    cell->refusesFirstResponder_ = refusesFirstResponder_;
    return cell;
}
