// The ribbon view offscreen: nothing and no room without a ribbon, the three fills, a cross-fade when the title
// changes and a change in place when it does not, one action per click, long titles, and values written on a
// worker thread shown on the main thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <thread>

#include "TLVComponents/UI/RibbonView.h"
#include "TLVDesignSystem/Tokens.h"
#include "TLVSharedExtensions/Publisher.h"
#include "tests/TLVComponents/WidgetProbes.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

using namespace TLVComponents;
using TLVSharedModels::Prioritizer;
using TLVSharedModels::Ribbon;

namespace {

// A prioritizer fed by hand: its value is whatever the test writes.
struct Ribbons {
    TLVSharedExtensions::CurrentValueSubject<QList<Ribbon>> offers{QList<Ribbon>{}};
    Prioritizer<Ribbon> prioritizer{offers.publisher()};
};

QColor middleOf(RibbonLabel& label) { return ComponentsInput::drawingOf(label).pixelColor(3, label.height() / 2); }

qreal opacityOf(const QWidget* label) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(label->graphicsEffect());
    return effect ? effect->opacity() : 1;
}

}  // namespace

TEST(RibbonView, TakesNoRoomWithoutARibbonAndFillsEachStyle) {
    Ribbons ribbons;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* above = new QLabel(QStringLiteral("above"));
    auto* view = new RibbonView(&ribbons.prioritizer);
    auto* below = new QLabel(QStringLiteral("below"));
    column->addWidget(above);
    column->addWidget(view, 0, Qt::AlignHCenter);
    column->addWidget(below);
    column->addStretch();
    window.resize(300, 200);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(view->sizeHint(), QSize(0, 0));
    EXPECT_EQ(below->geometry().top(), above->geometry().bottom() + 1 + 10);  // no room, no second spacing

    int clicks = 0;
    ribbons.offers.send({Ribbon(QStringLiteral("Beta 2.1b"), Ribbon::Background::solidRed, 0.5, [&] { ++clicks; })});
    ASSERT_NE(view->label(), nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->label()->height(), 24);
    EXPECT_EQ(ComponentsInput::accessibleOf(view->label()).role, QAccessible::Button);
    EXPECT_EQ(ComponentsInput::accessibleOf(view->label()).name, QStringLiteral("Beta 2.1b"));
    // It fades in over 0.3 s.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return opacityOf(view->label()) == 1; }));
    QCoreApplication::processEvents();
    EXPECT_GT(below->geometry().top(), above->geometry().bottom() + 24);
    EXPECT_EQ(middleOf(*view->label()).rgb(),
              TLVDesignSystem::Color::style(TLVDesignSystem::Color::Style::tagRed).rgb());
    ComponentsInput::click(view->label());
    EXPECT_EQ(clicks, 1);

    // The same title: the label stays and takes the new background in place.
    RibbonLabel* label = view->label();
    ribbons.offers.send({Ribbon(QStringLiteral("Beta 2.1b"), Ribbon::Background::solidBlue, 0.5)});
    EXPECT_EQ(view->label(), label);
    EXPECT_TRUE(view->fadingLabels().isEmpty());
    EXPECT_EQ(middleOf(*label).rgb(), TLVDesignSystem::Color::blue(TLVDesignSystem::Color::Blue::blue700).rgb());
    ComponentsInput::click(view->label());
    EXPECT_EQ(clicks, 1);  // the action is the ribbon's now: one that does nothing

    // The gradient runs from the top-leading to the bottom-trailing corner.
    ribbons.offers.send({Ribbon(QStringLiteral("Beta 2.1b"), Ribbon::Background::purpleGradient, 0.5)});
    const QImage picture = ComponentsInput::drawingOf(*label);
    const QColor light = TLVDesignSystem::color(TLVDesignSystem::Color::Style::betaRibbonLight);
    const QColor dark = TLVDesignSystem::color(TLVDesignSystem::Color::Style::betaRibbonDark);
    const QColor start = picture.pixelColor(3, 3), end = picture.pixelColor(label->width() - 4, label->height() - 4);
    EXPECT_LT(std::abs(start.red() - light.red()) + std::abs(start.blue() - light.blue()),
              std::abs(start.red() - dark.red()) + std::abs(start.blue() - dark.blue()));
    EXPECT_LT(std::abs(end.red() - dark.red()) + std::abs(end.blue() - dark.blue()),
              std::abs(end.red() - light.red()) + std::abs(end.blue() - light.blue()));
    TestSupport::keepScreenshot(window, QStringLiteral("ribbon"));

    // Gone: the label fades out, then the view takes no room again.
    ribbons.offers.send({});
    EXPECT_EQ(view->label(), nullptr);
    EXPECT_EQ(view->fadingLabels().size(), 1);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return view->isHidden(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(below->geometry().top(), above->geometry().bottom() + 1 + 10);
}

TEST(RibbonView, AnotherTitleCrossFadesOverAThirdOfASecond) {
    Ribbons ribbons;
    ribbons.offers.send({Ribbon(QStringLiteral("Alpha 3"), Ribbon::Background::solidRed, 0.5)});
    RibbonView view(&ribbons.prioritizer);
    view.show();
    ASSERT_NE(view.label(), nullptr);
    EXPECT_EQ(opacityOf(view.label()), 1);  // shown as made, without a fade
    RibbonLabel* alpha = view.label();

    QElapsedTimer clock;
    clock.start();
    ribbons.offers.send({Ribbon(QString(5000, u'B'), Ribbon::Background::solidBlue, 0.5)});
    RibbonLabel* beta = view.label();
    ASSERT_NE(beta, alpha);
    EXPECT_EQ(view.fadingLabels(), QList<RibbonLabel*>{alpha});
    // A long title widens the label; it stays 24 points high.
    EXPECT_GT(beta->width(), 5000);
    EXPECT_EQ(beta->height(), 24);
    EXPECT_EQ(view.sizeHint().height(), 24);
    // On the way both show in part, one fading as the other comes. The fades are looked at halfway by
    // their own clocks, so a slow machine cannot step over the crossing.
    auto* fadeIn = beta->findChild<QVariantAnimation*>();
    auto* fadeOut = alpha->findChild<QVariantAnimation*>();
    ASSERT_NE(fadeIn, nullptr);
    ASSERT_NE(fadeOut, nullptr);
    EXPECT_EQ(fadeIn->duration(), RibbonView::kFadeMs);
    EXPECT_EQ(fadeOut->duration(), RibbonView::kFadeMs);
    fadeIn->setCurrentTime(RibbonView::kFadeMs / 2);
    fadeOut->setCurrentTime(RibbonView::kFadeMs / 2);
    const qreal in = opacityOf(beta), out = opacityOf(alpha);
    EXPECT_GT(in, 0.05);
    EXPECT_LT(in, 0.95);
    EXPECT_LT(std::abs(out - (1 - in)), 0.2);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return view.fadingLabels().isEmpty(); }));
    EXPECT_LT(clock.elapsed(), RibbonView::kFadeMs + 5000);
    EXPECT_EQ(view.label(), beta);

    std::unique_ptr<QWidget> hosted(TLVRibbonViewForKern::ribbonView(&ribbons.prioritizer));
    auto* hostedView = dynamic_cast<RibbonView*>(hosted.get());
    ASSERT_NE(hostedView, nullptr);
    EXPECT_EQ(hostedView->label()->ribbon().title(), QString(5000, u'B'));
}

TEST(RibbonView, AValueWrittenOnAWorkerThreadShowsOnTheMainThread) {
    Ribbons ribbons;
    RibbonView view(&ribbons.prioritizer);
    std::thread worker([&] {
        for (int index = 0; index < 20; ++index) {
            ribbons.offers.send({Ribbon(QStringLiteral("Build %1").arg(index), Ribbon::Background::solidRed, 0.5)});
        }
    });
    worker.join();
    EXPECT_EQ(view.label(), nullptr);  // not before the main thread turns
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return view.label() && view.label()->ribbon().title() == QStringLiteral("Build 19"); }));
    EXPECT_EQ(view.label()->thread(), QThread::currentThread());
}
