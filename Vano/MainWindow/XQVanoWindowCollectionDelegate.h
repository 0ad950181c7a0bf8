// The main window's controller as the delegate of its clip collections: dropped files are added as the user's
// choice (with a message when no clip comes of them). The clip context menu is built by the window's clip
// operations; until then there is none.
#pragma once

#include <QObject>
#include <QPointer>

#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/MainWindow/XQVanoClipCollectionViewBase.h"

class XQVanoWindowCollectionDelegate : public QObject, public XQClipCollectionViewDelegate {
    Q_OBJECT

public:
    explicit XQVanoWindowCollectionDelegate(XQVanoWindowController& controller, QObject* parent = nullptr);

    // Makes this the collection's delegate (held weakly by it).
    void attach(XQVanoClipCollectionViewBase& collection);

    void appendNewSourceClipsWithURLArray(const QList<QUrl>& urls) override;
    QMenu* menuForEvent(QMouseEvent* event, const Platform::ObjectPtr& item) override;

private:
    QPointer<XQVanoWindowController> controller_;
};
