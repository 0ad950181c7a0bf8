/*
 * Edits token text in a QTextEdit and carries it through the clipboard and drags. Copying writes
 * the token format alone; pastes and accepted drops meet in insertFromMimeData, which picks one
 * reader by format. The drag handlers first turn away token data from outside, and dropEvent
 * passes a lone metadata key straight to insertion. The derived editor fixes the format that typed
 * and inserted plain text takes.
 */
#include "Vano/Settings/XQTokenTextEditor.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

#include "Vano/Settings/Core/XQTokenPasteboard.h"
#include "Vano/Settings/Core/XQTokenTextAttachment.h"
#include "Vano/Style/XQStyleController.h"

// The token object belongs to the document it is installed on, so the view must keep this document
// for as long as tokenObject_ is used.
XQTokenTextEditor::XQTokenTextEditor(QWidget* parent)
    : QTextEdit(parent), tokenObject_(XQTokenTextObject::installOn(*document())) {
    // No inset around the text, as the pills are sized for the view's own height.
    document()->setDocumentMargin(0);
}

QStringList XQTokenTextEditor::readablePasteboardTypes() {
    return {XQTokenPasteboard::tokenFieldType, XQTokenPasteboard::metadataType, QStringLiteral("text/plain")};
}

QStringList XQTokenTextEditor::writablePasteboardTypes() { return {XQTokenPasteboard::tokenFieldType}; }

QMimeData* XQTokenTextEditor::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    // selectionStart is never after selectionEnd, whichever way the user selected. With no plain
    // text beside the token data, other programs find no text to paste.
    data->setData(XQTokenPasteboard::tokenFieldType,
                  XQTokenPasteboard::tokenFieldData(*document(), cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

bool XQTokenTextEditor::carriesTokens(const QMimeData* data) {
    return data &&
           (data->hasFormat(XQTokenPasteboard::tokenFieldType) || data->hasFormat(XQTokenPasteboard::metadataType));
}

// Admits just what insertFromMimeData can read, so HTML or an image without plain text is refused.
bool XQTokenTextEditor::canInsertFromMimeData(const QMimeData* source) const {
    return carriesTokens(source) || (source && source->hasText());
}

void XQTokenTextEditor::insertFromMimeData(const QMimeData* source) {
    if (!source) return;
    QTextCursor cursor = textCursor();
    if (source->hasFormat(XQTokenPasteboard::tokenFieldType)) {
        if (const auto elements =
                XQTokenPasteboard::decodeTokenFieldData(source->data(XQTokenPasteboard::tokenFieldType))) {
            XQTokenPasteboard::insertElements(cursor, *elements, typingFormat());
            setTextCursor(cursor);
        }
        return;
    }
    if (source->hasFormat(XQTokenPasteboard::metadataType)) {
        if (const auto element = XQTokenPasteboard::decodeMetadataData(source->data(XQTokenPasteboard::metadataType))) {
            XQTokenPasteboard::insertElements(cursor, {*element}, typingFormat());
            setTextCursor(cursor);
            // Must follow the insertion: XQTokenField reads its document for the binding when the
            // focus goes.
            endEditing();
        }
        return;
    }
    if (source->hasText()) {
        cursor.insertText(source->text(), typingFormat());
        setTextCursor(cursor);
    }
}

void XQTokenTextEditor::dragEnterEvent(QDragEnterEvent* event) {
    if (carriesTokens(event->mimeData()) && !event->source()) {
        event->ignore();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

// The refusal is repeated for moves, since the base class would accept the data again after a
// refused enter.
void XQTokenTextEditor::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesTokens(event->mimeData()) && !event->source()) {
        event->ignore();
        return;
    }
    QTextEdit::dragMoveEvent(event);
}

void XQTokenTextEditor::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (carriesTokens(data) && !event->source()) {
        event->ignore();
        return;
    }
    // Data with both formats counts as token text and takes Qt's drop, which moves the cursor to
    // the pointer before inserting. A lone key skips that, so the insertion point stays put.
    if (data && data->hasFormat(XQTokenPasteboard::metadataType) &&
        !data->hasFormat(XQTokenPasteboard::tokenFieldType)) {
        // Qt's drop caret goes as a drag leaving would take it; the key goes in at the insertion point.
        QDragLeaveEvent leave;
        QTextEdit::dragLeaveEvent(&leave);
        event->setDropAction(Qt::CopyAction);
        event->accept();
        insertFromMimeData(data);
        return;
    }
    QTextEdit::dropEvent(event);
}

XQFileNamingRuleTokenEditor::XQFileNamingRuleTokenEditor(QWidget* parent) : XQTokenTextEditor(parent) {
    const XQStyleController& sheet = XQStyleController::defaultController();
    const QString className = QStringLiteral("XQFileNamingRuleTokenEditor");
    setText(sheet.textAttributesForSelectorObject(QStringLiteral("text"), className));
    QPalette colours = palette();
    const QColor background = sheet.colorForSelectorObject(QStringLiteral("backgroundColor"), className);
    if (background.isValid()) colours.setColor(QPalette::Base, background);
    // Qt draws the caret in the text colour: the sheet's insertion point colour takes that role.
    const QColor caret = sheet.colorForSelectorObject(QStringLiteral("insertionPointColor"), className);
    // Text whose format sets no colour of its own would be drawn in this colour as well.
    if (caret.isValid()) colours.setColor(QPalette::Text, caret);
    setPalette(colours);
}

// Hides QTextEdit::setText, so on this class the call sets attributes, not content. text_ is
// stored first because typingFormat reads it.
void XQFileNamingRuleTokenEditor::setText(const XQTextAttributes& text) {
    text_ = text;
    if (text_.font) setFont(*text_.font);
    setCurrentCharFormat(typingFormat());
}

void XQFileNamingRuleTokenEditor::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // "a" or Shift+A is inserted here, replacing any selection; Ctrl+C, the arrows and Backspace,
    // whose text is a control character, go on to Qt.
    const bool typesText = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typesText && !isReadOnly()) {
        QTextCursor cursor = textCursor();
        cursor.insertText(typed, typingFormat());
        setTextCursor(cursor);
        event->accept();
        return;
    }
    XQTokenTextEditor::keyPressEvent(event);
}
