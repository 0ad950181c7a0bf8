#include "Vano/Look/XQStyledMenuItemHosts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <utility>

namespace {

// A press of Return or Enter, or the shortcut check Qt makes before delivering one.
bool isReturn(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isChoosable(const QModelIndex& index) {
    return index.isValid() && (index.flags() & Qt::ItemIsEnabled) && (index.flags() & Qt::ItemIsSelectable);
}

XQStyledMenuItem* itemAt(const QModelIndex& index) {
    return qobject_cast<XQStyledMenuItem*>(index.data(XQStyledMenuItemDelegate::kStyledMenuItemRole).value<QObject*>());
}

}  // namespace

// Combo boxes.

XQStyledMenuItemDelegate::XQStyledMenuItemDelegate(QComboBox& combo)
    : QStyledItemDelegate(&combo),
      combo_(&combo),
      view_(combo.view()),
      viewport_(combo.view()->viewport()),
      model_(combo.model()),
      column_(combo.modelColumn()) {
    // The combo's pop-up watches its view too; a filter installed later runs first, so a block runs
    // instead of the combo's choice.
    combo.view()->installEventFilter(this);
    combo.view()->viewport()->installEventFilter(this);
    // The entries' items go with their rows. The model is asked, not the combo: it may be going.
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid()) releaseItems(first, last);
            });
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { releaseItems(0, model_->rowCount() - 1); });
}

XQStyledMenuItemDelegate* XQStyledMenuItemDelegate::install(QComboBox& combo) {
    if (auto* installed = qobject_cast<XQStyledMenuItemDelegate*>(combo.itemDelegate())) return installed;
    auto* delegate = new XQStyledMenuItemDelegate(combo);
    combo.setItemDelegate(delegate);
    return delegate;
}

XQStyledMenuItem* XQStyledMenuItemDelegate::addItem(QComboBox& combo, const QString& title, const QVariant& userData) {
    install(combo);
    auto* item = new XQStyledMenuItem(title, &combo);
    combo.addItem(title, userData);
    combo.setItemData(combo.count() - 1, QVariant::fromValue(static_cast<QObject*>(item)), kStyledMenuItemRole);
    return item;
}

XQStyledMenuItem* XQStyledMenuItemDelegate::styledItem(const QComboBox& combo, int index) {
    return itemAt(combo.model()->index(index, combo.modelColumn(), combo.rootModelIndex()));
}

void XQStyledMenuItemDelegate::setItemEnabled(QComboBox& combo, int index, bool enabled) {
    // Only a standard model keeps flags per entry; it is the one a combo makes for itself.
    if (auto* model = qobject_cast<QStandardItemModel*>(combo.model())) {
        if (QStandardItem* entry = model->item(index, combo.modelColumn())) entry->setEnabled(enabled);
    }
}

bool XQStyledMenuItemDelegate::isItemEnabled(const QComboBox& combo, int index) {
    const QModelIndex entry = combo.model()->index(index, combo.modelColumn(), combo.rootModelIndex());
    return entry.isValid() && (entry.flags() & Qt::ItemIsEnabled);
}

void XQStyledMenuItemDelegate::releaseItems(int first, int last) {
    if (!model_) return;
    for (int row = first; row <= last; ++row) delete itemAt(model_->index(row, column_));
}

XQStyledMenuItemState XQStyledMenuItemDelegate::stateFor(const QStyleOptionViewItem& option,
                                                         const QModelIndex& index) const {
    XQStyledMenuItemState state;
    state.index = index.row();
    state.count = index.model() ? index.model()->rowCount(index.parent()) : 1;
    state.highlighted = option.state & QStyle::State_Selected;
    state.enabled = index.flags() & Qt::ItemIsEnabled;
    state.on = combo_ && index.row() == combo_->currentIndex();
    state.selectedMenuItemColor = option.palette.color(QPalette::Active, QPalette::Highlight);
    return state;
}

void XQStyledMenuItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const XQStyledMenuItem* item = itemAt(index);
    if (!item) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const XQStyledMenuItemState state = stateFor(option, index);
    item->drawRow(*painter, QRectF(option.rect) - XQStyledMenuItem::bleedForRow(state.index, state.count), state);
}

QSize XQStyledMenuItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const XQStyledMenuItem* item = itemAt(index);
    if (!item) return QStyledItemDelegate::sizeHint(option, index);
    const int count = index.model() ? index.model()->rowCount(index.parent()) : 1;
    const QSizeF size = item->size().grownBy(XQStyledMenuItem::bleedForRow(index.row(), count));
    return size.toSize();
}

bool XQStyledMenuItemDelegate::runBlock(const QModelIndex& index) {
    XQStyledMenuItem* item = itemAt(index);
    if (!item || !isChoosable(index)) return false;
    const XQStyledMenuItem::ActionBlock block = item->overloadActionBlock();
    if (!block) return false;
    if (combo_) combo_->hidePopup();
    block();
    return true;
}

bool XQStyledMenuItemDelegate::eventFilter(QObject* watched, QEvent* event) {
    // Only input is looked at, and the view is reached only then: other events arrive while the combo and
    // its view are being destroyed.
    const bool release = event->type() == QEvent::MouseButtonRelease &&
                         static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && watched == viewport_;
    const bool enter = isReturn(event) && watched == view_;
    if (!release && !enter) return false;
    auto* view = qobject_cast<QAbstractItemView*>(view_.data());
    if (!view) return false;
    if (enter) {
        // The pop-up chooses on the shortcut check that comes before the key itself; the key that follows
        // a block's run is dropped with it.
        if (event->type() == QEvent::ShortcutOverride) {
            returnRanBlock_ = runBlock(view->currentIndex());
            return returnRanBlock_;
        }
        if (std::exchange(returnRanBlock_, false)) return true;
        return runBlock(view->currentIndex());
    }
    const QModelIndex clicked = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    // The pop-up would choose its current entry, the last enabled one under the pointer, on a click on a
    // disabled entry: the click is kept from it.
    if (clicked.isValid() && !isChoosable(clicked)) return true;
    return runBlock(clicked);
}

// Menus.

XQStyledMenuItemAction::XQStyledMenuItemAction(XQStyledMenuItem* item, QObject* parent)
    : QWidgetAction(parent), item_(item) {
    item_->setParent(this);
    setText(item_->title());
}

QWidget* XQStyledMenuItemAction::createWidget(QWidget* parent) { return new XQStyledMenuItemView(*this, parent); }

XQStyledMenuItemView::XQStyledMenuItemView(XQStyledMenuItemAction& action, QWidget* menu)
    : QWidget(menu), action_(&action), menu_(qobject_cast<QMenu*>(menu)) {
    // The menu gives its current entry's widget the focus, so Return reaches the entry as a click does.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    if (menu_) connect(menu_, &QMenu::hovered, this, qOverload<>(&QWidget::update));
}

int XQStyledMenuItemView::indexInMenu() const {
    return menu_ && action_ ? int(menu_->actions().indexOf(action_.data())) : 0;
}

int XQStyledMenuItemView::countInMenu() const { return menu_ ? int(menu_->actions().size()) : 1; }

XQStyledMenuItemState XQStyledMenuItemView::state() const {
    XQStyledMenuItemState state;
    state.index = indexInMenu();
    state.count = countInMenu();
    state.highlighted = menu_ && action_ && menu_->activeAction() == action_;
    state.enabled = action_ && action_->isEnabled();
    state.on = action_ && action_->isChecked();
    state.selectedMenuItemColor = palette().color(QPalette::Active, QPalette::Highlight);
    return state;
}

QRectF XQStyledMenuItemView::rowBounds() const {
    return QRectF(rect()) - XQStyledMenuItem::bleedForRow(indexInMenu(), countInMenu());
}

QSize XQStyledMenuItemView::sizeHint() const {
    if (!action_) return QSize();
    return action_->styledItem().size().grownBy(XQStyledMenuItem::bleedForRow(indexInMenu(), countInMenu())).toSize();
}

void XQStyledMenuItemView::mouseUp() {
    if (!action_ || !action_->isEnabled()) return;
    // The menu closes first, with any menu it hangs from, as a click on a plain entry closes them.
    for (QMenu* menu = menu_; menu; menu = qobject_cast<QMenu*>(menu->parentWidget())) menu->hide();
    if (const XQStyledMenuItem::ActionBlock block = action_->styledItem().overloadActionBlock()) {
        block();
    } else {
        action_->trigger();
    }
}

void XQStyledMenuItemView::paintEvent(QPaintEvent*) {
    if (!action_) return;
    QPainter painter(this);
    action_->styledItem().drawRow(painter, rowBounds(), state());
}

void XQStyledMenuItemView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        mouseUp();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void XQStyledMenuItemView::keyPressEvent(QKeyEvent* event) {
    if (isReturn(event)) {
        mouseUp();
        return;
    }
    // Arrows, Escape and the rest are the menu's.
    QWidget::keyPressEvent(event);
}

void XQStyledMenuItemView::enterEvent(QEnterEvent* event) {
    if (menu_ && action_ && action_->isEnabled()) menu_->setActiveAction(action_);
    QWidget::enterEvent(event);
}

void XQStyledMenuItemView::leaveEvent(QEvent* event) {
    update();
    QWidget::leaveEvent(event);
}
