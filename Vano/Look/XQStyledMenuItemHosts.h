// The two ways a menu shows XQStyledMenuItem entries. A QComboBox's pop-up cannot host widgets, so a delegate
// paints the rows of combo pop-ups (the combo's current entry is the checked one); a QMenu shows each entry
// through a widget action. Either way a click (or Return) on an entry closes the menu and runs the item's
// block when it has one, else the entry's own action: choosing it in a combo, triggering it in a menu.
// A disabled entry is drawn in "text_disabled" and runs nothing.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariant>
#include <QWidget>
#include <QWidgetAction>

#include "Vano/Look/Core/XQStyledMenuItem.h"

class QAbstractItemModel;
class QAbstractItemView;
class QComboBox;
class QMenu;

class XQStyledMenuItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The model role holding an entry's styled item.
    static constexpr int kStyledMenuItemRole = Qt::UserRole + 0x5174;

    // Makes the combo's pop-up paint its entries through their styled items (entries without one are drawn
    // as Qt draws them) and run their blocks. The delegate belongs to the combo; installing twice gives the
    // same delegate. Install it after any setView or setModel: it watches the combo's view and model.
    static XQStyledMenuItemDelegate* install(QComboBox& combo);
    // Adds an entry titled so, shown by a new styled item made with the title; installs the delegate when
    // needed. The item lives as long as its entry.
    static XQStyledMenuItem* addItem(QComboBox& combo, const QString& title, const QVariant& userData = QVariant());
    // The styled item of the entry; none for an entry without one.
    static XQStyledMenuItem* styledItem(const QComboBox& combo, int index);
    // A disabled entry cannot be chosen, by mouse or keyboard; the arrows pass over it.
    static void setItemEnabled(QComboBox& combo, int index, bool enabled);
    static bool isItemEnabled(const QComboBox& combo, int index);

    // The state the entry's row is drawn in.
    XQStyledMenuItemState stateFor(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit XQStyledMenuItemDelegate(QComboBox& combo);
    // Runs the block of the entry, closing the pop-up first; false when the entry has no block (or cannot
    // be chosen), leaving the choice to the combo.
    bool runBlock(const QModelIndex& index);
    void releaseItems(int first, int last);

    QPointer<QComboBox> combo_;
    // Held as objects: a typed QPointer would cast them while they are being destroyed.
    QPointer<QObject> view_;
    QPointer<QObject> viewport_;
    QPointer<QAbstractItemModel> model_;
    int column_ = 0;
    bool returnRanBlock_ = false;
};

class XQStyledMenuItemAction : public QWidgetAction {
    Q_OBJECT

public:
    // An entry of a QMenu shown by the styled item, which the action takes over. Its text is the item's
    // title; make it checkable to show the check mark when checked.
    XQStyledMenuItemAction(XQStyledMenuItem* item, QObject* parent);

    XQStyledMenuItem& styledItem() const { return *item_; }

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    XQStyledMenuItem* item_;
};

// The widget a QMenu shows for an XQStyledMenuItemAction.
class XQStyledMenuItemView : public QWidget {
    Q_OBJECT

public:
    XQStyledMenuItemView(XQStyledMenuItemAction& action, QWidget* menu);

    // The entry's state as its action and menu have it.
    XQStyledMenuItemState state() const;
    // The row's own bounds: the widget without the room it keeps for the bleed.
    QRectF rowBounds() const;

    // A click on the entry: closes the menu (and the menus it hangs from), then runs the item's block or,
    // without one, triggers the action. A disabled entry does nothing.
    void mouseUp();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int indexInMenu() const;
    int countInMenu() const;

    QPointer<XQStyledMenuItemAction> action_;
    QPointer<QMenu> menu_;
};
