#include "TLVComponents/UI/MouseTracking.h"

#include <QEvent>
#include <QHoverEvent>
#include <QMetaObject>

namespace TLVComponents {

TrackingNSView::TrackingNSView(QWidget* parent) : QWidget(parent) {
    // Hover moves reach a widget for movements over it and over every widget inside it, with no button held and
    // whatever the application's state; one attribute, so each movement comes once.
    setAttribute(Qt::WA_Hover);
}

void TrackingNSView::mouseMoved(QPointF position) {
    if (mouseMovedHandler) mouseMovedHandler(QPointF(position.x() - width() * 0.5, position.y() - height() * 0.5));
}

bool TrackingNSView::event(QEvent* event) {
    if (event->type() == QEvent::HoverMove) {
        mouseMoved(static_cast<QHoverEvent*>(event)->position());
        return true;
    }
    return QWidget::event(event);
}

TrackingNSView* MouseTrackingView::makeNSView() const {
    auto* view = new TrackingNSView;
    view->mouseMovedHandler = [view, binding = mousePosition](QPointF point) {
        // Dropped with the view if it goes before the loop turns.
        QMetaObject::invokeMethod(
            view, [binding, point] { binding.set(point); }, Qt::QueuedConnection);
    };
    return view;
}

}  // namespace TLVComponents
