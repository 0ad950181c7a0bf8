// The window-centring geometry, without a window.
#include <gtest/gtest.h>

#include <optional>

#include "Vano/Look/Core/XQWindowGeometry.h"

TEST(WindowGeometry, CentresInTheVisibleFrameAndShrinksOnlyMuchLargerWindows) {
    const QRectF visible(0, 25, 1440, 850);
    const struct {
        QRectF window;
        std::optional<QRectF> screen;
        QRectF centred;
    } cases[] = {
        {QRectF(5, 5, 400, 300), visible, QRectF(520, 300, 400, 300)},
        // Up to 20 points larger keeps its size (and overhangs evenly).
        {QRectF(0, 0, 1460, 870), visible, QRectF(-10, 15, 1460, 870)},
        // More than 20 points larger shrinks to 20 less than the visible frame.
        {QRectF(0, 0, 1461, 300), visible, QRectF(10, 300, 1420, 300)},
        {QRectF(0, 0, 600, 2000), visible, QRectF(420, 35, 600, 830)},
        // On no screen the window stays where it is.
        {QRectF(7, 9, 600, 400), std::nullopt, QRectF(7, 9, 600, 400)},
    };
    for (const auto& c : cases) EXPECT_EQ(centerWindowNiceFrame(c.window, c.screen), c.centred) << c.window.width();
}
