// The naming template's field: one line of token text in the look of a styled text field, bound to the
// template. It is its own field editor: being edited means having focus; Return or losing focus ends editing
// and hands the value on through the binding. A dragged metadata key entering the field starts editing with
// the insertion point at the start, so the key lands there, and editing ends after the drop.
#pragma once

#include <memory>

#include "Vano/Look/Core/XQStyledTextFieldCell.h"
#include "Vano/Settings/Core/XQTokenFieldBinding.h"
#include "Vano/Settings/XQTokenTextEditor.h"

class XQTokenField : public XQFileNamingRuleTokenEditor {
    Q_OBJECT

public:
    explicit XQTokenField(QWidget* parent = nullptr);

    XQStyledTextFieldCell& cell() { return *cell_; }
    bool isBeingEdited() const { return hasFocus(); }

    // Binds the field's value and shows the bound value.
    void setValueBinding(const XQTokenFieldBinding& binding);
    const XQTokenFieldBinding& valueBinding() const { return binding_; }

    XQAttributedString attributedValue() const;
    void setAttributedValue(const XQAttributedString& value);

    // While the field is edited the text goes in at the insertion point, replacing the selection; otherwise
    // it is appended to the value, which goes through the binding at once.
    void insertText(const XQAttributedString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    XQStyledTextFieldCell* cell_;
    XQTokenFieldBinding binding_;
};
