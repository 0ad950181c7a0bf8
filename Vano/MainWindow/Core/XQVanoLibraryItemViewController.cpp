/*
 * Sets up a feature's tile, 80 high and unbounded in width, and flips the shown feature's enabled
 * state on a click.
 */
#include "Vano/MainWindow/Core/XQVanoLibraryItemViewController.h"

XQVanoLibraryItemViewController::XQVanoLibraryItemViewController()
    : XQVanoCollectionItemViewController(QStringLiteral("XQVanoLibraryItemPrototype")) {
    setSize(QSizeF(qInf(), 80));
    setPaddingLeft(7);
    setPaddingRight(7);
}

void XQVanoLibraryItemViewController::toggleEnabled() {
    if (XQVanoLibraryItem* item = libraryItem()) item->setEnabled(!item->enabled());
}
