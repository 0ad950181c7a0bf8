// The flow-layout collection view's widget: the document widget of a QScrollArea (resizable), which gives the
// item views the geometry its model lays out, keeps only the visible ones as children, draws the drag
// rectangle, and forwards mouse input, bindings and scrolling to the model, where the rules live.
#pragma once

#include <QColor>
#include <QMenu>
#include <QWidget>
#include <memory>

#include "Vano/MainWindow/Core/XQVanoCollectionViewModel.h"

class QScrollArea;

class XQVanoCollectionView : public QWidget, protected XQVanoCollectionViewHost {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)

public:
    explicit XQVanoCollectionView(QWidget* parent = nullptr);
    // A subclass whose rules differ (its attachments, its double click) brings its own model.
    explicit XQVanoCollectionView(std::unique_ptr<XQVanoCollectionViewModel> model, QWidget* parent = nullptr);
    ~XQVanoCollectionView() override;

    XQVanoCollectionViewModel& model() { return *model_; }
    const XQVanoCollectionViewModel& model() const { return *model_; }

    // The set-up, sent once after the view is made: the background from the style sheet ("backgroundColor"
    // under this view's class), on this view and on what shows it. Subclasses register their controller
    // classes here.
    virtual void awakeFromNib();

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);

    // The scroll area the view is the document of; none outside one.
    QScrollArea* enclosingScrollArea() const;

    // The context menu over the item (null: the background); the base has none. The view marks the item's
    // controller while the menu is open.
    virtual QMenu* menuForEvent(QMouseEvent* event, const Platform::ObjectPtr& item);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // The host the model asks.
    double frameWidth() const override { return width(); }
    QRectF bounds() const override { return rect(); }
    QRectF visibleRect() const override;
    void addControllerView(XQVanoCollectionItemViewController& controller) override;
    void removeControllerView(XQVanoCollectionItemViewController& controller) override;
    void placeControllerView(XQVanoCollectionItemViewController& controller, const QRectF& frame) override;
    void setMinimumContentHeight(double height) override;
    void setNeedsUpdateConstraints() override;
    void setNeedsDisplay() override { update(); }
    void layoutSubtreeNow() override;
    void scrollRectToVisible(const QRectF& rect) override;
    void showBoundingBox(const QRectF& frame) override;
    void hideBoundingBox() override;

private slots:
    void menuDidClose();

private:
    XQVanoCollectionViewModel::PointerEvent pointerEvent(const QMouseEvent& event) const;
    void colorSuperview();

    std::unique_ptr<XQVanoCollectionViewModel> model_;
    QColor backgroundColor_;
    QWidget* boundingBox_;  // a child
    bool constraintsRequested_ = false;
    int clickCount_ = 1;
};
