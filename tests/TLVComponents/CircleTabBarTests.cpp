// The page dots and the pointer blur offscreen: the row's geometry and pixels, clicks and hovering, a binding on a
// page that is not there, the first page list kept; the blur's rule as a table, positions reported from the
// centre on a later turn of the event loop, and the blurred view filling what it is given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <cmath>
#include <limits>
#include <memory>

#include "TLVComponents/MousePositionBlur.h"
#include "TLVComponents/Spring.h"
#include "TLVComponents/UI/CircleTabBar.h"
#include "TLVComponents/UI/MousePositionBlur.h"
#include "TLVComponents/UI/MouseTracking.h"
#include "TLVDesignSystem/Tokens.h"
#include "tests/TLVComponents/WidgetProbes.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

using namespace TLVComponents;

namespace {

struct Pages {
    QString selected = QStringLiteral("b");
    int writes = 0;
    TLVSharedModels::Binding<QString> binding() {
        return TLVSharedModels::Binding<QString>([this] { return selected; },
                                                 [this](QString page) {
                                                     ++writes;
                                                     selected = std::move(page);
                                                 });
    }
};

const QStringList kThree{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

bool settled(const CircleTabBarView& bar) {
    for (const TabItem* item : bar.items()) {
        const qreal target = item->selected() ? 24 : 6;
        // A spring ends exactly where it goes.
        if (std::abs(item->dotWidth() - target) > 1e-9) return false;
        if (std::abs(item->scale() - (item->hover() ? 1.3 : 1)) > 1e-9) return false;
    }
    return true;
}

}  // namespace

TEST(Spring, SettlesAtOneAndOvershootsOnlyWhenUnderdamped) {
    const Spring dots{0.5, 0.85}, pages{0.3, 0.55};
    for (const Spring& spring : {dots, pages}) {
        EXPECT_EQ(spring.valueAt(0), 0);
        EXPECT_NEAR(spring.valueAt(spring.durationMs() / 1000.0), 1, 0.001);
    }
    // An animation along the spring ends exactly at its end value.
    SpringAnimation animation(Spring{0.05, 0.55});
    qreal last = 0;
    QObject::connect(&animation, &QVariantAnimation::valueChanged,
                     [&](const QVariant& value) { last = value.toReal(); });
    animation.springTo(6, 24);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return animation.state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(last, 24);
    // A lightly damped spring swings past its end; the dots' barely.
    qreal peak = 0;
    for (int ms = 0; ms < pages.durationMs(); ++ms) peak = std::max(peak, pages.valueAt(ms / 1000.0));
    EXPECT_GT(peak, 1.1);
    EXPECT_GT(dots.durationMs(), 500);
    EXPECT_LT(dots.durationMs(), 900);
    EXPECT_EQ(Spring({1, 1}).valueAt(100), 1);
    EXPECT_EQ(Spring({0, 0.5}).durationMs(), 0);  // no spring: at the end at once
    EXPECT_EQ(Spring({0, 0.5}).valueAt(0), 1);
}

TEST(CircleTabBar, ShowsADotAPillAndADotFivePointsApartAndSelectsAClickedPage) {
    Pages pages;
    CircleTabBar<QString> bar(pages.binding(), kThree);
    bar.resize(bar.sizeHint());
    bar.show();
    EXPECT_EQ(bar.sizeHint(), QSize(6 + 5 + 24 + 5 + 6, CircleTabBarView::kHeight));
    EXPECT_EQ(bar.dotFrame(0), QRectF(0, 1, 6, 6));
    EXPECT_EQ(bar.dotFrame(1), QRectF(11, 1, 24, 6));
    EXPECT_EQ(bar.dotFrame(2), QRectF(40, 1, 6, 6));
    EXPECT_FALSE(bar.items().at(0)->selected());
    EXPECT_TRUE(bar.items().at(1)->selected());
    EXPECT_DOUBLE_EQ(bar.items().at(0)->dotOpacity(), 0.4);
    EXPECT_DOUBLE_EQ(bar.items().at(1)->dotOpacity(), 1);

    // In "neutral100": opaque in the pill, 40 % in a dot, nothing in the gaps.
    const QColor neutral = TLVDesignSystem::Color::neutral(TLVDesignSystem::Color::Neutral::neutral100);
    const QImage picture = ComponentsInput::drawingOf(bar);
    EXPECT_EQ(picture.pixelColor(23, 4).rgb(), neutral.rgb());
    EXPECT_EQ(picture.pixelColor(23, 4).alpha(), 255);
    EXPECT_NEAR(picture.pixelColor(3, 4).alpha(), 102, 2);
    EXPECT_EQ(picture.pixelColor(8, 4).alpha(), 0);
    EXPECT_EQ(picture.pixelColor(37, 4).alpha(), 0);

    // Clicking the third dot writes the third page; the second shrinks and the third widens, with the spring.
    ComponentsInput::click(bar.items().at(2));
    EXPECT_EQ(pages.selected, QStringLiteral("c"));
    EXPECT_EQ(pages.writes, 1);
    EXPECT_TRUE(bar.items().at(2)->selected());
    EXPECT_FALSE(bar.items().at(1)->selected());
    EXPECT_DOUBLE_EQ(bar.items().at(2)->dotWidth(), 6);  // not yet moved
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return bar.items().at(2)->dotWidth() > 6 && bar.items().at(1)->dotWidth() < 24; }));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return settled(bar); }));
    EXPECT_EQ(bar.dotFrame(1), QRectF(11, 1, 6, 6));
    EXPECT_EQ(bar.dotFrame(2), QRectF(22, 1, 24, 6));
    EXPECT_NEAR(bar.items().at(1)->dotOpacity(), 0.4, 0.001);

    // The page already selected: written again, nothing changes.
    ComponentsInput::click(bar.items().at(2));
    EXPECT_EQ(pages.writes, 2);
    EXPECT_EQ(pages.selected, QStringLiteral("c"));
    EXPECT_TRUE(settled(bar));

    // Right to left, the first page's dot is on the right.
    bar.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(bar.dotFrame(0), QRectF(40, 1, 6, 6));
    EXPECT_EQ(bar.dotFrame(2), QRectF(0, 1, 24, 6));
    bar.setLayoutDirection(Qt::LeftToRight);

    // A page that is not among the dots: every dot is drawn unselected.
    pages.selected = QStringLiteral("z");
    CircleTabBar<QString> unknown(pages.binding(), kThree);
    for (const TabItem* item : unknown.items()) EXPECT_FALSE(item->selected());
    EXPECT_EQ(unknown.sizeHint().width(), 6 * 3 + 5 * 2);

    // Dots are buttons named by their page's place, checked while selected.
    const ComponentsInput::Accessible first = ComponentsInput::accessibleOf(bar.items().at(0));
    const ComponentsInput::Accessible third = ComponentsInput::accessibleOf(bar.items().at(2));
    EXPECT_EQ(first.name, QStringLiteral("Page 1"));
    EXPECT_EQ(first.role, QAccessible::CheckBox);
    EXPECT_FALSE(first.checked);
    EXPECT_TRUE(third.checked);
}

TEST(CircleTabBar, KeepsItsFirstPagesAndShowsNothingForNone) {
    Pages pages;
    CircleTabBar<QString> bar(pages.binding(), kThree);
    bar.rebuild(pages.binding(), kThree + QStringList{QStringLiteral("d"), QStringLiteral("e")});
    EXPECT_EQ(bar.items().size(), 3);
    EXPECT_EQ(bar.pages(), kThree);

    CircleTabBar<int> empty(TLVSharedModels::Binding<int>([] { return 0; }, [](int) {}), {});
    EXPECT_TRUE(empty.items().isEmpty());
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
}

TEST(CircleTabBar, AHoveredDotGrowsByAThirdWithTwoPointsEitherSide) {
    Pages pages;
    CircleTabBar<QString> bar(pages.binding(), kThree);
    bar.resize(200, CircleTabBarView::kHeight);
    bar.show();
    const qreal rowLeft = bar.dotFrame(0).left();
    ComponentsInput::hover(bar.items().at(0), true);
    EXPECT_TRUE(bar.items().at(0)->hover());
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return settled(bar); }));
    EXPECT_NEAR(bar.items().at(0)->scale(), 1.3, 0.001);
    EXPECT_EQ(bar.sizeHint().width(), 6 + 4 + 5 + 24 + 5 + 6);
    // The row, centred, grows by 4: the hovered dot moves 2 to the right of where the row now starts.
    const qreal newLeft = (200 - 50) / 2.0;
    EXPECT_DOUBLE_EQ(rowLeft, (200 - 46) / 2.0);
    EXPECT_NEAR(bar.dotFrame(0).left(), newLeft + 2, 0.01);
    EXPECT_NEAR(bar.dotFrame(1).left(), newLeft + 10 + 5, 0.01);
    // Drawn 7.8 points wide about its centre.
    const QImage picture = ComponentsInput::drawingOf(bar);
    const int centre = qRound(bar.dotFrame(0).center().x());
    EXPECT_GT(picture.pixelColor(centre - 3, 4).alpha(), 60);
    EXPECT_GT(picture.pixelColor(centre, 1).alpha(), 0);

    ComponentsInput::hover(bar.items().at(0), false);
    EXPECT_FALSE(bar.items().at(0)->hover());
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return bar.items().at(0)->scale() < 1.29; }));
}

TEST(MousePositionBlur, RadiusFollowsTheDistanceDownToTheFloor) {
    struct Case {
        qreal minRadius, maxRadius, maxDistance;
        QPointF position;
        qreal radius;
    };
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const Case cases[] = {
        {2, 10, 100, {0, 0}, 10},                                  // at the centre
        {2, 10, 100, {30, 40}, 5},                                 // 50 points away
        {2, 10, 100, {0, -90}, 2},                                 // 90 points: 1 would be below the floor
        {2, 10, 100, {100, 0}, 2},                                 // at and beyond the distance
        {2, 10, 100, {-300, 400}, 2}, {-1, 10, 100, {100, 0}, 0},  // a negative floor: 0
        {-1, 10, 100, {1e6, 1e6}, 0}, {2, 10, 0, {0, 0}, 2},       // no distance: the floor, even at the centre
        {2, 10, 0, {5, 5}, 2},        {-3, 10, 0, {0, 0}, 0},
        {0, 0, 0, {0, 0}, 0},         {2, 10, 100, {nan, 0}, 2},  // a position that is no number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minRadius << " " << c.maxDistance << " " << c.position.x() << ","
                                        << c.position.y());
        const ConditionalBlur blur{c.minRadius, c.maxRadius, QPointF(0, 0), c.maxDistance, c.position};
        EXPECT_DOUBLE_EQ(blur.blurRadius(), c.radius);
    }
    // Before any movement the position is the centre of the modified view.
    EXPECT_DOUBLE_EQ((ConditionalBlur{2, 10, QPointF(0, 0), 100, {}}).blurRadius(), 10);
    EXPECT_DOUBLE_EQ((ConditionalBlur{2, 10, QPointF(50, 0), 100, {}}).blurRadius(), 5);
}

TEST(MousePositionBlur, ReportsOffsetsFromTheCentreOnALaterTurn) {
    QPointF position(7, 7);
    int writes = 0;
    const MouseTrackingView tracking(TLVSharedModels::Binding<QPointF>([&] { return position; },
                                                                       [&](QPointF point) {
                                                                           ++writes;
                                                                           position = point;
                                                                       }));
    std::unique_ptr<TrackingNSView> view(tracking.makeNSView());
    view->resize(200, 100);
    // Over the view and over a widget laid inside it: each movement reported once.
    auto* inside = new QLabel(QStringLiteral("content"), view.get());
    inside->setGeometry(150, 60, 40, 30);
    view->show();
    ComponentsInput::move(view.get(), QPointF(0, 0));
    EXPECT_EQ(writes, 0);  // not while the movement is handled
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return writes == 1; }));
    EXPECT_EQ(position, QPointF(-100, -50));

    ComponentsInput::move(inside, QPointF(50, 40));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return writes == 2; }));
    EXPECT_EQ(position, QPointF(100, 50));  // the bottom-right corner
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, 2);

    // A movement whose view is gone before the loop turns is dropped.
    ComponentsInput::move(view.get(), QPointF(100, 50));
    view.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, 2);
}

TEST(MousePositionBlur, FillsItsContainerWithTheContentCentredAndBlurred) {
    QWidget container;
    auto* layout = new QHBoxLayout(&container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QLabel(QStringLiteral("Blurred"));
    content->setFixedSize(80, 40);
    MousePositionBlurView* blurred = mousePositionBlur(content, 2, 10, 100, QPointF(0, 0));
    layout->addWidget(blurred);
    container.resize(400, 300);
    container.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(blurred->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(content->geometry().center(), QRect(0, 0, 400, 300).center());
    auto* effect = qobject_cast<QGraphicsBlurEffect*>(content->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->blurRadius(), 10);  // as if the pointer were at the centre

    // Movements over the content count, from the centre of the whole view.
    ComponentsInput::move(content, QPointF(0, 0));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return blurred->blur().mousePosition != QPointF(); }));
    EXPECT_EQ(blurred->blur().mousePosition, QPointF(-40, -20));
    EXPECT_NEAR(effect->blurRadius(), (1 - std::hypot(40, 20) / 100) * 10, 1e-9);
    TestSupport::keepScreenshot(container, QStringLiteral("pointer-blur"));

    // A view of no size and an enormous one: the radius stays a number within the content.
    auto* nothing = new QWidget;
    nothing->setFixedSize(0, 0);
    std::unique_ptr<MousePositionBlurView> empty(mousePositionBlur(nothing, 1e300, 1e300, 0, QPointF(0, 0)));
    empty->resize(0, 0);
    empty->show();
    EXPECT_EQ(empty->appliedRadius(), 1);
    std::unique_ptr<MousePositionBlurView> huge(
        mousePositionBlur(new QLabel(QStringLiteral("x")), std::numeric_limits<qreal>::quiet_NaN(), 10, 0, {}));
    huge->resize(16000, 16000);
    EXPECT_EQ(huge->appliedRadius(), 0);
}
