// The rectangle arithmetic of the look, with no application: aspect fit, pixel alignment, the slider's knob.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Vano/Look/Core/XQDrawingGeometry.h"
#include "tests/Vano/Look/LookTestSupport.h"

namespace {

bool isFinite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

}  // namespace

TEST(AspectFit, FitsAndCentresAndNeverGivesNotANumber) {
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const struct {
        QSizeF content;
        QRectF bounds;
        QRectF fitted;
    } cases[] = {
        // A wide image takes the bounds' width, a tall one their height.
        {QSizeF(100, 50), QRectF(0, 0, 40, 40), QRectF(0, 10, 40, 20)},
        {QSizeF(50, 100), QRectF(0, 0, 40, 40), QRectF(10, 0, 20, 40)},
        // Equal proportions take the height branch and fill the bounds.
        {QSizeF(30, 30), QRectF(0, 0, 40, 40), QRectF(0, 0, 40, 40)},
        {QSizeF(32, 16), QRectF(25, 3, 175, 16), QRectF(96.5, 3, 32, 16)},
        // Nothing to draw: an empty rectangle at the bounds' centre.
        {QSizeF(0, 0), QRectF(0, 0, 40, 40), QRectF(20, 20, 0, 0)},
        {QSizeF(0, 10), QRectF(0, 0, 40, 40), QRectF(20, 20, 0, 0)},
        {QSizeF(10, 0), QRectF(0, 0, 40, 40), QRectF(20, 20, 0, 0)},
        {QSizeF(10, 10), QRectF(0, 0, 0, 40), QRectF(0, 20, 0, 0)},
        {QSizeF(nan, 10), QRectF(0, 0, 40, 40), QRectF(20, 20, 0, 0)},
        {QSizeF(10, 10), QRectF(0, 0, nan, 40), QRectF(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        const QRectF fitted = resizedRectForContentInBounds(c.content, c.bounds);
        EXPECT_EQ(fitted, c.fitted) << c.content.width() << " x " << c.content.height();
        EXPECT_TRUE(isFinite(fitted));
        EXPECT_EQ(hasDrawableArea(fitted), !c.fitted.isEmpty());
    }
}

TEST(PixelAlignment, SnapsEdgesThenMovesHalfAPixelByFlippedness) {
    const struct {
        QRectF rect;
        XQAlignmentOptions options;
        bool flipped;
        QRectF aligned;
    } cases[] = {
        // All edges inwards: x 0.3 -> 1, right 10.3 -> 10, y 0.3 -> 1, bottom 3.3 -> 3; then half a pixel.
        {QRectF(0.3, 0.3, 10, 3), kXQAlignAllEdgesInward, true, QRectF(1.5, 1.5, 9, 2)},
        {QRectF(0.3, 0.3, 10, 3), kXQAlignAllEdgesInward, false, QRectF(1.5, 0.5, 9, 2)},
        {QRectF(0.3, 0.3, 10, 3),
         XQAlignmentOption::alignMinXOutward | XQAlignmentOption::alignMinYOutward |
             XQAlignmentOption::alignMaxXOutward | XQAlignmentOption::alignMaxYOutward,
         true, QRectF(0.5, 0.5, 11, 4)},
        {QRectF(0.5, 0.4, 10, 3),
         XQAlignmentOption::alignMinXNearest | XQAlignmentOption::alignMinYNearest |
             XQAlignmentOption::alignMaxXNearest | XQAlignmentOption::alignMaxYNearest,
         true, QRectF(1.5, 0.5, 10, 3)},
        // Thinner than a pixel, inwards: the edges cross and the height stays 0.
        {QRectF(0.2, 0.2, 5, 0.5), kXQAlignAllEdgesInward, true, QRectF(1.5, 1.5, 4, 0)},
        // No option: only the half-pixel move.
        {QRectF(0.3, 0.3, 10, 3), XQAlignmentOptions(), true, QRectF(0.8, 0.8, 10, 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(alignRectForDrawing(c.rect, c.options, c.flipped), c.aligned)
            << "options " << c.options.toInt() << (c.flipped ? " flipped" : " unflipped");
    }
    EXPECT_EQ(kXQAlignAllEdgesInward.toInt(), 15u);
}

TEST(StyledSliderGeometry, KnobIsTenByFifteenCentredAndTheBarThreeHigh) {
    EXPECT_EQ(styledSliderKnobRect(QRectF(0, 0, 21, 21)), QRectF(5.5, 3, 10, 15));
    EXPECT_EQ(styledSliderKnobRect(QRectF(100, 40, 21, 21)), QRectF(105.5, 43, 10, 15));
    // A track 10 high and 100 wide: 1 point in at each end, 3 high in the middle.
    EXPECT_EQ(styledSliderBarRect(QRectF(0, 0, 100, 10)), QRectF(1, 3.5, 98, 3));
    EXPECT_EQ(alignRectForDrawing(styledSliderBarRect(QRectF(0, 0, 100, 10)), kXQAlignAllEdgesInward),
              QRectF(1.5, 4.5, 98, 2));
}
