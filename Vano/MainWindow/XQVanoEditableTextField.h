// A text field whose natural size follows its text while it is edited: the size of the text being typed, drawn
// with the style sheet's "text" attributes, with no margin; otherwise the size of its last committed value.
#pragma once

#include <QLineEdit>

#include "Vano/Style/XQTextAttributes.h"

class XQVanoEditableTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit XQVanoEditableTextField(QWidget* parent = nullptr);

    const XQTextAttributes& textAttributes() const { return text_; }
    // The value as last committed (Return or leaving the field); the text being typed is text().
    const QString& committedValue() const { return committed_; }
    void setCommittedValue(const QString& value);
    bool isBeingEdited() const { return hasFocus(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    XQTextAttributes text_;
    QString committed_;
};
