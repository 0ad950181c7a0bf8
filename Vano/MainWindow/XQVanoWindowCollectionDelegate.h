// The main window's controller as the delegate of its clip collections: dropped files are added as the user's
// choice (with a message when no clip comes of them), and the clip context menu shows the controller's clip
// operations for the clips under the pointer or in the selection.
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
