#include "Vano/Settings/XQVanoSettingsAccessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <mutex>

#include "Vano/Look/XQAccessibility.h"
#include "Vano/Settings/Core/XQTokenTextDocument.h"
#include "Vano/Settings/XQMetadataDragView.h"
#include "Vano/Settings/XQMetadataListView.h"
#include "Vano/Settings/XQTokenTextEditor.h"

namespace XQVanoSettingsAccessibility {
namespace {

// The list a pop-up menu opens is named after the menu as it shows: it may be named later than it is made.
class ListNamer : public QObject {
public:
    explicit ListNamer(QComboBox& combo) : QObject(&combo), combo_(combo) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == combo_.view()) {
            QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(&combo_);
            const QString name = menu ? menu->text(QAccessible::Name) : QString();
            if (combo_.view()->accessibleName() != name) combo_.view()->setAccessibleName(name);
        }
        return false;
    }

private:
    QComboBox& combo_;
};

// The platform's own combo box on Linux answers its current item as its name, so a reader hears "ProRes 422
// (HQ)" and never what the menu sets. This one answers the accessible name and keeps the item as the value.
class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {
        followChosenItem(*combo);
        if (combo->view()) combo->view()->installEventFilter(new ListNamer(*combo));
    }

    QComboBox* comboBox() const { return static_cast<QComboBox*>(object()); }

    // Its accessible name, else its label's words; a pop-up with neither is named by its item, as before.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return comboBox()->currentText();
        const QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) return comboBox()->currentText();
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = comboBox()->view() && comboBox()->view()->isVisible();
        return state;
    }
    // Its one child is the list of items with the chosen one selected, as the platform's own combo box has it:
    // readers say the chosen item from there.
    int childCount() const override { return comboBox()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && comboBox()->view() ? QAccessible::queryAccessibleInterface(comboBox()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && comboBox()->view() && child->object() == comboBox()->view() ? 0 : -1;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) return comboBox()->showPopup();
        QAccessibleWidget::doAction(action);
    }
};

// A token field's text as a reader meets it: each token is its name (where the document holds one object
// replacement character), and where each of the document's positions lies in it.
struct ReadableTokenText {
    QString text;
    QList<int> offsetOfPosition;  // one per document position, the end included

    explicit ReadableTokenText(const QTextDocument& document) {
        const XQAttributedString shown = XQTokenText::attributedString(document);
        for (const XQTextRun& run : shown.runs()) {
            // A token is one position of the document; text is a position a character, paragraphs' ends too.
            if (run.kind == XQTextRun::Kind::token) {
                offsetOfPosition.append(int(text.size()));
            } else {
                for (qsizetype index = 0; index < run.text.size(); ++index)
                    offsetOfPosition.append(int(text.size() + index));
            }
            text += run.text;
        }
        offsetOfPosition.append(int(text.size()));
    }
    int offset(int position) const {
        return offsetOfPosition.value(std::clamp(position, 0, int(offsetOfPosition.size()) - 1));
    }
    // The document position at or before a reader's offset.
    int position(int offset) const {
        const auto after = std::upper_bound(offsetOfPosition.begin(), offsetOfPosition.end(), offset);
        return std::max(0, int(after - offsetOfPosition.begin()) - 1);
    }
};

// A token field: its text, and its value, is the text with each token read as its name.
class TokenField : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TokenField(XQTokenTextEditor* editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}

    XQTokenTextEditor* editor() const { return static_cast<XQTokenTextEditor*>(object()); }
    ReadableTokenText readable() const { return ReadableTokenText(*editor()->document()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Value) return QAccessibleWidget::text(kind);
        return readable().text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = editor()->isReadOnly();
        state.editable = !state.readOnly;
        state.multiLine = false;
        state.selectableText = true;
        return state;
    }

    void selection(int index, int* start, int* end) const override {
        const QTextCursor cursor = editor()->textCursor();
        *start = *end = 0;
        if (index != 0 || !cursor.hasSelection()) return;
        const ReadableTokenText shown = readable();
        *start = shown.offset(cursor.selectionStart());
        *end = shown.offset(cursor.selectionEnd());
    }
    int selectionCount() const override { return editor()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index != 0) return;
        QTextCursor cursor = editor()->textCursor();
        cursor.clearSelection();
        editor()->setTextCursor(cursor);
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0) return;
        const ReadableTokenText shown = readable();
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(shown.position(start));
        cursor.setPosition(shown.position(end), QTextCursor::KeepAnchor);
        editor()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return readable().offset(editor()->textCursor().position()); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(readable().position(position));
        editor()->setTextCursor(cursor);
    }
    QString text(int start, int end) const override { return readable().text.mid(start, end - start); }
    int characterCount() const override { return int(readable().text.size()); }
    QRect characterRect(int offset) const override {
        QTextCursor cursor(editor()->document());
        cursor.setPosition(readable().position(offset));
        const QRect local = editor()->cursorRect(cursor);
        return QRect(editor()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QTextCursor cursor = editor()->cursorForPosition(editor()->viewport()->mapFromGlobal(point));
        return readable().offset(cursor.position());
    }
    void scrollToSubstring(int start, int) override {
        setCursorPosition(start);
        editor()->ensureCursorVisible();
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = std::max(offset, characterCount());
        return QString();
    }
};

// A button that opens its menu at once ("+"): the platform's button lists no menu under it, so its items are not
// in the tree until the menu shows, and a popup never is. Here the menu is its one child, items and all.
class MenuButton : public QAccessibleWidget {
public:
    explicit MenuButton(QToolButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QToolButton* button() const { return static_cast<QToolButton*>(object()); }
    int childCount() const override { return button()->menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && button()->menu() ? QAccessible::queryAccessibleInterface(button()->menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && button()->menu() && child->object() == button()->menu() ? 0 : -1;
    }
    QString text(QAccessible::Text kind) const override {
        const QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) return button()->text();
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.expanded = button()->menu() && button()->menu()->isVisible();
        return state;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    // The menu runs its own loop: it opens after the request has been answered.
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        QMetaObject::invokeMethod(button(), &QToolButton::showMenu, Qt::QueuedConnection);
    }
};

// The metadata outline: a tree whose children are its shown rows' cells, top down, key cell then value cell. Qt's
// own reads the model's cells, which hold no text here, and leaves out the cell widgets with their fields and
// drag tags.
class MetadataOutline : public QAccessibleWidget {
public:
    explicit MetadataOutline(XQMetadataListView* view) : QAccessibleWidget(view, QAccessible::Tree) {}

    XQMetadataListView* view() const { return static_cast<XQMetadataListView*>(object()); }
    QList<QObject*> cells() const {
        QList<QObject*> found;
        const QAbstractItemModel* model = view()->model();
        if (!model) return found;
        const std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                for (int column :
                     {int(XQMetadataTreeController::keyColumn), int(XQMetadataTreeController::valueColumn)})
                    if (QWidget* cell = view()->indexWidget(model->index(row, column, parent))) found.append(cell);
                const QModelIndex key = model->index(row, XQMetadataTreeController::keyColumn, parent);
                if (view()->isExpanded(key)) rows(key);
            }
        };
        rows(QModelIndex());
        return found;
    }
    int childCount() const override { return int(cells().size()); }
    QAccessibleInterface* child(int index) const override {
        QObject* cell = cells().value(index);
        return cell ? QAccessible::queryAccessibleInterface(cell) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(cells().indexOf(child->object())) : -1;
    }
};

// A cell of the metadata outline, named by its row's key; its value is its text (the key, or the value as its
// field shows it), read-only: its field, a child of it, is what is edited.
class MetadataCell : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MetadataCell(QWidget* cell) : QAccessibleWidget(cell, QAccessible::Cell) {}

    XQMetadataListView* outline() const {
        for (QWidget* up = widget()->parentWidget(); up; up = up->parentWidget())
            if (auto* view = qobject_cast<XQMetadataListView*>(up)) return view;
        return nullptr;
    }
    XQVanoMetadataRow* row() const {
        if (auto* key = qobject_cast<XQMetadataKeyCellView*>(widget())) return key->objectValue();
        if (auto* value = qobject_cast<XQMetadataValueCellView*>(widget())) return value->objectValue();
        return nullptr;
    }
    QString shown() const {
        auto* value = qobject_cast<XQMetadataValueCellView*>(widget());
        if (!value) return row() ? row()->displayKeyString() : QString();
        if (value->conflictLabel()->isVisibleTo(widget())) return value->conflictLabel()->text();
        QWidget* field = value->fieldView();
        if (auto* line = qobject_cast<QLineEdit*>(field)) return line->text();
        if (auto* box = qobject_cast<QCheckBox*>(field)) return box->isChecked() ? tr("Yes") : tr("No");
        if (auto* menu = qobject_cast<QComboBox*>(field)) return menu->currentText();
        if (auto* date = qobject_cast<QDateTimeEdit*>(field)) return date->text();
        return QString();
    }
    static QString tr(const char* text) { return QCoreApplication::translate("XQMetadataListView", text); }

    QAccessibleInterface* parent() const override {
        XQMetadataListView* view = outline();
        return view ? QAccessible::queryAccessibleInterface(view) : QAccessibleWidget::parent();
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return row() ? row()->displayKeyString() : QString();
        if (kind == QAccessible::Value) return shown();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        XQMetadataListView* view = outline();
        if (!view || !view->selectionModel()) return state;
        const QModelIndex index = view->indexAt(widget()->geometry().center());
        state.selectable = true;
        state.selected = index.isValid() && view->selectionModel()->isRowSelected(index.row(), index.parent());
        const QModelIndex key = index.siblingAtColumn(XQMetadataTreeController::keyColumn);
        if (index.isValid() && view->model()->rowCount(key) > 0) {
            state.expandable = true;
            state.expanded = view->isExpanded(key);
        }
        return state;
    }

    // Its text, read-only.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return 0; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = std::max(offset, characterCount());
        return QString();
    }
};

// A drag tag: a picture of the key's token, dragged into a naming template or an overlay (its tooltip says so).
class DragTag : public QAccessibleWidget {
public:
    explicit DragTag(QWidget* tag) : QAccessibleWidget(tag, QAccessible::Graphic) {}

    QString text(QAccessible::Text kind) const override {
        const QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            return static_cast<XQMetadataDragView*>(object())->displayString();
        if (kind == QAccessible::Description && text.isEmpty()) return widget()->toolTip();
        return text;
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("QToolButton")) {
        auto* button = qobject_cast<QToolButton*>(object);
        if (button && button->menu() && button->popupMode() == QToolButton::InstantPopup) return new MenuButton(button);
    }
    if (className == QLatin1String("QComboBox")) {
        if (auto* combo = qobject_cast<QComboBox*>(object)) return new NamedComboBox(combo);
    }
    if (className == QLatin1String("XQMetadataListView"))
        return new MetadataOutline(static_cast<XQMetadataListView*>(object));
    if (className == QLatin1String("XQMetadataKeyCellView") || className == QLatin1String("XQMetadataValueCellView"))
        return new MetadataCell(static_cast<QWidget*>(object));
    if (className == QLatin1String("XQMetadataDragView")) return new DragTag(static_cast<QWidget*>(object));
    if (className == QLatin1String("XQTokenTextEditor")) {
        if (auto* editor = qobject_cast<XQTokenTextEditor*>(object)) return new TokenField(editor);
    }
    return nullptr;
}

}  // namespace

void followChosenItem(QComboBox& combo) {
    static const char* const following = "xqFollowsChosenItem";
    if (combo.property(following).toBool()) return;
    combo.setProperty(following, true);
    const auto select = [combo = &combo](int index) {
        QItemSelectionModel* selection = combo->view() ? combo->view()->selectionModel() : nullptr;
        if (!selection) return;
        const QModelIndex item = combo->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
        if (item.isValid())
            selection->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        else
            selection->clear();
    };
    QObject::connect(&combo, &QComboBox::currentIndexChanged, &combo, select);
    select(combo.currentIndex());
}

void install() {
    XQAccessibility::install();
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&factory); });
}

}  // namespace XQVanoSettingsAccessibility
