/*
 * Sizes and draws the pills that stand for tokens in a text document. Qt's layout asks the handler
 * for an intrinsic size and later calls it to draw; both go through pillForFormat, which turns the
 * two strings in the character format into an attachment whose cell does the measuring and
 * painting. The cell measures again at each change of its text or attributes, so its size stays in
 * step with what it draws. With cell text set, pills are kept in a map by display string and key;
 * otherwise a new pill is made per call and reads the style sheet afresh.
 */
#include "Vano/Settings/Core/XQTokenTextAttachment.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "Vano/Settings/Core/XQTokenTextDocument.h"
#include "Vano/Style/XQStyleController.h"

namespace {

XQTextAttributes sheetTextAttributes() {
    return XQStyleController::defaultController().textAttributesForSelectorObject(
        QStringLiteral("text"), QStringLiteral("XQTokenTextAttachmentCell"));
}

}  // namespace

XQTokenTextAttachmentCell::XQTokenTextAttachmentCell() : text_(sheetTextAttributes()) { resize(); }

// Delegates first, so the sheet's font is in place before setDisplayString measures the text with
// it.
XQTokenTextAttachmentCell::XQTokenTextAttachmentCell(const QString& displayString) : XQTokenTextAttachmentCell() {
    setDisplayString(displayString);
}

void XQTokenTextAttachmentCell::setDisplayString(const QString& displayString) {
    stringValue_ = displayString;
    resize();
}

void XQTokenTextAttachmentCell::setText(const XQTextAttributes& text) {
    text_ = text;
    resize();
}

QFont XQTokenTextAttachmentCell::font() const { return text_.font.value_or(QGuiApplication::font()); }

// Text 40 wide in a font 16 high gives a cell of 48 by 22. drawWithFrame insets the text by 3 on
// each side, so this padding and that inset have to change together.
void XQTokenTextAttachmentCell::resize() {
    const QFontMetricsF metrics(font());
    localCellSize_ = QSizeF(metrics.horizontalAdvance(stringValue_) + 8, metrics.height() + 6);
}

// A descent of 4 gives y = -7; drawObject subtracts it, which moves the pill 7 down in Qt's y-down
// coordinates.
QPointF XQTokenTextAttachmentCell::cellBaselineOffset() const {
    // Qt gives the descent as a positive distance below the baseline; the offset is y up.
    return QPointF(0, -QFontMetricsF(font()).descent() - 3);
}

// A pill 120 wide takes 80 in a room of 80, and 20 in a room of 10.
qreal XQTokenTextAttachmentCell::widthInRoom(qreal width, qreal room) {
    return width > room ? std::max(room, minimumWidth) : width;
}

void XQTokenTextAttachmentCell::drawWithFrame(QPainter& painter, const QRectF& frame) {
    painter.save();
    // A frame 30 high gets a line of 1.5 and corners of radius 6; up to 20 high the line stays at
    // 1.
    const float lineWidth = std::max(0.05f * static_cast<float>(frame.height()), 1.0f);
    // Whole coordinates inside the frame, then 1 further in: half the pen's width falls outside
    // the outline and would otherwise cross the frame's edge.
    const QRectF outline = QRectF(QPointF(std::ceil(frame.left()), std::ceil(frame.top())),
                                  QPointF(std::floor(frame.right()), std::floor(frame.bottom())))
                               .adjusted(1, 1, -1, -1);
    if (text_.foregroundColor.isValid()) borderColor_ = text_.foregroundColor;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(borderColor_, lineWidth));
    painter.drawRoundedRect(outline, 4 * lineWidth, 4 * lineWidth);
    painter.setFont(font());
    // Without a valid text colour the outline's pen stays set, so the text is drawn in the border
    // colour.
    if (text_.foregroundColor.isValid()) painter.setPen(text_.foregroundColor);
    QTextOption option = text_.textOption();
    option.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    painter.drawText(frame.adjusted(3, 3, -3, -3), stringValue_, option);
    painter.restore();
}

XQTokenTextAttachment::XQTokenTextAttachment(const QString& displayString, const QString& keyString)
    : keyString_(keyString) {
    setDisplayString(displayString);
}

void XQTokenTextAttachment::setDisplayString(const QString& displayString) {
    displayString_ = displayString;
    // Attributes and colours set on the former cell go with it, and references to that cell end
    // here.
    cell_ = std::make_unique<XQTokenTextAttachmentCell>(displayString);
}

QString XQTokenTextAttachment::description() const {
    return QStringLiteral("<XQTokenTextAttachment: 0x%1> '%2':'%3'")
        .arg(reinterpret_cast<quintptr>(this), 0, 16)
        .arg(displayString_, keyString_);
}

XQTokenTextObject::XQTokenTextObject(QObject* parent) : QObject(parent) {}

XQTokenTextObject* XQTokenTextObject::installOn(QTextDocument& document) {
    auto* handler = new XQTokenTextObject(&document);
    document.documentLayout()->registerHandler(XQTokenText::objectType, handler);
    return handler;
}

XQTokenTextAttachment XQTokenTextObject::attachmentForFormat(const QTextFormat& format) {
    return XQTokenTextAttachment(format.stringProperty(XQTokenText::displayStringProperty),
                                 format.stringProperty(XQTokenText::keyStringProperty));
}

void XQTokenTextObject::setCellText(const std::optional<XQTextAttributes>& text) {
    // Equal attributes keep the pills already made; changed ones drop them, since they were sized
    // with the old font.
    if (text == cellText_) return;
    cellText_ = text;
    pills_.clear();
}

XQTokenTextAttachment& XQTokenTextObject::pillForFormat(const QTextFormat& format) {
    // The reference returned lasts only until the next call, which replaces this pill.
    if (!cellText_) return lastPill_.emplace(attachmentForFormat(format));
    const std::pair<QString, QString> key{format.stringProperty(XQTokenText::displayStringProperty),
                                          format.stringProperty(XQTokenText::keyStringProperty)};
    auto found = pills_.find(key);
    if (found == pills_.end()) {
        XQTokenTextAttachment made(key.first, key.second);
        made.attachmentCell().setText(*cellText_);
        found = pills_.emplace(key, std::move(made)).first;
    }
    return found->second;
}

QSizeF XQTokenTextObject::intrinsicSize(QTextDocument* document, int, const QTextFormat& format) {
    const QSizeF size = pillForFormat(format).attachmentCell().cellSize();
    qreal room = room_ ? room_() : 0;
    // Qt's text width is -1 while none is set, and the pill then keeps its full width. A width of
    // 300 with a margin of 4 leaves 292.
    if (room <= 0 && document && document->textWidth() > 0) {
        room = document->textWidth() - 2 * document->documentMargin();
    }
    if (room <= 0) return size;
    return QSizeF(XQTokenTextAttachmentCell::widthInRoom(size.width(), room), size.height());
}

void XQTokenTextObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                   const QTextFormat& format) {
    XQTokenTextAttachmentCell& cell = pillForFormat(format).attachmentCell();
    // Qt puts an inline object's bottom on the baseline; the pill reaches below it by its baseline offset.
    cell.drawWithFrame(*painter, rect.translated(0, -cell.cellBaselineOffset().y()));
}
