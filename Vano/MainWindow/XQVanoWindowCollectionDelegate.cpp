#include "Vano/MainWindow/XQVanoWindowCollectionDelegate.h"

XQVanoWindowCollectionDelegate::XQVanoWindowCollectionDelegate(XQVanoWindowController& controller, QObject* parent)
    : QObject(parent), controller_(&controller) {}

void XQVanoWindowCollectionDelegate::attach(XQVanoClipCollectionViewBase& collection) {
    collection.setClipContentsDelegate(this, this);
}

void XQVanoWindowCollectionDelegate::appendNewSourceClipsWithURLArray(const QList<QUrl>& urls) {
    if (controller_) controller_->appendUserChosenURLs(urls);
}

QMenu* XQVanoWindowCollectionDelegate::menuForEvent(QMouseEvent*, const Platform::ObjectPtr&) { return nullptr; }
