/*
 * Connects Qt's drag-and-drop and menu events to a delegate. A drag is judged once, on entry, by
 * the URLs it carries, and the drop reads the URLs again and passes them on. The delegate is
 * fetched afresh for each menu or drop, so one whose object has been destroyed is not called.
 */
#include "Vano/MainWindow/XQVanoClipCollectionViewBase.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "Vano/MainWindow/Core/XQVanoClipCollectionDrops.h"

void XQVanoClipCollectionViewBase::setClipContentsDelegate(XQClipCollectionViewDelegate* delegate, QObject* object) {
    delegate_ = delegate;
    // The object decides whether the delegate is handed out, so a delegate set with a null object
    // is never called.
    delegateObject_ = delegate ? object : nullptr;
}

QMenu* XQVanoClipCollectionViewBase::menuForEvent(QMouseEvent* event, const Platform::ObjectPtr& item) {
    XQClipCollectionViewDelegate* delegate = clipContentsDelegate();
    return delegate ? delegate->menuForEvent(event, item) : nullptr;
}

void XQVanoClipCollectionViewBase::awakeFromNib() {
    setAcceptDrops(true);
    XQVanoCollectionView::awakeFromNib();
}

bool XQVanoClipCollectionViewBase::acceptedURL(const QUrl& url) { return XQVanoClipCollectionDrops::acceptedURL(url); }

void XQVanoClipCollectionViewBase::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data && XQVanoClipCollectionDrops::offersCopy(XQVanoClipCollectionDrops::droppedURLs(*data))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The answer of the drag's entry holds for the whole drag.
void XQVanoClipCollectionViewBase::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void XQVanoClipCollectionViewBase::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls =
        event->mimeData() ? XQVanoClipCollectionDrops::droppedURLs(*event->mimeData()) : QList<QUrl>();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drop is accepted before the delegate is looked up, so without one it is taken and
    // nothing is added.
    if (XQClipCollectionViewDelegate* delegate = clipContentsDelegate())
        delegate->appendNewSourceClipsWithURLArray(urls);
}
