// The springs the shared views animate with, given as a response (the period of the undamped spring, in seconds)
// and a damping fraction (1 is critically damped, less overshoots). SpringAnimation moves a number along one.
// The spring starts at rest; a change that interrupts one starts a new spring from where it is.
#pragma once

#include <QVariantAnimation>

namespace TLVComponents {

struct Spring {
    qreal response;
    qreal dampingFraction;

    // The way from 0 to 1 after the given time: 0 at the start, 1 once the spring has settled; overshoots past 1
    // while the damping fraction is below 1. A response that is not a positive number jumps to 1 at once.
    qreal valueAt(qreal seconds) const;
    // The time until the spring stays within a thousandth of its end.
    int durationMs() const;
};

// A number moved from its start value to its end value along the spring, over the spring's duration; values
// overshoot the end as the spring does. Main thread, as every animation.
class SpringAnimation : public QVariantAnimation {
public:
    SpringAnimation(Spring spring, QObject* parent = nullptr);

    // From the value now (or start) to the end, stopping a run in progress.
    void springTo(qreal from, qreal to);

protected:
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override;

private:
    Spring spring_;
};

}  // namespace TLVComponents
