/*
 * Runs a one-line token editor whose value leaves through a binding. The document holds the value
 * during editing; attributedValue reads it out and setAttributedValue rebuilds it. The binding is
 * read in setValueBinding and written on focus loss, or at once by insertText on an unfocused
 * field. Return just drops the focus, so it reaches the binding through focusOutEvent too.
 */
#include "Vano/Settings/XQTokenField.h"

#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextCursor>

#include "Vano/Settings/Core/XQTokenPasteboard.h"
#include "Vano/Settings/Core/XQTokenTextAttachment.h"
#include "Vano/Settings/Core/XQTokenTextDocument.h"

XQTokenField::XQTokenField(QWidget* parent)
    : XQFileNamingRuleTokenEditor(parent), cell_(new XQStyledTextFieldCell(this)) {
    cell_->awakeFromNib();
    cell_->setBezeled(true);
    setLineWrapMode(QTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAcceptDrops(true);
    // The field's cell draws its background and underline; the text goes over them.
    viewport()->setAutoFillBackground(false);
    // On one line a pill can have at most the field's width.
    tokenObject().setRoomForDocument([this] { return static_cast<qreal>(viewport()->width()); });
}

void XQTokenField::setValueBinding(const XQTokenFieldBinding& binding) {
    binding_ = binding;
    setAttributedValue(binding_.value());
}

XQAttributedString XQTokenField::attributedValue() const { return XQTokenText::attributedString(*document()); }

void XQTokenField::setAttributedValue(const XQAttributedString& value) {
    document()->clear();
    QTextCursor cursor(document());
    XQTokenPasteboard::insertElements(cursor, {XQTokenPasteboard::elementFromAttributedString(value)}, typingFormat());
    // Otherwise undo could step back to the empty document left by the clear above.
    document()->clearUndoRedoStacks();
}

void XQTokenField::insertText(const XQAttributedString& text) {
    if (isBeingEdited()) {
        QTextCursor cursor = textCursor();
        XQTokenPasteboard::insertElements(cursor, {XQTokenPasteboard::elementFromAttributedString(text)},
                                          typingFormat());
        setTextCursor(cursor);
        return;
    }
    XQAttributedString value = attributedValue();
    value.append(text);
    setAttributedValue(value);
    // Without focus no focus-out event will follow, so the value is written here.
    binding_.setValue(value);
}

QSize XQTokenField::sizeHint() const {
    // The offset's y is negative below the baseline, so subtracting it adds height: a pill 15.5
    // high at -3 gives 18.5, rounded up to 19, and 23 with the margin.
    const XQTokenTextAttachmentCell pill(QStringLiteral("X"));
    // Room for a pill, which reaches below the baseline by its offset.
    const int height = qCeil(pill.cellSize().height() - pill.cellBaselineOffset().y()) + 4;
    return QSize(200, height);
}

void XQTokenField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        endEditing();
        event->accept();
        return;
    }
    XQFileNamingRuleTokenEditor::keyPressEvent(event);
}

void XQTokenField::focusOutEvent(QFocusEvent* event) {
    XQFileNamingRuleTokenEditor::focusOutEvent(event);
    binding_.setValue(attributedValue());
}

void XQTokenField::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    // Qt sets the source only for drags begun in this program. The focus matters: after the drop
    // endEditing clears it, and the resulting focus-out event writes the binding. Moving the
    // cursor also drops the selection, so the key replaces nothing.
    if (data && data->hasFormat(XQTokenPasteboard::metadataType) && event->source()) {
        window()->raise();
        window()->activateWindow();
        setFocus(Qt::OtherFocusReason);
        QTextCursor cursor = textCursor();
        cursor.setPosition(0);
        setTextCursor(cursor);
    }
    XQFileNamingRuleTokenEditor::dragEnterEvent(event);
}

void XQTokenField::paintEvent(QPaintEvent* event) {
    {
        // The block ends this painter before the base class opens its own on the viewport, as a
        // widget takes one active painter at a time.
        QPainter painter(viewport());
        cell_->setEnabled(isEnabled());
        const QRectF frame = viewport()->rect();
        cell_->drawWithFrame(painter, frame, frame, true);
    }
    XQFileNamingRuleTokenEditor::paintEvent(event);
}
