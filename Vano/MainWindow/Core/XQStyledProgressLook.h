// How a styled progress bar looks: the share of its bar that is filled, and its fill and outline colours, which
// say whether it runs, is complete, is disabled or carries an overload colour (a failed conversion's).
#pragma once

#include <QColor>

struct XQStyledProgressLook {
    double fraction = 0;
    QColor fill;
    QColor outline;

    // (value - minimum) / (maximum - minimum), held within 0 to 1; equal bounds fill nothing.
    static double fractionFor(double value, double minimum, double maximum);
    // An overload colour wins, then a disabled bar is grey; an enabled one is green when exactly full, else blue.
    static XQStyledProgressLook lookFor(bool enabled, const QColor& overloadColor, double value, double minimum,
                                        double maximum);
};
