// A text view in the style sheet's look: its background, caret and selection colours and the attributes it
// types with ("text") come from the sheet, read once when it is made. Whatever typing format is set on it,
// typed text takes "text".
#pragma once

#include <QColor>
#include <QTextEdit>

#include "Vano/Style/XQTextAttributes.h"

class XQCaret;

class XQStyledTextView : public QTextEdit {
    Q_OBJECT
    Q_PROPERTY(XQTextAttributes text READ text WRITE setText)
    Q_PROPERTY(XQTextAttributes text_selected READ text_selected WRITE setText_selected)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor insertionPointColor READ insertionPointColor WRITE setInsertionPointColor)

public:
    // Reads "text" and "text_selected" as text attributes, then "backgroundColor" and "insertionPointColor"
    // as found (a miss clears them), and takes "text_selected" as the selection's look.
    explicit XQStyledTextView(QWidget* parent = nullptr);

    using QTextEdit::setText;
    const XQTextAttributes& text() const { return text_; }
    void setText(const XQTextAttributes& text);
    const XQTextAttributes& text_selected() const { return textSelected_; }
    void setText_selected(const XQTextAttributes& text);
    const QColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    // The caret's colour; Qt's own caret (in the text colour) is shown while it is missing or the same.
    const QColor& insertionPointColor() const { return insertionPointColor_; }
    void setInsertionPointColor(const QColor& color);

    // What typed text looks like: always `text`.
    const XQTextAttributes& typingAttributes() const { return text_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The typing format is put back to `text` before each typed character.
    void resetTypingFormat();
    void applyPalette();
    bool paintsOwnCaret() const;

    XQTextAttributes text_;
    XQTextAttributes textSelected_;
    QColor backgroundColor_;
    QColor insertionPointColor_;
    XQCaret* caret_ = nullptr;
    int qtCursorWidth_ = 1;
};
