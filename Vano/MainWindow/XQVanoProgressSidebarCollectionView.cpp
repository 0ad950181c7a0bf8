/*
 * Sets up the progress list's rows and builds its context menu. The workspace and the clearing
 * callbacks are read as each menu is built, so they may be replaced between menus.
 */
#include "Vano/MainWindow/XQVanoProgressSidebarCollectionView.h"

#include "Vano/MainWindow/Core/XQVanoGenericItemProgress.h"
#include "Vano/MainWindow/Core/XQVanoProgressSidebarMenu.h"
#include "Vano/MainWindow/XQVanoProgressItemView.h"

XQVanoProgressSidebarCollectionView::XQVanoProgressSidebarCollectionView(QWidget* parent)
    : XQVanoCollectionView(parent), workspace_(&TLVSystemServicesInjection::Workspace::shared()) {}

void XQVanoProgressSidebarCollectionView::awakeFromNib() {
    // Both kinds of entry get the same row controller, registered before the base class's set-up
    // runs.
    model().registerViewControllerClass<XQVanoProgressItemRowController>(XQVanoGenericItemProgress::staticMetaObject);
    model().registerViewControllerClass<XQVanoProgressItemRowController>(XQVanoFileConverter::staticMetaObject);
    XQVanoCollectionView::awakeFromNib();
    model().setVerticalPadding(0);
}

QMenu* XQVanoProgressSidebarCollectionView::menuForEvent(QMouseEvent*, const Platform::ObjectPtr& item) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(XQVanoProgressSidebarMenu::showInFinderItem(item, *workspace_, menu));
    menu->addSeparator();
    // canClear_ is tested before it is called, since calling an empty std::function throws.
    menu->addAction(XQVanoProgressSidebarMenu::clearItem(clear_, canClear_ && canClear_(), menu));
    return menu;
}
