// What the collection tests share: item classes, an item controller that counts what the view tells it, a host
// that stands in for the widget, and an observable that holds binding markers.
#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QVariant>
#include <memory>
#include <vector>

#include "Platform/ArrayController.h"
#include "Vano/MainWindow/Core/XQVanoCollectionViewModel.h"

class TileItem : public QObject {
    Q_OBJECT

public:
    explicit TileItem(int number = 0) : number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

// Found through its superclass's registration.
class WideTileItem : public TileItem {
    Q_OBJECT

public:
    using TileItem::TileItem;
};

// An item of no registered class.
class StrayItem : public QObject {
    Q_OBJECT
};

class CountingTileController : public XQVanoCollectionItemViewController {
    Q_OBJECT

public:
    CountingTileController() { setSize(QSizeF(100, 80)); }
    void setSelected(bool selected) override {
        ++selectionCalls;
        XQVanoCollectionItemViewController::setSelected(selected);
    }
    int selectionCalls = 0;
    // Connections made to its signals, and those ended.
    int connections = 0;
    int disconnections = 0;
    int viewsMade = 0;

protected:
    // A view of no kind: enough for the model to tell item views apart.
    QObject* makeView() override {
        ++viewsMade;
        return new QObject;
    }
    void connectNotify(const QMetaMethod&) override { ++connections; }
    void disconnectNotify(const QMetaMethod&) override { ++disconnections; }
};

// Holds whatever a test puts there, markers included, and says when it changes.
class ValueSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)

public:
    QVariant value() const { return value_; }
    void setValue(const QVariant& value) {
        value_ = value;
        ++writes;
        emit valueChanged();
    }
    int writes = 0;

signals:
    void valueChanged();

private:
    QVariant value_;
};

// The widget's side, without widgets: which views are in the tree, where they are, how high the view is.
class FakeCollectionHost : public XQVanoCollectionViewHost {
public:
    double width = 650;
    QRectF visible{0, 0, 650, 10000};
    std::vector<const XQVanoCollectionItemViewController*> added;
    std::vector<const XQVanoCollectionItemViewController*> removed;
    std::vector<std::pair<const XQVanoCollectionItemViewController*, QRectF>> placed;
    double minimumHeight = -1;
    int constraintRequests = 0;
    std::vector<QRectF> scrolledTo;
    bool boundingBoxShown = false;

    double frameWidth() const override { return width; }
    QRectF bounds() const override { return QRectF(0, 0, width, std::max(minimumHeight, visible.height())); }
    QRectF visibleRect() const override { return visible; }
    void addControllerView(XQVanoCollectionItemViewController& controller) override {
        controller.view();
        added.push_back(&controller);
    }
    void removeControllerView(XQVanoCollectionItemViewController& controller) override {
        removed.push_back(&controller);
    }
    void placeControllerView(XQVanoCollectionItemViewController& controller, const QRectF& frame) override {
        placed.emplace_back(&controller, frame);
    }
    void setMinimumContentHeight(double height) override { minimumHeight = height; }
    void setNeedsUpdateConstraints() override { ++constraintRequests; }
    void setNeedsDisplay() override {}
    void layoutSubtreeNow() override {}
    void scrollRectToVisible(const QRectF& rect) override { scrolledTo.push_back(rect); }
    void showBoundingBox(const QRectF&) override { boundingBoxShown = true; }
    void hideBoundingBox() override { boundingBoxShown = false; }
};
