// Text views that edit token text: tokens are pills, and copy, paste and drags keep them through the token
// formats (XQTokenPasteboard). XQTokenTextEditor is the plain token view; XQFileNamingRuleTokenEditor the
// naming template's, in the style sheet's look, whose typed characters always take the sheet's "text"
// attributes, never the look of a neighbouring pill.
#pragma once

#include <QTextEdit>

#include "Vano/Style/XQTextAttributes.h"

class XQTokenTextObject;

class XQTokenTextEditor : public QTextEdit {
    Q_OBJECT

public:
    explicit XQTokenTextEditor(QWidget* parent = nullptr);

    XQTokenTextObject& tokenObject() { return *tokenObject_; }

    // The format typed and pasted plain characters take.
    virtual QTextCharFormat typingFormat() const { return currentCharFormat(); }

    // The formats a paste or drop reads, in this order, and the one a copy writes.
    static QStringList readablePasteboardTypes();
    static QStringList writablePasteboardTypes();

protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    // Token text first (each element after the one before, replacing the selection), then a dragged
    // metadata key (after which editing ends), then plain text. Data that does not decode pastes nothing.
    void insertFromMimeData(const QMimeData* source) override;

    // Token data comes only from this program: a drag of it from elsewhere is refused. A metadata key lands
    // at the insertion point, not where the pointer is.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // A metadata key was inserted: the view stops being edited, so its value is handed on at once.
    virtual void endEditing() { clearFocus(); }

    static bool carriesTokens(const QMimeData* data);

private:
    XQTokenTextObject* tokenObject_;  // owned by the document
};

class XQFileNamingRuleTokenEditor : public XQTokenTextEditor {
    Q_OBJECT

public:
    // Takes the sheet's "text" attributes, "backgroundColor" and "insertionPointColor".
    explicit XQFileNamingRuleTokenEditor(QWidget* parent = nullptr);

    const XQTextAttributes& text() const { return text_; }
    void setText(const XQTextAttributes& text);
    QTextCharFormat typingFormat() const override { return text_.charFormat(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    XQTextAttributes text_;
};
