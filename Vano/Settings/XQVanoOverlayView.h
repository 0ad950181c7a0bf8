// The overlay editor's canvas on screen: paints the canvas core (XQVanoOverlayCanvas) and forwards its size,
// presses, drags, keys and drops to it; shows the context menu, whose commands go to the editor; hosts the field
// editor that edits a text item in place; and shows its items to assistive tools as children of its own (role,
// name, place, selection). Every rule is the core's.
//
// The keyboard: Tab and Shift+Tab go from item to item (and on out of the canvas after the last), the arrow keys
// move the selected items (Shift: five times as far), Return edits the selected text box, Delete removes the
// selection (the editor window's), each one undo step.
#pragma once

#include <QAccessible>
#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QMenu;
class XQTokenTextEditor;
class XQVanoOverlayItem;
class XQVanoOverlayCanvas;
class XQVanoOverlayEditorWindowController;
class XQVanoTextOverlayItem;

class XQVanoOverlayView : public QWidget {
    Q_OBJECT

public:
    // The editor receives the context menu's commands; the canvas is the editor's.
    explicit XQVanoOverlayView(XQVanoOverlayEditorWindowController& editor, QWidget* parent = nullptr);
    ~XQVanoOverlayView() override;

    XQVanoOverlayCanvas& canvas() const;
    // The text view that edits a text item in place: made once, shown only while an item is edited.
    XQTokenTextEditor* fieldEditor() const { return fieldEditor_; }

    // Lays the field editor over the item, filled with its styled text (tokens as pills), all selected.
    void beginEditingOfTextItem(XQVanoTextOverlayItem* item);
    // Writes the field editor's text back into the edited item and takes the field editor away.
    void textDidEndEditing();

    // The context menu for a point (canvas points): selects what lies under it as the core says, then the
    // commands with the clicked point for new items.
    QMenu* buildContextMenu(const QPoint& point, bool shift);
    // The metadata keys by category, each sending addMetadataKey to the editor.
    QMenu* buildMetadataMenu(QWidget* parent);

    // The accessible interface of the item at an index of the canvas's items, made once per item and dropped when
    // the item leaves the canvas; null for no item there.
    QAccessibleInterface* accessibleItem(qsizetype index) const;

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptsDrag(QDropEvent* event);
    void placeFieldEditor();
    // Tells assistive tools what changed among the items: added or removed, moved, renamed, selected.
    void announceItems();
    void announceItem(XQVanoOverlayItem* item, const QString& name);
    void announceSelection();

    XQVanoOverlayEditorWindowController& editor_;
    XQTokenTextEditor* fieldEditor_;
    mutable QHash<const XQVanoOverlayItem*, QAccessible::Id> accessibleItems_;
    QPointF lastPointer_;
    bool pressed_ = false;
};
