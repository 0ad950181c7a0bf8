#include "Vano/MainWindow/XQVanoClipCollectionViewBase.h"

void XQVanoClipCollectionViewBase::setClipContentsDelegate(XQClipCollectionViewDelegate* delegate, QObject* object) {
    delegate_ = delegate;
    delegateObject_ = delegate ? object : nullptr;
}

QMenu* XQVanoClipCollectionViewBase::menuForEvent(QMouseEvent* event, const Platform::ObjectPtr& item) {
    XQClipCollectionViewDelegate* delegate = clipContentsDelegate();
    return delegate ? delegate->menuForEvent(event, item) : nullptr;
}
