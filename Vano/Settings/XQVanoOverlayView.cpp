/*
 * Shows a canvas of overlay items and turns the widget's paint, mouse, key, focus and drag events
 * into calls on the canvas object that the controller supplies. Text is edited in one shared child
 * editor, laid over the item's box: beginEditingOfTextItem fills and shows it, and
 * textDidEndEditing hands its text back to the canvas. The canvas's signals come back as repaints
 * and as accessibility events. Assistive tools see the items through interfaces that the view
 * makes on demand and keeps by item, so these must be dropped when an item leaves the list and
 * when the view goes.
 */
#include "Vano/Settings/XQVanoOverlayView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <mutex>

#include "Frameworks/XQVKTranscode/XQVKOverlayDrawing.h"
#include "Vano/Settings/Core/XQTokenPasteboard.h"
#include "Vano/Settings/Core/XQTokenTextDocument.h"
#include "Vano/Settings/Core/XQVanoOverlayEditorWindowController.h"
#include "Vano/Settings/XQTokenTextEditor.h"

namespace {

// The in-place editor ends, as a field editor does, when it loses the keyboard, on Return and on Escape (and
// after a dropped metadata key, through endEditing).
class OverlayFieldEditor : public XQTokenTextEditor {
public:
    explicit OverlayFieldEditor(std::function<void()> ended, QWidget* parent)
        : XQTokenTextEditor(parent), ended_(std::move(ended)) {}

protected:
    // The base class sees the focus loss first. The visibility test matters because
    // textDidEndEditing hides this editor, and hiding the focused widget moves the focus: that
    // second loss must not end the edit again.
    void focusOutEvent(QFocusEvent* event) override {
        XQTokenTextEditor::focusOutEvent(event);
        // A menu of the editor's own (its context menu) leaves it editing.
        if (event->reason() != Qt::PopupFocusReason && isVisible() && ended_) ended_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Shift+Return falls through to the base class and leaves the edit running. Escape runs
        // the same callback as Return, so it hands the typed text on and does not cancel the edit.
        const bool ends =
            event->key() == Qt::Key_Escape || ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                                               !(event->modifiers() & Qt::ShiftModifier));
        if (ends) {
            // The callback hides this editor and moves the focus to the canvas. The key is
            // accepted afterwards so that it does not go on to the parent widgets and act there as
            // well.
            if (ended_) ended_();
            event->accept();
            return;
        }
        XQTokenTextEditor::keyPressEvent(event);
    }

private:
    std::function<void()> ended_;
};

// An item of the canvas as assistive tools see it: a text box or a picture with its name, place and selection. It
// holds the item weakly and is made and dropped by its canvas.
class OverlayItemAccessible : public QAccessibleInterface {
public:
    OverlayItemAccessible(XQVanoOverlayView* view, const XQVanoOverlayItemPtr& item) : view_(view), item_(item) {}

    // Both ends can go while a tool still holds the interface: the view through QPointer, the item
    // through weak_ptr. The methods that use them check again.
    bool isValid() const override { return view_ && !item_.expired(); }
    // Without a QObject, Qt cannot tie the interface's life to one. It lasts until the view
    // deletes it by its id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        const XQVanoOverlayItemPtr item = item_.lock();
        if (!item) return QString();
        if (kind == QAccessible::Name) return XQVanoOverlayCanvas::accessibleName(*item);
        if (kind == QAccessible::Description) return XQVanoOverlayCanvas::accessibleDescription(*item);
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const XQVanoOverlayItemPtr item = item_.lock();
        if (!item || !view_) return QRect();
        // A box with negative width or height is turned round first: x 50 with width -20 becomes x
        // 30 with width 20. toAlignedRect then rounds outwards, so 10.4 to 20.2 becomes 10 to 21
        // and the whole box stays covered.
        const QRect local = view_->canvas().canvasRectForItem(*item).normalized().toAlignedRect();
        return QRect(view_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override {
        // An expired item casts to null and so reports Graphic.
        return qobject_cast<XQVanoTextOverlayItem*>(item_.lock().get()) ? QAccessible::StaticText
                                                                        : QAccessible::Graphic;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        state.selectable = true;
        // An item that has left the list is reported as invalid, even if something else still
        // keeps it alive.
        const qsizetype index = indexInCanvas();
        if (index < 0 || !view_) {
            state.invalid = true;
            return state;
        }
        const Platform::IndexSet selection = view_->canvas().selectionIndexes();
        state.selected = selection.contains(index);
        // Several items can be selected but one at most has the focus: the lowest selected index.
        // With items 1 and 3 selected and the keyboard on the canvas, both are selected and item 1
        // is focused. OverlayCanvasAccessible::focusChild and announceSelection pick the same
        // item, and the three must agree.
        state.focused = view_->hasFocus() && !selection.isEmpty() && selection.firstIndex() == index;
        return state;
    }
    qsizetype indexInCanvas() const {
        const XQVanoOverlayItemPtr item = item_.lock();
        if (!item || !view_) return -1;
        // The index is looked up at each call because a change of the stacking order moves items
        // while their interfaces stay the same.
        return view_->canvas().itemsArray().indexOf(item);
    }

private:
    QPointer<XQVanoOverlayView> view_;
    std::weak_ptr<XQVanoOverlayItem> item_;
};

// The canvas as assistive tools see it: a canvas whose children are its items, back to front, then its own child
// widgets (the in-place editor while it is shown).
class OverlayCanvasAccessible : public QAccessibleWidget {
public:
    explicit OverlayCanvasAccessible(XQVanoOverlayView* view) : QAccessibleWidget(view, QAccessible::Canvas) {}

    int childCount() const override { return itemCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0) return nullptr;
        if (index < itemCount()) return view()->accessibleItem(index);
        // Widgets are numbered after the items: with three items, child 3 is the base class's
        // child 0. indexOfChild must apply the same offset the other way.
        return QAccessibleWidget::child(index - itemCount());
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Items are told from widgets by the interface's type, since the base class knows nothing
        // of them. An item no longer in the list gives -1.
        if (const auto* item = dynamic_cast<const OverlayItemAccessible*>(child)) return int(item->indexInCanvas());
        const int widget = QAccessibleWidget::indexOfChild(child);
        return widget < 0 ? -1 : itemCount() + widget;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Child widgets come first because the in-place editor lies over the item it edits. The
        // point is in screen coordinates, as are the items' rectangles.
        if (QAccessibleInterface* widget = QAccessibleWidget::childAt(x, y)) return widget;
        // The front-most item under the point, as a click finds it.
        for (int index = itemCount() - 1; index >= 0; --index) {
            QAccessibleInterface* item = view()->accessibleItem(index);
            if (item && item->rect().contains(x, y)) return item;
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const Platform::IndexSet selection = view()->canvas().selectionIndexes();
        // Without the keyboard on the canvas itself, the base class answers, as when the in-place
        // editor has the focus.
        if (!view()->hasFocus() || selection.isEmpty()) return QAccessibleWidget::focusChild();
        return view()->accessibleItem(selection.firstIndex());
    }

private:
    XQVanoOverlayView* view() const { return static_cast<XQVanoOverlayView*>(widget()); }
    int itemCount() const { return int(view()->canvas().itemsArray().size()); }
};

// The class is matched by its name as a string, and the cast relies on that match, so renaming the
// view means changing the string too. Null lets Qt go on to its other factories.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("XQVanoOverlayView") && object && object->isWidgetType())
        return new OverlayCanvasAccessible(static_cast<XQVanoOverlayView*>(object));
    return nullptr;
}

// Any one of the three formats is enough for a drag from another program to be refused. Of the
// three, dropEvent itself handles just the template format.
bool carriesTokens(const QMimeData* data) {
    return data &&
           (data->hasFormat(XQTokenPasteboard::templateType) || data->hasFormat(XQTokenPasteboard::metadataType) ||
            data->hasFormat(XQTokenPasteboard::tokenFieldType));
}

}  // namespace

XQVanoOverlayView::XQVanoOverlayView(XQVanoOverlayEditorWindowController& editor, QWidget* parent)
    : QWidget(parent), editor_(editor), fieldEditor_(nullptr) {
    // Before anything asks for this view's interface: an interface, once made, stays.
    static std::once_flag once;
    // The factory list belongs to the whole process, so the first view installs the factory for
    // the later ones too.
    std::call_once(once, [] { QAccessible::installFactory(&accessibleFactory); });
    // One editor serves all the text items in turn, so an edit must be finished before the next
    // one fills its document.
    fieldEditor_ = new OverlayFieldEditor([this] { textDidEndEditing(); }, this);
    setObjectName(QStringLiteral("overlayView"));
    setAccessibleName(QStringLiteral("Overlay Canvas"));
    setAccessibleDescription(QStringLiteral("The output frame with its overlays"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(false);
    setMinimumSize(160, 90);
    fieldEditor_->setObjectName(QStringLiteral("overlayFieldEditor"));
    fieldEditor_->setAccessibleName(QStringLiteral("Overlay Text"));
    fieldEditor_->setFrameShape(QFrame::NoFrame);
    fieldEditor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fieldEditor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fieldEditor_->setAcceptRichText(true);
    // The canvas goes on drawing the item's box under the editor.
    fieldEditor_->viewport()->setAutoFillBackground(false);
    fieldEditor_->setStyleSheet(QStringLiteral("background: transparent;"));
    fieldEditor_->hide();
    // QWidget::update has several overloads; qOverload<> picks the one without arguments, which
    // repaints the whole view.
    connect(&canvas(), &XQVanoOverlayCanvas::needsDisplay, this, qOverload<>(&QWidget::update));
    // The canvas works in the view's own coordinates and needs a size before the first resize
    // event arrives.
    canvas().setSize(QSizeF(size()));
    Platform::ArrayController& list = editor_.overlayItemsController();
    connect(&list, &Platform::ArrayController::arrangedObjectsChanged, this, &XQVanoOverlayView::announceItems);
    connect(&list, &Platform::ArrayController::selectionIndexesChanged, this, &XQVanoOverlayView::announceSelection);
    connect(&canvas(), &XQVanoOverlayCanvas::itemChanged, this, &XQVanoOverlayView::announceItem);
}

XQVanoOverlayView::~XQVanoOverlayView() {
    // No QObject owns these interfaces, so they would stay registered after the view if they were
    // not deleted here.
    for (const QAccessible::Id id : std::as_const(accessibleItems_)) QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* XQVanoOverlayView::accessibleItem(qsizetype index) const {
    const QList<XQVanoOverlayItemPtr>& items = canvas().itemsArray();
    if (index < 0 || index >= items.size()) return nullptr;
    const XQVanoOverlayItemPtr& item = items[index];
    // The cache is keyed by the item's address and not by its index, so an item keeps its
    // interface when the stacking order changes. announceItems removes the entries of items that
    // have gone; otherwise a new item at a reused address could be given an old interface.
    const auto found = accessibleItems_.constFind(item.get());
    if (found != accessibleItems_.constEnd()) return QAccessible::accessibleInterface(*found);
    auto* made = new OverlayItemAccessible(const_cast<XQVanoOverlayView*>(this), item);
    accessibleItems_.insert(item.get(), QAccessible::registerAccessibleInterface(made));
    return made;
}

void XQVanoOverlayView::announceItems() {
    // Items that left the canvas: gone for assistive tools too.
    for (auto it = accessibleItems_.begin(); it != accessibleItems_.end();) {
        QAccessibleInterface* item = QAccessible::accessibleInterface(*it);
        // The cast holds because accessibleItem is the one place that fills the map, and it
        // registers nothing but OverlayItemAccessible.
        if (item && item->isValid() && static_cast<OverlayItemAccessible*>(item)->indexInCanvas() >= 0) {
            ++it;
            continue;
        }
        // The event must go out before the interface is deleted, as listeners may still ask it for
        // details. The clean-up below runs even when no assistive tool is active.
        if (item && QAccessible::isActive()) {
            QAccessibleEvent gone(item, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&gone);
        }
        QAccessible::deleteAccessibleInterface(*it);
        // erase returns the next entry, so the iterator is advanced by hand only for entries that
        // stay.
        it = accessibleItems_.erase(it);
    }
    if (!QAccessible::isActive()) return;
    for (qsizetype index = 0; index < canvas().itemsArray().size(); ++index) {
        // This test has to come before accessibleItem, which adds the item to the map. An item
        // already asked for through child() has its interface and is not announced again.
        if (accessibleItems_.contains(canvas().itemsArray()[index].get())) continue;
        QAccessibleEvent made(accessibleItem(index), QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&made);
    }
}

void XQVanoOverlayView::announceItem(XQVanoOverlayItem* item, const QString& name) {
    if (!QAccessible::isActive()) return;
    const QList<XQVanoOverlayItemPtr>& items = canvas().itemsArray();
    const auto found = std::find_if(items.begin(), items.end(),
                                    [item](const XQVanoOverlayItemPtr& held) { return held.get() == item; });
    // The signal carries a raw pointer, so it is matched against the list first; an item that is
    // not on the canvas is passed over.
    QAccessibleInterface* shown = found == items.end() ? nullptr : accessibleItem(found - items.begin());
    if (!shown) return;
    if (name == QLatin1String("bounds")) {
        QAccessibleEvent moved(shown, QAccessible::LocationChanged);
        QAccessible::updateAccessibility(&moved);
        QAccessibleEvent described(shown, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    } else if (name == QLatin1String("tokenString")) {
        QAccessibleEvent renamed(shown, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
}

void XQVanoOverlayView::announceSelection() {
    if (!QAccessible::isActive()) return;
    for (qsizetype index = 0; index < canvas().itemsArray().size(); ++index) {
        QAccessible::State changed;
        // In a state change event a set bit means that this state may have changed, not that it is
        // now on. The tool reads the new value from state(). All the items get the event because
        // the signal does not say which ones changed.
        changed.selected = true;
        QAccessibleStateChangeEvent event(accessibleItem(index), changed);
        QAccessible::updateAccessibility(&event);
    }
    const Platform::IndexSet selection = canvas().selectionIndexes();
    if (hasFocus() && !selection.isEmpty()) {
        QAccessibleEvent focus(accessibleItem(selection.firstIndex()), QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

// The view keeps no canvas of its own and reaches it through the controller at each call, so the
// controller must be alive whenever this is used.
XQVanoOverlayCanvas& XQVanoOverlayView::canvas() const { return editor_.overlayView(); }

void XQVanoOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame the overlays lie on.
    painter.fillRect(rect(), QColor(24, 24, 28));
    canvas().draw(painter);
    if (hasFocus()) {
        // The keyboard is on the canvas.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-wide pen is centred on its line, so an inset of 1 keeps the whole stroke inside.
        // In a view 160 wide the lines run at 1 and 159 and cover 0 to 2 and 158 to 160.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

// Returning true tells Qt that the key is dealt with and the focus stays here. Once selectNextItem
// returns false, the base class moves the focus on.
bool XQVanoOverlayView::focusNextPrevChild(bool next) {
    // Tab goes from item to item while the canvas has the keyboard, then on to the next control.
    if (hasFocus() && !canvas().editingItem() && canvas().selectNextItem(next)) return true;
    return QWidget::focusNextPrevChild(next);
}

void XQVanoOverlayView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Only Tab and Backtab let the canvas choose where to start, from the direction of travel. A
    // click picks its item in mouseDown, and the return from the in-place editor uses another
    // reason, so the selection is left as it was.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        canvas().focusIn(event->reason() == Qt::TabFocusReason);
    // Which item counts as focused depends on hasFocus(), so it is announced again although the
    // selection may be unchanged.
    announceSelection();
    update();
}

void XQVanoOverlayView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void XQVanoOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The size goes first because placeFieldEditor computes the editor's place from the canvas's
    // new rectangles.
    canvas().setSize(QSizeF(size()));
    placeFieldEditor();
}

void XQVanoOverlayView::mousePressEvent(QMouseEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->button() == Qt::RightButton) {
        QMenu* menu = buildContextMenu(event->position().toPoint(), shift);
        // popup returns at once, so the menu cannot be deleted here; it deletes itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // Taking the focus ends a running edit through the editor's focusOutEvent, so the canvas has
    // the typed text before it handles the click.
    setFocus(Qt::MouseFocusReason);
    pressed_ = true;
    lastPointer_ = event->position();
    canvas().mouseDown(event->position(), shift, 1);
}

void XQVanoOverlayView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Qt sends the second press of a double click here in place of mousePressEvent, after a
    // release has cleared pressed_. The drag state is therefore set again, so that a drag can
    // follow.
    pressed_ = true;
    lastPointer_ = event->position();
    if (XQVanoTextOverlayItem* item = canvas().mouseDown(event->position(), event->modifiers() & Qt::ShiftModifier, 2))
        beginEditingOfTextItem(item);
}

void XQVanoOverlayView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    // The canvas gets the step since the last event, not the distance from the press. Pressed at x
    // 100 and moved to 104 and then 110, it is given 4 and then 6.
    const QPointF delta = event->position() - lastPointer_;
    lastPointer_ = event->position();
    if (!delta.isNull()) canvas().mouseDragged(delta);
}

void XQVanoOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    // pressed_ keeps mouseUp paired with a mouseDown that the canvas has received.
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    canvas().mouseUp();
}

void XQVanoOverlayView::keyPressEvent(QKeyEvent* event) {
    // The canvas has first call on the key; Return opens the editor only if the canvas has not
    // used it.
    if (canvas().keyDown(event->key(), event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (XQVanoTextOverlayItem* item = canvas().textItemForReturn()) {
            beginEditingOfTextItem(item);
            event->accept();
            return;
        }
    }
    // Up the chain: the editor window deletes the selection.
    event->ignore();
}

// ---- context menu

QMenu* XQVanoOverlayView::buildMetadataMenu(QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("New Metadata Item"), parent);
    for (const auto& category : XQVanoOverlayEditorWindowController::buildMetadataMenu()) {
        QMenu* keys = menu->addMenu(category.title);
        for (const auto& entry : category.entries) {
            // The actions can run long after this method returns, so they hold the controller
            // weakly and copy the key, whose list is gone once the loop ends.
            const QPointer<XQVanoOverlayEditorWindowController> editor(&editor_);
            keys->addAction(entry.title, this, [editor, key = entry.key] {
                if (editor) editor->addMetadataKey(key);
            });
        }
    }
    return menu;
}

QMenu* XQVanoOverlayView::buildContextMenu(const QPoint& point, bool shift) {
    using Action = XQVanoOverlayEditorWindowController::Action;
    // This comes before the entries are added because validateAction is asked as each one is
    // added, and must see any selection the click has made.
    const QPointF at = canvas().rightMouseDown(QPointF(point), shift);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("overlayContextMenu"));
    menu->setAccessibleName(QStringLiteral("Overlay Commands"));
    const QPointer<XQVanoOverlayEditorWindowController> editor(&editor_);
    const auto add = [&](const QString& title, Action action, std::function<void()> run) {
        // The inner lambda copies what it needs, since it runs after this method has returned.
        QAction* item = menu->addAction(title, this, [editor, run] {
            if (editor) run();
        });
        item->setEnabled(editor_.validateAction(action));
    };
    // The click's point is copied into the action, so the new item is placed from where the menu
    // was opened.
    add(QStringLiteral("New Text Item"), Action::addTextBox, [this, at] { editor_.addTextBox(at); });
    add(QStringLiteral("New Image Item..."), Action::addImage, [this, at] { editor_.addImage(at); });
    menu->addMenu(buildMetadataMenu(menu));
    menu->addSeparator();
    add(QStringLiteral("Bring to Front"), Action::sendToFront, [this] { editor_.sendToFront(); });
    add(QStringLiteral("Bring Forward"), Action::moveForward, [this] { editor_.moveForward(); });
    add(QStringLiteral("Send Backward"), Action::moveBackward, [this] { editor_.moveBackward(); });
    add(QStringLiteral("Send to Back"), Action::sendToBack, [this] { editor_.sendToBack(); });
    return menu;
}

// ---- in-place editing

void XQVanoOverlayView::beginEditingOfTextItem(XQVanoTextOverlayItem* item) {
    if (!item) return;
    // The other item's text is still in the shared document and must be handed over before
    // fillStyledDocument replaces it.
    if (canvas().editingItem() && canvas().editingItem() != item) textDidEndEditing();
    XQTokenTextEditor& editor = *fieldEditor_;
    item->fillStyledDocument(*editor.document());
    // The editor is 5 points wider on each side than the box; the text keeps the place it is drawn at.
    QTextFrameFormat padding = editor.document()->rootFrame()->frameFormat();
    // These margins make up for the 5 that placeFieldEditor adds on each side; change both
    // together. They are set after the document is filled, so that the filling cannot undo them.
    padding.setLeftMargin(5);
    padding.setRightMargin(5);
    editor.document()->rootFrame()->setFrameFormat(padding);
    const XQTextAttributes attributes = item->textAttributes();
    editor.setFont(*attributes.font);
    QPalette colours = editor.palette();
    colours.setColor(QPalette::Text, attributes.foregroundColor);
    editor.setPalette(colours);
    // Sets the format for newly typed text, which matters when the box is empty and there is no
    // text to take it from.
    editor.setCurrentCharFormat(XQVKTranscode::overlayTextFormat(*attributes.font, attributes.foregroundColor));
    canvas().beginEditingOfTextItem(item);
    // Placing reads the canvas's editing item and does nothing without one, so the canvas must
    // have begun the edit by now.
    placeFieldEditor();
    editor.show();
    editor.selectAll();
    // The focus is set after show(), as a hidden widget cannot take the keyboard.
    editor.setFocus(Qt::OtherFocusReason);
    update();
}

void XQVanoOverlayView::placeFieldEditor() {
    XQVanoTextOverlayItem* item = canvas().editingItem();
    if (!item) return;
    const QRectF r = canvas().canvasRectForItem(*item).normalized();
    // A box from x 100 to 300 gets an editor from 95 to 305; with the left margin of 5 the text
    // starts at 100 again.
    fieldEditor_->setGeometry(r.adjusted(-5, 0, 5, 0).toAlignedRect());
}

void XQVanoOverlayView::textDidEndEditing() {
    // Several paths lead here: losing the focus, Return or Escape, and opening another item. The
    // test lets the first one through and makes a repeated call harmless.
    if (!canvas().editingItem() || !fieldEditor_->isVisible()) return;
    const XQAttributedString text = XQTokenText::attributedString(*fieldEditor_->document());
    // Hiding comes before the canvas is told, so the focus loss it causes finds the editor
    // invisible and does not call back here.
    fieldEditor_->hide();
    canvas().textDidEndEditing(text);
    setFocus(Qt::OtherFocusReason);
    update();
}

// ---- drops

bool XQVanoOverlayView::acceptsDrag(QDropEvent* event) {
    // Token data comes only from this program; a drag of it from elsewhere is refused.
    if (carriesTokens(event->mimeData()) && !event->source()) {
        event->ignore();
        return false;
    }
    // This runs on each drag move as well as on entry. It accepts other data without looking for
    // files; dropEvent decides whether anything usable is there.
    window()->raise();
    window()->activateWindow();
    // During an edit the focus stays put, because taking it would end the edit under the drag.
    if (!canvas().editingItem()) setFocus(Qt::OtherFocusReason);
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void XQVanoOverlayView::dragEnterEvent(QDragEnterEvent* event) { acceptsDrag(event); }

void XQVanoOverlayView::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrag(event)) return;
    if (!event->mimeData()->hasFormat(XQTokenPasteboard::templateType)) return;
    // A key over a text item: the item opens for editing, and its field editor takes the key.
    XQVanoTextOverlayItem* item = canvas().textItemForMetadataDragAt(event->position());
    // The item already being edited is left alone; otherwise each further move would refill the
    // editor and start again.
    if (!item || item == canvas().editingItem()) return;
    beginEditingOfTextItem(item);
    QTextCursor start(fieldEditor_->document());
    // Puts the cursor at the start and so clears the selection of the whole text that
    // beginEditingOfTextItem has just made.
    fieldEditor_->setTextCursor(start);
}

void XQVanoOverlayView::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (carriesTokens(data) && !event->source()) {
        event->ignore();
        return;
    }
    bool accepted = false;
    if (data->hasFormat(XQTokenPasteboard::templateType)) {
        // Data that cannot be decoded leaves accepted false, and the drop is then ignored.
        if (const auto key = XQTokenPasteboard::decodeTemplateData(data->data(XQTokenPasteboard::templateType)))
            accepted = canvas().dropMetadataKey(key->keyString);
    } else {
        QStringList paths;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) paths << url.toLocalFile();
        // Addresses that are not local files are skipped without failing the drop: two local files
        // and one web address give two paths. With no path left the canvas is not asked.
        accepted = !paths.isEmpty() && canvas().dropImageFiles(paths);
    }
    if (accepted) {
        // The copy action tells the source of the drag that its own data stays where it is.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
