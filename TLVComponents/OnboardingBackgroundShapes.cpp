/*
 * Turns fixed tables of fractional points into closed painter paths, and pairs each outline with
 * the values for placing and painting it. The three path functions differ only in their tables;
 * one helper scales the points and joins them up. The layer table holds pointers to those
 * functions rather than finished paths, so a path is built when the caller runs the function with
 * a rectangle, normally one of the layer's frame size.
 */
#include "TLVComponents/OnboardingBackgroundShapes.h"

#include <initializer_list>
#include <variant>

namespace TLVComponents {
namespace {

// Points as fractions of the width and height.
struct Line {
    // Only the end is stored: the segment starts wherever the path has got to, so reordering a
    // list changes the shapes.
    QPointF to;
};
struct Curve {
    QPointF control1, control2, to;
};
using Segment = std::variant<Line, Curve>;

// The rectangle's position is not used, only its size. With vector1's frame of 489.12515 by
// 277.34741, the start (0.04996, 2.70398) lands at about (24.4, 749.9), far below the frame's
// bottom edge.
QPainterPath outline(const QRectF& rect, QPointF start, std::initializer_list<Segment> segments) {
    const qreal width = rect.width(), height = rect.height();
    const auto at = [&](QPointF factor) { return QPointF(factor.x() * width, factor.y() * height); };
    QPainterPath path(at(start));
    for (const Segment& segment : segments) {
        if (const auto* line = std::get_if<Line>(&segment)) {
            path.lineTo(at(line->to));
        } else {
            // Whatever is not a Line is taken as a Curve; a third kind of segment without its own
            // branch would make std::get throw.
            const Curve& curve = std::get<Curve>(segment);
            path.cubicTo(at(curve.control1), at(curve.control2), at(curve.to));
        }
    }
    // The last segment must already end at the start, or this adds a straight edge across the gap.
    path.closeSubpath();
    return path;
}

}  // namespace

// Each outline ends where it starts, and each curve leaves an end point in the direction the one before arrived,
// so the blobs have no corners but where the straight edge meets its curves along one tangent.
QPainterPath vector1Path(const QRectF& rect) {
    // At the joint (0.52, 0.90) the outline arrives by (0.13151, 0.13694) and leaves by (0.17702,
    // 0.18433), the same direction about 1.35 times as long. Moving just one of the two control
    // points would put a corner there.
    return outline(rect, {0.04996, 2.70398},
                   {
                       Curve{{-0.09537, 3.20789}, {-0.38451, 3.03835}, {-0.40466, 3.11312}},
                       Curve{{-0.42912, 3.20389}, {-0.48372, 2.96259}, {-0.50000, 2.87000}},
                       Curve{{-0.53566, 2.66720}, {-0.54763, 2.50592}, {-0.54763, 2.30000}},
                       Curve{{-0.54763, 1.96198}, {-0.47507, 1.69783}, {-0.36000, 1.38000}},
                       Curve{{-0.26796, 1.12577}, {-0.25038, 0.73218}, {0.02000, 0.73218}},
                       Curve{{0.20987, 0.73218}, {0.38849, 0.76306}, {0.52000, 0.90000}},
                       Curve{{0.69702, 1.08433}, {0.80539, 1.29444}, {0.80539, 1.55000}},
                       Curve{{0.80539, 1.80026}, {0.75707, 2.01061}, {0.62000, 2.22000}},
                       Curve{{0.47256, 2.44523}, {0.12456, 2.44532}, {0.04996, 2.70398}},
                   });
}

QPainterPath vector2Path(const QRectF& rect) {
    // The straight segment is the blob's lowest edge: in a 611.3645 by 168.2379 frame it runs from
    // x 122.3 to 428.0 at y 469.0.
    return outline(rect, {-0.18358, 1.99308},
                   {
                       Curve{{-0.14573, 2.30848}, {-0.11766, 2.78773}, {0.20000, 2.78773}},
                       Line{{0.70000, 2.78773}},
                       Curve{{0.95883, 2.78773}, {1.22825, 2.55883}, {1.22825, 2.30000}},
                       Curve{{1.22825, 2.02853}, {1.20775, 1.81525}, {1.15000, 1.55000}},
                       Curve{{1.09962, 1.31859}, {1.04671, 1.13608}, {0.93000, 0.93000}},
                       Curve{{0.84451, 0.77905}, {0.77348, 0.57884}, {0.60000, 0.57884}},
                       Curve{{0.47682, 0.57884}, {0.37924, 0.62703}, {0.28000, 0.70000}},
                       Curve{{0.15667, 0.79068}, {0.08048, 0.88979}, {0.00000, 1.02000}},
                       Curve{{-0.10392, 1.18813}, {-0.22684, 1.32234}, {-0.22684, 1.52000}},
                       Curve{{-0.22684, 1.69102}, {-0.20396, 1.82328}, {-0.18358, 1.99308}},
                   });
}

QPainterPath vector3Path(const QRectF& rect) {
    // Here the straight segment is the top edge, at y 134.9 in the same frame.
    return outline(rect, {-0.20093, 1.17105},
                   {
                       Curve{{-0.10591, 1.02275}, {-0.05613, 0.80175}, {0.12000, 0.80175}},
                       Line{{0.62000, 0.80175}},
                       Curve{{0.78715, 0.80175}, {0.93761, 0.83616}, {1.06000, 0.95000}},
                       Curve{{1.20819, 1.08783}, {1.31697, 1.24762}, {1.31697, 1.45000}},
                       Curve{{1.31697, 1.67675}, {1.27582, 1.86506}, {1.16000, 2.06000}},
                       Curve{{1.04441, 2.25455}, {0.92630, 2.48841}, {0.70000, 2.48841}},
                       Curve{{0.51416, 2.48841}, {0.37045, 2.43406}, {0.20000, 2.36000}},
                       Curve{{0.02780, 2.28518}, {-0.12125, 2.22543}, {-0.24000, 2.08000}},
                       Curve{{-0.35122, 1.94380}, {-0.40428, 1.79584}, {-0.40428, 1.62000}},
                       Curve{{-0.40428, 1.44257}, {-0.29665, 1.32044}, {-0.20093, 1.17105}},
                   });
}

const std::array<OnboardingBackgroundLayer, 3>& TessoryOnboardingBackgroundLayout::layers() {
    // Built on the first call and kept, so the reference returned stays valid. Centred on the
    // canvas and then offset, the first frame has its top-left corner at about (-12.1, 274.8).
    static const std::array<OnboardingBackgroundLayer, 3> table{{
        {vector1Path, {40, 150}, {489.12515, 277.34741}, QColor::fromRgbF(0.75f, 0.11f, 0.43f), 50.5},
        {vector2Path, {200, 120}, {611.3645, 168.2379}, QColor::fromRgbF(0.07f, 0.79f, 0.95f), 50.5},
        {vector3Path, {40, 190}, {611.3645, 168.2379}, QColor::fromRgbF(0.07f, 0.79f, 0.95f), 50.5},
    }};
    return table;
}

}  // namespace TLVComponents
