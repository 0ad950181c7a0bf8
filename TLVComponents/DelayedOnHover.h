// Pointer enter and leave reports that begin only once a delay has passed after a view first appeared, so a
// pointer resting where a view shows up does not count as hovering it. The widgets' side is delayedOnHover
// (TLVComponents/UI/ViewModifiers.h). Main thread only.
#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace TLVComponents {

class ContinuousClockTimer;

class DelayedOnHover : public QObject {
    Q_OBJECT

public:
    // The handler gets true when the pointer entered, false when it left.
    DelayedOnHover(quint64 milliSeconds, std::function<void(bool)> onHover, QObject* parent = nullptr);
    ~DelayedOnHover() override;

    // The view appeared: unless it reports already or a delay is running, a delay of milliSeconds starts on the
    // continuous clock (which counts on while the machine sleeps); when it ends, reporting begins, for good.
    // A delay of 0 ends on a later turn of the event loop, never at once.
    void appear();
    // The pointer entered or left: passed on while reporting, dropped (not kept for later) before.
    void hover(bool entered);

    bool enableHover() const { return enableHover_; }
    quint64 milliSeconds() const { return milliSeconds_; }
    // A later evaluation's delay; it counts from the view's next appearance on. The handler stays the first.
    void setMilliSeconds(quint64 milliSeconds) { milliSeconds_ = milliSeconds; }

private:
    std::function<void(bool)> onHover_;
    bool enableHover_ = false;
    quint64 milliSeconds_;
    std::unique_ptr<ContinuousClockTimer> delay_;
};

}  // namespace TLVComponents
