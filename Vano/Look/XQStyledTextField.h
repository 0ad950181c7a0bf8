// A text field in the style sheet's look. Its cell (XQStyledTextFieldCell, asked under that name) keeps the
// text attributes, colours and override colour and draws the field while it is not being edited: background,
// underline and title. While the field has focus it is being edited and Qt draws the text, in the look of the
// field's editor: the cell's font and text colour, a white caret, no background of its own, no focus frame
// and the selection on dark grey.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <optional>

#include "Vano/Look/Core/XQStyledTextFieldCell.h"

class XQCaret;

class XQStyledTextField : public QLineEdit {
    Q_OBJECT

public:
    // Bezeled, drawing its background, with the cell's style read from the sheet.
    explicit XQStyledTextField(QWidget* parent = nullptr);

    XQStyledTextFieldCell& cell() { return *cell_; }
    const XQStyledTextFieldCell& cell() const { return *cell_; }

    // A text colour that wins over the sheet's; an invalid colour returns to the sheet's. The field is not
    // redrawn: the caller asks for it (update()).
    void setOverrideColor(const QColor& color) { cell_->setOverrideColor(color); }
    bool isBezeled() const { return cell_->isBezeled(); }
    void setBezeled(bool bezeled);
    bool drawsBackground() const { return cell_->drawsBackground(); }
    void setDrawsBackground(bool draws);
    // Rich text shown while the field is not edited; none (and any setText) returns to the plain text.
    void setAttributedStringValue(const std::optional<XQAttributedString>& value);

    // Whether the field is being edited: it has focus and Qt draws its text.
    bool isBeingEdited() const { return hasFocus(); }

    // Gives the field the editor's look from its cell (font, text colour, caret, selection, background).
    void setUpFieldEditorAttributes();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The cell learns the field's title and state before it draws or is copied.
    void updateCell() const;
    QRectF titleRect() const;

    XQStyledTextFieldCell* cell_;
    XQCaret* caret_;
};
