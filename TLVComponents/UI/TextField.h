// The shared views' single-line text field: a transparent field with 4-point insets, a 2-point rounded border
// that takes the selected colour while it is edited in the active application, no focus frame, a fixed 13-point
// font, and its own Ctrl+V and Ctrl+A, so paste and select all work where no menu offers them. TextField binds it
// to a text that its caller owns; TextField::with adds a placeholder, a background and a disabled state.
// Main thread only.
#pragma once

#include <QLineEdit>
#include <QString>
#include <memory>
#include <optional>

#include "TLVSharedModels/Binding.h"

class QKeyEvent;

namespace TLVComponents {

class PlaceholderStack;

// What a field makes of the text typed into it once editing ends: the text it keeps (a number written in its
// standard form, say), or none when it refuses the text, which then stays as typed.
class Formatter {
public:
    virtual ~Formatter() = default;
    virtual std::optional<QString> formattedString(const QString& text) const = 0;
};

// The field itself, without bindings.
class TLVNSTextField : public QLineEdit {
public:
    // In the application font, or the monospaced system font, at 13 points; that font stays for good.
    TLVNSTextField(const QString& string, bool monospaced, QWidget* parent = nullptr);

    const std::shared_ptr<const Formatter>& formatter() const { return formatter_; }
    void setFormatter(std::shared_ptr<const Formatter> formatter) { formatter_ = std::move(formatter); }

    // Ctrl (the platform's Command) alone with V pastes the clipboard's text at the cursor, over the selection,
    // and with A selects all; both report handled. Any other key, and V while the clipboard holds no text, is
    // not the field's to handle here (false).
    bool performKeyEquivalent(QKeyEvent* event);

    // Whether the border shows the selected colour: the field is its window's focus and the application is
    // active.
    bool isEditingInActiveApplication() const;

    // The plain field's size hint, 8 points taller; the width is the plain field's.
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont creationFont_;
    bool restoringFont_ = false;
    std::shared_ptr<const Formatter> formatter_;
};

// A text field bound to a text its caller owns: every edit writes the field's whole text into the binding at
// once; a rebuild writes the binding's text into the field.
class TextField {
public:
    TextField(TLVSharedModels::Binding<QString> value, bool monospaced, std::shared_ptr<const Formatter> formatter);

    TLVSharedModels::Binding<QString> value;
    bool monospaced;
    const std::shared_ptr<const Formatter>& formatter() const { return formatter_; }

    // Makes the field, once per view: with the binding's text, the font chosen by monospaced (read only here),
    // the formatter, and the coordinator that writes edits into the binding.
    TLVNSTextField* makeNSView() const;
    // A rebuild: the binding's text goes into the field when it differs from what the field shows, so writing
    // back what the user just typed leaves the cursor and the selection where they are. A different text keeps
    // the cursor at its place (or the end, if the text is shorter).
    void updateNSView(TLVNSTextField* field) const;

    class Coordinator;
    class Styled;
    // The field with a placeholder, 6 points in and coloured "textThird", shown behind it while the bound text
    // is empty, on a rounded "textFieldBackground" at 0.9, 24 points in from the leading and trailing edges;
    // disabled when asked. The placeholder also names the field to assistive tools.
    static Styled* with(const QString& placeholder, TLVSharedModels::Binding<QString> value, bool disabled);

private:
    std::shared_ptr<const Formatter> formatter_;
};

// Writes the field's edits into the binding of the TextField that made it; a child of the field.
class TextField::Coordinator : public QObject {
public:
    Coordinator(TextField parent, TLVNSTextField* field);
    void controlTextDidChange(TLVNSTextField* field);

private:
    TextField parent_;
};

class TextField::Styled : public QWidget {
public:
    Styled(const QString& placeholder, TLVSharedModels::Binding<QString> value, bool disabled);

    TLVNSTextField* field() const { return field_; }
    PlaceholderStack* stack() const { return stack_; }
    // A later evaluation: the binding's text into the field, the placeholder while it is empty.
    void rebuild();

private:
    TextField textField_;
    TLVNSTextField* field_;
    PlaceholderStack* stack_;
};

}  // namespace TLVComponents
