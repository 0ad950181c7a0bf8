/*
 * Makes an item's view on first use, keeps it until releaseView() or the destructor deletes it,
 * and reports size changes.
 */
#include "Vano/MainWindow/Core/XQVanoCollectionItemViewController.h"

XQVanoCollectionItemViewController::XQVanoCollectionItemViewController(QObject* parent) : QObject(parent) {}

XQVanoCollectionItemViewController::XQVanoCollectionItemViewController(const QString& nibName, QObject* parent)
    : QObject(parent), nibName_(nibName) {}

XQVanoCollectionItemViewController::~XQVanoCollectionItemViewController() { delete view_.data(); }

void XQVanoCollectionItemViewController::setSize(const QSizeF& size) {
    // Compared exactly: an infinite width equals itself.
    if (size.width() == size_.width() && size.height() == size_.height()) return;
    size_ = size;
    emit sizeChanged(size);
}

QObject* XQVanoCollectionItemViewController::view() {
    if (!hasLoadedView_) loadView();
    return view_.data();
}

void XQVanoCollectionItemViewController::loadView() {
    // Set before makeView() runs, so a view() call from inside it returns null instead of
    // recursing, and a controller that makes no view is not asked on every call.
    hasLoadedView_ = true;
    if (!view_) view_ = makeView();
}

void XQVanoCollectionItemViewController::releaseView() {
    hasLoadedView_ = false;
    // This clears the QPointer, so loadView() can make a new view.
    delete view_.data();
}

QString XQVanoCollectionItemViewController::description() const {
    return QStringLiteral("%1(0x%2)")
        .arg(QString::fromLatin1(metaObject()->className()), QString::number(reinterpret_cast<quintptr>(this), 16));
}
