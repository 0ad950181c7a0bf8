// The style kit without an application: the palette's values, the colours derived from others, the gradients'
// stops, one shared table under concurrent first use, and pixel probes of the ribbons and gradients drawn
// under a flip, as the views draw them.
#include <gtest/gtest.h>

#include <QPainter>
#include <latch>
#include <thread>
#include <vector>

#include "Vano/Look/Core/GLMStyleKit.h"
#include "tests/Vano/Look/LookTestSupport.h"

using LookTests::clearPicture;
using LookTests::pixel;

namespace {

// One row of the palette table. The accessor is a plain function pointer, so the kit is not asked
// for a colour until the loop calls it, and a row that ends at alpha takes the default tolerance.
struct ColorCase {
    const char* name;
    const QColor& (*accessor)();
    double red, green, blue, alpha;
    // One step of a 16-bit channel is 1/65535, about 0.000015, so the default leaves room for some
    // six steps of rounding and still tells 0.129 from 0.13.
    double tolerance = 1e-4;  // 16 bits a channel; a little more through hue, saturation and brightness
};

// The checks are EXPECT and not ASSERT, so a wrong colour reports all its wrong channels in one
// run. The name in the message tells which row failed, since the line number is the same for every
// caller.
void expectColor(const QColor& actual, double red, double green, double blue, double alpha, double tolerance,
                 const char* name) {
    EXPECT_NEAR(actual.redF(), red, tolerance) << name;
    EXPECT_NEAR(actual.greenF(), green, tolerance) << name;
    EXPECT_NEAR(actual.blueF(), blue, tolerance) << name;
    EXPECT_NEAR(actual.alphaF(), alpha, tolerance) << name;
}

// A painter over the picture whose user space is y-up, as the ribbons and gradients are drawn.
struct FlippedPainter {
    // Destroying the struct ends the painting, which is why the tests hold it in an inner block
    // and read pixels after it. The picture is held by pointer and must outlive it.
    explicit FlippedPainter(QImage& picture) : painter(&picture) { flipToYUp(painter, QRectF(picture.rect())); }
    QPainter painter;
};

}  // namespace

// The literals are written out here and not taken from the kit, so a changed palette value has to
// be changed here as well. Derived rows repeat their base's literals as products, and a new base
// value has to reach those too.
TEST(StyleKitPalette, EveryColourHasItsComponentsAndTheDerivedOnesFollowTheirBase) {
    // Going through hue, saturation and brightness rounds those three before the components come
    // back, so such rows get ten times the default tolerance.
    const double hsv = 1e-3;
    // Keeping hue and saturation while setting the brightness scales the components by new over
    // old brightness, the old one being the largest component. For backgroundColorDark that gives
    // 0.173 * 0.125 / 0.204 = 0.106 red and 0.110 green; for addTransferButtonPressedColor 0.357 *
    // 0.8 / 0.773 = 0.369 green. The plain products, such as 0.204 * 0.2 = 0.041, need no such
    // step and stay at the default tolerance.
    const ColorCase cases[] = {
        {"lineColor", &GLMStyleKit::lineColor, 0.657, 0.657, 0.657, 1},
        {"diskViewColor", &GLMStyleKit::diskViewColor, 0.11, 0.11, 0.129, 1},
        {"transportPaneColorTransferView", &GLMStyleKit::transportPaneColorTransferView, 0.129, 0.129, 0.153, 1},
        {"transportPaneColorDiskView", &GLMStyleKit::transportPaneColorDiskView, 0.11, 0.11, 0.129, 1},
        {"backgroundColor", &GLMStyleKit::backgroundColor, 0.173, 0.18, 0.204, 1},
        {"startButtonHighlightColor", &GLMStyleKit::startButtonHighlightColor, 0.475, 0.496, 0.525, 1},
        {"actionBackgroundColorSecond", &GLMStyleKit::actionBackgroundColorSecond, 0.129, 0.129, 0.153, 1},
        {"gradientColor", &GLMStyleKit::gradientColor, 0.197, 0.631, 1, 1},
        {"gradientColor2", &GLMStyleKit::gradientColor2, 0.172, 0.524, 0.829, 1},
        {"withGradientColor", &GLMStyleKit::withGradientColor, 1, 0.149, 0, 1},
        {"withGradientColor2", &GLMStyleKit::withGradientColor2, 0.886, 0.125, 0, 1},
        {"successGradientColor", &GLMStyleKit::successGradientColor, 0, 0.925, 0, 1},
        {"successGradientColor2", &GLMStyleKit::successGradientColor2, 0, 0.843, 0, 1},
        {"inactiveGradientColor", &GLMStyleKit::inactiveGradientColor, 1, 1, 1, 0.4},
        {"inactiveGradientColor2", &GLMStyleKit::inactiveGradientColor2, 0.528, 0.528, 0.528, 1},
        {"defaultSubGradientColor", &GLMStyleKit::defaultSubGradientColor, 0.907, 0.907, 0.907, 1},
        {"defaultSubGradientColor2", &GLMStyleKit::defaultSubGradientColor2, 0.858, 0.858, 0.858, 1},
        {"errorGradient2Color", &GLMStyleKit::errorGradient2Color, 0.996, 0.678, 0, 1},
        {"errorGradient2Color2", &GLMStyleKit::errorGradient2Color2, 0.871, 0.588, 0, 1},
        {"inactiveSubGradientColor", &GLMStyleKit::inactiveSubGradientColor, 0.764, 0.764, 0.764, 1},
        {"inactiveSubGradientColor2", &GLMStyleKit::inactiveSubGradientColor2, 0.716, 0.716, 0.716, 1},
        {"startButtonColor", &GLMStyleKit::startButtonColor, 0.26, 0.285, 0.318, 1},
        {"defaultHighlightGradientColor", &GLMStyleKit::defaultHighlightGradientColor, 0.29, 0.613, 0.907, 1},
        {"defaultHighlightGradientColor2", &GLMStyleKit::defaultHighlightGradientColor2, 0.386, 0.703, 1, 1},
        {"unlockColor", &GLMStyleKit::unlockColor, 0.86, 0.868, 0.854, 1},
        {"premiumColor", &GLMStyleKit::premiumColor, 0, 0.886, 0, 1},
        {"kingsdayColor", &GLMStyleKit::kingsdayColor, 1, 0.617, 0, 1},
        {"ribbonRedColor", &GLMStyleKit::ribbonRedColor, 0.894, 0.129, 0, 1},
        {"ribbonBlueColor", &GLMStyleKit::ribbonBlueColor, 0.189, 0.597, 0.948, 1},
        {"uIButtonBackgroundColor", &GLMStyleKit::uIButtonBackgroundColor, 0.495, 0.515, 0.55, 1},
        {"greyTextColor", &GLMStyleKit::greyTextColor, 0.699, 0.699, 0.699, 1},
        {"blueBottom", &GLMStyleKit::blueBottom, 0.303, 0.57, 0.995, 1},
        {"blueTop", &GLMStyleKit::blueTop, 0.535, 0.747, 0.982, 1},
        {"christmasColor", &GLMStyleKit::christmasColor, 1, 1, 1, 1},
        {"shadow5Color", &GLMStyleKit::shadow5Color, 0, 0, 0, 1},
        {"diskLabel", &GLMStyleKit::diskLabel, 0.176, 0.553, 0.875, 1},
        {"transportPaneShadowColor", &GLMStyleKit::transportPaneShadowColor, 0, 0, 0, 0},
        {"secondaryTextColor", &GLMStyleKit::secondaryTextColor, 0.66, 0.66, 0.66, 1},
        {"secondaryTextColorSmall", &GLMStyleKit::secondaryTextColorSmall, 0.77, 0.77, 0.77, 1},
        {"sourceVerificationGradientColor", &GLMStyleKit::sourceVerificationGradientColor, 0.451, 0.467, 0.502, 1},
        {"sourceVerificationGradientColor2", &GLMStyleKit::sourceVerificationGradientColor2, 0.405, 0.421, 0.45, 1},
        {"transportPanePresetToggleBGEnabled", &GLMStyleKit::transportPanePresetToggleBGEnabled, 0.329, 0.353, 0.4, 1},
        {"transportPanePresetSelectorLabelDisabled", &GLMStyleKit::transportPanePresetSelectorLabelDisabled, 1, 1, 1,
         0.6},
        {"transportPanePresetSelectorLabelEnabled", &GLMStyleKit::transportPanePresetSelectorLabelEnabled, 1, 1, 1, 1},
        {"white100", &GLMStyleKit::white100, 1, 1, 1, 1},
        {"white80", &GLMStyleKit::white80, 1, 1, 1, 0.8},
        {"white70", &GLMStyleKit::white70, 1, 1, 1, 0.7},
        {"white60", &GLMStyleKit::white60, 1, 1, 1, 0.6},
        {"white50", &GLMStyleKit::white50, 1, 1, 1, 0.5},
        {"white40 (the same as white20)", &GLMStyleKit::white40, 1, 1, 1, 0.2},
        {"white20", &GLMStyleKit::white20, 1, 1, 1, 0.2},
        {"white10", &GLMStyleKit::white10, 1, 1, 1, 0.1},
        {"black80", &GLMStyleKit::black80, 0, 0, 0, 0.8},
        {"formBackgroundColorDark", &GLMStyleKit::formBackgroundColorDark, 0.11, 0.11, 0.11, 1},
        {"modalBackgroundColorDark", &GLMStyleKit::modalBackgroundColorDark, 0.141, 0.141, 0.141, 1},
        {"modalBackgroundColorLight", &GLMStyleKit::modalBackgroundColorLight, 0.965, 0.965, 0.965, 1},
        {"formBackgroundColorLight", &GLMStyleKit::formBackgroundColorLight, 0.937, 0.937, 0.937, 1},
        {"neutral200", &GLMStyleKit::neutral200, 179 / 255.0, 184 / 255.0, 201 / 255.0, 0.2},
        {"neutral300", &GLMStyleKit::neutral300, 123 / 255.0, 126 / 255.0, 142 / 255.0, 1},
        {"neutral700", &GLMStyleKit::neutral700, 0.129, 0.129, 0.153, 1},
        {"neutral900", &GLMStyleKit::neutral900, 0.059, 0.059, 0.067, 0.3},
        {"tagNewColor", &GLMStyleKit::tagNewColor, 0.189, 0.597, 0.948, 1},
        {"tagBetaColor", &GLMStyleKit::tagBetaColor, 0.29, 0.314, 0.353, 1},
        {"borderGradientColor", &GLMStyleKit::borderGradientColor, 1, 1, 1, 0},
        {"borderGradientColor2", &GLMStyleKit::borderGradientColor2, 1, 1, 1, 0.15},
        {"backgroundGradientColor", &GLMStyleKit::backgroundGradientColor, 0.086, 0.086, 0.102, 1},
        {"backgroundGradientColor2", &GLMStyleKit::backgroundGradientColor2, 0.11, 0.11, 0.129, 1},
        {"blue700", &GLMStyleKit::blue700, 0, 0.467, 1, 1},
        {"blue800", &GLMStyleKit::blue800, 0.031, 0.357, 0.773, 1},
        // Derived: hue and saturation kept with brightness 0.125 scales the components by 0.125 / 0.204.
        {"backgroundColorDark", &GLMStyleKit::backgroundColorDark, 0.173 * 0.125 / 0.204, 0.18 * 0.125 / 0.204, 0.125,
         1, hsv},
        {"backgroundColorDarker", &GLMStyleKit::backgroundColorDarker, 0.173 * 0.2, 0.18 * 0.2, 0.204 * 0.2, 1},
        {"kingsdayDarkColor", &GLMStyleKit::kingsdayDarkColor, 0.9, 0.617 * 0.9, 0, 1},
        {"uIButtonBackgroundColorHighlighted", &GLMStyleKit::uIButtonBackgroundColorHighlighted, 0.495 * 0.8,
         0.515 * 0.8, 0.55 * 0.8, 1},
        {"christmasDarkColor", &GLMStyleKit::christmasDarkColor, 0.9, 0.9, 0.9, 1},
        {"transportPanePresetToggleBGDisabled", &GLMStyleKit::transportPanePresetToggleBGDisabled, 0.329, 0.353, 0.4,
         0.2},
        {"borderColor", &GLMStyleKit::borderColor, 1, 1, 1, 0.1},
        {"addTransferButtonColor", &GLMStyleKit::addTransferButtonColor, 0, 0.467, 1, 1, hsv},
        {"addTransferButtonPressedColor", &GLMStyleKit::addTransferButtonPressedColor, 0.031 * 0.8 / 0.773,
         0.357 * 0.8 / 0.773, 0.8, 1, hsv},
    };
    // Adding or removing a row means changing this number too. It counts the rows of the table,
    // not the accessors of the kit.
    EXPECT_EQ(std::size(cases), 78u);
    for (const ColorCase& c : cases) {
        // The accessor runs here, and the expectations carry on after a failure, so one run lists
        // all the rows that differ.
        expectColor(c.accessor(), c.red, c.green, c.blue, c.alpha, c.tolerance, c.name);
    }
    // This compares the stored colours exactly, where the two table rows would each allow a small
    // difference.
    EXPECT_EQ(GLMStyleKit::white40(), GLMStyleKit::white20());
}

// The expected stops are built from the palette's accessors, so this test checks which colours a
// gradient uses, where and in what order, and leaves their values to the palette test. The order
// matters: defaultGradient and backgroundGradient start from the colour whose name ends in 2,
// while the others with such a pair start from the one without it.
TEST(StyleKitPalette, GradientsHaveTheirStopsAndTheShadowItsValues) {
    using K = GLMStyleKit;
    // Covers the common case of one colour at each end. Gradients that start at 0.01 spell their
    // stops out in the table instead, because a first stop at 0.0 would not compare equal.
    const auto two = [](const QColor& a, const QColor& b) { return QGradientStops{{0.0, a}, {1.0, b}}; };
    const struct {
        const char* name;
        // Bound as a reference, so the row looks at the gradient the accessor hands out, while the
        // expected stops beside it are a list of the row's own.
        const GLMGradient& gradient;
        QGradientStops stops;
    } cases[] = {
        {"defaultGradient", K::defaultGradient(), two(K::gradientColor2(), K::gradientColor())},
        {"sourceVerificationGradient", K::sourceVerificationGradient(),
         two(K::sourceVerificationGradientColor(), K::sourceVerificationGradientColor2())},
        {"errorGradient", K::errorGradient(), two(K::withGradientColor(), K::withGradientColor2())},
        {"successGradient", K::successGradient(), two(K::successGradientColor(), K::successGradientColor2())},
        {"warningGradient", K::warningGradient(), two(K::errorGradient2Color(), K::errorGradient2Color2())},
        {"inactiveGradient", K::inactiveGradient(), two(K::inactiveGradientColor(), K::inactiveGradientColor2())},
        {"defaultSubGradient", K::defaultSubGradient(),
         two(K::defaultSubGradientColor(), K::defaultSubGradientColor2())},
        {"inactiveSubGradient", K::inactiveSubGradient(),
         two(K::inactiveSubGradientColor(), K::inactiveSubGradientColor2())},
        {"startButtonGradient (uniform)",
         K::startButtonGradient(),
         {{0.01, K::startButtonColor()}, {1.0, K::startButtonColor()}}},
        {"startButtonHighlightGradient (uniform)", K::startButtonHighlightGradient(),
         two(K::startButtonHighlightColor(), K::startButtonHighlightColor())},
        {"defaultHighlightGradient",
         K::defaultHighlightGradient(),
         {{0.01, K::defaultHighlightGradientColor()}, {1.0, K::defaultHighlightGradientColor2()}}},
        {"toolbarGradientActive", K::toolbarGradientActive(), two(K::backgroundColor(), K::backgroundColorDark())},
        {"toolbarGradientInactive", K::toolbarGradientInactive(),
         two(K::backgroundColorDark(), K::backgroundColorDarker())},
        {"kingsdayGradient", K::kingsdayGradient(), two(K::kingsdayColor(), K::kingsdayDarkColor())},
        {"christmasGradient", K::christmasGradient(), two(K::christmasColor(), K::christmasDarkColor())},
        {"borderGradient", K::borderGradient(), two(K::borderGradientColor(), K::borderGradientColor2())},
        {"backgroundGradient", K::backgroundGradient(),
         two(K::backgroundGradientColor2(), K::backgroundGradientColor())},
    };
    // The lists must match in length, positions and colours, with no tolerance, which works
    // because both sides take their colours from the same accessors.
    for (const auto& c : cases) EXPECT_EQ(c.gradient.stops(), c.stops) << c.name;

    // Half-way from blueBottom to blueTop, just below the top.
    const QGradientStops blue = K::toggleButtonBlueGradient().stops();
    // A fatal check, because the lines below index up to 2 and would read outside a shorter list.
    ASSERT_EQ(blue.size(), 3);
    EXPECT_EQ(blue[0], (QGradientStop{0.0, K::blueBottom()}));
    EXPECT_DOUBLE_EQ(blue[1].first, 0.93);
    // The middle stop is half-way in colour but not in position: (0.303 + 0.535) / 2 = 0.419 red,
    // 0.6585 green and 0.9885 blue are reached only at 0.93, so the second half of the change is
    // squeezed into the last 0.07.
    expectColor(blue[1].second, (0.303 + 0.535) / 2, (0.57 + 0.747) / 2, (0.995 + 0.982) / 2, 1, 1e-4, "middle");
    EXPECT_EQ(blue[2], (QGradientStop{1.0, K::blueTop()}));

    EXPECT_EQ(K::transportPaneShadow(), (XQShadow{0, QPointF(0, 4), K::premiumColor()}));
}

// The race for the first use is met only when this test has a process to itself, as the tests
// above use the kit too. The address comparisons hold in either case.
TEST(StyleKitPalette, OneTableIsBuiltOnceUnderConcurrentFirstUse) {
    // This process has not touched the kit yet: every thread asks at once, and all get the same objects.
    constexpr int threads = 8;
    // The count must equal the number of threads that arrive: with one more the threads would wait
    // for ever, with one fewer the last would not be held back with the rest.
    std::latch start(threads);
    // Sized before the threads start, so each thread writes its own element and no lock or growth
    // is involved. The addresses are kept as void pointers because the tables compare identity,
    // not type.
    std::vector<const void*> colours(threads), gradients(threads), shadows(threads);
    std::vector<std::thread> askers;
    for (int i = 0; i < threads; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run. The latch and the vectors are captured by reference and have to outlive the
        // threads, which the join below ensures.
        askers.emplace_back([&, i] {
            // Blocks until the last thread has arrived, so that the first calls fall as close
            // together as possible instead of one thread finishing before the next is created.
            start.arrive_and_wait();
            // A derived colour, a gradient and a shadow are asked for, so that each kind of entry
            // takes part in the race.
            colours[i] = &GLMStyleKit::backgroundColorDark();
            gradients[i] = &GLMStyleKit::toggleButtonBlueGradient();
            shadows[i] = &GLMStyleKit::transportPaneShadow();
        });
    }
    // Joining makes the threads' writes visible to the comparisons below. It is also required:
    // destroying a thread that is still joinable ends the program.
    for (std::thread& asker : askers) asker.join();
    for (int i = 1; i < threads; ++i) {
        // Comparing with element 0 is enough, since pointers equal to the same one are equal to
        // each other.
        EXPECT_EQ(colours[i], colours[0]);
        EXPECT_EQ(gradients[i], gradients[0]);
        EXPECT_EQ(shadows[i], shadows[0]);
    }
    // Two calls give one address, so callers may keep the reference; an accessor that built its
    // colour per call would fail here.
    EXPECT_EQ(&GLMStyleKit::lineColor(), &GLMStyleKit::lineColor());
    // The main thread asks after the others have ended and still gets their object, which rules
    // out a copy per thread.
    EXPECT_EQ(colours[0], &GLMStyleKit::backgroundColorDark());
}

// Geometry is judged by alpha: on a clear picture a pixel with alpha 0 was not drawn, 255 is fully
// covered and anything between is a partly covered edge.
TEST(StyleKitDrawing, InfoRibbonHasRoundedBottomSquareTopAndASnappedWidth) {
    QImage picture = clearPicture(40, 40);
    {
        FlippedPainter flipped(picture);
        // y-up frame: from (5, 5) up to (15.6, 35); the width snaps to 11, the height to 30.
        GLMStyleKit::drawInfoRibbonWithFrameWithColor(flipped.painter, QRectF(5, 5, 10.6, 29.6),
                                                      GLMStyleKit::ribbonBlueColor());
    }
    // Rows in the picture: the frame's top edge (y-up 35) is row 5, its bottom edge (y-up 5) is row 35.
    const QColor middle = pixel(picture, 10, 25);
    // The probe is in the middle of the ribbon, away from the inner shadow at the top, so the
    // plain fill colour is expected there within 3 of 255.
    EXPECT_NEAR(middle.red(), GLMStyleKit::ribbonBlueColor().red(), 3);
    EXPECT_NEAR(middle.blue(), GLMStyleKit::ribbonBlueColor().blue(), 3);
    // Snapped to 11, the ribbon covers x from 5 to 16, which is columns 5 to 15. With the
    // unsnapped edge at 15.6, column 15 would be covered for 0.6 of its width and, if antialiased,
    // not reach 255.
    EXPECT_EQ(pixel(picture, 15, 25).alpha(), 255) << "the 11th column is filled";
    EXPECT_EQ(pixel(picture, 16, 25).alpha(), 0) << "nothing beyond the snapped width";
    // Row 5 is the first one inside the frame, so a full corner pixel here leaves no room for
    // rounding at the top.
    EXPECT_EQ(pixel(picture, 5, 5).alpha(), 255) << "top corners are square";
    EXPECT_EQ(pixel(picture, 15, 5).alpha(), 255);
    // Row 34 is the last one inside, as the bottom edge is at 35. Below 128 means that less than
    // half of the corner pixel is covered.
    EXPECT_LT(pixel(picture, 5, 34).alpha(), 128) << "bottom corners are rounded";
    EXPECT_LT(pixel(picture, 15, 34).alpha(), 128);
    // The same row is full in the middle, so the low alpha at its ends comes from the corners and
    // not from a ribbon that is too short.
    EXPECT_EQ(pixel(picture, 10, 34).alpha(), 255);
    // The inner shadow falls from the top edge, darker there than in the middle.
    EXPECT_LT(pixel(picture, 10, 5).blue(), middle.blue() - 10);

    // A frame under 8 points: the arcs cross, and still something is drawn.
    QImage small = clearPicture(20, 20);
    {
        FlippedPainter flipped(small);
        // The frame is 6 by 5. The exact shape is left open here; what is required is that the
        // crossing arcs don't leave the path empty.
        GLMStyleKit::drawInfoRibbonWithFrameWithColor(flipped.painter, QRectF(2, 2, 6, 5), Qt::blue);
    }
    EXPECT_TRUE(LookTests::anyPixel(small, small.rect(), [](const QColor& c) { return c.alpha() > 0; }));
}

TEST(StyleKitDrawing, BetaRibbonIsARedTriangleWithWhiteLettersInTheirBoxesAndRedCounters) {
    constexpr int size = 200;
    QImage picture = clearPicture(size, size);
    // Opaque black makes each probe a plain colour: the ground is black, the ribbon red and the
    // letters white, with no alpha to allow for.
    picture.fill(Qt::black);
    {
        FlippedPainter flipped(picture);
        GLMStyleKit::drawBetaRibbonWithFrame(flipped.painter, QRectF(0, 0, size, size));
    }
    // The two tests leave a gap for blended edges. An equal mix of white and the palette's ribbon
    // red, about (228, 33, 0), has a green of 144 and counts as neither.
    const auto isRed = [](const QColor& c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; };
    const auto isWhite = [](const QColor& c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; };
    // Two probes near opposite corners, (188, 12) and (10, 190), tell which half of the square is
    // filled. A missing flip would swap the vertical sides and fail both.
    EXPECT_TRUE(isRed(pixel(picture, size - 12, 12))) << "right angle at the top right";
    EXPECT_EQ(pixel(picture, 10, size - 10), QColor(Qt::black)) << "nothing below the long edge";

    // Boxes as (fx from, fx to, fy from, fy to), y-up fractions of the frame.
    struct Box {
        double x0, x1, y0, y1;
        // The flip turns the upper edge y1 into the top row. The first letter's box becomes
        // columns 67 to 111 and rows 16 to 61: 0.33743 * 200 = 67.5 and 200 - 0.91709 * 200 =
        // 16.6, both cut to whole pixels. Both corner points belong to the rectangle, and grow
        // widens it on each side.
        QRect inPicture(int grow) const {
            return QRect(QPoint(int(x0 * size) - grow, int(size - y1 * size) - grow),
                         QPoint(int(x1 * size) + grow, int(size - y0 * size) + grow));
        }
        // The first counter's centre is (96, 33): 0.4808 * 200 = 96.2 across, and 200 - 0.8315 *
        // 200 = 33.7 down.
        QPoint centre() const { return QPoint(int((x0 + x1) / 2 * size), int(size - (y0 + y1) / 2 * size)); }
    };
    // The letters step down from the top left to the bottom right, following the long edge, and
    // the boxes of neighbours overlap.
    const Box letters[] = {{0.33743, 0.55936, 0.6906, 0.91709},
                           {0.46246, 0.68597, 0.56855, 0.79206},
                           {0.60659, 0.80858, 0.48535, 0.68724},
                           {0.6651, 0.87929, 0.32846, 0.54274}};
    // The first two lie inside the first letter's box and the third inside the last one's. A fill
    // that ignored the holes in the outlines would paint their centres white.
    const Box counters[] = {{0.44411, 0.51752, 0.79504, 0.86799},
                            {0.38653, 0.46889, 0.73234, 0.81451},
                            {0.76395, 0.8369, 0.42833, 0.50128}};
    for (const Box& letter : letters) {
        EXPECT_TRUE(LookTests::anyPixel(picture, letter.inPicture(0), isWhite));
    }
    for (const Box& counter : counters) {
        EXPECT_TRUE(isRed(pixel(picture, counter.centre().x(), counter.centre().y())))
            << "counter at " << counter.centre().x() << ", " << counter.centre().y();
    }
    // Every white pixel lies in a letter's box.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (!isWhite(pixel(picture, x, y))) continue;
            bool inBox = false;
            // One pixel of slack on each side takes in the cutting to whole pixels and the edges
            // of the strokes.
            for (const Box& letter : letters) inBox = inBox || letter.inPicture(1).contains(x, y);
            // Fatal, so that a misplaced letter gives one message and not one for each stray
            // pixel.
            ASSERT_TRUE(inBox) << "white at " << x << ", " << y;
        }
    }
}

TEST(StyleKitDrawing, BorderGradientAtNinetyDegreesIsBrighterAtTheTop) {
    QImage picture = clearPicture(10, 40);
    // Over opaque black the red channel is simply the white's opacity times 255.
    picture.fill(Qt::black);
    {
        FlippedPainter flipped(picture);
        // At 90 degrees the first stop, which is clear, lies at the bottom and the last at the top
        // of the y-up frame, so opacity grows towards row 0.
        GLMStyleKit::borderGradient().drawInRectAngle(flipped.painter, QRectF(0, 0, 10, 40), 90);
    }
    // Full strength would be 0.15 * 255 = 38.25. The centre of row 0 is at 39.5 / 40 of the way,
    // which gives 37.8, and the centre of row 39 at 0.5 / 40, which gives 0.5.
    EXPECT_NEAR(pixel(picture, 5, 0).red(), 38, 3) << "white at 0.15 over black at the top";
    EXPECT_LE(pixel(picture, 5, 39).red(), 2) << "clear at the bottom";
    // About 28 against 9 for an even ramp, which shows that the change runs through the height and
    // is not a step between the two ends.
    EXPECT_GT(pixel(picture, 5, 10).red(), pixel(picture, 5, 30).red());
}
