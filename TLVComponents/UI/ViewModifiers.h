// Small additions to any widget of the shared views: an overlay, hover reports after a delay, and the default
// and cancel keyboard shortcuts of a button. Each returns what it was given (or the stack that holds it), so
// calls can be chained as views are composed. Main thread only.
#pragma once

#include <QtGlobal>
#include <functional>

class QAbstractButton;
class QWidget;

namespace TLVComponents {

// Lays the overlay the builder makes over the content, centred on it, and returns the stack that holds both
// (the content's place in a layout is the caller's to give). The overlay does not change the stack's size: it
// is laid at its size hint, no larger than the content, or over all of it where its size policy expands. A
// builder that makes nothing leaves the content alone in the stack.
QWidget* conditionalOverlay(QWidget* content, const std::function<QWidget*()>& overlay);

// Reports the pointer entering (true) and leaving (false) the view, but only once milliSeconds have passed
// after the view first appeared (on the continuous clock); events before are dropped, not kept. The first
// handler given to a view stays for the view's life; a later call only changes the delay of later appearances.
// The view keeps receiving its events as before.
QWidget* delayedOnHover(QWidget* view, quint64 milliSeconds, std::function<void(bool)> onHover);

// Return (and the keypad's Enter) clicks the button, anywhere in its window, while it is enabled and shown.
QAbstractButton* conditionalDefaultActionKeyboardShortCut(QAbstractButton* button);
// Escape clicks the button, anywhere in its window, while it is enabled and shown.
QAbstractButton* conditionalCancelActionKeyboardShortCut(QAbstractButton* button);

}  // namespace TLVComponents
