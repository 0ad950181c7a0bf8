// A token of a naming template or overlay text as the token views show it: one object replacement character
// (U+FFFC) standing for a metadata key, drawn as an outlined rounded pill with the key's display text. The
// attachment keeps the key and the text; its cell sizes and draws the pill. Qt Gui only, so the pill can be
// sized and drawn on a picture without widgets.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextObjectInterface>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Vano/Style/XQTextAttributes.h"

class QPainter;

class XQTokenTextAttachmentCell {
public:
    // Takes the style sheet's "text" attributes; the outline is white until drawing finds a text colour.
    XQTokenTextAttachmentCell();
    explicit XQTokenTextAttachmentCell(const QString& displayString);

    const QString& stringValue() const { return stringValue_; }
    // Sets the shown text and sizes the cell to it.
    void setDisplayString(const QString& displayString);
    const XQTextAttributes& text() const { return text_; }
    // Sets the attributes the text is drawn in and sizes the cell again.
    void setText(const XQTextAttributes& text);
    const QColor& borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color) { borderColor_ = color; }
    // Kept for whoever sets it; the pill is never filled.
    const QColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }

    // The text's size in `text`, plus 8 points of width and 6 of height.
    QSizeF localCellSize() const { return localCellSize_; }
    QSizeF cellSize() const { return localCellSize_; }
    // Where the pill's bottom sits relative to the baseline, y up: 3 points below the font's descent.
    QPointF cellBaselineOffset() const;
    // The width a pill takes on a line: its own, or the room left on the line when that is less, but never
    // less than minimumWidth.
    static constexpr qreal minimumWidth = 20;
    static qreal widthInRoom(qreal width, qreal room);

    // Draws the pill into the frame: an outline in the text colour (else borderColor) and the centred text.
    // Takes the text colour as the border colour, as it draws.
    void drawWithFrame(QPainter& painter, const QRectF& frame);

private:
    void resize();
    QFont font() const;

    QString stringValue_;
    XQTextAttributes text_;
    QColor borderColor_ = Qt::white;
    QColor backgroundColor_;
    QSizeF localCellSize_;
};

class XQTokenTextAttachment {
public:
    XQTokenTextAttachment(const QString& displayString, const QString& keyString);

    const QString& keyString() const { return keyString_; }
    void setKeyString(const QString& keyString) { keyString_ = keyString; }
    const QString& displayString() const { return displayString_; }
    // Installs a new cell made for the text.
    void setDisplayString(const QString& displayString);
    XQTokenTextAttachmentCell& attachmentCell() { return *cell_; }
    const XQTokenTextAttachmentCell& attachmentCell() const { return *cell_; }

    // "<XQTokenTextAttachment: 0x…> 'display':'key'"
    QString description() const;

private:
    QString keyString_;
    QString displayString_;
    std::unique_ptr<XQTokenTextAttachmentCell> cell_;
};

// Lays out and draws the tokens of a text document (XQTokenText's object type) as pills. A document's tokens
// are laid out before Qt knows where on the line they fall, so a pill is capped by the whole line's room: the
// width that roomForDocument answers (the view's visible width for a single-line field), else the document's
// text width.
class XQTokenTextObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit XQTokenTextObject(QObject* parent = nullptr);

    // Registers a handler for the token object type on the document, owned by the document.
    static XQTokenTextObject* installOn(QTextDocument& document);
    // Answers the room of a line; a non-positive answer falls back to the document's text width.
    void setRoomForDocument(std::function<qreal()> room) { room_ = std::move(room); }
    // The attributes every pill of the document is sized and drawn in (text that is drawn in one font and
    // colour, such as an overlay's); unset, each pill takes the style sheet's. Set, the pills are made once
    // per key and kept (a canvas draws them at every paint).
    void setCellText(const std::optional<XQTextAttributes>& text);

    // The pill of a token format: a fresh attachment with the format's strings.
    static XQTokenTextAttachment attachmentForFormat(const QTextFormat& format);

    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
                    const QTextFormat& format) override;

private:
    XQTokenTextAttachment& pillForFormat(const QTextFormat& format);

    std::function<qreal()> room_;
    std::optional<XQTextAttributes> cellText_;
    std::optional<XQTokenTextAttachment> lastPill_;
    std::map<std::pair<QString, QString>, XQTokenTextAttachment> pills_;
};
