/*
 * Sizes a line edit to its text. The committed value is kept apart from the text being typed, and
 * sizeHint() measures one or the other depending on the focus.
 */
#include "Vano/MainWindow/XQVanoEditableTextField.h"

#include <QFontMetricsF>

#include "Vano/Style/XQStyleController.h"

XQVanoEditableTextField::XQVanoEditableTextField(QWidget* parent) : QLineEdit(parent) {
    text_ = XQStyleController::defaultController().textAttributesForSelectorObject(QStringLiteral("text"), this);
    if (text_.font) setFont(*text_.font);
    setFrame(false);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    // Each keystroke asks for a new natural size, and nothing more.
    connect(this, &QLineEdit::textEdited, this, [this] { updateGeometry(); });
    // Return commits while the focus stays, so the value is stored without the text being set
    // again.
    connect(this, &QLineEdit::editingFinished, this, [this] { setCommittedValue(text()); });
}

void XQVanoEditableTextField::setCommittedValue(const QString& value) {
    committed_ = value;
    // Text being typed is not overwritten by a value set meanwhile.
    if (!isBeingEdited()) setText(value);
    updateGeometry();
}

QSize XQVanoEditableTextField::sizeHint() const {
    const QFontMetricsF metrics(text_.font.value_or(font()));
    const QString measured = isBeingEdited() ? text() : committed_;
    return QSizeF(metrics.horizontalAdvance(measured), metrics.height()).toSize();
}
