/*
 * Pairs XQVanoLibraryItem with its tile controller on the model, ahead of the base class's own
 * set-up.
 */
#include "Vano/MainWindow/XQVanoLibraryCollectionView.h"

#include "Vano/MainWindow/XQVanoLibraryItemTile.h"

void XQVanoLibraryCollectionView::awakeFromNib() {
    model().registerViewControllerClass<XQVanoLibraryItemTileController>(XQVanoLibraryItem::staticMetaObject);
    XQVanoCollectionView::awakeFromNib();
    model().setAllowDragSelection(false);
}
