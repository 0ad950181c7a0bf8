// The base of the window's two clip collections (list and thumbnails): it asks its delegate, the window's
// controller, for the context menu over an item. Drops of files come here with the window's life.
#pragma once

#include <QPointer>
#include <QUrl>

#include "Vano/MainWindow/XQVanoCollectionView.h"

class XQClipCollectionViewDelegate {
public:
    virtual ~XQClipCollectionViewDelegate() = default;
    virtual void appendNewSourceClipsWithURLArray(const QList<QUrl>& urls) = 0;
    // The menu to show over the item (null: the background), or none.
    virtual QMenu* menuForEvent(QMouseEvent* event, const Platform::ObjectPtr& item) = 0;
};

class XQVanoClipCollectionViewBase : public XQVanoCollectionView {
    Q_OBJECT

public:
    using XQVanoCollectionView::XQVanoCollectionView;

    // Held weakly: once the delegate's object is gone no menu appears. The object is the delegate's QObject.
    XQClipCollectionViewDelegate* clipContentsDelegate() const { return delegateObject_ ? delegate_ : nullptr; }
    void setClipContentsDelegate(XQClipCollectionViewDelegate* delegate, QObject* object);

    QMenu* menuForEvent(QMouseEvent* event, const Platform::ObjectPtr& item) override;

private:
    XQClipCollectionViewDelegate* delegate_ = nullptr;
    QPointer<QObject> delegateObject_;
};
