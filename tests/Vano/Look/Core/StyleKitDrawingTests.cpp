// The style kit's panels, icons and images without an application: the fitting rule, each drawing probed
// where its arithmetic puts it, the painter left as found, bad frames and colours drawing nothing, the images
// and the refresh cache, and the shadow factory.
#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <latch>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Vano/Look/Core/GLMStyleKit.h"
#include "Vano/Look/Core/GLMStyleKitPainting.h"
#include "Vano/Look/Core/XQShadowDrawing.h"
#include "tests/Vano/Look/LookTestSupport.h"
#include "tests/Vano/Look/StyleKitDrawingTable.h"

using LookTests::clearPicture;
using LookTests::pixel;

namespace {

using K = GLMStyleKit;
using Behavior = GLMStyleKitResizingBehavior;
// These two stand in for the numbers a caller may produce by a bad division or an unset value:
// they are fed in below as frame edges, image sizes, a pixel ratio and a line width, and nothing
// should be drawn, or made, from them.
constexpr qreal kNaN = std::numeric_limits<qreal>::quiet_NaN();
constexpr qreal kInfinity = std::numeric_limits<qreal>::infinity();

// A transparent picture with the drawing in y-up space, as a view draws the kit.
QImage drawnPicture(int width, int height, const std::function<void(QPainter&)>& draw) {
    QImage picture = clearPicture(width, height);
    QPainter painter(&picture);
    // The flip comes before the drawing and spans the whole picture, so y = 0 is the bottom edge
    // of the last row. The kit's own coordinates can then be used unchanged in the callback, and
    // at() undoes the same flip when it reads a pixel back.
    flipToYUp(painter, QRectF(picture.rect()));
    draw(painter);
    return picture;
}

// The pixel holding the y-up point.
QColor at(const QImage& picture, const QPointF& point) {
    // Floor picks the cell that contains the point, and the row is counted from the top. In a 12 x
    // 12 picture the point (6, 10.5) is column 6, row 12 - 1 - 10 = 1. Both sizes are in pixels,
    // so a picture with a pixel ratio of 2 needs its points doubled first.
    return pixel(picture, int(std::floor(point.x())), picture.height() - 1 - int(std::floor(point.y())));
}

// The sizes are compared first, which keeps the loops inside both pictures. The tolerance holds
// for each channel by itself, alpha included: with 2, a difference of 2 passes and one of 3 fails.
// The pixel ratio is not compared.
bool samePixels(const QImage& a, const QImage& b, int tolerance = 0) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > tolerance || std::abs(p.green() - q.green()) > tolerance ||
                std::abs(p.blue() - q.blue()) > tolerance || std::abs(p.alpha() - q.alpha()) > tolerance)
                return false;
        }
    }
    return true;
}

// Every pixel fully transparent (premultiplied: all four channels 0).
bool isClear(const QImage& picture) {
    // The conversion makes a pixel one 32-bit word whatever format came in, so a row can be read
    // as width() words. Premultiplied colours cannot exceed their alpha, so testing the whole word
    // for 0 is the same as testing alpha for 0.
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(pixels.constScanLine(y));
        if (std::any_of(row, row + pixels.width(), [](quint32 value) { return value != 0; })) return false;
    }
    // A picture without rows gets here too, so a null image counts as clear. A test that needs an
    // image to exist has to ask for that separately.
    return true;
}

// A test on one colour together with the word printed when it fails. The text is not owned; the
// makers below pass string literals, which outlive the tables.
struct Expect {
    const char* what;
    std::function<bool(const QColor&)> test;
};
Expect clearPixel() {
    return {"clear", [](const QColor& c) { return c.alpha() == 0; }};
}
// Ten levels below 255 are still accepted, so a pixel that an antialiased edge trims by up to
// about 4 percent passes as covered.
Expect opaque() {
    return {"opaque", [](const QColor& c) { return c.alpha() >= 245; }};
}
// The lambda holds its own copy of the number because the Expect is called long after this
// function has returned. For 51, which is 0.2 of 255, alphas from 48 to 54 pass.
Expect alphaNear(int alpha) {
    return {"alpha", [alpha](const QColor& c) { return std::abs(c.alpha() - alpha) <= 3; }};
}
// Alpha is held to the same tolerance as the colours, so a probe for blue fails on
// half-transparent blue as well as on another hue. A tolerance of 1 is used where two nearby dark
// tones could be confused.
Expect colour(const QColor& expected, int tolerance = 3) {
    return {"colour", [expected, tolerance](const QColor& c) {
                return std::abs(c.red() - expected.red()) <= tolerance &&
                       std::abs(c.green() - expected.green()) <= tolerance &&
                       std::abs(c.blue() - expected.blue()) <= tolerance &&
                       std::abs(c.alpha() - expected.alpha()) <= tolerance;
            }};
}
// For pixels that an edge cuts through; both limits are included. A disc ending at 29.78 covers
// about 0.78 of the pixel starting at 29, an alpha near 199, which lies well inside 150 to 230.
Expect alphaBetween(int low, int high) {
    return {"partly covered", [low, high](const QColor& c) { return c.alpha() >= low && c.alpha() <= high; }};
}
Expect white() { return colour(Qt::white); }
Expect red() { return colour(Qt::red); }

// Points are normally given at pixel centres, such as 57.5, so that at() lands in the intended
// pixel and a rounding error cannot push it into the next one.
struct Probe {
    QPointF point;  // y-up, in the picture
    Expect expect;
};

}  // namespace

TEST(StyleKitResizing, BehavioursFitTheDesignRectangleIntoTheTarget) {
    const QRectF design(0, 0, 15, 17);
    const QRectF target(0, 0, 30, 30);
    // The scale is the smaller of 30 / 15 = 2 and 30 / 17 = 1.7647. The height then fills the
    // target and the width is 15 x 1.7647 = 26.47, which leaves (30 - 26.47) / 2 = 1.76 at either
    // side. Filling takes the larger scale, 2, giving 30 x 34 and a y of (30 - 34) / 2 = -2.
    const qreal fit = 30.0 / 17;
    const struct {
        const char* name;
        // Kept as a plain number so that values without a name in the enumeration, 7 and -1, can
        // sit in the same table; the cast is made at the call.
        int behavior;
        QRectF rect, target, expected;
    } cases[] = {
        {"aspect fit: the smaller scale, 30 / 17", 0, design, target, {(30 - 15 * fit) / 2, 0, 15 * fit, 30}},
        {"aspect fill: the larger scale, 2", 1, design, target, {0, -2, 30, 34}},
        {"stretch", 2, design, target, target},
        {"centre: the design size", 3, design, target, {7.5, 6.5, 15, 17}},
        {"behaviour 7 stretches", 7, design, target, target},
        {"behaviour -1 stretches", -1, design, target, target},
        {"the zero target gives the design back", 0, design, QRectF(0, 0, 0, 0), design},
        {"equal rectangles give the design back", 1, design, design, design},
        {"negative sizes are standardised",
         0,
         QRectF(15, 17, -15, -17),
         target,
         {(30 - 15 * fit) / 2, 0, 15 * fit, 30}},
        {"a target elsewhere", 3, design, QRectF(100, 200, 15, 7), {100, 195, 15, 17}},
        {"a design without width cannot be scaled", 0, QRectF(0, 0, 0, 17), target, QRectF(0, 0, 0, 17)},
        {"a target that is not finite", 0, design, QRectF(0, 0, kNaN, 30), design},
    };
    for (const auto& c : cases) {
        const QRectF result = GLMStyleKitResizingBehaviorApply(Behavior(c.behavior), c.rect, c.target);
        // The parts are compared one by one with a small tolerance because 30 / 17 has no exact
        // binary form. A result that is not a number fails these checks too, since no comparison
        // with it holds, so the rows with a zero width or a NaN target also prove that neither
        // leaks out.
        EXPECT_NEAR(result.x(), c.expected.x(), 1e-9) << c.name;
        EXPECT_NEAR(result.y(), c.expected.y(), 1e-9) << c.name;
        EXPECT_NEAR(result.width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(result.height(), c.expected.height(), 1e-9) << c.name;
    }
    // The rounded figures the fitting rule is known by.
    const QRectF fitted =
        GLMStyleKitResizingBehaviorApply(Behavior::GLMStyleKitResizingBehaviorAspectFit, design, target);
    EXPECT_NEAR(fitted.x(), 1.76, 0.005);
    EXPECT_NEAR(fitted.width(), 26.47, 0.005);
}

TEST(StyleKitDrawing, EachDrawingLandsWhereItsArithmeticPutsIt) {
    // The fractions times 255, rounded: 28.8 gives 29, 30.3 gives 30 and 33.15 gives 33.
    const QColor track(29, 30, 33);  // (0.113, 0.119, 0.13)
    const QColor blue(0, 0, 255);
    const struct {
        const char* name;
        // The size of the canvas, not of the frame. It is larger than the frame where a drawing
        // has to be caught outside it: the divider's frame is 100 wide, its line reaches 100 + 93
        // = 193, and so pixel 192 is covered and pixel 193 is clear.
        QSize picture;
        std::function<void(QPainter&)> draw;
        // Expected alphas follow from painting one layer over another. In the drop zone the plate
        // alone is 0.02 x 255 = 5; the stroke over it is 0.1 + 0.9 x 0.02 = 0.118, or 30; the plus
        // sign over it is 0.6 + 0.4 x 0.02 = 0.608, or 155.
        std::vector<Probe> probes;
    } cases[] = {
        {"divider: 93 points past a 100-wide frame",
         {200, 4},
         [](QPainter& p) { K::drawDividerLineWithFrame(p, QRectF(0, 0, 100, 1)); },
         {{{0.5, 0.5}, alphaNear(51)},
          {{192.5, 0.5}, alphaNear(51)},
          {{193.5, 0.5}, clearPixel()},
          {{50.5, 1.5}, clearPixel()}}},
        {"drop zone: the badge's square at (134.5, 84.5) in 300 x 200",
         {300, 200},
         [](QPainter& p) { K::drawDropZoneViewWithFrame(p, QRectF(0, 0, 300, 200)); },
         // The badge's stroke (white at 0.1) over the plate (white at 0.02); the plate alone beside it.
         {{{134.5, 100.5}, alphaNear(30)},
          {{164.5, 100.5}, alphaNear(30)},
          {{150.5, 84.5}, alphaNear(30)},
          {{150.5, 114.5}, alphaNear(30)},
          {{132.5, 100.5}, alphaNear(5)},
          {{136.5, 100.5}, alphaNear(5)},
          {{149.5, 99.5}, alphaNear(155)},  // the plus sign's crossing, white at 0.6
          {{15.5, 15.5}, clearPixel()}}},
        {"failed transfer: the red bar (0, 0, 58, 6) over the track in 100 x 6",
         {100, 6},
         [](QPainter& p) {
             // With a radius of 0 the corner pixels are full and can be probed. The bar ends on a
             // whole pixel, so 57.5 is still pure red and 58.5 is already pure track, with no
             // blended column between them.
             K::drawTransferProgressImageFailedWithFrameProgressBarTrackRadius(p, {0, 0, 100, 6}, 0);
         },
         {{{0.5, 0.5}, red()}, {{57.5, 5.5}, red()}, {{58.5, 3.5}, colour(track, 1)}, {{99.5, 0.5}, colour(track, 1)}}},
        {"eject button: the disc (0, 2.22, 29.78, 27.78) in 30 x 30, green from the top, the white mark",
         {30, 30},
         [](QPainter& p) { K::drawEjectButtonWithFrame(p, QRectF(0, 0, 30, 30)); },
         {{{14.5, 1.5}, clearPixel()},
          {{14.5, 29.5}, opaque()},
          {{0.5, 16.5}, opaque()},
          {{29.5, 16.5}, alphaBetween(150, 230)},  // the disc ends at 29.78
          {{14.5, 28.5}, colour(QColor(0, 235, 0))},
          {{5.5, 4.5}, clearPixel()},
          {{14.5, 3.5}, colour(QColor(0, 216, 0))},
          {{15.5, 18.5}, white()},
          {{15.5, 12.5}, white()}}},
        {"activity indicator: the 128-point disc at the left of a 300-wide frame",
         {300, 128},
         [blue](QPainter& p) {
             // The disc keeps to the frame's height, so its centre is (64, 64) and the clear
             // probes at x 130.5 and 200.5 lie inside the frame but past the disc. The spoke
             // points are that centre plus an offset, such as (65, 98) for (1, 34).
             K::drawActivityIndicatorWithFrameWithColorRotation(p, {0, 0, 300, 128}, blue, 0);
         },
         {{{64.5, 1.5}, opaque()},
          {{127.5, 0.5}, clearPixel()},
          {{130.5, 64.5}, clearPixel()},
          {{200.5, 64.5}, clearPixel()},
          {{65, 98}, colour(blue)},    // spoke 12, at twelve o'clock, in the colour
          {{94.3, 81}, colour(blue)},  // spoke 10
          {{65, 30}, red()},           // spoke 6
          {{98, 64}, red()},           // spoke 9
          {{30, 64}, red()}}},         // spoke 3
        {"switch knob: 19 across at the top left of a 60 x 40 frame",
         {80, 60},
         [](QPainter& p) { K::drawToggleButtonSmallKnobWithFrame(p, QRectF(10, 10, 60, 40)); },
         {{{19.5, 40.5}, white()},
          {{10.5, 40.5}, opaque()},
          {{28.5, 40.5}, opaque()},
          {{29.5, 40.5}, clearPixel()},
          {{19.5, 30.5}, clearPixel()},
          {{19.5, 49.5}, opaque()},
          {{45.5, 30.5}, clearPixel()}}},
        {"switch knob: the same 19 across in a 100 x 100 frame",
         {120, 120},
         [](QPainter& p) { K::drawToggleButtonSmallKnobWithFrame(p, QRectF(10, 10, 100, 100)); },
         {{{19.5, 100.5}, white()}, {{29.5, 100.5}, clearPixel()}, {{19.5, 90.5}, clearPixel()}}},
        {"cancel icon: the disc (0, 0, 20, 20) in a 20.4 frame, the cross at its fractions",
         {22, 22},
         [blue](QPainter& p) { K::drawIconCancelWithFrameWithColor(p, QRectF(0, 0, 20.4, 20.4), blue); },
         {{{1.5, 10.5}, colour(blue)},
          {{19.5, 10.5}, alphaBetween(200, 255)},
          {{20.5, 10.5}, clearPixel()},  // a disc 20.4 wide would cover 0.4 of this pixel
          {{10.5, 20.5}, clearPixel()},
          {{9.5, 9.5}, white()},
          {{4.5, 10.5}, colour(blue)}}},
        {"clipboard: the design size for its design frame, openings open",
         {15, 17},
         [](QPainter& p) {
             // The frame equals the design rectangle, so centring neither scales nor moves, and
             // the probes can be read directly as design coordinates.
             K::drawIconClipboardWithFrameResizingWithColor(p, {0, 0, 15, 17},
                                                            Behavior::GLMStyleKitResizingBehaviorCenter, Qt::white);
         },
         {{{1.5, 2.5}, white()}, {{7.5, 7.5}, clearPixel()}, {{7.5, 15.5}, white()}, {{14.5, 16.5}, clearPixel()}}},
        {"clipboard: aspect fit into 30 x 30 scales by 30 / 17 about (1.76, 0)",
         {30, 30},
         [](QPainter& p) {
             // The probes can be taken back to the design by subtracting 1.76 from x and dividing
             // by 1.7647. So (15, 5) is (7.5, 2.83) on the board, (15, 13.5) is (7.5, 7.65) in the
             // opening, and x 2.5 and 27.5 are 0.42 and 14.58, at the design's outer edges.
             K::drawIconClipboardWithFrameResizingWithColor(p, {0, 0, 30, 30},
                                                            Behavior::GLMStyleKitResizingBehaviorAspectFit, Qt::white);
         },
         {{{15, 5}, white()}, {{15, 13.5}, clearPixel()}, {{2.5, 15}, clearPixel()}, {{27.5, 15}, clearPixel()}}},
        {"confetti 2: the oval (3, 0, 6, 12)",
         {12, 12},
         [](QPainter& p) { K::drawConfetti2WithWithGradient(p, K::kingsdayGradient()); },
         {{{6, 6}, opaque()}, {{6, 10.5}, opaque()}, {{2.5, 6}, clearPixel()}, {{9.5, 6}, clearPixel()}}},
    };
    for (const auto& c : cases) {
        // One picture serves all the probes of its case. The checks below do not stop the test, so
        // a misplaced drawing reports every probe it misses, and the pattern of misses shows which
        // way it moved.
        const QImage picture = drawnPicture(c.picture.width(), c.picture.height(), c.draw);
        for (const Probe& probe : c.probes) {
            const QColor found = at(picture, probe.point);
            EXPECT_TRUE(probe.expect.test(found))
                << c.name << ": " << probe.expect.what << " expected at (" << probe.point.x() << ", " << probe.point.y()
                << "), found " << found.name(QColor::HexArgb).toStdString();
        }
    }
}

// The spokes are sampled at rest and again at the same points carried round by the rotation. This
// fails if the drawing turns about another point than the disc's centre, turns the other way, or
// lets the given colour reach the red spokes.
TEST(StyleKitDrawing, TheActivityIndicatorTurnsAboutItsCentreAndItsRedStaysRed) {
    const QColor blue(0, 0, 255);
    const auto indicator = [&](qreal rotation, const QColor& color) {
        return drawnPicture(128, 128, [&](QPainter& p) {
            K::drawActivityIndicatorWithFrameWithColorRotation(p, {0, 0, 128, 128}, color, rotation);
        });
    };
    const QImage upright = indicator(0, blue);
    const QImage turned = indicator(30, blue);
    // Spoke centres at rest, relative to the disc's centre: 12 and 10 in the colour, 6, 9 and 3 red.
    const QPointF centre(64, 64);
    // Measured from the centre (64, 64) in y-up space. They must lie well inside the spokes,
    // because the colours are compared below without a tolerance and a blended edge pixel would
    // differ after turning.
    const QPointF spokes[] = {{1, 34}, {30.3, 17}, {1, -34}, {34, 0}, {-34, 0}};
    QTransform by30;
    // In y-up space a positive angle turns anticlockwise: (34, 0), at three o'clock, goes to (34
    // cos 30°, 34 sin 30°) = (29.4, 17). That is next to the sampled point (30.3, 17) of spoke 10,
    // which is why the red of spoke 9 is expected there.
    by30.rotate(30);
    for (const QPointF& spoke : spokes) {
        const QColor rest = at(upright, centre + spoke);
        const QColor moved = at(turned, centre + by30.map(spoke));
        EXPECT_EQ(rest, moved) << "spoke at " << spoke.x() << ", " << spoke.y();
    }
    // The spokes are 30° apart: the red spoke 9 has come to where the coloured spoke 10 was.
    EXPECT_EQ(at(upright, centre + QPointF(30.3, 17)), blue);
    EXPECT_EQ(at(turned, centre + QPointF(30.3, 17)), QColor(Qt::red));
    // Whatever the colour, spokes 1 to 9 stay red.
    const QImage green = indicator(0, Qt::green);
    // One spoke is taken from either group: (1, -34) is spoke 6 and must ignore the green, while
    // (1, 34) is spoke 12 and must take it.
    EXPECT_EQ(at(green, centre + QPointF(1, -34)), QColor(Qt::red));
    EXPECT_EQ(at(green, centre + QPointF(1, 34)), QColor(Qt::green));
}

TEST(StyleKitDrawing, TheUpChevronIsTheDownOneTurnedAboutTheAnchor) {
    // In a 22 x 23 frame the anchor, 11 from the left and 11.5 below the top, is the frame's centre.
    const QImage down = drawnPicture(22, 23, [](QPainter& p) {
        K::drawIconDownWithFrameWithColor(p, {0, 0, 22, 23}, Qt::white);
    });
    const QImage up = drawnPicture(22, 23, [](QPainter& p) {
        K::drawIconUpWithFrameWithColor(p, {0, 0, 22, 23}, Qt::white);
    });
    // Two blank pictures would satisfy the comparison that follows, so the chevron must first be
    // shown to have been drawn.
    EXPECT_FALSE(isClear(down));
    // Mirroring both ways is a half turn about the picture's centre. It matches the turn about the
    // anchor just because this frame puts the anchor there, at (11, 11.5); in a frame of another
    // size the pictures would be shifted against each other. The tolerance of 2 absorbs rounding
    // at the slanted edges.
    EXPECT_TRUE(samePixels(up, down.mirrored(true, true), 2));
    // Shows that a half turn really changes the shape. Without this, an up icon drawn exactly like
    // the down one could pass if the shape were symmetrical.
    EXPECT_FALSE(samePixels(up, down, 2));
}

TEST(StyleKitDrawing, TheClipboardInItsDesignFrameIsTheSameForEveryBehaviour) {
    // The reference comes from the method that takes no frame and draws at the design size.
    const QImage designSize =
        drawnPicture(15, 17, [](QPainter& p) { K::drawIconClipboardWithWithColor(p, Qt::white); });
    EXPECT_FALSE(isClear(designSize));
    // With target and design equal, both scales are 1, so fitting, filling, stretching and
    // centring all come to the same rectangle. 7 is the unnamed value that stretches.
    for (const int behavior : {0, 1, 2, 3, 7}) {
        const QImage fitted = drawnPicture(15, 17, [behavior](QPainter& p) {
            K::drawIconClipboardWithFrameResizingWithColor(p, {0, 0, 15, 17}, Behavior(behavior), Qt::white);
        });
        EXPECT_TRUE(samePixels(fitted, designSize)) << "behaviour " << behavior;
    }
}

TEST(StyleKitDrawing, BundlePicturesAreTiledFromTheFrameOriginAndStripesCrossTheSubProgressBar) {
    // Two tiles side by side show the same picture.
    const QImage tiled = drawnPicture(40, 20, [](QPainter& p) { K::drawIntegrationsIconWithFrame(p, {0, 0, 40, 20}); });
    EXPECT_FALSE(isClear(tiled));
    // Compared without a tolerance: the tiles are 20 wide and start on whole pixels, so no
    // resampling can make the halves differ. A wrong tile width or origin would.
    EXPECT_TRUE(samePixels(tiled.copy(0, 0, 20, 20), tiled.copy(20, 0, 20, 20)));
    for (const auto draw :
         {&K::drawTransfersIconWithFrame, &K::drawTallyportIconWithFrame, &K::drawOrganizeIconWithFrame}) {
        // A picture that failed to load is null and draws nothing, so a blank result here is how a
        // missing resource shows up.
        EXPECT_FALSE(isClear(drawnPicture(24, 24, [draw](QPainter& p) { draw(p, {0, 0, 24, 24}); })));
    }
    // The organise picture is drawn once, clipped to its frame.
    const QImage organize = drawnPicture(40, 40, [](QPainter& p) { K::drawOrganizeIconWithFrame(p, {0, 0, 12, 40}); });
    // The strip to the right of the 12-wide frame. It covers the full height, so the y flip does
    // not matter to the rectangle.
    EXPECT_FALSE(LookTests::anyPixel(organize, QRect(12, 0, 28, 40), [](const QColor& c) { return c.alpha() > 0; }));

    // Over a plain gradient the stripes make the bar's middle row change along its length.
    const GLMGradient flat(QColor(40, 120, 40), QColor(40, 120, 40));
    const QImage bar = drawnPicture(60, 12, [&](QPainter& p) {
        K::drawSubProgressBarWithFrameWithGradientProgressBarTrackRadius(p, {0, 0, 60, 12}, flat, 0);
    });
    int lighter = 0;
    // The first column is the reference, and a column counts when its green is more than 5 levels
    // above it, which leaves rounding out. Each comparison adds 0 or 1.
    for (int x = 0; x < 60; ++x) lighter += bar.pixelColor(x, 6).green() > bar.pixelColor(0, 6).green() + 5;
    // Between 11 and 49 of the 60 columns must be lighter. A lower count would mean no stripes, a
    // higher one an overlay that covers the bar nearly everywhere.
    EXPECT_GT(lighter, 10);
    EXPECT_LT(lighter, 50);
}

TEST(StyleKitDrawing, AMissingBundlePictureIsNullAndLoggedOnce) {
    const unsigned saved = PLXLogging::logLevel();
    // The level is raised before the first request because the message is expected just once, and
    // it is put back afterwards so that later tests log as they did before.
    PLXLogging::setLogLevel(5);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(GLMPainting::bundleImageNamed(QStringLiteral("absentPicture.png")).isNull());
    EXPECT_TRUE(GLMPainting::bundleImageNamed(QStringLiteral("absentPicture.png")).isNull());
    // This also ends the capture, which has to happen before another one can be started.
    const std::string logged = testing::internal::GetCapturedStderr();
    PLXLogging::setLogLevel(saved);
    const size_t first = logged.find("absentPicture.png");
    EXPECT_NE(first, std::string::npos) << logged;
    // The second search starts one character past the first hit. If there was no hit, npos + 1
    // wraps to 0 and the whole text is searched again in vain, so a missing message fails the
    // check above and not this one too.
    EXPECT_EQ(logged.find("absentPicture.png", first + 1), std::string::npos) << "logged once: " << logged;
    // Nothing is drawn for a null picture.
    const QImage none = drawnPicture(20, 20, [](QPainter& p) {
        GLMPainting::tileImage(p, GLMPainting::rectanglePath({0, 0, 20, 20}), QImage(), {0, 0});
    });
    EXPECT_TRUE(isClear(none));
}

TEST(StyleKitDrawing, EveryDrawingLeavesThePainterAsFoundAndDrawsNothingForABadFrame) {
    // Without a graphical application the text of the tile view and the cancel icon is left out; the rest
    // draws, and the painter comes back as it was.
    const QRectF badFrames[] = {{0, 0, 0, 0},      {5, 5, -20, 20},  {5, 5, 20, -20},       {5, 5, 20, 0},
                                {kNaN, 5, 20, 20}, {5, 5, kNaN, 20}, {5, 5, kInfinity, 20}, {-kInfinity, 5, 20, 20}};
    for (const LookTests::KitDrawing& drawing : LookTests::everyKitDrawing()) {
        // The margin gives room to drawings that run past their frame, as the divider does by 93
        // points; 100 across is enough for that.
        const QSize size = drawing.frameSize.toSize() + QSize(100, 20);
        QImage picture = clearPicture(size.width(), size.height());
        QPainter painter(&picture);
        flipToYUp(painter, QRectF(picture.rect()));
        LookTests::setUnusualState(painter, QRectF(0, 0, size.width(), size.height()));
        // Taken after the flip and the state are set, so the comparison covers what the caller had
        // prepared. A drawing that changes a setting and does not restore it, or restores a
        // different value, fails under its own name.
        const LookTests::PainterStateSnapshot before(painter);
        drawing.draw(painter, QRectF(QPointF(0, 0), drawing.frameSize));
        LookTests::PainterStateSnapshot(painter).expectSameAs(before, drawing.name);
        // The painter has to let go of the picture before its pixels are read.
        painter.end();
        // The cancel icon is excused because it may be blank once its text is left out. The
        // string_view makes this a comparison of characters; two plain pointers would be compared
        // by address.
        if (std::string_view(drawing.name) != "CancelIcon") {
            EXPECT_FALSE(isClear(picture)) << drawing.name;
        }

        // A drawing without a frame parameter has no bad frame to refuse.
        if (!drawing.framed) continue;
        // Negative sizes are refused here, although the fitting rule standardises them. A new
        // picture and painter for each frame keep one leak from being blamed on the next frame.
        for (const QRectF& bad : badFrames) {
            QImage untouched = clearPicture(64, 64);
            QPainter badPainter(&untouched);
            flipToYUp(badPainter, QRectF(untouched.rect()));
            LookTests::setUnusualState(badPainter, QRectF(0, 0, 64, 64));
            const LookTests::PainterStateSnapshot beforeBad(badPainter);
            drawing.draw(badPainter, bad);
            // Checked for refused frames too: a drawing that saves the painter and then returns
            // early without restoring it would leave the picture clear and still fail here.
            LookTests::PainterStateSnapshot(badPainter).expectSameAs(beforeBad, drawing.name);
            badPainter.end();
            EXPECT_TRUE(isClear(untouched)) << drawing.name << " with a bad frame";
        }
    }
}

TEST(StyleKitDrawing, AnInvalidColourDrawsNothingOfThatColour) {
    // A default QColor is invalid, which is not the same as transparent: its channels read as
    // opaque black. A drawing that used it without asking isValid() would leave black marks.
    const QColor none;
    EXPECT_TRUE(isClear(drawnPicture(40, 40, [&](QPainter& p) {
        K::drawTagWithFrameWithColor(p, {0, 0, 40, 40}, none);
    })));
    // The line width is a good one, so the blank tile is owed to the two colours alone.
    EXPECT_TRUE(isClear(drawnPicture(40, 40, [&](QPainter& p) {
        K::drawSelectableTileWithFrameWithColorWithLineColorWithLineWidth(p, {0, 0, 40, 40}, none, none, 2);
    })));
    // The cancel icon keeps its white cross without its disc.
    const QImage cross = drawnPicture(20, 20, [&](QPainter& p) {
        K::drawIconCancelWithFrameWithColor(p, {0, 0, 20, 20}, none);
    });
    // The centre of the cross, then a point inside the disc's area but off the cross. The second
    // would be coloured if an invalid colour still filled the disc.
    EXPECT_EQ(at(cross, {9.5, 9.5}), QColor(Qt::white));
    EXPECT_TRUE(clearPixel().test(at(cross, {2.5, 10.5})));
    // A line width that is not a number strokes nothing; the fill stays.
    const QImage tile = drawnPicture(40, 40, [&](QPainter& p) {
        K::drawSelectableTileWithFrameWithColorWithLineColorWithLineWidth(p, {0, 0, 40, 40}, Qt::blue, Qt::red, kNaN);
    });
    // The blue fill has no red in it, so a single pixel with red would betray the stroke, even a
    // faint antialiased one.
    EXPECT_FALSE(LookTests::anyPixel(tile, tile.rect(), [](const QColor& c) { return c.red() > 0; }));
    EXPECT_EQ(at(tile, {20, 20}), QColor(Qt::blue));
}

TEST(StyleKitImages, AnImageIsItsDrawingInItsOwnFrame) {
    // The 20 x 20 cancel image and the drawing into (0, 0, 20, 20), pixel for pixel.
    const QImage image = K::imageOfIconCancelWithSizeWithColor({20, 20}, Qt::red);
    const QImage drawing = drawnPicture(20, 20, [](QPainter& p) {
        K::drawIconCancelWithFrameWithColor(p, {0, 0, 20, 20}, Qt::red);
    });
    EXPECT_EQ(image.size(), QSize(20, 20));
    EXPECT_TRUE(samePixels(image, drawing));

    // At a pixel ratio of 2 it has twice the pixels and the same size in points.
    const QImage sharp = K::imageOfIconCancelWithSizeWithColor({20, 20}, Qt::red, 2);
    // size() counts pixels and deviceIndependentSize() divides them by the ratio: 40 / 2 = 20.
    EXPECT_EQ(sharp.size(), QSize(40, 40));
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(20, 20));

    // Each image method wraps its own drawing.
    const QSizeF size(30, 30);
    const QRectF frame(0, 0, 30, 30);
    const QColor c = Qt::magenta;
    const GLMGradient g = K::kingsdayGradient();
    // The image is made while the table is built and the drawing runs later, in the loop. The
    // lambdas refer to the frame, colour and gradient above, which live until the test ends.
    const struct {
        const char* name;
        QImage image;
        std::function<void(QPainter&)> draw;
    } pairs[] = {
        {"DiskMenu", K::imageOfDiskMenuWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawDiskMenuWithFrameWithColor(p, frame, c); }},
        {"ButtonNotification", K::imageOfButtonNotificationWithSize(size),
         [&](QPainter& p) { K::drawButtonNotificationWithFrame(p, frame); }},
        {"ArrowRight", K::imageOfArrowRightWithSize(size), [&](QPainter& p) { K::drawArrowRightWithFrame(p, frame); }},
        {"IconOpenInFinder", K::imageOfIconOpenInFinderWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawIconOpenInFinderWithFrameWithColor(p, frame, c); }},
        {"EjectButton", K::imageOfEjectButtonWithSize(size),
         [&](QPainter& p) { K::drawEjectButtonWithFrame(p, frame); }},
        {"IconPlay", K::imageOfIconPlayWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawIconPlayWithFrameWithColor(p, frame, c); }},
        {"IconDown", K::imageOfIconDownWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawIconDownWithFrameWithColor(p, frame, c); }},
        {"IconEject", K::imageOfIconEjectWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawIconEjectWithFrameWithColor(p, frame, c); }},
        {"Quicklook", K::imageOfQuicklookWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawQuicklookWithFrameWithColor(p, frame, c); }},
        {"EjectButtonBusy", K::imageOfEjectButtonBusyWithSize(size),
         [&](QPainter& p) { K::drawEjectButtonBusyWithFrame(p, frame); }},
        {"CancelButton", K::imageOfCancelButtonWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawCancelButtonWithFrameWithColor(p, frame, c); }},
        {"TallyportImg", K::imageOfTallyportImgWithSize(size),
         [&](QPainter& p) { K::drawTallyportImgWithFrame(p, frame); }},
        {"EjectButtonStillBusy", K::imageOfEjectButtonStillBusyWithSize(size),
         [&](QPainter& p) { K::drawEjectButtonStillBusyWithFrame(p, frame); }},
        {"DiscloseButtonOld", K::imageOfDiscloseButtonOldWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawDiscloseButtonOldWithFrameWithColor(p, frame, c); }},
        {"IconUp", K::imageOfIconUpWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawIconUpWithFrameWithColor(p, frame, c); }},
        {"TransportAddButton", K::imageOfTransportAddButtonWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawTransportAddButtonWithFrameWithColor(p, frame, c); }},
        {"TransportCancelButton", K::imageOfTransportCancelButtonWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawTransportCancelButtonWithFrameWithColor(p, frame, c); }},
        {"CancelIcon", K::imageOfCancelIconWithSize(size), [&](QPainter& p) { K::drawCancelIconWithFrame(p, frame); }},
        {"IntegrationsIcon", K::imageOfIntegrationsIconWithSize(size),
         [&](QPainter& p) { K::drawIntegrationsIconWithFrame(p, frame); }},
        {"TransfersIcon", K::imageOfTransfersIconWithSize(size),
         [&](QPainter& p) { K::drawTransfersIconWithFrame(p, frame); }},
        {"IconRedo", K::imageOfIconRedoWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawIconRedoWithFrameWithColor(p, frame, c); }},
        {"OrganizeIcon", K::imageOfOrganizeIconWithSize(size),
         [&](QPainter& p) { K::drawOrganizeIconWithFrame(p, frame); }},
        {"OrganizeEditIcon", K::imageOfOrganizeEditIconWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawOrganizeEditIconWithFrameWithColor(p, frame, c); }},
        {"TallyportIcon", K::imageOfTallyportIconWithSize(size),
         [&](QPainter& p) { K::drawTallyportIconWithFrame(p, frame); }},
        {"IconDownSmall", K::imageOfIconDownSmallWithSizeWithColor(size, c),
         [&](QPainter& p) { K::drawIconDownSmallWithFrameWithColor(p, frame, c); }},
        {"PinIconOn", K::imageOfPinIconOnWithSize(size), [&](QPainter& p) { K::drawPinIconOnWithFrame(p, frame); }},
        {"PinIconOff", K::imageOfPinIconOffWithSize(size), [&](QPainter& p) { K::drawPinIconOffWithFrame(p, frame); }},
        {"InfoIcon", K::imageOfInfoIconWithSize(size), [&](QPainter& p) { K::drawInfoIconWithFrame(p, frame); }},
        {"Confetti1", K::imageOfConfetti1WithWithGradient(g),
         [&](QPainter& p) { K::drawConfetti1WithWithGradient(p, g); }},
        {"Confetti2", K::imageOfConfetti2WithWithGradient(g),
         [&](QPainter& p) { K::drawConfetti2WithWithGradient(p, g); }},
        {"Confetti3", K::imageOfConfetti3WithWithGradient(g),
         [&](QPainter& p) { K::drawConfetti3WithWithGradient(p, g); }},
    };
    for (const auto& pair : pairs) {
        // The canvas takes its size from the image, because the confetti methods have no size
        // parameter. The pixel ratio is left at its default, as for the 20 x 20 image above, so
        // pixels and points coincide. A method that wraps a neighbour's drawing fails under its
        // own name.
        const QImage expected = drawnPicture(pair.image.width(), pair.image.height(), pair.draw);
        EXPECT_TRUE(samePixels(pair.image, expected)) << pair.name;
    }
    EXPECT_EQ(K::imageOfConfetti2WithWithGradient(K::defaultGradient()).size(), QSize(12, 12));
}

TEST(StyleKitImages, EqualRequestsGiveDistinctImagesAndBadSizesGiveNone) {
    const QImage first = K::imageOfIconPlayWithSizeWithColor({16, 16}, Qt::white);
    const QImage second = K::imageOfIconPlayWithSizeWithColor({16, 16}, Qt::white);
    // Copies of one QImage share their data and their cache key, so different keys show that the
    // second request was not answered with the first image. The contents must still be equal.
    EXPECT_NE(first.cacheKey(), second.cacheKey());
    EXPECT_EQ(first, second);

    // The sizes cover zero, negative, not a number, infinite and too large. The limit is on
    // pixels, not points: 8193 is one too many at ratio 1, and 5000 points at ratio 2 fail because
    // they would need 10000 pixels.
    const struct {
        QSizeF size;
        qreal ratio;
    } bad[] = {{{0, 0}, 1},          {{0, 16}, 1},          {{-16, 16}, 1},  {{kNaN, 16}, 1},
               {{16, kInfinity}, 1}, {{100000, 100000}, 1}, {{8193, 10}, 1}, {{5000, 10}, 2},
               {{16, 16}, 0},        {{16, 16}, -1},        {{16, 16}, kNaN}};
    for (const auto& b : bad) {
        EXPECT_TRUE(K::imageOfIconPlayWithSizeWithColor(b.size, Qt::white, b.ratio).isNull())
            << b.size.width() << " x " << b.size.height() << " at " << b.ratio;
    }
    // This method has a fixed size, which leaves the ratio as the input that can be bad.
    EXPECT_TRUE(K::imageOfConfetti1WithWithGradient(K::defaultGradient(), kNaN).isNull());
    // The largest side still accepted; with 8193 above it pins the limit from both sides.
    EXPECT_FALSE(K::imageOfIconPlayWithSizeWithColor({8192, 1}, Qt::white).isNull());
}

TEST(StyleKitImages, EachRefreshImageIsMadeOnceWhenEightThreadsAskFirst) {
    constexpr int threads = 8;
    using Accessor = const QImage& (*)();
    const Accessor accessors[] = {&K::imageOfRefreshIcon, &K::imageOfRefreshIconDisabled, &K::imageOfRefreshIconDark,
                                  &K::imageOfRefreshIconDisabledDark};
    // No thread passes the latch until all eight have arrived, so their first calls overlap as
    // closely as possible. The overlap tests the making of the images provided nothing earlier in
    // the process has asked for them.
    std::latch start(threads);
    // The outer vector has its full size before a thread starts and is not resized later. Each
    // thread appends to its own entry, so no lock is needed.
    std::vector<std::vector<const QImage*>> seen(threads);
    std::vector<std::thread> askers;
    for (int i = 0; i < threads; ++i) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        askers.emplace_back([&, i] {
            start.arrive_and_wait();
            for (const Accessor accessor : accessors) seen[i].push_back(&accessor());
        });
    }
    // The joins must come before the results are read: they end the writing and make it visible to
    // this thread.
    for (std::thread& asker : askers) asker.join();
    for (int i = 1; i < threads; ++i) EXPECT_EQ(seen[i], seen[0]);

    // Kept in the order of the accessors, since one index picks the image and the drawing it is
    // compared with.
    const std::function<void(QPainter&)> draws[] = {&K::drawRefreshIcon, &K::drawRefreshIconDisabled,
                                                    &K::drawRefreshIconDark, &K::drawRefreshIconDisabledDark};
    for (int i = 0; i < 4; ++i) {
        const QImage& image = accessors[i]();
        EXPECT_EQ(&image, seen[0][size_t(i)]);
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(37, 35));
        EXPECT_EQ(image.devicePixelRatio(), 2);
        // 37 x 35 points at ratio 2 are 74 x 70 pixels. The ratio is set before the painter is
        // made, so the painter works in points and the flip takes 37 x 35. The fill is needed
        // because a new QImage holds undefined pixels.
        QImage expected(74, 70, QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(2);
        expected.fill(Qt::transparent);
        {
            // The inner block ends the painter before the picture is compared.
            QPainter painter(&expected);
            flipToYUp(painter, QRectF(0, 0, 37, 35));
            draws[i](painter);
        }
        EXPECT_TRUE(samePixels(image, expected)) << i;
    }
    // The dark icon's colour: the grey's brightness with a touch of saturation, its hue taken as 0.
    // The point is inside the lower arrow's ring, under the centre.
    const QColor dark = at(K::imageOfRefreshIconDark(), {18.5 * 2, 6.8 * 2});
    // Full alpha shows that the probe hit solid colour; on an edge pixel the figures below would
    // be unreliable. The point doubled is (37, 13.6), which at() reads as column 37, row 70 - 1 -
    // 13 = 56.
    EXPECT_EQ(dark.alpha(), 255);
    // A brightness of 0.723 is a red of about 184, and a saturation of 0.029 puts green and blue
    // about 5 levels lower. One level of 255 moves the saturation by about 1 / 184 = 0.0054, so
    // the tolerance of 0.006 allows for 8-bit rounding and little more.
    EXPECT_NEAR(dark.valueF(), 0.723, 0.005);
    EXPECT_NEAR(dark.hsvSaturationF(), 0.029, 0.006);
    EXPECT_GT(dark.red(), dark.green()) << "hue 0 is red";
    EXPECT_EQ(dark.green(), dark.blue());
}

TEST(StyleKitShadow, AShadowReportsItsValuesAndDrawsAsDrawShadowDoes) {
    const QColor colour(10, 20, 30, 200);
    const XQShadow shadow = K::shadowWithColorOffsetBlurRadius(colour, QSizeF(2, -2), 3);
    EXPECT_EQ(shadow.color, colour);
    // The offset goes in as a size and comes out as a point with the same signs; a negative height
    // is not flipped.
    EXPECT_EQ(shadow.offset, QPointF(2, -2));
    EXPECT_EQ(shadow.blurRadius, 3);

    // All three fields start with values other than the wanted ones, so a field the initialiser
    // failed to set would show in the comparison. The returned reference must be the object passed
    // in, not a copy.
    XQShadow reused{9, QPointF(5, 5), Qt::red};
    EXPECT_EQ(&K::initWithColorOffsetBlurRadius(reused, colour, QSizeF(2, -2), 3), &reused);
    EXPECT_EQ(reused, shadow);

    const auto shadowed = [](const XQShadow& s) {
        QImage picture = clearPicture(40, 40);
        QPainter painter(&picture);
        // The painter is not flipped here; both pictures are made the same way, so the direction
        // of the offset cancels out. The 10 points around the square leave room for an offset of 2
        // and a blur of 3.
        drawShadow(painter, QRectF(10, 10, 20, 20), s, [](QPainter& p) { p.drawRect(QRectF(10, 10, 20, 20)); });
        return picture;
    };
    const QImage made = shadowed(shadow);
    EXPECT_FALSE(isClear(made));
    // The same shadow written out field by field has to give an identical picture. The check
    // before it rules out two blank pictures being equal.
    EXPECT_EQ(made, shadowed(XQShadow{3, QPointF(2, -2), colour}));
}
