/*
 * Turns Qt's events into calls on state_, which holds the divider's position and works out the
 * rectangles. A press on the divider sets dragX_, moves pass their distance to dragBy(), and the
 * state's positionChanged signal then places the panes and repaints. A set dragX_ is what marks a
 * drag in progress, until the release clears it.
 */
#include "Vano/MainWindow/XQVanoListViewSplitView.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

XQVanoListViewSplitView::XQVanoListViewSplitView(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves arrive only with a button down and the cursor could not change on
    // hover.
    setMouseTracking(true);
    connect(&state_, &XQVanoListViewSplitState::positionChanged, this, [this] {
        placePanes();
        update();
    });
    connect(&state_, &XQVanoListViewSplitState::isCollapsedChanged, this, [this] {
        if (state_.isCollapsed()) unsetCursor();
        update();
    });
}

QWidget* XQVanoListViewSplitView::findLeftSplitSide() const {
    return findChild<QWidget*>(QStringLiteral("LeftSplitSide"), Qt::FindDirectChildrenOnly);
}

QWidget* XQVanoListViewSplitView::findRightSplitSide() const {
    return findChild<QWidget*>(QStringLiteral("RightSplitSide"), Qt::FindDirectChildrenOnly);
}

void XQVanoListViewSplitView::placePanes() {
    const QRectF bounds = rect();
    if (QWidget* left = findLeftSplitSide()) left->setGeometry(state_.leftPaneFrame(bounds).toRect());
    if (QWidget* right = findRightSplitSide()) right->setGeometry(state_.rightPaneFrame(bounds).toRect());
}

void XQVanoListViewSplitView::paintEvent(QPaintEvent*) {
    if (!state_.showsGrip()) return;
    QPainter painter(this);
    painter.fillRect(state_.gripRect(rect()), Qt::gray);
}

void XQVanoListViewSplitView::resizeEvent(QResizeEvent*) { placePanes(); }

void XQVanoListViewSplitView::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // A child may get its object name only after it is added; the polish event gives the lookup by
    // name a second chance.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) placePanes();
}

// The cursor belongs to the divider's area and is set, never pushed, so no exit can leave it behind.
void XQVanoListViewSplitView::updateCursor(const QPointF& point) {
    if (state_.dividerTracksPointer() && state_.dividerArea(rect()).contains(point)) {
        setCursor(Qt::SplitHCursor);
    } else {
        unsetCursor();
    }
}

// Only a left press on an open divider starts a drag. Every other press, and what follows it, goes on to the
// list behind the row (selection, context menu, drag rectangle), as the panes' own fields let it through.
void XQVanoListViewSplitView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !startsDividerDrag(event->position())) return event->ignore();
    dragX_ = event->position().x();
}

void XQVanoListViewSplitView::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (dragX_ && (event->buttons() & Qt::LeftButton)) {
        // dragX_ advances only when dragBy() returns true: from 100, a refused move to 105
        // followed by one to 110 passes 10, not 5.
        if (state_.dragBy(x - *dragX_)) dragX_ = x;
        return;
    }
    updateCursor(event->position());
    event->ignore();
}

void XQVanoListViewSplitView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragX_) return event->ignore();
    dragX_.reset();
    updateCursor(event->position());
}

void XQVanoListViewSplitView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a quick pair here instead of to mousePressEvent(), so it must
    // be able to start a drag too.
    if (event->button() != Qt::LeftButton || !startsDividerDrag(event->position())) return event->ignore();
    dragX_ = event->position().x();
}

bool XQVanoListViewSplitView::startsDividerDrag(const QPointF& point) const {
    return state_.dividerTracksPointer() && state_.dividerArea(rect()).contains(point);
}

void XQVanoListViewSplitView::leaveEvent(QEvent*) {
    // During a drag the split cursor stays, even outside the widget; the release sets it afresh.
    if (!dragX_) unsetCursor();
}
