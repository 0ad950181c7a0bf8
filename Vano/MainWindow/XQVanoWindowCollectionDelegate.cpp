/*
 * Routes two events from the clip collections to the window's controller: dropped files go on to
 * be added, and a request for a context menu becomes a menu built from the controller's actions.
 */
#include "Vano/MainWindow/XQVanoWindowCollectionDelegate.h"

#include <QMenu>

XQVanoWindowCollectionDelegate::XQVanoWindowCollectionDelegate(XQVanoWindowController& controller, QObject* parent)
    : QObject(parent), controller_(&controller) {}

void XQVanoWindowCollectionDelegate::attach(XQVanoClipCollectionViewBase& collection) {
    collection.setClipContentsDelegate(this, this);
}

void XQVanoWindowCollectionDelegate::appendNewSourceClipsWithURLArray(const QList<QUrl>& urls) {
    if (controller_) controller_->appendDroppedURLs(urls);
}

QMenu* XQVanoWindowCollectionDelegate::menuForEvent(QMouseEvent*, const Platform::ObjectPtr& item) {
    // The controller is held weakly: once it is destroyed, no menu is made.
    if (!controller_) return nullptr;
    auto* menu = new QMenu;
    // The menu has no parent, so closing it is what deletes it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<QAction*> items = controller_->clipMenuItemsForItem(item, menu);
    for (qsizetype index = 0; index < items.size(); ++index) {
        menu->addAction(items[index]);
        // "Add files..." stands apart from what acts on the clips.
        if (index == 0) menu->addSeparator();
    }
    return menu;
}
