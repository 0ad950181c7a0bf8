#include "Vano/Settings/XQVanoSettingsAccessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QMenu>
#include <QToolButton>
#include <mutex>

#include "Vano/Look/XQAccessibility.h"
#include "Vano/Settings/Core/XQTokenTextDocument.h"
#include "Vano/Settings/XQTokenTextEditor.h"

namespace XQVanoSettingsAccessibility {
namespace {

// The platform's own combo box on Linux answers its current item as its name, so a reader hears "ProRes 422
// (HQ)" and never what the menu sets. This one answers the accessible name and keeps the item as the value.
class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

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

// A token field: its value is its text with each token read as its name.
class TokenField : public QAccessibleWidget {
public:
    explicit TokenField(XQTokenTextEditor* editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Value) return QAccessibleWidget::text(kind);
        QString readable;
        const auto* editor = static_cast<const XQTokenTextEditor*>(object());
        const XQAttributedString shown = XQTokenText::attributedString(*editor->document());
        for (const XQTextRun& run : shown.runs()) readable += run.text;
        return readable;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = false;
        return state;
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

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("QToolButton")) {
        auto* button = qobject_cast<QToolButton*>(object);
        if (button && button->menu() && button->popupMode() == QToolButton::InstantPopup) return new MenuButton(button);
    }
    if (className == QLatin1String("QComboBox")) {
        if (auto* combo = qobject_cast<QComboBox*>(object)) return new NamedComboBox(combo);
    }
    if (className == QLatin1String("XQTokenTextEditor")) {
        if (auto* editor = qobject_cast<XQTokenTextEditor*>(object)) return new TokenField(editor);
    }
    return nullptr;
}

}  // namespace

void install() {
    XQAccessibility::install();
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&factory); });
}

}  // namespace XQVanoSettingsAccessibility
