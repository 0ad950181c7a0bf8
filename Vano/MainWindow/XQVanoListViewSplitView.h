// A two-pane container with a draggable divider: its children named "LeftSplitSide" and "RightSplitSide" are
// placed from one number, the divider's centre. Only the divider takes the pointer, and only while open: every
// other press reaches the list that holds the split. A collapsed split draws no grip.
#pragma once

#include <QWidget>

#include "Vano/MainWindow/Core/XQVanoClipViews.h"

class XQVanoListViewSplitView : public QWidget {
    Q_OBJECT

public:
    explicit XQVanoListViewSplitView(QWidget* parent = nullptr);

    XQVanoListViewSplitState& state() { return state_; }
    double position() const { return state_.position(); }
    void setPosition(double position) { state_.setPosition(position); }
    bool isCollapsed() const { return state_.isCollapsed(); }
    void setIsCollapsed(bool collapsed) { state_.setIsCollapsed(collapsed); }

    // The first child of each name; none when missing, and the other pane is still placed.
    QWidget* findLeftSplitSide() const;
    QWidget* findRightSplitSide() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placePanes();
    void updateCursor(const QPointF& point);
    bool startsDividerDrag(const QPointF& point) const;

    XQVanoListViewSplitState state_;
    std::optional<double> dragX_;
};
