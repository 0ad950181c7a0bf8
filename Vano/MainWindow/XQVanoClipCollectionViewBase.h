// The base of the window's two clip collections (list and thumbnails): files dropped on it and the context
// menu over an item go to its delegate, the window's controller. The collection decides only whether a drag
// is offered the copy operation.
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

    // Takes drops of files, then sets up as the base does.
    void awakeFromNib() override;
    // A file of a supported type (in any case) or a folder.
    static bool acceptedURL(const QUrl& url);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    XQClipCollectionViewDelegate* delegate_ = nullptr;
    QPointer<QObject> delegateObject_;
};
