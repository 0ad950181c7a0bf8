// Reports where the pointer moves over a view, as its offset from the view's centre (x to the right, y
// downwards): the top-left corner of a 200 by 100 view is (-100, -50). Each movement is reported once, whether or
// not the application is active; leaving the view reports nothing. Main thread only.
#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>

#include "TLVSharedModels/Binding.h"

namespace TLVComponents {

// The tracking view itself. Movements over widgets laid inside it count as movements over it.
class TrackingNSView : public QWidget {
public:
    explicit TrackingNSView(QWidget* parent = nullptr);

    // Absent at first; called with each movement's offset from the centre.
    std::function<void(QPointF)> mouseMovedHandler;

    // A movement to the position (in the view's coordinates) reported as the view reports it.
    void mouseMoved(QPointF position);

protected:
    bool event(QEvent* event) override;
};

// Binds a tracking view to a position its caller owns: each movement is written into the binding on a later
// turn of the event loop, not while the movement is handled.
class MouseTrackingView {
public:
    explicit MouseTrackingView(TLVSharedModels::Binding<QPointF> mousePosition)
        : mousePosition(std::move(mousePosition)) {}

    TLVSharedModels::Binding<QPointF> mousePosition;

    TrackingNSView* makeNSView() const;
    void updateNSView(TrackingNSView*) const {}
};

}  // namespace TLVComponents
