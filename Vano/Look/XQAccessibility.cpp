/*
 * Supplies the accessible interfaces Qt hands to screen readers for plain widgets, one-line
 * fields, scroll bars and splitter handles. install registers factory, which Qt calls with a class
 * name and an object; it returns a new interface, or null to let Qt look further. The interfaces
 * keep no copy of their widget's state but read it at each question, so that answers follow later
 * changes. Fields and scroll bars offer text, editing and value functions on top, which Qt reaches
 * through interface_cast.
 */
#include "Vano/Look/XQAccessibility.h"

#include <QAccessibleWidget>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitterHandle>
#include <mutex>

namespace XQAccessibility {
namespace {

// A plain widget, which Qt reads as a filler: while it is a window, a window named by its title. A widget made
// without a parent is a window until it is placed in one, and its interface, once made, stays: it asks each time.
class PlainWidget : public QAccessibleWidget {
public:
    explicit PlainWidget(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}

    QAccessible::Role role() const override {
        return widget()->isWindow() ? QAccessible::Window : QAccessibleWidget::role();
    }
    QString text(QAccessible::Text kind) const override {
        // A window without a title falls through to Qt's own answer instead of reporting an empty
        // name.
        if (kind == QAccessible::Name && widget()->isWindow() && !widget()->windowTitle().isEmpty())
            return widget()->windowTitle();
        return QAccessibleWidget::text(kind);
    }
};

// A one-line field. Qt's own interface says a read-only field is editable too, and offers to edit it: this one is
// editable or read-only as the field is now, and offers editing only while it is editable.
class LineEdit : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleEditableTextInterface {
public:
    explicit LineEdit(QLineEdit* field) : QAccessibleWidget(field, QAccessible::EditableText) {}

    QLineEdit* field() const { return static_cast<QLineEdit*>(object()); }
    // What the field shows: a password's marks, never its characters.
    QString shown() const {
        // The count, the substrings and the character rectangles are all taken from this string,
        // so their offsets agree. With NoEcho it is empty and the count is 0.
        return field()->echoMode() == QLineEdit::Normal ? field()->text() : field()->displayText();
    }

    // The caller gets a void pointer, and each base class sits at its own address inside the
    // object, so the cast to the exact interface must come before the conversion. A plain this
    // would point to the wrong part.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface && !field()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return shown();
        // The placeholder names the field only when Qt finds no name of its own for it.
        if (kind == QAccessible::Name && QAccessibleWidget::text(kind).isEmpty()) return field()->placeholderText();
        return QAccessibleWidget::text(kind);
    }
    void setText(QAccessible::Text kind, const QString& text) override {
        if (kind == QAccessible::Value && !field()->isReadOnly()) return field()->setText(text);
        QAccessibleWidget::setText(kind, text);
    }
    QAccessible::State state() const override {
        // Starts from Qt's state, so that focus, visibility and the like stay as they are, and
        // overwrites just the bits about text.
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = field()->isReadOnly();
        state.editable = !state.readOnly;
        state.passwordEdit = field()->echoMode() != QLineEdit::Normal;
        state.selectableText = true;
        return state;
    }

    // The text.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // A field has at most one selection, number 0. For another index, or with nothing
        // selected, both ends stay 0.
        if (index != 0 || !field()->hasSelectedText()) return;
        *start = field()->selectionStart();
        *end = field()->selectionEnd();
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    // As there is room for one selection, adding one replaces the one before.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) field()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        // Callers give an end position, QLineEdit wants a length: 3 to 7 becomes start 3, length
        // 4.
        if (index == 0) field()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int offset) const override {
        const QFontMetrics metrics = field()->fontMetrics();
        const QString text = shown();
        const QRect inside = field()->contentsRect().marginsRemoved(field()->textMargins());
        const int x = inside.x() + metrics.horizontalAdvance(text.left(offset));
        // Behind the last character there is nothing to measure; a width of 1 keeps the rectangle
        // from being empty there, like a caret.
        const int width = offset < text.size() ? metrics.horizontalAdvance(text.at(offset)) : 1;
        const QRect local(x, inside.y() + (inside.height() - metrics.height()) / 2, width, metrics.height());
        return QRect(field()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return field()->cursorPositionAt(field()->mapFromGlobal(point));
    }
    // A line edit scrolls to keep its cursor visible, so the cursor is sent to the end and then to
    // the start. The start comes last and so wins when the whole range does not fit. The cursor
    // stays there.
    void scrollToSubstring(int start, int end) override {
        field()->setCursorPosition(end);
        field()->setCursorPosition(start);
    }
    // Reports the whole text as one stretch without attributes. An offset at or behind the end
    // gets itself as the end of the stretch.
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = offset < characterCount() ? characterCount() : offset;
        return QString();
    }

    // Editing, while the field is editable.
    void deleteText(int start, int end) override {
        if (field()->isReadOnly()) return;
        field()->setSelection(start, end - start);
        field()->del();
    }
    // Moving the cursor drops the selection, which insert would otherwise replace. Unlike setText,
    // insert keeps the undo history. The read-only test is repeated here because a caller may
    // still hold the editing interface from when the field was editable.
    void insertText(int offset, const QString& text) override {
        if (field()->isReadOnly()) return;
        field()->setCursorPosition(offset);
        field()->insert(text);
    }
    void replaceText(int start, int end, const QString& text) override {
        if (field()->isReadOnly()) return;
        field()->setSelection(start, end - start);
        // insert removes the selected text before it puts in the new one, so no separate deletion
        // is needed.
        field()->insert(text);
    }
};

// A scroll bar that gives its value both as text and as a number, with range and step read from
// the widget. Its orientation serves as the name when Qt has none.
class ScrollBar : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ScrollBar(QScrollBar* bar) : QAccessibleWidget(bar, QAccessible::ScrollBar) {}

    QScrollBar* bar() const { return static_cast<QScrollBar*>(object()); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        const QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            return bar()->orientation() == Qt::Vertical ? QStringLiteral("Vertical Scroll Bar")
                                                        : QStringLiteral("Horizontal Scroll Bar");
        if (kind == QAccessible::Value) return QString::number(bar()->value());
        return text;
    }
    QVariant currentValue() const override { return bar()->value(); }
    // A value that does not convert to a number counts as 0; setValue then holds the result within
    // the bar's range.
    void setCurrentValue(const QVariant& value) override { bar()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return bar()->singleStep(); }
};

// Qt asks with the object's own class name first and then with those of its base classes, so a
// subclass of QLineEdit arrives here under that name too, unless something answered earlier. The
// name is one of the object's classes, which is what the static casts rely on. Qt takes over the
// interface returned.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    // Asked for QWidget last, once no interface of its own classes was found; Qt's own parts ("qt_rubberband")
    // keep theirs.
    if (className == QLatin1String("QWidget") && !widget->objectName().startsWith(QLatin1String("qt_")))
        return new PlainWidget(widget);
    // Qt's own editors inside other controls (a spin box's, "qt_spinbox_lineedit") keep theirs.
    if (className == QLatin1String("QLineEdit") && !widget->objectName().startsWith(QLatin1String("qt_")))
        return new LineEdit(static_cast<QLineEdit*>(widget));
    if (className == QLatin1String("QScrollBar")) return new ScrollBar(static_cast<QScrollBar*>(widget));
    // Only the role differs from a plain widget, so Qt's class is enough.
    if (className == QLatin1String("QSplitterHandle")) return new QAccessibleWidget(widget, QAccessible::Separator);
    return nullptr;
}

}  // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&factory); });
}

}  // namespace XQAccessibility
