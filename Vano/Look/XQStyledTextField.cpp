#include "Vano/Look/XQStyledTextField.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionFrame>

#include "Vano/Look/XQCaret.h"

namespace {

// The platform's dark grey (a third of white), behind selected text while editing.
const QColor kSelectionBackground = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);

// Qt draws a line edit's caret in the text colour and has no other setting for it: this style gives the
// caret no width, and the field paints its own, white.
class CaretlessStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// One style serves every field; it follows the application's style, which it wraps.
QStyle* caretlessStyle() {
    static QPointer<CaretlessStyle> style;
    if (!style) {
        style = new CaretlessStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

// QLineEdit keeps this much room between its contents rectangle and its text, and pads its cursor
// rectangle by 5 pixels on the left.
constexpr int kLineEditHorizontalMargin = 2;
constexpr int kLineEditVerticalMargin = 1;
constexpr int kCursorRectLeftPadding = 5;

}  // namespace

XQStyledTextField::XQStyledTextField(QWidget* parent)
    : QLineEdit(parent), cell_(new XQStyledTextFieldCell(this)), caret_(new XQCaret(this)) {
    setStyle(caretlessStyle());
    setFrame(false);
    cell_->setBezeled(true);
    cell_->setDrawsBackground(true);
    cell_->awakeFromNib();
    caret_->setColor(Qt::white);
    setUpFieldEditorAttributes();
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] {
        if (hasFocus()) caret_->restart();
    });
    connect(this, &QLineEdit::textChanged, this, [this] { cell_->setAttributedStringValue(std::nullopt); });
}

void XQStyledTextField::setBezeled(bool bezeled) {
    cell_->setBezeled(bezeled);
    update();
}

void XQStyledTextField::setDrawsBackground(bool draws) {
    cell_->setDrawsBackground(draws);
    update();
}

void XQStyledTextField::setAttributedStringValue(const std::optional<XQAttributedString>& value) {
    if (value) setText(value->string());
    cell_->setAttributedStringValue(value);
    update();
}

void XQStyledTextField::setUpFieldEditorAttributes() {
    setFont(cell_->font());
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    if (cell_->textColor().isValid()) colours.setColor(QPalette::Text, cell_->textColor());
    colours.setColor(QPalette::Highlight, kSelectionBackground);
    // Selected text keeps the look of `text`, on the dark grey.
    const QColor selectedText =
        cell_->text().foregroundColor.isValid() ? cell_->text().foregroundColor : colours.color(QPalette::Text);
    colours.setColor(QPalette::HighlightedText, selectedText);
    setPalette(colours);
}

void XQStyledTextField::updateCell() const {
    cell_->setTitle(displayText());
    cell_->setEnabled(isEnabled());
    cell_->setEditable(!isReadOnly());
    cell_->setRefusesFirstResponder(focusPolicy() == Qt::NoFocus);
}

QRectF XQStyledTextField::titleRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    // Where the line edit puts its one line when it is edited, so the title does not move on focus.
    const int lineHeight = fontMetrics().height();
    int top = contents.y() + (contents.height() - lineHeight + 1) / 2;
    if (alignment() & Qt::AlignTop) top = contents.y() + kLineEditVerticalMargin;
    if (alignment() & Qt::AlignBottom) top = contents.y() + contents.height() - lineHeight - kLineEditVerticalMargin;
    return QRectF(contents.x() + kLineEditHorizontalMargin, top, contents.width() - 2 * kLineEditHorizontalMargin,
                  lineHeight);
}

void XQStyledTextField::paintEvent(QPaintEvent* event) {
    updateCell();
    {
        QPainter painter(this);
        cell_->drawWithFrame(painter, QRectF(rect()), titleRect(), isBeingEdited());
    }
    if (!isBeingEdited()) return;
    QLineEdit::paintEvent(event);
    if (isReadOnly()) return;
    QPainter painter(this);
    const QRect padded = cursorRect();
    caret_->paint(painter, QRect(padded.left() + kCursorRectLeftPadding, padded.top(), 1, padded.height()));
}

void XQStyledTextField::focusInEvent(QFocusEvent* event) {
    setUpFieldEditorAttributes();
    QLineEdit::focusInEvent(event);
    caret_->restart();
}

void XQStyledTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    caret_->stop();
}

void XQStyledTextField::keyPressEvent(QKeyEvent* event) {
    QLineEdit::keyPressEvent(event);
    if (hasFocus()) caret_->restart();
}
