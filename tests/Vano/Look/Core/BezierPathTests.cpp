// The look's outlines with no application: triangles, the closing rule of the path handed on, and the inside
// stroke, inner shadow and blur, probed on pictures.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "Vano/Look/Core/XQBezierPath.h"
#include "tests/Vano/Look/LookTestSupport.h"

using LookTests::clearPicture;
using LookTests::pixel;

namespace {

using Type = XQBezierPath::ElementType;

QList<QPointF> pointsOf(const XQBezierPath& path) {
    QList<QPointF> points;
    for (const auto& element : path.elements()) points << element.point;
    return points;
}

// The elements of a QPainterPath as (type, x, y).
struct PainterElement {
    QPainterPath::ElementType type;
    QPointF point;
    bool operator==(const PainterElement&) const = default;
};
QList<PainterElement> elementsOf(const QPainterPath& path) {
    QList<PainterElement> elements;
    for (int i = 0; i < path.elementCount(); ++i) elements.append({path.elementAt(i).type, path.elementAt(i)});
    return elements;
}
constexpr auto M = QPainterPath::MoveToElement;
constexpr auto L = QPainterPath::LineToElement;

}  // namespace

TEST(TrianglePath, BaseOnTheEdgeApexMidOppositeLeftOpen) {
    const QRectF r(2, 4, 10, 6);
    const struct {
        XQRectEdge edge;
        QList<QPointF> points;
    } cases[] = {
        {XQRectEdge::minX, {{2, 4}, {2, 10}, {12, 7}}},
        {XQRectEdge::minY, {{2, 4}, {12, 4}, {7, 10}}},
        {XQRectEdge::maxX, {{12, 4}, {12, 10}, {2, 7}}},
        {XQRectEdge::maxY, {{2, 10}, {12, 10}, {7, 4}}},
    };
    for (const auto& c : cases) {
        const XQBezierPath triangle = XQBezierPath::triangleInRect(r, c.edge);
        EXPECT_EQ(pointsOf(triangle), c.points) << int(c.edge);
        ASSERT_EQ(triangle.elements().size(), 3);
        EXPECT_EQ(triangle.elements()[0].type, Type::moveTo);
        EXPECT_EQ(triangle.elements()[1].type, Type::lineTo);
        EXPECT_EQ(triangle.elements()[2].type, Type::lineTo);
    }
    EXPECT_EQ(pointsOf(XQBezierPath::triangleInRect(QRectF(0, 0, 10, 10), XQRectEdge::minY)),
              (QList<QPointF>{{0, 0}, {10, 0}, {5, 10}}));
    EXPECT_TRUE(XQBezierPath::triangleInRect(r, static_cast<XQRectEdge>(4)).isEmpty());
    EXPECT_TRUE(XQBezierPath::triangleInRect(r, static_cast<XQRectEdge>(-1)).isEmpty());
}

TEST(QuartzPath, ClosesOnlyALastSubpathLeftOpen) {
    EXPECT_FALSE(XQBezierPath().quartzPath().has_value());

    XQBezierPath oneMove;
    oneMove.moveTo({3, 4});
    EXPECT_EQ(elementsOf(*oneMove.quartzPath()), (QList<PainterElement>{{M, {3, 4}}}));

    // Ends with a close: closed once, as given.
    XQBezierPath closed;
    closed.moveTo({0, 0});
    closed.lineTo({10, 0});
    closed.lineTo({10, 10});
    closed.closePath();
    const QList<PainterElement> closedOnce{{M, {0, 0}}, {L, {10, 0}}, {L, {10, 10}}, {L, {0, 0}}};
    EXPECT_EQ(elementsOf(*closed.quartzPath()), closedOnce);

    // Left open: the last subpath is closed; an earlier open one stays open.
    XQBezierPath open;
    open.moveTo({20, 20});
    open.lineTo({30, 20});
    open.moveTo({0, 0});
    open.lineTo({10, 0});
    open.curveTo({10, 10}, {12, 2}, {12, 8});
    const QList<PainterElement> opened = elementsOf(*open.quartzPath());
    ASSERT_EQ(opened.size(), 8);  // move, line, move, line, curve (three elements), the closing line
    EXPECT_EQ(opened.first(), (PainterElement{M, {20, 20}}));
    EXPECT_EQ(opened[1], (PainterElement{L, {30, 20}}));
    EXPECT_EQ(opened.last(), (PainterElement{L, {0, 0}}));
    EXPECT_EQ(elementsOf(open.painterPath()).size(), 7);

    // A move after a close draws nothing, so nothing is left to close.
    XQBezierPath moveAfterClose = closed;
    moveAfterClose.moveTo({50, 50});
    const QList<PainterElement> closedThenMoved = closedOnce + QList<PainterElement>{{M, {50, 50}}};
    EXPECT_EQ(elementsOf(*moveAfterClose.quartzPath()), closedThenMoved);
}

TEST(PathDrawing, InsideStrokeInnerShadowAndBlurStayWhereTheySay) {
    // A 1-point inside stroke of a 20 x 20 square: the pixels along the inside of its edges, nothing outside,
    // nothing further in; the painter and the path as they were.
    {
        QImage picture = clearPicture(40, 40);
        XQBezierPath square = XQBezierPath::rect(QRectF(10, 10, 20, 20));
        QPainter painter(&picture);
        painter.setPen(QPen(Qt::red, 7));
        square.strokeInside(painter);
        EXPECT_EQ(painter.pen().widthF(), 7);
        EXPECT_FALSE(painter.hasClipping());
        painter.end();
        EXPECT_EQ(square.lineWidth(), 1);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
                const bool onEdge = inside && (x == 10 || x == 29 || y == 10 || y == 29);
                EXPECT_EQ(pixel(picture, x, y).alpha(), onEdge ? 255 : 0) << x << ", " << y;
            }
        }
    }
    // A circle, antialiased, and a clip rectangle: no pixel wholly beyond the outline or outside the rectangle.
    {
        QImage picture = clearPicture(60, 60);
        QPainterPath outline;
        outline.addEllipse(QRectF(10, 10, 40, 40));
        const XQBezierPath circle = XQBezierPath::fromPainterPath(outline);
        ASSERT_EQ(circle.painterPath(), outline);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::blue, 1));
        circle.strokeInsideWithinRect(painter, QRectF(0, 0, 60, 30));
        painter.end();
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 60; ++x) {
                const qreal distance = std::hypot(x + 0.5 - 30, y + 0.5 - 30);
                if (distance > 20 + M_SQRT1_2 || y >= 30 || distance < 18) {
                    EXPECT_EQ(pixel(picture, x, y).alpha(), 0) << x << ", " << y;
                }
            }
        }
        EXPECT_GT(pixel(picture, 30, 10).alpha(), 0);
    }
    // An inner shadow with its offset 3 points down (y upwards, as written): the top rows inside are dark,
    // the bottom ones and everything outside untouched.
    {
        QImage picture = clearPicture(40, 40);
        const XQBezierPath square = XQBezierPath::rect(QRectF(10, 10, 20, 20));
        QPainter painter(&picture);
        square.fillWithInnerShadow(painter, XQShadow{0, QPointF(0, -3), Qt::black});
        painter.end();
        EXPECT_EQ(pixel(picture, 20, 10), QColor(Qt::black));
        EXPECT_EQ(pixel(picture, 20, 12), QColor(Qt::black));
        EXPECT_EQ(pixel(picture, 20, 13).alpha(), 0);
        EXPECT_EQ(pixel(picture, 20, 28).alpha(), 0);
        EXPECT_EQ(pixel(picture, 20, 9).alpha(), 0);
        EXPECT_EQ(pixel(picture, 5, 5).alpha(), 0);
        // Blurred, it fades inwards.
        QImage soft = clearPicture(40, 40);
        QPainter softPainter(&soft);
        square.fillWithInnerShadow(softPainter, XQShadow{4, QPointF(0, -3), Qt::black});
        softPainter.end();
        EXPECT_GT(pixel(soft, 20, 10).alpha(), pixel(soft, 20, 14).alpha());
        EXPECT_GT(pixel(soft, 20, 14).alpha(), pixel(soft, 20, 20).alpha());
        EXPECT_EQ(pixel(soft, 20, 9).alpha(), 0);
    }
    // The blur shows the path's shape softened in its colour, in place.
    {
        QImage picture = clearPicture(60, 60);
        const XQBezierPath square = XQBezierPath::rect(QRectF(20, 20, 20, 20));
        QPainter painter(&picture);
        square.drawBlurWithColorRadius(painter, Qt::green, 4);
        painter.end();
        EXPECT_EQ(pixel(picture, 30, 30), QColor(Qt::green));
        EXPECT_GT(pixel(picture, 18, 30).alpha(), 0);
        EXPECT_LT(pixel(picture, 18, 30).alpha(), 255);
        EXPECT_EQ(pixel(picture, 10, 30).alpha(), 0);
    }
    // Nothing without area, colour or elements.
    {
        QImage picture = clearPicture(20, 20);
        QPainter painter(&picture);
        XQBezierPath line;
        line.moveTo({2, 2});
        line.lineTo({2, 18});
        line.fillWithInnerShadow(painter, XQShadow{2, QPointF(1, 1), Qt::black});
        XQBezierPath::rect(QRectF(2, 2, 10, 10)).fillWithInnerShadow(painter, XQShadow{2, QPointF(1, 1), QColor()});
        XQBezierPath().drawBlurWithColorRadius(painter, Qt::black, 3);
        XQBezierPath().strokeInside(painter);
        painter.end();
        EXPECT_FALSE(LookTests::anyPixel(picture, picture.rect(), [](const QColor& c) { return c.alpha() > 0; }));
    }
}
