/*
 * Turns the sheet's values into QTextEdit state: colours go into the palette, the font into the
 * widget and the typed look into the current character format. Each setter stores its value and
 * then updates what depends on it. One question, paintsOwnCaret(), governs Qt's cursor width, the
 * restarts of the view's own caret and the extra drawing in paintEvent. Its answer depends on the
 * palette's text colour as well as on the caret colour, so it has to be asked again after either
 * changes.
 */
#include "Vano/Look/XQStyledTextView.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>

#include "Vano/Look/XQCaret.h"
#include "Vano/Style/XQStyleController.h"

// Qt's cursor width is saved before a setter can put 0 in its place, so it can be given back
// later.
XQStyledTextView::XQStyledTextView(QWidget* parent)
    : QTextEdit(parent), caret_(new XQCaret(viewport())), qtCursorWidth_(cursorWidth()) {
    syncKeyAsTextAttributesWithStyleController(this, QStringLiteral("text"));
    syncKeyAsTextAttributesWithStyleController(this, QStringLiteral("text_selected"));
    syncKeyAsColorWithStyleController(this, QStringLiteral("backgroundColor"));
    syncKeyAsColorWithStyleController(this, QStringLiteral("insertionPointColor"));
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (paintsOwnCaret() && hasFocus()) caret_->restart();
    });
}

// The order counts: resetTypingFormat() falls back on font() and palette().text(), so both must
// already hold the new look. Without a font in the attributes the widget keeps the one it has.
void XQStyledTextView::setText(const XQTextAttributes& text) {
    text_ = text;
    if (text.font) setFont(*text.font);
    applyPalette();
    resetTypingFormat();
}

void XQStyledTextView::setText_selected(const XQTextAttributes& text) {
    textSelected_ = text;
    applyPalette();
}

void XQStyledTextView::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    applyPalette();
}

void XQStyledTextView::setInsertionPointColor(const QColor& color) {
    insertionPointColor_ = color;
    caret_->setColor(color);
    // Qt's caret stays away while ours is painted, so the two never show side by side.
    setCursorWidth(paintsOwnCaret() ? 0 : qtCursorWidth_);
    if (paintsOwnCaret() && hasFocus()) {
        caret_->restart();
    } else {
        // Reached when Qt's caret takes over and also when the view has no focus; focusInEvent
        // starts the caret later.
        caret_->stop();
    }
}

bool XQStyledTextView::paintsOwnCaret() const {
    return insertionPointColor_.isValid() && insertionPointColor_ != palette().color(QPalette::Text);
}

void XQStyledTextView::applyPalette() {
    QPalette colours = palette();
    // An invalid colour leaves the palette's present entry as it is.
    if (backgroundColor_.isValid()) colours.setColor(QPalette::Base, backgroundColor_);
    if (text_.foregroundColor.isValid()) colours.setColor(QPalette::Text, text_.foregroundColor);
    // Qt shows a selection only through the palette's highlight colours.
    if (textSelected_.backgroundColor.isValid()) colours.setColor(QPalette::Highlight, textSelected_.backgroundColor);
    if (textSelected_.foregroundColor.isValid())
        colours.setColor(QPalette::HighlightedText, textSelected_.foregroundColor);
    setPalette(colours);
    // The text colour may just have changed, and with it whether it differs from the caret's.
    setCursorWidth(paintsOwnCaret() ? 0 : qtCursorWidth_);
}

void XQStyledTextView::resetTypingFormat() {
    QTextCharFormat format = text_.charFormat();
    // Every property typed text may carry is set, so nothing of an earlier typing format stays.
    if (!format.hasProperty(QTextFormat::FontFamilies)) format.setFont(font());
    if (!format.hasProperty(QTextFormat::ForegroundBrush)) format.setForeground(palette().text());
    if (!format.hasProperty(QTextFormat::BackgroundBrush)) format.clearBackground();
    setCurrentCharFormat(format);
}

void XQStyledTextView::keyPressEvent(QKeyEvent* event) {
    // Qt takes the typing format from the neighbouring text when the cursor moves, so it is put
    // back just before the base class inserts. Keys without text, such as arrows, leave it alone.
    if (!event->text().isEmpty()) resetTypingFormat();
    QTextEdit::keyPressEvent(event);
    if (paintsOwnCaret()) caret_->restart();
}

void XQStyledTextView::inputMethodEvent(QInputMethodEvent* event) {
    // Composed text arrives here rather than as key presses, so both the preview and the committed
    // text need the same reset.
    if (!event->commitString().isEmpty() || !event->preeditString().isEmpty()) resetTypingFormat();
    QTextEdit::inputMethodEvent(event);
}

void XQStyledTextView::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    if (paintsOwnCaret()) caret_->restart();
}

void XQStyledTextView::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    caret_->stop();
}

void XQStyledTextView::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    if (!paintsOwnCaret() || !hasFocus() || isReadOnly()) return;
    QPainter painter(viewport());
    // Drawn after the base class so it lies over the text, and on the viewport because
    // cursorRect() is in its coordinates. The width is at least 1 even if Qt's was 0.
    caret_->paint(painter, cursorRect(), std::max(qtCursorWidth_, 1));
}
