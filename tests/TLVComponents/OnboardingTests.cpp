// The onboarding pager and its pieces offscreen: the default button's style and size, Return and Escape, the
// model's own buttons, page changes that slide in, dots made once; the page template's block and the background's
// canvas and outlines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "TLVComponents/Onboarding.h"
#include "TLVComponents/OnboardingBackgroundShapes.h"
#include "TLVComponents/OnboardingButtonStyle.h"
#include "TLVComponents/UI/OnboardingPageTemplate.h"
#include "TLVComponents/UI/OnboardingView.h"
#include "TLVDesignSystem/Tokens.h"
#include "TLVDesignSystem/UI/StyledButton.h"
#include "tests/TLVComponents/WidgetProbes.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

using namespace TLVComponents;
using TLVDesignSystem::StyledButton;

namespace {

// Drives an onboarding pager with a hand-written model and checks both what reaches the model and
// what appears on screen. Tour counts the calls made to it and names each page it builds after the
// current step, so a test can recognise a page by its object name. Writes to Tour announce
// themselves first and change the value second; the view catches up later, so the pager test waits
// on the event loop before it looks. The style, page template and background tests need no model
// and read sizes, pixels and path points directly.
enum class Step { welcome, convert, done };

// The last step leaves the switch instead of returning there, so every path ends in a return and
// no default label hides an unhandled step from compiler warnings.
QString stepName(Step step) {
    switch (step) {
        case Step::welcome:
            return QStringLiteral("welcome");
        case Step::convert:
            return QStringLiteral("convert");
        case Step::done:
            break;
    }
    return QStringLiteral("done");
}

// A flow of three pages whose default button goes to the next page.
class Tour : public Onboarding<Step> {
public:
    Step page = Step::welcome;
    QList<Step> all{Step::welcome, Step::convert, Step::done};
    // Chooses between the pager's default button with Skip and the widget from customButtons();
    // the pager test flips it while the pager is open.
    bool defaults = true;
    QString title = QStringLiteral("Continue");
    QString message = QStringLiteral("Vellorin converts whole camera cards in one go.");
    // Each counter goes up by one per call. contents counts how often a page was built, which
    // shows whether several notifications led to one rebuild or more.
    int actions = 0, skips = 0, customs = 0, contents = 0;

    // Every published value notifies before it changes.
    void change(const std::function<void()>& write) {
        // A slot called directly by this signal still reads the old value, so a listener must read
        // the model after write() has returned.
        emit objectWillChange();
        write();
    }

    Step currentPage() const override { return page; }
    void setCurrentPage(Step step) override {
        change([&] { page = step; });
    }
    QList<Step> pages() const override { return all; }
    QWidget* content() override {
        ++contents;
        auto* view = new OnboardingPageTemplate(
            [] {
                auto* icon = new QLabel(QStringLiteral("●"));
                icon->setFont(TLVDesignSystem::Font::system(96, QFont::Normal));
                return icon;
            },
            stepName(page), message);
        // The name is fixed when the page is built, so it tells which step this widget belongs to
        // even after page has moved on.
        view->setObjectName(stepName(page));
        return view;
    }
    QWidget* background() override { return new TessoryOnboardingBackground; }
    QWidget* customButtons() override {
        auto* next = new QPushButton(QStringLiteral("Next"));
        QObject::connect(next, &QPushButton::clicked, [this] { ++customs; });
        return next;
    }
    std::function<void()> defaultButtonAction() const override {
        // The method is const but the action it returns has to change the model. The cast is valid
        // because the tests create each Tour as a non-const object.
        auto* self = const_cast<Tour*>(this);
        return [self] {
            ++self->actions;
            // The steps count 0, 1, 2 in page order, so adding one to welcome (0) gives convert
            // (1). On done the page stays, as 3 names no step, but the call has already been
            // counted.
            if (self->page != Step::done) self->setCurrentPage(static_cast<Step>(static_cast<int>(self->page) + 1));
        };
    }
    QString defaultButtonTitle() const override { return title; }
    bool usesDefaultButtons() const override { return defaults; }
    void skip() override { ++skips; }
};

}  // namespace

TEST(OnboardingButtonStyle, HeightsAndTheFillAtRestPressedAndDisabled) {
    using Height = OnboardingButtonStyle::height;
    // Only the exact raw values convert: 40 gives no value and is not rounded to the nearer 42.
    EXPECT_EQ(OnboardingButtonStyle::heightFromRawValue(42), Height::tall);
    EXPECT_EQ(OnboardingButtonStyle::heightFromRawValue(32), Height::short_);
    EXPECT_EQ(OnboardingButtonStyle::heightFromRawValue(40), std::nullopt);
    EXPECT_EQ(OnboardingButtonStyle::rawValue(Height::tall), 42);

    const OnboardingButtonStyle tall(Height::tall);
    // Builds the body for one state and reads its first layer. std::get throws if that layer is
    // not a ButtonBackground, so a changed layer order fails the test too.
    const auto fillOpacity = [&](bool pressed, bool enabled) {
        const auto body = tall.makeBody(pressed, TLVDesignSystem::ButtonEnvironment{enabled, QFont(), Qt::white});
        return std::get<TLVDesignSystem::ButtonBackground>(body.layers.front()).opacity;
    };
    // Two independent factors: pressing raises the opacity from 0.2 to 0.4, and disabling
    // multiplies either by 0.09, giving 0.018 and 0.036.
    EXPECT_DOUBLE_EQ(fillOpacity(false, true), 0.2);
    EXPECT_DOUBLE_EQ(fillOpacity(true, true), 0.4);
    EXPECT_DOUBLE_EQ(fillOpacity(false, false), 0.2 * 0.09);
    EXPECT_DOUBLE_EQ(fillOpacity(true, false), 0.4 * 0.09);

    // As a button: at least 304 points wide, exactly 42 (or 32) high, also disabled.
    StyledButton button(QStringLiteral("Start"), tall.style());
    EXPECT_EQ(button.sizeHint(), QSize(304, 42));
    StyledButton shortButton(QStringLiteral("Start"), OnboardingButtonStyle(Height::short_).style());
    EXPECT_EQ(shortButton.sizeHint(), QSize(304, 32));
    // Sixty wide letters need more than 304 points, which shows that 304 is a minimum width while
    // the height stays fixed.
    StyledButton wide(QString(60, u'W'), tall.style());
    EXPECT_GT(wide.sizeHint().width(), 304);
    EXPECT_EQ(wide.sizeHint().height(), 42);

    button.resize(button.sizeHint());
    // Row 21 is half of the 42 points of height. The disabled drawing is sampled at the same
    // point, so the two alphas can be divided.
    const QColor enabled = ComponentsInput::drawingOf(button).pixelColor(20, 21);
    button.setEnabled(false);
    EXPECT_EQ(button.sizeHint(), QSize(304, 42));
    const QColor disabled = ComponentsInput::drawingOf(button).pixelColor(20, 21);
    // The tint at 20 %, and a little of the shadow under it showing through.
    EXPECT_NEAR(enabled.alphaF(), 0.2 + 0.15 * 0.2, 0.01);
    // The disabled alpha is only about 0.02, and one step of an 8-bit channel already moves this
    // ratio by about 0.017, hence the wide tolerance.
    EXPECT_NEAR(disabled.alphaF() / enabled.alphaF(), 0.09, 0.03);
    EXPECT_EQ(skipText(), QStringLiteral("Skip"));
}

// Follows one pager through its whole life, so the order matters: later counts and pages build on
// the steps before them.
TEST(OnboardingView, RoutesTheButtonsAndKeysToTheModelAndSlidesPagesIn) {
    auto* tour = new Tour;
    OnboardingView<Tour> pager(tour);
    EXPECT_EQ(pager.model(), tour);
    EXPECT_EQ(tour->parent(), &pager);  // the pager owns its model
    pager.resize(480, 640);
    ComponentsInput::activate(pager);
    // Shortcuts fire only in an active window, so the key checks below would mean nothing without
    // this.
    ASSERT_TRUE(pager.isActiveWindow());

    ASSERT_NE(pager.defaultButton(), nullptr);
    EXPECT_EQ(pager.defaultButton()->size(), QSize(304, 42));
    EXPECT_EQ(pager.defaultButton()->title(), QStringLiteral("Continue"));
    EXPECT_EQ(pager.skipButton()->text(), QStringLiteral("Skip"));
    EXPECT_EQ(ComponentsInput::accessibleOf(pager.skipButton()).name, QStringLiteral("Skip"));
    EXPECT_EQ(ComponentsInput::accessibleOf(pager.defaultButton()).name, QStringLiteral("Continue"));
    EXPECT_EQ(ComponentsInput::accessibleOf(pager.defaultButton()).role, QAccessible::Button);
    EXPECT_EQ(pager.contentSlot()->view()->objectName(), QStringLiteral("welcome"));
    ASSERT_EQ(pager.tabBar()->items().size(), 3);
    EXPECT_TRUE(pager.tabBar()->items().at(0)->selected());
    // The column: 16 between the page, the dots (8 above and below them) and the buttons.
    const QRect page = pager.contentSlot()->geometry(), dots = pager.tabBar()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so the gap needs one more taken off.
    // For a bar exactly kHeight high the last term is zero and the gap is 24.
    EXPECT_EQ(dots.top() - page.bottom() - 1, 16 + 8 + (dots.height() - CircleTabBarView::kHeight) / 2);
    TestSupport::keepScreenshot(pager, QStringLiteral("onboarding-pager"));

    // Return runs the default action (which goes to the next page); the page slides in from the trailing edge.
    ASSERT_TRUE(ComponentsInput::pressShortcut(&pager, Qt::Key_Return));
    EXPECT_EQ(tour->actions, 1);
    EXPECT_EQ(tour->page, Step::convert);
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return pager.contentSlot()->view()->objectName() == QStringLiteral("convert"); }));
    // The wait above ends as soon as the new page is in the slot, while its slide is still
    // running.
    EXPECT_TRUE(pager.contentSlot()->isInserting());
    EXPECT_GT(pager.contentSlot()->insertionOffset(), 0);
    // (The spring's overshoot is the spring's own: see the Spring suite.)
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !pager.contentSlot()->isInserting(); }));
    EXPECT_EQ(pager.contentSlot()->insertionOffset(), 0);
    EXPECT_TRUE(pager.tabBar()->items().at(1)->selected());
    ASSERT_TRUE(TestSupport::processEventsUntil([&] {
        // The old page may outlast the slide, so the test waits until one page is left. Only
        // direct children count as pages of the slot.
        return pager.contentSlot()->findChildren<OnboardingPageTemplate*>(Qt::FindDirectChildrenOnly).size() == 1;
    }));

    // Escape skips.
    ASSERT_TRUE(ComponentsInput::pressShortcut(&pager, Qt::Key_Escape));
    EXPECT_EQ(tour->skips, 1);

    // A dot writes its page.
    ComponentsInput::click(pager.tabBar()->items().at(2));
    EXPECT_EQ(tour->page, Step::done);
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return pager.contentSlot()->view()->objectName() == QStringLiteral("done"); }));

    // A notification that changes no page keeps the page's identity: no slide, the title follows.
    const int contents = tour->contents;
    tour->change([&] { tour->title = QStringLiteral("Finish"); });
    tour->change([&] {});
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return pager.defaultButton()->title() == "Finish"; }));
    // Both notifications were sent before the event loop turned, so content() ran once for the
    // two.
    EXPECT_EQ(tour->contents, contents + 1);  // two notifications, one rebuild
    EXPECT_FALSE(pager.contentSlot()->isInserting());

    // Pages the model adds later get no dot.
    tour->change([&] { tour->all << Step::welcome; });
    // Gives a pending rebuild its chance to run; without it the count below would hold simply
    // because nothing had happened yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(pager.tabBar()->items().size(), 3);

    // The model's own buttons: no default button, no Skip, no keys; 8 points in from either side.
    tour->change([&] { tour->defaults = false; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return pager.customButtonsView() != nullptr; }));
    EXPECT_EQ(pager.defaultButton(), nullptr);
    EXPECT_EQ(pager.skipButton(), nullptr);
    QCoreApplication::processEvents();
    // The key press must find no taker, and the unchanged counters below confirm that no old
    // shortcut still reaches the model.
    EXPECT_FALSE(ComponentsInput::pressShortcut(&pager, Qt::Key_Return));
    EXPECT_FALSE(ComponentsInput::pressShortcut(&pager, Qt::Key_Escape));
    EXPECT_EQ(tour->actions, 1);
    EXPECT_EQ(tour->skips, 1);
    QWidget* custom = pager.customButtonsView();
    EXPECT_EQ(custom->geometry().left(), 8);
    ComponentsInput::click(custom);
    EXPECT_EQ(tour->customs, 1);
}

TEST(OnboardingView, AModelWithoutPagesShowsNoDots) {
    auto* tour = new Tour;
    tour->all.clear();
    OnboardingView<Tour> pager(tour);
    pager.resize(480, 640);
    pager.show();
    EXPECT_TRUE(pager.tabBar()->items().isEmpty());
    EXPECT_EQ(pager.tabBar()->sizeHint(), QSize(0, 0));
    // The page comes from content(), which follows the current step and not the list of pages, so
    // an empty list still shows one.
    ASSERT_NE(pager.contentSlot()->view(), nullptr);
    // The default button still works; the model decides what it does.
    pager.defaultButton()->click();
    EXPECT_EQ(tour->actions, 1);
}

TEST(OnboardingPageTemplate, TheBlockKeepsItsSizeAndTheMessageScrolls) {
    OnboardingPageTemplate shortPage([] { return new QLabel(QStringLiteral("icon")); }, QStringLiteral("Welcome"),
                                     QStringLiteral("One line."));
    // Sixty repeats of 29 characters make 1740, far more than the block can show at once.
    OnboardingPageTemplate longPage([] { return new QLabel(QStringLiteral("icon")); }, QStringLiteral("Welcome"),
                                    QString(QStringLiteral("A long message that goes on. ")).repeated(60));
    for (OnboardingPageTemplate* page : {&shortPage, &longPage}) {
        page->show();
        // Lets the layout settle before sizes and scroll ranges are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(page->textBlock()->size(), QSize(320, 180));
        // The fixed height belongs to the icon's parent, so the space above the title does not
        // depend on the icon's own size.
        EXPECT_EQ(page->iconView()->parentWidget()->height(), 140);
        EXPECT_TRUE(hasPageTransition(page->iconView()));
        EXPECT_EQ(page->titleLabel()->font().bold(), true);
        EXPECT_EQ(page->messageLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
    // A scroll bar's maximum is the content height beyond the viewport, so zero means the whole
    // message fits.
    EXPECT_EQ(shortPage.messageScroller()->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(longPage.messageScroller()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(shortPage.messageLabel()->palette().color(QPalette::WindowText),
              TLVDesignSystem::Color::neutral(TLVDesignSystem::Color::Neutral::neutral200));
}

TEST(TessoryOnboardingBackground, ACanvasOf385By527WithBlobsThatScaleWithTheirFrames) {
    TessoryOnboardingBackground background;
    EXPECT_EQ(background.sizeHint(), QSize(385, 527));
    background.resize(800, 900);
    // The hint names the canvas and does not follow the widget's actual size.
    EXPECT_EQ(background.sizeHint(), QSize(385, 527));

    // Outlines are fractions of their frame, each direction on its own.
    const QRectF small = vector1Path(QRectF(0, 0, 100, 50)).boundingRect();
    // Against the 100 by 50 frame the width doubles and the height grows fourfold, so a shared
    // scale factor for both directions would fail here.
    const QRectF large = vector1Path(QRectF(30, 30, 200, 200)).boundingRect();  // the origin is ignored
    EXPECT_NEAR(large.width(), small.width() * 2, 1e-6);
    EXPECT_NEAR(large.height(), small.height() * 4, 1e-6);
    for (const auto& layer : TessoryOnboardingBackgroundLayout::layers()) {
        // A layer's frame is only a size, so it is placed at the origin to make the rectangle the
        // outline needs.
        const QPainterPath path = layer.path(QRectF(QPointF(0, 0), layer.frame));
        EXPECT_EQ(path.elementAt(0), path.currentPosition());  // closed
    }
    // In a frame of 1 by 1 the points come out as the fractions themselves. They may lie outside
    // the frame: 2.70398 is well below it and -0.40466 to the left of it.
    EXPECT_EQ(vector1Path(QRectF(0, 0, 1, 1)).elementAt(0), QPointF(0.04996, 2.70398));
    EXPECT_EQ(vector1Path(QRectF(0, 0, 1, 1)).elementAt(3), QPointF(-0.40466, 3.11312));

    // Blurred blobs in the lower part, fading out: nothing at the top, magenta and cyan low down.
    const QImage picture = TessoryOnboardingBackground::rendered(QSize(385, 527), 1);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(192, 5).alpha(), 0);
    const QColor low = picture.pixelColor(192, 500);
    EXPECT_GT(low.alpha(), 128);
    EXPECT_GT(low.blue(), low.red());
    // Copies of a QImage share a cache key until one is modified, so equal keys mean the second
    // call returned the same picture and did not paint a new one.
    EXPECT_EQ(TessoryOnboardingBackground::rendered(QSize(385, 527), 1).cacheKey(), picture.cacheKey());
    TestSupport::keepPicture(picture, QStringLiteral("onboarding-background"));
}
