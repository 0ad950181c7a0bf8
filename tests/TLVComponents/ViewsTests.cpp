// The view modifiers, activity indicators and material backdrops offscreen: hover reports after their delay,
// the default and cancel keys, overlays, indicators that follow their binding, backdrops that keep their settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "TLVComponents/DelayedOnHover.h"
#include "TLVComponents/UI/ActivityIndicator.h"
#include "TLVComponents/UI/ViewModifiers.h"
#include "TLVComponents/UI/VisualEffectView.h"
#include "TLVDesignSystem/Appearance.h"
#include "tests/support/Palettes.h"
#include "tests/support/TestSupport.h"

// What Qt's own key simulation calls to offer a key to the shortcut map, as a window system's key would be.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false, ushort count = 1);

using namespace TLVComponents;

namespace {

void pointer(QWidget& view, bool entered) {
    if (entered) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), view.mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(&view, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&view, &leave);
    }
}

class Hinted : public QWidget {
public:
    explicit Hinted(QSize hint) : hint_(hint) {}
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

DelayedOnHover* gateOf(const QWidget& view) {
    return view.findChild<DelayedOnHover*>(QString(), Qt::FindDirectChildrenOnly);
}

// Shows the window and makes it the active one, as shortcuts of its widgets need.
void activate(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return window.isActiveWindow(); }));
}

}  // namespace

TEST(DelayedOnHover, ReportsOnlyAfterTheDelaySinceTheViewAppeared) {
    for (const quint64 delay : {quint64(0), quint64(100)}) {
        SCOPED_TRACE(delay);
        QList<bool> reports;
        QWidget view;
        // Away from the pointer, so the platform reports no hovering of its own.
        QCursor::setPos(5, 5);
        view.setGeometry(300, 300, 100, 100);
        delayedOnHover(&view, delay, [&](bool inside) { reports << inside; });
        // A later evaluation with another handler keeps the first.
        delayedOnHover(&view, delay, [&](bool) { reports << true << true; });
        QElapsedTimer clock;
        clock.start();
        view.show();
        pointer(view, true);  // the pointer rests where the view appeared: dropped
        ASSERT_NE(gateOf(view), nullptr);
        EXPECT_FALSE(gateOf(view)->enableHover());
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return gateOf(view)->enableHover(); }));
        EXPECT_GE(clock.elapsed(), static_cast<qint64>(delay));
        EXPECT_TRUE(reports.isEmpty());  // the early enter is not kept for later
        pointer(view, false);
        pointer(view, true);
        pointer(view, false);
        EXPECT_EQ(reports, (QList<bool>{false, true, false}));
        // Shown again, it keeps reporting.
        view.hide();
        view.show();
        pointer(view, true);
        EXPECT_EQ(reports.size(), 4);
    }
}

TEST(DelayedOnHover, LongDelaysAndViewsThatGoEarly) {
    QList<bool> reports;
    {
        // Hours: nothing is reported meanwhile; a view that is already shown starts waiting at once.
        QWidget view;
        view.show();
        delayedOnHover(&view, quint64(3) * 3600 * 1000, [&](bool inside) { reports << inside; });
        for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pointer(view, true);
        EXPECT_FALSE(gateOf(view)->enableHover());
        // More than a Qt timer can wait, and the most a delay can be.
        for (const quint64 longest : {quint64(40) * 24 * 3600 * 1000, ~quint64(0)}) {
            auto* child = new QWidget(&view);
            delayedOnHover(child, longest, [&](bool inside) { reports << inside; });
            child->show();
            QCoreApplication::processEvents();
            pointer(*child, true);
        }
    }
    // A view deleted while its delay runs is never touched when the delay ends.
    auto* view = new QWidget;
    delayedOnHover(view, 20, [&](bool inside) { reports << inside; });
    view->show();
    delete view;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 80) TestSupport::waitForEvents(10);
    EXPECT_TRUE(reports.isEmpty());
}

TEST(ViewModifiers, ReturnAndEscapeClickTheirButtons) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    auto* ok = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    layout->addWidget(field);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    int oks = 0, cancels = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++oks; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancels; });
    EXPECT_EQ(conditionalDefaultActionKeyboardShortCut(ok), ok);
    conditionalDefaultActionKeyboardShortCut(ok);  // given twice, a key still clicks once
    EXPECT_EQ(conditionalCancelActionKeyboardShortCut(cancel), cancel);
    activate(window);
    field->setFocus();  // keys typed into a field of the window count too

    const auto press = [&](int key) { return qt_sendShortcutOverrideEvent(field, 0, key, Qt::NoModifier); };
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_TRUE(press(Qt::Key_Enter));
    EXPECT_EQ(oks, 2);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(cancels, 1);
    // A disabled or hidden button is not clicked.
    ok->setEnabled(false);
    cancel->hide();
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_EQ(oks, 2);
    EXPECT_EQ(cancels, 1);
}

TEST(ViewModifiers, OverlayLiesCentredOverTheContent) {
    auto* content = new QWidget;
    content->setFixedSize(200, 100);
    auto* badge = new QWidget;
    badge->setFixedSize(40, 20);
    std::unique_ptr<QWidget> stack(conditionalOverlay(content, [&] { return badge; }));
    stack->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(stack->size(), QSize(200, 100));
    EXPECT_EQ(badge->parentWidget(), stack.get());
    EXPECT_EQ(badge->geometry(), QRect(80, 40, 40, 20));
    const QList<QWidget*> children = stack->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_GT(children.indexOf(badge), children.indexOf(content));  // painted last, on top

    // A large overlay is laid no larger than the content and never sizes the stack; an expanding one covers it.
    auto* large = new Hinted(QSize(500, 500));
    auto* cover = new QWidget;
    cover->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* small = new QWidget;
    small->setFixedSize(200, 100);
    std::unique_ptr<QWidget> big(conditionalOverlay(small, [&] { return large; }));
    big->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(big->size(), QSize(200, 100));
    EXPECT_EQ(large->geometry(), QRect(0, 0, 200, 100));
    auto* other = new QWidget;
    other->setFixedSize(120, 60);
    std::unique_ptr<QWidget> covered(conditionalOverlay(other, [&] { return cover; }));
    covered->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(cover->geometry(), QRect(0, 0, 120, 60));
    // A builder that makes nothing.
    std::unique_ptr<QWidget> alone(conditionalOverlay(new QWidget, [] { return nullptr; }));
    EXPECT_EQ(alone->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(ActivityIndicator, FollowsItsBindingAndKeepsItsFirstSize) {
    bool spinning = true;
    const TLVSharedModels::Binding<bool> binding([&] { return spinning; }, [&](bool value) { spinning = value; });
    using Size = ActivityIndicator::ControlSize;
    using Style = ActivityIndicator::Style;
    ActivityIndicator indicator(binding, Style::spinning, Size::small);
    indicator.show();
    EXPECT_TRUE(indicator.isAnimating());
    EXPECT_EQ(indicator.sizeHint(), QSize(16, 16));
    // It turns: two pictures a few steps apart differ.
    const QImage first = indicator.grab().toImage();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 250) TestSupport::waitForEvents(10);
    EXPECT_NE(indicator.grab().toImage(), first);

    spinning = false;
    indicator.rebuild();
    EXPECT_FALSE(indicator.isAnimating());
    const QImage stopped = indicator.grab().toImage();
    spinning = true;
    indicator.rebuild(binding, Style::bar, Size::large);  // another style and size do not reach it
    EXPECT_TRUE(indicator.isAnimating());
    EXPECT_EQ(indicator.style(), Style::spinning);
    EXPECT_EQ(indicator.controlSize(), Size::small);
    EXPECT_EQ(indicator.sizeHint(), QSize(16, 16));
    EXPECT_NE(indicator.grab().toImage(), stopped);

    const struct {
        Style style;
        Size size;
        int height;
    } natural[] = {{Style::spinning, Size::mini, 10},  {Style::spinning, Size::regular, 32},
                   {Style::spinning, Size::large, 40}, {Style::bar, Size::mini, 10},
                   {Style::bar, Size::small, 12},      {Style::bar, Size::regular, 20}};
    for (const auto& n : natural) EXPECT_EQ(ActivityIndicator(binding, n.style, n.size).sizeHint().height(), n.height);

    // The ready-made spinner animates from the first showing; one deleted while it spins is simply gone.
    auto* progress = new InProgressView(Size::small);
    progress->show();
    EXPECT_TRUE(progress->isAnimating());
    EXPECT_EQ(progress->sizeHint(), QSize(16, 16));
    EXPECT_EQ(progress->style(), Style::spinning);
    QCoreApplication::processEvents();
    delete progress;
    clock.restart();
    while (clock.elapsed() < 120) TestSupport::waitForEvents(10);
}

TEST(VisualEffectView, KeepsItsFirstSettings) {
    using Material = VisualEffect::Material;
    QWidget window, other;
    auto* layout = new QVBoxLayout(&window);
    auto* chosen = new VisualEffectView(Material::sidebar);
    auto* hud = new SemiTransparantBackgroundVisualEffect;
    layout->addWidget(chosen);
    layout->addWidget(hud);
    window.resize(200, 200);
    EXPECT_EQ(chosen->material(), Material::sidebar);
    EXPECT_EQ(chosen->blendingMode(), VisualEffect::BlendingMode::behindWindow);
    EXPECT_TRUE(chosen->isEmphasized());
    EXPECT_EQ(chosen->state(), VisualEffect::State::active);
    EXPECT_EQ(static_cast<int>(hud->material()), 13);
    EXPECT_EQ(static_cast<int>(hud->blendingMode()), 0);
    EXPECT_FALSE(hud->isEmphasized());
    EXPECT_EQ(hud->state(), VisualEffect::State::followsWindowActiveState);

    chosen->rebuild(Material::hudWindow);  // a later evaluation with another material
    EXPECT_EQ(chosen->material(), Material::sidebar);

    activate(window);
    const QColor chosenActive = chosen->fill(), hudActive = hud->fill();
    EXPECT_GT(chosenActive.alpha(), 0);
    EXPECT_LT(chosenActive.alpha(), 255);  // translucent
    activate(other);
    ASSERT_FALSE(window.isActiveWindow());
    EXPECT_EQ(chosen->fill(), chosenActive);  // active while its window is in the background
    EXPECT_NE(hud->fill(), hudActive);        // follows its window
    // Drawn as it says: the fill over what lies behind.
    QImage picture(chosen->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    chosen->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    const QColor drawn = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    EXPECT_NEAR(drawn.red(), chosenActive.red() * chosenActive.alphaF(), 1);
    EXPECT_NEAR(drawn.blue(), chosenActive.blue() * chosenActive.alphaF(), 1);

    // The appearance's tint; the HUD stays dark in both.
    const QColor lightSidebar = chosen->fill();
    const QColor lightHud = VisualEffect{Material::hudWindow}.fill(TLVDesignSystem::ColorScheme::light, true);
    TestSupport::ScopedApplicationPalette dark(TLVDesignSystem::darkPalette());
    EXPECT_LT(chosen->fill().lightness(), lightSidebar.lightness());
    EXPECT_EQ(VisualEffect{Material::hudWindow}.fill(TLVDesignSystem::ColorScheme::dark, true), lightHud);
}
