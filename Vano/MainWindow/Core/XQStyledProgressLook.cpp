/*
 * Computes a progress bar's filled share first and then picks its two colours, the completed look
 * depending on that share.
 */
#include "Vano/MainWindow/Core/XQStyledProgressLook.h"

#include <algorithm>
#include <cmath>

double XQStyledProgressLook::fractionFor(double value, double minimum, double maximum) {
    // A NaN bound or a maximum below the minimum fails the `span > 0` test; bounds so far apart
    // that the difference overflows are caught as infinite.
    const double span = maximum - minimum;
    // A bar of no span has no defined share: it stays empty rather than dividing by zero.
    if (!(span > 0) || !std::isfinite(span) || !std::isfinite(value)) return 0;
    // 30 between 20 and 60 gives 0.25; 70 is held at 1.
    return std::clamp((value - minimum) / span, 0.0, 1.0);
}

XQStyledProgressLook XQStyledProgressLook::lookFor(bool enabled, const QColor& overloadColor, double value,
                                                   double minimum, double maximum) {
    XQStyledProgressLook look;
    look.fraction = fractionFor(value, minimum, maximum);
    if (overloadColor.isValid()) {
        const QColor fill = overloadColor.toRgb();
        // A tenth of the way toward white.
        const auto lighter = [](float component) { return component + 0.1f * (1.0f - component); };
        look.fill = fill;
        // The fill keeps the overload colour's alpha while the outline is opaque. Pure red (1, 0,
        // 0) gets the outline (1, 0.1, 0.1).
        look.outline = QColor::fromRgbF(lighter(fill.redF()), lighter(fill.greenF()), lighter(fill.blueF()), 1.0f);
    } else if (!enabled) {
        look.fill = QColor::fromRgbF(0.6f, 0.6f, 0.6f);
        look.outline = QColor::fromRgbF(0.4f, 0.4f, 0.4f);
    } else if (look.fraction == 1.0) {
        // The exact comparison works because a value at or above the maximum yields exactly 1.0;
        // 99.9 of 100 is still blue.
        look.fill = QColor::fromRgbF(0.5f, 1.0f, 0.5f);
        look.outline = QColor::fromRgbF(0.2f, 0.7f, 0.3f);
    } else {
        look.fill = QColor::fromRgbF(0.5f, 0.7f, 1.0f);
        look.outline = QColor::fromRgbF(0.2f, 0.3f, 0.7f);
    }
    return look;
}
